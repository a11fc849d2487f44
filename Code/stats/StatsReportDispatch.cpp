// The report dispatcher: display type to report builder, with the header
// lines above the report.
#include "stats/StatsManager.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/LocalTime.h"

#include <QFontDatabase>

#include <cmath>

namespace {

// Rounds to the nearest millisecond instead of cutting off: 12.3456 s becomes 12346 ms, not 12345.
QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

QFont standardFont(int points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(points);
    return font;
}

} // namespace

// Builds report type 5, the year-over-year statistics, under the dated header. The text is flushed
// before plainText() reads it back.
QString StatsManager::getStatsString()
{
    StatsReportText text = StatsReportText::plain();
    getStatsString(text, 5);
    text.flush();
    return text.plainText();
}

// Holds m_lock while doLocation() takes it again on the same thread, so the mutex has to be
// recursive. Unit labels are refreshed before doLocation(), because the builders print the unit
// string members.
void StatsManager::getStatsString(StatsReportText& text, int64_t wanted_stats_type)
{
    QMutexLocker locker(&m_lock);
    const QString header = Strings::get(QStringLiteral("Statistics as of ")) + reportHeaderTime(Clock::current().now());
    refreshUnitsLabels();
    text.appendHeading(header);
    // The overviews carry no location heading of their own: a blank line
    // keeps their first sentence off the header.
    if (wanted_stats_type >= 7)
        text.appendHeading(QStringLiteral("\n\n"));
    doLocation(0, text, wanted_stats_type);
    text.flush();
}

QString StatsManager::getStatsForLocation(int64_t displayType)
{
    QMutexLocker locker(&m_lock);
    refreshUnitsLabels();
    StatsReportText text = StatsReportText::plain();
    doLocation(0, text, displayType);
    text.flush();
    return text.plainText();
}

// Types below 7 get the station name as their heading; a type without a case adds no report body.
void StatsManager::doLocation(int location, StatsReportText& text, int64_t stats_type)
{
    QMutexLocker locker(&m_lock);
    if (stats_type < 7) {
        text.appendHeading(QStringLiteral("\n\n"));
        text.appendHeading(Settings::stationName());
    }
    // Checked after the heading, so types below 7 still name the station above this message.
    if (!enoughDataToAnalyse(location)) {
        text.setBodyFont(standardFont(12));
        text.appendLiteral(QStringLiteral("\nNot enough data for statistics yet."));
        text.flush();
        return;
    }
    const QDateTime now = fromSeconds(Clock::current().now());
    switch (stats_type) {
    case 0: showRecords(location, text); break;
    case 1: doStatsString(0, text); break;
    case 2: doMonthString1(text, now); break;
    case 3: doMonthString2(text, now); break;
    case 4: doMonthString3(text); break;
    case 5: doYearOverYearStatsString(text, false); break;
    case 6: doDayString3(text); break;
    case 7: doMonthOverview(text, now); break;
    case 8: {
        // 12:00 on the 15th of the previous calendar month.
        const LocalTime::Parts p = LocalTime::split(Clock::current().now());
        // January steps back into the previous year: January 2024 gives month 12 of 2023, while
        // March 2024 gives month 2 of 2024. Noon in mid-month stays well clear of both month
        // edges.
        const int year = p.month == 1 ? p.year - 1 : p.year;
        const int month = p.month == 1 ? 12 : p.month - 1;
        doMonthOverview(text, fromSeconds(LocalTime::join(year, month, 15, 12, 0, 0)));
        break;
    }
    default: break;
    }
    text.flush();
}
