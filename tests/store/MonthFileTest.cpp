/*
 * Reads hand-written month texts into minute slots, writes slots back as text, and compares both
 * directions value by value or byte by byte. The reader tests mostly wrap data lines in
 * versioned(), parse them into a MonthData and look up the minute in question with slotOf(). The
 * writer tests build SampleSlot values, pass them to the MonthFile writers or the data manager,
 * and often parse the result again, so a change to the line format has to keep both sides in step.
 * Validation codes carry much of the meaning: 4 marks the stored readings in most cases, 16 a
 * minute filled from an earlier one, 0 an empty one. Times are local, so the time zone has to be
 * set before a text is parsed.
 */
#include "StoreTestSupport.h"

#include "store/MonthFile.h"
#include "store/MonthFileTail.h"
#include "store/SkyloomDataManager.h"

#include <random>
#include <tuple>

namespace {

std::string versioned(const std::string& lines)
{
    return std::string(MonthFile::header()) + std::string(MonthFile::versionLine()) + lines;
}

// Minute index within the month, counted from 0 while days count from 1: day 2 at 03:04 gives 1440
// + 180 + 4 = 1624. Nothing is range checked, so minute 60 of hour 0 and minute 0 of hour 1 both
// give 60.
int64_t slotOf(int day, int hour, int minute) { return int64_t(day - 1) * 1440 + hour * 60 + minute; }

} // namespace

class MonthFileReader : public StoreTest {};

// Runs each text through both the whole-month reader and the reader of chosen minutes, which must
// agree. April is used because it has 30 days: a line for day 31 would land at index 43200, one
// past the end of the array.
TEST_F(MonthFileReader, PlacesLinesByTheirMinute)
{
    struct Case
    {
        const char* name;
        std::string lines;
        int64_t slot;                 // minute checked
        int32_t validation;           // its validation
        float temperature;            // its T (checked when validation is 4)
    };
    // Some texts are built so that a lenient reader would be caught. Minute 60 would fall on the
    // slot of 01:00. 4294967300 is 2^32 + 4 and would wrap to the valid code 4 in 32 bits. The
    // cut-short 03:00 line has no V of its own and must not borrow the V:4 of the 03:01 line
    // joined to it.
    const Case cases[] = {
        {"shuffled keys", "t:020304 V:4 H:55 Pr:1010.5000 T:12.50 \n", slotOf(2, 3, 4), 4, 12.5f},
        {"day 32 is dropped, the next line is read", StoreTest::line(32, 0, 0, "T:9.00 ") + StoreTest::line(1, 0, 1, "T:2.00 "),
         slotOf(1, 0, 1), 4, 2.0f},
        {"minute 60 is dropped", StoreTest::line(1, 0, 60, "T:9.00 ") + StoreTest::line(1, 1, 0, "T:3.00 "),
         slotOf(1, 1, 0), 4, 3.0f},
        {"minute 60 alone leaves 01:00 empty", StoreTest::line(1, 0, 60, "T:9.00 "), slotOf(1, 1, 0), 0, 0},
        {"a line without a valid validation code is dropped",
         StoreTest::line(1, 2, 0, "T:1.00 ") + "t:010200 T:8.00 V:4294967300 \n" + "t:010200 T:8.00 V:-4 \n",
         slotOf(1, 2, 0), 4, 1.0f},
        {"a cut-short line takes no fields from the line joined to it",
         "t:010300 T:8.00 Ti:1     181 t:010301 T:2.00 V:4 \n", slotOf(1, 3, 0), 0, 0},
        {"the line after the cut-short one is whole", "t:010300 T:8.00 Ti:1     181 t:010301 T:2.00 V:4 \n",
         slotOf(1, 3, 1), 4, 2.0f},
        {"the later line for a minute wins", StoreTest::line(1, 5, 0, "T:1.00 ") + StoreTest::line(1, 5, 0, "T:7.00 "),
         slotOf(1, 5, 0), 4, 7.0f},
        {"a t: inside conditions starts no line",
         "t:010000 T:1.00 C:\"Forecast t:010500 T:99 V:4\" V:4 \n", slotOf(1, 0, 5), 0, 0},
        {"day 31 of a 30-day month is out of bounds", StoreTest::line(31, 0, 0, "T:5.00 "), slotOf(30, 23, 59), 0, 0},
    };
    // One month read into, case after case, as a caller reading month after
    // month does: nothing of the case before stays.
    MonthData m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The month comes before the year in the arguments: 4, 2025 is April 2025.
        ASSERT_EQ(MonthFile::parse(versioned(c.lines), 4, 2025, m), MonthFile::Status::Ok);
        ASSERT_EQ(m.number_of_samples, 30 * 1440);
        const SampleSlot& s = m.sampleArray[size_t(c.slot)];
        EXPECT_EQ(s.validation, c.validation);
        // The temperature is compared just for stored minutes. The -1 passed to value() equals no
        // expected temperature, so it cannot pass for a reading.
        if (c.validation == 4) {
            EXPECT_FLOAT_EQ(s.value(SampleKey::Temperature, -1), c.temperature);
        }
        // The reader of a few minutes, which passes over the lines of other
        // minutes, finds the same minute.
        std::vector<SampleSlot> few;
        // Answers come back in the order asked, not in order of time: 23:00 on day 30 is asked for
        // first, so the minute under test is at index 1 even though it is usually the earlier one.
        ASSERT_EQ(MonthFile::parseMinutes(versioned(c.lines), 4, 2025, {slotOf(30, 23, 0), c.slot}, few),
                  MonthFile::Status::Ok);
        ASSERT_EQ(few.size(), 2u);
        EXPECT_EQ(few[1].validation, c.validation);
        // Both readers must have found the same fields in the line, not just the same temperature;
        // an empty minute must report no field at all.
        EXPECT_EQ(few[1].present, c.validation == 4 ? s.present : 0u);
        if (c.validation == 4) {
            EXPECT_FLOAT_EQ(few[1].value(SampleKey::Temperature, -1), c.temperature);
            EXPECT_EQ(few[1].time_of_sample, s.time_of_sample);
        }
    }
}

// The same slot is asked for at places 0 and 2 with a different one between them. A reader that
// maps a slot to a single place would leave one of the two empty.
TEST_F(MonthFileReader, AMinuteAskedForTwiceIsReadIntoBothPlaces)
{
    std::vector<SampleSlot> few;
    ASSERT_EQ(MonthFile::parseMinutes(versioned(StoreTest::line(1, 0, 5, "T:2.00 ")), 4, 2025,
                                      {slotOf(1, 0, 5), slotOf(1, 0, 6), slotOf(1, 0, 5)}, few),
              MonthFile::Status::Ok);
    ASSERT_EQ(few.size(), 3u);
    for (const size_t place : {size_t(0), size_t(2)}) {
        EXPECT_EQ(few[place].validation, 4) << place;
        EXPECT_FLOAT_EQ(few[place].value(SampleKey::Temperature, -1), 2.0f) << place;
    }
    // 00:06 has no line and comes after the newest one, so it stays empty; a result put in the
    // wrong place would show here.
    EXPECT_EQ(few[1].validation, 0);
}

TEST_F(MonthFileReader, ConditionsTextCannotForgeFieldsOrLines)
{
    MonthData m;
    // The quoted text holds what looks like a second line, a Sy1 field and V:0. The real V:4
    // stands after the closing quote, so a reader that looked inside the quotes would end up with
    // the wrong validation or an extra field.
    ASSERT_EQ(MonthFile::parse(versioned("t:010000 T:1.00 C:\"Forecast t:010500 Sy1:9 V:0\" V:4 \n"), 1, 2025, m),
              MonthFile::Status::Ok);
    // Counting entries has to skip quoted text as parsing does, or this single line would count as
    // two.
    EXPECT_EQ(MonthFile::countEntries(versioned("t:010000 C:\"a t:010500 \" V:4 \n")), 1);
    const SampleSlot& s = m.sampleArray[0];
    EXPECT_EQ(s.validation, 4);
    EXPECT_FALSE(s.has(SampleKey::Sy1));
    EXPECT_EQ(s.conditions, "Forecast t:010500 Sy1:9 V:0");
}

// A value that cannot be read costs the line that one field: the minute is still stored, its other
// fields are kept and the line is reported as damaged.
TEST_F(MonthFileReader, ValuesThatAreNotFiniteNumbersAreAbsent)
{
    struct Case
    {
        // Placed directly after "T:" and followed by a space, so the empty token leaves the key
        // with no value.
        const char* token;
        bool present;
        float value;
    };
    // The whole token has to be a plain decimal number. "12.5abc" is refused for its tail, "0x1p4"
    // although C's strtof would read it as 16, and "1e39" because the largest float is about
    // 3.4e38. A leading plus and an exponent are allowed.
    const Case cases[] = {
        {"nan", false, 0},     {"inf", false, 0},          {"-inf", false, 0},        {"abc", false, 0},
        {"-", false, 0},       {"0x1p4", false, 0},        {"1e39", false, 0},        {"12.5abc", false, 0},
        {"", false, 0},        {"+-5", false, 0},          {"-0.25", true, -0.25f},   {"+2", true, 2.0f},
        {"1e2", true, 100.0f}, {"1013.2500", true, 1013.25f}, {"123456789.5", true, 123456789.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        MonthData m;
        MonthFile::ParseReport report;
        ASSERT_EQ(MonthFile::parse(versioned(std::string("t:010000 T:") + c.token + " H:50 V:4 \n"), 1, 2025, m, {},
                                   nullptr, &report),
                  MonthFile::Status::Ok);
        const SampleSlot& s = m.sampleArray[0];
        EXPECT_EQ(s.validation, 4);
        // H comes after the temperature on the line, so this shows that reading went on past the
        // bad token.
        EXPECT_FLOAT_EQ(s.value(SampleKey::RH, -1), 50);
        EXPECT_EQ(s.has(SampleKey::Temperature), c.present);
        if (c.present) {
            // Compared exactly, so the reader must give the nearest float, as the compiler does
            // for the literal: 123456789.5 becomes 123456792, since floats of that size are 8
            // apart.
            EXPECT_EQ(s.values[SampleKey::Temperature], c.value);
        }
        EXPECT_EQ(report.damagedCount, c.present ? 0 : 1);
    }
}

// A text of 1023 bytes is kept whole, while one of 1100 is dropped entirely, not shortened. H
// stands after the long text, so the reader must still find the closing quote to reach it.
TEST_F(MonthFileReader, AnUnreadableConditionsTextLeavesTheRestOfTheLine)
{
    const std::string longText(1100, 'x');
    const std::string kept(1023, 'y');
    MonthData m;
    MonthFile::ParseReport report;
    ASSERT_EQ(MonthFile::parse(versioned(line(1, 0, 0, "T:1.00 ") + line(1, 0, 1, "T:2.00 C:\"" + longText + "\" H:40 ")
                                         + line(1, 0, 2, "C:\"" + kept + "\" T:3.00 ")),
                               1, 2025, m, {}, nullptr, &report),
              MonthFile::Status::Ok);
    const SampleSlot& s = m.sampleArray[1];
    EXPECT_EQ(s.validation, 4);
    EXPECT_FLOAT_EQ(s.value(SampleKey::Temperature, -1), 2);
    EXPECT_FLOAT_EQ(s.value(SampleKey::RH, -1), 40);
    // The minute counts as having no conditions, which is different from having an empty or a cut
    // text.
    EXPECT_FALSE(s.hasConditions);
    EXPECT_EQ(m.sampleArray[2].conditions, kept);
    EXPECT_FLOAT_EQ(m.sampleArray[2].value(SampleKey::Temperature, -1), 3);
    // The line with the 1023-byte text is not reported; just the overlong one is.
    ASSERT_EQ(report.damagedLines.size(), 1u);
    EXPECT_EQ(report.damagedLines[0].first, 12); // header 8 lines, version 2, then the second data line
}

// A line needs no reading to be stored: the time and a valid code are enough, and a code other
// than 4 is kept as written. The line also counts for the month's newest sample time.
TEST_F(MonthFileReader, LineWithOnlyTimeAndValidation)
{
    MonthData m;
    ASSERT_EQ(MonthFile::parse(versioned("t:031015 V:1 \n"), 1, 2025, m), MonthFile::Status::Ok);
    const SampleSlot& s = m.sampleArray[size_t(slotOf(3, 10, 15))];
    EXPECT_EQ(s.validation, 1);
    EXPECT_EQ(s.present, 0u);
    EXPECT_FALSE(s.hasConditions);
    EXPECT_EQ(s.time_of_sample, local(2025, 1, 3, 10, 15));
    EXPECT_EQ(*m.date_of_last_sample, local(2025, 1, 3, 10, 15));
}

// A gap between two stored minutes is filled with copies of the earlier one, marked 16. Minutes
// before the first line and after the newest one stay empty. The line at 00:15 has validation 0
// yet still ends the gap, so 00:14 is filled and 00:16 is not.
TEST_F(MonthFileReader, FillsTheGapsBetweenStoredMinutes)
{
    MonthData m;
    ASSERT_EQ(MonthFile::parse(versioned(line(1, 0, 10, "T:1.00 ") + line(1, 0, 13, "T:2.00 ") + line(1, 0, 15, "T:0.00 ", 0)),
                               1, 2025, m),
              MonthFile::Status::Ok);
    EXPECT_EQ(m.sampleArray[9].validation, 0);   // before the first stored minute
    EXPECT_EQ(m.sampleArray[10].validation, 4);
    for (int i : {11, 12}) {
        EXPECT_EQ(m.sampleArray[size_t(i)].validation, 16);
        EXPECT_FLOAT_EQ(m.sampleArray[size_t(i)].values[SampleKey::Temperature], 1.0f);
        // A copy keeps the time of the minute it came from, 00:10, and not that of its own slot,
        // so a filled slot's time cannot be used to work out its index.
        EXPECT_EQ(m.sampleArray[size_t(i)].time_of_sample, local(2025, 1, 1, 0, 10));
    }
    EXPECT_EQ(m.sampleArray[14].validation, 16); // copy of minute 13
    EXPECT_FLOAT_EQ(m.sampleArray[14].values[SampleKey::Temperature], 2.0f);
    EXPECT_EQ(m.sampleArray[16].validation, 0);  // after the newest line
}

TEST_F(MonthFileReader, VersionRules)
{
    struct Case
    {
        const char* name;
        // The complete text of the file; these cases do not go through versioned(), because the
        // head is what they test.
        std::string text;
        MonthFile::Status status;
    };
    // 4 is the highest version read, and 5 gets a status of its own, apart from a version line
    // that makes no sense. 4294967300 would wrap to 4 in 32 bits and so pass for a readable
    // version. Data lines with no version line at all are accepted, but other text with a colon
    // ahead of the version line is not.
    const Case cases[] = {
        {"no explanatory header", "VERS:3\n\n" + line(1, 0, 0), MonthFile::Status::Ok},
        {"version 4 is read", "VERS:4\n\n" + line(1, 0, 0), MonthFile::Status::Ok},
        {"version 5 is refused", "VERS:5\n\n" + line(1, 0, 0), MonthFile::Status::LaterVersion},
        {"a colon before the version line", "Edited: yes\nVERS:3\n\n" + line(1, 0, 0), MonthFile::Status::NoVersion},
        {"a negative version", "VERS:-9\n\n" + line(1, 0, 0), MonthFile::Status::NoVersion},
        {"a version beyond any integer", "VERS:4294967300\n\n" + line(1, 0, 0), MonthFile::Status::NoVersion},
        {"a version that is not a number", "VERS:3x\n\n" + line(1, 0, 0), MonthFile::Status::NoVersion},
        {"lines only, as an append to a missing file left them", line(1, 0, 0) + line(1, 0, 1),
         MonthFile::Status::Ok},
        {"empty", "", MonthFile::Status::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonthData m;
        EXPECT_EQ(MonthFile::parse(c.text, 1, 2025, m), c.status);
        if (c.status == MonthFile::Status::Ok) {
            EXPECT_EQ(m.sampleArray[0].validation, 4);
        }
    }
}

TEST_F(MonthFileReader, FifteenMinuteMonthIsFilledMinuteByMinute)
{
    std::string lines;
    // q counts quarter hours, 96 to a day: q = 1 is 00:15 on day 1 with T:1.00, and the last,
    // 2975, is 23:45 on day 31.
    for (int q = 0; q < 31 * 96; ++q)
        lines += line(q / 96 + 1, (q % 96) / 4, (q % 4) * 15, "T:" + std::to_string(q % 50) + ".00 ");
    MonthData m;
    ASSERT_EQ(MonthFile::parse(versioned(lines), 1, 2025, m), MonthFile::Status::Ok);
    EXPECT_EQ(m.sampleArray[15].validation, 4);
    EXPECT_FLOAT_EQ(m.sampleArray[15].values[SampleKey::Temperature], 1.0f);
    // Slot 29 is the last minute before the 00:30 line, so it still copies 00:15.
    EXPECT_EQ(m.sampleArray[29].validation, 16);
    EXPECT_FLOAT_EQ(m.sampleArray[29].values[SampleKey::Temperature], 1.0f);
    EXPECT_EQ(m.sampleArray[size_t(31 * 1440 - 15)].validation, 4);
    // No line follows 23:45 on the last day, so the month's final 14 minutes are not filled.
    EXPECT_EQ(m.sampleArray[size_t(31 * 1440 - 1)].validation, 0);
}

// Slots go by the wall clock, so a month with a clock change has slots for minutes that were
// skipped and a single slot for minutes that came twice. Lines around the change must keep their
// own day, hour and minute when read and when written back.
TEST_F(MonthFileReader, DaylightSavingMonthsWriteBackTheSameTimes)
{
    struct Case
    {
        const char* zone;
        int year, month;
        std::string times;
    };
    const Case cases[] = {
        // 30 March 2025 in London skips 01:00-01:59; 26 October 2025 has it twice.
        {"Europe/London", 2025, 3, "t:300059 t:300200 t:300201 t:312359"},
        {"Europe/London", 2025, 10, "t:260059 t:260130 t:260200 t:312359"},
        // Lord Howe Island moves its clocks by 30 minutes: 5 October 2025
        // skips 02:00-02:29, 6 April 2025 has 01:30-01:59 twice.
        {"Australia/Lord_Howe", 2025, 10, "t:050159 t:050230 t:050231 t:050259 t:050300 t:312359"},
        {"Australia/Lord_Howe", 2025, 4, "t:060129 t:060130 t:060159 t:060200 t:302359"},
        // Asuncion skipped the first hour of 1 October 2023.
        {"America/Asuncion", 2023, 10, "t:010100 t:010101 t:010200 t:312359"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month));
        // Parsing turns wall-clock stamps into moments by the zone in force, so the zone is set
        // first.
        TestEnvironment::setTimeZone(c.zone);
        const std::string& times = c.times;
        std::string lines;
        // A stamp such as "t:300059" is 8 characters and a space follows it, hence steps of 9.
        for (size_t p = 0; p < times.size(); p += 9)
            lines += times.substr(p, 8) + " T:1.00 V:4 \n";
        MonthData m;
        ASSERT_EQ(MonthFile::parse(versioned(lines), c.month, c.year, m), MonthFile::Status::Ok);
        // Each line's time reads back as its own day, hour and minute.
        for (size_t p = 0; p < times.size(); p += 9) {
            // The six digits are day, hour and minute: 300059 splits into 30, 0 and 59. A leading
            // zero just makes the number shorter, so 050230 becomes 50230 and still splits into 5,
            // 2 and 30.
            const int stamp = std::stoi(times.substr(p + 2, 6));
            const SampleSlot& s = m.sampleArray[size_t(slotOf(stamp / 10000, stamp / 100 % 100, stamp % 100))];
            const LocalTime::Parts parts = LocalTime::split(s.time_of_sample);
            EXPECT_EQ(parts.day * 10000 + parts.hour * 100 + parts.minute, stamp);
        }
        // Empties the filled copies, leaving the minutes that had a line of their own.
        for (SampleSlot& s : m.sampleArray)
            if (s.validation == 16)
                s = SampleSlot();
        // As a time in seconds, 4e9 falls in the year 2096, later than the samples here, so none
        // is held back as lying in the future.
        const std::string back = MonthFile::composeWhole(m, 4e9);
        std::string written;
        // Collects the stamps in the order written and joins them with spaces, giving a string of
        // the same form as the input; a lost, doubled, moved or shifted line makes the two differ.
        for (size_t p = back.find(" t:"); p != std::string::npos; p = back.find(" t:", p + 1))
            written += (written.empty() ? "" : " ") + back.substr(p + 1, 8);
        EXPECT_EQ(written, times);
    }
}

TEST_F(MonthFileReader, SplitterMatchesTheCalendarInAnyOrder)
{
    // Moments taken backwards across the 30-minute changes of Lord Howe
    // Island: an hour cached from a later moment must not answer for an
    // earlier one.
    TestEnvironment::setTimeZone("Australia/Lord_Howe");
    // The first start lies one minute before the half hour is skipped, the second half an hour
    // before one is repeated.
    for (const double change : {local(2025, 10, 5, 1, 59), local(2025, 4, 6, 1, 0)}) {
        LocalTime::Splitter splitter;
        // Goes from three hours after to one hour before in steps of a minute. One splitter serves
        // the whole walk, so whatever it remembers is carried back over the change, while
        // LocalTime::split() gives the reference answer.
        for (int64_t t = int64_t(change) + 3 * 3600; t >= int64_t(change) - 3600; t -= 60) {
            const LocalTime::Parts a = splitter.split(t);
            const LocalTime::Parts b = LocalTime::split(double(t));
            ASSERT_EQ(std::make_tuple(a.day, a.hour, a.minute), std::make_tuple(b.day, b.hour, b.minute)) << t;
        }
    }
}

class MonthFileWriter : public StoreTest {};

// Compares whole lines, since the column width, field order, number of decimals and trailing space
// are all part of the format. The column is right-aligned to five characters: 12:00 on day 5 is 4
// * 1440 + 720 = 6480 and gets one leading space.
TEST_F(MonthFileWriter, LinesAreByteExact)
{
    LocalTime::Splitter splitter;
    struct Case
    {
        const char* name;
        SampleSlot slot;
        int64_t column;
        std::string expected;
    };
    SampleSlot bare;
    bare.setTime(local(2025, 1, 5, 12, 0));
    bare.validation = 4;

    SampleSlot full = bare;
    full.setTime(local(2025, 1, 5, 12, 1));
    // Decimals depend on the field: -3.456 is written as -3.46, the pressure takes four decimals,
    // and 359.6 degrees becomes 360, which is not turned back to 0.
    full.set(SampleKey::Temperature, -3.456f);
    full.set(SampleKey::Pressure, 1013.25f);
    full.set(SampleKey::Winddirection, 359.6f);
    full.set(SampleKey::RH, 87.5f);
    // 2.25 lies exactly halfway at one decimal and goes to the even digit, 2.2.
    full.set(SampleKey::UV, 2.25f);
    full.set(SampleKey::T1 + 1, 4.44f);
    full.set(SampleKey::CO21, 412.4f);
    full.set(SampleKey::MonthlyRain, 12.5f);
    // As a float, 1.005 is slightly below its decimal value, so two decimals give 1.00 and not
    // 1.01.
    full.set(SampleKey::Sy1 + 4, 1.005f);
    // Characters that would break the line are replaced: double quotes become single ones, and the
    // line break and the control byte become spaces. The t: and V: inside can stay, since the
    // reader ignores them within quotes.
    full.setConditionsUtf8("Light \"rain\"\nt:010000 V:4\x01");

    // An empty text is not the same as no text: with none set the writer puts C:"N/A", with an
    // empty one it leaves the field out.
    SampleSlot emptyText = bare;
    emptyText.setConditionsUtf8("");

    SampleSlot filled = bare;
    filled.validation = 16;

    const Case cases[] = {
        {"only time and validation: no field stands in for a missing quantity", bare, 6480,
         " 6480 t:051200 C:\"N/A\" V:4 \n"},
        {"optional fields and an unsafe conditions text", full, 6481,
         " 6481 t:051201 T:-3.46 Pr:1013.2500 Wd:360 H:88 "
         "U:2.2 T2:4.4 CO21:412 Pm:12.50 Sy5:1.00 C:\"Light 'rain' t:010000 V:4 \" V:4 \n"},
        {"an empty conditions text writes no field", emptyText, 6480, " 6480 t:051200 V:4 \n"},
        {"a filled minute is not written", filled, 6480, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        MonthFile::writeSample(out, c.slot, c.column, local(2025, 1, 6), splitter);
        EXPECT_EQ(out, c.expected);
    }
}

// A sample may be at most 62 minutes ahead of the given moment, limit included: against 12:00:00,
// 13:02:00 is written and 13:02:01 is refused with false.
TEST_F(MonthFileWriter, FutureSampleIsLeftOut)
{
    LocalTime::Splitter splitter;
    SampleSlot s;
    s.validation = 4;
    s.setTime(local(2025, 1, 5, 13, 2, 1));
    std::string out;
    EXPECT_FALSE(MonthFile::writeSample(out, s, 0, local(2025, 1, 5, 12, 0), splitter));
    s.setTime(local(2025, 1, 5, 13, 2, 0));
    EXPECT_TRUE(MonthFile::writeSample(out, s, 0, local(2025, 1, 5, 12, 0), splitter));
}

TEST_F(MonthFileWriter, LongConditionsAreCutOnACharacterBoundary)
{
    LocalTime::Splitter splitter;
    SampleSlot s;
    s.validation = 4;
    s.setTime(local(2025, 1, 1));
    std::string text(997, 'a');
    // The two-byte é takes bytes 998 and 999 of the text. The writer keeps 997 bytes, dropping the
    // character whole instead of leaving its first byte behind as broken UTF-8.
    text += "\xC3\xA9tail";
    s.setConditionsUtf8(text);
    std::string out;
    MonthFile::writeSample(out, s, 0, local(2025, 1, 2), splitter);
    // Measures the text between its quotes; the next double quote is sure to be the closing one,
    // because the writer lets none through inside the text.
    const size_t open = out.find("C:\"") + 3;
    const size_t close = out.find('"', open);
    EXPECT_EQ(close - open, 997u);

    MonthData m;
    ASSERT_EQ(MonthFile::parse(versioned(out), 1, 2025, m), MonthFile::Status::Ok);
    // Texts longer than a cached record holds read back as "N/A" there, but
    // stay whole in the month.
    EXPECT_EQ(m.sampleArray[0].conditions, std::string(997, 'a'));
}

TEST_F(MonthFileWriter, WholeWriteReadsBackTheSameMonth)
{
    MonthData m;
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += line(2, i / 60, i % 60,
                      "T:" + std::to_string(i % 30) + ".25 Pr:1001.1250 T3:1.5 Sy2:-4.25 C:\"Cloudy ✓\" ");
    ASSERT_EQ(MonthFile::parse(versioned(lines), 2, 2024, m), MonthFile::Status::Ok);
    const std::string written = MonthFile::composeWhole(m, 4e9);
    MonthData again;
    ASSERT_EQ(MonthFile::parse(written, 2, 2024, again), MonthFile::Status::Ok);
    // Writing what was read back must give identical bytes, so repeated rewrites of a month do not
    // drift through rounding or reordering.
    EXPECT_EQ(MonthFile::composeWhole(again, 4e9), written);
    EXPECT_EQ(MonthFile::countEntries(written), 200);
    EXPECT_EQ(again.sampleArray[size_t(slotOf(2, 1, 7))].conditions, "Cloudy ✓");
}

TEST_F(MonthFileWriter, AppendToAMissingFileWritesHeaderAndVersion)
{
    SkyloomDataManager dm;
    // Half a minute past noon: the 12:00 sample is in the past, and the 12:01 one added later is
    // well within the allowed lead.
    clock.set(local(2025, 2, 10, 12, 0, 30));
    ASSERT_TRUE(dm.initialiseMonth(date(local(2025, 2, 1, 0, 1)), false));
    MonthData* m = dm.monthData1Dict();
    SampleSlot s;
    s.validation = 4;
    s.setTime(local(2025, 2, 10, 12, 0));
    s.set(SampleKey::Temperature, 4.5f);
    // The sample goes straight into the manager's month, at the slot that matches its time; the
    // update below takes its lines from there.
    m->sampleArray[size_t(slotOf(10, 12, 0))] = s;
    const QString path = monthPath(2025, 2);
    QDir().mkpath(yearFolder(2025));
    // First and last slot are both included, so equal bounds write a single minute.
    ASSERT_TRUE(dm.update_pv2_file_from_dict(path, slotOf(10, 12, 0), slotOf(10, 12, 0)));

    MonthData back;
    ASSERT_EQ(MonthFile::read(path, 2, 2025, back), MonthFile::Status::Ok);
    EXPECT_FLOAT_EQ(back.sampleArray[size_t(slotOf(10, 12, 0))].values[SampleKey::Temperature], 4.5f);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Holds only if the header is exactly 1000 bytes long, with the version line directly behind
    // it.
    EXPECT_TRUE(f.readAll().startsWith(QByteArray(MonthFile::header().data(), 1000) + "VERS:3\n\n"));
    EXPECT_TRUE(QFile::exists(path + ".hrs"));

    // A second append adds one line.
    s.setTime(local(2025, 2, 10, 12, 1));
    m->sampleArray[size_t(slotOf(10, 12, 1))] = s;
    // Only the given range is added. Were the 12:00 line written again, the count below would be
    // 3.
    ASSERT_TRUE(dm.update_pv2_file_from_dict(path, slotOf(10, 12, 1), slotOf(10, 12, 1)));
    EXPECT_EQ(SkyloomDataManager::get_number_of_entries_from_pv2_file(path, 2, 2025), 2);
}

TEST_F(MonthFileWriter, NumbersAreWrittenAsPrintfWouldWriteThem)
{
    LocalTime::Splitter splitter;
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> wide(-2000, 2000);
    // Values that expose home-made rounding: 0.125 is an exact tie at two decimals and 2.5 at
    // none, while -0.001 and -0.0 must keep their minus sign, as in "-0.00".
    const float ties[] = {0.125f, 0.375f, 2.5f, 0.5f, -0.5f, 1.5f, -0.001f, -0.0f, 1013.25f, 1e8f, 0.05f, 12.345f};
    struct Field { int key; const char* name; int decimals; };
    const Field fields[] = {{SampleKey::Temperature, "T", 2}, {SampleKey::Pressure, "Pr", 4},
                            {SampleKey::Winddirection, "Wd", 0}, {SampleKey::UV, "U", 1}};
    for (int i = 0; i < 20000; ++i) {
        // After the listed values come random ones divided by 1 to 2048, so that small numbers are
        // tried as well as those in the thousands.
        const float v = i < int(std::size(ties)) ? ties[i] : wide(rng) / float(1 << (i % 12));
        SampleSlot s;
        s.validation = 4;
        s.setTime(local(2025, 1, 1));
        // A pressure below 1 mB is an old file's missing mark, never written:
        // the pressure is a real one.
        auto valueOf = [v](const Field& f) { return f.key == SampleKey::Pressure ? v + 3000 : v; };
        for (const Field& f : fields)
            s.set(f.key, valueOf(f));
        std::string out;
        MonthFile::writeSample(out, s, 0, local(2025, 1, 2), splitter);
        for (const Field& f : fields) {
            char expected[64];
            // The spaces on both sides make the match exact: " T:" cannot be found inside another
            // key, and an extra digit at the end is noticed.
            std::snprintf(expected, sizeof expected, " %s:%.*f ", f.name, f.decimals, double(valueOf(f)));
            ASSERT_NE(out.find(expected), std::string::npos) << expected << " in " << out;
        }
    }
}

TEST_F(MonthFileWriter, AppendAfterACutShortLastLineStartsAFreshLine)
{
    const QString path = monthPath(2025, 1);
    // The last line breaks off in the middle of its temperature, with neither V nor a line break,
    // as after an interrupted write.
    writeMonth(2025, 1, "    0 " + line(1, 0, 0, "T:1.00 ") + "    1 t:010001 T:2.0");

    MonthData m;
    m.month_start_date = local(2025, 1, 1);
    m.number_of_samples = 31 * 1440;
    m.sampleArray.resize(size_t(m.number_of_samples));
    SampleSlot& next = m.sampleArray[2];
    next.validation = 4;
    next.setTime(local(2025, 1, 1, 0, 2));
    next.set(SampleKey::Temperature, 3.5f);
    next.set(SampleKey::Pressure, 1001.5f);
    ASSERT_TRUE(MonthFile::appendToFile(path, m, 2, 2, local(2025, 1, 2)));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    // The text ends with a line break, so splitting leaves an empty last piece; the appended line
    // is second from the end and the broken one third.
    EXPECT_EQ(lines[lines.size() - 1], "");
    EXPECT_EQ(lines[lines.size() - 3], "    1 t:010001 T:2.0");
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("    2 t:010002 T:3.50 "));

    MonthData back;
    ASSERT_EQ(MonthFile::read(path, 1, 2025, back), MonthFile::Status::Ok);
    // Without a V the broken line is dropped when read, so 00:01 becomes an ordinary gap between
    // 00:00 and 00:02.
    EXPECT_NE(back.sampleArray[1].validation, 4);
    EXPECT_FLOAT_EQ(back.sampleArray[1].value(SampleKey::Temperature, -1), 1.0f); // filled from 00:00
    const SampleSlot& appended = back.sampleArray[2];
    EXPECT_EQ(appended.validation, 4);
    EXPECT_FLOAT_EQ(appended.value(SampleKey::Temperature, -1), 3.5f);
    EXPECT_FLOAT_EQ(appended.value(SampleKey::Pressure, -1), 1001.5f);
    EXPECT_EQ(appended.conditions, "N/A");
}

// -1 means that no minute was found. Unlike the parser, this search counts a line that was cut
// short after its stamp, here 01:02. An impossible stamp such as hour 99 is passed over in favour
// of the line before it.
TEST_F(MonthFileWriter, NewestMinuteOfTheFilesLastLines)
{
    struct Case
    {
        const char* name;
        std::string text;
        int64_t newest;
    };
    const std::string two = "    0 " + line(1, 0, 0) + "   61 " + line(1, 1, 1);
    const Case cases[] = {
        {"an empty file", "", -1},
        {"header and version only", versioned(""), -1},
        {"the newest of the lines", versioned(two), slotOf(1, 1, 1)},
        {"a file of lines only", two, slotOf(1, 1, 1)},
        {"a line without slot column", versioned("t:310000 V:4 \n"), slotOf(31, 0, 0)},
        {"a line cut short still holds its minute", versioned(two + "  122 t:010202 T:2.0"), slotOf(1, 2, 2)},
        {"a t: inside conditions is no line", versioned(two + "   62 t:010102 C:\"x t:230000 V:4\" V:4 \n"),
         slotOf(1, 1, 2)},
        {"an impossible minute is none", versioned(two + "t:019900 V:4 \n"), slotOf(1, 1, 1)},
    };
    const QString path = monthPath(2025, 1);
    // The file object closes when the lambda returns, so the text is on disk before the search
    // opens the file.
    auto put = [&](const std::string& text) {
        QDir().mkpath(yearFolder(2025));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.text);
        EXPECT_EQ(MonthFileTail::newestMinuteInFile(path), c.newest);
    }
    // Only the tail is read, and a tail that starts inside a line skips it.
    std::string lines;
    // 300 lines from 00:00 to 04:59 on day 2, well over 18,000 bytes in all.
    for (int m = 0; m < 300; ++m)
        lines += line(2, m / 60, m % 60, "T:1.00 C:\"Overcast with a little light drizzle now and then\" ");
    put(versioned(lines));
    EXPECT_EQ(MonthFileTail::newestMinuteInFile(path), slotOf(2, 4, 59));
    EXPECT_EQ(MonthFileTail::newestMinuteInFile(monthPath(2025, 2)), -1);  // no file
}
