#pragma once
#include <QDateTime>

#include <atomic>

// The program's source of the current time, in seconds since 1970-01-01 UTC.
//
// Everything that reads the time goes through Clock::current(), so tests can
// install a FakeClock and move time by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;

    QDateTime nowAsDate() const;

    // The installed clock (the system clock unless a test installed another).
    static Clock& current();
    // Installs `clock` (not owned); nullptr restores the system clock.
    static void setCurrent(Clock* clock);
};

class SystemClock : public Clock
{
public:
    double now() const override;
};

// A clock that only moves when told to; for tests. Worker threads read it
// while a test moves it.
class FakeClock : public Clock
{
public:
    explicit FakeClock(double start = 0.0) : m_now(start) {}
    double now() const override { return m_now.load(); }
    void set(double t) { m_now.store(t); }
    void advance(double seconds) { m_now.fetch_add(seconds); }

private:
    std::atomic<double> m_now;
};
