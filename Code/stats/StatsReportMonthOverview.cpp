// The month overview: whether a month is (or was) warmer or cooler, wetter or
// dryer, windier or calmer than the same calendar month of the earlier years.
#include "stats/StatsManager.h"

#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "store/LocalTime.h"
#include "weather/DataSelector.h"
#include "weather/UnitsLabels.h"

// Any moment inside the month will do as `date`: it supplies the month name and selects the month
// for the lookups. Every comparison is the month's own figure against that of the earlier years.
void StatsManager::doMonthOverview(StatsReportText& out, const QDateTime& date)
{
    QMutexLocker locker(&lock());
    done_first_year_offset = false;
    out.setBodyFont(reportFont());

    // The name opens a sentence, and some languages write month names in lower case, hence the
    // capital.
    QString month = DateFormat::format(date, QStringLiteral("MMMM"));
    if (!month.isEmpty())
        month[0] = month[0].toUpper();

    // A result below -9000 marks a missing average. It is tested before the opening sentence is
    // written, so the message stands alone.
    double earlierTemperature = 0;
    findAverageMonthlyItemRecordForMonth(&earlierTemperature, 1, date);
    if (earlierTemperature < -9000) {
        out.appendLiteral(QStringLiteral("Not enough data to analyse - this tag needs at least three years of data."));
        out.flush();
        return;
    }
    // Year and month must both match for "so far": in March 2024, March 2023 still reads "was".
    const LocalTime::Parts now = LocalTime::split(Clock::current().now());
    const LocalTime::Parts when = LocalTime::split(double(date.toMSecsSinceEpoch()) / 1000.0);
    out.add(now.year == when.year && now.month == when.month ? QStringLiteral("%@ so far has been...\n")
                                                              : QStringLiteral("%@ was...\n"),
            month);

    // `more` and `less` are formats that take the value, the units and the average, in that order;
    // `same` is printed as it stands.
    struct Comparison
    {
        const char* more;
        const char* less;
        const char* same;
    };
    // Compares unrounded values: 12.34 against 12.31 counts as more, though both print as 12.3
    // with one decimal. The last branch tests equality explicitly, so a NaN would match no branch
    // and add no line.
    auto compare = [&](double value, double average, const QString& units, const Comparison& c) {
        if (StatsReportText::isAbsent(value) || StatsReportText::isAbsent(average))
            return;  // a month not stored: no line rather than a marker
        if (value > average)
            out.add(QString::fromLatin1(c.more), value, units, average);
        else if (value < average)
            out.add(QString::fromLatin1(c.less), value, units, average);
        else if (value == average)
            out.appendLiteral(QString::fromLatin1(c.same));
    };

    // This line has no leading newline because the opening sentence already ends with one; the
    // rain and wind lines bring their own.
    double temperature = 0;
    findAverageMonthlyItemRecordForMonthForThisMonth(&temperature, 1, date);
    compare(temperature, earlierTemperature, UnitsLabels::getUnitsString(kSelTemperature),
            {"\tWarmer than average (%.1f %@ versus an average of %.1f).",
             "\tCooler than average (%.1f %@ versus an average of %.1f).", "\tOf average temperature."});

    // Rain and wind run compare monthly totals, where temperature compares averages. Both calls of
    // a pair must use the same item number, or unlike quantities would be compared.
    double rain = 0, earlierRain = 0;
    findAverageMonthlyTotalItemRecordForMonthForThisMonth(&rain, 8, date);
    findAverageMonthlyTotalItemRecordForMonth(&earlierRain, 8, date);
    compare(rain, earlierRain, UnitsLabels::getUnitsString(kSelRainRate),
            {"\n\tWetter than average (%.1f %@ versus an average total of %.1f).",
             "\n\tDryer than average. (%.1f %@ versus an average total of %.1f).", "\n\tOf average wetness."});

    double windRun = 0, earlierWindRun = 0;
    findAverageMonthlyTotalItemRecordForMonthForThisMonth(&windRun, 13, date);
    findAverageMonthlyTotalItemRecordForMonth(&earlierWindRun, 13, date);
    compare(windRun, earlierWindRun, UnitsLabels::getUnitsString(kSelWindRun),
            {"\n\tWindier than average (a wind run of %.0f %@ versus an average of %.0f).",
             "\n\tCalmer than average (a wind run of %.0f %@ versus an average of %.0f).", "\n\tOf average calmness."});
    out.flush();
}
