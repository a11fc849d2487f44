#pragma once
// The user's statistics lists (rain edits, snow, day types): an array of
// dictionaries kept in a property-list file in the data folder, written whole
// and atomically after every change. The main thread changes a list; readers
// on any thread read it under its lock.
#include <QDateTime>
#include <QReadWriteLock>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class ChannelInterface;

// What the user's statistics lists and their windows ask of the program. The
// defaults answer as a program without that part: no user log, nobody told of
// a change, no channels, no rain recorded, no stored sample.
class StatsListsHost
{
public:
    virtual ~StatsListsHost() = default;
    virtual void userLog(const QString&) {}
    // After every change of a list (the application's updateRainEdits:
    // statistics and list browsers recompute).
    virtual void listsChanged() {}
    // The channel type of a channel index (-1 for none).
    virtual int channelType(qint64) const { return -1; }
    // The recorded rain of a local day in the user's rain units; none when
    // the day holds no reading of the rain counter.
    virtual std::optional<double> dayRain(const QDateTime&) const { return std::nullopt; }
    // The date of the store's oldest sample.
    virtual QDateTime oldestDate() const { return QDateTime(); }
    // The application's channel interface (none before it exists).
    virtual const ChannelInterface* channels() const { return nullptr; }
};

class StatsEditList
{
public:
    // `fileName` in the data folder; `createErrorKey` the log text when an
    // empty list cannot be written.
    StatsEditList(QString fileName, QString createErrorKey);
    virtual ~StatsEditList();
    StatsEditList(const StatsEditList&) = delete;
    StatsEditList& operator=(const StatsEditList&) = delete;

    // The user log, what runs after every change and the channel types.
    // Not owned; it outlives the list (none: the defaults of StatsListsHost).
    void setHost(StatsListsHost* host) { m_host = host; }

    QString path() const;
    // Reads the list; when there is none (no file, or a file that is not a
    // property-list array) starts an empty one and writes it. A file that
    // cannot be read is moved aside first and logged, never overwritten.
    // Entries that cannot be read (a date outside the calendar the store
    // covers, a number that is not finite, a menu row out of range) are left
    // out and counted in `skipped`; the others are kept.
    void initRulesArray();
    std::optional<QVariantList> loadRulesArray(int* skipped = nullptr) const;
    // The readable entries of a list as read from its file; nothing when the
    // content is not an array.
    std::optional<QVariantList> readableEntries(const QVariant& content, int* skipped = nullptr) const;
    // Takes the readable entries of `content` as the list (the file is not
    // touched); false when the content is not an array.
    bool useContent(const QVariant& content);
    bool saveRulesArray();
    QVariantList rulesArray() const;
    int count() const;
    QVariantMap rule(int row) const;
    int64_t rule_being_edited = -1;

    // Stores the entry edited in the details sheet: a new one (row -1) is
    // appended, the list sorted, saved and read back; an existing one replaces
    // its row and is saved. Then the application is told.
    void ruleFinishedBeingEdited(const QVariantMap& rule, int64_t row);
    void ruleFinishedBeingEditedCancelled() { rule_being_edited = -1; }
    // Removes a row, saves and tells the application; false for no such row.
    bool deleteRule(int64_t row);

protected:
    // Whether an entry read from the file can be used (every entry by default).
    virtual bool readable(const QVariantMap&) const { return true; }
    // Orders the list after an addition (none by default).
    virtual void sortRules(QVariantList&) const {}
    // Rebuilds derived data after the list changed (called under the write lock).
    virtual void rulesChanged() {}
    void log(const QString& text) const;
    StatsListsHost* host() const { return m_host; }

    mutable QReadWriteLock m_lock;
    QVariantList m_rules;

private:
    void replaceRules(QVariantList rules);

    QString m_fileName;
    QString m_createErrorKey;
    StatsListsHost* m_host = nullptr;
};

// Seconds since 2001-01-01 00:00 UTC of list dates, to and from QDateTime.
namespace ReferenceDate {
constexpr double kFrom1970 = 978307200.0;
QDateTime toDate(double secondsSince2001);
double fromDate(const QDateTime& date);
// The local calendar day of `date` at h:m:s, as seconds since 1970.
double localDayAt(const QDateTime& date, int hour, int minute, int second);
// Whether a stored date is a finite number of seconds within the calendar the
// store covers (years 1900 to 9999, UTC).
bool storable(double secondsSince2001);
} // namespace ReferenceDate
