#pragma once
// The climate report worker: builds the reports the window asks for and
// rewrites this month's and this year's report files after samples, off the
// main thread. It talks to the controller only through port messages:
// kNOAAThreadHello when it starts, kNOAARequest + type (1-3) answered with
// kNOAAResult (component 0: the report's text in UTF-8; every run of a
// climate report has the same font, so the text is the whole report), and
// kNOAASaveMonthly / kNOAASaveAnnual. Other ids are ignored.
#include "platform/WorkerThread.h"

#include <functional>
#include <memory>

class NOAAManager;

class NOAACalcThread : public Worker
{
    Q_OBJECT
public:
    NOAACalcThread() = default;
    // The manager the reports come from (shared with the controller); a
    // failure to start goes to its host's user log.
    void setup(std::shared_ptr<NOAAManager> manager);

protected:
    void threadMethod() override;
    void handlePortMessage(const PortMessage& message) override;

private:
    void sendHelloMessage();

    std::shared_ptr<NOAAManager> myNOAAManager;
};
