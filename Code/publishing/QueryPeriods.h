#pragma once
// Period words of the statistics queries ("TODAY", "LASTMONTH", "HRS(6)",
// "2024-01-01/2024-02-01" ...) turned into the pair of sample indexes a
// StatsQuery carries: the older and the newer end of the range, index 0 being
// the newest stored minute.
//
// Calendar periods are bounded by real local dates and times of the system
// zone, so a day with a change of daylight saving time is as long as it
// really was. A calendar period that begins after the newest stored minute
// (today before its first sample) holds none: its older index is -1, below
// the newer one. The resolver keeps no state: everything it finds is in the
// QueryPeriod it returns, so any thread may call it at the same time.
#include <QDateTime>
#include <QString>

#include <cstdint>

// What the resolver asks of the sample store (any thread). The default
// bodies are a store without samples: every index 0, no dates (StoreHosts.h
// reads a real store).
class PeriodStore
{
public:
    virtual ~PeriodStore() = default;
    // The sample index of a moment's minute; below 0 for a minute after the
    // newest stored one.
    virtual int64_t indexFromDate(const QDateTime& moment) const
    {
        Q_UNUSED(moment);
        return 0;
    }
    // The index of the minute `minutes` wall-clock minutes before `index`.
    virtual int64_t indexMinutesBefore(int64_t index, int64_t minutes) const { return index + minutes; }
    virtual int64_t oldestIndex() const { return 0; }              // getOldestIndex
    virtual QDateTime dateOfLastRainRate() const { return {}; }   // invalid: none
    virtual QDateTime startOfRainStorm() const { return {}; }     // invalid: none
};

struct QueryPeriod
{
    int64_t older_index = 0;
    int64_t newer_index = 0;
    // The local moments the indexes stand for; invalid where the period is
    // given by index (ALLTIME, RAINSTORM, HRS and HRSAGO).
    QDateTime older;
    QDateTime newer;
    bool timeOnly = false;             // a time found in the period is shown as a clock time
    bool rainOffsetFlag = false;       // the period was THISSEASON
    bool rainAnnualOffsetFlag = false; // the period was THISYEAR
    // The indexes are the period's own end minutes, not only minutes of its
    // end hours (HRS: the last x times 60 minutes exactly; HRSAGO: one minute).
    bool fromOlderMinute = false;
    // Not empty: the period can't be used and this text is the answer.
    QString answer;
    // Not empty: a message for the user log (the page thread writes it).
    QString logText;

    bool ok() const { return answer.isEmpty(); }
};

namespace QueryPeriods {

// The largest hour counts of HRS(x) and HRSAGO(x), and of days of DAYSAGO(x).
constexpr double kMaxHours = 999998;
constexpr int kMaxDaysAgo = 99999;

// `now`: the program's current time; `seasonStartMonth`: the first month of
// the rain season, 0 for January up to 11.
QueryPeriod resolve(const QString& period, const QDateTime& now, int seasonStartMonth, const PeriodStore& store);

} // namespace QueryPeriods
