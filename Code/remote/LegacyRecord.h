#pragma once
// The record of the legacy data-sharing service (format version 5): one line
// of comma-separated current values, then "W:" and today's wind run, minima
// and maxima and a few derived values, ended by one zero byte. Numbers are
// written without the locale; the conditions text has its control
// characters turned into spaces and is cut to kMaxConditionsBytes.
#include <string>

#include "remote/RemoteController.h"
#include "store/MinMaxRecord.h"
#include "weather/WeatherSample.h"

namespace LegacyRecord {

constexpr size_t kMaxBytes = 8000;          // the whole record, zero byte included
constexpr size_t kBucketLimit = 7980;       // no further buckets once the record is longer
constexpr size_t kMaxConditionsBytes = 512;
// The three-hour pressure change when there is no pressure now or no stored
// reading three hours ago, and any other value without a flag of its own
// (average wind, gust, average direction, solar radiation, UV) that the
// sample lacks.
constexpr double kNoChange = -1000000.0;

// The record with its zero byte; empty when it would not fit in kMaxBytes.
std::string build(const WeatherSample& sample, const StationComms& comms, const MinMaxRecord& today,
                  const LegacyExtras& extras);

// The conditions text as it goes into the record.
std::string conditionsField(const QString& text);

} // namespace LegacyRecord
