#pragma once
// The "data" domain: the current value of one channel, and a series of
// stored values of a channel type.
#include <vector>

#include "remote/RemoteQueryProcessor.h"

class DataProcessor : public RemoteQueryProcessor
{
public:
    static DataProcessor& sharedInstance();

    // A series holds at most this many values (one more when n is not a
    // multiple of the step).
    static constexpr qint64 kMaxValues = 10000;
    // A channel without a reading answers the number the series mark a
    // minute without a reading with.
    static constexpr double kNoReading = -10000;

    OptionalText processQuery(RemoteController& controller, const QString& command, const OptionalText& p1,
                              const OptionalText& p2, const OptionalText& p3, int& error) override;

    // The series as the array fragment of an XML property list ("<array/>"
    // when empty); none when it could not be written.
    static OptionalText serialiseSeries(const std::vector<double>& values);
};
