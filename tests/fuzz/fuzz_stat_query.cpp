// The STAT$ query parser and the period words over any tag text, answered by
// a store and a statistics service whose values come from the input too
// (missing, infinite, huge, negative). Every answer must be a text.
#include "platform/Clock.h"
#include "publishing/QueryPeriods.h"
#include "publishing/StatQuery.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const double kValues[] = {12.3,     -10000,  1000000, -1000000, 10000000, std::numeric_limits<double>::infinity(),
                          std::nan(""), 1e300, -1e300, 0};

// Every value the same input value, in inches or metric.
class InputHost : public StatQueryHost
{
public:
    InputHost(double value, int units) : value(value), units(units) {}
    double getRealTimeDataConverted(int) const override { return value; }
    double getDataXHrsAgoConverted(int, double) const override { return value; }
    double getHourDelta(int) const override { return value; }
    double get24HourDelta(int) const override { return value; }
    double getData24HrsAgoConverted(int) const override { return value; }
    int get_units(int) const override { return units; }
    std::optional<StatsQueryReply> handleQuery(const StatsQuery& q) const override
    {
        if (q.older_index < q.newer_index || q.newer_index < 0)
            __builtin_trap();  // an inverted or negative range must never reach the service
        StatsQueryReply r;
        r.query = q;
        r.value = value;
        r.time = std::isfinite(value) ? value : 0;
        return r;
    }
    int64_t indexFromDate(const QDateTime& m) const override
    {
        return std::max<int64_t>(0, m.secsTo(Clock::current().nowAsDate()) / 60);
    }
    int64_t oldestIndex() const override { return 6000000; }
    QDateTime dateOfLastRainRate() const override { return Clock::current().nowAsDate().addSecs(-300); }
    QDateTime startOfRainStorm() const override { return Clock::current().nowAsDate().addSecs(-7200); }

private:
    const double value;
    const int units;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static FakeClock clock(1711875600.0);  // 2024-03-31 10:00 in London, a day of summer time
    Clock::setCurrent(&clock);
    const double value = kValues[data[0] % std::size(kValues)];
    const QueryContext context{(data[1] & 1) != 0, (data[1] & 2) != 0};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    auto owned = std::make_unique<InputHost>(value, int(data[1] >> 2) & 1);
    const InputHost& host = *owned;
    const StatQueryEvaluator queries(std::move(owned));
    if (queries.evaluate(text, context).text.isEmpty())
        __builtin_trap();
    if (const std::optional<QString> inside = StatQueryEvaluator::insideOfTag(text))
        queries.getQueryResult(*inside, context);

    const QueryPeriod p = QueryPeriods::resolve(text, clock.nowAsDate(), data[1] % 14 - 1, host);
    if (p.ok() && (p.older_index < 0 || p.newer_index < 0))
        __builtin_trap();
    return 0;
}
