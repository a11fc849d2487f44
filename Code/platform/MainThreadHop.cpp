/*
 * Queues the work on the application's thread and blocks the caller on a shared record until the
 * work finishes or is given up. Starting and abandoning are both decided under the record's mutex,
 * so work that was reported as not done cannot begin later.
 */
#include "platform/MainThreadHop.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace MainThreadHop {

namespace {

// Held by shared pointer, because the queued call may still run after the waiting caller has
// returned.
struct Call
{
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    bool abandoned = false;
};

} // namespace

bool call(const std::function<void()>& work, int limitMs, const std::function<bool()>& stop)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    auto state = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        app,
        [state, work] {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->abandoned)
                    return;
                state->started = true;
            }
            // Runs without the lock, so the caller's periodic checks do not block on it.
            work();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
            state->done.notify_all();
        },
        Qt::QueuedConnection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        if (state->finished)
            return true;
        // Work already under way is waited for: it uses the caller's data.
        if (!state->started && (std::chrono::steady_clock::now() >= deadline || (stop && stop()))) {
            state->abandoned = true;
            return false;
        }
        // Wakes at least every 50 ms, since nothing signals a passed deadline or a change in stop.
        state->done.wait_for(lock, std::chrono::milliseconds(50));
    }
}

} // namespace MainThreadHop
