#pragma once
// The statistics fixture with a fully wired statistics manager, the station
// name "Hilltop" and the user log and diagnostics lines captured.
#include "StatsFixture.h"

#include "platform/Defaults.h"

#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QMutex>

class StatsWindowTest : public StatsTest
{
protected:
    void SetUp() override
    {
        StatsTest::SetUp();
        Defaults::sharedInstance().setObject(QStringLiteral("Hilltop"), QStringLiteral("Location1"));
        StatsManagerContext c;
        c.store = store.get();
        c.cache = [this] { return std::shared_ptr<const StatsManagerThread>(cache); };
        c.dayTypes = &dayTypes;
        c.snow = &snow;
        c.stationDailyRainMm = [] { return 0.0; };
        c.solarShown = [] { return true; };
        c.userLog = [this](const QString& text) {
            QMutexLocker locker(&m_logLock);
            userLog.append(text);
        };
        manager.init(c);
    }
    // Runs the event loop until `done` or 20 s.
    static bool waitFor(const std::function<bool()>& done, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    QStringList loggedLines()
    {
        QMutexLocker locker(&m_logLock);
        return userLog;
    }

    QStringList userLog;

private:
    QMutex m_logLock;
};
