#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>

class SkyloomDataManager;

// The periods of the CSV export and of the plug-in host's yearly rain, named
// by keyword ("TODAY", "YESTERDAY", "THISWEEK" ... "ALLTIME"), as a pair of
// sample indexes: the older one (the start) and the newer one (the end).
// Times are local; weeks begin on Sunday.
namespace ExportPeriods {

struct Range
{
    int64_t older = 0;  // start index (the oldest minute)
    int64_t newer = 0;  // end index (the newest minute)
};

// The keyword of a period code 0-9 of the export window's period matrix
// ("TODAY" .. "ALLTIME", "USER"); empty for any other code.
QString keyword(int code);

// The indexes of a keyword at the program clock's present moment; false (and
// `range` unchanged) for a keyword not known. "USER" is not a keyword here:
// see userRange.
bool populateQueryTimes(const QString& keyword, SkyloomDataManager& store, Range* range);

// The indexes of the two dates of the date pickers.
Range userRange(SkyloomDataManager& store, const QDateTime& from, const QDateTime& to);

} // namespace ExportPeriods
