/*
 * Checks that filling the archive adds months only where no data is stored. The test lays out six
 * years of month files with gaps, starts a store in June 2025 with an unsaved edit and runs the
 * command. It then compares the old files byte for byte, reads the new ones back minute by minute
 * and looks at what became of the loaded month.
 */
#include "ValuesTestSupport.h"

#include <set>

namespace {
// A file that can't be opened gives an empty array, so a kept month that vanished fails the
// comparison with `keptBytes`.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Every month of 1999-2004 holds data already but for December 2003, February
// 2004 and March 2004 (whose clocks go forward on the 28th); July 2001 exists
// only as a predecessor's file.
TEST_F(ValuesTest, TestArchiveWritesOnlyTheMissingMonthsWithRealTimes)
{
    const std::set<std::pair<int, int>> missing{{2003, 12}, {2004, 2}, {2004, 3}};
    const std::string kept = line(1, 0, 0, "T:7.00 ");
    for (int y = 1999; y <= 2004; ++y)
        for (int m = 1; m <= 12; ++m)
            if (!missing.count({y, m}) && !(y == 2001 && m == 7))
                writeMonth(y, m, kept);
    // The loop above has made the 2001 folder; opening a file for writing makes none.
    const QString predecessor = yearFolder(2001) + "/7_PVX_Data.pvx";
    {
        QFile f(predecessor);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the predecessor's July");
    }
    // The kept files hold the same text, as a line names no month or year, so one copy serves for
    // them all.
    const QByteArray keptBytes = contents(monthPath(1999, 1));

    RecordingStoreHost host;
    const QStringList& log = host.log;
    clock.set(local(2025, 6, 10, 12, 0, 30));
    SkyloomDataManager dm;
    dm.setHost(&host, nullptr);
    dm.init(0);
    // An unsaved change of the loaded month survives the command.
    SampleSlot edit;
    edit.validation = SampleValidation::Real;
    edit.setTime(local(2025, 6, 10, 11, 0));
    edit.set(SampleKey::Temperature, 21);
    ASSERT_TRUE(dm.setSampleByDate(date(local(2025, 6, 10, 11, 0)), edit));

    dm.generateDebugArchive();

    const Defaults& settings = Defaults::sharedInstance();
    EXPECT_EQ(settings.stringForKey("Location1"), "Debug Location 1");
    EXPECT_TRUE(settings.boolForKey("Location1InUse"));
    EXPECT_EQ(settings.stringForKey("Location1_URL1"), "No URL");
    EXPECT_EQ(settings.stringForKey("Location1decoderName1"), "No Decoder");
    for (int y = 1999; y <= 2004; ++y)
        EXPECT_TRUE(log.contains(QStringLiteral("Created test data for year %1, location 1").arg(y))) << y;

    for (int y = 1999; y <= 2004; ++y) {
        for (int m = 1; m <= 12; ++m) {
            if (!missing.count({y, m}) && !(y == 2001 && m == 7)) {
                EXPECT_EQ(contents(monthPath(y, m)), keptBytes) << y << "/" << m;
            }
        }
    }
    EXPECT_EQ(contents(predecessor), "the predecessor's July");
    EXPECT_FALSE(QFile::exists(monthPath(2001, 7)));

    for (const auto& [y, m] : missing) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(QFile::exists(monthPath(y, m) + ".hrs"));
        MonthData back;
        ASSERT_EQ(MonthFile::read(monthPath(y, m), m, y, back), MonthFile::Status::Ok);
        int64_t lines = 0;
        for (int64_t k = 0; k < back.number_of_samples; ++k) {
            const SampleSlot& s = back.sampleArray[size_t(k)];
            // Slot k is minute k of the month on a clock that never shifts: k = 1500 is day 2,
            // 01:00.
            const int day = int(k / 1440) + 1, hour = int(k % 1440) / 60, minute = int(k % 60);
            const double t = local(y, m, day, hour, minute);
            // An hour the clocks skip doesn't survive join and split: 01:30 on 28 March 2004 comes
            // back with another hour.
            if (LocalTime::split(t).hour != hour) {
                EXPECT_NE(s.validation, SampleValidation::Real) << k; // skipped by the clocks
                continue;
            }
            ++lines;
            ASSERT_EQ(s.validation, SampleValidation::Real) << k;
            ASSERT_EQ(s.time_of_sample, t) << k;
            ASSERT_EQ(s.values[SampleKey::Temperature], 0) << k;
        }
        EXPECT_EQ(MonthFile::countEntriesInFile(monthPath(y, m)), lines);
    }
    EXPECT_EQ(MonthFile::countEntriesInFile(monthPath(2003, 12)), 44640);
    // 31 days of 1440 minutes make 44640; March loses the skipped hour.
    EXPECT_EQ(MonthFile::countEntriesInFile(monthPath(2004, 3)), 44640 - 60);

    EXPECT_EQ(dm.lastYearLoaded(), 2025);
    EXPECT_EQ(dm.lastMonthLoaded(), 6);
    MonthData june;
    // June is read from disk, so the edit must have been saved, not just kept in memory. 11:00 on
    // the 10th is slot 9 * 1440 + 660 = 13620.
    ASSERT_EQ(MonthFile::read(monthPath(2025, 6), 6, 2025, june), MonthFile::Status::Ok);
    EXPECT_EQ(june.sampleArray[size_t(9 * 1440 + 11 * 60)].values[SampleKey::Temperature], 21);
}
