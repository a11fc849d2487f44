/*
 * One data manager generates and saves October to December, then a second one opens them for the
 * history graph source. The fake clock is in force for both. The home folder must be set before
 * the first data() call, as nothing here does it.
 */
#pragma once
// A sample store over three generated months, at 31 December 2025 23:59, so
// that 50 days back every minute is held; shared by the graph benchmarks.
#include <QDateTime>

#include <memory>

#include "history/HistoryGraphSource.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"

namespace {

class FiftyDays
{
public:
    FiftyDays() : clock(LocalTime::join(2025, 12, 31, 23, 59, 30))
    {
        Clock::setCurrent(&clock);
        Defaults::sharedInstance().setObject(QStringLiteral("YES"), QStringLiteral("Location1InUse"));
        Defaults::sharedInstance().setInteger(50, QStringLiteral("Scale"));
        {
            SkyloomDataManager writer;
            for (int m = 10; m <= 12; ++m) {
                writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2025, m, 1, 0, 0, 1))),
                                       true);
                writer.saveDataSet();
            }
        }
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        // 72000 is 50 days of 1,440 minutes and 2880 two days more; the indexes asked for are 0,
        // 20000, 40000 and 60000.
        for (int64_t k = 0; k < 72000 + 2880; k += 20000)
            store->getSampleByIndex(k);
        source = std::make_shared<StoreHistoryGraphSource>(store.get());
    }
    ~FiftyDays() { Clock::setCurrent(nullptr); }

    FakeClock clock;
    std::unique_ptr<SkyloomDataManager> store;
    // Built on a raw pointer to store, so it is declared after it and destroyed before it.
    std::shared_ptr<StoreHistoryGraphSource> source;
};

FiftyDays& data()
{
    static FiftyDays d;
    return d;
}

} // namespace
