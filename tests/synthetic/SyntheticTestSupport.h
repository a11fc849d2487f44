#pragma once
// A fresh home, metric units, a fixed clock and a small station behind the
// synthetic channel manager's hooks: driver channels, then cloud base, heat
// index and the five synthetic channels, as the driver host numbers them.
#include <QDateTime>
#include <QStringList>
#include <QVector>

#include <memory>

#include "synthetic/SyntheticChannelManager.h"
#include "platform/Clock.h"
#include "weather/Units.h"
#include "support/FreshSettingsTest.h"

namespace SyntheticTest {

struct FakeChannel
{
    ChannelType type;
    QString name;
    double value;
    bool valid = true;
};

// Seconds since 1970 of a local wall-clock time.
inline double localTime(int year, int month, int day, int hour, int minute)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch());
}

class SyntheticFixture : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Units::set_units();
        Clock::setCurrent(&clock);
        station = {
            {kChannelOutsideTemperature, QStringLiteral("Outside Temperature"), 20.0},
            {kChannelOutsideHumidity, QStringLiteral("Outside Humidity"), 55.0},
            {kChannelPressure, QStringLiteral("Barometer"), 1013.0, false},
            {kChannelWindDirection, QStringLiteral("Wind Direction"), kNoChannelValue},
            {kChannelDailyRain, QStringLiteral("Rain Today"), 3.0},
            {kChannelCloudBase, QStringLiteral("Calculated Cloud Base"), 1200.0},
            {kChannelHeatIndex, QStringLiteral("Calculated Heat Index"), 21.0},
        };
        for (int k = 0; k < SyntheticChannelManager::kChannels; ++k)
            station.append({ChannelType(kChannelSynthetic1 + k), QString(), 0.0, false});
    }
    void TearDown() override
    {
        manager.reset();
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
        Units::set_units();
    }

    // The host channel index of the first channel of `type`.
    qint64 channelOf(ChannelType type) const
    {
        for (int i = 0; i < station.size(); ++i)
            if (station[i].type == type)
                return i;
        return -1;
    }

    SyntheticChannelContext context()
    {
        SyntheticChannelContext c;
        c.logEntry = [this](const QString& t) { log << t; };
        c.numberOfChannels = [this] { return qint64(station.size()); };
        auto at = [this](qint64 i) -> const FakeChannel* {
            return i >= 0 && i < station.size() ? &station[int(i)] : nullptr;
        };
        c.channelType = [at](qint64 i) { return at(i) ? at(i)->type : kChannelNone; };
        c.channelName = [this, at](qint64 i) {
            const FakeChannel* ch = at(i);
            if (ch && ch->type >= kChannelSynthetic1 && ch->type <= kChannelSynthetic5 && manager)
                return manager->getChannelName(ch->type);
            return ch ? ch->name : QStringLiteral("Unknown channel name");
        };
        c.channelValid = [this, at](qint64 i) {
            const FakeChannel* ch = at(i);
            if (ch && ch->type >= kChannelSynthetic1 && ch->type <= kChannelSynthetic5 && manager)
                return manager->getChannelValid(ch->type);
            return ch && ch->valid;
        };
        c.channelValue = [this, at](qint64 i) {
            ++channelReads;
            const FakeChannel* ch = at(i);
            if (ch && ch->type >= kChannelSynthetic1 && ch->type <= kChannelSynthetic5 && manager)
                return manager->getChannelValue(ch->type);
            return ch ? ch->value : 0.0;
        };
        c.dailyRainMM = [this] { return dailyRainMM; };
        c.todayStatistic = [this](int item, int source, double* v) {
            statisticsAsked << QStringLiteral("%1/%2").arg(item).arg(source);
            if (!statisticsCached)
                return false;
            *v = 100.0 + source;
            return true;
        };
        c.timeOfLastSample = [this] { return lastSampleTime; };
        c.query = [this](const QString& q) {
            queries << q;
            return queryAnswer;
        };
        c.forceRedraw = [this] { ++redraws; };
        return c;
    }

    SyntheticChannelManager& makeManager()
    {
        manager = std::make_unique<SyntheticChannelManager>(context());
        return *manager;
    }

    // Sets entry `n` in memory: enabled, kind, formula and the inputs
    // {input 0-4, host channel} with data source 0.
    void define(int n, const QString& formula, QList<QPair<int, qint64>> inputs = {}, int kind = 0,
                bool enabled = true)
    {
        QVariantMap f{{QStringLiteral("enabled"), enabled},
                      {QStringLiteral("formula"), formula},
                      {QStringLiteral("channel_type_menuID"), qint64(kind)}};
        for (int k = 0; k < SyntheticChannelManager::kChannels; ++k)
            f.insert(QStringLiteral("variable%1_channel").arg(QChar(u'A' + k)), qint64(-1));
        for (const auto& [input, channel] : inputs)
            f.insert(QStringLiteral("variable%1_channel").arg(QChar(u'A' + input)), channel);
        manager->setEntryFields(n, f);
    }

    FakeClock clock{localTime(2024, 1, 15, 10, 5)};
    QVector<FakeChannel> station;
    std::unique_ptr<SyntheticChannelManager> manager;
    QStringList log;
    QStringList queries;
    QStringList statisticsAsked;
    FormulaEvaluator::QueryAnswer queryAnswer{true, 7.0, QStringLiteral("7.0")};
    double dailyRainMM = 25.4;
    bool statisticsCached = true;
    double lastSampleTime = localTime(2024, 1, 15, 10, 4);
    int channelReads = 0;
    int redraws = 0;
};

} // namespace SyntheticTest
