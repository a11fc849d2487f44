// The records report (the store's all-time extremes) and the year-by-month
// table of one statistic, the building block of the year-over-year report.
#include "stats/StatsManager.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "stats/StatsLists.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

#include <QDate>
#include <QTextDocument>

#include <cmath>

namespace {

constexpr double kNoData = StatsValue::kMissing;    // a month outside the stored span
constexpr double kNone = StatsValue::kNotFound;     // a value missing or left out
// Also bounds the row index into monthly_average and year_total_for_average, so neither may have
// fewer rows than this.
constexpr int kMaxRows = 50;

QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

// Items from 1000 up are the ones getRecordsString makes from item 110 and a day type.
bool isCountItem(int item) { return item == 70 || item == 71 || item == 101 || item == 400 || item == 401 || item >= 1000; }

double roundHalfAway(double v) { return std::round(v); }

// How a cell of the table prints: the value to print and its decimals.
struct CellForm
{
    double value;
    int decimals;
};

// The tests run in order and the first match wins, so a special case has to stand above the
// general ones.
CellForm cellForm(int item, int type, double v)
{
    if (item == 4)
        return {v, Units::get_units(kSelPressure) == 1 ? 2 : 1};
    // An average (type 3) falls through to one decimal: 3.46 prints as 3.5, while a maximum of 7
    // prints as 7.
    if (item == 17 && type != 3)
        return {v, 0};
    if (item == 5 && type == 1)
        return {roundHalfAway(v), 2};
    if (item == 6 && type == 3)
        return {v, 0};
    // std::round takes halves away from zero, so 2.5 becomes 3 before the formatter sees it.
    if (isCountItem(item))
        return {roundHalfAway(v), 0};
    if (item == 7)
        return {v, Units::get_units(kSelRainRate) == 1 ? 2 : 1};
    return {v, 1};
}

// Serves the yearly column of type 4 tables only; annualText picks the decimals of the other types
// itself.
int totalDecimals(int item)
{
    if (isCountItem(item))
        return 0;
    if (item == 7)
        return Units::get_units(kSelRainRate) == 1 ? 2 : 1;
    return 1;
}

} // namespace

// ------------------------------------------------------------------ records report

void StatsManager::showRecords(int location, StatsReportText& out)
{
    QMutexLocker locker(&lock());
    // Lets the yearly rain offset be added once more: getRecordsString adds it to one total, sets
    // this flag and then leaves it out.
    done_first_year_offset = false;
    out.setBodyFont(reportFont());
    const auto cache = host().cache();
    // Indexes grow with age: 0 is the newest record and this is the largest, so 0 to oldest spans
    // the whole store.
    const int64_t oldest = m_context.store ? m_context.store->getOldestIndex() : 0;
    auto dateText = [this](const QDateTime& d) {
        return d.isValid() ? date_formatter.format(d) : StatsReportText::emptyValueText();
    };

    struct Pair
    {
        int selector;
        const char* high;
        const char* low;
        const char* range;
        const QString* units;
    };
    // Each text is also its own key in the string table, so rewording one here loses its
    // translation. The placeholders must stay in the order value, units, date.
    const Pair pairs[] = {
        {kSelTemperature, "\n\nHighest recorded temperature: %.1f %@ on %@\n",
         "Lowest recorded temperature: %.1f %@ on %@\n", "Total recorded temperature range: %.1f %@\n",
         &temp_units_string},
        {kSelPressure, "\nHighest recorded pressure: %.1f %@ on %@\n", "Lowest recorded pressure: %.1f %@ on %@\n",
         "Total recorded pressure range: %.1f %@\n", &pressure_units_string},
    };
    for (const Pair& p : pairs) {
        double high = 0, low = 0;
        QDateTime highDate, lowDate;
        findHighestOrLowest(&high, &highDate, location, p.selector, true);
        findHighestOrLowest(&low, &lowDate, location, p.selector, false);
        // The date decides whether an extreme was found. The value cannot, because its starting 0
        // is a possible reading.
        if (!highDate.isValid())
            high = kNone;
        if (!lowDate.isValid())
            low = kNone;
        out.add(QString::fromLatin1(p.high), high, *p.units, dateText(highDate));
        out.add(QString::fromLatin1(p.low), low, *p.units, dateText(lowDate));
        // The marker is an ordinary number, so a difference taken with it would print as a huge
        // range. With 31.4 and -8.2 the range is 39.6.
        const bool both = highDate.isValid() && lowDate.isValid();
        out.add(QString::fromLatin1(p.range), both ? high - low : kNone, *p.units);
    }
    double gust = 0;
    QDateTime gustDate;
    findHighestOrLowest(&gust, &gustDate, location, kSelWindGust, true);
    if (!gustDate.isValid())
        gust = kNone;
    out.add(QStringLiteral("\nHighest recorded wind speed: %.1f %@ on %@\n"), gust, wind_units_string,
            dateText(gustDate));

    // The wettest and sunniest days, searched day by day over the whole store.
    // Without any rain (or sun) there is no such day: its date is left empty.
    double wettest = 0;
    // Index 0 is a real record, the newest, so "not found" has to be -1 and the test below is >=
    // 0.
    int64_t wettestIndex = -1;
    findHighestOrLowestInDateRange(&wettest, &wettestIndex, location, kSelRainTotal, true, 0, oldest);
    const bool inches = Units::get_units(kSelRainRate) == 1;
    const QDateTime wettestDate = wettestIndex >= 0 && cache ? cache->dateOfIndex(wettestIndex) : QDateTime();
    out.add(inches ? QStringLiteral("\nWettest day on record: %@ with %.2f%@ of rain.\n")
                   : QStringLiteral("\nWettest day on record: %@ with %.1f%@ of rain.\n"),
            dateText(wettestDate), wettest, precipitation_units_string);
    if (host().channelExists(kSolarChannelType)) {
        double sunniest = 0;
        int64_t sunniestIndex = -1;
        findHighestOrLowestInDateRange(&sunniest, &sunniestIndex, location, kSelSunshineHours, true, 0, oldest);
        const QDateTime sunniestDate = sunniestIndex >= 0 && cache ? cache->dateOfIndex(sunniestIndex) : QDateTime();
        out.add(QStringLiteral("\nSunniest day on record: %@ with %.1f hours of sunshine.\n"), dateText(sunniestDate),
                sunniest);
    }
}

// ------------------------------------------------------------------ year-by-month table

QString StatsManager::getRecordsString(int location, int item, int type, int day_type, StatsReportText::Numbers numbers)
{
    QMutexLocker locker(&lock());
    const auto cache = host().cache();
    SkyloomDataManager* store = m_context.store;
    const int currentYear = LocalTime::split(Clock::current().now()).year;
    int64_t oldest = store ? store->getOldestIndex() : 0;
    // Clears what an earlier table left behind, since the array is a member and outlives the call.
    for (auto& row : monthly_average)
        for (double& cell : row)
            cell = kNoData;

    auto indexOf = [&](int y, int mo, int d, int h, int mi) -> int64_t {
        const QDateTime date = fromSeconds(LocalTime::join(y, mo, d, h, mi, 0));
        return cache ? cache->indexOfDate(date) : 0;
    };
    // Totals of these snow items are blanked for months that ended before the first snow date, so
    // they don't count as zeros in the averages.
    const bool snowCut = (item == 100 || item == 101) && type == 4 && m_context.snow;
    const QDateTime earliestSnow = snowCut ? m_context.snow->getEarliestSnowDate() : QDateTime();
    // Day type 3 gives item 1003, which isCountItem accepts, so it prints whole. The lambdas below
    // capture item by reference and see the new number.
    if (item == 110)
        item = 1000 + day_type;

    // Cells are nine characters wide, left-aligned; a value that is missing
    // or left out is the empty-value text.
    auto cellText = [&](double v) {
        if (StatsReportText::isAbsent(v))
            return StatsReportText::emptyValueText().leftJustified(9);
        const CellForm f = cellForm(item, type, v);
        return StatsReportText::number(f.value, f.decimals, numbers).leftJustified(9);
    };
    // Needs no test for absent values, because number() writes the empty-value text for them.
    auto annualText = [&](double v) {
        const int decimals = type == 4 ? totalDecimals(item) : item == 6 ? 1 : 2;
        return StatsReportText::number(v, decimals, numbers).leftJustified(9);
    };

    QString text = StatsReportText::fill(type == 4 ? QStringLiteral("statsAnn2") : QStringLiteral("statsAnn1"),
                                         {currentYear}, numbers);
    int rows = 0;
    // Years run from the current one backwards, so row 0 is the current year, printed even when it
    // has no data.
    for (int year = currentYear; rows < kMaxRows; --year) {
        if (rows > 0 && indexOf(year, 12, 31, 21, 30) > oldest)
            break;
        text += StatsReportText::fill(rows == 0 ? QStringLiteral("%i  ") : QStringLiteral("\n%i  "), {year}, numbers);
        double sum = 0;
        int counted = 0;
        for (int month = 1; month <= 12; ++month) {
            const int days = QDate(year, month, 1).daysInMonth();
            // start is the older end and so has the larger index; that is why the searches below
            // take end first.
            const int64_t start = indexOf(year, month, 1, 0, 5);
            const int64_t end = indexOf(year, month, days, 23, 55);
            // A store that began within minutes of a month's start holds that month.
            if (start - oldest > 0 && start - oldest <= 130)
                oldest = start;
            double v = kNoData;
            // Both ends must lie within the stored span. With oldest at 10000, a start of 10100
            // has just raised oldest to 10100 and passes; a start of 10131 is beyond the 130
            // allowed and the month stays kNoData.
            if (!(start == 0 && end == 0) && start <= oldest && end <= oldest) {
                int64_t at = -1;
                switch (type) {
                case 1: findHighestOrLowestInDateRange(&v, &at, location, item, true, end, start); break;
                case 2: findHighestOrLowestInDateRange(&v, &at, location, item, false, end, start); break;
                case 3: findAverageInDateRange(&v, location, item, end, start); break;
                case 4: findTotalInDateRange(&v, location, item, end, start); break;
                // Reached only at the first month inside the span; the rows built so far are
                // dropped.
                default: return QStringLiteral("getRecordsString Error - unknown SEL");
                }
                // A minimum (type 2) of 0 is kept; only a maximum or an average of 0 or less
                // counts as no reading.
                if ((item == 17 || item == 18) && (type == 1 || type == 3) && v <= 0)
                    v = kNone;
                if (snowCut && earliestSnow.isValid() && cache && cache->dateOfIndex(end) < earliestSnow)
                    v = kNone;
                // The total counts only if solar radiation averaged above 0 over the same month. A
                // negative marker, or the untouched starting 0, blanks it too.
                if (item == 50 && type == 4) {
                    double solar = 0;
                    findAverageInDateRange(&solar, location, kSelSolarRadiation, end, start);
                    if (solar <= 0)
                        v = kNone;
                }
                // Folds every marker into kNone, so the comparison below is enough to keep markers
                // out of the sum. kNoData then remains only for months outside the span.
                if (StatsReportText::isAbsent(v))
                    v = kNone;
                if (v != kNone) {
                    sum += v;
                    ++counted;
                }
            }
            monthly_average[rows][month - 1] = v;
            text += cellText(v);
        }
        double annual = kNone;
        if (type == 4) {
            // Falls on the first row, the current year. The flag is a member, so later rain tables
            // go without the offset until it is cleared.
            if (item == 7 && !done_first_year_offset) {
                sum += Settings::rainAnnualOffset.get();
                done_first_year_offset = true;
            }
            annual = counted ? sum : kNone;
        } else {
            // A plain mean of the months that have a value, whatever their length: monthly maxima
            // of 20, 24 and 28 give 24.00.
            annual = counted ? sum / counted : kNone;
        }
        // This array is not cleared at the start, so only its first `rows` entries belong to this
        // table.
        year_total_for_average[rows] = annual;
        text += annualText(annual);
        ++rows;
    }

    // With a single year an average line would only repeat it. The norms are then copied only for
    // a NOAA report, absent markers included.
    if (rows == 1) {
        if (doing_NOAA)
            for (int m = 0; m < 12; ++m) {
                if (item == 1 && type == 3)
                    monthly_norm_temperature[m] = monthly_average[0][m];
                if (item == 7 && type == 4)
                    monthly_norm_rain[m] = monthly_average[0][m];
            }
        return text;
    }
    text += Strings::get(QStringLiteral("\nAv:   "));
    for (int m = 0; m < 12; ++m) {
        // Years without a value for the month don't weigh in: 18, 20 and an absent one average 19.
        double sum = 0;
        int n = 0;
        for (int r = 0; r < rows; ++r)
            if (!StatsReportText::isAbsent(monthly_average[r][m])) {
                sum += monthly_average[r][m];
                ++n;
            }
        text += cellText(n ? sum / n : kNone);
        // Set whether or not a NOAA report is being made. A month with no value in any year keeps
        // its earlier norm.
        if (n && item == 1 && type == 3)
            monthly_norm_temperature[m] = sum / n;
        if (n && item == 7 && type == 4)
            monthly_norm_rain[m] = sum / n;
    }
    // Averages the yearly figures, not the twelve averages before it: totals of 500 and 300 give
    // 400, even if one year has fewer months.
    double sum = 0;
    int n = 0;
    for (int r = 0; r < rows; ++r)
        if (!StatsReportText::isAbsent(year_total_for_average[r])) {
            sum += year_total_for_average[r];
            ++n;
        }
    text += annualText(n ? sum / n : kNone);
    return text;
}
