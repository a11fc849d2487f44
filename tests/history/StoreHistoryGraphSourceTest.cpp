// The graph's reads of the sample store: inside a drawing the minutes come
// straight from the month arrays, and must be the store's own answers.
#include "store/StoreTestSupport.h"

#include "history/HistoryGraphSource.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"

#include <cmath>

class StoreHistoryGraphSourceTest : public StoreTest
{
protected:
    // January to 20 March 2025, four real lines a day.
    void SetUp() override
    {
        StoreTest::SetUp();
        for (int m = 1; m <= 3; ++m) {
            const int days = m == 3 ? 20 : LocalTime::daysInMonth(m, 2025);
            std::string lines;
            for (int d = 1; d <= days; ++d)
                for (int h : {0, 6, 12, 18})
                    lines += line(d, h, 7, "T:" + std::to_string(m * 100 + d) + ".25 P:" + std::to_string(m + d)
                                               + " Wd:" + std::to_string(h * 10) + " ");
            writeMonth(2025, m, lines);
        }
        clock.set(local(2025, 3, 20, 18, 30, 10));
    }
};

TEST_F(StoreHistoryGraphSourceTest, ReadsInsideADrawingMatchTheStoresGetters)
{
    SkyloomDataManager dm;
    dm.init(0);
    const int64_t oldest = dm.sampleCache().start_index;
    ASSERT_GT(oldest, 2 * 40000);
    StoreHistoryGraphSource source(&dm);
    source.beginReading();
    // Older and newer, so that the walk crosses the month ends both ways.
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t n = 0; n <= oldest; n += 7) {
            const int64_t k = pass == 0 ? n : oldest - n;
            double t = 0, rain = 0, dir = 0;
            ASSERT_EQ(source.sampleAt(kSelTemperature, k, t), dm.shownAt(k)) << k;
            source.sampleAt(kSelRainTotal, k, rain);
            source.sampleAt(kSelWindDirection, k, dir);
            // A missing reading (NaN) matches a missing one.
            auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
            ASSERT_PRED2(same, t, dm.getTemperatureAtIndexConverted(k)) << k;
            ASSERT_PRED2(same, rain, dm.getTotalRainInMMAtIndexConverted(k)) << k;
            ASSERT_PRED2(same, dir, dm.getWinddirectionAtIndex(k)) << k;
        }
    }
    source.endReading();
}
