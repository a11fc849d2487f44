#pragma once
// The history position that the built-in history graphs, the key panel and
// the custom graphs of the sample-based types follow. GraphControl holds the
// one the program uses; a graph reads it at the moment it draws, and tests
// hand in a fixed one.
#include <algorithm>
#include <cstdint>

class HistoryPosition
{
public:
    virtual ~HistoryPosition() = default;

    // Span of the graphs in minutes: days x 1440 - 1, with the days clamped
    // by clampScaleDays (so 1439 .. 71999).
    virtual std::int64_t spanMinutes() const = 0;

    // Sample index of the minute at the right edge of the graphs: 0 is the
    // newest stored minute, larger is further back. Never negative.
    virtual std::int64_t scrollIndex() const = 0;

    // The span choices the preferences offer run from 1 to 50 days; a value
    // read from the settings store is forced into that range so that a zero,
    // negative or huge `Scale` never divides by zero or sizes anything
    // without bound.
    static constexpr std::int64_t kMinScaleDays = 1;
    static constexpr std::int64_t kMaxScaleDays = 50;

    static constexpr std::int64_t clampScaleDays(std::int64_t days)
    {
        return std::clamp(days, kMinScaleDays, kMaxScaleDays);
    }

    static constexpr std::int64_t spanMinutesForDays(std::int64_t days)
    {
        return clampScaleDays(days) * 1440 - 1;
    }
};

// A position that stays where it is put: the hidden web view (always the
// newest minute) and print views use one, and so do tests.
class FixedHistoryPosition : public HistoryPosition
{
public:
    explicit FixedHistoryPosition(std::int64_t days = 1, std::int64_t index = 0)
        : m_span(spanMinutesForDays(days)), m_index(std::max<std::int64_t>(0, index))
    {
    }
    std::int64_t spanMinutes() const override { return m_span; }
    std::int64_t scrollIndex() const override { return m_index; }

private:
    std::int64_t m_span;
    std::int64_t m_index;
};
