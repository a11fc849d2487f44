#pragma once
#include <functional>
#include <memory>

// One timer of the time base. The program uses QTimer underneath; tests
// install timers they fire by hand (Timers::setFactory).
class TimeBaseTimer
{
public:
    virtual ~TimeBaseTimer() = default;
    // Starts (or restarts) the timer: `fire` runs after `seconds`, and again
    // every `seconds` when `repeats`.
    virtual void start(double seconds, bool repeats, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual double interval() const = 0;
    virtual bool repeats() const = 0;
};

using TimeBaseTimerFactory = std::function<std::unique_ptr<TimeBaseTimer>()>;

// Where every room gets its timers: a QTimer on the starting thread unless a
// test installed a factory.
namespace Timers {

std::unique_ptr<TimeBaseTimer> make();
// Timers are made by `factory` from now on (null restores QTimer).
void setFactory(TimeBaseTimerFactory factory);

} // namespace Timers
