#pragma once
// A statistics host made of plain values for the tests: what a test points
// it at is answered, everything else keeps the defaults of StatsHost.
#include "stats/StatsHost.h"
#include "stats/StatsLists.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <memory>

class FakeStatsHost final : public StatsHost
{
public:
    // The fixture's cache member (read at each call, so a replaced cache is seen).
    const std::shared_ptr<StatsManagerThread>* cacheOf = nullptr;
    const RainEditList* rain = nullptr;
    const SnowEditList* snow = nullptr;
    // Where the user log goes, under `logLock` when one is given.
    QStringList* log = nullptr;
    QMutex* logLock = nullptr;
    bool solar = false;
    QSet<int> channels;
    qint64 stationCode = 0;

    std::shared_ptr<const StatsManagerThread> cache() const override
    {
        return cacheOf ? std::shared_ptr<const StatsManagerThread>(*cacheOf) : nullptr;
    }
    double rainEdits(double mm, const QDateTime& start, const QDateTime& end) const override
    {
        return rain ? rain->updateRainWithEdits(mm, start, end) : mm;
    }
    double snowEdits(double mm, const QDateTime& start, const QDateTime& end) const override
    {
        return snow ? snow->updateSnowWithEdits(mm, start, end) : mm;
    }
    void userLog(const QString& text) const override
    {
        if (!log)
            return;
        if (logLock) {
            QMutexLocker locker(logLock);
            log->append(text);
        } else {
            log->append(text);
        }
    }
    bool solarShown() const override { return solar; }
    bool channelExists(int channelType) const override { return channels.contains(channelType); }
    qint64 stationTypeCode() const override { return stationCode; }
};
