// The driver host's stored series of a channel type (what a remote getData
// answers) against its value index by index (getChannelData), over years of
// month files.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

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

// A minute as its month file holds it: the validation code (0 for a minute
// without a line) and the rain counter (NaN for none).
struct WrittenMinute
{
    int validation = 0;
    double total = std::nan("");
};
// The minutes written, by (year x 12 + month - 1) and minute of the month.
using WrittenMonths = std::map<int, std::vector<WrittenMinute>>;

// The month files of November 2029 to February 2032: in each month the
// first two days, the 15th until 06:00 and the last day hold minutes, with
// the rain counter rising now and then and 1 mm into each month's first
// minute, reset on the 2nd, jumping 60 mm on the last day, missing now and
// then (and all of 15 June 2031), and with synthetic and void minutes among
// the real ones. The clocks go forward on 31 March 2030.
void storeRainMonths(WrittenMonths* written = nullptr)
{
    double total = 100;
    int n = 0;
    for (int year = 2029, month = 11; year < 2032 || month <= 2;) {
        const int days = LocalTime::daysInMonth(month, year);
        std::vector<WrittenMinute> minutes(size_t(days) * 1440);
        std::string text;
        text.append(MonthFile::header()).append(MonthFile::versionLine());
        for (int day : {1, 2, 15, days})
            for (int minute = 0; minute < (day == 15 ? 360 : 1440); ++minute, ++n) {
                if (n % 7 == 0)
                    total += 0.2 * (1 + n % 3);
                if (day == 1 && minute == 0)
                    total += 1;
                if (day == 2 && minute == 600)
                    total = 5;
                if (day == days && minute == 720)
                    total += 60;
                const int validation = n % 113 == 0 ? 1 : n % 89 == 0 ? 8 : 4;
                WrittenMinute& w = minutes[size_t((day - 1) * 1440 + minute)];
                w.validation = validation;
                char line[96];
                if (n % 41 == 0 || (year == 2031 && month == 6 && day == 15)) {
                    std::snprintf(line, sizeof line, "t:%02d%02d%02d T:10.00 V:%d \n", day, minute / 60, minute % 60,
                                  validation);
                } else {
                    std::snprintf(line, sizeof line, "t:%02d%02d%02d T:10.00 P:%.2f V:%d \n", day, minute / 60,
                                  minute % 60, total, validation);
                    w.total = std::round(total * 100) / 100;
                }
                text += line;
            }
        if (written)
            (*written)[year * 12 + month - 1] = std::move(minutes);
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
        storeRainMonths(&written);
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
    WrittenMonths written;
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

// Daily rain against the month files' own lines: at a minute, the rises of
// the counter's real readings from the minute before the day's first up to
// it (a fall or a jump of 50 mm adding nothing); none for a minute without a
// sample or a day without a reading of its own counter up to it. On the
// first of every month, older ones too, the rise into the day's first minute
// counts, and the extra index before an older month's first minute answers
// that minute's value, as every other quantity does there.
TEST_F(ChannelSeries, DailyRainAtAMonthsEdgeFollowsTheMonthFiles)
{
    // The day's rain at minute `minute` of day `day` by the lines written.
    auto expected = [&](int year, int month, int day, int minute) -> double {
        const std::vector<WrittenMinute>& days = written.at(year * 12 + month - 1);
        const WrittenMinute& at = days[size_t((day - 1) * 1440 + minute)];
        if (at.validation != 4 && at.validation != 1)
            return -10000.0;
        // The counter's starting point: 23:59 of the day before.
        const WrittenMinute* before = nullptr;
        if (day > 1) {
            before = &days[size_t((day - 1) * 1440 - 1)];
        } else if (const auto older = written.find(year * 12 + month - 2); older != written.end()) {
            before = &older->second.back();
        }
        double previous = before && before->validation == 4 ? before->total : std::nan("");
        double rain = 0;
        bool read = false;
        for (int m = 0; m <= minute; ++m) {
            const WrittenMinute& w = days[size_t((day - 1) * 1440 + m)];
            if (w.validation != 4 || std::isnan(w.total))
                continue;
            read = true;
            const double rise = w.total - previous;
            if (rise > 0 && rise < 50)
                rain += rise;
            previous = w.total;
        }
        return read ? rain : -10000.0;
    };
    struct Asked
    {
        int year, month, day, minute;
        bool extra;  // the extra index before the month's first minute
    };
    std::vector<Asked> asked;
    for (int year = 2029, month = 11; year < 2032 || month <= 2;) {
        const int days = LocalTime::daysInMonth(month, year);
        // The first of every month but the oldest, whose first minutes lie
        // beyond the oldest index the store serves; the extra index of every
        // month but the current one.
        if (!(year == 2029 && month == 11)) {
            for (int minute : {0, 1, 2, 59, 600, 1439})
                asked.push_back({year, month, 1, minute, false});
            if (!(year == 2032 && month == 2))
                asked.push_back({year, month, 1, 0, true});
        }
        for (int minute : {0, 700, 1439})
            asked.push_back({year, month, days, minute, false});
        if (++month == 13) {
            month = 1;
            ++year;
        }
    }
    std::vector<qint64> indexes;
    for (const Asked& a : asked)
        indexes.push_back(store.getIndexFromDate(QDateTime::fromMSecsSinceEpoch(
                              qint64(LocalTime::join(a.year, a.month, a.day, a.minute / 60, a.minute % 60) * 1000)))
                          + (a.extra ? 1 : 0));
    const std::vector<double> series = host->getChannelSeries(kChannelDailyRain, indexes);
    ASSERT_EQ(series.size(), asked.size());
    int rainyFirsts = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        const Asked& a = asked[i];
        SCOPED_TRACE(testing::Message() << a.year << "-" << a.month << "-" << a.day << " minute " << a.minute
                                        << (a.extra ? " (extra index)" : "") << ", index " << indexes[i]);
        const double want = expected(a.year, a.month, a.day, a.minute);
        EXPECT_NEAR(series[i], want, 1e-6);
        EXPECT_NEAR(host->getChannelData(kChannelDailyRain, indexes[i]), want, 1e-6);
        rainyFirsts += a.day == 1 && a.minute == 0 && want >= 1;
    }
    // The rise into the first minute is there to count in most months.
    EXPECT_GT(rainyFirsts, 20);
}

// A series asked again goes on from where the hours of the days it walked
// before left off: it still answers the value at each index, at other
// minutes of those days too, and not from before an edit of an old month.
TEST_F(ChannelSeries, DailyRainAskedAgainFollowsTheStoredMinutes)
{
    auto indexOf = [&](int month, int minute) {
        return store.getIndexFromDate(QDateTime::fromMSecsSinceEpoch(
            qint64(LocalTime::join(month == 12 ? 2029 : 2030, month, 1, 0, minute) * 1000)));
    };
    // Minutes every so often back to the oldest and on 1 December 2029, each
    // ask at other minutes than the one before.
    auto asked = [&](qint64 from, qint64 step, std::initializer_list<int> december) {
        std::vector<qint64> indexes;
        for (qint64 k = from; k <= store.getOldestIndex(); k += step)
            indexes.push_back(k);
        for (int minute : december)
            indexes.push_back(indexOf(12, minute));
        return indexes;
    };
    const std::vector<qint64> first = asked(0, 211, {720, 1380});
    const std::vector<qint64> second = asked(97, 173, {720});
    const std::vector<qint64> third = asked(31, 199, {1080});
    const std::vector<double> before = host->getChannelSeries(kChannelDailyRain, first);

    // The counter of 00:30 on 1 December 2029 reads 3 mm more; then a
    // minute of May 2030 is saved as it was, which leaves December to its
    // file again.
    const std::vector<WrittenMinute>& december = written.at(2029 * 12 + 11);
    ASSERT_EQ(december[30].validation, 4);
    ASSERT_FALSE(std::isnan(december[30].total));
    auto edit = [&](int year, int month, int minute, double total) {
        SampleSlot s;
        s.validation = 4;
        s.setTime(LocalTime::join(year, month, 1, minute / 60, minute % 60));
        s.set(SampleKey::Temperature, 10);
        s.set(SampleKey::TotalRain, float(total));
        ASSERT_TRUE(store.setSampleByDateSearch(s.time_of_sample, s, 1));
    };
    edit(2029, 12, 30, december[30].total + 3);
    const WrittenMinute& may = written.at(2030 * 12 + 4)[30];
    edit(2030, 5, 30, may.total);

    const std::vector<double> after[] = {host->getChannelSeries(kChannelDailyRain, second),
                                         host->getChannelSeries(kChannelDailyRain, third)};
    int place = 0;
    for (const auto& [indexes, series] : {std::pair(&second, &after[0]), std::pair(&third, &after[1])}) {
        SCOPED_TRACE(place++);
        ASSERT_EQ(series->size(), indexes->size());
        for (size_t i = 0; i < indexes->size(); ++i)
            ASSERT_EQ((*series)[i], host->getChannelData(kChannelDailyRain, (*indexes)[i]))
                << "index " << (*indexes)[i] << " " << store.getDateAtIndexAsString((*indexes)[i]).toStdString();
    }
    // Noon of 1 December counts the 3 mm (less the rise after 00:30 that
    // the edit made a fall).
    EXPECT_GT(after[0].back(), before[before.size() - 2] + 2);
}
