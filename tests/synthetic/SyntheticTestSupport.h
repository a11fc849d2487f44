/*
 * Lets tests run a SyntheticChannelManager against an in-memory station. SetUp fills the station
 * list and installs the fake clock; a test then calls makeManager, which gives the manager a Host
 * holding a reference back to the fixture. The manager's questions are answered from the fixture's
 * plain fields, and several of them leave a count or a log entry there, so a test steers answers
 * and checks questions on one object. For synthetic channels the Host asks the manager itself.
 * define writes straight into the manager, so makeManager must come first.
 */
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
    // The barometer is listed with false here: it exists in the station but has no valid reading.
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
        // With seven channels listed above, these take host indices 7 to 11. Their name and value
        // are placeholders, since Host reads the real ones from the manager.
        for (int k = 0; k < SyntheticChannelManager::kChannels; ++k)
            station.append({ChannelType(kChannelSynthetic1 + k), QString(), 0.0, false});
    }
    void TearDown() override
    {
        // The manager owns the Host, which writes into the fixture, so it goes while the clock is
        // installed and the log lists, destroyed before it by member order, still exist.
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
        // The same value define stores for an unused input.
        return -1;
    }

    // The fixture's station (its synthetic channels read back from the
    // manager), rain, statistics, sample time and queries, recorded.
    class Host final : public SyntheticChannelHost
    {
    public:
        explicit Host(SyntheticFixture& fixture) : f(fixture) {}
        void logEntry(const QString& text) override { f.log << text; }
        qint64 numberOfChannels() const override { return qint64(f.station.size()); }
        ChannelType channelType(qint64 i) const override { return at(i) ? at(i)->type : kChannelNone; }
        QString channelName(qint64 i) const override
        {
            // The condition relies on kChannelNone converting to false; the lookup then falls
            // through to the station's own entry.
            if (const ChannelType t = synthetic(i))
                return f.manager->getChannelName(t);
            return at(i) ? at(i)->name : QStringLiteral("Unknown channel name");
        }
        bool channelValid(qint64 i) const override
        {
            if (const ChannelType t = synthetic(i))
                return f.manager->getChannelValid(t);
            return at(i) && at(i)->valid;
        }
        double channelValue(qint64 i) const override
        {
            ++f.channelReads;
            if (const ChannelType t = synthetic(i))
                return f.manager->getChannelValue(t);
            return at(i) ? at(i)->value : 0.0;
        }
        std::optional<double> dailyRainMM() override { return f.dailyRainMM; }
        bool todayStatistic(int item, int source, double* v) override
        {
            // Recorded before the cache check, so refused requests are listed too.
            f.statisticsAsked << QStringLiteral("%1/%2").arg(item).arg(source);
            // On refusal *v is left untouched. Otherwise the value tells the source: source 1
            // gives 101.0, source 2 gives 102.0.
            if (!f.statisticsCached)
                return false;
            *v = 100.0 + source;
            return true;
        }
        double timeOfLastSample() override { return f.lastSampleTime; }
        FormulaEvaluator::QueryAnswer query(const QString& q) override
        {
            f.queries << q;
            return f.queryAnswer;
        }
        void forceRedraw() override { ++f.redraws; }

    private:
        const FakeChannel* at(qint64 i) const
        {
            // The range is checked in 64 bits before the index is narrowed to int.
            return i >= 0 && i < f.station.size() ? &f.station[int(i)] : nullptr;
        }
        // The synthetic type at `i` once the manager exists, else none.
        ChannelType synthetic(qint64 i) const
        {
            // While the first manager's constructor runs, f.manager is still null, so a question
            // asked from there gets the placeholder and not a call on a null pointer.
            const FakeChannel* ch = at(i);
            return ch && ch->type >= kChannelSynthetic1 && ch->type <= kChannelSynthetic5 && f.manager ? ch->type
                                                                                                          : kChannelNone;
        }

        SyntheticFixture& f;
    };

    SyntheticChannelManager& makeManager()
    {
        manager = std::make_unique<SyntheticChannelManager>(std::make_unique<Host>(*this));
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
        // Inputs the caller doesn't mention must read as unconnected, so all five start at -1. The
        // letter comes from the index: 0 gives variableA_channel, 4 gives variableE_channel.
        for (int k = 0; k < SyntheticChannelManager::kChannels; ++k)
            f.insert(QStringLiteral("variable%1_channel").arg(QChar(u'A' + k)), qint64(-1));
        // For example, {{0, 0}} connects input A to host channel 0, the outside temperature.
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
