#pragma once
// What a history graph reads of one location's stored minutes. The program
// hands in a StoreHistoryGraphSource over its sample store; tests hand in
// generated minutes.
#include "store/MinuteSample.h"
#include "weather/Units.h"

#include <QDateTime>

#include <cstdint>
#include <functional>

class SkyloomDataManager;
struct MinuteSample;

class HistoryGraphSource
{
public:
    virtual ~HistoryGraphSource() = default;

    // Brackets one drawing: a source over the store holds the store's lock
    // from begin to end, so that the minutes cannot change under the walk.
    virtual void beginReading() {}
    virtual void endReading() {}

    // What a graph shows at a sample index (the store's answer, MinuteShown)
    // and, unless nothing, the quantity's value there in the user's units.
    // Rain total (8) answers the station's rain counter. A value the minute
    // does not hold (a sentinel such as -10000 or 10000000, or not a number)
    // is answered as it is; the graph leaves a gap for it.
    virtual MinuteShown sampleAt(int selector, int64_t index, double& value) = 0;

    // Minute of the local day (hour x 60 + minute) of a sample index.
    virtual int minuteOfDay(int64_t index) = 0;
    // Date of the newest stored minute; invalid when nothing is stored.
    virtual QDateTime dateOfLastSample() = 0;
    // The moment of the minute a sample index addresses (the store's
    // getDateFromIndex); invalid when nothing is stored.
    virtual QDateTime dateOfIndex(int64_t index) = 0;
    // Largest usable sample index (the oldest minute held), 0 when none.
    virtual int64_t oldestIndex() = 0;
    // The user's units choice for the quantity (get_units).
    virtual int units(int selector) = 0;
    // False for a quantity the station does not measure at all; the graph
    // then draws no line rather than a row of zeros.
    virtual bool hasQuantity(int selector) = 0;
};

// The source the program uses: the sample store of one location.
class StoreHistoryGraphSource : public HistoryGraphSource
{
public:
    // `hasQuantity` answers whether the station measures a DataSelector
    // (the controller's channelExists: by channel type); empty: every one.
    explicit StoreHistoryGraphSource(SkyloomDataManager* store,
                                     std::function<bool(int selector)> hasQuantity = {});

    void beginReading() override;
    void endReading() override;
    MinuteShown sampleAt(int selector, int64_t index, double& value) override;
    int minuteOfDay(int64_t index) override;
    QDateTime dateOfLastSample() override;
    QDateTime dateOfIndex(int64_t index) override;
    int64_t oldestIndex() override;
    int units(int selector) override;
    bool hasQuantity(int selector) override;

private:
    MinuteShown read(const MinuteSample& s, int selector, double& value) const;

    SkyloomDataManager* m_store;
    std::function<bool(int)> m_hasQuantity;
    int m_depth = 0;
    // The month run of records last read (valid while the lock is held).
    int64_t m_runStart = 0;
    int64_t m_runLength = 0;
    const MinuteSample* m_run = nullptr;
    // The units as they stood when the drawing began (one snapshot per walk).
    UnitsChoice m_units;
};
