// The recent statistics report: each main quantity's maximum, minimum and
// average over the last 28 days, 7 days, 24 hours and today since midnight,
// with wind run and rain totals.
#include "stats/StatsManager.h"

#include "stats/StatsManagerThread.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

#include <QMutexLocker>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Stands for "no figure". A zero could not do this, as 0.0 is a valid temperature or rain total.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
using Four = std::array<double, 4>;

// Every Four follows the column order of these formats: 28 days, 7 days, 24 hours, today. "%-9.1f"
// pads to nine characters on the right, which keeps the columns aligned.
const QString kMaxMin1 =
    QStringLiteral("\tMaximum: 28 days: %-9.1f  7 days: %-9.1f  24hrs: %-9.1f  Today: %.1f\n"
                   "\tMinimum: 28 days: %-9.1f  7 days: %-9.1f  24hrs: %-9.1f  Today: %.1f\n");
const QString kAverage1 = QStringLiteral("\tAverage: 28 days: %-9.1f  7 days: %-9.1f  24hrs: %-9.1f  Today: %-9.1f\n");

QVariantList args(const Four& a) { return {a[0], a[1], a[2], a[3]}; }
// Eight values with all of `a` first, matching a format whose maximum row stands above its minimum
// row.
QVariantList args(const Four& a, const Four& b) { return args(a) + args(b); }

} // namespace

// Collects extremes and averages for four periods first, then prints one section per quantity. The
// longer periods come from the cache and today's extremes from the store; either source may be
// absent.
void StatsManager::doStatsString(int64_t, StatsReportText& target)
{
    QMutexLocker locker(&m_lock);
    done_first_year_offset = false;
    target.setBodyFont(reportFont());

    const auto cache = host().cache();
    SkyloomDataManager* store = m_context.store;
    // In hours: 28 x 24 = 672 and 7 x 24 = 168. Indexes 0 to 2 are used for these periods
    // throughout, and index 3 is today.
    const double periods[3] = {672, 168, 24};

    // Extremes, then averages; a source that is not there gives no figures.
    MinMaxRecord extremes[4];
    for (int k = 0; k < 3; ++k) {
        if (cache)
            extremes[k] = cache->initMinMaxOverPeriodInHours(periods[k], 0, false, true, false);
        else
            StatsManagerThread::initMinMaxStruct(&extremes[k]);
    }
    // Today's stored minutes (none yet: an empty period).
    const double todayHours = store ? store->hoursOfToday() : -1.0;
    // Without a store, the reset record makes present() reject today for every quantity.
    if (store)
        extremes[3] = store->initMinMaxOverPeriodInHours(todayHours, 0, false, true, false);
    else
        StatsManagerThread::initMinMaxStruct(&extremes[3]);
    AveragesRecord averages[4] = {};
    if (cache) {
        for (int k = 0; k < 3; ++k)
            averages[k] = cache->getAverageOverPeriodInHours(int64_t(periods[k]), 0, false);
        // Today's own hours, from the hour of its first minute.
        averages[3] = cache->averageOverRange(0, store ? store->getStartIndexOfToday() : -1);
    }

    // A quantity that no minute of a period touched keeps the reset extremes
    // (maximum below minimum): that period has no figures for it.
    struct Quantity
    {
        // Pointers to members let the same lambdas read any quantity from any period's record.
        double MinMaxRecord::*max;
        double MinMaxRecord::*min;
        // Index into AveragesRecord::values. A quantity with -1 has no average here and must not
        // be passed to means().
        int averagePosition;
    };
    // Equal extremes count as present: a steady 15.0 all day gives 15.0 for both. Only a maximum
    // below the minimum, as left by a reset, means that nothing was read.
    auto present = [&](const Quantity& q, int k) {
        const double hi = extremes[k].*q.max, lo = extremes[k].*q.min;
        return !StatsReportText::isAbsent(hi) && !(hi < lo);
    };
    auto maxima = [&](const Quantity& q) {
        Four f;
        for (int k = 0; k < 4; ++k)
            f[k] = present(q, k) ? extremes[k].*q.max : kNone;
        return f;
    };
    auto minima = [&](const Quantity& q) {
        Four f;
        for (int k = 0; k < 4; ++k)
            f[k] = present(q, k) ? extremes[k].*q.min : kNone;
        return f;
    };
    // Presence is decided by the extremes, not by the average, because an average of 0 can't show
    // whether anything was read.
    auto means = [&](const Quantity& q) {
        Four f;
        for (int k = 0; k < 4; ++k)
            f[k] = present(q, k) ? double(averages[k].values[q.averagePosition]) : kNone;
        return f;
    };

    const Quantity temperature{&MinMaxRecord::max_temp, &MinMaxRecord::min_temp, 0};
    const Quantity dewPoint{&MinMaxRecord::max_dew, &MinMaxRecord::min_dew, 1};
    const Quantity heatIndex{&MinMaxRecord::max_heatindex, &MinMaxRecord::min_heatindex, 3};
    const Quantity windChill{&MinMaxRecord::max_windchill, &MinMaxRecord::min_windchill, 2};
    const Quantity gust{&MinMaxRecord::max_windgust, &MinMaxRecord::min_windgust, 8};
    const Quantity speed{&MinMaxRecord::max_windspeed, &MinMaxRecord::min_windspeed, 7};
    // Only the average of the direction is printed. The wind speed extremes serve as its presence
    // test, so a period without wind speed readings shows no bearing either.
    const Quantity direction{&MinMaxRecord::max_windspeed, &MinMaxRecord::min_windspeed, 9};
    const Quantity pressure{&MinMaxRecord::max_pressure, &MinMaxRecord::min_pressure, 6};
    // The rain section prints maxima and totals but no average, hence the -1.
    const Quantity rainRate{&MinMaxRecord::max_precipitation, &MinMaxRecord::min_precipitation, -1};
    const Quantity solar{&MinMaxRecord::max_solar_radiation, &MinMaxRecord::min_solar_radiation, 13};

    target.append(QStringLiteral("\n"));
    // The argument order must follow kMaxMin1: four maxima, then four minima. Sections needing
    // other decimals or rows are written out separately below.
    auto section = [&](const QString& heading, const QString& units, const Quantity& q) {
        target.add(heading, units);
        target.appendFormat(kMaxMin1, args(maxima(q), minima(q)));
        target.appendFormat(kAverage1, args(means(q)));
    };
    section(QStringLiteral("\nTemperature (%@)\n"), temp_units_string, temperature);
    section(QStringLiteral("\nDew Point (%@)\n"), dew_units_string, dewPoint);
    section(QStringLiteral("\nHeat Index (%@)\n"), temp_units_string, heatIndex);
    section(QStringLiteral("\nWind Chill (%@)\n"), temp_units_string, windChill);
    section(QStringLiteral("\nWind Speed - 10 Minute Gust (%@)\n"), wind_units_string, gust);
    section(QStringLiteral("\nWind Speed - 10 Minute Average (%@)\n"), wind_units_string, speed);

    // A period without a reading of the wind speed (or of the rain counter)
    // has no total.
    Four windRun{kNone, kNone, kNone, kNone};
    // An empty optional becomes kNone, while a calm period that was read keeps its real total of
    // 0.0.
    if (store) {
        for (int k = 0; k < 3; ++k)
            windRun[k] = store->getWindRunOverPeriodIfRead(periods[k], 0).value_or(kNone);
        // The index counts back from the newest minute, so today covers todayStart + 1 minutes:
        // index 89 means 90 minutes, or 1.5 hours. A negative index means today has no stored
        // minute, and the cell stays empty.
        const int64_t todayStart = store->getStartIndexOfToday();
        if (todayStart >= 0)
            windRun[3] = store->getWindRunOverPeriodIfRead(double(todayStart + 1) / 60.0, 0).value_or(kNone);
    }
    target.add(QStringLiteral("\nWind Run (%@)\n"), windrun_units_string);
    target.appendFormat(QStringLiteral("\t Total:  28 days: %-9.1f  7 days: %-9.1f  24hrs: %-9.1f  Today: %-9.1f\n"),
                        args(windRun));

    // Unit 0 prints bearings as numbers; the others print names, so they need a format with text
    // fields.
    const int directionUnits = Units::get_units(kSelWindDirection);
    const Four bearings = means(direction);
    if (directionUnits == 0) {
        target.appendLiteral(QStringLiteral("\nWind Direction (Degrees)\n"));
        target.appendFormat(kAverage1, args(bearings));
    } else {
        target.appendLiteral(directionUnits == 1 ? QStringLiteral("\nWind Direction (Compass)\n")
                                                 : QStringLiteral("\nWind Direction (Cardinal)\n"));
        QVariantList names;
        // An absent bearing must be caught before the conversion, as NaN has no compass name. The
        // empty text keeps the list at four entries, one for each "%@".
        for (double b : bearings)
            names.append(StatsReportText::isAbsent(b) ? StatsReportText::emptyValueText()
                                                      : SkyloomDataManager::getDirectionAsCompass(b, directionUnits));
        target.appendFormat(QStringLiteral("\tAverage: 28 days: %@  7 days: %@  24hrs: %@  Today: %@\n"), names);
    }

    // Pressure has its own formats because it is shown with two decimals, where the shared ones
    // give one.
    target.add(QStringLiteral("\nPressure (%@)\n"), pressure_units_string);
    target.appendFormat(
        QStringLiteral("\tMaximum: 28 days: %-9.2f  7 days: %-9.2f  24hrs: %-9.2f  Today: %-9.2f\n"
                       "\tMinimum: 28 days: %-9.2f  7 days: %-9.2f  24hrs: %-9.2f  Today: %-9.2f\n"),
        args(maxima(pressure), minima(pressure)));
    target.appendFormat(QStringLiteral("\tAverage: 28 days: %-9.2f  7 days: %-9.2f  24hrs: %-9.2f  Today: %-9.2f\n"),
                        args(means(pressure)));

    // The three longer totals come from the store and may each be missing independently of the
    // others.
    Four rain{kNone, kNone, kNone, kNone};
    if (store)
        for (int k = 0; k < 3; ++k)
            rain[k] = store->getTotalPrecipitationOverPeriodIfRead(periods[k], 0).value_or(kNone);
    // Today's rain is the station's own figure for the day; without one the
    // cell stays empty.
    const std::optional<double> rainToday = host().stationDailyRainMm();
    // The station's figure is in millimetres and is converted to the chosen rain unit before it
    // joins the other totals.
    rain[3] = rainToday ? Units::convert(*rainToday, kSelRainRate) : kNone;
    target.add(QStringLiteral("\nPrecipitation (%@)\n"), precipitation_units_string);
    // Only the number of decimals differs between the branches: two for unit 1, one otherwise. A
    // change to the rows has to be made in both.
    if (Units::get_units(kSelRainRate) == 1) {
        target.appendFormat(QStringLiteral("\tMax(/h): 28 days: %-9.2f  7 days: %-9.2f  24hrs: %-9.2f  Today: %.2f\n"),
                            args(maxima(rainRate)));
        target.appendFormat(QStringLiteral("\tTotals:  28 days: %-9.2f  7 days: %-9.2f  24hrs: %-9.2f  today: %.2f\n"),
                            args(rain));
    } else {
        target.appendFormat(QStringLiteral("\tMax(/h): 28 days: %-9.1f  7 days: %-9.1f  24hrs: %-9.1f  Today: %.1f\n"),
                            args(maxima(rainRate)));
        target.appendFormat(QStringLiteral("\tTotals:  28 days: %-9.1f  7 days: %-9.1f  24hrs: %-9.1f  today: %.1f\n"),
                            args(rain));
    }

    // The whole section, heading included, depends on the host showing solar data. It gives no
    // minimum, and maxima are rounded to whole numbers while averages keep two decimals.
    if (host().solarShown()) {
        target.appendLiteral(QStringLiteral("\nSolar Radiation (W/m^2)\n"));
        target.appendFormat(QStringLiteral("\tMax: 28 days: %-9.0f  7 days: %-9.0f  24hrs: %-9.0f  Today: %.0f\n"),
                            args(maxima(solar)));
        target.appendFormat(
            QStringLiteral("\tAverage: 28 days: %-9.2f  7 days: %-9.2f  24hrs: %-9.2f  Today: %-9.2f\n"),
            args(means(solar)));
    }
    target.flush();
}
