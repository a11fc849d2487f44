// The driver host's stored series of a channel type (what a remote getData
// answers) against its value index by index (getChannelData), over years of
// month files.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <cstdio>

#include "StationTestSupport.h"
#include "platform/Clock.h"
#include "station/StationPlugInManager.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "support/StoredMinutes.h"

using namespace StationTest;

namespace {

struct StoreContext : RecordingStationContext
{
    SkyloomDataManager* dataManager() override { return store; }
    qint64 oldestIndex() override { return store ? store->getOldestIndex() : -1; }
    SkyloomDataManager* store = nullptr;
};

// The month files of November 2029 to February 2032: in each month the
// first two days, the 15th until 06:00 and the last day hold minutes, with
// the rain counter rising now and then, reset on the 2nd, jumping 60 mm on
// the last day, missing now and then (and all of 15 June 2031), and with
// synthetic and void minutes among the real ones. The clocks go forward
// on 31 March 2030.
void storeRainMonths()
{
    double total = 100;
    int n = 0;
    for (int year = 2029, month = 11; year < 2032 || month <= 2;) {
        const int days = LocalTime::daysInMonth(month, year);
        std::string text;
        text.append(MonthFile::header()).append(MonthFile::versionLine());
        for (int day : {1, 2, 15, days})
            for (int minute = 0; minute < (day == 15 ? 360 : 1440); ++minute, ++n) {
                if (n % 7 == 0)
                    total += 0.2 * (1 + n % 3);
                if (day == 2 && minute == 600)
                    total = 5;
                if (day == days && minute == 720)
                    total += 60;
                const int validation = n % 113 == 0 ? 1 : n % 89 == 0 ? 8 : 4;
                char line[96];
                if (n % 41 == 0 || (year == 2031 && month == 6 && day == 15))
                    std::snprintf(line, sizeof line, "t:%02d%02d%02d T:10.00 V:%d \n", day, minute / 60, minute % 60,
                                  validation);
                else
                    std::snprintf(line, sizeof line, "t:%02d%02d%02d T:10.00 P:%.2f V:%d \n", day, minute / 60,
                                  minute % 60, total, validation);
                text += line;
            }
        const QString path = Paths::locationFolder() + QStringLiteral("/%1/%2_SkyloomData.slm").arg(year).arg(month);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
        if (++month == 13) {
            month = 1;
            ++year;
        }
    }
}

}  // namespace

class ChannelSeries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setCurrent(&clock);
        storeRainMonths();
        ASSERT_TRUE(store.init(0));
        ctx.store = &store;
        const QString folder = dir.path() + QStringLiteral("/plugins");
        ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
        host = std::make_unique<StationPlugInManager>(&ctx, QStringList{folder});
        const QString fixturePath = dir.path() + QStringLiteral("/fixture.json");
        writeJson(fixturePath, fixture({1, kChannelDailyRain}, {10, 2}));
        ASSERT_TRUE(host->connectToStation(QStringLiteral("Scripted Station"), fixturePath, QString()));
        ASSERT_TRUE(host->startThread(QStringLiteral("Scripted Station")));
        ASSERT_TRUE(waitFor([&] { return host->channelExists(1) && host->channelExists(kChannelDailyRain); }));
    }
    void TearDown() override
    {
        host.reset();
        Clock::setCurrent(nullptr);
    }

    FakeClock clock{LocalTime::join(2032, 2, 29, 23, 59, 30)};
    SkyloomDataManager store;
    QTemporaryDir dir;
    StoreContext ctx;
    std::unique_ptr<StationPlugInManager> host;
};

// A long series equals the value at each index, for a stored quantity and
// for the daily rain counted from the day's minutes.
TEST_F(ChannelSeries, DailyRainOverYearsEqualsItsValueAtEachIndex)
{
    auto indexOf = [&](int year, int month, int day, int minute = 0) {
        return store.getIndexFromDate(
            QDateTime::fromMSecsSinceEpoch(qint64(LocalTime::join(year, month, day, 0, minute) * 1000)));
    };
    // Every 211th minute back to the oldest, the minutes around the first of
    // each month (where the store's index rule counts a month's first minute
    // twice) and the morning without a rain reading.
    std::vector<qint64> indexes;
    for (qint64 k = 0; k <= store.getOldestIndex() + 5; k += 211)
        indexes.push_back(k);
    for (int year = 2029, month = 11; year < 2032 || month <= 2;) {
        const qint64 first = indexOf(year, month, 1);
        for (qint64 k = first - 3; k <= first + 3; ++k)
            indexes.push_back(k);
        if (++month == 13) {
            month = 1;
            ++year;
        }
    }
    for (int minute = 0; minute < 400; minute += 20)
        indexes.push_back(indexOf(2031, 6, 15, minute));
    // Both series before any value: the months they read are those only
    // their files hold, which a value at an index brings into the cache.
    const ChannelType types[] = {ChannelType(1), ChannelType(kChannelDailyRain)};
    const std::vector<double> both[] = {host->getChannelSeries(types[0], indexes),
                                        host->getChannelSeries(types[1], indexes)};
    for (int t = 0; t < 2; ++t) {
        const ChannelType type = types[t];
        const std::vector<double>& series = both[t];
        SCOPED_TRACE(type);
        ASSERT_EQ(series.size(), indexes.size());
        int rainy = 0;
        for (size_t i = 0; i < indexes.size(); ++i) {
            const double one = host->getChannelData(type, indexes[i]);
            ASSERT_EQ(series[i], one) << "index " << indexes[i] << " "
                                      << store.getDateAtIndexAsString(indexes[i]).toStdString();
            rainy += one > 0;
        }
        // The minutes asked hold readings: the comparison is not of missing
        // values alone.
        EXPECT_GT(rainy, 300);
    }
}

// The oldest stored minute holds a reading: a series reaching it includes
// it, and nothing beyond it.
TEST_F(ChannelSeries, TheOldestStoredMinuteIsInTheSeries)
{
    const qint64 oldest = store.getOldestIndex();
    ASSERT_GT(oldest, 0);
    const std::vector<double> series = host->getChannelSeries(1, {oldest - 1, oldest, oldest + 1});
    EXPECT_EQ(series, (std::vector<double>{10.0, 10.0, -10000.0}));
}
