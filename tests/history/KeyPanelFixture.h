#pragma once
// The key panel over the statistics tests' generated data folder (October
// 2025 to the morning of 1 January 2026, "now" 1 January 10:00:30, no data
// on 10 November), with the factory settings in metric units.
#include "stats/StatsFixture.h"

#include "app/SettingsRegistry.h"
#include "history/KeyView.h"
#include "platform/Defaults.h"
#include "station/SamplePipeline.h"
#include "weather/Units.h"

class KeyPanelTest : public StatsTest
{
protected:
    void SetUp() override
    {
        StatsTest::SetUp();
        Defaults& d = Defaults::sharedInstance();
        d.registerDefaults({});
        d.reload();
        SettingsRegistry::registerFactoryDefaults();
        for (const char* key : {"temperatureUnitsMenu", "dewpointUnitsMenu", "pressureUnitsMenu", "windspeedUnitsMenu",
                                "precipitationUnitsMenu", "winddirectionUnitsMenu", "timeUnitsMenu"})
            d.setInteger(0, QLatin1String(key));
        d.setInteger(1, QStringLiteral("timeUnitsMenu"));
        Units::set_units();
        m_newest.store = store.get();
        store->setHost(nullptr, &m_newest);
        registerSource();
    }
    void TearDown() override
    {
        KeyView::register_controller(nullptr);
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
        Units::set_units();
        StatsTest::TearDown();
    }

    static void setSetting(const char* key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, QLatin1String(key));
        Units::set_units();
    }

    // The key's services over the fixture, with what a station offers.
    void registerSource() { KeyView::register_controller(&m_source); }

    // The row with this label, or none.
    static const KeyView::Row* row(const std::vector<KeyView::Row>& rows, const QString& label)
    {
        for (const KeyView::Row& r : rows)
            if (r.label == label)
                return &r;
        return nullptr;
    }
    static QStringList labels(const std::vector<KeyView::Row>& rows)
    {
        QStringList out;
        for (const KeyView::Row& r : rows)
            out << r.label;
        return out;
    }

    int64_t cursor = 0;
    QString conditions = QStringLiteral("Partly cloudy");
    double rainToday = 1.2;  // NaN: no rain reading today
    QString forecast = QStringLiteral("Mostly clear, cooler");
    QList<int> channels = {23, 24};
    int64_t hardwareCode = 0;

private:
    // The newest sample, the "now" of the store's changes: the newest stored
    // minute as the station gave it.
    struct Newest final : StoreValueSource
    {
        SkyloomDataManager* store = nullptr;
        WeatherSample newestSample() override
        {
            MinuteSample m;
            {
                QMutexLocker lock(&store->lock());
                m = store->getSampleByIndex(0);
            }
            // The program's own reading of a stored minute as a sample.
            WeatherSample s = SamplePipeline::fromMinute(m, true, true);
            s.heatIndex_C = SkyloomDataManager::storedReading(m, SkyloomDataManager::HeatIndexKey);
            return s;
        }
    } m_newest;

    // The fixture's store, statistics and fields as the key reads them.
    class Source : public KeyViewSource
    {
    public:
        explicit Source(KeyPanelTest& t) : t(t) {}
        SkyloomDataManager* store() const override { return t.store.get(); }
        int64_t scrollIndex() const override { return t.cursor; }
        bool dailyStats(int64_t index, DailyStatsRecord* stats) const override
        {
            return t.manager.getDailyStatsAtIndexConverted(index, stats);
        }
        double precipitationDaily() const override { return t.rainToday; }
        double precipitationDelta1() const override { return 0.4; }
        QString currentConditions(int) const override { return t.conditions; }
        QString shortForecast() const override { return t.forecast; }
        bool channelExists(int type) const override { return t.channels.contains(type); }
        int64_t hardwareCode() const override { return t.hardwareCode; }
        void sunTexts(QString* rise, QString* set, QString* length) const override
        {
            *rise = QStringLiteral("08:06");
            *set = QStringLiteral("16:02");
            *length = QStringLiteral("7:56");
        }

    private:
        KeyPanelTest& t;
    };
    Source m_source{*this};
};
