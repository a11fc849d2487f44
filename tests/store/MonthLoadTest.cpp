#include "WriteTestSupport.h"

// Loading and saving whole months through the store: months whose first
// minute is not midnight, older month files that cannot be read, and month
// files with lines that a rewrite would lose.
class MonthLoad : public WriteTest
{
protected:
    static QByteArray contentOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeRaw(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Records the user log and the problems reported, answered "Initialize".
    RecordingStoreHost host{StoreAnswer::GoOn};
    QStringList& log = host.log;
};

TEST_F(MonthLoad, MonthStartingAfterMidnightIsSavedAndReadBack)
{
    // 1 October 2023 in Asuncion began at 01:00: its clocks skipped midnight.
    TestEnvironment::setTimeZone("America/Asuncion");
    const double sampleTime = local(2023, 10, 1, 5, 0, 30);
    auto dm = makeStore(sampleTime);
    store(*dm, sampleTime, at(12.5));

    SampleSlot first;
    first.validation = 4;
    first.setTime(local(2023, 10, 1, 1, 0));
    first.set(SampleKey::Temperature, 7);
    ASSERT_TRUE(dm->setSampleByDate(date(local(2023, 10, 1, 1, 0)), first));
    dm->saveDataSet();
    EXPECT_FALSE(dm->DM_is_dirty());

    const MonthData m = fileOf(2023, 10);
    ASSERT_EQ(m.sampleArray.size(), size_t(31 * 1440));
    const SampleSlot& appended = slotAt(m, sampleTime);
    EXPECT_EQ(appended.validation, 4);
    EXPECT_FLOAT_EQ(appended.value(SampleKey::Temperature, -1), 12.5f);
    const SampleSlot& firstMinute = m.sampleArray[60];
    EXPECT_EQ(firstMinute.validation, 4);
    EXPECT_EQ(firstMinute.time_of_sample, local(2023, 10, 1, 1, 0));

    // A new run reads the month back.
    SkyloomDataManager again;
    again.init(0);
    EXPECT_FLOAT_EQ(again.getSample(date(local(2023, 10, 1, 5, 0))).temperature_C, 12.5f);
}

TEST_F(MonthLoad, OlderMonthThatCannotBeReadIsSetAsideAndReadEmpty)
{
    struct Case
    {
        const char* name;
        QByteArray content;
        bool currentStatistics; // a current .hrs file: the month is first read on access
    };
    const Case cases[] = {
        {"empty, met while building the cache", "", false},
        {"empty, met on first access", "", true},
        {"no version, Initialize chosen", "Edited: by hand\n t:150000 V:4 \n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Paths::locationFolder()).removeRecursively();
        log.clear();
        host.problems.clear();
        writeMonth(2025, 6, line(3, 10, 0, "T:1.00 "));
        writeMonth(2025, 4, line(15, 12, 0, "T:4.00 "));
        const QString may = monthPath(2025, 5);
        writeRaw(may, c.content);
        if (c.currentStatistics)
            writeRaw(may + ".hrs", "V:6\n\n");

        clock.set(local(2025, 6, 3, 10, 0, 30));
        SkyloomDataManager dm;
        dm.setHost(&host, nullptr);
        dm.init(0);
        const MinuteSample& inMay = dm.getSample(date(local(2025, 5, 15, 12, 0)));
        EXPECT_NE(&inMay, &dm.voidSample());
        EXPECT_EQ(inMay.validation, 0);
        EXPECT_FLOAT_EQ(dm.getSample(date(local(2025, 4, 15, 12, 0))).temperature_C, 4);

        // Only the unversioned file is put to the user, and nothing fatal.
        for (const StoreProblem& p : host.problems)
            EXPECT_EQ(p.kind, StoreProblem::Kind::UnversionedMonthFile);
        EXPECT_EQ(contentOf(may + ".bad"), c.content);
        EXPECT_FALSE(log.filter(may + ".bad").isEmpty()) << log.join('\n').toStdString();
    }
}

TEST_F(MonthLoad, LinesThatCouldNotBeReadKeepTheOriginalBeforeTheFirstRewrite)
{
    const QString june = monthPath(2025, 6);
    // Data lines start at line 11 of the file.
    writeMonth(2025, 6,
               line(3, 10, 0, "T:1.00 ") + line(3, 10, 60, "T:9.00 ") + "t:031002 T:nan V:4 \n"
                   + line(3, 10, 5, "T:2.00 "));
    const QByteArray original = contentOf(june);
    clock.set(local(2025, 6, 3, 10, 30));
    auto dm = std::make_unique<SkyloomDataManager>();
    dm->setHost(&host, nullptr);
    dm->init(0);
    EXPECT_FALSE(QFile::exists(june + ".orig")); // reading alone changes nothing

    SampleSlot edited;
    edited.validation = 4;
    edited.setTime(local(2025, 6, 3, 10, 20));
    edited.set(SampleKey::Temperature, 5);
    ASSERT_TRUE(dm->setSampleByDate(date(local(2025, 6, 3, 10, 20)), edited));
    dm->saveDataSet();
    EXPECT_EQ(contentOf(june + ".orig"), original);
    const QStringList told = log.filter(june + ".orig");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("line 12 ")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("line 13 ")) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains("line 11 "));

    // The rewritten month holds what could be read.
    const MonthData m = fileOf(2025, 6);
    EXPECT_FLOAT_EQ(slotAt(m, local(2025, 6, 3, 10, 5)).value(SampleKey::Temperature, -1), 2);
    EXPECT_FLOAT_EQ(slotAt(m, local(2025, 6, 3, 10, 20)).value(SampleKey::Temperature, -1), 5);

    // Another damaged version of the file later: the first original stays.
    dm.reset();
    writeMonth(2025, 6, line(3, 10, 0, "T:3.00 ") + "t:031003 T:1.00 V:-4 \n");
    log.clear();
    dm = std::make_unique<SkyloomDataManager>();
    dm->setHost(&host, nullptr);
    dm->init(0);
    ASSERT_TRUE(dm->setSampleByDate(date(local(2025, 6, 3, 10, 20)), edited));
    dm->saveDataSet();
    EXPECT_EQ(contentOf(june + ".orig"), original);
    EXPECT_EQ(log.filter(june + ".orig").size(), 1);
}

TEST_F(MonthLoad, MonthAfterAMissingMonthAnswersEveryStoredMinute)
{
    // June's file is missing: May and older are out of reach, July is the
    // oldest month and answers from its first minute on, in any zone.
    for (const char* zone : {"Europe/Berlin", "Pacific/Auckland"}) {
        SCOPED_TRACE(zone);
        TestEnvironment::setTimeZone(zone);
        QDir(Paths::locationFolder()).removeRecursively();
        std::string july;
        for (int minute = 0; minute < 180; ++minute)
            july += line(1, minute / 60, minute % 60, "T:" + std::to_string(minute) + ".00 ");
        july += line(31, 23, 59, "T:7.00 ");
        writeMonth(2019, 7, july);
        writeMonth(2019, 8, line(10, 12, 0, "T:8.00 "));
        writeMonth(2019, 5, line(1, 0, 0, "T:5.00 "));

        clock.set(local(2019, 8, 10, 12, 0, 30));
        SkyloomDataManager dm;
        dm.setHost(&host, nullptr);
        dm.init(0);
        for (int minute : {0, 1, 59, 60, 98, 99, 119, 120, 179}) {
            SCOPED_TRACE(minute);
            const double t = local(2019, 7, 1, minute / 60, minute % 60);
            EXPECT_FLOAT_EQ(dm.getSample(date(t)).temperature_C, float(minute));
            const int64_t k = dm.getIndexFromDate(date(t));
            EXPECT_FLOAT_EQ(dm.getSampleByIndex(k).temperature_C, float(minute));
            EXPECT_EQ(dm.getDateFromIndex(k), date(t));
            EXPECT_EQ(dm.getStoredChannelSeries(1, {k})[0], std::optional<double>(minute));
        }
        EXPECT_FLOAT_EQ(dm.getSample(date(local(2019, 7, 31, 23, 59))).temperature_C, 7);
        EXPECT_EQ(dm.getStoredChannelSeries(1, {dm.getIndexFromDate(date(local(2019, 5, 1, 0, 0)))})[0], std::nullopt);
    }
}
