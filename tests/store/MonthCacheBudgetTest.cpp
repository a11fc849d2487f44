#include "StoreTestSupport.h"

#include "store/SkyloomDataManager.h"
#include "store/WindRunData.h"

#include <QMutexLocker>

#include <cstring>
#include <vector>

namespace {
struct Minute
{
    float temperature;
    float rain;
    int validation;
    double time;
    // Bit for bit: a missing reading (NaN) reads the same on both sides.
    bool operator==(const Minute& o) const
    {
        return std::memcmp(&temperature, &o.temperature, sizeof temperature) == 0
               && std::memcmp(&rain, &o.rain, sizeof rain) == 0 && validation == o.validation && time == o.time;
    }
};
} // namespace

// Sixteen months (January 2024 to 20 April 2025) with two real lines a day.
class MonthCacheBudget : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        for (int n = 0; n < 16; ++n) {
            const int y = 2024 + n / 12, m = n % 12 + 1;
            const int days = y == 2025 && m == 4 ? 20 : LocalTime::daysInMonth(m, y);
            std::string lines;
            for (int d = 1; d <= days; ++d)
                for (int h : {6, 18})
                    lines += line(d, h, 0, "T:" + std::to_string(n * 40 + d) + ".50 P:" + std::to_string(n + d) + " ");
            writeMonth(y, m, lines);
        }
        clock.set(local(2025, 4, 20, 18, 0, 10));
    }

    static Minute at(SkyloomDataManager& dm, int64_t k)
    {
        QMutexLocker locker(&dm.lock());
        const MinuteSample& s = dm.getSampleByIndex(k);
        return {s.temperature_C, s.total_rain_in_mm, s.validation, s.time_of_sample};
    }
};

// Past the budget the least recently read months are released and read back
// from their files: a walk over every month in both directions reads what a
// store that keeps every month reads, and so do the store's own walks.
TEST_F(MonthCacheBudget, AWalkOverEveryMonthReadsTheSameWithinTheBudget)
{
    std::vector<Minute> expected;
    MinMaxRecord expectedRange;
    double expectedRain;
    int64_t oldest;
    {
        SkyloomDataManager all;
        all.setMonthArrayBudget(1000);
        all.init(0);
        oldest = all.sampleCache().start_index;
        for (int64_t k = 0; k <= oldest; ++k)
            expected.push_back(at(all, k));
        EXPECT_EQ(all.monthArraysHeld(), 16);
        expectedRange = all.initMinMaxOverPeriodInHours(double(oldest) / 60, 0, false, false, false);
        expectedRain = all.getTotalPrecipitationOverPeriodUnconverted(double(oldest) / 60, 0, false);
    }
    ASSERT_GT(oldest, 15 * 40000);

    SkyloomDataManager dm;
    dm.init(0);
    EXPECT_EQ(dm.monthArrayBudget(), SkyloomDataManager::kMonthArrayBudget);
    dm.setMonthArrayBudget(3);
    for (int64_t k = oldest; k >= 0; --k) {
        ASSERT_EQ(at(dm, k), expected[size_t(k)]) << k;
        ASSERT_LE(dm.monthArraysHeld(), 3) << k;
    }
    for (int64_t k = 0; k <= oldest; k += 97) {
        ASSERT_EQ(at(dm, k), expected[size_t(k)]) << k;
        ASSERT_LE(dm.monthArraysHeld(), 3) << k;
    }
    const MinMaxRecord range = dm.initMinMaxOverPeriodInHours(double(oldest) / 60, 0, false, false, false);
    EXPECT_EQ(range.max_temp, expectedRange.max_temp);
    EXPECT_EQ(range.max_temp_index, expectedRange.max_temp_index);
    EXPECT_EQ(range.min_temp, expectedRange.min_temp);
    EXPECT_EQ(range.min_temp_index, expectedRange.min_temp_index);
    EXPECT_EQ(dm.getTotalPrecipitationOverPeriodUnconverted(double(oldest) / 60, 0, false), expectedRain);
    EXPECT_LE(dm.monthArraysHeld(), 3);
}

// The store's walks over many months (the period extremes, rain and wind
// run) read the months the cache lacks beside it: even inside one long hold
// of the lock they leave the cache within its budget, and they give what a
// store that keeps every month gives.
TEST_F(MonthCacheBudget, WalksOverTheYearsKeepWithinTheBudgetInsideOneHold)
{
    auto walks = [](SkyloomDataManager& dm, int64_t oldest) {
        const MinMaxRecord range = dm.initMinMaxOverPeriodInHours(double(oldest) / 60, 0, false, false, false);
        WindRunData wind{};
        dm.getWindRunData(wind, oldest, 0, false);
        return std::vector<double>{range.max_temp, double(range.max_temp_index), range.min_temp,
                                   dm.getTotalPrecipitationOverPeriodUnconverted(double(oldest) / 60, 0, false),
                                   wind.windrun_buckets[0], double(wind.max_bearing)};
    };
    std::vector<double> expected;
    int64_t oldest;
    {
        SkyloomDataManager all;
        all.setMonthArrayBudget(1000);
        all.init(0);
        oldest = all.sampleCache().start_index;
        expected = walks(all, oldest);
    }
    SkyloomDataManager dm;
    dm.init(0);
    dm.setMonthArrayBudget(3);
    QMutexLocker locker(&dm.lock());
    EXPECT_EQ(walks(dm, oldest), expected);
    EXPECT_LE(dm.monthArraysHeld(), 3);
}

// A record answered to a holder of the store's lock stays in place while the
// lock is held, however many other months the holder reads; the cache goes
// back to its budget when the lock is released.
TEST_F(MonthCacheBudget, MonthsReadUnderTheLockStayUntilItIsReleased)
{
    SkyloomDataManager dm;
    dm.init(0);
    dm.setMonthArrayBudget(2);
    {
        QMutexLocker locker(&dm.lock());
        const MinuteSample& held = dm.getSampleByIndex(dm.getIndexFromDate(date(local(2024, 3, 10, 6, 0))));
        ASSERT_FLOAT_EQ(held.temperature_C, 2 * 40 + 10.5f);
        for (int n = 0; n < 16; ++n) {
            const int y = 2024 + n / 12, m = n % 12 + 1;
            dm.getSampleByIndex(dm.getIndexFromDate(date(local(y, m, 5, 6, 0))));
        }
        EXPECT_FLOAT_EQ(held.temperature_C, 2 * 40 + 10.5f);
        EXPECT_EQ(held.validation, 4);
        EXPECT_EQ(dm.monthArraysHeld(), 16);
    }
    EXPECT_EQ(dm.monthArraysHeld(), 2);
}

// A released month whose file has gone reads as empty minutes, never as the
// minutes of the month whose array it takes over.
TEST_F(MonthCacheBudget, AMonthWhoseFileWentReadsEmptyWhenReadAgain)
{
    SkyloomDataManager dm;
    dm.init(0);
    dm.setMonthArrayBudget(2);
    const int64_t march = dm.getIndexFromDate(date(local(2024, 3, 10, 6, 0)));
    const int64_t may = dm.getIndexFromDate(date(local(2024, 5, 10, 6, 0)));
    ASSERT_EQ(at(dm, march).validation, 4);
    ASSERT_EQ(at(dm, may).validation, 4);  // March is released
    ASSERT_TRUE(QFile::remove(monthPath(2024, 3)));
    const Minute again = at(dm, march);  // takes over May's array
    EXPECT_EQ(again.validation, 0);
    EXPECT_EQ(again.temperature, 0);
}
