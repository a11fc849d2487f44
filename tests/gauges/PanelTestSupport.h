#pragma once
// Shared pieces of the current-conditions tests: factory settings, a station
// record, a day's extremes and store answers that need no store.
#include <QColor>
#include <QImage>

#include "app/SettingsRegistry.h"
#include "gauges/CurrentConditionsSource.h"
#include "gauges/currentConditionsView.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "weather/WeatherSample.h"
#include "support/FullWeatherSample.h"
#include "support/TestEnvironment.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include "weather/Units.h"

// Its own home folder and settings store with the factory values, metric
// units and fresh dial tops; everything put back afterwards.
class PanelEnvironment
{
public:
    PanelEnvironment()
    {
        m_previousHome = TestEnvironment::home();
        TestEnvironment::pointHomeAt(m_home.path());
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
        SettingsRegistry::registerFactoryDefaults();
        // Metric units, so that the numbers in the tests read as they are stored.
        for (const char* key : {"temperatureUnitsMenu", "dewpointUnitsMenu", "pressureUnitsMenu",
                                "windspeedUnitsMenu", "precipitationUnitsMenu"})
            Defaults::sharedInstance().setInteger(0, QLatin1String(key));
        Units::set_units();
        currentConditionsView::resetScaleTops();
    }
    ~PanelEnvironment()
    {
        TestEnvironment::pointHomeAt(m_previousHome);
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
        Units::set_units();
    }

private:
    QTemporaryDir m_home;
    QString m_previousHome;
};

class PanelTest : public ::testing::Test
{
public:
    void SetUp() override { m_environment.emplace(); }
    void TearDown() override { m_environment.reset(); }

    static void setSetting(const char* key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, QLatin1String(key));
        Units::set_units();
    }

    // A record with every value present.
    static WeatherSample fullRecord() { return fullWeatherSample(); }

    // A day without any data.
    static MinMaxRecord emptyDay()
    {
        MinMaxRecord m{};
        double* mins[] = {&m.min_temp, &m.min_dew, &m.min_windchill, &m.min_heatindex, &m.min_rh, &m.min_pressure,
                          &m.min_windspeed, &m.min_precipitation, &m.min_cum_precipitation, &m.min_windgust,
                          &m.min_int_temp, &m.min_int_hum, &m.min_solar_radiation, &m.min_uv};
        double* maxs[] = {&m.max_temp, &m.max_dew, &m.max_windchill, &m.max_heatindex, &m.max_rh, &m.max_pressure,
                          &m.max_windspeed, &m.max_precipitation, &m.max_cum_precipitation, &m.max_windgust,
                          &m.max_int_temp, &m.max_int_hum, &m.max_solar_radiation, &m.max_uv,
                          &m.max_cloudbase};
        for (double* v : mins)
            *v = 10000;
        for (double* v : maxs)
            *v = -10000;
        m.min_cloudbase = 1000000;
        return m;
    }

    // A day with data.
    static MinMaxRecord someDay()
    {
        MinMaxRecord m = emptyDay();
        m.min_temp = 4.0;
        m.max_temp = 15.0;
        m.min_dew = 2.0;
        m.max_dew = 8.0;
        m.min_rh = 60;
        m.max_rh = 90;
        m.min_pressure = 1008.0;
        m.max_pressure = 1015.0;
        m.min_cloudbase = 800;
        m.max_cloudbase = 2000;
        m.max_solar_radiation = 610;
        m.max_uv = 4;
        return m;
    }

    // Store answers with a little wind run from the south-west; counts the
    // reloads of the day's extremes in `reloads` (when given).
    class StoreAnswers : public CurrentConditionsSource
    {
    public:
        explicit StoreAnswers(int* reloads = nullptr) : reloads(reloads) {}
        double dailyMaxWindSpeedConverted() const override { return 31.0; }
        std::optional<double> pressure3HoursAgoConverted() const override { return pressureAgo; }
        void todaysWindRunData(WindRunData& data) const override
        {
            for (int i = 180; i < 270; ++i)
                data.windrun_buckets[i] = 1.0 + (i % 20) * 0.2;
            data.windrun_max = 4.8;
        }
        double dailyWindRun() const override { return 123.4; }
        MinMaxRecord minMaxTodayConverted() const override
        {
            if (reloads)
                ++*reloads;
            return someDay();
        }
        // The store's today is the clock's local date.
        QDate today() const override { return Clock::current().nowAsDate().toLocalTime().date(); }

        std::optional<double> pressureAgo = 1011.5;

    private:
        int* reloads;
    };
    // The fixture's answers (reloads counted), and answers without a count.
    const CurrentConditionsSource* source() { return &m_answers; }
    static const CurrentConditionsSource* panelSource()
    {
        static const StoreAnswers shared;
        return &shared;
    }

    static bool isBlue(QColor c) { return c.blue() > 150 && c.red() < 120 && c.green() < 120; }
    static bool isRed(QColor c) { return c.red() > 150 && c.green() < 120 && c.blue() < 120; }

    int minMaxReloads = 0;
    StoreAnswers m_answers{&minMaxReloads};
    std::optional<PanelEnvironment> m_environment;
};
