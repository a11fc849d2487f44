#include "platform/Timers.h"

#include <QMutex>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The program's timers: a QTimer on the thread that starts them.
class QtTimeBaseTimer : public TimeBaseTimer
{
public:
    ~QtTimeBaseTimer() override { release(); }

    void start(double seconds, bool repeats, std::function<void()> fire) override
    {
        release();
        m_interval = seconds;
        m_repeats = repeats;
        m_timer = new QTimer;
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeats);
        QTimer* timer = m_timer;
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [fire = std::move(fire)]() { fire(); });
        timer->start(int(std::llround(std::max(0.0, seconds) * 1000.0)));
    }
    void stop() override { release(); }
    bool isActive() const override { return m_timer && m_timer->isActive(); }
    double interval() const override { return m_interval; }
    bool repeats() const override { return m_repeats; }

private:
    // A timer may be replaced from inside its own timeout, so the QTimer is
    // disconnected now and deleted once control is back in the event loop.
    void release()
    {
        if (!m_timer)
            return;
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
        m_timer = nullptr;
    }

    QTimer* m_timer = nullptr;
    double m_interval = 0;
    bool m_repeats = false;
};

struct FactoryHolder
{
    QMutex lock;
    TimeBaseTimerFactory factory;
};

FactoryHolder& factoryHolder()
{
    static FactoryHolder h;
    return h;
}

} // namespace

namespace Timers {

std::unique_ptr<TimeBaseTimer> make()
{
    TimeBaseTimerFactory factory;
    {
        FactoryHolder& h = factoryHolder();
        QMutexLocker locker(&h.lock);
        factory = h.factory;
    }
    if (factory)
        return factory();
    return std::make_unique<QtTimeBaseTimer>();
}

void setFactory(TimeBaseTimerFactory factory)
{
    FactoryHolder& h = factoryHolder();
    QMutexLocker locker(&h.lock);
    h.factory = std::move(factory);
}

} // namespace Timers
