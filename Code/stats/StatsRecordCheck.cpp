// New-record detection: every few hours the newest extremes of the current
// calendar month (over every stored year), of the whole store and of the
// current year are compared with the same ranges less their newest 180
// minutes; a difference is a record set since the last look, logged and
// mailed. Also the same-month averages and totals of the month overview.
//
// Everything here reads the hourly statistics cache; nothing walks stored
// minutes, so a check costs a few milliseconds on the sampling cycle. A cache
// that is not there yet makes the check skip (it never waits for a load).
#include "stats/StatsManager.h"

#include "mail/MailManager.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "stats/StatsManagerThread.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/UnitsLabels.h"

#include <QDate>
#include <QTimeZone>

#include <cmath>

namespace {

// Three hours, matching the 180 minutes left out of the comparison ranges. With a much shorter
// interval one extreme would still lie inside those newest 180 minutes at two checks and be
// reported twice.
constexpr double kCheckEverySeconds = 10800;
constexpr double kAnnualMailEverySeconds = 3600;
constexpr int64_t kRecordSamplesNeeded = 2881;  // more than two days of real minutes
// Slack in sample indices, one per minute: a month start up to 130 minutes older than the oldest
// sample still counts as stored.
constexpr int64_t kCoveredStartMinutes = 130;

QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

// A record line: the string table's text of `key` when it takes the six
// values (location, previous extreme, units, date of the previous extreme,
// new extreme, units), else our own wording.
QString recordLine(const QString& key, const QString& builtIn, const QString& location, double previous,
                   const QString& units, const QString& previousDate, double current)
{
    const QVariantList args{location, previous, units, previousDate, current, units};
    // A result equal to the key is taken as no entry. A table text whose placeholders differ from
    // the built-in wording is refused too, since the arguments would not fit it.
    const QString text = Strings::get(key);
    return Strings::fill(text != key && Strings::placeholdersMatch(text, builtIn) ? text : builtIn, args);
}

// One extreme to test in a phase. The units have a selector of their own because wind gust is
// searched by kSelWindGust but labelled with the units of kSelWindspeed.
struct Row
{
    int selector;
    bool highest;
    const char* key;
    const char* builtIn;
    int unitsSelector;
};

const Row kMonthlyRows[] = {
    {kSelTemperature, true, "New Monthly High Temperature Record",
     "%@: new monthly high temperature record. Previous record %.1f %@ on %@, now %.1f %@.", kSelTemperature},
    {kSelTemperature, false, "New Monthly Low Temperature Record",
     "%@: new monthly low temperature record. Previous record %.1f %@ on %@, now %.1f %@.", kSelTemperature},
    {kSelPressure, true, "New Monthly High Pressure Record",
     "%@: new monthly high pressure record. Previous record %.1f %@ on %@, now %.1f %@.", kSelPressure},
    {kSelPressure, false, "New Monthly Low Pressure Record",
     "%@: new monthly low pressure record. Previous record %.1f %@ on %@, now %.1f %@.", kSelPressure},
    {kSelWindGust, true, "New Monthly High Wind Speed Record",
     "%@: new monthly high wind speed record. Previous record %.1f %@ on %@, now %.1f %@.", kSelWindspeed},
    {kSelSolarRadiation, true, "New Monthly High Solar Record",
     "%@: new monthly high solar radiation record. Previous record %.1f %@ on %@, now %.1f %@.", kSelSolarRadiation},
    {kSelUVIndex, true, "New Monthly High UV Record",
     "%@: new monthly high UV index record. Previous record %.1f %@ on %@, now %.1f %@.", kSelUVIndex},
};

const Row kAllTimeRows[] = {
    {kSelTemperature, true, "New High Temperature Record",
     "%@: new high temperature record. Previous record %.1f %@ on %@, now %.1f %@.", kSelTemperature},
    {kSelTemperature, false, "New Low Temperature Record",
     "%@: new low temperature record. Previous record %.1f %@ on %@, now %.1f %@.", kSelTemperature},
    {kSelWindGust, true, "New High Windspeed Record",
     "%@: new high wind speed record. Previous record %.1f %@ on %@, now %.1f %@.", kSelWindspeed},
    {kSelPressure, true, "New High Pressure Record",
     "%@: new high pressure record. Previous record %.1f %@ on %@, now %.1f %@.", kSelPressure},
    {kSelPressure, false, "New Low Pressure Record",
     "%@: new low pressure record. Previous record %.1f %@ on %@, now %.1f %@.", kSelPressure},
    {kSelSolarRadiation, true, "New High Solar Record",
     "%@: new high solar radiation record. Previous record %.1f %@ on %@, now %.1f %@.", kSelSolarRadiation},
    {kSelUVIndex, true, "New High U.V. Record",
     "%@: new high UV index record. Previous record %.1f %@ on %@, now %.1f %@.", kSelUVIndex},
};

// Row order matters here: sendAnnualRecordEmail lets one line through per hour, so when several
// annual records fall in one check, the first matching row is the one logged and mailed.
const Row kAnnualRows[] = {
    {kSelTemperature, true, "New Annual High Temperature Record",
     "%@: new high temperature for the year. Previous %.1f %@ on %@, now %.1f %@.", kSelTemperature},
    {kSelTemperature, false, "New Annual Low Temperature Record",
     "%@: new low temperature for the year. Previous %.1f %@ on %@, now %.1f %@.", kSelTemperature},
    {kSelWindGust, true, "New Annual High Windspeed Record",
     "%@: new high wind speed for the year. Previous %.1f %@ on %@, now %.1f %@.", kSelWindspeed},
    {kSelPressure, true, "New Annual High Pressure Record",
     "%@: new high pressure for the year. Previous %.1f %@ on %@, now %.1f %@.", kSelPressure},
    {kSelPressure, false, "New Annual Low Pressure Record",
     "%@: new low pressure for the year. Previous %.1f %@ on %@, now %.1f %@.", kSelPressure},
    {kSelSolarRadiation, true, "New Annual High Solar Record",
     "%@: new high solar radiation for the year. Previous %.1f %@ on %@, now %.1f %@.", kSelSolarRadiation},
    {kSelUVIndex, true, "New Annual High U.V. Record",
     "%@: new high UV index for the year. Previous %.1f %@ on %@, now %.1f %@.", kSelUVIndex},
};

// The date of an all-time or annual extreme, as a time stamp in UTC.
QString utcStamp(const QDateTime& date)
{
    // The offset is literal text, true only because toUTC() comes first: 14:05 at two hours ahead
    // of UTC is written as 12:05:00 +0000.
    return date.isValid() ? date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'")) : QString();
}

} // namespace

// ------------------------------------------------------------------ the check

bool StatsManager::enoughDataForRecordCheck(const StatsManagerThread& cache)
{
    // Once the store holds enough real minutes it keeps holding them.
    if (m_enoughForRecords)
        return true;
    SkyloomDataManager* store = m_context.store;
    if (!store)
        return false;
    // Only the hours that the cache shows with data are counted minute by
    // minute; an hour without data holds no real minute.
    const int64_t oldest = store->getOldestIndex();
    // Index 0 is the newest minute, so the scan goes back in time. The count is local: a scan that
    // ends short starts from zero at the next call.
    int64_t found = 0;
    DailyStatsRecord hourStart, hourEnd;
    for (int64_t k = 0; k <= oldest; k += 60) {
        // Sixty consecutive indices need not line up with a cached hour and can touch two of them,
        // so both ends of the block are looked up.
        const bool a = cache.getHourlyStatsAtIndex(k, &hourStart);
        const bool b = cache.getHourlyStatsAtIndex(k + 59, &hourEnd);
        if (!a && !b)
            break;  // beyond the cached months
        if (!(a && hourStart.hasData()) && !(b && hourEnd.hasData()))
            continue;
        QMutexLocker locker(&store->lock());
        // The second bound cuts the last block at the oldest sample. The count rises only for
        // samples taken from the station, and reaching 2881 ends the scan at once.
        for (int64_t i = k; i < k + 60 && i <= oldest; ++i)
            if (SkyloomDataManager::takenFromStation(store->getSampleByIndex(i)) && ++found >= kRecordSamplesNeeded) {
                m_enoughForRecords = true;
                return true;
            }
    }
    return false;
}

// The readings passed in are ignored; the call only gives the check a chance to run, and the
// values come from the cache. An extreme newer than 180 minutes is in the full range but not in
// the shortened one, so the two searches differ. An older one gives the same value in both and
// stays silent.
void StatsManager::checkForNewRecord(double, double, double, double, double, double, int)
{
    const double now = Clock::current().now();
    if (now - lastTimeCheckedRecords < kCheckEverySeconds)
        return;
    const auto cache = host().cache();
    if (!cache || cache->cachedMonths() == 0)
        return;  // not loaded yet: the next reading tries again
    if (!enoughDataForRecordCheck(*cache))
        return;
    // Stamped only after the cache and the amount of data have passed, so a check that could not
    // run does not use up the three hours.
    lastTimeCheckedRecords = now;
    const QString location = Settings::stationName();

    // Runs one table of rows: search fills a value and its date, first over the full range and
    // then without the newest 180 minutes, and send is the member that passes the line on.
    auto phase = [&](const Row* rows, size_t count, auto&& search, bool monthly, void (StatsManager::*send)(const QString&)) {
        for (size_t r = 0; r < count; ++r) {
            const Row& row = rows[r];
            const QString units = UnitsLabels::getUnitsString(row.unitsSelector);
            double current = 0, previous = 0;
            QDateTime currentDate, previousDate;
            search(&current, &currentDate, row.selector, row.highest, false);
            search(&previous, &previousDate, row.selector, row.highest, true);
            // Strict, so equalling the old extreme is no record: 31.4 against 30.9 is a new high,
            // 30.9 against 30.9 is not.
            const bool record = row.highest ? current > previous : current < previous;
            if (!record || (monthly && !(previous > -1000)))
                continue;
            const QString dateText = monthly ? (previousDate.isValid() ? date_formatter.format(previousDate) : QString())
                                               : utcStamp(previousDate);
            (this->*send)(recordLine(QString::fromLatin1(row.key), QString::fromLatin1(row.builtIn), location,
                                     previous, units, dateText, current));
        }
    };
    phase(kMonthlyRows, std::size(kMonthlyRows),
          [this](double* v, QDateTime* d, int selector, bool highest, bool minus3) {
              sameMonthExtreme(v, d, selector, highest, minus3);
          },
          true, &StatsManager::sendMonthlyRecordEmail);
    phase(kAllTimeRows, std::size(kAllTimeRows),
          [this](double* v, QDateTime* d, int selector, bool highest, bool minus3) {
              if (minus3)
                  findHighestOrLowestMinus3Hours(v, d, 0, selector, highest);
              else
                  findHighestOrLowest(v, d, 0, selector, highest);
          },
          false, &StatsManager::sendRecordEmail);
    // On 1 January, by local date, the year holds at most a day of data and ordinary daily changes
    // would keep setting records, so the annual rows wait until the second day.
    if (fromSeconds(now).toLocalTime().date().dayOfYear() >= 2)
        phase(kAnnualRows, std::size(kAnnualRows),
              [this](double* v, QDateTime* d, int selector, bool highest, bool minus3) {
                  if (minus3)
                      findHighestOrLowestThisYearMinus3Hours(v, d, 0, selector, highest);
                  else
                      findHighestOrLowestThisYear(v, d, 0, selector, highest);
              },
              false, &StatsManager::sendAnnualRecordEmail);
}

// ------------------------------------------------------------------ mails

namespace {

// Filled by position in the three senders, so the order of the fields must stay. The subject is
// looked up in the string table; the other four are logged as they stand.
struct MailTexts
{
    const char* subject;
    const char* sent1;
    const char* failed1;
    const char* sent2;
    const char* failed2;
};

// The line goes to the user log first, whatever becomes of the mails. A failure at the first
// address does not stop the second, and neither result reaches the caller, so no sender tries
// again.
void mailRecord(const QString& line, const MailTexts& texts, const StatsHost& host)
{
    const QString email1 = Settings::Email1.get();
    const QString email2 = Settings::Email2.get();
    const QString userText = Settings::UserText.get();
    host.userLog(line);
    const QString body = line + QStringLiteral("\n\n") + userText;
    const QString subject = Strings::get(QString::fromLatin1(texts.subject));
    MailManager& mail = MailManager::sharedInstance();
    SL_DIAG(QString::fromLatin1(mail.sendEmail(subject, body, email1) ? texts.sent1 : texts.failed1));
    SL_DIAG(QString::fromLatin1(mail.sendEmail(subject, body, email2) ? texts.sent2 : texts.failed2));
}

// Tested by the three senders before mailRecord, so switching it off silences the user log line as
// well as the mails.
bool recordMailsOn() { return Settings::sendRecordEmail.get(); }

} // namespace

void StatsManager::sendMonthlyRecordEmail(const QString& line)
{
    if (!recordMailsOn())
        return;
    mailRecord(line,
               {"Skyloom - New Monthly Weather Record Set!",
                "Stats: New Monthly Weather Record email sent to email address 1",
                "Stats: Tried to send New Monthly Weather Record email address 1 but failed.",
                "Stats: New Monthly Weather Record email sent to email address 2",
                "Stats: Tried to send New Monthly Weather Record to email address 2 but failed."},
               host());
}

void StatsManager::sendRecordEmail(const QString& line)
{
    if (!recordMailsOn())
        return;
    mailRecord(line,
               {"Skyloom - New Weather Record Set!", "Stats: New Weather Record email sent to email address 1",
                "Stats: Tried to send New Weather Record email address 1 but failed.",
                "Stats: New Weather Record email sent to email address 2",
                "Stats: Tried to send New Weather Record to email address 2 but failed."},
               host());
}

void StatsManager::sendAnnualRecordEmail(const QString& line)
{
    if (!recordMailsOn())
        return;
    const double now = Clock::current().now();
    // Checks lie three hours apart, so this limit works within a single check: the first annual
    // line passes, and those that follow within the hour are dropped, from the user log too.
    if (now - last_record_email_time < kAnnualMailEverySeconds)
        return;
    // Stamped before sending, so a failed mail also starts the hour.
    last_record_email_time = now;
    mailRecord(line,
               {"Skyloom - New Annual Weather Record Set!",
                "Stats: New Annual Weather Record email sent to email address 1",
                "Stats: Tried to send New Annual Weather Record email address 1 but failed.",
                "Stats: New Annual Weather Record email sent to email address 2",
                "Stats: Tried to send New Annual Weather Record to email address 2 but failed."},
               host());
}

// ------------------------------------------------------------------ same month over the years

StatsManager::MonthRange StatsManager::sameMonthRange(const StatsManagerThread& cache, int year, int month) const
{
    const int days = QDate(year, month, 1).daysInMonth();
    MonthRange r;
    // Indices count back from the newest sample, so start, the older end, is the larger number.
    // The range runs from 00:05 on the first day to 23:55 on the last.
    r.start = cache.indexOfDate(fromSeconds(LocalTime::join(year, month, 1, 0, 5, 0)));
    r.end = cache.indexOfDate(fromSeconds(LocalTime::join(year, month, days, 23, 55, 0)));
    return r;
}

// Searches the current calendar month in this year, then the same month year by year further back
// until a range is not fully stored. Without a cache, a store or a covered month the caller gets
// the start value, -10000 for a high or 10000 for a low, with an invalid date.
void StatsManager::sameMonthExtreme(double* value, QDateTime* date, int selector, bool highest,
                                    bool minus3Hrs) const
{
    *value = highest ? -10000.0 : 10000.0;
    *date = QDateTime();
    const auto cache = host().cache();
    if (!cache || !m_context.store)
        return;
    const LocalTime::Parts now = LocalTime::split(Clock::current().now());
    // May be raised to this month's start below: with oldest 5000 and start 5100 the gap of 100 is
    // within 130 and the month is searched; with start 5200 the loop ends before its first pass.
    int64_t oldest = m_context.store->getOldestIndex();
    int year = now.year;
    MonthRange r = sameMonthRange(*cache, year, now.month);
    // Adding to the end index drops the newest minutes: a range of 0 to 20000 becomes 180 to
    // 20000. Only this year's range is shifted; the loop computes earlier years afresh.
    if (minus3Hrs)
        r.end += 180;
    // A store that began within minutes of the month's start holds the month.
    if (r.start - oldest > 0 && r.start - oldest <= kCoveredStartMinutes)
        oldest = r.start;
    // A range of 0 and 0 is taken as no range and ends the walk, as does the first year that
    // reaches past the oldest sample. On a tie the strict comparison keeps the newer year's date.
    while ((r.end != 0 || r.start != 0) && r.end <= oldest && r.start <= oldest) {
        const StatsManagerThread::HiLo found = cache->findHighestOrLowestOverRange(r.end, r.start, selector, highest);
        if (highest ? found.value > *value : found.value < *value) {
            *value = found.value;
            *date = found.date;
        }
        r = sameMonthRange(*cache, --year, now.month);
    }
}

void StatsManager::findHighestOrLowestMonthlyItemRecordForThisMonth(double* value, QDateTime* date, int selector,
                                                                     bool highest) const
{
    sameMonthExtreme(value, date, selector, highest, false);
}

void StatsManager::findHighestOrLowestMonthlyItemRecordForThisMonthMinus3Hrs(double* value, QDateTime* date,
                                                                              int selector, bool highest) const
{
    sameMonthExtreme(value, date, selector, highest, true);
}

// Common core of the four lookups below. total chooses a sum over the month instead of an average;
// earlierYears chooses the mean of the same month in the years before instead of the month of date
// itself. kMissing stands for no cache, no store, an uncovered month or no year with a figure.
double StatsManager::sameMonthFigure(int item, const QDateTime& date, bool total, bool earlierYears) const
{
    const auto cache = host().cache();
    if (!cache || !m_context.store)
        return StatsValue::kMissing;
    const LocalTime::Parts when = LocalTime::split(double(date.toMSecsSinceEpoch()) / 1000.0);
    const int64_t oldestStored = m_context.store->getOldestIndex();
    // A month whose start lies within minutes before the store's first
    // sample counts as stored.
    auto covered = [&](const MonthRange& r) {
        // A fresh copy for each range, so the slack applies to each year's month and one year's
        // adjustment does not carry over to the next.
        int64_t oldest = oldestStored;
        if (r.start - oldest > 0 && r.start - oldest <= kCoveredStartMinutes)
            oldest = r.start;
        return (r.end != 0 || r.start != 0) && r.end <= oldest && r.start <= oldest;
    };

    // The month's own hours: those that hold its minutes r.end..r.start.
    auto figure = [&](const MonthRange& r) {
        using Total = StatsManagerThread::Total;
        // Averages are read for item 1, temperature, and item 8, rain rate. Another item yields
        // 0.0, which counts as a figure and not as kMissing.
        if (!total) {
            const AveragesRecord a = cache->averageOverRange(r.end, r.start);
            switch (item) {
            case 1: return double(a.values[AveragesPosition::ofItem(StatsItem::kTemperature)]);
            case 8: return double(a.values[AveragesPosition::ofItem(StatsItem::kRainRate)]);
            default: return 0.0;
            }
        }
        switch (item) {
        // An empty result becomes kMissing, which the loop over the years leaves out instead of
        // averaging it in as 0.
        case 8: return cache->totalOverRangeIfRead(Total::Rain, r.end, r.start).value_or(StatsValue::kMissing);
        case 13: return cache->totalOverRangeIfRead(Total::WindRun, r.end, r.start).value_or(StatsValue::kMissing);
        case 50: return cache->totalOverRangeIfRead(Total::Sunshine, r.end, r.start).value_or(StatsValue::kMissing);
        default: return 0.0;
        }
    };

    if (!earlierYears) {
        const MonthRange r = sameMonthRange(*cache, when.year, when.month);
        return covered(r) ? figure(r) : StatsValue::kMissing;
    }
    double sum = 0;
    int years = 0;
    int year = when.year - 1;
    MonthRange r = sameMonthRange(*cache, year, when.month);
    // An uncovered month ends the walk, while a covered one without a figure is merely passed
    // over. Figures of 40, missing and 60 give 100 / 2 = 50.
    while (covered(r)) {
        // A year whose month holds no reading of the quantity has no figure.
        if (const double f = figure(r); f != StatsValue::kMissing) {
            sum += f;
            ++years;
        }
        r = sameMonthRange(*cache, --year, when.month);
    }
    return years ? sum / years : StatsValue::kMissing;
}

void StatsManager::findAverageMonthlyItemRecordForMonth(double* value, int item, const QDateTime& date) const
{
    *value = sameMonthFigure(item, date, false, true);
}

// ThisMonth means the month that holds date, in its own year, not the current calendar month.
void StatsManager::findAverageMonthlyItemRecordForMonthForThisMonth(double* value, int item,
                                                                    const QDateTime& date) const
{
    *value = sameMonthFigure(item, date, false, false);
}

void StatsManager::findAverageMonthlyTotalItemRecordForMonth(double* value, int item, const QDateTime& date) const
{
    *value = sameMonthFigure(item, date, true, true);
}

// Sum for the month of date alone, which can be set against the mean of earlier years from the
// function above.
void StatsManager::findAverageMonthlyTotalItemRecordForMonthForThisMonth(double* value, int item,
                                                                         const QDateTime& date) const
{
    *value = sameMonthFigure(item, date, true, false);
}
