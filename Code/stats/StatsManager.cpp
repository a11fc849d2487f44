/*
 * Answers questions about the stored weather over a span of minute indexes: averages, totals,
 * counts of days, highs and lows. Indexes grow with age, so the newer end of a span is the smaller
 * number. A query passes through handleQuery to one of the range finders, which clamp the span and
 * read the host's cache or the store; convertReplyToString then words the reply. init supplies the
 * store, the lists, the formatters and the unit labels that the rest works with. Absent data is
 * reported by marker values or empty optionals, and zero is kept for a real zero wherever the two
 * can be told apart.
 */
#include "stats/StatsManager.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "stats/StatsLists.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/PeriodBounds.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cmath>

namespace {

// Rounds to the nearest millisecond; a plain cast would cut 1.9999999 s to 1999 ms instead of
// giving 2000.
QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

int64_t clampIndex(int64_t i) { return std::clamp<int64_t>(i, 0, PeriodBounds::kMaxIndex); }

} // namespace

namespace {

// The locale's medium date pattern ("MMM d, y" in English), with any
// week-based year turned into the calendar year.
QString mediumDatePattern(const QString& localeId)
{
    // Stays in force when ICU returns no formatter, one that is no SimpleDateFormat, or an empty
    // pattern.
    QString pattern = QStringLiteral("d MMM yyyy");
    std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, icu::Locale::createCanonical(localeId.toUtf8().constData())));
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f.get())) {
        icu::UnicodeString p;
        simple->toPattern(p);
        if (p.length() > 0)
            pattern = QString(reinterpret_cast<const QChar*>(p.getBuffer()), p.length());
    }
    // In ICU patterns Y is the year the week belongs to, which can differ from the calendar year
    // around New Year: 31 December 2024 lies in ISO week year 2025. Text between apostrophes is
    // literal, so a Y there is left alone. A doubled apostrophe flips the flag twice and so
    // changes nothing.
    bool quoted = false;
    for (QChar& c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('Y'))
            c = QLatin1Char('y');
    }
    return pattern;
}

} // namespace

StatsManager::StatsManager() { initMonthlyStats(); }

void StatsManager::init(StatsManagerContext context)
{
    m_context = std::move(context);
    const QString language = DateFormat::defaultLocaleId();
    date_time_24_formatter = DateFormat(QStringLiteral("HH:mm dd-MMM-yyyy"), language);
    date_time_12_formatter = DateFormat(QStringLiteral("h:mm a dd-MMM-yyyy"), language);
    date_formatter = DateFormat(mediumDatePattern(language), language);
    doing_pdf = false;
    lastTimeCheckedRecords = Clock::current().now();
    refreshUnitsLabels();
}

QString StatsManager::reportHeaderTime(double secondsSince1970) const
{
    // The setting is read at each call, so a switch between 12 and 24 hours takes effect without
    // another init.
    const bool h24 = Settings::timeUnitsMenu.get() == 1;
    return (h24 ? date_time_24_formatter : date_time_12_formatter).format(secondsSince1970);
}

// Keeps copies of the labels, so it has to run again after the user changes units;
// convertReplyToString uses the copies as they stand.
void StatsManager::refreshUnitsLabels()
{
    temp_units_string = UnitsLabels::getUnitsString(kSelTemperature);
    dew_units_string = UnitsLabels::getUnitsString(kSelDewpoint);
    wind_units_string = UnitsLabels::getUnitsString(kSelWindspeed);
    wind_direction_string = UnitsLabels::getUnitsString(kSelWindDirection);
    pressure_units_string = UnitsLabels::getUnitsString(kSelPressure);
    precipitation_units_string = UnitsLabels::getUnitsString(kSelRainRate);
    windrun_units_string = UnitsLabels::getUnitsString(kSelWindRun);
}

// ------------------------------------------------------------------ day walks

template <typename F>
void StatsManager::forEachDay(const StatsManagerThread& cache, int64_t newer, int64_t older, F&& visit) const
{
    // Calls visit with one index per local day, from newer back towards older, at the same clock
    // time on each day: a span whose newest minute is 14:30 visits 14:30 today, 14:30 yesterday
    // and so on. A return inside visit ends only that day, not the walk.
    newer = clampIndex(newer);
    // Nothing beyond the cached span is walked, whatever the caller asked for.
    older = std::min(clampIndex(older), cache.oldestCachedIndex() + 1440);
    if (older <= newer)
        return;
    const QDateTime first = cache.dateOfIndex(newer);
    const LocalTime::Parts p = LocalTime::split(double(first.toMSecsSinceEpoch()) / 1000.0);
    const QDate day0(p.year, p.month, p.day);
    // The day is stepped on the calendar and then converted to an index, not moved by 1440
    // minutes, so the clock time holds across a clock change. The step limit ends the walk even if
    // the indexes stop growing.
    for (int j = 0; j < 200 * 366; ++j) {
        const QDate d = day0.addDays(-j);
        const int64_t index =
            j == 0 ? newer
                   : cache.indexOfDate(fromSeconds(LocalTime::join(d.year(), d.month(), d.day(), p.hour, p.minute, 0)));
        // older itself is excluded: from 0 to 1440, with no clock change between, only the first
        // day is visited, so a 24-hour span counts as one day and not two.
        if (index >= older)
            return;
        visit(index);
    }
}

// ------------------------------------------------------------------ averages and totals

double StatsManager::findAverageRaw(int64_t newer, int64_t older, int selector) const
{
    SkyloomDataManager* store = m_context.store;
    if (!store)
        return StatsValue::kMissing;
    newer = clampIndex(newer);
    // The walk ends at the nearest of the three limits, so it goes neither past the oldest sample
    // nor beyond the start of the sample cache.
    older = std::min({clampIndex(older), store->getOldestIndex(), store->sampleCache().start_index});
    // Any selector but the two apparent temperatures reads as humidex; findAverageInDateRange lets
    // only these three through.
    const int key = selector == kSelApparentTempAus  ? SkyloomDataManager::ApparentAusKey
                    : selector == kSelApparentTempUS ? SkyloomDataManager::ApparentUSKey
                                                     : SkyloomDataManager::HumidexKey;
    double sum = 0;
    int64_t count = 0;
    // Both ends are included, unlike in forEachDay, and each minute is read from the store, so the
    // cost grows with the length of the span.
    for (int64_t k = newer; k <= older; ++k) {
        // A minute without the readings the quantity is formed from, or a
        // filled copy of a reading taken elsewhere, counts for nothing.
        const std::optional<double> v = store->readingAtIndex(key, k);
        if (!v)
            continue;
        // Converted before it is summed, so the average comes out in the user's unit and must not
        // be converted again.
        sum += Units::convert(*v, kSelTemperature);
        ++count;
    }
    return count ? sum / double(count) : StatsValue::kMissing;
}

// Takes one of three routes: rain is a mean of daily totals, the apparent temperatures and humidex
// are averaged minute by minute from the store, and the other quantities come from the cache by
// their position in it.
void StatsManager::findAverageInDateRange(double* value, int, int64_t selector, int64_t newer, int64_t older,
                                          bool fromOlderMinute) const
{
    const auto cache = host().cache();
    if (selector == kSelRainTotal) {
        // The mean over the days that have a rain figure.
        double sum = 0;
        int64_t count = 0;
        if (cache)
            forEachDay(*cache, newer, older, [&](int64_t d) {
                // A dry day with a figure counts as 0 and lowers the mean, while a day without one
                // is skipped: 6 mm, 0 mm and no figure average to 3.
                if (const std::optional<double> rain = cache->dayTotalIfRead(StatsManagerThread::Total::Rain, d)) {
                    sum += *rain;
                    ++count;
                }
            });
        *value = count ? sum / double(count) : StatsValue::kMissing;
        return;
    }
    if (selector == kSelApparentTempAus || selector == kSelApparentTempUS || selector == kSelHumidex) {
        *value = findAverageRaw(newer, older, int(selector));
        return;
    }
    int position = -1;
    // Clamped before it is narrowed, so a huge 64-bit code cannot wrap round into a valid
    // selector; both limits match no position.
    const int s = int(std::clamp<int64_t>(selector, -1, 100000));
    // Translates the selector into the position the cache files the quantity under. Blocks of
    // selectors map to blocks of positions: 72 gives 23 + 72 - 70 = 25.
    switch (s) {
    case 1: position = 0; break;
    case 2: position = 1; break;
    case 3: position = 2; break;
    case 4: position = 6; break;
    case 5: case 22: position = 7; break;
    case 6: position = 9; break;
    case 7: position = 10; break;
    case 9: position = 5; break;
    case 10: position = 12; break;
    case 11: position = 11; break;
    case 12: position = 8; break;
    case 15: position = 3; break;
    case 16: position = 4; break;
    case 17: position = 13; break;
    case 18: position = 14; break;
    default:
        if (s >= 33 && s <= 36) position = 31 + s - 33;
        else if (s >= 40 && s <= 43) position = 35 + s - 40;
        else if (s >= 70 && s <= 77) position = 23 + s - 70;
        else if (s >= 80 && s <= 87) position = 15 + s - 80;
        else if (s >= 90 && s <= 93) position = 39 + s - 90;
        else if (s >= 98 && s <= 101) position = 43 + s - 98;
        else if (s >= 200 && s <= 204) position = 47 + s - 200;
    }
    // *value is left untouched on this path, so the caller has to set it beforehand, as
    // handleQuery does with kMissing.
    if (position < 0) {
        SL_DIAG(QStringLiteral("Error in StatsManager:findAverage - hit default"));
        return;
    }
    if (!cache) {
        *value = StatsValue::kMissing;
        return;
    }
    *value = cache->averageOfPositionOverRange(clampIndex(newer), clampIndex(older), position, fromOlderMinute);
}

// Codes 7, 13, 50 and 100 give amounts, 70, 71 and 101 count days, 400 and 401 sum degree days,
// and 1000 + n counts the days that match day type n.
void StatsManager::findTotalInDateRange(double* value, int, int64_t code, int64_t newer, int64_t older,
                                        bool fromOlderMinute) const
{
    const auto cache = host().cache();
    newer = clampIndex(newer);
    older = clampIndex(older);
    // The upper bound keeps code - 1000 small enough for the int that dayTypeCount takes.
    const bool known = code == 7 || code == 13 || code == 50 || code == 100 || code == 70 || code == 71 || code == 101
                       || code == 400 || code == 401 || (code >= 1000 && code < 1000 + 100000);
    // As in findAverageInDateRange, an unknown code leaves *value as the caller set it.
    if (!known) {
        SL_DIAG(QStringLiteral("Error in StatsManager:findTotalInDateRange - hit default"));
        return;
    }
    // Totals and counts of days are over the readings of their quantity: a
    // period without any has none (the totals -10000, the counts -1000000).
    const bool dayCount = code == 70 || code == 71 || code == 101 || code == 400 || code == 401;
    if (!cache) {
        *value = code >= 1000 || dayCount ? StatsValue::kNotFound : StatsValue::kMissing;
        return;
    }
    using Total = StatsManagerThread::Total;
    // A total of 0 over a period without any reading of what it is made of
    // (for rain: unless the rain edits give it some).
    auto readTotal = [&](Total which) {
        return cache->totalOverRangeIfRead(which, newer, older, fromOlderMinute).value_or(StatsValue::kMissing);
    };
    double count = 0;
    bool anyDay = false;
    switch (code) {
    case 7: *value = readTotal(Total::Rain); return;
    case 13: *value = readTotal(Total::WindRun); return;
    case 50: *value = readTotal(Total::Sunshine); return;
    case 100: *value = cache->snowOverRange(newer, older); return;
    case 70: {
        // The setting is taken as millimetres and is brought to the unit of the daily totals: 5.08
        // becomes 0.2 when rain is shown in inches. A day exactly at the threshold does not count.
        double threshold = StatsSettings::number(Settings::rainDayValue);
        if (Units::get_units(kSelRainRate) == UnitsCode::kInches)
            threshold /= 25.4;
        forEachDay(*cache, newer, older, [&](int64_t d) {
            const std::optional<double> rain = cache->dayTotalIfRead(Total::Rain, d);
            // A day with a figure sets this even when it was dry, so a period without a rain day
            // gives 0 and one without readings gives kNotFound.
            anyDay = anyDay || rain;
            if (rain && *rain > threshold)
                ++count;
        });
        break;
    }
    case 71: {
        // The daily minimum arrives converted, so the freezing point has to be in the same unit. A
        // minimum exactly at it counts as frost.
        const double frost = Units::get_units(kSelTemperature) == UnitsCode::kFahrenheit ? 32.0 : 0.0;
        forEachDay(*cache, newer, older, [&](int64_t d) {
            if (!cache->dayHoldsReading(d, StatsItem::kTemperature))
                return;
            anyDay = true;
            if (cache->MinimumDailyTemperatureForIndexConverted(d) <= frost)
                ++count;
        });
        break;
    }
    case 101: {
        const QDateTime first = cache->dateOfIndex(newer);
        const int hour = first.toLocalTime().time().hour();
        // forEachDay keeps the clock time it starts with, so this moves the start into the noon
        // hour: 15:20 goes back 180 minutes to 12:20. A start before noon moves forward, but not
        // past index 0.
        const int64_t noon = std::max<int64_t>(0, newer + int64_t(hour - 12) * 60);
        forEachDay(*cache, noon, older, [&](int64_t d) {
            if (cache->snowOverRange(d, d) > 0)
                ++count;
        });
        // Snow comes from the user's own entries, so a period without any is a count of 0 and not
        // a lack of readings.
        anyDay = true;
        break;
    }
    case 400:
    case 401:
        forEachDay(*cache, newer, older, [&](int64_t d) {
            // For these two codes count holds a sum of degree days, not a number of days: 3.5, 0
            // and 2 give 5.5.
            const std::optional<double> v = cache->degreeDaysIfRead(d, code == 400);
            if (!v)
                return;
            anyDay = true;
            if (*v > 0)
                count += *v;
        });
        break;
    default:
        *value = double(dayTypeCount(*cache, int(code - 1000), newer, older));
        return;
    }
    *value = anyDay ? count : StatsValue::kNotFound;
}

int64_t StatsManager::dayTypeCount(const StatsManagerThread& cache, int n, int64_t newer, int64_t older) const
{
    // Stays at kNotFound until a day with data of the item turns up and only then starts from 0,
    // so "no data" and "no day matched" remain different answers.
    int64_t count = int64_t(StatsValue::kNotFound);
    const DayTypeList* types = m_context.dayTypes;
    if (!types)
        return count;
    // The result also serves as an index into r.items below, so both ends are checked; -1 stands
    // for a bad rule index or a channel without a statistics type.
    const int item = types->getStatsType(n);
    if (item < 0 || item >= StatsItem::kCount)
        return count;
    const double threshold = types->getValue(n);
    const bool below = types->getOperation(n) != 0;
    int64_t limit = INT64_MAX;
    if (item >= StatsItem::kSynthetic1 && item <= StatsItem::kSynthetic5) {
        // Days before the one given by synthValidFrom must not count for a synthetic channel. The
        // date comes in seconds since 2001, and 978307200 shifts it to 1970. The limit is 00:01 of
        // that local day, and a larger index is an older day. A date of 0 or less sets no limit.
        const double from2001 = host().synthValidFrom(item - StatsItem::kSynthetic1);
        if (from2001 > 0) {
            const LocalTime::Parts p = LocalTime::split(from2001 + 978307200.0);
            limit = cache.indexOfDate(fromSeconds(LocalTime::join(p.year, p.month, p.day, 0, 1, 0)));
        }
    }
    forEachDay(cache, newer, older, [&](int64_t d) {
        if (d > limit)
            return;
        DailyStatsRecord r;
        if (!getDailyStatsAtIndexConverted(d, &r))
            return;
        // A day counts only when it holds data of the item (a total: any data).
        const bool hasData = item >= StatsItem::kRain ? r.hasData() : r.items[item].minute_of_max != -1;
        if (!hasData)
            return;
        double high = r.items[item].max, low = r.items[item].min;
        // The day's wind run is a single total held in max, so a "below" rule has to test that as
        // well, not min.
        if (item == StatsItem::kWindRun)
            high = low = r.items[item].max;
        if (count == int64_t(StatsValue::kNotFound))
            count = 0;
        // "Below" looks at the day's low and "above" at its high, both strictly: with a threshold
        // of 25, a high of exactly 25 does not count.
        if (below ? low < threshold : high > threshold)
            ++count;
    });
    return count;
}

// ------------------------------------------------------------------ day values and records

double StatsManager::MinimumDailyTemperatureForIndex(int64_t index) const
{
    const auto cache = host().cache();
    // Without a cache the no-data figure 10000 goes through the same conversion as a real minimum,
    // so a caller has to compare with the converted figure and not with 10000 itself.
    return cache ? cache->MinimumDailyTemperatureForIndexConverted(index) : Units::convert(10000, kSelTemperature);
}

std::optional<double> StatsManager::precipitationDailyIfRead(int64_t index) const
{
    const auto cache = host().cache();
    return cache ? cache->dayTotalIfRead(StatsManagerThread::Total::Rain, index) : std::nullopt;
}

namespace {

// A synthetic channel brings its own units type, and without one its value passes unchanged. For
// other items a conversion selector of 0 means that the value has no unit to convert.
double convertItemOf(const StatsHost& host, double v, int item)
{
    if (item >= StatsItem::kSynthetic1 && item <= StatsItem::kSynthetic5) {
        const std::optional<int> units = host.synthUnitsType(item - StatsItem::kSynthetic1);
        return units ? Units::convert(v, *units) : v;
    }
    const int selector = StatsItem::conversion(item);
    return selector ? Units::convert(v, selector) : v;
}

} // namespace

bool StatsManager::getHourlyStatsAtIndexConverted(int64_t index, DailyStatsRecord* stats) const
{
    const auto cache = host().cache();
    // An hour without a record still returns true, with each item marked empty, so callers have to
    // look at the items and not at the result.
    if (!cache || !cache->getHourlyStatsAtIndex(index, stats)) {
        for (DailyStatsItem& it : stats->items)
            it = DailyStatsItem{-10000.0f, -10000.0f, -10000.0f, -1, -1};
        return true;
    }
    for (int j = 0; j < StatsItem::kCount; ++j) {
        DailyStatsItem& it = stats->items[j];
        // An empty item gets its marker here and skips the conversion, which could otherwise turn
        // -10000 into some other number.
        if (it.minute_of_max == -1) {
            it.max = it.min = it.average = -10000.0f;
            continue;
        }
        // Synthetic items keep the cache's values here, whereas the daily version below passes
        // them through convertItemOf.
        if (j >= StatsItem::kSynthetic1 && j <= StatsItem::kSynthetic5)
            continue;
        it.max = float(convertItemOf(host(), it.max, j));
        it.min = float(convertItemOf(host(), it.min, j));
        it.average = float(convertItemOf(host(), it.average, j));
    }
    return true;
}

// Unlike the hourly version, this reports a day without a record by returning false, and the
// record is then not converted. Empty items of a day that has a record are converted along with
// the rest, so test minute_of_max for data, not the values.
bool StatsManager::getDailyStatsAtIndexConverted(int64_t index, DailyStatsRecord* stats) const
{
    const auto cache = host().cache();
    if (!cache || !cache->getDailyStatsAtIndex(index, stats))
        return false;
    for (int j = 0; j < StatsItem::kCount; ++j) {
        DailyStatsItem& it = stats->items[j];
        it.max = float(convertItemOf(host(), it.max, j));
        it.min = float(convertItemOf(host(), it.min, j));
        it.average = float(convertItemOf(host(), it.average, j));
    }
    return true;
}

bool StatsManager::getDailyStatsUpToIndexConverted(int64_t index, DailyStatsRecord* stats) const
{
    const auto cache = host().cache();
    // With no cache or no record the caller gets a freshly reset day, and the result is true
    // either way.
    if (!cache || !cache->getDailyStatsUpToIndex(index, stats))
        stats->resetForDay();
    for (int j = 0; j < StatsItem::kCount; ++j) {
        DailyStatsItem& it = stats->items[j];
        it.max = float(convertItemOf(host(), it.max, j));
        it.min = float(convertItemOf(host(), it.min, j));
        it.average = float(convertItemOf(host(), it.average, j));
    }
    return true;
}

// ------------------------------------------------------------------ highest and lowest

void StatsManager::findHighestOrLowestInDateRange(double* value, int64_t* index, int location, int selector,
                                                  bool highest, int64_t newer, int64_t older) const
{
    double time = 0;
    findHighestOrLowestInDateRange(value, index, location, selector, highest, newer, older, &time);
}

// *time is written only when the cache finds an extreme with a valid date. Callers set it to 0
// first and read 0 as "no moment known", which is the case for the rain and sunshine totals.
void StatsManager::findHighestOrLowestInDateRange(double* value, int64_t* index, int, int selector, bool highest,
                                                  int64_t newer, int64_t older, double* time,
                                                  bool fromOlderMinute) const
{
    const auto cache = host().cache();
    *value = StatsValue::kNotFound;
    *index = -1;
    if (!cache)
        return;
    newer = clampIndex(newer);
    older = clampIndex(older);
    if (selector == kSelRainTotal || selector == kSelSunshineHours) {
        // Over the days that have a figure: none, no value; all of them 0, a
        // highest of 0 on no day in particular.
        const auto which =
            selector == kSelRainTotal ? StatsManagerThread::Total::Rain : StatsManagerThread::Total::Sunshine;
        double best = 0;
        bool anyDay = false;
        auto visit = [&](int64_t d) {
            const std::optional<double> v = cache->dayTotalIfRead(which, d);
            if (!v)
                return;
            anyDay = true;
            if (*v > best) {
                best = *v;
                *index = d;
            }
        };
        if (const SkyloomDataManager* store = m_context.store) {
            // Every day the period meets, however little of it: a day's
            // total stood at its figure at the day's last minute, which may
            // lie inside the period when the day's start does not (the day
            // before a 24-hour period). One index of each day: the period's
            // newest, then each day's 23:59 by the store's conversion.
            const int64_t last = std::min(older, cache->oldestCachedIndex() + 1440);
            for (int64_t d = newer; d < last;) {
                visit(d);
                LocalTime::Parts p = store->partsOfIndex(d);
                // QDate takes care of month and year ends: from 1 January the step leads to 31
                // December of the year before. A walk that starts on 5 May at 14:30 goes on with 4
                // May 23:59, then 3 May 23:59.
                const QDate before = QDate(p.year, p.month, p.day).addDays(-1);
                p.year = before.year(), p.month = before.month(), p.day = before.day();
                p.hour = 23, p.minute = 59, p.second = 0;
                const int64_t next = store->indexOfParts(p);
                // Each step has to reach an older minute; without this check an index that stood
                // still would keep the loop running for ever.
                if (next <= d)
                    break;
                d = next;
            }
        } else {
            forEachDay(*cache, newer, older, visit);
        }
        *value = anyDay ? best : StatsValue::kNotFound;
        return;
    }
    const StatsManagerThread::HiLo r =
        cache->findHighestOrLowestOverRange(newer, older, selector, highest, fromOlderMinute);
    *value = r.value;
    if (r.date.isValid()) {
        *index = cache->indexOfDate(r.date);
        // The moment itself: the local calendar time of the extreme.
        *time = double(r.date.toMSecsSinceEpoch()) / 1000.0;
    }
}

// Searches from the newest minute to the store's oldest one. Without a cache or a store the value
// is kNotFound and the date invalid.
void StatsManager::findHighestOrLowest(double* value, QDateTime* date, int, int selector, bool highest) const
{
    const auto cache = host().cache();
    *value = StatsValue::kNotFound;
    *date = QDateTime();
    if (!cache || !m_context.store)
        return;
    const auto r = cache->findHighestOrLowestOverRange(0, m_context.store->getOldestIndex(), selector, highest);
    *value = r.value;
    *date = r.date;
}

void StatsManager::findHighestOrLowestMinus3Hours(double* value, QDateTime* date, int, int selector,
                                                  bool highest) const
{
    const auto cache = host().cache();
    *value = StatsValue::kNotFound;
    *date = QDateTime();
    if (!cache || !m_context.store)
        return;
    // Starting at index 180 leaves out the last three hours, so a result that differs from
    // findHighestOrLowest points to an extreme set within them.
    const auto r = cache->findHighestOrLowestOverRange(180, m_context.store->getOldestIndex(), selector, highest);
    *value = r.value;
    *date = r.date;
}

// Gives the index of 1 January 00:01 local time in the current year. Without a store it is 0, the
// newest minute.
int64_t StatsManager::startOfYearIndex() const
{
    const LocalTime::Parts p = LocalTime::split(Clock::current().now());
    const QDateTime start = fromSeconds(LocalTime::join(p.year, 1, 1, 0, 1, 0));
    return m_context.store ? m_context.store->getIndexFromDate(start) : 0;
}

void StatsManager::findHighestOrLowestThisYear(double* value, QDateTime* date, int, int selector, bool highest) const
{
    const auto cache = host().cache();
    *value = StatsValue::kNotFound;
    *date = QDateTime();
    if (!cache)
        return;
    const auto r = cache->findHighestOrLowestOverRange(0, startOfYearIndex(), selector, highest);
    *value = r.value;
    *date = r.date;
}

void StatsManager::findHighestOrLowestThisYearMinus3Hours(double* value, QDateTime* date, int, int selector,
                                                          bool highest) const
{
    const auto cache = host().cache();
    *value = StatsValue::kNotFound;
    *date = QDateTime();
    if (!cache)
        return;
    const auto r = cache->findHighestOrLowestOverRange(180, startOfYearIndex(), selector, highest);
    *value = r.value;
    *date = r.date;
}

namespace {

// Counts only samples that takenFromStation accepts, from the newest backwards, and stops as soon
// as enough are found. The whole history is walked only when there are too few.
bool realSamplesAtLeast(SkyloomDataManager* store, int64_t wanted)
{
    if (!store)
        return false;
    int64_t oldest = 0;
    {
        // The sample cache's bounds move as each sample is stored: read them under the store's lock.
        QMutexLocker locker(&store->lock());
        oldest = std::min(store->getOldestIndex(), store->sampleCache().start_index);
    }
    int64_t found = 0;
    for (int64_t k = 0; k <= oldest; ++k) {
        // The lock is taken anew for each sample and not held over the whole walk, so a thread
        // that stores samples can get in between.
        QMutexLocker locker(&store->lock());
        if (SkyloomDataManager::takenFromStation(store->getSampleByIndex(k)) && ++found >= wanted)
            return true;
    }
    return false;
}

} // namespace

bool StatsManager::enoughDataToAnalyse(int) const { return realSamplesAtLeast(m_context.store, 3); }
bool StatsManager::enoughDataToAnalyseForRecords(int) const { return realSamplesAtLeast(m_context.store, 2881); }

// ------------------------------------------------------------------ queries

StatsQueryReply StatsManager::handleQuery(const StatsQuery& query) const
{
    StatsQueryReply reply;
    reply.query = query;
    const int64_t newer = std::max<int64_t>(query.newer_index, 0);
    // A reversed span, or one that lies wholly below index 0, is answered with kMissing at once,
    // without setting valid.
    if (query.older_index < newer) {
        reply.value = StatsValue::kMissing;
        return reply;
    }
    const int64_t older = query.older_index;
    switch (query.query_type) {
    case 1:
    case 2: {
        int selector = int(std::clamp<int64_t>(query.data_selector, -1, 100000));
        // The highest wind speed is looked up among the gusts, while the lowest keeps the plain
        // wind speed.
        if (query.query_type == 1 && selector == kSelWindspeed)
            selector = kSelWindGust;
        int64_t index = -1;
        double time = 0;
        findHighestOrLowestInDateRange(&reply.value, &index, int(query.location), selector, query.query_type == 1,
                                       newer, older, &time, query.fromOlderMinute);
        // A daily total yields an index but no moment, so the time is worked out from the index.
        // With neither, it stays 0.
        if (time == 0 && index >= 0)
            if (const auto cache = host().cache())
                time = double(cache->dateOfIndex(index).toMSecsSinceEpoch()) / 1000.0;
        reply.time = time;
        // Says that the query type was handled, not that data was found: the value may still be
        // kNotFound.
        reply.valid = true;
        break;
    }
    case 3:
        // A quantity the service has no average or total of has no value.
        reply.value = StatsValue::kMissing;
        findAverageInDateRange(&reply.value, int(query.location), query.data_selector, newer, older,
                               query.fromOlderMinute);
        reply.valid = true;
        break;
    case 4:
        reply.value = StatsValue::kMissing;
        findTotalInDateRange(&reply.value, int(query.location), query.data_selector, newer, older,
                             query.fromOlderMinute);
        reply.valid = true;
        break;
    default:
        SL_DIAG(QStringLiteral("Error in StatsManager:handleQuery - hit default"));
        break;
    }
    return reply;
}

QString StatsManager::convertReplyToString(const StatsQueryReply& reply) const
{
    const QDateTime when = fromSeconds(reply.time).toLocalTime();
    const bool h24 = Settings::timeUnitsMenu.get() == 1;
    // The C locale gives English month names whatever the system language is. Only the highest and
    // lowest sentences use this text; an average or a total has no moment.
    const QString dateText = QLocale::c().toString(when, h24 ? QStringLiteral("dd-MMM-yyyy 'at' HH:mm")
                                                             : QStringLiteral("dd-MMM-yyyy 'at' hh:mm AP"));
    QString location;
    switch (reply.query.location) {
    case 0: case 1: case 2:
        // Locations count from 0 in a query but from 1 in the setting, so location 2 reads the
        // third name.
        location = Settings::LocationN.get(reply.query.location + 1);
        break;
    default:
        SL_DIAG(QStringLiteral("Error in StatsManager:convertReplyToString location - hit default"));
    }
    QString word, units;
    // A selector not listed here leaves word and units empty, and the sentence is still built
    // around the gaps.
    switch (reply.query.data_selector) {
    case 1: word = Strings::get(QStringLiteral("temperature")); units = temp_units_string; break;
    case 2: word = Strings::get(QStringLiteral("dew point")); units = dew_units_string; break;
    case 4: word = Strings::get(QStringLiteral("pressure")); units = pressure_units_string; break;
    case 5: word = Strings::get(QStringLiteral("wind speed")); units = wind_units_string; break;
    case 7: word = Strings::get(QStringLiteral("precipitation_stats")); units = precipitation_units_string; break;
    default:
        SL_DIAG(QStringLiteral("Error in StatsManager:convertReplyToString data_sel - hit default"));
    }
    switch (reply.query.query_type) {
    case 1:
        return Strings::format(
            QStringLiteral("The highest %@ recorded for %@ over the above date range is %.1f %@ on %@."), word,
            location, reply.value, units, dateText);
    case 2:
        return Strings::format(
            QStringLiteral("The lowest %@ recorded for %@ over the above date range is %.1f %@ on %@."), word,
            location, reply.value, units, dateText);
    case 3:
        return Strings::format(QStringLiteral("The average %@ for %@ over the above date range is %.1f %@."), word,
                               location, reply.value, units);
    case 4:
        if (reply.value == StatsValue::kMissing)
            return Strings::format(QStringLiteral("No %@ was recorded for %@ over the above date range."), word,
                                   location);
        // Totals are given two decimals, since 0.04 would read as 0.0 with the single decimal of
        // the other sentences.
        return Strings::format(QStringLiteral("The total %@ recorded for %@ over the above date range is %.2f %@."),
                               word, location, reply.value, UnitsLabels::getUnitsStringAbs(kSelRainRate));
    default:
        SL_DIAG(QStringLiteral("Error in StatsManager:convertReplyToString query_type - hit default"));
        return QString();
    }
}

// ------------------------------------------------------------------ monthly helpers

void StatsManager::initMonthlyStats()
{
    // Maxima start at -10000 and minima at 10000, so the first day processed replaces them all;
    // the three sums start at 0.
    for (MonthlyExtremes& m : min_max_array)
        m = MonthlyExtremes{-10000, 10000, -10000, 10000, 0, 0, 0, -10000, 10000};
    monthly_days_count = 0;
}

// Adds one day to the extremes of a quantity; initMonthlyStats has to run before the first day of
// a new month. selector indexes the array unchecked, so the caller must keep it in range.
void StatsManager::processMonthlyHighLow(double high, double low, double average, int64_t selector)
{
    MonthlyExtremes& m = min_max_array[selector];
    // Separate tests and no else, because the first day has to set both the maximum and the
    // minimum.
    if (high > m.hi_max)
        m.hi_max = high;
    if (high < m.hi_min)
        m.hi_min = high;
    if (low > m.lo_max)
        m.lo_max = low;
    if (low < m.lo_min)
        m.lo_min = low;
    // Despite their names these three gather sums: highs of 20, 25 and 18 leave 63 in hi_average.
    // They must be divided by the number of days, which is not counted here.
    m.hi_average += high;
    m.lo_average += low;
    m.average_average += average;
    if (average > m.average_hi)
        m.average_hi = average;
    if (average < m.average_lo)
        m.average_lo = average;
}

// The index of the first of the current month at 00:01 local time, or 0 without a store.
int64_t StatsManager::getMonthlyStartIndex() const
{
    const LocalTime::Parts p = LocalTime::split(Clock::current().now());
    return m_context.store ? m_context.store->getIndexFromDate(fromSeconds(LocalTime::join(p.year, p.month, 1, 0, 1, 0)))
                           : 0;
}

// Months run from 0 to 11. Any other number gives 0.0, which cannot be told from a norm that is
// really 0.
double StatsManager::getMonthlyAvTemperature(int month) const
{
    return month >= 0 && month < 12 ? monthly_norm_temperature[month] : 0.0;
}

double StatsManager::getMonthlyAvRain(int month) const
{
    return month >= 0 && month < 12 ? monthly_norm_rain[month] : 0.0;
}
