// Prepares the home folder that scripts/screenshots.sh starts the program on:
// the settings of a WeatherLink Live at the address it is given, and six
// weeks (or SKYLOOM_SCREENSHOT_DAYS days) of generated one-minute data up to
// now (a daily temperature wave, wind veering through north, an afternoon
// shower on some days), or up to SKYLOOM_SCREENSHOT_GAP minutes before now.
// Skipped unless SKYLOOM_SCREENSHOT_HOME and SKYLOOM_SCREENSHOT_STATION are
// set.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cmath>

#include "platform/Defaults.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"
#include "support/TestEnvironment.h"

namespace {

// The readings depend only on the arguments, so the same minute comes out the same on each run.
// The rain total is passed in because it adds up over earlier minutes, which this function does
// not know.
SampleSlot generatedMinute(double when, int dayOfYear, int minuteOfDay, float rainCounter)
{
    SampleSlot s;
    s.validation = 4;
    s.setTime(when);
    // The wave crosses zero at minute 540 (09:00), peaks at minute 900 (15:00) and is lowest at
    // minute 180 (03:00). Humidity subtracts the same sine, so it falls to 60 when the temperature
    // is highest and rises to 90 when it is lowest.
    const double phase = 2 * M_PI * (minuteOfDay - 540) / 1440.0;
    const float t = 6 + float(5 * std::sin(phase)) + float(dayOfYear % 7) * 0.4f;
    const float rh = 75 - float(15 * std::sin(phase));
    const float wind = 6 + float(8 * std::fabs(std::sin(phase * 1.3 + dayOfYear)));
    // Prepare repeats this condition when it steps the rain counter; the two must stay equal, or
    // the total would rise in minutes that report no rain.
    const bool showers = minuteOfDay >= 15 * 60 && minuteOfDay < 16 * 60 && dayOfYear % 3 == 0;
    s.set(SampleKey::Temperature, t);
    s.set(SampleKey::Dewpoint, t - 3.5f);
    s.set(SampleKey::Windchill, t - 1.5f);
    s.set(SampleKey::RH, rh);
    s.set(SampleKey::Pressure, 1008 + float(6 * std::sin(dayOfYear / 3.0)));
    s.set(SampleKey::Windspeed, wind);
    s.set(SampleKey::Windgust, wind * 1.6f);
    // The direction turns one degree every six minutes and fmod keeps it below 360. On day 36 it
    // starts at 300 and passes through 0 at 06:00.
    s.set(SampleKey::Winddirection, float(std::fmod(300 + minuteOfDay / 6.0 + dayOfYear * 10, 360.0)));
    s.set(SampleKey::Precipitation, showers ? 2.4f : 0.0f);
    s.set(SampleKey::TotalRain, rainCounter);
    s.set(SampleKey::IntTemperature, 20.5f);
    s.set(SampleKey::IntRH, 44);
    const float sun = float(std::max(0.0, std::sin(phase + M_PI / 2 - M_PI / 2) * 450));
    s.set(SampleKey::Solar, minuteOfDay > 7 * 60 && minuteOfDay < 17 * 60 ? sun : 0.0f);
    s.set(SampleKey::UV, minuteOfDay > 9 * 60 && minuteOfDay < 15 * 60 ? 1.5f : 0.0f);
    s.setConditionsUtf8(showers ? "Light rain" : "Partly cloudy");
    return s;
}

} // namespace

TEST(ScreenshotHome, Prepare)
{
    const QString home = QString::fromLocal8Bit(qgetenv("SKYLOOM_SCREENSHOT_HOME"));
    const QString station = QString::fromLocal8Bit(qgetenv("SKYLOOM_SCREENSHOT_STATION"));
    if (home.isEmpty() || station.isEmpty())
        GTEST_SKIP() << "SKYLOOM_SCREENSHOT_HOME or SKYLOOM_SCREENSHOT_STATION not set";
    // The home is redirected before the settings are touched, so that they are read from and
    // written to the given folder.
    TestEnvironment::pointHomeAt(home);
    Defaults& d = Defaults::sharedInstance();
    d.registerDefaults({});
    d.reload();
    d.setObject(QStringLiteral("Davis WeatherLinkLive"), QStringLiteral("stationDriverName1"));
    d.setObject(station, QStringLiteral("stationIPAddress1"));
    d.setInteger(60, QStringLiteral("SampleTime"));
    d.setBool(false, QStringLiteral("checkUpdatesAllowed"));
    d.setBool(false, QStringLiteral("sendAdminEmail"));
    d.setBool(true, QStringLiteral("locationSet"));
    d.setInteger(308880, QStringLiteral("locLatitude"));  // 51.48 degrees north, in 1/6000 degree
    // In the same unit as the latitude, -60 is 0.01 degree west.
    d.setInteger(-60, QStringLiteral("locLongitude"));
    d.setBool(true, QStringLiteral("logWinOpen"));
    d.setBool(true, QStringLiteral("controllerWinOpen"));
    ASSERT_TRUE(d.synchronize());

    // Six weeks of minutes up to the one before now, month by month.
    bool given = false;
    // An unset, unreadable, zero, negative or over-4000 value falls back to 42 days.
    const int days = qEnvironmentVariableIntValue("SKYLOOM_SCREENSHOT_DAYS", &given);
    // The clock is read once, so the range does not move while the months are being generated.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const double first = now - (given && days > 0 && days <= 4000 ? days : 42) * 86400.0;
    // An unset variable reads as 0 and is raised to 1, so the newest sample is at least a minute
    // old.
    const int gap = std::clamp(qEnvironmentVariableIntValue("SKYLOOM_SCREENSHOT_GAP"), 1, 100000);
    SkyloomDataManager writer;
    // The counter runs on through all the months and is not reset, so the total never drops at a
    // month's end.
    float counter = 250;
    LocalTime::Parts at = LocalTime::split(first);
    // The loop has no condition of its own; it ends at the first month that starts after now.
    for (int year = at.year, month = at.month;;) {
        const double start = LocalTime::join(year, month, 1);
        if (start > now)
            break;
        writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(year, month, 1, 0, 1))), false);
        MonthData m;
        m.month_start_date = start;
        m.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(month, year);
        // One slot per minute, counted from the first of the month: index 1500 is day 2, minute
        // 60, which is 01:00.
        m.sampleArray.resize(size_t(m.number_of_samples));
        for (int64_t i = 0; i < m.number_of_samples; ++i) {
            const int day = int(i / 1440) + 1, minuteOfDay = int(i % 1440);
            // The time is joined from the calendar fields instead of counted on from the month's
            // start, so a slot keeps its wall-clock hour across a clock change.
            const double when = LocalTime::join(year, month, day, minuteOfDay / 60, minuteOfDay % 60);
            // Slots outside the range stay as resize made them, before the first sample as well as
            // after the last.
            if (when < first || when > now - 60.0 * gap)
                continue;
            const int dayOfYear = QDate(year, month, day).dayOfYear();
            // Stepped before the sample is made, so that its total includes its own minute. A full
            // shower adds 60 times 0.04, the 2.4 that generatedMinute reports as the rate.
            if (minuteOfDay >= 15 * 60 && minuteOfDay < 16 * 60 && dayOfYear % 3 == 0)
                counter += 0.04f;
            m.sampleArray[size_t(i)] = generatedMinute(when, dayOfYear, minuteOfDay, counter);
        }
        *writer.monthData1Dict() = m;
        // A month in the range gets its file even if none of its slots was filled, for example
        // when the gap covers it.
        ASSERT_TRUE(writer.create_pv2_file_from_dict(writer.getNewPathForYear(year, month, true)));
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
}
