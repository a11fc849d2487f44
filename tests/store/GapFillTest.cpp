#include "WriteTestSupport.h"

#include "store/HourlyStatsFile.h"
#include "store/StationArchive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <map>

namespace {

HistoricalRecord emptyRecord()
{
    HistoricalRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

HistoricalRecord archived(double temperature)
{
    HistoricalRecord r = emptyRecord();
    r.ext_temperature_in_C = temperature;
    r.got_ext_temperature = true;
    r.ext_humidity = 70;
    r.got_ext_hum = true;
    return r;
}

// A station logger that holds records for chosen minutes.
class FakeArchive : public StationArchive
{
public:
    explicit FakeArchive(const Clock& clock) : m_clock(clock) {}

    qint64 getLoggerTimeInMinutes() override { return 10; }
    bool keepsArchive() override { return keeps; }
    bool downloadHistoricalFromHW(const QDateTime& date) override
    {
        downloadFrom = date;
        return false;
    }
    bool getHistoricalFromHW(const QDateTime& date, HistoricalRecord* record) override
    {
        ++reads;
        if (store) {
            // Another thread reads the store meanwhile, unless this one holds its lock.
            SkyloomDataManager* s = store;
            storeOpenDuringReads &= std::async(std::launch::async, [s] {
                                        if (!s->lock().tryLock())
                                            return false;
                                        s->lock().unlock();
                                        return true;
                                    }).get();
        }
        const int64_t minute = date.toSecsSinceEpoch() / 60;
        if (minute >= int64_t(m_clock.now()) / 60)
            return probeAnswers; // the probe asks for now
        const auto it = records.find(minute);
        if (it == records.end())
            return false;
        *record = it->second;
        return true;
    }
    bool getOldestHistoricalFromHW(HistoricalRecord* record) override
    {
        if (!hasOldest)
            return false;
        *record = oldest;
        return true;
    }
    qint64 findChannelOfType(ChannelType type) override { return offsets.count(type) ? type : -1; }
    double getCalibrationOffset(qint64 channel) override { return offsets[ChannelType(channel)]; }
    void waitBeforeRetry(double seconds) override
    {
        EXPECT_EQ(seconds, 3);
        ++waits;
    }

    void add(double t, const HistoricalRecord& r) { records[int64_t(t) / 60] = r; }

    std::map<int64_t, HistoricalRecord> records;
    bool probeAnswers = true;
    HistoricalRecord oldest = emptyRecord();
    bool hasOldest = false;
    std::map<ChannelType, double> offsets;
    bool keeps = true;
    int waits = 0;
    int reads = 0;
    SkyloomDataManager* store = nullptr;  // watched during the reads when set
    bool storeOpenDuringReads = true;
    QDateTime downloadFrom;

private:
    const Clock& m_clock;
};

} // namespace

class GapFill : public WriteTest
{
protected:
    // The previous real sample (temperature 10) at `before`, a store built
    // then, and a real sample with temperature 20 at `now`.
    std::unique_ptr<SkyloomDataManager> gap(double before, double now, const std::string& fields = "T:10.00 ",
                                            StationArchive* source = nullptr)
    {
        QDir(Paths::locationFolder()).removeRecursively();
        const auto p = LocalTime::split(before);
        writeMonth(p.year, p.month, line(p.day, p.hour, p.minute, fields));
        auto dm = makeStore(before + 10);
        dm->setStationArchive(source);
        archive.store = source == &archive ? dm.get() : nullptr;
        store(*dm, now, at(20));
        return dm;
    }

    static float temperatureAt(SkyloomDataManager& dm, int64_t k) { return dm.getSampleByIndex(k).temperature_C; }

    FakeArchive archive{clock};
};

// The rebuilt minutes of the logging interval (10 minutes here) are stored as
// real samples and reach the file; the cache, rebuilt from the files, shows
// the minutes between as copies of the real minute before them.
TEST_F(GapFill, ThresholdsAndInterpolation)
{
    struct Case
    {
        int g;
        int64_t index;
        double temperature;
        int validation;
    };
    const Case cases[] = {
        {38, 37, 20, 16},                      // no rebuild: the cache's back-fill copies the new sample
        {39, 38, 10, 16},                      // rebuilt: a copy of the sample before the gap
        {39, 30, 10 + 9 * 10.0 / 38, 4},       // the line from 10 to 20 over 38 minutes
        {40, 30, 10 + 10 * 10.0 / 39, 4},
        {41, 40, 10.25, 4},
        {41, 35, 10.25, 16},
        {41, 10, 10 + 31 * 0.25, 4},
        {41, 1, 10 + 31 * 0.25, 16},
        {41, 41, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "g " << c.g << " index " << c.index);
        auto dm = gap(local(2025, 6, 10, 12, 0), local(2025, 6, 10, 12, c.g, 10));
        EXPECT_NEAR(temperatureAt(*dm, c.index), c.temperature, 0.005); // as the file keeps it
        EXPECT_EQ(dm->getSampleByIndex(c.index).validation, c.validation);
        if (c.g == 38) {
            // A back-filled copy carries the time of the reading it copies.
            const double t = local(2025, 6, 10, 12, c.g, 10);
            EXPECT_EQ(dm->getSampleByIndex(c.index).time_of_sample, c.validation == 16 ? t : t - 60 * c.index);
        }
        const MonthData file = fileOf(2025, 6);
        EXPECT_EQ(slotAt(file, local(2025, 6, 10, 12, c.g)).validation, 4);
        for (int m = 1; m < c.g; ++m) {
            const bool real = c.g >= 39 && (c.g - m) % 10 == 0;
            ASSERT_EQ(slotAt(file, local(2025, 6, 10, 12, m)).validation == 4, real) << m;
        }
    }
}

// The rebuilt gap counts in the hourly statistics, and a new start reads the
// ramp back from the file.
TEST_F(GapFill, ARebuiltGapReachesTheHourlyStatisticsAndTheNextStart)
{
    const double now = local(2025, 6, 10, 13, 1, 10); // 61 minutes after the sample at 12:00
    auto dm = gap(local(2025, 6, 10, 12, 0), now);
    std::vector<HourlyStatsLine> hours;
    ASSERT_TRUE(HourlyStatsFile::read(monthPath(2025, 6) + ".hrs", hours));
    const auto noon = std::find_if(hours.begin(), hours.end(),
                                   [](const HourlyStatsLine& h) { return h.day == 10 && h.hour == 12; });
    ASSERT_NE(noon, hours.end());
    const HourlyStatsItem& t = noon->items[HourlyStatsFile::Temperature];
    EXPECT_FLOAT_EQ(t.min, 10);
    EXPECT_NEAR(t.max, 10 + 51 * 10.0 / 60, 1e-4); // 12:51, the last rebuilt real minute of the hour
    EXPECT_EQ(t.minute_of_max, 51);

    dm.reset();
    auto restarted = makeStore(now + 20);
    for (int minute : {1, 11, 31, 51}) {
        SCOPED_TRACE(minute);
        const int64_t k = restarted->getIndexFromDate(date(local(2025, 6, 10, 12, minute)));
        EXPECT_EQ(restarted->getSampleByIndex(k).validation, 4);
        EXPECT_NEAR(temperatureAt(*restarted, k), 10 + minute * 10.0 / 60, 0.005);
        EXPECT_NEAR(temperatureAt(*restarted, k - 5), 10 + minute * 10.0 / 60, 0.005); // the reader's copy
    }
}

// Archive records and interpolated minutes alike: real on the logging
// interval, filled (and kept out of the file) between.
TEST_F(GapFill, ArchiveRecordsOnTheLoggingIntervalAreStoredAsRealSamples)
{
    const double now = local(2025, 6, 10, 12, 41, 10);
    for (int n : {15, 20, 30, 40})
        archive.add(now - 60 * n, archived(100 + n));
    archive.hasOldest = true;
    archive.oldest = archived(30);
    archive.oldest.ext_humidity = 99;
    archive.offsets = {{kChannelOutsideTemperature, 2}, {kChannelOutsideHumidity, 5}};
    auto dm = gap(local(2025, 6, 10, 12, 0), now, "T:10.00 H:50 ", &archive);

    EXPECT_EQ(archiveReadsReported, 1); // the archive answered: reported once
    EXPECT_EQ(archive.waits, 0);
    EXPECT_TRUE(archive.storeOpenDuringReads);  // the station is read without the store's lock
    EXPECT_EQ(archive.downloadFrom, date(now - 60 * 40));
    const MonthData file = fileOf(2025, 6);
    for (int n : {20, 30, 40}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(dm->getSampleByIndex(n).validation, 4);
        EXPECT_FLOAT_EQ(temperatureAt(*dm, n), 100 + n);
        EXPECT_FLOAT_EQ(dm->getSampleByIndex(n).pressure_mB, 1000); // not in the record: the default
        const SampleSlot& line = slotAt(file, now - 60 * n);
        EXPECT_EQ(line.validation, 4);
        EXPECT_FLOAT_EQ(line.value(SampleKey::Temperature, 0), 100 + n);
    }
    EXPECT_NE(slotAt(file, now - 60 * 15).validation, 4); // off the interval
    EXPECT_FLOAT_EQ(temperatureAt(*dm, 15), 120);         // a copy of 20 minutes back
    // Minute 10 has no record: on the line to the oldest record's calibrated
    // values, humidity at most 100.
    EXPECT_EQ(dm->getSampleByIndex(10).validation, 4);
    EXPECT_NEAR(temperatureAt(*dm, 10), 10 + (32 - 10) * 31 / 40.0, 1e-4);
    EXPECT_EQ(dm->getSampleByIndex(10).rh, 89); // 50 + (100 - 50) x 31 / 40 in whole percent
    EXPECT_EQ(slotAt(file, now - 60 * 10).validation, 4);
}

TEST_F(GapFill, WithoutAnArchiveTheIntervalMinutesAreInterpolated)
{
    archive.probeAnswers = false;
    struct Case
    {
        const char* name;
        qint64 code;
        bool keeps;
        int waits;
        double at30;
    };
    const Case cases[] = {
        {"the probe finds nothing", 0, true, 5, 15},  // 15: the record the per-minute read found
        {"Netatmo", 1001, true, 0, 15},  // no archive to probe
        // A station that keeps no archive is neither asked nor waited for:
        // the minute is on the line from 10 to 20 over 49 minutes.
        {"no archive kept", 0, false, 0, 10 + 20 * 10.0 / 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hardwareCode = c.code;
        archive.keeps = c.keeps;
        archive.waits = 0;
        archive.reads = 0;
        archive.add(local(2025, 6, 10, 12, 20), archived(15)); // the per-minute reads still find it
        auto dm = gap(local(2025, 6, 10, 12, 0), local(2025, 6, 10, 12, 50, 10), "T:10.00 ", &archive);
        EXPECT_EQ(archive.waits, c.waits);
        EXPECT_EQ(archive.reads > 0, c.keeps);
        EXPECT_EQ(archiveReadsReported, 0);
        for (int64_t k = 1; k < 50; ++k)
            EXPECT_EQ(dm->getSampleByIndex(k).validation, k % 10 == 0 ? 4 : 16) << k;
        EXPECT_NEAR(temperatureAt(*dm, 30), c.at30, 0.005);
    }
}

// Across midnight the day's evapotranspiration restarts, and a daily rain
// counter restarts too; a running counter goes on, so its rain after
// midnight is only what it rose by.
TEST_F(GapFill, AcrossMidnight)
{
    struct Case
    {
        qint64 code;
        double before, at2350, at0010, filledAfterMidnight;
    };
    for (const Case c : {Case{31, 5, 5.2, 0.1, 0}, Case{0, 105, 105.2, 105.3, 105}}) {
        SCOPED_TRACE(c.code);
        hardwareCode = c.code;
        archive.records.clear();
        HistoricalRecord r = archived(12);
        r.total_rain_in_mm = c.at2350;
        r.got_total_rain = true;
        archive.add(local(2025, 6, 10, 23, 50), r);
        r.total_rain_in_mm = c.at0010;
        archive.add(local(2025, 6, 11, 0, 10), r);
        archive.add(local(2025, 6, 11, 0, 0), archived(12)); // no rain total in this one
        auto dm = gap(local(2025, 6, 10, 23, 40), local(2025, 6, 11, 0, 20, 10),
                      "T:10.00 P:" + std::to_string(c.before) + " Pm:20.00 Ed:1.20 Em:10.00 ", &archive);

        const MonthData file = fileOf(2025, 6);
        const SampleSlot& late = slotAt(file, local(2025, 6, 10, 23, 50));
        EXPECT_NEAR(late.value(SampleKey::DailyET, -1), 1.2, 1e-5);
        EXPECT_NEAR(late.value(SampleKey::MonthlyRain, -1), 20.2, 1e-4);
        const SampleSlot& early = slotAt(file, local(2025, 6, 11, 0, 10));
        EXPECT_NEAR(early.value(SampleKey::DailyET, -1), 0, 1e-6);
        EXPECT_NEAR(early.value(SampleKey::MonthlyET, -1), 11.2, 1e-5);
        EXPECT_NEAR(early.value(SampleKey::MonthlyRain, -1), 20.3, 1e-4);
        const SampleSlot& withoutTotal = slotAt(file, local(2025, 6, 11, 0, 0));
        EXPECT_NEAR(withoutTotal.value(SampleKey::TotalRain, -1), c.filledAfterMidnight, 1e-4);

        const int64_t before = dm->getIndexFromDate(date(local(2025, 6, 10, 23, 59)));
        EXPECT_NEAR(dm->getSampleByIndex(before).total_rain_in_mm, c.at2350, 1e-4); // a copy of 23:50
        EXPECT_NEAR(dm->getSampleByIndex(before - 1).total_rain_in_mm, c.filledAfterMidnight, 1e-4);
    }
}

TEST_F(GapFill, NothingAtTheFirstSampleAfterADaylightSavingChange)
{
    // The clocks go forward at 01:00 GMT on 30 March 2025.
    auto dm = gap(local(2025, 3, 30, 0, 50), local(2025, 3, 30, 2, 31, 10));
    const int64_t i = dm->getCurrentSampleIndex();
    for (int k = 1; k <= 40; ++k)
        EXPECT_EQ(dm->monthData1Dict()->sampleArray[size_t(i + k)].validation, 0) << k; // no pre-fill
    EXPECT_FLOAT_EQ(temperatureAt(*dm, 30), 20); // the cache's back-fill, not a rebuilt line
}

// Minutes are rebuilt by the clock: across a daylight-saving change or a
// month boundary an index counts minutes that the clock does not, and the
// real minutes before the gap keep their samples.
TEST_F(GapFill, TheRebuildStaysBetweenTheTwoSamples)
{
    struct Case
    {
        const char* name;
        double before, now;
        int minutes; // clock minutes between the two samples
    };
    const Case cases[] = {
        {"spring forward", local(2025, 3, 30, 0, 30), local(2025, 3, 30, 3, 30, 10), 119},
        {"month boundary", local(2025, 5, 31, 23, 40), local(2025, 6, 1, 0, 21, 10), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Paths::locationFolder()).removeRecursively();
        const auto p = LocalTime::split(c.before);
        std::string lines;
        for (int m = 30; m >= 0; --m) {
            const auto q = LocalTime::split(c.before - 60 * m);
            lines += line(q.day, q.hour, q.minute, "T:" + std::to_string(m) + ".00 ");
        }
        writeMonth(p.year, p.month, lines);
        clock.set(c.now - 60); // built after the change, in the same daylight-saving state as now
        auto dm = makeStore(c.now - 60);
        store(*dm, c.now, at(20));

        const MonthData file = fileOf(p.year, p.month);
        for (int m = 0; m <= 30; ++m) {
            const SampleSlot& s = slotAt(file, c.before - 60 * m);
            ASSERT_EQ(s.validation, 4) << m;
            ASSERT_FLOAT_EQ(s.value(SampleKey::Temperature, -1), m) << m;
        }
        // The oldest rebuilt minute on the logging interval lies `offset`
        // clock minutes after the sample before the gap.
        const int offset = c.minutes % 10 + 1;
        const int64_t first = dm->getIndexFromDate(date(c.before + 60 * offset));
        EXPECT_NEAR(temperatureAt(*dm, first), 0 + offset * 20.0 / c.minutes, 0.005);
        EXPECT_EQ(dm->getSampleByIndex(first).validation, 4);
    }
}

TEST_F(GapFill, PreFillCopiesTheNewSampleIntoTheNext40Minutes)
{
    auto dm = gap(local(2025, 6, 10, 11, 58), local(2025, 6, 10, 12, 0, 30));
    const std::vector<SampleSlot>& month = dm->monthData1Dict()->sampleArray;
    const size_t i = (10 - 1) * 1440 + 12 * 60;
    EXPECT_EQ(month[i + 5].validation, 16);
    EXPECT_EQ(month[i + 5].time_of_sample, local(2025, 6, 10, 12, 0, 30)); // the time of the reading it copies
    EXPECT_FLOAT_EQ(month[i + 5].value(SampleKey::Temperature, 0), 20);
    EXPECT_EQ(month[i + 40].validation, 16);
    EXPECT_EQ(month[i + 41].validation, 0);

    // After the clock was set back, a later minute may hold a stored sample: it stays.
    QDir(Paths::locationFolder()).removeRecursively();
    writeMonth(2025, 6, line(10, 11, 58, "T:10.00 ") + line(10, 12, 10, "T:7.00 "));
    auto back = makeStore(local(2025, 6, 10, 11, 59));
    store(*back, local(2025, 6, 10, 12, 0, 30), at(20));
    const SampleSlot& later = back->monthData1Dict()->sampleArray[i + 10];
    EXPECT_EQ(later.validation, 4);
    EXPECT_FLOAT_EQ(later.value(SampleKey::Temperature, 0), 7);

    // The last minute of a month has no minutes after it to fill.
    auto last = gap(local(2025, 6, 30, 23, 57), local(2025, 6, 30, 23, 59, 30));
    EXPECT_EQ(int64_t(last->monthData1Dict()->sampleArray.size()), 30 * 1440);
    EXPECT_EQ(last->monthData1Dict()->sampleArray.back().validation, 4);
}

// A minute read back with the file's stand-in for a missing pressure
// (Pr:0.0000) is no end of a line: the rebuilt minutes hold no pressure
// rather than a ramp from 0 to the new sample's, and the temperature still
// follows its line.
TEST_F(GapFill, NoLineRunsFromAMissingPressure)
{
    const double now = local(2025, 6, 10, 12, 41, 10);
    auto dm = gap(local(2025, 6, 10, 12, 0), now, "T:10.00 Pr:0.0000 ");
    const MonthData file = fileOf(2025, 6);
    for (int m : {1, 11, 21, 31}) {
        SCOPED_TRACE(m);
        const SampleSlot& line = slotAt(file, local(2025, 6, 10, 12, m));
        EXPECT_EQ(line.validation, 4);
        EXPECT_FALSE(line.holds(SampleKey::Pressure)) << line.value(SampleKey::Pressure, -1);
        EXPECT_NEAR(line.value(SampleKey::Temperature, 0), 10 + m * 0.25, 0.005);
    }
}
