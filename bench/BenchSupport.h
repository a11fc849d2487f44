#pragma once
// What the benchmark programs share: a temporary home folder and a full
// month of generated minutes.
#include "store/LocalTime.h"
#include "store/SampleSlot.h"
#include "store/SkyloomDataManager.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

namespace bench {

// A full month of real minutes with the usual channels and a few extras.
inline MonthData fullMonth(int year, int month)
{
    MonthData m;
    m.month_start_date = LocalTime::join(year, month, 1);
    m.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(month, year);
    m.sampleArray.resize(size_t(m.number_of_samples));
    for (int64_t i = 0; i < m.number_of_samples; ++i) {
        SampleSlot& s = m.sampleArray[size_t(i)];
        s.validation = 4;
        s.setTime(m.month_start_date + double(i) * 60);
        const float f = float(i % 1440) / 1440.0f;
        s.set(SampleKey::Temperature, 5 + 10 * f);
        s.set(SampleKey::Dewpoint, 2 + 5 * f);
        s.set(SampleKey::Pressure, 1005.25f + f);
        s.set(SampleKey::Windspeed, 12.5f * f);
        s.set(SampleKey::Winddirection, 360 * f);
        s.set(SampleKey::Windchill, 4 + 10 * f);
        s.set(SampleKey::Windgust, 20 * f);
        s.set(SampleKey::Precipitation, 0);
        s.set(SampleKey::TotalRain, 100 + float(i) * 0.01f);
        s.set(SampleKey::RH, 60 + 30 * f);
        s.set(SampleKey::IntTemperature, 20);
        s.set(SampleKey::IntRH, 45);
        s.set(SampleKey::Solar, 600 * f);
        s.set(SampleKey::UV, 3 * f);
        s.set(SampleKey::T1, 7 + f);
        s.set(SampleKey::H1, 80);
        s.setConditionsUtf8("Partly cloudy");
    }
    return m;
}

// London's time zone unless TZ is set; with SKYLOOM_BENCH_NO_TZ set, no TZ
// at all, as in a desktop session: the system's zone (/etc/localtime).
inline void settleTimeZone()
{
    if (std::getenv("SKYLOOM_BENCH_NO_TZ"))
        unsetenv("TZ");
    else if (!std::getenv("TZ"))
        setenv("TZ", "Europe/London", 1);
    tzset();
}

// Points HOME and the XDG folders at `dir` (made when missing), in the zone
// of settleTimeZone.
inline void pointHomeAt(const QString& dir)
{
    QDir().mkpath(dir + QStringLiteral("/.local/share"));
    setenv("HOME", dir.toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (dir + QStringLiteral("/.local/share")).toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/.config")).toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (dir + QStringLiteral("/.cache")).toLocal8Bit().constData(), 1);
    settleTimeZone();
}

// Points HOME and the XDG folders at a temporary folder, in the zone of
// settleTimeZone.
struct Home
{
    Home()
    {
        const QString data = dir.path() + QStringLiteral("/.local/share");
        QDir().mkpath(data);
        setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", data.toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toLocal8Bit().constData(), 1);
        setenv("XDG_CACHE_HOME", (dir.path() + "/.cache").toLocal8Bit().constData(), 1);
        // The windows and pictures draw offscreen unless a platform is asked for.
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        settleTimeZone();
    }
    QTemporaryDir dir;
};

}
