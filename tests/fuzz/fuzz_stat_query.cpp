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

    StatQueryHost host;
    host.getRealTimeDataConverted = [value](int) { return value; };
    host.getDataXHrsAgoConverted = [value](int, double) { return value; };
    host.getHourDelta = [value](int) { return value; };
    host.get24HourDelta = [value](int) { return value; };
    host.getData24HrsAgoConverted = [value](int) { return value; };
    host.get_units = [&](int) { return int(data[1] >> 2) & 1; };
    host.handleQuery = [value](const StatsQuery& q) -> std::optional<StatsQueryReply> {
        if (q.older_index < q.newer_index || q.newer_index < 0)
            __builtin_trap();  // an inverted or negative range must never reach the service
        StatsQueryReply r;
        r.query = q;
        r.value = value;
        r.time = std::isfinite(value) ? value : 0;
        return r;
    };
    host.periods.indexFromDate = [](const QDateTime& m) -> int64_t {
        return std::max<int64_t>(0, m.secsTo(Clock::current().nowAsDate()) / 60);
    };
    host.periods.oldestIndex = [] { return int64_t(6000000); };
    host.periods.dateOfLastRainRate = [] { return Clock::current().nowAsDate().addSecs(-300); };
    host.periods.startOfRainStorm = [] { return Clock::current().nowAsDate().addSecs(-7200); };

    const StatQueryEvaluator queries(host);
    if (queries.evaluate(text, context).text.isEmpty())
        __builtin_trap();
    if (const std::optional<QString> inside = StatQueryEvaluator::insideOfTag(text))
        queries.getQueryResult(*inside, context);

    const QueryPeriod p = QueryPeriods::resolve(text, clock.nowAsDate(), data[1] % 14 - 1, host.periods);
    if (p.ok() && (p.older_index < 0 || p.newer_index < 0))
        __builtin_trap();
    return 0;
}
