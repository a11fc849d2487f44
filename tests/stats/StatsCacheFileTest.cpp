// The cache file of the older months' hourly statistics: a load from it gives
// what the hourly files give, a newer hourly file is read instead, and a
// damaged cache file is ignored and written anew.
#include "StatsFixture.h"

#include "platform/Paths.h"
#include "stats/HourlyStatsCacheFile.h"
#include "store/HourlyStatsFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using namespace StatsFixture;

namespace {

// Adds to the statistics fixture what the three tests share: reload() makes the cache write its
// file and load again, dayItems() takes the figures a load ended up with, and
// overwriteKeepingTime() changes a file's contents without its date giving that away.
class StatsCacheFile : public StatsTest
{
protected:
    static QString cacheFile() { return Paths::locationFolder() + QStringLiteral("/HourlyStats.cache"); }
    // A load, the end of the cache file it writes (a cache waits for its
    // writer when it goes), and a load after it.
    void reload()
    {
        cache.reset();
        makeCache();
        cache.reset();
        makeCache();
    }
    // Every item of the day records of the fixture's days.
    std::vector<DailyStatsItem> dayItems()
    {
        // Each day gets a fresh record, so a day the cache does not fill adds a record's initial
        // items instead of the day before's. All of January is asked for, though the fixture
        // stores only the morning of the 1st.
        std::vector<DailyStatsItem> out;
        for (const Month& m : kMonths)
            for (int d = 1; d <= LocalTime::daysInMonth(m.month, m.year); ++d) {
                DailyStatsRecord r;
                cache->getDailyStatsAtIndex(indexOf(at(m.year, m.month, d)), &r);
                out.insert(out.end(), std::begin(r.items), std::end(r.items));
            }
        return out;
    }
    static bool same(const std::vector<DailyStatsItem>& a, const std::vector<DailyStatsItem>& b)
    {
        // Given both ends of both lists, std::equal also answers false when the lengths differ.
        // The figures are compared exactly, without a tolerance.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DailyStatsItem& x, const DailyStatsItem& y) {
            return x.max == y.max && x.min == y.min && x.average == y.average && x.minute_of_max == y.minute_of_max
                && x.minute_of_min == y.minute_of_min;
        });
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened gives the same empty bytes as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces a file's bytes and keeps its modification time.
    static void overwriteKeepingTime(const QString& path, const QByteArray& bytes)
    {
        // The time is taken before the file is opened, as truncating and writing would change it.
        const QDateTime modified = QFileInfo(path).lastModified();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    std::vector<HourlyStatsCacheFile::Month> monthsInCacheFile()
    {
        const QByteArray bytes = read(cacheFile());
        std::vector<HourlyStatsCacheFile::Month> months;
        HourlyStatsCacheFile::readIndex(bytes.constData(), bytes.size(), months, 600);
        return months;
    }
};

} // namespace

TEST_F(StatsCacheFile, OlderMonthsComeFromItAsFromTheirHourlyFiles)
{
    reload();
    ASSERT_TRUE(QFileInfo::exists(cacheFile()));
    EXPECT_EQ(monthsInCacheFile().size(), 3u);  // October to December; January is the current month
    QFile::remove(cacheFile());
    reload();
    const std::vector<DailyStatsItem> fromText = dayItems();

    // October's hourly file made unreadable with its size and time kept: only
    // a load from the cache file still has October.
    const QString october = store->getNewPathForYear(2025, 10, false) + QStringLiteral(".hrs");
    // The argument is built before the call truncates the file, so its size is still that of the
    // real file.
    overwriteKeepingTime(october, QByteArray(read(october).size(), 'x'));
    reload();
    EXPECT_TRUE(same(dayItems(), fromText));
    // Equal figures alone would not show that the hourly file was left unread: a corrupt one is
    // renamed to .bad and its month rebuilt from the month's data, which would give the same
    // figures.
    EXPECT_FALSE(QFileInfo::exists(october + QStringLiteral(".bad")));
}

TEST_F(StatsCacheFile, ANewerHourlyFileIsReadAndTheCacheFileWrittenAnew)
{
    reload();
    const QString november = store->getNewPathForYear(2025, 11, false) + QStringLiteral(".hrs");
    // A copy, as months() hands out data shared by the tests of this process.
    MonthData changed = months().at(202511);
    for (SampleSlot& s : changed.sampleArray)
        if (s.has(SampleKey::Temperature))
            s.set(SampleKey::Temperature, 33.25f);
    {
        // The block closes the file before the reload, so the load finds all of its bytes.
        QFile f(november);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(HourlyStatsFile::compose(changed)));
        // A rewrite soon after the first could carry the same time, so the time is set a minute
        // ahead.
        ASSERT_TRUE(f.setFileTime(QFileInfo(november).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    }
    reload();
    DailyStatsRecord r;
    ASSERT_TRUE(cache->getDailyStatsAtIndex(indexOf(at(2025, 11, 12)), &r));
    // The month's data file still holds the fixture's temperatures, below 17 in November, so 33.25
    // can only come from the changed hourly file.
    EXPECT_FLOAT_EQ(r.items[StatsItem::kTemperature].max, 33.25f);
    const auto noted = monthsInCacheFile();
    ASSERT_EQ(noted.size(), 3u);
    for (const HourlyStatsCacheFile::Month& m : noted) {
        if (m.month == 11) {
            EXPECT_EQ(m.fileModifiedMs, QFileInfo(november).lastModified().toMSecsSinceEpoch());
        }
    }
}

TEST_F(StatsCacheFile, ADamagedCacheFileIsIgnoredAndWrittenAnew)
{
    reload();
    const QByteArray good = read(cacheFile());
    // Ends the test here if the cache file is missing or tiny, as the lambdas below write at their
    // offsets without checking the size.
    ASSERT_GT(good.size(), 1000);
    const std::vector<DailyStatsItem> expected = dayItems();
    const qsizetype firstHour = HourlyStatsCacheFile::kHeaderBytes + HourlyStatsCacheFile::kMonthHeaderBytes;
    auto withFloat = [&](qsizetype at, float v) {
        // The copy shares its bytes with good until data() detaches it, so each case damages a
        // copy of its own and good stays whole.
        QByteArray b = good;
        std::memcpy(b.data() + at, &v, sizeof v);
        return b;
    };
    auto withShort = [&](qsizetype at, int16_t v) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &v, sizeof v);
        return b;
    };
    auto withInt = [&](qsizetype at, int32_t v) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &v, sizeof v);
        return b;
    };
    // Each case but the cut and empty ones changes a single field. The file holds three months, so
    // a count of 4 is one too many, and a minute of 60 is one past the last of an hour.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short in the hours", good.left(good.size() / 2)},
        {"cut short in the header", good.left(10)},
        {"another layout", withInt(8, 2)},
        {"more months than it holds", withInt(20, 4)},
        {"a month 13", withInt(HourlyStatsCacheFile::kHeaderBytes + 4, 13)},
        {"a value that is not a number", withFloat(firstHour, std::numeric_limits<float>::quiet_NaN())},
        {"an infinite value", withFloat(firstHour + 4, std::numeric_limits<float>::infinity())},
        {"minute 60", withShort(firstHour + 12, 60)},
        {"nothing", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the old time kept, only the contents can tell the load that the file is damaged.
        overwriteKeepingTime(cacheFile(), c.bytes);
        reload();
        EXPECT_TRUE(same(dayItems(), expected));
        // Byte for byte the same, which also needs the writer to give equal bytes for equal
        // months. Each case thus leaves a whole file behind for the next.
        EXPECT_EQ(read(cacheFile()), good);
    }
}
