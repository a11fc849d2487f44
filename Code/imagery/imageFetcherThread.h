#pragma once
// One imagery download thread. It says hello (110) to the controller, then
// answers each fetch request (111: [address, location]) by downloading the
// address and, with data, sending it back (112: [data, location as
// received]). It keeps its own port and the controller's in its own object.
#include "imagery/PictureDownload.h"
#include "platform/WorkerThread.h"

#include <memory>

class imageFetcherThread : public Worker
{
    Q_OBJECT
public:
    explicit imageFetcherThread(PictureDownload::Limits limits = {});
    ~imageFetcherThread() override;

protected:
    void threadMethod() override;
    void handlePortMessage(const PortMessage& message) override;

private:
    PictureDownload::Limits m_limits;
    std::unique_ptr<PictureDownload> m_download;  // made on the worker's thread
};
