#pragma once
#include "store/MinuteSample.h"
#include "weather/Units.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What a CSV export writes for each quantity: which station channel types
// get columns, the stored value of each column in the user's units, its
// number format and the hourly statistics item it is read from.
namespace ExportFormat {

// The DataSelector written for a ChannelType (1-65); 0 = not exported.
int exportableChannelSelector(int channelType);

// Decimals of a DataSelector's values; pressure in inches of mercury takes 3.
int decimals(int selector, bool pressureInHg);

// Whether the values of a DataSelector may take the locale's decimal
// separator (the others always use a full stop).
bool localeSeparator(int selector);

// The item of the hourly statistics a DataSelector is read from; -1 = none
// (monthly and yearly rain, evapotranspiration).
int hourlyItem(int selector);

// The stored value of a DataSelector in the user's units; none when the
// minute holds no reading of it (the store's storedReading), which the
// export writes as an empty cell.
std::optional<double> value(const MinuteSample& sample, int selector, const UnitsChoice& units);

// How a DataSelector's cells are written, looked up once per column: where
// its value is stored, the DataSelector it is converted as (0: as stored),
// its decimals and whether it may take the locale's decimal separator.
struct Cell
{
    int key = -1;
    int conversion = 0;
    int decimals = 1;
    bool localeSeparator = false;
};
Cell cellOf(int selector, bool pressureInHg);
// value() through a cell found by cellOf.
std::optional<double> value(const MinuteSample& sample, const Cell& cell, const UnitsChoice& units);

// One column of an export: the channel's name and what it writes, and
// whether the station has a channel of its type (whatever its reading now).
struct Column
{
    int channelType = 0;
    int selector = 0;
    QString name;
    bool stationHas = true;
};

// The columns an export may have: every exported channel type 1-65, in
// channel type order, marked by `has` (the station has a channel of that
// type) and named by `name` where it has one, else by standardName. Which of
// them an export writes is decided by the data of its period (ExportWriter).
QList<Column> columns(const std::function<bool(int channelType)>& has,
                      const std::function<QString(int channelType)>& name);

// The name of an exported channel type's column where the station has no
// channel of that type ("Solar Radiation", "Extra Temperature 2").
QString standardName(int channelType);

// The item of the hourly statistics that says whether an hour holds readings
// of a DataSelector's own quantity (for the hour's rain, the rain counter's);
// -1 for the quantities without one of their own (leaf temperatures, monthly
// and yearly totals).
int heldItem(int selector);

} // namespace ExportFormat
