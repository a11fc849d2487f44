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

// One column of an export: the channel's name and what it writes.
struct Column
{
    int channelType = 0;
    int selector = 0;
    QString name;
};

// The columns of the channel types 1-65 that `exists` reports (the station
// has such a channel and its current reading is valid) and that are exported,
// in channel type order, named by `name`.
QList<Column> columns(const std::function<bool(int channelType)>& exists,
                      const std::function<QString(int channelType)>& name);

} // namespace ExportFormat
