#pragma once
#include "StoreTestSupport.h"

#include "store/HWWeatherRecord.h"
#include "platform/Defaults.h"
#include "weather/Units.h"
#include "weather/DataSelector.h"
#include "store/SkyloomDataManager.h"

#include <memory>

// A store whose write path the tests drive: a host that counts what the
// write path asks of its neighbours, and readings stored at a chosen time.
class WriteTest : public StoreTest
{
protected:
    void TearDown() override
    {
        setUnits(0, 0, 0);
        StoreTest::TearDown();
    }

    // The user's temperature, rain and height units (0 metric, 1 imperial).
    static void setUnits(int temperature, int rain, int height)
    {
        Defaults& d = Defaults::sharedInstance();
        d.setObject(QString::number(temperature), "temperatureUnitsMenu");
        d.setObject(QString::number(rain), "precipitationUnitsMenu");
        d.setObject(QString::number(height), "heightUnitsMenu");
        Units::set_units();
    }

    struct Reading
    {
        double temperature = 10, dewpoint = 5, windchill = 10, rh = 60, pressure = 1010, windspeed = 5;
        double direction = 90, rainRate = 0, totalRain = 0, gust = 8, intTemperature = 20, intHumidity = 45;
        double solar = 0, uv = 0;
        QString conditions;
        int validation = 4;
    };

    static Reading at(double temperature)
    {
        Reading r;
        r.temperature = temperature;
        return r;
    }

    // A store set up at time `t` with the hooks below.
    std::unique_ptr<SkyloomDataManager> makeStore(double t)
    {
        clock.set(t);
        auto dm = std::make_unique<SkyloomDataManager>();
        dm->setHost(&m_host, &m_host);
        m_host.store = dm.get();
        dm->init(0);
        return dm;
    }

    // Stores a reading as the cycle's sample; a NaN is none, and so is a
    // negative rain rate or total; the extra sensors come from `extras`.
    void store(SkyloomDataManager& dm, double t, const Reading& r, const WeatherSample* extras = nullptr,
               bool save = true)
    {
        clock.set(t);
        WeatherSample s = extras ? *extras : WeatherSample();
        auto v = [](double x) { return std::isnan(x) ? std::nullopt : std::optional<double>(x); };
        s.temperature_C = v(r.temperature);
        s.dewpoint_C = v(r.dewpoint);
        s.windchill_C = v(r.windchill);
        s.rh = v(r.rh);
        s.pressure_mB = v(r.pressure);
        s.averageWindspeed_kmh = v(r.windspeed);
        s.averageWinddirection_degrees = v(r.direction);
        s.rainRate_mmh = r.rainRate < 0 ? std::nullopt : v(r.rainRate);
        s.rainTotal_mm = r.totalRain < 0 ? std::nullopt : v(r.totalRain);
        s.highestWind_kmh = v(r.gust);
        s.insideTemperature_C = v(r.intTemperature);
        s.insideRh = v(r.intHumidity);
        s.solar_WM2 = v(r.solar);
        s.uvIndex = v(r.uv);
        s.conditions.reset();
        if (!r.conditions.isNull())
            s.conditions = r.conditions.toStdString();
        dm.insertSample(s, r.validation, save);
    }

    // The month as its file holds it now.
    static MonthData fileOf(int year, int month)
    {
        MonthData m;
        EXPECT_EQ(MonthFile::read(monthPath(year, month), month, year, m), MonthFile::Status::Ok);
        return m;
    }
    static const SampleSlot& slotAt(const MonthData& m, double t)
    {
        const auto p = LocalTime::split(t);
        return m.sampleArray[size_t((p.day - 1) * 1440 + p.hour * 60 + p.minute)];
    }

    qint64 hardwareCode = 0;
    int threadsStarted = 0;
    int pollingPaused = 0;
    int archiveReadsReported = 0;
    double synthValidFrom[5] = {};
    std::function<double(double, const QDateTime&, const QDateTime&)> rainEdit;
    std::function<bool(int64_t, int, double*)> dailyStats;

private:
    struct Host final : StoreHost, StoreValueSource
    {
        explicit Host(WriteTest& t) : t(t) {}
        void firstSampleStored() override { ++t.threadsStarted; }
        void pausePolling() override { ++t.pollingPaused; }
        void resumePolling() override { --t.pollingPaused; }
        void archiveAnswered() override { ++t.archiveReadsReported; }
        qint64 stationTypeCode() override { return t.hardwareCode; }
        // The edits by the dates of the period's ends.
        double rainWithEdits(double mm, int64_t older, int64_t newer) override
        {
            return t.rainEdit && store
                       ? t.rainEdit(mm, store->getDateFromIndex(older + 1), store->getDateFromIndex(newer))
                       : mm;
        }
        bool dailyStatMaximum(int64_t index, int item, double* maximum) override
        {
            return t.dailyStats ? t.dailyStats(index, item, maximum) : false;
        }
        double synthValidFrom(int n) override { return t.synthValidFrom[n]; }
        WriteTest& t;
        const SkyloomDataManager* store = nullptr;  // the newest one made
    };
    Host m_host{*this};
};
