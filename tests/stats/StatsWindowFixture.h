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
        host.cacheOf = &cache;
        host.solar = true;
        host.log = &userLog;
        host.logLock = &m_logLock;
        StatsManagerContext c;
        c.store = store.get();
        c.dayTypes = &dayTypes;
        c.snow = &snow;
        c.host = &host;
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
