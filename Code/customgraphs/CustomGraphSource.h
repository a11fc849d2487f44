#pragma once
// What the custom graph plotters read: the stored minutes of location 1, the
// store's period extremes and the axis ranges derived from them, unit labels
// and a few settings. The program hands in a CustomGraphStoreSource over its
// store and controller; tests hand in generated data.
//
// A drawing brackets its reads with beginReading/endReading; the store's
// source holds the store's lock for that time, so that a drawing made on the
// remote-control thread and the main thread's work never meet inside it.
#include "store/MinuteSample.h"
#include "store/ShownMinutes.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SkyloomDataManager;
class StatsManager;
class StoreHistoryGraphSource;

class CustomGraphSource
{
public:
    virtual ~CustomGraphSource() = default;

    virtual void beginReading() {}
    virtual void endReading() {}

    // False when there is no store to read (nothing is plotted then).
    virtual bool hasStore() const { return true; }

    // What a graph shows at a sample index (the store's answer, MinuteShown)
    // and, unless it is none, the value of the DataSelector there in the user's units.
    // Synthetic channels are 200-204; 8 answers the station's total rain
    // counter (the store's getTotalRainInMMAtIndexConverted:).
    virtual MinuteShown sampleAt(int selector, int64_t index, double& value) = 0;
    // Minute of the local day of a sample index (getIndexModDay:).
    virtual int minuteOfDay(int64_t index) = 0;
    // Date of the newest stored minute; invalid when nothing is stored.
    virtual QDateTime dateOfLastSample() = 0;
    // The moment of the minute a sample index addresses (the store's
    // getDateFromIndex:); invalid when nothing is stored.
    virtual QDateTime dateOfIndex(int64_t index) = 0;
    // The sample index of the minute of a moment (the store's conversion);
    // below 0 for a minute after the newest stored one, or when nothing is
    // stored. By default the whole minutes back from dateOfLastSample().
    virtual int64_t indexOfDate(const QDateTime& date);
    // The sample index of 00:00 of a local day as the store counts it: a day
    // is 1440 indexes whether or not its clocks show that minute. Below 0 for
    // a day after the newest stored minute. By default indexOfDate of the
    // day's first moment.
    virtual int64_t indexOfDay(const QDate& day);
    // The current local date and time (Clock).
    virtual QDateTime now() const;
    // Whether the local clock shows the minute of a sample index: the minutes
    // the clocks skip keep their indexes (a day is 1440 of them) but are no
    // minutes. By default every index is a minute.
    virtual bool clockShows(int64_t index);

    // Makes the extremes of a period the store's current ones, from which the
    // axis ranges below come (initMinMaxOverPeriodInHours:...).
    virtual void initMinMaxOverPeriodInHours(double hours, int64_t startIndex, bool useInvalid,
                                             bool adjustForGraphs) = 0;
    // The controller's axis bounds of a DataSelector in user units.
    virtual double get_min_item_converted_for_hw(int selector) = 0;
    virtual double get_max_item_converted_for_hw(int selector) = 0;
    // The same without the location check (get_min_item_converted:forWeb:location:).
    virtual double get_min_item_converted(int selector) { return get_min_item_converted_for_hw(selector); }
    virtual double get_max_item_converted(int selector) { return get_max_item_converted_for_hw(selector); }

    // The units label of a DataSelector (the controller's getUnitsString:).
    virtual QString getUnitsString(int selector);
    // The user's units choice of a DataSelector (the store's get_units:).
    virtual int get_units(int selector);
    // Synthetic channels 200-204 as the units kind of their channel; every
    // other selector unchanged.
    virtual int convertSynthChannelType(int selector);
    // Settings read at the moment of drawing (the program's source keeps the
    // clock): the smoothing `filter1` (0-1), `timeUnitsMenu` = 1 (24-hour
    // clock), `precipitationUnitsMenu` != 0 (inches).
    virtual double filter1() const;
    virtual bool twentyFourHour() const;
    virtual bool rainInInches() const;

    // The statistics service of location 1, for the statistics plotters; none
    // by default.
    virtual StatsManager* statsManager() { return nullptr; }
};

// Holds a source's reads open for the life of the object.
class CustomGraphReading
{
public:
    explicit CustomGraphReading(CustomGraphSource* s) : m_source(s)
    {
        if (m_source)
            m_source->beginReading();
    }
    ~CustomGraphReading()
    {
        if (m_source)
            m_source->endReading();
    }
    CustomGraphReading(const CustomGraphReading&) = delete;
    CustomGraphReading& operator=(const CustomGraphReading&) = delete;

private:
    CustomGraphSource* m_source;
};

// Where the program's source finds location 1's store and its statistics,
// asked at each use (either may not be there yet: none).
class CustomGraphStores
{
public:
    virtual ~CustomGraphStores() = default;
    virtual SkyloomDataManager* store() const = 0;
    // Own: none.
    virtual StatsManager* stats() const { return nullptr; }
};

// The program's source: location 1's store (and its statistics), both looked
// up at each use. The 24-hour clock (`timeUnitsMenu`) and whether location 1
// is in use (`Location1InUse`) are kept, and taken again when their groups
// change; drawings on any thread read the kept values.
class CustomGraphStoreSource : public CustomGraphSource
{
public:
    // `stores` stays the caller's and outlives the source.
    explicit CustomGraphStoreSource(const CustomGraphStores& stores);
    ~CustomGraphStoreSource() override;

    void beginReading() override;
    void endReading() override;
    bool hasStore() const override;
    MinuteShown sampleAt(int selector, int64_t index, double& value) override;
    int minuteOfDay(int64_t index) override;
    QDateTime dateOfLastSample() override;
    QDateTime dateOfIndex(int64_t index) override;
    int64_t indexOfDate(const QDateTime& date) override;
    int64_t indexOfDay(const QDate& day) override;
    bool clockShows(int64_t index) override;
    void initMinMaxOverPeriodInHours(double hours, int64_t startIndex, bool useInvalid,
                                     bool adjustForGraphs) override;
    double get_min_item_converted_for_hw(int selector) override;
    double get_max_item_converted_for_hw(int selector) override;
    double get_min_item_converted(int selector) override;
    double get_max_item_converted(int selector) override;
    int get_units(int selector) override;
    bool twentyFourHour() const override;
    StatsManager* statsManager() override;

private:
    SkyloomDataManager* store() const;
    double bound(int selector, bool upper, bool checkLocation);

    const CustomGraphStores& m_stores;
    std::unique_ptr<StoreHistoryGraphSource> m_minutes;
    SkyloomDataManager* m_minutesStore = nullptr;
    LocalTime::ShownMinutes m_shown;
    // The indexes of the day clockShows last met that the clocks leave alone
    // (none: newest above oldest), kept for one reading.
    int64_t m_plainNewest = 0, m_plainOldest = -1;
    // The stores locked by the open readings, innermost last.
    std::vector<SkyloomDataManager*> m_locked;
    // Written on the thread that changes the settings, read by the drawings.
    std::atomic<bool> m_twentyFourHour{false};
    std::atomic<bool> m_location1InUse{true};
    QObject m_settingsLink;
    QMetaObject::Connection m_unitsLink, m_locationsLink;
};
