/*
 * Exercises the minute sample store end to end: addressing minutes by index and date, writing and
 * editing samples, converting older month files, filling missing months and reading converted
 * values. Most tests put month files on disk, set the fake clock, then build a manager and call
 * init(0), which loads the files and ties index 0 to the newest minute; larger indices run back in
 * time. Results are checked through the manager's getters and often by reading the month file
 * again. The clock and the location folder are shared by the cases of a test, so looping tests
 * clear the folder or move to another month.
 */
#include "StoreTestSupport.h"

#include "platform/PropertyList.h"
#include "weather/DataSelector.h"
#include "store/SkyloomDataManager.h"

#include <QDirIterator>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {
// Subtracted from a Unix time to give seconds counted from the start of 2001 UTC, the scale used
// by the older month files and by synthValidFrom.
constexpr double k2001 = 978307200.0;

// Every month data file below the location folder, as (year, month).
std::set<std::pair<int, int>> monthFiles()
{
    std::set<std::pair<int, int>> found;
    // Subdirectories is needed because the month files lie in year folders below the location
    // folder. The pattern must match the whole name, so files with a further ending are not
    // counted.
    QDirIterator it(Paths::locationFolder(), {"*_SkyloomData.slm"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        // The year comes from the folder and the month from the digits before the first
        // underscore: 3_SkyloomData.slm in folder 2025 gives (2025, 3). A name without a number
        // there would give 0 and so fail the comparison.
        found.insert({fi.dir().dirName().toInt(), fi.fileName().section('_', 0, 0).toInt()});
    }
    return found;
}
} // namespace

// Fixture that adds one shared check to the common store set-up. The check is static because it
// needs only the manager passed in.
class SampleStore : public StoreTest
{
protected:
    // Reads index k and checks that it is the stored minute at `t` with
    // temperature `temp`, and that the store dates index k as that minute.
    static void expectMinute(SkyloomDataManager& dm, int64_t k, double t, float temp)
    {
        // Puts the index into any failure message, since many calls share these lines.
        SCOPED_TRACE(k);
        const MinuteSample& s = dm.getSampleByIndex(k);
        // Code 4 is a real reading. A filled copy (16) of the right temperature would fail here,
        // so callers must name minutes that were written to a file.
        EXPECT_EQ(s.validation, 4);
        EXPECT_EQ(s.time_of_sample, t);
        EXPECT_FLOAT_EQ(s.temperature_C, temp);
        EXPECT_EQ(dm.getDateFromIndex(k), date(t));
    }
};

// Fixes the index arithmetic over four months. Index 0 is 3 March 10:05, and the first and last
// minutes of the months are sampled so that an error of one at a month boundary shows.
TEST_F(SampleStore, WorkedExampleOfTheSampleIndex)
{
    writeMonth(2025, 3, line(3, 10, 5, "T:1.00 ") + line(1, 0, 0, "T:2.00 "));
    writeMonth(2025, 2, line(1, 0, 0, "T:4.00 ") + line(28, 23, 59, "T:3.00 "));
    writeMonth(2025, 1, line(1, 0, 0, "T:6.00 ") + line(31, 23, 59, "T:5.00 "));
    writeMonth(2024, 12, line(31, 23, 59, "T:7.00 "));
    clock.set(local(2025, 3, 3, 10, 5, 20));
    SkyloomDataManager dm;
    dm.init(0);

    expectMinute(dm, 0, local(2025, 3, 3, 10, 5), 1);
    // Midnight of 1 March is two whole days and 605 minutes back: 2 * 1440 + 605 = 3485. The
    // current month has no repeated start, so 3486 is already 28 February 23:59.
    expectMinute(dm, 3485, local(2025, 3, 1), 2);
    expectMinute(dm, 3486, local(2025, 2, 28, 23, 59), 3);
    expectMinute(dm, 43805, local(2025, 2, 1), 4);
    // The first minute of an earlier month takes two indices. February's 28 * 1440 = 40320 minutes
    // run from 3486 to 43805, and 43806 repeats 1 February 00:00. Index differences across such a
    // month are therefore one larger than the minutes between the dates.
    expectMinute(dm, 43806, local(2025, 2, 1), 4);
    expectMinute(dm, 43807, local(2025, 1, 31, 23, 59), 5);
    expectMinute(dm, 88446, local(2025, 1, 1), 6);
    expectMinute(dm, 88447, local(2025, 1, 1), 6);
    expectMinute(dm, 88448, local(2024, 12, 31, 23, 59), 7);
    EXPECT_EQ(dm.getSampleByIndex(3484).validation, 16); // 1 March 00:01, filled from 00:00

    // The way back from a date must count the repeated slot too: 31 January 23:59 is 43806 minutes
    // before index 0, plus one for February's repeat, which gives 43807.
    EXPECT_EQ(dm.getIndexFromDate(date(local(2025, 1, 31, 23, 59))), 43807);
    EXPECT_EQ(dm.getSample(date(local(2025, 1, 31, 23, 59))).temperature_C, 5);
    // The start of a day is its minute 00:01, not 00:00: for 1 March that is 3484, one below the
    // index of midnight.
    EXPECT_EQ(dm.getStartOfDayIndexFromdate(date(local(2025, 3, 1, 18, 0))), 3484);

    // December is the oldest month held: its start repeats its minute 0, beyond it is void.
    const int64_t decStart = 88448 + 31 * 1440;
    // Here 88448 + 44640 = 93088, the repeat slot of 1 December 00:00 and the last index that
    // belongs to a month.
    EXPECT_EQ(dm.sampleCache().start_index, decStart);
    // The oldest index reported stays 99 short of the cache's start: 93089 - 100 = 92989.
    EXPECT_EQ(dm.getOldestIndex(), decStart + 1 - 100);
    // Compares addresses, not contents: an index past either end must return the one shared void
    // record, which callers can recognise by identity.
    EXPECT_EQ(&dm.getSampleByIndex(decStart + 1), &dm.voidSample());
    EXPECT_EQ(&dm.getSampleByIndex(-1), &dm.voidSample());
    EXPECT_EQ(dm.getSampleByIndex(decStart).time_of_sample, 0); // minute 0 of December, never sampled
    // The oldest minute holding a reading is the last of December, not the
    // empty days before it that the oldest month file spans.
    EXPECT_EQ(dm.firstHeldIndex(), 88448);
}

// An index counts wall clock minutes, not elapsed ones. From 00:30 to 12:00 is 690 on both change
// days, although 630 minutes really pass in spring and 750 in autumn. The third case looks up a
// winter date while summer time is in force.
TEST_F(SampleStore, IndexAndDateAcrossDaylightSaving)
{
    struct Case
    {
        const char* name;
        int year, month;
        std::string lines;
        double now, sampleTime;
        int64_t index; // -1: only check that the index reads the minute
    };
    const Case cases[] = {
        {"spring forward", 2025, 3, line(30, 0, 30, "T:8.00 "), local(2025, 3, 30, 12, 0), local(2025, 3, 30, 0, 30),
         690},
        {"fall back", 2025, 10, line(26, 0, 30, "T:8.00 "), local(2025, 10, 26, 12, 0), local(2025, 10, 26, 0, 30),
         690},
        {"summer date of a winter month", 2025, 1, line(10, 12, 0, "T:8.00 "), local(2025, 7, 15, 12, 0),
         local(2025, 1, 10, 12, 0), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the months of the previous case; otherwise they would be loaded as well and
        // could change what the manager holds.
        QDir(Paths::locationFolder()).removeRecursively();
        writeMonth(c.year, c.month, c.lines);
        clock.set(c.now);
        SkyloomDataManager dm;
        dm.init(0);
        const int64_t k = dm.getIndexFromDate(date(c.sampleTime));
        if (c.index >= 0) {
            EXPECT_EQ(k, c.index);
        }
        expectMinute(dm, k, c.sampleTime, 8);
        const MinuteSample& byDate = dm.getSample(date(c.sampleTime));
        EXPECT_EQ(byDate.time_of_sample, c.sampleTime);
    }
}

// Index 0 stays on the minute of the latest update while the clock moves
// on: a date and its index name the same minute both ways.
TEST_F(SampleStore, DateOfAnIndexIsTheMinuteThatIndexReads)
{
    writeMonth(2025, 6, line(3, 10, 5));
    clock.set(local(2025, 6, 3, 10, 5, 10));
    SkyloomDataManager dm;
    dm.init(0);
    // Moves the clock 2 minutes 30 seconds on without storing a sample. Index 0 must stay at
    // 10:05, so 10:03 is still index 2 and not 4.
    clock.set(local(2025, 6, 3, 10, 7, 40));
    EXPECT_EQ(dm.getIndexFromDate(date(local(2025, 6, 3, 10, 3))), 2);
    // A date newer than index 0 is held at 0 instead of giving a negative index, here -2.
    EXPECT_EQ(dm.getIndexFromDate(date(local(2025, 6, 3, 10, 7, 0))), 0);
    EXPECT_EQ(dm.getDateFromIndex(2), date(local(2025, 6, 3, 10, 3)));
    // The minute of the day: 10 * 60 + 3 = 603.
    EXPECT_EQ(dm.getIndexModDay(2), 603);
    EXPECT_EQ(dm.getDateAtIndexAsStringISO(2), "2025-06-03T10:03:00");
    EXPECT_EQ(dm.getDateAtIndexAsStringISOHoursOnly(2), "2025-06-03T10");
    EXPECT_EQ(dm.getDateAtIndexAsString(2), "03-Jun-2025 at 10:03");
}

TEST_F(SampleStore, NewSamplesBackFillAndShiftAcrossAMonthEnd)
{
    writeMonth(2025, 4, line(30, 23, 58, "T:1.00 ") + line(30, 23, 59, "T:3.00 "));
    clock.set(local(2025, 4, 30, 23, 59, 10));
    SkyloomDataManager dm;
    dm.init(0);

    // Stores one real sample as a live update would: the clock goes to just after the sample, the
    // current month is loaded so that a new month has its slots, and then the slot is written. The
    // argument a is the minute within the month, so 01:50 on the 1st is 110, and it must agree
    // with t.
    auto store = [&](double t, int64_t a, float temp) {
        clock.set(t + 5);
        dm.loadCurrentMonthData();
        SampleSlot d;
        d.validation = 4;
        d.setTime(t);
        d.set(SampleKey::Temperature, temp);
        dm.sampleCacheWrite(d, a);
        dm.setTimeOfLastGoodSample(0);
    };

    // The first sample of May takes over May's empty slot; April stays right behind it.
    store(local(2025, 5, 1), 0, 2);
    // At 1 May 00:00 the new month has a single slot, index 0. April follows from index 1 without
    // a gap or a repeated minute between them.
    expectMinute(dm, 0, local(2025, 5, 1), 2);
    expectMinute(dm, 1, local(2025, 4, 30, 23, 59), 3);
    expectMinute(dm, 2, local(2025, 4, 30, 23, 58), 1);
    // April's 30 * 1440 = 43200 minutes fill indices 1 to 43200, so 43201 is the repeat of 1 April
    // 00:00 and must carry the same time.
    EXPECT_EQ(dm.getSampleByIndex(1 + 30 * 1440).time_of_sample, dm.getSampleByIndex(30 * 1440).time_of_sample);

    // Ten minutes later: the nine minutes between are filled.
    store(local(2025, 5, 1, 0, 10), 10, 4);
    // Ten new minutes push the older samples back by ten: 1 May 00:00 moves from index 0 to 10 and
    // April's last minute from 1 to 11.
    expectMinute(dm, 0, local(2025, 5, 1, 0, 10), 4);
    for (int k = 1; k <= 9; ++k) {
        const MinuteSample& s = dm.getSampleByIndex(k);
        EXPECT_EQ(s.validation, 16);
        EXPECT_EQ(s.time_of_sample, local(2025, 5, 1, 0, 10)); // the time of the reading it copies
    }
    expectMinute(dm, 10, local(2025, 5, 1), 2);
    expectMinute(dm, 11, local(2025, 4, 30, 23, 59), 3);

    // After 100 minutes only the 62 minutes before the sample are filled.
    store(local(2025, 5, 1, 1, 50), 110, 5);
    // With 01:50 at index 0, index 62 is 00:48 and is filled, while index 63 is 00:47 and stays
    // empty. The limit keeps a long gap from being covered with copies of one reading.
    EXPECT_EQ(dm.getSampleByIndex(62).validation, 16);
    EXPECT_EQ(dm.getSampleByIndex(63).validation, 0);

    // A second sample in a minute that holds a real one changes nothing.
    store(local(2025, 5, 1, 1, 50), 110, 99);
    EXPECT_FLOAT_EQ(dm.getSampleByIndex(0).temperature_C, 5);
    EXPECT_EQ(dm.getOldestIndex(), dm.sampleCache().start_index + 1 - 100);
}

// Builds two older month files, February in binary and January in XML, each with four quarter-hour
// samples, and has init convert both.
TEST_F(SampleStore, ConvertsThePredecessorsMonthFiles)
{
    writeMonth(2025, 3, line(2, 0, 0));
    QVariantList entries;
    for (int q = 0; q < 4; ++q) {
        // Entry q stands at q * 15 minutes past midnight with temperature 1 + q, so 00:15 reads 2
        // and 00:45 reads 4. The checks after the conversion rely on this.
        QVariantMap e{{"time_of_sample", qint64(local(2025, 2, 1, 0, q * 15) - k2001)},
                      {"temperature_C", 1.0 + q},
                      {"validation", 4},
                      {"current_conditions", QStringLiteral("Fair")}};
        if (q == 1)
            e.insert("imagery_sat", QByteArray("GIF89a-picture"));
        entries << e;
    }
    const QVariantMap feb{{"number_of_samples", 4}, {"sampleArray", entries}};
    ASSERT_TRUE(PropertyList::writeFile(yearFolder(2025) + "/2_PVX_Data.pvx", feb, PropertyList::Format::Binary));
    QVariantMap jan = feb;
    QVariantList janEntries = entries;
    // The list is a separate copy, so February's entries stay as they are. toMap() also returns a
    // copy, which is why the changed map has to be assigned back to e.
    for (QVariant& e : janEntries) {
        QVariantMap m = e.toMap();
        m.remove("imagery_sat");
        // Going back 31 days turns 1 February into 1 January at the same time of day; no clock
        // change lies between them.
        m["time_of_sample"] = m["time_of_sample"].toLongLong() - qint64(31 * 86400);
        e = m;
    }
    jan["sampleArray"] = janEntries;
    ASSERT_TRUE(PropertyList::writeFile(yearFolder(2025) + "/1_PVX_Data.xml", jan, PropertyList::Format::Xml));

    // The update question is put once; "OK" goes on.
    struct Host : RecordingStoreHost
    {
        Host() : RecordingStoreHost(StoreAnswer::GoOn) {}
        // std::exchange returns the old value and sets the flag: the first call answers false,
        // later ones true. Although two months need converting, only one problem may be reported.
        bool updateQuestionPut() override { return std::exchange(put, true); }
        bool put = false;
    } host;
    clock.set(local(2025, 3, 2, 12, 0));
    SkyloomDataManager dm;
    dm.setHost(&host, nullptr);
    dm.init(0);

    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, StoreProblem::Kind::DataUpdateNeeded);
    // The picture is filed as imagery of its quarter hour, dated by it.
    const QDir imagery(Paths::locationFolder() + "/Imagery/Channel1");
    // The name holds hour, minute, day, month and two-digit year: 00:15 on 01-02-25. Only
    // February's second entry carried a picture, so exactly one file may appear.
    EXPECT_EQ(imagery.entryList(QDir::Files), QStringList{"Imagery_00_15_01_02_25_.jpg"});
    QFile picture(imagery.filePath("Imagery_00_15_01_02_25_.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), QByteArray("GIF89a-picture"));
    // The file time is one second past the quarter hour and comes from the sample, not from the
    // moment of conversion.
    EXPECT_EQ(QFileInfo(picture).lastModified(), date(local(2025, 2, 1, 0, 15, 1)));
    // The old files must be gone once converted, whichever format they had, or the next start
    // could find them again.
    for (const char* gone : {"/2_PVX_Data.pvx", "/1_PVX_Data.pvx", "/1_PVX_Data.xml"})
        EXPECT_FALSE(QFile::exists(yearFolder(2025) + gone)) << gone;
    for (int m : {1, 2}) {
        EXPECT_TRUE(QFile::exists(monthPath(2025, m) + ".hrs"));
        MonthData back;
        ASSERT_EQ(MonthFile::read(monthPath(2025, m), m, 2025, back), MonthFile::Status::Ok);
        // The array is indexed by minute of the month, so element 15 is 00:15 on the 1st, the
        // entry with q = 1. Minute 20 had no entry and comes back as a filled copy.
        EXPECT_EQ(back.sampleArray[15].validation, 4);
        EXPECT_FLOAT_EQ(back.sampleArray[15].values[SampleKey::Temperature], 2);
        EXPECT_EQ(back.sampleArray[15].conditions, "Fair");
        EXPECT_EQ(back.sampleArray[20].validation, 16);
    }
    // The converted months are addressed like every other month.
    expectMinute(dm, dm.getIndexFromDate(date(local(2025, 2, 1, 0, 45))), local(2025, 2, 1, 0, 45), 4);
    expectMinute(dm, dm.getIndexFromDate(date(local(2025, 1, 1, 0, 30))), local(2025, 1, 1, 0, 30), 3);
}

// Only the gap between the newest stored month and the current one is filled, and only when it
// spans at most twelve months. Earlier gaps stay: with January and June stored, February to May
// are not created.
TEST_F(SampleStore, FillsHolesOfUpToTwelveMonths)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> existing;
        int year, month;
        std::set<std::pair<int, int>> expected;
    };
    // April 2024 to March 2025, the twelve months to be created after a file of March 2024. A file
    // of February 2024 is thirteen months back, so there only the current month is made.
    std::set<std::pair<int, int>> aprToMar;
    for (int m = 4; m <= 12; ++m)
        aprToMar.insert({2024, m});
    for (int m = 1; m <= 3; ++m)
        aprToMar.insert({2025, m});
    const Case cases[] = {
        {"the month after the newest stored one", {{2025, 1}, {2025, 6}}, 2025, 8,
         {{2025, 1}, {2025, 6}, {2025, 7}, {2025, 8}}},
        {"a year back", {{2024, 3}}, 2025, 3, aprToMar},
        {"more than twelve months back", {{2024, 2}}, 2025, 3, {{2024, 2}, {2025, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Paths::locationFolder()).removeRecursively();
        for (const auto& [y, m] : c.existing)
            writeMonth(y, m, line(1, 0, 0));
        clock.set(local(c.year, c.month, 10, 12, 0));
        SkyloomDataManager dm;
        dm.fixUpHoles();
        auto expected = c.expected;
        // The list above holds only the created months, so the month already stored is added.
        // Comparing with a std::string compares the text and not the pointers.
        if (c.name == std::string("a year back"))
            expected.insert({2024, 3});
        EXPECT_EQ(monthFiles(), expected);
    }
}

TEST_F(SampleStore, ValuesAtAnIndex)
{
    clock.set(local(2025, 6, 3, 10, 59, 10));
    std::string lines;
    // One line for each minute from 10:00 to 10:59, so index k reads minute 59 - k and index 1 is
    // 10:58. Each line carries the same values, with both humidities out of range on purpose.
    for (int mi = 0; mi < 60; ++mi)
        lines += line(3, 10, mi, "T:20.00 D:10.00 H:101 Hi:-1 Sy1:5.00 CO21:400 Lt2:7.5 Lw1:3.0 T3:4.5 C:\"\" ");
    writeMonth(2025, 6, lines);
    struct Values : StoreValueSource
    {
        explicit Values(FakeClock& clock) : clock(clock) {}
        // The channel starts thirty minutes before the clock, at 10:29:10. The minute 10:29 at
        // index 30 still counts, and 10:28 at index 31 does not.
        double synthValidFrom(int) override { return clock.now() - 30 * 60 - k2001; }
        FakeClock& clock;
    } values(clock);
    SkyloomDataManager dm;
    dm.setHost(nullptr, &values);
    dm.init(0);

    // A humidity outside 0-100 % is no reading.
    EXPECT_TRUE(std::isnan(dm.getRHAtIndexConverted(1)));
    EXPECT_TRUE(std::isnan(dm.getIntRHAtIndexConverted(1)));
    EXPECT_EQ(dm.get_data_converted_at_index(kSelCO2_1, 1), 400);
    // The spread between temperature and dew point is 10 degrees C, or 18 degrees F; divided by
    // 4.5 and multiplied by 1000 that is 4000 feet. The converted getter gives 1219.2 metres.
    EXPECT_DOUBLE_EQ(dm.getCloudBaseAtIndex(1), 10 * 1.8 / 4.5 * 1000);
    EXPECT_DOUBLE_EQ(dm.getCloudBaseAtIndexConverted(1), 4000 * 0.3048); // metres unless set to feet
    EXPECT_EQ(dm.get_conditions_at_index(1), "N/A");
    EXPECT_EQ(dm.getSynthChannelAtIndexConverted(30, 0), 5);
    EXPECT_TRUE(std::isnan(dm.getSynthChannelAtIndexConverted(31, 0)));  // before the channel existed
    EXPECT_EQ(dm.getDataAtIndexConverted(kSelLeafTemperature1 + 1, 1), 7.5);
    EXPECT_EQ(dm.get_data_converted_at_index(kSelLeafWetness1, 1), 3);
    EXPECT_EQ(dm.getDataAtIndexConverted(kSelLeafWetness1, 1), 3);
    // These selectors answer 0 and not NaN, unlike the sensors left out of the line further down.
    for (int sel : {13, 15, 16, 94})
        EXPECT_EQ(dm.get_data_converted_at_index(sel, 1), 0) << sel;
    EXPECT_EQ(dm.getDataAtIndexConverted(kSelTemperature, 1), 0);
    // An extra sensor, total or synthetic channel the line leaves out has no
    // value (NaN), never 0.
    EXPECT_EQ(dm.getDataAtIndexConverted(kSelExtraTemperature1 + 2, 1), 4.5);
    for (int sel : std::initializer_list<int>{kSelExtraTemperature1, kSelExtraHumidity1, kSelLeafWetness1 + 1,
                                              kSelSoilMoisture1, kSelSoilTemperature1, kSelCO2_1 + 1, kSelMonthlyRain,
                                              kSelYearlyRain, kSelDailyET, kSelMonthlyET, kSelYearlyET}) {
        EXPECT_TRUE(std::isnan(dm.getDataAtIndexConverted(sel, 1))) << sel;
        EXPECT_TRUE(std::isnan(dm.get_data_converted_at_index(sel, 1))) << sel;
    }
    EXPECT_TRUE(std::isnan(dm.getDataAtIndexConverted(kSelLeafTemperature1, 1)));
    EXPECT_TRUE(std::isnan(dm.getSynthChannelAtIndexConverted(1, 1)));

    // The oldest index lies 99 before the cache's start, so adding 500 lands well past the last
    // slot, where getters must answer as for an empty minute.
    const int64_t beyond = dm.getOldestIndex() + 500;
    EXPECT_TRUE(std::isnan(dm.getWinddirectionAtIndex(beyond)));
    EXPECT_TRUE(std::isnan(dm.getRHAtIndexConverted(beyond)));
    EXPECT_EQ(dm.get_conditions_at_index(beyond), "N/A");
    EXPECT_EQ(dm.kindAt(beyond), MinuteKind::None);
}

// A minute that lacks a quantity, or holds the month file's stand-in for it
// (Pr:0.0000), has no value of it at its index: each getter answers NaN, as
// does every quantity derived from it; the same minute with the reading
// answers a number.
TEST_F(SampleStore, AMinuteWithoutAReadingHasNoValueAtItsIndex)
{
    using Getter = std::function<double(SkyloomDataManager&)>;
    // Wraps a member function that takes an index into a callable that reads index 1, so that
    // plain getters and those needing a second argument fit in one table.
    auto at1 = [](double (SkyloomDataManager::*f)(int64_t)) {
        return Getter([f](SkyloomDataManager& dm) { return (dm.*f)(1); });
    };
    const std::map<std::string, Getter> getters = {
        {"T", at1(&SkyloomDataManager::getTemperatureAtIndexConverted)},
        {"Ti", at1(&SkyloomDataManager::getIntTemperatureAtIndexConverted)},
        {"D", at1(&SkyloomDataManager::getDewpointAtIndexConverted)},
        {"Pr", at1(&SkyloomDataManager::getPressureAtIndexConverted)},
        {"W", at1(&SkyloomDataManager::getWindspeedAtIndexConverted)},
        {"Wd", at1(&SkyloomDataManager::getWinddirectionAtIndex)},
        {"Wc", at1(&SkyloomDataManager::getWindchillAtIndexConverted)},
        {"Wg", at1(&SkyloomDataManager::getGustAtIndexConverted)},
        {"Ph", at1(&SkyloomDataManager::getPrecipitationAtIndexConverted)},
        {"P", at1(&SkyloomDataManager::getTotalRainInMMAtIndexConverted)},
        {"H", at1(&SkyloomDataManager::getRHAtIndexConverted)},
        {"Hi", at1(&SkyloomDataManager::getIntRHAtIndexConverted)},
        {"S", at1(&SkyloomDataManager::getSolarRadiationAtIndexConverted)},
        {"U", at1(&SkyloomDataManager::getUVAtIndexConverted)},
        {"Sy1", [](SkyloomDataManager& dm) { return dm.getSynthChannelAtIndexConverted(1, 0); }},
        {"heat index", at1(&SkyloomDataManager::getHeatIndexAtIndexConverted)},
        {"cloud base", at1(&SkyloomDataManager::getCloudBaseAtIndexConverted)},
        {"apparent (Aus)", at1(&SkyloomDataManager::getATAusAtIndexConverted)},
        {"apparent (US)", at1(&SkyloomDataManager::getATUSAtIndexConverted)},
        {"humidex", at1(&SkyloomDataManager::getHumidexAtIndexConverted)},
        {"selector pressure", [](SkyloomDataManager& dm) { return dm.get_data_converted_at_index(kSelPressure, 1); }},
    };
    // A complete minute, by field tag. Each case below drops or replaces one field, so a NaN can
    // be traced to that field alone.
    const std::map<std::string, std::string> full = {
        {"T", "25.00"}, {"Ti", "21.00"}, {"D", "15.00"},  {"Pr", "1012.0000"}, {"W", "10.00"},
        {"Wd", "90"},   {"Wc", "25.00"}, {"Wg", "20.00"}, {"Ph", "1.00"},      {"P", "5.00"},
        {"H", "60"},    {"Hi", "40"},    {"S", "300"},    {"U", "2.0"},        {"Sy1", "5.00"}};
    // The set names the getters that must answer NaN; the rest must answer a number. The first
    // case has a tag that matches no field and so checks the complete minute. A humidity of 101
    // voids only the humidity itself, while a missing one also voids what is derived from it.
    const struct
    {
        const char* tag;
        const char* value;  // nullptr: the field left out
        std::set<std::string> none;
    } cases[] = {
        {"", nullptr, {}},
        {"T", nullptr, {"T", "heat index", "cloud base", "apparent (Aus)", "apparent (US)", "humidex"}},
        {"D", nullptr, {"D", "cloud base"}},
        {"Pr", nullptr, {"Pr", "selector pressure"}},
        {"Pr", "0.0000", {"Pr", "selector pressure"}},
        {"W", nullptr, {"W", "apparent (Aus)", "apparent (US)"}},  // the humidex takes no wind
        {"H", nullptr, {"H", "heat index", "apparent (Aus)", "apparent (US)", "humidex"}},
        {"H", "101", {"H"}},
        {"Ti", nullptr, {"Ti"}},
        {"Wd", nullptr, {"Wd"}},
        {"Wc", nullptr, {"Wc"}},
        {"Wg", nullptr, {"Wg"}},
        {"Ph", nullptr, {"Ph"}},
        {"P", nullptr, {"P"}},
        {"Hi", nullptr, {"Hi"}},
        {"S", nullptr, {"S"}},
        {"U", nullptr, {"U"}},
    };
    int month = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + ":" + (c.value ? c.value : "left out"));
        std::string fields;
        // The else belongs to the inner if: other fields are copied unchanged, and the tested one
        // is written with its replacement value or left out when that is null.
        for (const auto& [tag, value] : full)
            if (tag != c.tag)
                fields += tag + ":" + value + " ";
            else if (c.value)
                fields += tag + ":" + c.value + " ";
        // Each case in a month of its own; the minute at index 1 is 10:58.
        const int y = 2025 + month / 12, m = month % 12 + 1;
        ++month;
        writeMonth(y, m, line(3, 10, 58, fields) + line(3, 10, 59, "T:1.00 "));
        clock.set(local(y, m, 3, 10, 59, 10));
        SkyloomDataManager dm;
        dm.init(0);
        for (const auto& [name, get] : getters) {
            const double v = get(dm);
            // Checks both directions: a listed getter must give NaN, and one not listed must not.
            EXPECT_EQ(std::isnan(v), c.none.count(name) == 1) << name << " = " << v;
        }
    }
}

TEST_F(SampleStore, FilesThatCannotBeReadAreNeverOverwritten)
{
    // A normal header followed by a version mark that the reader reports as later than its own.
    // The sample line after it is what a careless save would destroy.
    const QByteArray later = QByteArray(MonthFile::header().data(), 1000) + "VERS:5\n\n t:010000 T:1.00 V:4 \n";
    writeMonth(2025, 6, "");
    {
        // The inner scope closes the file, so its bytes are on disk before the manager reads them.
        QFile f(monthPath(2025, 6));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(later);
    }
    RecordingStoreHost host;
    clock.set(local(2025, 6, 3, 12, 0));
    {
        // The manager is destroyed before the bytes are compared, so a write made on the way out
        // would be caught as well as one made by saveDataSet().
        SkyloomDataManager dm;
        dm.setHost(&host, nullptr);
        dm.init(0);
        dm.saveDataSet();
    }
    EXPECT_TRUE(host.reported(StoreProblem::Kind::LaterVersionMonthFile));
    QFile f(monthPath(2025, 6));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), later);
    f.close();

    // An empty month file holds nothing to lose: it is kept aside and the
    // month starts again.
    QFile::remove(monthPath(2025, 6));
    writeMonth(2025, 6, "");
    QFile::resize(monthPath(2025, 6), 0);
    SkyloomDataManager dm;
    dm.init(0);
    EXPECT_TRUE(QFile::exists(monthPath(2025, 6) + ".bad"));
    MonthData back;
    EXPECT_EQ(MonthFile::read(monthPath(2025, 6), 6, 2025, back), MonthFile::Status::Ok);
}

TEST_F(SampleStore, MonthOfAnotherTimeZoneIsNotWritten)
{
    clock.set(local(2025, 1, 10, 12, 0));
    SkyloomDataManager dm;
    dm.init(0);
    // Takes the bytes of the month file that init() made under the first time zone, as the
    // reference for the check at the end.
    const QByteArray before = [] {
        QFile f(monthPath(2025, 1));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    RecordingStoreHost host;
    dm.setHost(&host, nullptr);
    TestEnvironment::setTimeZone("Atlantic/Azores"); // one hour west of London in winter
    // Edits and saves twice, because the problem may be reported only once however often the save
    // is refused.
    for (int i = 0; i < 2; ++i) {
        SampleSlot s;
        s.validation = 4;
        s.setTime(local(2025, 1, 10, 11, 0));
        ASSERT_TRUE(dm.setSampleByDate(date(local(2025, 1, 10, 11, 0)), s));
        dm.saveDataSet();
    }
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, StoreProblem::Kind::ForeignTimeZone);
    EXPECT_EQ(host.problems[0].offsetHours, -1);
    // The refused edits must still count as unsaved; a cleared flag would hide that they never
    // reached the file.
    EXPECT_TRUE(dm.DM_is_dirty());
    QFile f(monthPath(2025, 1));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(SampleStore, EditingAStoredMinuteSavesItAndRefreshesTheCachedRecord)
{
    writeMonth(2025, 6, line(3, 10, 0, "T:1.00 ") + line(3, 10, 5, "T:2.00 "));
    clock.set(local(2025, 6, 3, 10, 5, 30));
    SkyloomDataManager dm;
    dm.init(0);
    SampleSlot edited;
    edited.validation = 4;
    edited.setTime(local(2025, 6, 3, 10, 0));
    edited.set(SampleKey::Temperature, 9);
    // The time must match the stored minute exactly: 30 seconds off is refused, and so is a
    // negative index. The accepted call passes 5 because 10:00 lies five minutes before index 0 at
    // 10:05.
    EXPECT_FALSE(dm.setSampleByDateSearch(local(2025, 6, 3, 10, 0, 30), edited, 5));
    EXPECT_FALSE(dm.setSampleByDateSearch(local(2025, 6, 3, 10, 0), edited, -1));
    EXPECT_TRUE(dm.setSampleByDateSearch(local(2025, 6, 3, 10, 0), edited, 5));
    MonthData back;
    ASSERT_EQ(MonthFile::read(monthPath(2025, 6), 6, 2025, back), MonthFile::Status::Ok);
    // The array position on 3 June at 10:00 is two whole days plus 600 minutes, 3480. The file is
    // read again to show that the edit was saved without a separate call to saveDataSet().
    EXPECT_FLOAT_EQ(back.sampleArray[size_t(2 * 1440 + 600)].values[SampleKey::Temperature], 9);
    EXPECT_FLOAT_EQ(dm.getSampleByIndex(5).temperature_C, 9);
    EXPECT_EQ(dm.getSampleByIndex(5).validation, 4);
}

TEST_F(SampleStore, AnEditThatCannotBeSavedChangesNothing)
{
    writeMonth(2025, 6, line(3, 10, 0, "T:1.00 ") + line(3, 10, 5, "T:2.00 "));
    clock.set(local(2025, 6, 3, 10, 5, 30));
    SkyloomDataManager dm;
    dm.init(0);
    // Reads the minute first, so the old value is known to be loaded before the save is made to
    // fail.
    ASSERT_FLOAT_EQ(dm.getSampleByIndex(5).temperature_C, 1);
    const QByteArray before = [] {
        QFile f(monthPath(2025, 6));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // A folder in the place of the month data file: the save must fail.
    ASSERT_TRUE(QFile::rename(monthPath(2025, 6), monthPath(2025, 6) + ".kept"));
    ASSERT_TRUE(QDir().mkpath(monthPath(2025, 6)));

    SampleSlot edited;
    edited.validation = 4;
    edited.setTime(local(2025, 6, 3, 10, 0));
    edited.set(SampleKey::Temperature, 9);
    // After the failure the file, the month data in memory and the cached record must agree on the
    // old value. If one kept the 9, readers would show an edit that is lost at the next start, or
    // a later save would write it after all.
    EXPECT_FALSE(dm.setSampleByDateSearch(local(2025, 6, 3, 10, 0), edited, 5));
    EXPECT_FLOAT_EQ(dm.getSampleByIndex(5).temperature_C, 1);
    // Guards the pointer before it is used on the next line; without the month in memory the test
    // stops here instead of crashing.
    ASSERT_NE(dm.monthData1Dict(), nullptr);
    EXPECT_FLOAT_EQ(dm.monthData1Dict()->sampleArray[size_t(2 * 1440 + 600)].values[SampleKey::Temperature], 1);

    QFile kept(monthPath(2025, 6) + ".kept");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
}

// What each validation code is to every reader: a repeat is a sample with
// readings; a filled copy (memory only) is no sample and holds no reading of
// its own, but carries the reading it copies for a walk that shows values.
TEST_F(SampleStore, WhatAMinuteHoldsByItsCode)
{
    const struct
    {
        int32_t code;
        MinuteKind kind;
        bool sample;  // holdsSample and storedReading
        bool carried;  // carriedReading
    } cases[] = {
        {0, MinuteKind::None, false, false}, {1, MinuteKind::Repeat, true, true}, {2, MinuteKind::None, false, false},
        {4, MinuteKind::Real, true, true},   {8, MinuteKind::None, false, false}, {16, MinuteKind::Filled, false, true},
    };
    for (const auto& c : cases) {
        // The braces zero the other fields, so only the code and the temperature differ from an
        // empty record.
        MinuteSample m{};
        m.validation = c.code;
        m.temperature_C = 12.5f;
        EXPECT_EQ(SkyloomDataManager::kindOf(m), c.kind) << c.code;
        EXPECT_EQ(SkyloomDataManager::holdsSample(m), c.sample) << c.code;
        EXPECT_EQ(SkyloomDataManager::storedReading(m, SampleKey::Temperature).has_value(), c.sample) << c.code;
        // Code 16 is where the two readers part: storedReading gives nothing, while carriedReading
        // gives the copied 12.5. Codes 0, 2 and 8 give nothing from either, even though a
        // temperature is set.
        EXPECT_EQ(SkyloomDataManager::carriedReading(m, SampleKey::Temperature).has_value(), c.carried) << c.code;
    }
}
