#pragma once
// The simple web site's worker: every 60 seconds it asks the generator
// whether a run is due, and runs it 2 seconds later on its own thread.
#include <atomic>
#include <functional>
#include <memory>

#include "platform/WorkerThread.h"

class SimpleWebGen;
class WebPagesHost;
class TimeBaseTimer;

class SimpleWebPagesThread : public Worker
{
    Q_OBJECT
public:
    static constexpr double kTickSeconds = 60.0;
    static constexpr double kRunDelaySeconds = 2.0;

    // Asks `station` whether a station driver was connected at start and
    // whether the first sample has been processed; owns it.
    SimpleWebPagesThread(SimpleWebGen& gen, std::unique_ptr<const WebPagesHost> station);
    ~SimpleWebPagesThread() override;

    void setRunState(bool running) override { run = running; }
    // Runs `work` on this worker's thread, after what is already queued there.
    void post(std::function<void()> work);

    void doProcessing();
    double runTimerInterval() const;
    double webGenTimerInterval() const;

    std::atomic<bool> run{false};

protected:
    void threadMethod() override;
    void handlePortMessage(const PortMessage& message) override;

private:
    void armTick();
    SimpleWebGen& m_gen;
    std::unique_ptr<const WebPagesHost> m_station;
    std::unique_ptr<TimeBaseTimer> RunTimer;
    std::unique_ptr<TimeBaseTimer> m_webGenTimer;
};
