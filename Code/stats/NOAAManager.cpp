/*
 * Builds fixed-width monthly and annual climate reports and writes them to text files.
 * getStatsString takes the lock and holds one statistics cache for the report, doLocation turns
 * the report type into a date, and the section methods print a row per day or month while adding
 * to member totals that feed the closing line. The sections share those totals, so a section
 * resets them first, and a caller that reads them afterwards must hold the lock throughout. The
 * lock has to be recursive, because the nested methods take it again.
 */
#include "stats/NOAAManager.h"
#include "stats/NOAAWindow.h"

#include "platform/ThreadMessageId.h"

#include "platform/Clock.h"
#include "platform/NumberFormat.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/PackedCoordinate.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {

// Marks an absent figure on its way to the formatter. Being NaN, it fails every ordering
// comparison, which lets shownDeparture pass it through unchanged; added to a total it would spoil
// the sum, so the totals are guarded by counts or flags.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

LocalTime::Parts partsOf(const QDateTime& d) { return LocalTime::split(double(d.toSecsSinceEpoch())); }

QDateTime localDate(int64_t y, int64_t m, int64_t d, int h, int mi, int s)
{
    return fromSeconds(LocalTime::join(int(y), int(m), int(d), h, mi, s));
}

// A departure from normal that rounds to nothing at `decimals` places prints
// as a plain 0, never "-0.0".
double shownDeparture(double v, int decimals)
{
    // At one decimal the limit is 0.5 / 10 = 0.05: a departure of -0.04 becomes 0, while -0.06 is
    // kept and prints as -0.1.
    return std::fabs(v) < 0.5 / std::pow(10.0, decimals) ? 0.0 : v;
}

// A day's rain counted into the reports' three days of rain: over 0.2, 2 and
// 20 mm (0.01, 0.1 and 1 inch).
void countRainDay(double rain, bool inches, int64_t& over1, int64_t& over10, int64_t& over100)
{
    // The limits are strict and nested: exactly 2.0 mm counts in the first class alone, and 25 mm
    // counts in all three.
    if (rain > (inches ? 0.01 : 0.2))
        ++over1;
    if (rain > (inches ? 0.1 : 2.0))
        ++over10;
    if (rain > (inches ? 1.0 : 20.0))
        ++over100;
}

// Halves away from zero.
int64_t roundedWhole(double v) { return int64_t(std::llround(v)); }

// A format named only by a key: its wording (and placeholders) are the table's.
QString keyFormat(const char* key, const QVariantList& args)
{
    return Strings::fill(Strings::get(QString::fromLatin1(key)), args);
}

QString fmt(const QString& format, const QVariantList& args)
{
    return StatsReportText::fill(format, args, StatsReportText::Numbers::C);
}

// The memo slot of each hour item the annual rows ask for; -1 none.
int memoSlot(int item)
{
    switch (item) {
    case StatsItem::kTemperature: return 0;
    case StatsItem::kWindspeed: return 1;
    case StatsItem::kGust: return 2;
    case StatsItem::kWindDirection: return 3;
    case StatsItem::kRain: return 4;
    default: return -1;
    }
}
// Must stay in the order of memoSlot's return values: getHourlyHiLoAv fills slot k from
// kMemoItems[k] and reads slot memoSlot(selector). A further item needs a case there, an entry
// here, room in the arrays of m_hour and a higher count in the fill loop.
constexpr int kMemoItems[5] = {StatsItem::kTemperature, StatsItem::kWindspeed, StatsItem::kGust,
                               StatsItem::kWindDirection, StatsItem::kRain};

} // namespace

NOAAManager::NOAAManager()
{
    // The direct connection runs the lambda on the thread that changes the setting, without
    // m_lock. The thresholds are therefore handed over through store and load, and the reports
    // read these copies instead of the settings.
    m_settingsLink = SettingsChanges::follow(
        SettingsGroup::Reports, &SettingsChanges::instance(),
        [this] {
            m_highThreshold.store(Settings::NOAAHighTemperatureF.get());
            m_lowThreshold.store(Settings::NOAALowTemperatureF.get());
        },
        Qt::DirectConnection);
}

NOAAManager::~NOAAManager()
{
    // First: a write on another thread must not reach a manager being destroyed.
    QObject::disconnect(m_settingsLink);
}

void NOAAManager::initialise(NOAAContext context)
{
    QMutexLocker locker(&m_lock);
    // The context has to be in place before oldestStoredDate is called, which reaches both the
    // store and the statistics cache through it.
    m_context = std::move(context);
    oldest_date = oldestStoredDate();
    const LocalTime::Parts now = LocalTime::split(Clock::current().now());
    displaying_month = now.month;
    displaying_year = now.year;
    havent_run_annual_stats = true;
}

int64_t NOAAManager::oldestIndex() const
{
    int64_t oldest = m_context.store ? m_context.store->getOldestIndex() : 0;
    // The store's span ends at its first month without data; the statistics
    // cache reaches the months beyond such a gap.
    const auto cache = m_cache ? m_cache : statsCache();
    // Indexes count back in time, so the larger one is the older and std::max picks the source
    // that reaches further back. A store answer of 2000000000 or more is passed on as it is.
    if (cache && m_context.store && m_context.store->getOldestIndex() < 2000000000)
        oldest = std::max(oldest, cache->oldestCachedIndex());
    return oldest;
}

QDateTime NOAAManager::oldestStoredDate() const
{
    if (!m_context.store)
        return QDateTime();
    const int64_t oldest = oldestIndex();
    // The statistics cache dates an index exactly as the store indexes a date.
    if (const auto cache = statsCache()) {
        // An invalid date from the cache is not an answer: control falls through to the store's
        // own conversion.
        const QDateTime d = cache->dateOfIndex(oldest);
        if (d.isValid())
            return d;
    }
    return m_context.store ? m_context.store->getDateFromIndex(oldest) : QDateTime();
}

void NOAAManager::log(const QString& text) const
{
    host().userLog(text);
}

NOAAHost& NOAAManager::host() const
{
    // A default host takes the place of an absent one, so that callers can use the reference
    // without a null test.
    static NOAAHost none;
    return m_context.host ? *m_context.host : none;
}

std::shared_ptr<const StatsManagerThread> NOAAManager::statsCache() const
{
    // Null without a statistics manager, so callers test the result. The shared pointer keeps the
    // cache alive for as long as a caller is reading from it.
    return m_context.stats ? m_context.stats->host().cache() : nullptr;
}

bool NOAAManager::fahrenheit() const { return Units::get_units(kSelTemperature) == 1; }
bool NOAAManager::inches() const { return Units::get_units(kSelRainRate) == 1; }

double NOAAManager::shownThreshold(double thresholdC, int decimals)
{
    // Rounds to the places the report prints, so that days are counted against the very figure
    // shown. With Fahrenheit chosen, 32.2 degrees Celsius is 89.96, which becomes 90.0 at one
    // decimal; a day of 89.97 is then not counted as reaching it.
    const double converted = Units::convert(thresholdC, kSelTemperature);
    const double scale = std::pow(10.0, decimals);
    return std::round(converted * scale) / scale;
}

int64_t NOAAManager::indexOfLocal(int64_t year, int64_t month, int64_t day, int hour, int minute, int second) const
{
    // Index 0 doubles as the answer when there is no store; monthAvailability and hourIndex both
    // test for it.
    if (!m_context.store)
        return 0;
    return m_context.store->getIndexFromDate(localDate(year, month, day, hour, minute, second));
}

// ------------------------------------------------------------------ report entry

QDateTime NOAAManager::displayedReportDate() const
{
    const LocalTime::Parts now = LocalTime::split(Clock::current().now());
    const int64_t year = displaying_year;
    // The annual sections print rows up to the month of the date they are given, so the annual
    // view takes December to get twelve rows. The clamp keeps a displayed month outside 1 to 12
    // from reaching the date functions.
    const int64_t month = display_type == 2 ? 12 : std::clamp<int64_t>(displaying_month, 1, 12);
    // The monthly report prints rows up to the day of this date: the current month ends today,
    // another one on its last day.
    const int64_t day = month == now.month && year == now.year ? now.day
                                                               : LocalTime::daysInMonth(int(month), int(year));
    return localDate(year, month, day, 12, 0, 0);
}

void NOAAManager::getStatsString(StatsReportText& text, int type, const QDateTime& date)
{
    QMutexLocker locker(&m_lock);
    // One cache serves the whole report, so its hourly figures come from the same data even if the
    // host moves to a new cache meanwhile. doLocation and the methods below it read m_cache, which
    // is why it is set before the call and released after it.
    m_cache = statsCache();
    doLocation(0, text, type, date);
    m_cache.reset();
    // The memo holds figures from the cache just released. Keys of real dates are positive, so -1
    // matches none of them and the next report reads afresh.
    m_hour.key = m_day.key = -1;
    text.flush();
}

void NOAAManager::doLocation(int, StatsReportText& text, int type, const QDateTime& date)
{
    QMutexLocker locker(&m_lock);
    if (!m_context.stats || !m_context.stats->enoughDataToAnalyse(0)) {
        text.setBodyFont(StatsReportText::bodyFont(false));
        text.appendLiteral(QStringLiteral("\nNot enough data for report yet."));
        return;
    }
    QDateTime when = date;
    bool annual = false;
    const LocalTime::Parts d = partsOf(date);
    // Type 1 is the month of the date, 2 its year, 3 whatever the window displays, 4 the month
    // before and 5 the year before. Another type, or type 3 with no month or year view chosen,
    // leaves the text empty.
    switch (type) {
    case 1: break;
    case 2: annual = true; break;
    case 3:
        if (display_type != 1 && display_type != 2)
            return;
        annual = display_type == 2;
        when = displayedReportDate();
        break;
    case 4: {
        // January steps back into the year before: 15 January 2024 gives 31 December 2023. The
        // last day is chosen because the monthly report prints its rows up to the day of this
        // date.
        const int m = d.month == 1 ? 12 : d.month - 1, y = d.month == 1 ? d.year - 1 : d.year;
        when = localDate(y, m, LocalTime::daysInMonth(m, y), 1, 1, 0);
        break;
    }
    case 5:
        annual = true;
        // December makes the month loops of the three sections run through the whole year; they
        // take nothing but the year and the month from this date, so the day is of no account.
        when = localDate(d.year - 1, 12, 1, 1, 1, 0);
        break;
    default: return;
    }
    if (annual) {
        // The general section must come first: it alone prints the title and station header, and
        // its rows refresh the norms that the rain section reads. When it finds no temperatures it
        // returns early, and the rain and wind sections still follow.
        doAnnualGeneralString1(text, when);
        doAnnualRainString1(text, when);
        doAnnualWindString1(text, when);
    } else {
        doMonthString1(text, when);
    }
}

QString NOAAManager::reportText(int type)
{
    StatsReportText text = StatsReportText::plain();
    getStatsString(text, type, fromSeconds(Clock::current().now()));
    return text.plainText();
}

QString NOAAManager::tagText(const QString& tag)
{
    if (tag == QLatin1String("STNOAAMO$"))
        return reportText(1);
    if (tag == QLatin1String("STNOAAYR$"))
        return reportText(2);
    if (tag == QLatin1String("STNOAAPRMO$"))
        return reportText(4);
    if (tag == QLatin1String("STNOAAPRYR$"))
        return reportText(5);
    return QString();
}

// ------------------------------------------------------------------ monthly report

void NOAAManager::initMonthlyStats()
{
    // Runs once before a report's row loop, not once per row, since the rows add to these members.
    // It also clears the annual_monthly_ sums, but not the annual day counts or the annual rain
    // and wind figures, which the annual sections reset themselves.
    monthly_days_count = 0;
    monthly_temperature_days = 0;
    monthly_averageT = 0;
    monthly_maxT = -10000;
    monthly_maxT_day = 0;
    monthly_minT = 10000;
    monthly_minT_day = 0;
    monthly_heat_deg_days_total = monthly_cool_deg_days_total = 0;
    monthly_rain_total = 0;
    monthly_average_windpseed = 0;
    monthly_max_windspeed = 0;
    monthly_max_windspeed_day = 0;
    monthly_average_wind_direction = 0;
    days_greater_than_90 = days_less_than_0 = days_min_less_than_0 = days_min_less_than_F0 = 0;
    max_rain = 0;
    max_rain_day = 0;
    monthly_rain_days = 0;
    monthly_wind_days = 0;
    rain_limit_1 = rain_limit_10 = rain_limit_100 = 0;

    annual_monthly_average_high = annual_monthly_average_low = annual_monthly_average_average = 0;
    annual_monthly_HDDs = annual_monthly_CDDs = annual_monthly_departure = 0;
    // Starting the extremes beyond any real temperature lets the first month replace them. A high
    // still at -10000 afterwards is read as "no month had a temperature" by doAnnualGeneralString1
    // and saveAnnualAsTextFileAtDate, so the value must match there.
    annual_monthly_high_temp = -10000;
    annual_monthly_low_temp = 10000;
    annual_monthly_high_temp_month = annual_monthly_low_temp_month = 0;
}

void NOAAManager::initAnnualStats()
{
    // Working figures of a single row: the annual_hourly_ group holds one day's result and the
    // annual_daily_ group one month's. monthAvailability calls this at the start of a month.
    annual_hourly_average_high_temp = annual_hourly_average_low_temp = annual_hourly_average_average_temp = 0;
    annual_daily_average_high_temp = annual_daily_average_low_temp = annual_daily_average_average_temp = 0;
}

void NOAAManager::doHeaderString(StatsReportText& text, const QDateTime& wanted, bool do_month)
{
    const LocalTime::Parts p = partsOf(wanted);
    if (do_month)
        text.append(month_formatter.format(wanted) + QStringLiteral(" ") + QString::number(p.year));
    else
        text.append(QString::number(p.year));
    text.append(QStringLiteral("\n\n"));
    // The station's name, as the user gave it.
    text.add(QStringLiteral("NAME: %@\n"), Settings::stationName());
    // The elevation is typed in metres; the report gives it in the length of
    // its own figures: metres beside millimetres of rain, feet beside inches
    // (the cloud-base unit, which no figure here uses, does not decide it).
    double elevation = Settings::locElevation.get();
    const bool feet = Units::get_units(kSelRainTotal) != 0;
    if (feet)
        elevation *= 3.2808399;
    text.add(QStringLiteral("ELEV: %.1f %@  "), elevation, feet ? QStringLiteral("Feet") : QStringLiteral("Metres"));
    text.append(getLatLongString());
}

QString NOAAManager::getLatLongString() const
{
    auto packed = [](const Setting<double>& s) {
        // A value that is no coordinate (not a number, beyond the poles) is 0.
        const PackedCoordinate c = PackedCoordinate::fromReal(double(s.as<float>()));
        return c.isInRange() ? c : PackedCoordinate();
    };
    auto dms = [](const PackedCoordinate& c) {
        return QVariantList{qlonglong(c.degrees()), qlonglong(c.minutes()), qlonglong(c.seconds())};
    };
    const PackedCoordinate lat = packed(Settings::locLatitude), lon = packed(Settings::locLongitude);
    QVariantList args = dms(lat);
    args << (lat.isSouthOrWest() ? QStringLiteral("S") : QStringLiteral("N"));
    args << dms(lon);
    args << (lon.isSouthOrWest() ? QStringLiteral("W") : QStringLiteral("E"));
    return fmt(QStringLiteral("LAT: %03i° %02i' %02i\" %@  LONG: %03i° %02i' %02i\" %@\n\n"), args);
}

// Minute 875 of the day gives hour 14 and minute 35. The minute must not be negative, so
// temperatureCells calls this after the marks for a missing time have been ruled out.
QString NOAAManager::timeOfDay(int64_t year, int64_t month, int64_t day, int minuteOfDay) const
{
    // The record's minute is the local clock reading of the day.
    return twenty_four_formatter.format(localDate(year, month, day, minuteOfDay / 60, minuteOfDay % 60, 0));
}

// Returns one day's row and, through its two helpers, adds the day to the month's totals, so it
// must run once per day after initMonthlyStats. A day without a record gives just its number and
// leaves *valid false. A day with data but no temperature still counts as valid and still gets its
// rain and wind cells.
QString NOAAManager::dayOfMonthStats1(int64_t day, int64_t month, int64_t year, bool* valid)
{
    *valid = false;
    const QString dayText = fmt(QStringLiteral("%02d"), {qlonglong(day)});
    StatsManager* stats = m_context.stats;
    SkyloomDataManager* store = m_context.store;
    const int64_t noon = indexOfLocal(year, month, day, 12, 0, 0);
    DailyStatsRecord r;
    if (!stats || !store || !stats->getDailyStatsAtIndexConverted(noon, &r))
        return dayText + QStringLiteral("\n");
    const DailyStatsItem& t = r.items[StatsItem::kTemperature];
    const double max = t.max;
    // The record's own "no data" marks, before and after conversion. A day
    // without a temperature still has its rain and wind.
    const bool hasTemperature =
        !(t.minute_of_max < 0 || max == -10000.0 || max <= Units::convert(-10000.0, kSelTemperature) + 1);
    if (!r.hasData())
        return dayText + QStringLiteral("\n");

    QString line = dayText;
    if (hasTemperature)
        line += temperatureCells(day, month, year, r);
    else
        line += fmt(QStringLiteral("    %5.1f   %5.1f   "), {kNone, kNone}) + QString(5, u' ')
                + fmt(QStringLiteral("    %5.1f   "), {kNone}) + QString(5, u' ')
                + Strings::get(QStringLiteral("       N/A")) + Strings::get(QStringLiteral("       N/A"));
    appendRainAndWind(line, day, month, year);
    *valid = true;
    return line;
}

// The day line's temperature cells: mean, highest and its time, lowest and
// its time, heating and cooling degree days.
QString NOAAManager::temperatureCells(int64_t day, int64_t month, int64_t year, const DailyStatsRecord& r)
{
    StatsManager* stats = m_context.stats;
    const DailyStatsItem& t = r.items[StatsItem::kTemperature];
    const double max = t.max, min = t.min, mean = t.average;
    // One decimal, the same as in the summary lines of doMonthString1, so that the limit printed
    // there is the one applied here.
    const double high = shownThreshold(m_highThreshold.load(), 1);
    const double low = shownThreshold(m_lowThreshold.load(), 1);
    QString line = fmt(QStringLiteral("    %5.1f   %5.1f   "), {mean, max});
    // Counted apart from monthly_days_count because a valid day may lack a temperature; this count
    // is the divisor of the month's mean.
    ++monthly_temperature_days;
    monthly_averageT += mean;
    // The strict comparison leaves a tie with the earlier day; the lowest temperature below works
    // the same way.
    if (max > monthly_maxT) {
        monthly_maxT = max;
        monthly_maxT_day = day;
    }
    line += timeOfDay(year, month, day, t.minute_of_max);
    if (max >= high)
        ++days_greater_than_90;
    const double freezing = fahrenheit() ? 32.0 : 0.0;
    // The highest and the lowest are tested separately, so a day that stays at or below freezing
    // throughout is counted in both lines.
    if (max <= freezing)
        ++days_less_than_0;
    if (min <= freezing)
        ++days_min_less_than_0;
    if (min <= low)
        ++days_min_less_than_F0;

    line += fmt(QStringLiteral("    %5.1f   "), {min});
    if (min < monthly_minT) {
        monthly_minT = min;
        monthly_minT_day = day;
    }
    line += t.minute_of_min >= 0 ? timeOfDay(year, month, day, t.minute_of_min) : QStringLiteral("     ");

    // As the queries are used here, type 1 asks for the highest value, 2 the lowest, 3 the average
    // and 4 degree days, with selector 400 for heating and 401 for cooling. The span is two
    // neighbouring indexes at noon, which picks the day. A negative answer means there is no
    // figure: the cell shows N/A and the total is left alone.
    StatsQuery q;
    q.query_type = 4;
    q.newer_index = indexOfLocal(year, month, day, 12, 0, 1);
    q.older_index = q.newer_index + 1;
    q.data_selector = 400;
    const double hdd = stats->handleQuery(q).value;
    q.data_selector = 401;
    const double cdd = stats->handleQuery(q).value;
    if (hdd < 0) {
        line += Strings::get(QStringLiteral("       N/A"));
    } else {
        line += fmt(QStringLiteral("     %5.1f"), {hdd});
        monthly_heat_deg_days_total += hdd;
    }
    if (cdd < 0) {
        line += Strings::get(QStringLiteral("       N/A"));
    } else {
        line += fmt(QStringLiteral("    %5.1f"), {cdd});
        monthly_cool_deg_days_total += cdd;
    }
    return line;
}

// The day line's rain and wind cells.
void NOAAManager::appendRainAndWind(QString& line, int64_t day, int64_t month, int64_t year)
{
    StatsManager* stats = m_context.stats;
    SkyloomDataManager* store = m_context.store;
    const int64_t noon = indexOfLocal(year, month, day, 12, 0, 0);
    // A day without a reading of the rain counter has no rain figure.
    const std::optional<double> dayRain = stats->precipitationDailyIfRead(noon);
    line += fmt(QStringLiteral("    %5.2f"), {dayRain.value_or(kNone)});
    if (dayRain) {
        const double rain = *dayRain;
        ++monthly_rain_days;
        monthly_rain_total += rain;
        // With >= a tie goes to the later day, and a reading of 0 already sets the day. A month
        // that was read but stayed dry thus shows 0.00 on its last day with a reading.
        if (rain >= max_rain) {
            max_rain = rain;
            max_rain_day = day;
        }
        countRainDay(rain, inches(), rain_limit_1, rain_limit_10, rain_limit_100);
    }

    StatsQuery w;
    w.query_type = 3;
    w.data_selector = kSelWindspeed;
    w.newer_index = indexOfLocal(year, month, day, 23, 55, 0);
    // The average is of the day's own hours, those that hold its minutes.
    w.older_index = indexOfLocal(year, month, day, 0, 55, 0);
    const double average = stats->handleQuery(w).value;
    // The query object is reused, so the average has to be taken before this line moves its older
    // end. The highest value and the dominant direction then share a span that begins soon after
    // midnight and reaches one index further back.
    w.older_index = indexOfLocal(year, month, day, 0, 5, 1) + 1;
    line += fmt(QStringLiteral("    %5.1f"), {average});
    // A day without a wind reading has no wind figures.
    const bool windRead = !StatsReportText::isAbsent(average);
    // The average decides whether the day has wind at all. Leaving an absent one out of both sum
    // and count keeps NaN or a missing mark out of the month's mean.
    if (windRead) {
        monthly_average_windpseed += average;
        ++monthly_wind_days;
    }
    w.query_type = 1;
    const StatsQueryReply highest = stats->handleQuery(w);
    const bool topFound = windRead && !StatsReportText::isAbsent(highest.value);
    const double top = topFound ? highest.value : kNone;
    line += fmt(QStringLiteral("    %5.1f    "), {top});
    // Day 0 means that no maximum has been taken yet. A calm first day with a maximum of 0
    // therefore still sets the day, which doMonthString1 later reads as "a maximum was found".
    if (topFound && (monthly_max_windspeed_day == 0 || top > monthly_max_windspeed)) {
        monthly_max_windspeed = top;
        monthly_max_windspeed_day = day;
    }
    // A maximum of 0, or one without a time, gets five blanks, the room a time such as 14:35 would
    // take.
    line += !topFound || top == 0 || highest.time <= 0 ? QStringLiteral("     ")
                                                       : twenty_four_formatter.format(highest.time);
    line += QStringLiteral("    ");
    if (windRead) {
        const int direction = store->getDomWindDirectionDegreesHrs(w.older_index, w.newer_index);
        line += SkyloomDataManager::getWindDirectionFromParam(direction);
        monthly_average_wind_direction += direction;
    } else {
        line += StatsReportText::emptyValueText();
    }
    line += QStringLiteral("\n");
}

void NOAAManager::doMonthString1(StatsReportText& text, const QDateTime& when)
{
    QMutexLocker locker(&m_lock);
    text.setBodyFont(reportFont());
    text.appendLiteral(QStringLiteral("NOAATitleM"));
    doHeaderString(text, when, true);
    text.append(keyFormat("NOAAMonthlyHeading1", {UnitsLabels::getUnitsString(kSelTemperature),
                                                  UnitsLabels::getUnitsString(kSelRainRate),
                                                  UnitsLabels::getUnitsString(kSelWindspeed)}));
    for (const char* key : {"NOAAMonthly1", "NOAAMonthly2", "NOAAMonthly3", "NOAAMonthly4"})
        text.appendLiteral(QString::fromLatin1(key));

    const LocalTime::Parts p = partsOf(when);
    const int64_t start = indexOfLocal(p.year, p.month, 1, 0, 5, 0);
    const int64_t end = indexOfLocal(p.year, p.month, p.day, 23, 55, 0);
    // Both resets must precede the day loop, which fills the totals. The lock taken at the top
    // keeps another thread's report from mixing its days into them.
    initAnnualStats();
    initMonthlyStats();
    for (int64_t d = 1; d <= p.day; ++d) {
        bool valid = false;
        text.append(dayOfMonthStats1(d, p.month, p.year, &valid));
        // Counts the days that have data of some kind; saveMonthlyAsTextFileAtDate reads this
        // count after the report to recognise an empty month.
        if (valid)
            ++monthly_days_count;
    }
    const bool any = monthly_days_count > 0;
    if (any) {
        // A mean is divided by the number of days that supplied that figure, not by the days with
        // data of some kind: 30 valid days of which 28 had wind divide the wind sum by 28. The
        // lower bound of 1 prevents a division by zero when none did.
        monthly_averageT /= double(std::max<int64_t>(monthly_temperature_days, 1));
        monthly_average_windpseed /= double(std::max<int64_t>(monthly_wind_days, 1));
        monthly_average_wind_direction /= double(monthly_days_count);
    }
    monthly_average_wind_direction =
        m_context.store ? m_context.store->getDomWindDirectionDegreesHrs(start, end) : 0;

    text.appendLiteral(QString(109, QLatin1Char('-')) + QStringLiteral("\n"));
    // Without a day of temperature the month has no temperature figures.
    const bool anyT = monthly_temperature_days > 0;
    auto cellT = [anyT](double v) { return anyT ? v : kNone; };
    // A whole-number cell cannot carry NaN, so a missing day or count is passed as
    // StatsValue::kMissing, the counterpart of kNone.
    auto dayCellT = [anyT](int64_t d) { return anyT ? qlonglong(d) : qlonglong(StatsValue::kMissing); };
    // Without a day of rain figures the month has no rain figures.
    const bool anyRain = monthly_rain_days > 0;
    auto cellR = [anyRain](double v) { return anyRain ? v : kNone; };
    auto countR = [anyRain](int64_t n) { return anyRain ? qlonglong(n) : qlonglong(StatsValue::kMissing); };
    text.add(QStringLiteral("      %5.1f   %5.1f    %2d"), cellT(monthly_averageT), cellT(monthly_maxT),
             dayCellT(monthly_maxT_day));
    text.add(QStringLiteral("      %5.1f    %2d "), cellT(monthly_minT), dayCellT(monthly_minT_day));
    text.add(QStringLiteral("      %5.1f    %5.1f   %6.2f"), cellT(monthly_heat_deg_days_total),
             cellT(monthly_cool_deg_days_total), cellR(monthly_rain_total));
    // Without a day of wind readings the month has no wind figures.
    const bool anyWind = monthly_wind_days > 0;
    // Taken from the day rather than the speed, because a month of calm days has a true maximum of
    // 0.
    const bool topFound = monthly_max_windspeed_day > 0;
    text.add(QStringLiteral("    %5.1f    %5.1f     %2d"), anyWind ? monthly_average_windpseed : kNone,
             topFound ? monthly_max_windspeed : kNone,
             topFound ? qlonglong(monthly_max_windspeed_day) : qlonglong(StatsValue::kMissing));
    text.add(QStringLiteral("      %@\n\n"),
             anyWind ? SkyloomDataManager::getWindDirectionFromParam(monthly_average_wind_direction)
                     : StatsReportText::emptyValueText());

    // The annual report rounds the same thresholds to whole degrees, so the two may count a day
    // differently: with a threshold of 89.6, a highest of 89.8 counts here but misses the annual
    // limit of 90.
    const double high = shownThreshold(m_highThreshold.load(), 1);
    const double low = shownThreshold(m_lowThreshold.load(), 1);
    text.add(QStringLiteral("Max >= %5.1f:  %i\n"), high, qlonglong(days_greater_than_90));
    if (fahrenheit()) {
        text.add(QStringLiteral("Max <=  32.0:  %i\n"), qlonglong(days_less_than_0));
        text.add(QStringLiteral("Min <=  32.0:  %i\n"), qlonglong(days_min_less_than_0));
    } else {
        text.add(QStringLiteral("Max <=   0.0:  %i\n"), qlonglong(days_less_than_0));
        text.add(QStringLiteral("Min <=   0.0:  %i\n"), qlonglong(days_min_less_than_0));
    }
    text.add(QStringLiteral("Min <= %5.1f:  %i\n"), low, qlonglong(days_min_less_than_F0));
    const QString rainDate =
        anyRain && max_rain_day > 0
            ? NumberFormat::strftimeC(QStringLiteral("%m/%d/%y"), localDate(p.year, p.month, max_rain_day, 1, 0, 0))
            : StatsReportText::emptyValueText();
    text.add(QStringLiteral("Max Rain:  %5.2f ON %@\n"), cellR(max_rain), rainDate);
    if (inches())
        text.add(QStringLiteral("Days of Rain: %i (>.01 in) %i (>.1 in) %i (>1 in)\n"), countR(rain_limit_1),
                 countR(rain_limit_10), countR(rain_limit_100));
    else
        text.add(QStringLiteral("Days of Rain: %i (>.2 mm) %i (>2 mm) %i (>20 mm)\n"), countR(rain_limit_1),
                 countR(rain_limit_10), countR(rain_limit_100));
    text.add(QStringLiteral("Heat Base:  %5.1f  Cool Base:  %5.1f  Method: Integration\n"),
             Units::convert(Settings::HdegreeDaysRefTemperature.get(), kSelTemperature),
             Units::convert(Settings::CdegreeDaysRefTemperature.get(), kSelTemperature));
}

// ------------------------------------------------------------------ annual report

void NOAAManager::unitsChanged()
{
    QMutexLocker locker(&m_lock);
    // Marks the norms as stale without computing them; the next annual report does that in
    // refreshNorms.
    havent_run_annual_stats = true;
}

void NOAAManager::refreshNorms()
{
    // The norms are in the user's units: a change of units makes them stale
    // even when nobody said so.
    const uint64_t units = Units::current().pack();
    if (units != m_normsUnits)
        havent_run_annual_stats = true;
    // Without a statistics manager the flag stays set, so that the norms are computed once there
    // is one.
    if (!havent_run_annual_stats || !m_context.stats)
        return;
    // The text itself is thrown away. The call is made for the monthly norms it leaves with the
    // statistics manager, which getMonthlyAvTemperature and getMonthlyAvRain return afterwards.
    StatsReportText scratch = StatsReportText::plain();
    m_context.stats->doYearOverYearStatsString(scratch, true);
    m_normsUnits = units;
    havent_run_annual_stats = false;
}

QString NOAAManager::rowStart(int64_t month, int64_t year) const
{
    // March 2024 gives 24 and 3, printed as "24  3" with the month padded to two places.
    return fmt(QStringLiteral("%2d %2d"), {qlonglong(year % 1000), qlonglong(month)});
}

// Prepares a month's row: it drops the memo of the previous month, clears the working averages,
// and works out the span from 00:05 on the first day to 23:55 on the last. The three month row
// methods call it before anything else and print a bare label when the month is not available.
NOAAManager::MonthSpan NOAAManager::monthAvailability(int64_t month, int64_t year)
{
    MonthSpan s;
    m_hour.key = -1;
    m_day.key = -1;
    int64_t oldest = oldestIndex();
    s.days = LocalTime::daysInMonth(int(month), int(year));
    s.start = indexOfLocal(year, month, 1, 0, 5, 0);
    s.end = indexOfLocal(year, month, s.days, 23, 55, 0);
    initAnnualStats();
    // Allows for data that begins shortly after the month does. One index is one minute, so with
    // the span starting at 00:05, first data at 02:00 is 115 indexes later and is accepted, while
    // first data at 03:00 is 175 later and is not.
    if (s.start - oldest > 0 && s.start - oldest <= 130)
        oldest = s.start;
    // Both ends at 0 is what indexOfLocal gives without a store, so it counts as no month.
    // Otherwise neither end may have a larger index, that is an older one, than the oldest data.
    s.available = !(s.start == 0 && s.end == 0) && s.end <= oldest && s.start <= oldest;
    return s;
}

// Finds an hour's index from the index of the day's midnight, so that a normal day needs one
// lookup in the store instead of 24. It also leaves the day's midnight and evenness in m_day,
// which getHourlyHiLoAv uses straight after the call.
int64_t NOAAManager::hourIndex(int64_t year, int64_t month, int64_t day, int hour)
{
    // The factors 13 and 32 are above the highest month and day, so two dates cannot share a key:
    // 15 March 2024 is (2024 * 13 + 3) * 32 + 15 = 842095.
    const int64_t key = (year * 13 + month) * 32 + day;
    if (m_day.key != key) {
        m_day.key = key;
        const double midnight = LocalTime::join(int(year), int(month), int(day), 0, 0, 1);
        const double lastHour = LocalTime::join(int(year), int(month), int(day), 23, 0, 1);
        // Counting in steps of 60 indexes holds when 00:00:01 and 23:00:01 are exactly 23 hours
        // apart. A day that loses an hour to the clock change gives 22 and one that gains an hour
        // gives 24; such days look up their hours one by one.
        m_day.even = lastHour - midnight == 23 * 3600.0 && LocalTime::isDst(midnight) == LocalTime::isDst(lastHour);
        m_day.index = indexOfLocal(year, month, day, 0, 0, 1);
        m_day.midnight = int64_t(midnight);
    }
    if (!m_day.even || m_day.index == 0)
        return indexOfLocal(year, month, day, hour, 0, 1);
    // Later hours have smaller indexes: hour 5 is the midnight index less 300. Hours of today that
    // are still to come would fall below zero and are held at 0; the caller rejects them by the
    // clock.
    return std::max<int64_t>(0, m_day.index - int64_t(hour) * 60);
}

// Gives the high, low and average of one item in one hour, in the user's units. The first request
// for an hour reads the memo items together, so the three requests the wind section makes per hour
// cost one cache read. Without data the outputs are StatsValue::kMissing and *valid is false.
void NOAAManager::getHourlyHiLoAv(int64_t hour, int64_t day, int64_t month, int64_t year, bool* valid, double* high,
                                  double* low, double* av, int selector)
{
    *valid = false;
    *high = *low = *av = StatsValue::kMissing;
    const int slot = memoSlot(selector);
    const int64_t key = ((year * 13 + month) * 32 + day) * 24 + hour;
    if (slot < 0 || m_hour.key != key) {
        // hourIndex must run first: it brings m_day up to date, and the next statement takes the
        // hour's start from there.
        const int64_t index = hourIndex(year, month, day, int(hour));
        const int64_t start = m_day.even ? m_day.midnight + int64_t(hour) * 3600
                                         : int64_t(LocalTime::join(int(year), int(month), int(day), int(hour), 0, 1));
        const int64_t minutes = (int64_t(std::floor(Clock::current().now())) - start) / 60;
        // Whole minutes since the hour began: an hour still ahead, or one running for less than a
        // full minute, has no figures. For a memo item that answer is remembered too, so the other
        // items of the hour return without a new lookup.
        if (minutes <= 0 || !m_context.stats) {
            if (slot >= 0) {
                m_hour.key = key;
                m_hour.inPast = false;
            }
            return;
        }
        // The hour's record in the user's units, as the statistics manager
        // gives it: an item without data is -10000.
        DailyStatsRecord r;
        const std::shared_ptr<const StatsManagerThread> cache =
            m_cache ? m_cache : statsCache();
        const bool held = cache && cache->getHourlyStatsAtIndex(index, &r);
        auto item = [&](int j, float* mx, float* mn, float* a) {
            const DailyStatsItem& it = r.items[j];
            // Absence is read from the minute, before any conversion. The -10000 mark would not
            // survive as such: converted to Fahrenheit it becomes -17968.
            if (!held || it.minute_of_max == -1) {
                *mx = *mn = *a = float(StatsValue::kMissing);
                return;
            }
            const int selectorOfItem = StatsItem::conversion(j);
            *mx = selectorOfItem ? float(Units::convert(it.max, selectorOfItem)) : it.max;
            *mn = selectorOfItem ? float(Units::convert(it.min, selectorOfItem)) : it.min;
            *a = selectorOfItem ? float(Units::convert(it.average, selectorOfItem)) : it.average;
        };
        // An item outside the memo is looked up on its own and leaves m_hour untouched. Synthetic
        // items and selectors out of range go through the statistics manager, and the clamp keeps
        // the latter inside the record's items.
        if (slot < 0) {
            if (selector < 0 || selector >= StatsItem::kCount || (selector >= StatsItem::kSynthetic1 &&
                                                                   selector <= StatsItem::kSynthetic5)) {
                DailyStatsRecord converted;
                m_context.stats->getHourlyStatsAtIndexConverted(index, &converted);
                const DailyStatsItem& it = converted.items[std::clamp(selector, 0, StatsItem::kCount - 1)];
                *high = it.max;
                *low = it.min;
                *av = it.average;
            } else {
                float mx = 0, mn = 0, a = 0;
                item(selector, &mx, &mn, &a);
                *high = mx;
                *low = mn;
                *av = a;
            }
            *valid = !(*high < -9000);
            return;
        }
        m_hour.key = key;
        m_hour.inPast = true;
        for (int k = 0; k < 5; ++k)
            item(kMemoItems[k], &m_hour.max[k], &m_hour.min[k], &m_hour.av[k]);
    }
    if (!m_hour.inPast)
        return;
    *high = m_hour.max[slot];
    *low = m_hour.min[slot];
    *av = m_hour.av[slot];
    *valid = !(*high < -9000);
}

// Returns one month's row of the general section and adds it to the annual sums, so it must run
// once per month after initMonthlyStats. A month that is not available, or has no highest
// temperature, yields the bare label, leaves *valid false and adds nothing.
QString NOAAManager::monthOfYearStats1(int64_t month, int64_t year, bool* valid)
{
    *valid = false;
    const MonthSpan s = monthAvailability(month, year);
    // Called before the early returns below, so that the norms are ready for the rain section even
    // when no month here has data.
    refreshNorms();
    if (!s.available)
        return rowStart(month, year) + QStringLiteral("\n");
    StatsManager* stats = m_context.stats;
    StatsQuery q;
    q.query_type = 1;
    q.data_selector = kSelTemperature;
    q.older_index = s.start;
    q.newer_index = s.end;
    const StatsQueryReply highest = stats->handleQuery(q);
    // An answer below -999 is the query's way of saying that the month has no temperature.
    if (highest.value < -999)
        return rowStart(month, year) + QStringLiteral("\n");
    *valid = true;
    QString row = rowStart(month, year);

    double sumHigh = 0, sumLow = 0, sumMean = 0;
    int64_t daysWithData = 0;
    for (int64_t d = 1; d <= s.days; ++d) {
        annual_hourly_average_high_temp = -10000;
        annual_hourly_average_low_temp = 10000;
        double sum = 0;
        int hours = 0;
        for (int64_t h = 0; h < 24; ++h) {
            bool ok = false;
            double hi = 0, lo = 0, av = 0;
            getHourlyHiLoAv(h, d, month, year, &ok, &hi, &lo, &av, StatsItem::kTemperature);
            // The negated ranges also turn away NaN, for which a plain test of the opposite
            // condition would be false and let it into the sums.
            if (!ok || !(hi > -2000 && hi < 2000) || !(lo > -2000 && lo < 2000) || !(av > -2000 && av < 2000))
                continue;
            if (hi > annual_hourly_average_high_temp)
                annual_hourly_average_high_temp = hi;
            if (lo < annual_hourly_average_low_temp)
                annual_hourly_average_low_temp = lo;
            sum += av;
            ++hours;
        }
        // The day's mean is the mean of its hourly averages, and the month's figures are means
        // over the days: a day with hours of 10 and 20 gives 15 and weighs as much as a day with
        // 24 hours. A day without a usable hour is not counted.
        if (hours > 0) {
            annual_hourly_average_average_temp = sum / hours;
            sumHigh += annual_hourly_average_high_temp;
            sumLow += annual_hourly_average_low_temp;
            sumMean += annual_hourly_average_average_temp;
            ++daysWithData;
        }
    }
    double mean = kNone;
    if (daysWithData > 0) {
        annual_daily_average_high_temp = sumHigh / double(daysWithData);
        annual_daily_average_low_temp = sumLow / double(daysWithData);
        annual_daily_average_average_temp = sumMean / double(daysWithData);
        annual_monthly_average_high += annual_daily_average_high_temp;
        annual_monthly_average_low += annual_daily_average_low_temp;
        annual_monthly_average_average += annual_daily_average_average_temp;
        mean = annual_daily_average_average_temp;
        row += fmt(QStringLiteral(" %5.1f %5.1f %5.1f"),
                   {annual_daily_average_high_temp, annual_daily_average_low_temp, mean});
    } else {
        row += fmt(QStringLiteral(" %5.1f %5.1f %5.1f"), {kNone, kNone, kNone});
    }

    // The norms are numbered from 0 for January. One below -1000 is absent, and the month's own
    // mean takes its place, which makes the departure 0.
    double normal = stats->getMonthlyAvTemperature(int(month - 1));
    if (normal < -1000)
        normal = mean;
    const double departure = daysWithData > 0 ? mean - normal : kNone;
    row += fmt(QStringLiteral(" %5.1f"), {shownDeparture(departure, 1)});
    // Guarded because the departure is NaN without a day of data, and a single NaN would wipe out
    // the annual figure.
    if (daysWithData > 0)
        annual_monthly_departure += departure;

    StatsQuery dd;
    dd.query_type = 4;
    dd.older_index = s.start;
    dd.newer_index = s.end;
    dd.data_selector = 400;
    const double hdd = stats->handleQuery(dd).value;
    dd.data_selector = 401;
    const double cdd = stats->handleQuery(dd).value;
    if (hdd < 0) {
        row += Strings::get(QStringLiteral("  N/A"));
    } else {
        // The cell is rounded but the total adds the exact value, so the printed months need not
        // add up: two months of 10.4 print as 10 each and total 21.
        row += fmt(QStringLiteral("  %4d"), {qlonglong(roundedWhole(hdd))});
        annual_monthly_HDDs += hdd;
    }
    if (cdd < 0) {
        row += Strings::get(QStringLiteral("  N/A"));
    } else {
        row += fmt(QStringLiteral("  %4d"), {qlonglong(roundedWhole(cdd))});
        annual_monthly_CDDs += cdd;
    }

    // The highest of the month: the query above, whose answer stands.
    row += fmt(QStringLiteral(" %5.1f"), {highest.value});
    // Strict, so that the earlier month keeps a shared record.
    if (highest.value > annual_monthly_high_temp) {
        annual_monthly_high_temp = highest.value;
        annual_monthly_high_temp_month = month;
    }
    row += fmt(QStringLiteral("  %2d"), {qlonglong(partsOf(fromSeconds(highest.time)).day)});

    // The same query again with its span and selector unchanged; the type alone turns it into a
    // search for the lowest.
    q.query_type = 2;
    const StatsQueryReply lowest = stats->handleQuery(q);
    if (lowest.value < -999) {
        row += Strings::get(QStringLiteral("   N/A")) + QStringLiteral("     ");
    } else {
        row += fmt(QStringLiteral(" %5.1f"), {lowest.value});
        if (lowest.value < annual_monthly_low_temp) {
            annual_monthly_low_temp = lowest.value;
            annual_monthly_low_temp_month = month;
        }
        row += fmt(QStringLiteral("   %2d"), {qlonglong(partsOf(fromSeconds(lowest.time)).day)});
    }

    // These four count for the month's row and have to start at 0 here, as initMonthlyStats runs
    // once for the whole section. Their annual_ partners run on through the year for the closing
    // line.
    days_greater_than_90 = days_less_than_0 = days_min_less_than_0 = days_min_less_than_F0 = 0;
    const double high = shownThreshold(m_highThreshold.load(), 0);
    const double low = shownThreshold(m_lowThreshold.load(), 0);
    const double freezing = fahrenheit() ? 32.0 : 0.0;
    const double now = Clock::current().now();
    for (int64_t d = 1; d <= s.days; ++d) {
        // The days are in order, so the first one later than now ends the loop.
        if (LocalTime::join(int(year), int(month), int(d)) > now)
            break;
        DailyStatsRecord r;
        if (!stats->getDailyStatsAtIndexConverted(indexOfLocal(year, month, d, 12, 0, 0), &r))
            continue;
        const DailyStatsItem& t = r.items[StatsItem::kTemperature];
        if (t.minute_of_max < 0)
            continue;  // a day without data
        // The highest and lowest are checked for absence separately, so a day that lacks one of
        // them still counts in the columns of the other.
        if (t.max >= -999) {
            if (t.max >= high) {
                ++days_greater_than_90;
                ++annual_days_greater_than_90;
            }
            if (t.max <= freezing) {
                ++days_less_than_0;
                ++annual_days_less_than_0;
            }
        }
        if (t.min >= -999) {
            if (t.min <= freezing) {
                ++days_min_less_than_0;
                ++annual_days_min_less_than_0;
            }
            if (t.min <= low) {
                ++days_min_less_than_F0;
                ++annual_days_min_less_than_F0;
            }
        }
    }
    row += fmt(QStringLiteral("   %2d   %2d   %2d   %2d"),
               {qlonglong(days_greater_than_90), qlonglong(days_less_than_0), qlonglong(days_min_less_than_0),
                qlonglong(days_min_less_than_F0)});
    return row + QStringLiteral("\n");
}

// Prints title, header, one row per month up to the month of the date, and the closing line.
// saveAnnualAsTextFileAtDate reads annual_monthly_high_temp after it, so the later sections must
// not write temperatures into that member.
void NOAAManager::doAnnualGeneralString1(StatsReportText& text, const QDateTime& when)
{
    QMutexLocker locker(&m_lock);
    const bool f = fahrenheit();
    const double high = shownThreshold(m_highThreshold.load(), 0);
    const double low = shownThreshold(m_lowThreshold.load(), 0);
    text.setBodyFont(reportFont());
    text.appendLiteral(QStringLiteral("NOAATitleA"));
    doHeaderString(text, when, false);
    text.append(keyFormat(
        "NOAAAnualHeading1",
        {UnitsLabels::getUnitsString(kSelTemperature),
         Units::convert(Settings::HdegreeDaysRefTemperature.get(), kSelTemperature),
         Units::convert(Settings::CdegreeDaysRefTemperature.get(), kSelTemperature)}));
    text.appendLiteral(QStringLiteral("NOAAAnnual1"));
    text.appendLiteral(QStringLiteral("NOAAAnnual2"));
    const QString line4 = f ? QStringLiteral("NOAAAnnual4F") : QStringLiteral("NOAAAnnual4C");
    // shownThreshold has already rounded to whole degrees, so the casts to integers cut nothing
    // off.
    text.append(keyFormat(f ? "NOAAAnnual3F" : "NOAAAnnual3C", {qlonglong(high), qlonglong(low)}));
    text.appendLiteral(line4);

    const LocalTime::Parts p = partsOf(when);
    initMonthlyStats();
    // initMonthlyStats does not touch the annual day counts; without this reset they would carry
    // on from the previous report.
    annual_days_greater_than_90 = annual_days_less_than_0 = annual_days_min_less_than_0 =
        annual_days_min_less_than_F0 = 0;
    int64_t validMonths = 0;
    for (int64_t m = 1; m <= p.month; ++m) {
        bool valid = false;
        text.append(monthOfYearStats1(m, p.year, &valid));
        if (valid)
            ++validMonths;
    }
    if (validMonths > 0) {
        // These four are means over the valid months, so that sums of 5, 7 and 12 become 8. The
        // degree days are missing from the list on purpose of their meaning: they stay totals of
        // the year.
        for (double* v : {&annual_monthly_average_high, &annual_monthly_average_low, &annual_monthly_average_average,
                          &annual_monthly_departure})
            if (*v != 0)
                *v /= double(validMonths);
    }
    text.appendLiteral(line4);
    // No month replaced the starting value, so there is nothing to sum up. The blank lines are the
    // same three line ends that close the normal summary, which keeps the distance to the rain
    // section.
    if (annual_monthly_high_temp == -10000) {
        text.append(QStringLiteral("\n\n\n"));
        return;
    }
    text.add(QStringLiteral("      %5.1f %5.1f %5.1f"), annual_monthly_average_high, annual_monthly_average_low,
             annual_monthly_average_average);
    text.add(QStringLiteral(" %5.1f  %4d"), shownDeparture(annual_monthly_departure, 1),
             qlonglong(roundedWhole(annual_monthly_HDDs)));
    text.add(QStringLiteral("  %4d %5.1f  %2d"), qlonglong(roundedWhole(annual_monthly_CDDs)),
             annual_monthly_high_temp, qlonglong(annual_monthly_high_temp_month));
    const bool lowFound = annual_monthly_low_temp_month > 0;
    text.add(QStringLiteral(" %5.1f   %2d"), lowFound ? annual_monthly_low_temp : kNone,
             lowFound ? qlonglong(annual_monthly_low_temp_month) : qlonglong(StatsValue::kMissing));
    text.add(QStringLiteral("  %3d  %3d  %3d  %3d\n\n\n"), qlonglong(annual_days_greater_than_90),
             qlonglong(annual_days_less_than_0), qlonglong(annual_days_min_less_than_0),
             qlonglong(annual_days_min_less_than_F0));
}

// Returns one month's rain row and adds it to the annual figures. *valid is set early for an
// available month but ends up true just when some day had a rain figure, and that is what the
// caller counts.
QString NOAAManager::monthOfYearStats1rain(int64_t month, int64_t year, bool* valid)
{
    *valid = false;
    const MonthSpan s = monthAvailability(month, year);
    if (!s.available)
        return rowStart(month, year) + QStringLiteral("\n");
    *valid = true;
    QString row = rowStart(month, year);
    StatsManager* stats = m_context.stats;
    const bool in = inches();
    double total = 0, largest = 0;
    int64_t largestDay = 0, c1 = 0, c10 = 0, c100 = 0;
    bool anyRain = false;  // a day of the month has a rain figure
    for (int64_t d = 1; d <= s.days; ++d) {
        double rain = 0;
        // The hours merely show whether the day has rain data: the first valid one fetches the
        // day's figure and the break leaves the loop, so a day is added once and not up to 24
        // times.
        for (int64_t h = 0; h < 24; ++h) {
            bool ok = false;
            double hi = 0, lo = 0, av = 0;
            getHourlyHiLoAv(h, d, month, year, &ok, &hi, &lo, &av, StatsItem::kRain);
            if (!ok)
                continue;
            if (const std::optional<double> r =
                    stats->precipitationDailyIfRead(indexOfLocal(year, month, d, 12, 0, 0))) {
                rain = *r;
                total += rain;
                anyRain = true;
            }
            break;
        }
        // Strict and starting from 0: the first of two equal days wins, and a dry month leaves
        // largestDay at 0, which prints as missing.
        if (rain > largest) {
            largest = rain;
            largestDay = d;
            // May sit inside the monthly test because annual_rain_max is at least as large as this
            // month's largest so far: rain that beats the year also beats the month.
            if (rain > annual_rain_max) {
                annual_rain_max = rain;
                annual_rain_max_month = month;
            }
        }
        countRainDay(rain, in, c1, c10, c100);
    }
    // A month without a rain figure has no rain cells and no departure.
    *valid = anyRain;
    // The norms come from the general section, whose rows call refreshNorms; this section does
    // not. Where a month has none, its own total is used and the departure becomes 0.
    double normal = stats->getMonthlyAvRain(int(month - 1));
    if (normal < -1000)
        normal = total;
    // A month without a figure stays out of the annual sums: its total of 0 would otherwise be
    // taken for a dry month and its departure for a deficit.
    if (anyRain) {
        annual_rain_total += total;
        annual_rain_departure += total - normal;
        annual_days_greater_than_01 += c1;
        annual_days_greater_than_1 += c10;
        annual_days_greater_than_10 += c100;
    }
    auto cell = [anyRain](double v) { return anyRain ? v : kNone; };
    auto count = [anyRain](int64_t n) { return anyRain ? qlonglong(n) : qlonglong(StatsValue::kMissing); };
    const QVariant dayCell = largestDay > 0 ? qlonglong(largestDay) : qlonglong(StatsValue::kMissing);
    const QVariantList cells{cell(shownDeparture(total - normal, 2)), cell(largest), dayCell};
    row += fmt(QStringLiteral(" %6.2f"), {cell(total)});
    row += fmt(in ? QStringLiteral(" %6.2f  %5.2f   %2d") : QStringLiteral("  %6.2f %6.2f  %2d"), cells);
    row += fmt(QStringLiteral("   %2d  %2d  %2d"), {count(c1), count(c10), count(c100)});
    return row + QStringLiteral("\n");
}

void NOAAManager::doAnnualRainString1(StatsReportText& text, const QDateTime& when)
{
    QMutexLocker locker(&m_lock);
    const bool in = inches();
    text.setBodyFont(reportFont());
    text.append(keyFormat("NOAAAnualHeading1r", {UnitsLabels::getUnitsString(kSelRainRate)}));
    text.appendLiteral(QStringLiteral("NOAAAnnual1r"));
    text.appendLiteral(QStringLiteral("NOAAAnnual2r"));
    text.appendLiteral(in ? QStringLiteral("NOAAAnnual3Fr") : QStringLiteral("NOAAAnnual3Cr"));
    text.appendLiteral(in ? QStringLiteral("NOAAAnnual4Fr") : QStringLiteral("NOAAAnnual4Cr"));

    const LocalTime::Parts p = partsOf(when);
    // Needed here for monthly_days_count, which the general section may have left changed; in this
    // section it counts months with rain figures, not days.
    initMonthlyStats();
    annual_rain_total = annual_rain_departure = annual_rain_max = 0;
    annual_rain_max_month = 0;
    annual_days_greater_than_01 = annual_days_greater_than_1 = annual_days_greater_than_10 = 0;
    for (int64_t m = 1; m <= p.month; ++m) {
        bool valid = false;
        text.append(monthOfYearStats1rain(m, p.year, &valid));
        if (valid)
            ++monthly_days_count;
    }
    // The departure is the mean per month while the rain stays a yearly total: departures of 12,
    // -6 and 3 give 3.
    if (annual_rain_departure != 0 && monthly_days_count > 0)
        annual_rain_departure /= double(monthly_days_count);
    // The month is set by the first day with rain above 0, so 0 means that the year had no such
    // day and the closing line is replaced by its three line ends.
    if (annual_rain_max_month == 0) {
        text.append(QStringLiteral("\n\n\n"));
        return;
    }
    if (in) {
        text.appendLiteral(QStringLiteral("NOAAAnnual4Fr"));
        text.add(QStringLiteral("      %6.2f %6.2f %6.2f"), annual_rain_total, shownDeparture(annual_rain_departure, 2),
                 annual_rain_max);
        text.add(QStringLiteral("   %2d"), qlonglong(annual_rain_max_month));
    } else {
        text.appendLiteral(QStringLiteral("NOAAAnnual4Cr"));
        text.add(QStringLiteral("      %6.2f  %6.2f %6.2f"), annual_rain_total, shownDeparture(annual_rain_departure, 2),
                 annual_rain_max);
        text.add(QStringLiteral("  %2d"), qlonglong(annual_rain_max_month));
    }
    text.add(QStringLiteral("  %3d %3d %3d\n\n\n"), qlonglong(annual_days_greater_than_01),
             qlonglong(annual_days_greater_than_1), qlonglong(annual_days_greater_than_10));
}

QString NOAAManager::monthOfYearStats1wind(int64_t month, int64_t year, bool* valid)
{
    *valid = false;
    const MonthSpan s = monthAvailability(month, year);
    if (!s.available)
        return rowStart(month, year) + QStringLiteral("\n");
    *valid = true;
    QString row = rowStart(month, year);
    double highest = 0, speedSum = 0;
    int64_t highestDay = 0, daysCounted = 0;
    for (int64_t d = 1; d <= s.days; ++d) {
        double speed = 0, direction = 0;
        int hours = 0;
        bool lastValid = false;
        for (int64_t h = 0; h < 24; ++h) {
            bool ok = false;
            double hi = 0, lo = 0, av = 0;
            // The mean speed is built from the wind speed item, while the highest comes from the
            // separate gust item below, so the two columns do not describe the same readings.
            getHourlyHiLoAv(h, d, month, year, &ok, &hi, &lo, &av, StatsItem::kWindspeed);
            if (ok) {
                speed += av;
                ++hours;
            }
            getHourlyHiLoAv(h, d, month, year, &ok, &hi, &lo, &av, StatsItem::kGust);
            if (ok && hi > highest) {
                highest = hi;
                highestDay = d;
                if (hi > annual_high_windspeed) {
                    annual_high_windspeed = hi;
                    annual_high_windspeed_month = month;
                }
            }
            getHourlyHiLoAv(h, d, month, year, &ok, &hi, &lo, &av, StatsItem::kWindDirection);
            if (ok)
                direction += av;
            lastValid = ok;
        }
        if (lastValid && hours > 0) {
            // Averages the hours that had a speed, then lets each counted day weigh the same in
            // the month's mean, however many hours it had.
            speedSum += speed / hours;
            ++daysCounted;
        }
    }
    if (daysCounted > 0) {
        const double mean = speedSum / double(daysCounted);
        // The dominant direction is asked of the store for the month's whole span and not derived
        // from the hours read above.
        const int dominant = m_context.store ? m_context.store->getDomWindDirectionDegreesHrs(s.start, s.end) : 0;
        annual_average_windspeed += mean;
        annual_average_wind_direction += dominant;
        row += fmt(QStringLiteral("%5.1f %5.1f   %2d"),
                   {mean, highest, highestDay > 0 ? qlonglong(highestDay) : qlonglong(StatsValue::kMissing)});
        row += QStringLiteral("   ") + SkyloomDataManager::getWindDirectionFromParam(dominant);
    } else {
        *valid = false;
    }
    return row + QStringLiteral("\n");
}

void NOAAManager::doAnnualWindString1(StatsReportText& text, const QDateTime& when)
{
    QMutexLocker locker(&m_lock);
    text.setBodyFont(reportFont());
    text.append(keyFormat("NOAAAnualHeading1w", {UnitsLabels::getUnitsString(kSelWindspeed)}));
    text.appendLiteral(QStringLiteral("NOAAAnnual2w"));
    text.appendLiteral(QStringLiteral("NOAAAnnual3w"));
    text.appendLiteral(QStringLiteral("NOAAAnnual4w"));
    const LocalTime::Parts p = partsOf(when);
    initMonthlyStats();
    // The annual sums are cleared before the month loop that fills them;
    // annual_high_windspeed_month also tells saveAnnualAsTextFileAtDate whether the year had wind.
    annual_average_windspeed = annual_high_windspeed = annual_average_wind_direction = 0;
    annual_high_windspeed_month = 0;
    int64_t validMonths = 0;
    for (int64_t m = 1; m <= p.month; ++m) {
        bool valid = false;
        text.append(monthOfYearStats1wind(m, p.year, &valid));
        if (valid)
            ++validMonths;
    }
    if (validMonths > 0) {
        if (annual_average_windspeed != 0)
            annual_average_windspeed /= double(validMonths);
        if (annual_average_wind_direction != 0)
            annual_average_wind_direction /= double(validMonths);
    }
    // No gust above 0 was found, so the closing line is left out. This is the report's last
    // section, which is why no blank lines are added as in the other two.
    if (annual_high_windspeed_month == 0)
        return;
    text.appendLiteral(QStringLiteral("NOAAAnnual4w"));
    // A gust can be recorded in a month that did not count as valid, so the highest may exist
    // while the mean does not.
    text.add(QStringLiteral("     %5.1f %5.1f   %2d"), validMonths > 0 ? annual_average_windspeed : kNone,
             annual_high_windspeed, qlonglong(annual_high_windspeed_month));
    text.add(QStringLiteral("   %@"), validMonths > 0
                                        ? SkyloomDataManager::getWindDirectionFromParam(annual_average_wind_direction)
                                        : StatsReportText::emptyValueText());
}

// ------------------------------------------------------------------ files

QString NOAAManager::reportsFolder()
{
    QString folder = Settings::SkyloomNOAAReportsPath.get();
    // A setting of nothing but blanks counts as unset. The folder is only named here;
    // writeReportFile creates it when needed.
    if (folder.trimmed().isEmpty())
        folder = QStringLiteral("~/Documents/SkyloomNOAAReports");
    return QDir::cleanPath(Paths::expand(folder));
}

namespace {

// A file or folder name made of a locale's text: separators, control
// characters and the names "." and ".." cannot reach the path.
QString safeName(const QString& text)
{
    // Refused characters are replaced one for one by an underscore, so "3/2024" becomes "3_2024"
    // and cannot open a further folder level.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isNull() ||
            c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Checked after the replacement, on the finished name: an empty one or one of the dot names
    // would change which folder the path leads to.
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out = QStringLiteral("_");
    return out;
}

} // namespace

QString NOAAManager::monthlyFileName(const QString& month, const QString& year)
{
    // Both values go into one call of arg, which fills the placeholders in a single pass; with two
    // chained calls, a "%2" inside the first value would be taken for a placeholder.
    return QStringLiteral("SkyloomNOAAMonthlyReport-%1-%2.txt").arg(safeName(month), safeName(year));
}

QString NOAAManager::annualFileName(const QString& year)
{
    return QStringLiteral("SkyloomNOAAYearlyReport-%1.txt").arg(safeName(year));
}

QString NOAAManager::monthlyPath(const QDateTime& date) const
{
    // The year is written in the locale of the month name. It names the folder as well as the
    // file, so the monthly and annual reports of a year lie together.
    const QString year = DateFormat::format(date, QStringLiteral("y"), month_formatter.localeId());
    return reportsFolder() + QLatin1Char('/') + safeName(year) + QLatin1Char('/') +
           monthlyFileName(month_formatter.format(date), year);
}

QString NOAAManager::annualPath(const QDateTime& date) const
{
    const QString year = DateFormat::format(date, QStringLiteral("y"), month_formatter.localeId());
    return reportsFolder() + QLatin1Char('/') + safeName(year) + QLatin1Char('/') + annualFileName(year);
}

NOAAManager::SaveResult NOAAManager::writeReportFile(const QDateTime& date, bool annual, const QString& text)
{
    const QString path = annual ? annualPath(date) : monthlyPath(date);
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath creates missing parent folders too, so a new year's folder appears with its first
    // report.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        log(Strings::format(
            QStringLiteral("***Error*** Couldn't make directory for NOAA reports. Disk full or write protected? "
                           "Path was: %@"),
            folder));
        return SaveResult::Failed;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the previous report intact.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The order of the tests matters: commit is reached after a complete write, and without it the
    // destructor discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        log(Strings::format(QStringLiteral("***Error*** Couldn't write NOAA report. Path was: %@"), path));
        return SaveResult::Failed;
    }
    return SaveResult::Written;
}

// Builds the report and reads its day count under one hold of the lock, then writes the file with
// the lock released, so that a slow disk does not hold up other reports.
NOAAManager::SaveResult NOAAManager::saveMonthlyAsTextFileAtDate(const QDateTime& date, bool skipEmpty)
{
    StatsReportText text = StatsReportText::plain();
    int64_t days = 0;
    {
        QMutexLocker locker(&m_lock);
        // getStatsString returns before the report's own reset when there is not enough data yet.
        // Without this call the day count would then be the one left by an earlier report.
        initMonthlyStats();
        getStatsString(text, 1, date);
        days = monthly_days_count;
    }
    // Without skipEmpty an empty month is written as well, with whatever text the report produced.
    if (skipEmpty && days == 0)
        return SaveResult::Empty;
    return writeReportFile(date, false, text.plainText());
}

NOAAManager::SaveResult NOAAManager::saveAnnualAsTextFileAtDate(const QDateTime& date, bool skipEmpty)
{
    StatsReportText text = StatsReportText::plain();
    bool empty = false;
    {
        QMutexLocker locker(&m_lock);
        initMonthlyStats();
        // Cleared for the same reason as the monthly count: these marks must not come from an
        // earlier report if this one ends before its sections run. initMonthlyStats covers the
        // temperature mark.
        annual_high_windspeed_month = annual_rain_max_month = 0;
        getStatsString(text, 2, date);
        // The three sections leave one mark each, and the year is empty when wind, rain and
        // temperature all found nothing.
        empty = annual_high_windspeed_month == 0 && annual_rain_max_month == 0 && annual_monthly_high_temp == -10000;
    }
    if (skipEmpty && empty)
        return SaveResult::Empty;
    return writeReportFile(date, true, text.plainText());
}

NOAAManager::SaveResult NOAAManager::saveMonthlyAsTextFile()
{
    return saveMonthlyAsTextFileAtDate(fromSeconds(Clock::current().now()));
}

NOAAManager::SaveResult NOAAManager::saveAnnualAsTextFile()
{
    return saveAnnualAsTextFileAtDate(fromSeconds(Clock::current().now()));
}

// Walks back from the current month to the oldest data, writing a report per month and one per
// year, and returns the seconds it took. The lock is taken anew for each report, so other requests
// can come in between. A failed write is logged by writeReportFile and does not stop the walk.
double NOAAManager::saveAll(const std::function<void(int, int)>& progress)
{
    QElapsedTimer timer;
    timer.start();
    log(Strings::get(QStringLiteral("Begininng save all NOAA style reports task.")));
    const double nowSeconds = Clock::current().now();
    const QDateTime now = fromSeconds(nowSeconds);
    const LocalTime::Parts p = LocalTime::split(nowSeconds);
    QDateTime oldest;
    {
        QMutexLocker locker(&m_lock);
        oldest_date = oldestStoredDate();
        oldest = oldest_date;
    }
    const LocalTime::Parts o = partsOf(oldest);
    // Counts both end months: from November 2023 to March 2024 it is 12 + (3 - 11) + 1 = 5. The
    // lower bound keeps the total given to progress at 1 or more.
    const int total = std::max(1, (p.year - o.year) * 12 + (p.month - o.month) + 1);
    int month = p.month, year = p.year, done = 0;
    bool firstOfYear = true;
    for (;;) {
        // A month is taken as long as the start of its last day is later than the oldest date.
        const QDateTime d = localDate(year, month, LocalTime::daysInMonth(month, year), 0, 0, 0);
        if (!(d > oldest))
            break;
        const bool current = month == p.month && year == p.year;
        // The current month gets the present moment, so its rows end today; an earlier one gets
        // its last day and is printed in full.
        saveMonthlyAsTextFileAtDate(current ? now : d, true);
        // The annual report is written with the first month met in a year. Going backwards that is
        // the current month for this year and December for the earlier ones, so the month loops
        // cover what the year has.
        if (firstOfYear) {
            saveAnnualAsTextFileAtDate(current ? now : d, true);
            firstOfYear = false;
        }
        // Stepping back from January leads to December of the year before, where the next annual
        // report falls due.
        if (--month == 0) {
            month = 12;
            --year;
            firstOfYear = true;
        }
        ++done;
        if (progress)
            progress(std::min(done, total), total);
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    log(Strings::format(QStringLiteral("Finished save all NOAA style reports task. Task took %.3f seconds"), seconds));
    return seconds;
}

// ------------------------------------------------------------------ after samples

void NOAAManager::triggerSaveToDisk()
{
    // The two requests carry the ids that NOAACalcThread::handlePortMessage acts on. The monthly
    // file is asked for at every call, the annual one when the clock hour differs from that of the
    // last annual request.
    host().requestProcessing(kNOAASaveMonthly);
    const LocalTime::Parts now = LocalTime::split(Clock::current().now());
    if (now.hour != old_hour) {
        host().requestProcessing(kNOAASaveAnnual);
        // In the first hour of a new month an existing window is moved on to the new date; the
        // enclosing test of the hour makes this happen once.
        if (now.hour == 0 && now.day == 1 && m_window)
            m_window->initDate(fromSeconds(Clock::current().now()));
        old_hour = now.hour;
    }
}

void NOAAManager::doStatsOnUpdate()
{
    // Comes before the test for the window, so that the files are kept up to date while it is
    // closed.
    triggerSaveToDisk();
    if (!Settings::NOAAWinOpen.get())
        return;
    // Set for the duration of doStats alone, which marks that refresh as caused by a sample; it
    // must be cleared again before returning.
    sample_update = true;
    if ((display_type == 1 || display_type == 2) && m_window)
        m_window->doStats();
    sample_update = false;
}
