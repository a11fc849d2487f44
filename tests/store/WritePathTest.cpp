#include "WriteTestSupport.h"

#include "store/HourlyStatsFile.h"

#include <algorithm>
#include <limits>


using WritePath = WriteTest;

// A synthetic repeat never starts gap filling, so the cache's own back-fill
// shows: the 62 minutes between it and the real sample 63 minutes earlier.
TEST_F(WritePath, SyntheticRepeatBackFillsA63MinuteGap)
{
    writeMonth(2025, 6, line(10, 10, 0, "T:8.00 P:12.50 "));
    auto dm = makeStore(local(2025, 6, 10, 10, 0, 20));

    clock.set(local(2025, 6, 10, 11, 3, 30));
    dm->insert_synth_data(true);

    const MinuteSample& s0 = dm->getSampleByIndex(0);
    EXPECT_EQ(s0.validation, 1);
    EXPECT_FLOAT_EQ(s0.temperature_C, 8);
    EXPECT_FLOAT_EQ(s0.total_rain_in_mm, 12.5f); // the total repeats: 0 would read as a reset
    for (int k = 1; k <= 62; ++k) {
        const MinuteSample& s = dm->getSampleByIndex(k);
        ASSERT_EQ(s.validation, 16) << k;
        EXPECT_EQ(s.time_of_sample, local(2025, 6, 10, 11, 3, 30)); // the time of the reading it copies
        EXPECT_FLOAT_EQ(s.temperature_C, 8);
    }
    EXPECT_EQ(dm->getSampleByIndex(63).validation, 4);

    // Only the repeat itself reaches the file; the month's last real sample keeps its date.
    const MonthData file = fileOf(2025, 6);
    EXPECT_EQ(slotAt(file, local(2025, 6, 10, 11, 3)).validation, 1);
    EXPECT_EQ(slotAt(file, local(2025, 6, 10, 11, 2)).validation, 16); // the reader's fill, not a line
    EXPECT_EQ(dm->monthData1Dict()->date_of_last_sample, local(2025, 6, 10, 10, 0));
}

// A sample after a gap back-fills up to 62 empty minutes before it with
// copies of itself. None of them is a reading at its own minute, however
// near the sample: they lie in a gap of an hour. The sample itself is one.
TEST_F(WritePath, ABackFilledMinuteIsAReadingOnlyNearItsSample)
{
    writeMonth(2025, 6, line(10, 10, 0, "T:8.00 "));
    auto dm = makeStore(local(2025, 6, 10, 10, 0, 20));
    clock.set(local(2025, 6, 10, 11, 3, 30));
    dm->insert_synth_data(true);  // back-fills 10:01 to 11:02
    const struct
    {
        const char* when;
        double t;
        bool reading;  // the minute an hour back stands for a reading
    } cases[] = {
        {"two minutes after the sample", local(2025, 6, 10, 11, 5, 30), false},
        {"40 minutes after", local(2025, 6, 10, 11, 43, 30), false},
        {"57 minutes after", local(2025, 6, 10, 11, 57, 30), false},
        {"an hour after", local(2025, 6, 10, 12, 3, 30), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        clock.set(c.t);
        EXPECT_EQ(dm->readingAtPeriodStart(SampleKey::Temperature, ChangePeriod::OneHour).has_value(), c.reading);
        EXPECT_EQ(dm->changeOverPeriod(SampleKey::Temperature, 9.0, ChangePeriod::OneHour).has_value(), c.reading);
        EXPECT_EQ(dm->getDataXHrsAgoConverted(kSelTemperature, 1) == SkyloomDataManager::kNoValue, !c.reading);
        EXPECT_EQ(dm->isDataValid1HourAgo(), c.reading);
    }
}

// A synthetic repeat repeats the rain total of the newest stored minute, even
// a 0 just after a counter reset: an older total would come back as rain.
TEST_F(WritePath, SyntheticRepeatKeepsTheNewestRainTotal)
{
    struct Case
    {
        const char* name;
        double newestTotal; // stored at 10:01, after 12.4 mm at 09:58
        double builtAt;     // the store is built in this minute
        double nextTotal;   // the real sample after the repeat
        float hourlyRain;   // the rain of 10:00-10:59 in the hourly statistics
    };
    const Case cases[] = {
        {"after a counter reset", 0, local(2025, 6, 10, 10, 1, 20), 0, 0},
        // Right after a build index 0 holds nothing: the newest stored minute is 10:01.
        {"after a start", 12.4, local(2025, 6, 10, 10, 2, 0), 12.5, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Paths::locationFolder()).removeRecursively();
        writeMonth(2025, 6, line(10, 9, 58, "P:12.40 ") + line(10, 10, 1, "P:" + std::to_string(c.newestTotal) + " "));
        auto dm = makeStore(c.builtAt);
        clock.set(local(2025, 6, 10, 10, 3, 30));
        dm->insert_synth_data(true);
        EXPECT_FLOAT_EQ(dm->getSampleByIndex(0).total_rain_in_mm, float(c.newestTotal));
        Reading next;
        next.totalRain = c.nextTotal;
        store(*dm, local(2025, 6, 10, 10, 4, 30), next);

        EXPECT_FLOAT_EQ(slotAt(fileOf(2025, 6), local(2025, 6, 10, 10, 3)).value(SampleKey::TotalRain, -1),
                        float(c.newestTotal));
        std::vector<HourlyStatsLine> hours;
        ASSERT_TRUE(HourlyStatsFile::read(monthPath(2025, 6) + ".hrs", hours));
        const auto hour = std::find_if(hours.begin(), hours.end(),
                                       [](const HourlyStatsLine& h) { return h.day == 10 && h.hour == 10; });
        ASSERT_NE(hour, hours.end());
        EXPECT_NEAR(hour->items[HourlyStatsFile::RainOfHour].max, c.hourlyRain, 1e-4);
    }
}

TEST_F(WritePath, NewMonthAndNewYear)
{
    struct Case
    {
        int fromYear, fromMonth, fromDay, toYear, toMonth;
    };
    for (const Case c : {Case{2025, 4, 30, 2025, 5}, Case{2024, 12, 31, 2025, 1}}) {
        SCOPED_TRACE(c.toMonth);
        QDir(Paths::locationFolder()).removeRecursively();
        writeMonth(c.fromYear, c.fromMonth, line(c.fromDay, 23, 50, "T:1.00 "));
        auto dm = makeStore(local(c.fromYear, c.fromMonth, c.fromDay, 23, 55));
        store(*dm, local(c.fromYear, c.fromMonth, c.fromDay, 23, 58, 10), at(2));
        store(*dm, local(c.toYear, c.toMonth, 1, 0, 0, 10), at(3));

        // The back-fill stays inside the new month: the old month's last minute stays empty.
        EXPECT_FLOAT_EQ(dm->getSampleByIndex(0).temperature_C, 3);
        EXPECT_EQ(dm->getSampleByIndex(1).validation, 0);
        EXPECT_FLOAT_EQ(dm->getSampleByIndex(2).temperature_C, 2);
        EXPECT_EQ(dm->getSampleByIndex(2).validation, 4);
        EXPECT_EQ(dm->getIndexFromDate(date(local(c.fromYear, c.fromMonth, c.fromDay, 23, 50))), 10);

        EXPECT_EQ(slotAt(fileOf(c.fromYear, c.fromMonth), local(c.fromYear, c.fromMonth, c.fromDay, 23, 58)).validation,
                  4);
        const MonthData next = fileOf(c.toYear, c.toMonth);
        EXPECT_EQ(slotAt(next, local(c.toYear, c.toMonth, 1)).validation, 4);
        EXPECT_FLOAT_EQ(slotAt(next, local(c.toYear, c.toMonth, 1)).values[SampleKey::Temperature], 3);
        EXPECT_EQ(threadsStarted, 1); // the first stored sample of the run only
        EXPECT_EQ(pollingPaused, 0);  // every pause was resumed
        threadsStarted = 0;
    }
}

// A quantity the sample lacks is left out of the minute: its month line has
// no field for it, the cached minute and the month re-read after a restart
// hold no reading of it, and the other quantities are stored as given.
TEST_F(WritePath, AQuantityTheSampleLacksIsLeftOut)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        void (*lack)(Reading&, double none);
        std::vector<int> missing;
    };
    const Case cases[] = {
        {"no barometer and no wind",
         [](Reading& r, double n) { r.pressure = r.windspeed = r.direction = r.gust = r.windchill = n; },
         {SampleKey::Pressure, SampleKey::Windspeed, SampleKey::Winddirection, SampleKey::Windgust,
          SampleKey::Windchill}},
        {"no temperature sensor",
         [](Reading& r, double n) { r.temperature = r.dewpoint = r.rh = r.windchill = n; },
         {SampleKey::Temperature, SampleKey::Dewpoint, SampleKey::RH, SampleKey::Windchill}},
        {"no rain gauge",
         [](Reading& r, double) { r.rainRate = r.totalRain = -1; },
         {SampleKey::Precipitation, SampleKey::TotalRain}},
        {"no solar sensor", [](Reading& r, double n) { r.solar = r.uv = n; }, {SampleKey::Solar, SampleKey::UV}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Paths::locationFolder()).removeRecursively();
        // A total stored a minute before: a lacking one does not repeat it.
        writeMonth(2025, 6, line(10, 9, 59, "P:12.50 "));
        auto dm = makeStore(local(2025, 6, 10, 10, 0, 10));
        Reading r;
        r.totalRain = 13;
        c.lack(r, none);
        store(*dm, local(2025, 6, 10, 10, 1, 10), r);

        const MinuteSample cached = dm->getSampleByIndex(0);
        auto restarted = makeStore(local(2025, 6, 10, 10, 1, 50));
        const MinuteSample reread = restarted->getSampleByIndex(0);
        const SampleSlot line = slotAt(fileOf(2025, 6), local(2025, 6, 10, 10, 1));
        ASSERT_EQ(line.validation, 4);
        for (int key = SampleKey::Temperature; key <= SampleKey::UV; ++key) {
            if (key == SampleKey::Visibility)
                continue;
            SCOPED_TRACE(SampleKey::fileKey(key));
            const bool lacking = std::count(c.missing.begin(), c.missing.end(), key) > 0;
            EXPECT_EQ(line.has(key), !lacking);
            EXPECT_EQ(SkyloomDataManager::storedReading(cached, key).has_value(), !lacking);
            EXPECT_EQ(SkyloomDataManager::storedReading(reread, key).has_value(), !lacking);
        }
    }
}

TEST_F(WritePath, DailyRainCounterStations)
{
    struct Step
    {
        int day, hour, minute;
        double given, stored;
    };
    const Step steps[] = {
        {10, 0, 5, 8, 0},     // the counter restarts at midnight
        {10, 14, 0, 10, 10},
        {10, 14, 2, 9, 10},   // a drop during the day is a misreading
        {10, 23, 30, 0, 0},   // late in the day any value is taken, and kept as the last good one
        {11, 1, 0, 0.2, 0.2},
    };
    for (qint64 code : {31, 1001, 0}) {
        SCOPED_TRACE(code);
        QDir(Paths::locationFolder()).removeRecursively();
        hardwareCode = code;
        auto dm = makeStore(local(2025, 6, 10, 0, 4));
        for (const Step& s : steps) {
            Reading r;
            r.totalRain = s.given;
            store(*dm, local(2025, 6, s.day, s.hour, s.minute, 10), r);
            EXPECT_FLOAT_EQ(dm->getSampleByIndex(0).total_rain_in_mm, float(code ? s.stored : s.given))
                << s.hour << ":" << s.minute;
        }
    }
}

TEST_F(WritePath, RainRateFromTheConditionsOnlyWhenTheStationHasNone)
{
    auto dm = makeStore(local(2025, 6, 10, 10, 0));
    Reading r;
    r.rainRate = -1;
    r.conditions = "Light rain";
    store(*dm, local(2025, 6, 10, 10, 1), r);
    EXPECT_FLOAT_EQ(dm->getSampleByIndex(0).precipitation_mm, 1.2f);
    EXPECT_STREQ(dm->getSampleByIndex(0).conditions, "Light rain");

    r.rainRate = 0;
    r.conditions = "Heavy rain";
    store(*dm, local(2025, 6, 10, 10, 3), r);
    EXPECT_EQ(dm->getSampleByIndex(0).precipitation_mm, 0);

    // A text that names no rain is no reading of the rate.
    r.rainRate = -1;
    r.conditions = "Sunny";
    store(*dm, local(2025, 6, 10, 10, 5), r);
    EXPECT_FALSE(SkyloomDataManager::storedReading(dm->getSampleByIndex(0), SampleKey::Precipitation));
}

TEST_F(WritePath, RainRateWords)
{
    const std::pair<const char*, double> cases[] = {
        {"Light snow showers", 0.5}, {"Heavy rain", 2.8}, {"Rain and snow", 1.6}, {"Blizzard", 3.5},
        {"Sunny", 0}, {"LIGHT DRIZZLE", 0.4}, {"Heavy showers of hail", 1.5}, {"Snow", 1.6},
        {"light snow", 0.8}, {"heavy snow", 2.5}, {"Blizzard with snow", 1.6}, {"Rain with lightning", 1.2},
        {"Showers", 0.85}, {"Light showers", 0.65}, {"Rain", 2.2}, {"Hail", 10}, {"Heavy snow showers", 1.0},
        {"Snow showers", 0.7}, {"", 0},
    };
    for (const auto& [text, rate] : cases)
        EXPECT_DOUBLE_EQ(SkyloomDataManager::calc_precipitation(QString::fromUtf8(text)), rate) << text;
    EXPECT_DOUBLE_EQ(SkyloomDataManager::calc_precipitation(QString()), 0);
}

TEST_F(WritePath, ExtraSensorsRepeatTheirLastValidValue)
{
    auto dm = makeStore(local(2025, 6, 10, 10, 0));
    WeatherSample record;
    record.extraTemperature_C[1] = 15;
    record.leafWetness[0] = 3;
    record.synthetic[4] = 42;
    record.monthlyRain_mm = 30.5;
    store(*dm, local(2025, 6, 10, 10, 1), Reading(), &record);
    record = WeatherSample();
    store(*dm, local(2025, 6, 10, 10, 3), Reading(), &record);

    const MonthData file = fileOf(2025, 6);
    for (int minute : {1, 3}) {
        const SampleSlot& s = slotAt(file, local(2025, 6, 10, 10, minute));
        EXPECT_TRUE(s.has(SampleKey::T1 + 1)) << minute;
        EXPECT_FLOAT_EQ(s.value(SampleKey::T1 + 1, 0), 15);
        EXPECT_FALSE(s.has(SampleKey::T1 + 2)); // never valid
    }
    const SampleSlot& first = slotAt(file, local(2025, 6, 10, 10, 1));
    EXPECT_FLOAT_EQ(first.value(SampleKey::Lw1, 0), 3);
    EXPECT_FLOAT_EQ(first.value(SampleKey::Sy1 + 4, 0), 42);
    EXPECT_FLOAT_EQ(first.value(SampleKey::MonthlyRain, 0), 30.5f);
    const SampleSlot& second = slotAt(file, local(2025, 6, 10, 10, 3));
    EXPECT_FALSE(second.has(SampleKey::Lw1));
    EXPECT_FALSE(second.has(SampleKey::MonthlyRain));
}

// Without a stored minute to repeat, a repeat holds no reading at all.
TEST_F(WritePath, SuspectDataWithoutPreviousDataStoresNoReading)
{
    auto dm = makeStore(local(2025, 6, 10, 10, 0));
    ASSERT_EQ(dm->isCurrentEntryValid(), 0);
    clock.set(local(2025, 6, 10, 10, 1));
    dm->insert_synth_data(false);
    const MinuteSample& s = dm->getSampleByIndex(0);
    EXPECT_EQ(s.validation, 1);
    for (int key : {SampleKey::Temperature, SampleKey::Pressure, SampleKey::Winddirection, SampleKey::RH,
                    SampleKey::Windchill, SampleKey::Precipitation, SampleKey::TotalRain})
        EXPECT_FALSE(SkyloomDataManager::storedReading(s, key)) << SampleKey::fileKey(key);
    EXPECT_STREQ(s.conditions, "N/A");
    EXPECT_EQ(slotAt(fileOf(2025, 6), local(2025, 6, 10, 10, 1)).validation, 0); // not saved
    EXPECT_TRUE(dm->haveSavedFirstSample());
}

TEST_F(WritePath, KeepsTheNewestRealSampleBeforeEachNewMinute)
{
    auto dm = makeStore(local(2025, 6, 10, 10, 0));
    store(*dm, local(2025, 6, 10, 10, 1, 5), Reading());
    Reading repeat;
    repeat.validation = 1;
    store(*dm, local(2025, 6, 10, 10, 3, 5), repeat);
    store(*dm, local(2025, 6, 10, 10, 5, 5), Reading());
    // Counted before the new minute entered the cache: 10:01 was two minutes behind 10:03.
    EXPECT_EQ(dm->getLastKnownHistoricalSampleIndex(), 2);
}

// One line per minute in the month file: a restart within the minute replaces
// that minute's line (the file is rewritten whole), a second sample in the
// same minute of one run leaves the line the file has, and the next minute is
// appended as usual.
TEST_F(WritePath, AMinuteIsNeverAppendedTwice)
{
    writeMonth(2025, 6, line(10, 9, 58, "T:5.00 "));
    const QString path = monthPath(2025, 6);
    auto linesOf = [&] { return MonthFile::countEntriesInFile(path); };
    const double minute = local(2025, 6, 10, 10, 0);

    auto first = makeStore(minute + 5);
    store(*first, minute + 10, at(10));
    ASSERT_EQ(linesOf(), 2);
    first.reset();  // killed: nothing more is written

    auto restarted = makeStore(minute + 30);
    store(*restarted, minute + 40, at(12));
    EXPECT_EQ(linesOf(), 2);
    EXPECT_FLOAT_EQ(slotAt(fileOf(2025, 6), minute).value(SampleKey::Temperature, -1), 12);

    store(*restarted, minute + 55, at(14));
    EXPECT_EQ(linesOf(), 2);
    EXPECT_FLOAT_EQ(slotAt(fileOf(2025, 6), minute).value(SampleKey::Temperature, -1), 12);

    store(*restarted, minute + 70, at(16));
    EXPECT_EQ(linesOf(), 3);
    EXPECT_FLOAT_EQ(slotAt(fileOf(2025, 6), minute + 60).value(SampleKey::Temperature, -1), 16);
    EXPECT_FLOAT_EQ(slotAt(fileOf(2025, 6), local(2025, 6, 10, 9, 58)).value(SampleKey::Temperature, -1), 5);
}

// A quantity the sample lacks leaves its key out of the new minute: the line
// has no field for it, the minute in memory reads it as missing as the file
// read back does, and the change tags have no value for it.
TEST_F(WritePath, AMissingQuantityLeavesItsKeyOutOfTheMinute)
{
    struct Case
    {
        const char* name;
        WeatherSample::Value WeatherSample::*value;
        int key;
        const char* field;  // the key's field in a line
        int selector;       // its change tag
    };
    const Case cases[] = {
        {"inside temperature", &WeatherSample::insideTemperature_C, SampleKey::IntTemperature,
         " Ti:", kSelInsideTemperature},
        {"inside humidity", &WeatherSample::insideRh, SampleKey::IntRH, " Hi:", kSelInsideHumidity},
        {"solar radiation", &WeatherSample::solar_WM2, SampleKey::Solar, " S:", kSelSolarRadiation},
        {"UV index", &WeatherSample::uvIndex, SampleKey::UV, " U:", kSelUVIndex},
    };
    int hour = 0;  // each case an hour and its next
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dm = makeStore(local(2025, 6, 10, hour, 0));
        Reading full;
        full.intTemperature = 21.5;
        full.intHumidity = 44;
        full.solar = 312;
        full.uv = 2.5;
        store(*dm, local(2025, 6, 10, hour, 1), full);
        // An hour on, a sample without the quantity.
        const double t = local(2025, 6, 10, hour + 1, 1);
        clock.set(t);
        WeatherSample s;
        s.temperature_C = 10;
        s.insideTemperature_C = 21.5;
        s.insideRh = 44;
        s.solar_WM2 = 312;
        s.uvIndex = 2.5;
        s.*c.value = std::nullopt;
        dm->insertSample(s, 4, true);

        QFile f(monthPath(2025, 6));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        const QByteArray tField = QByteArray("t:10") + QByteArray::number(hour + 1).rightJustified(2, '0') + "01 ";
        const QByteArray newest = text.mid(text.lastIndexOf(tField));
        EXPECT_TRUE(newest.startsWith(tField)) << newest.constData();
        EXPECT_FALSE(newest.left(newest.indexOf('\n')).contains(c.field)) << newest.constData();
        // Nor do the minutes rebuilt across the hour between run it towards a stand-in.
        const QByteArray filledField = QByteArray("t:10") + QByteArray::number(hour).rightJustified(2, '0') + "31 ";
        const QByteArray filled = text.mid(text.lastIndexOf(filledField));
        ASSERT_TRUE(filled.startsWith(filledField)) << text.constData();
        EXPECT_FALSE(filled.left(filled.indexOf('\n')).contains(c.field)) << filled.constData();

        MinuteSample fromFile{}, inMemory{};
        slotAt(fileOf(2025, 6), t).toMinuteSample(fromFile);
        {
            QMutexLocker lock(&dm->lock());
            inMemory = dm->getSampleByIndex(0);
        }
        EXPECT_FALSE(SkyloomDataManager::storedReading(fromFile, c.key));
        EXPECT_FALSE(SkyloomDataManager::storedReading(inMemory, c.key));
        EXPECT_EQ(dm->getHourDelta(c.selector), SkyloomDataManager::kNoValue);
        hour += 2;
    }
}

// A start just before the clocks go back at Lord Howe (02:00 +11 becomes 01:30
// +10:30) leaves the first pass with one or two readings and copies of them
// around: the second pass's readings of the other minutes are all kept, in
// the month file, in the running store and in the store read back; the
// minutes the first pass sampled keep its readings.
TEST_F(WritePath, ASecondPassKeepsEveryReadingTheFirstPassDidNotTake)
{
    TestEnvironment::setTimeZone("Australia/Lord_Howe");
    LocalTime::Parts p;
    p.year = 2026, p.month = 4, p.day = 5, p.hour = 1, p.minute = 58;
    const double firstPass = LocalTime::momentNear(p, local(2026, 4, 5));  // 01:58 +11
    const double secondPass = firstPass + 1800;  // 01:58 +10:30
    ASSERT_TRUE(LocalTime::repeatsEarlierMinute(secondPass));
    const struct
    {
        const char* name;
        int period, phase;  // seconds between samples; the first one's minute after 01:58 +11
    } cases[] = {{"every minute", 60, 0}, {"even minutes", 120, 0}, {"odd minutes", 120, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Paths::locationFolder()).removeRecursively();
        // The last reading before the start, close enough for no gap to be
        // rebuilt: the minutes between hold copies of the first sample.
        writeMonth(2026, 4, line(5, 1, 25, "T:-5.00 "));
        const double begin = firstPass + 60.0 * c.phase + 29;
        auto dm = makeStore(firstPass + 10);
        std::vector<double> sampled;
        for (double t = begin; t < secondPass + 600; t += c.period) {
            store(*dm, t, at(std::floor((t - firstPass) / 60.0)));
            sampled.push_back(t);
        }
        const MonthData file = fileOf(2026, 4);
        auto fresh = makeStore(secondPass + 700);
        QStringList wrong;
        for (double t : sampled) {
            // A minute sampled in the first pass keeps that reading.
            const double first = t - 1800 >= firstPass && LocalTime::repeatsEarlierMinute(t)
                                         && std::find(sampled.begin(), sampled.end(), t - 1800) != sampled.end()
                                     ? t - 1800
                                     : t;
            const float want = float(std::floor((first - firstPass) / 60.0));
            const float inFile = slotAt(file, t).value(SampleKey::Temperature, -1);
            const float running = dm->getSampleByIndex(dm->getIndexFromDate(date(t))).temperature_C;
            const float readBack = fresh->getSampleByIndex(fresh->getIndexFromDate(date(t))).temperature_C;
            if (std::fabs(inFile - want) > 1e-4f || std::fabs(running - want) > 1e-4f
                || std::fabs(readBack - want) > 1e-4f)
                wrong << QStringLiteral("%1 file %2 running %3 read back %4 reading %5")
                             .arg(QDateTime::fromSecsSinceEpoch(qint64(t)).toString("HH:mm t"))
                             .arg(inFile)
                             .arg(running)
                             .arg(readBack)
                             .arg(want);
        }
        EXPECT_EQ(wrong.mid(0, 4).join(" | ").toStdString(), "") << wrong.size() << " minutes";
    }
}

// When the clocks go back, the repeated hour (two at Troll, half an hour at
// Lord Howe) keeps every minute's first pass, in the month file and in the
// store, whatever restarts happen: the first sample after the change and the
// first after a restart inside the second pass replace nothing.
TEST_F(WritePath, TheRepeatedHourKeepsItsFirstPass)
{
    struct Case
    {
        const char* zone;
        int year, month, day, hour, minute;  // the first repeated minute
        int minutes;  // how long the clocks repeat
    };
    const Case cases[] = {
        {"Antarctica/Troll", 2026, 10, 25, 1, 0, 120},
        {"Europe/Berlin", 2026, 10, 25, 2, 0, 60},
        {"Australia/Lord_Howe", 2026, 4, 5, 1, 30, 30},
    };
    for (const Case& c : cases) {
        for (bool restarts : {false, true}) {
            SCOPED_TRACE(std::string(c.zone) + (restarts ? " with restarts" : ""));
            TestEnvironment::setTimeZone(c.zone);
            QDir(Paths::locationFolder()).removeRecursively();
            LocalTime::Parts repeated;
            repeated.year = c.year;
            repeated.month = c.month;
            repeated.day = c.day;
            repeated.hour = c.hour;
            repeated.minute = c.minute;
            const double first = LocalTime::momentNear(repeated, local(c.year, c.month, c.day));
            const double second = first + 60.0 * c.minutes;
            ASSERT_EQ(LocalTime::split(second).hour, c.hour);
            ASSERT_EQ(LocalTime::split(second).minute, c.minute);

            // A reading a minute from 10 minutes before the first pass to 10
            // after the second, each one's own temperature.
            const double begin = first - 600, end = second + 60.0 * c.minutes + 600;
            auto dm = makeStore(begin - 30);
            for (double t = begin; t <= end; t += 60) {
                if (restarts && (t == second || t == second + 30.0 * c.minutes)) {
                    dm.reset();
                    dm = makeStore(t - 20);
                }
                store(*dm, t, at((t - begin) / 6000.0));
            }
            // Back after 45 minutes: the gap is rebuilt and the month written
            // whole from memory.
            store(*dm, end + 45 * 60, at(0));

            const MonthData file = fileOf(c.year, c.month);
            auto fresh = makeStore(end + 45 * 60 + 10);
            QStringList wrong;
            for (int i = 0; i < c.minutes; ++i) {
                const double t = first + 60.0 * i;
                const float want = float((t - begin) / 6000.0);
                const float inFile = slotAt(file, t).value(SampleKey::Temperature, -1);
                const float inStore = fresh->getSampleByIndex(fresh->getIndexFromDate(date(t))).temperature_C;
                if (std::fabs(inFile - want) > 1e-4f || std::fabs(inStore - want) > 1e-4f)
                    wrong << QStringLiteral("%1 file %2 store %3 first pass %4")
                                 .arg(QDateTime::fromSecsSinceEpoch(qint64(t)).toString("HH:mm"))
                                 .arg(inFile)
                                 .arg(inStore)
                                 .arg(want);
            }
            EXPECT_EQ(wrong.mid(0, 4).join(" | ").toStdString(), "") << wrong.size() << " minutes";
        }
    }
}
