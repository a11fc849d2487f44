#pragma once
// The three user lists of the statistics: rain edits (RainEditList.plist),
// snow (SnowEditList.plist) and day types (DayTypeList.plist).
#include "stats/StatsEditList.h"

#include <QDateTime>

#include <optional>
#include <vector>

// Corrections of daily rain totals: date (seconds since 2001, only its local
// day counts), actualValue and editedValue in millimetres.
class RainEditList : public StatsEditList
{
public:
    RainEditList();
    // The total (mm) of a span corrected by every edit dated from the local day
    // of `start` (00:00:01) to the local day of `end` (23:59:59).
    double updateRainWithEdits(double total, const QDateTime& start, const QDateTime& end) const;
    // A value that is none is left out of the entry (no rain reading that
    // day); an entry without one counts it as 0 when correcting a total.
    static QVariantMap makeEdit(const QDateTime& date, std::optional<double> actualMM, std::optional<double> editedMM);
    // Whether an edit exists for the local day of `date`.
    bool hasEditForDay(const QDateTime& date) const;

protected:
    bool readable(const QVariantMap& m) const override;
    void sortRules(QVariantList& rules) const override;
    void rulesChanged() override;

private:
    struct Edit
    {
        double t;  // seconds since 1970
        double difference;
    };
    std::vector<Edit> m_edits;
};

// Snow per local day: date (seconds since 2001) and val in millimetres,
// newest first.
class SnowEditList : public StatsEditList
{
public:
    SnowEditList();
    // The total plus the snow of the span; two different dates are first moved
    // one hour inwards each, so that 00:01 to 00:01 covers one day.
    double updateSnowWithEdits(double total, const QDateTime& start, const QDateTime& end) const;
    QDateTime getEarliestSnowDate() const;
    bool areThereAnySnowEdits() const { return count() > 0; }
    bool hasEntryForDay(const QDateTime& date) const;
    static QVariantMap makeEntry(const QDateTime& date, double mm);

protected:
    bool readable(const QVariantMap& m) const override;
    void sortRules(QVariantList& rules) const override;
    void rulesChanged() override;

private:
    struct Entry
    {
        double t;
        double mm;
    };
    std::vector<Entry> m_entries;
};

// Day types: channel (a channel index, -101 wind run, -100 daily rain, 501
// heat index), operator (0 above, else below), val, day_title.
class DayTypeList : public StatsEditList
{
public:
    DayTypeList();
    int getNumberOfDayTypes() const { return count(); }
    int getStatsType(int64_t n) const;
    int getOperation(int64_t n) const;
    double getValue(int64_t n) const;
    QString getDayTypeString(int64_t n) const;
    static QVariantMap makeRule(qint64 channel, int op, double value, const QString& title);

protected:
    bool readable(const QVariantMap& m) const override;

private:
    bool inRange(int64_t n, const char* what) const;
};
