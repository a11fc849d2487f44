#include "DataToolsTestSupport.h"

#include "datatools/ScheduledExport.h"
#include "platform/Defaults.h"

#include <QFileInfo>

namespace {

// The exports folder in the test's home; the store holds 29 June 2024 00:00
// to 1 July 00:30, and the check runs on 1 July just after midnight.
class Scheduled : public DataToolsTest
{
protected:
    void SetUp() override
    {
        DataToolsTest::SetUp();
        exports = TestEnvironment::home() + QStringLiteral("/exports");
        setting("SkyloomExportsPath", exports);
        setting("exportDailyRDCB", "1");
        setting("exportDailyHDCB", "1");
        writeMinutes(local(2024, 6, 29), local(2024, 7, 1, 0, 30));
        clock.set(local(2024, 7, 1, 0, 30, 30));
        dm.init(0);
        host.storeOf = &dm;
        host.columnList = {{1, kSelTemperature, QStringLiteral("Temperature")}};
    }
    QString raw() const { return exports + "/2024/Jul/WeatherData/SkyloomDailyExport-2024-06-30.csv"; }
    QString hourly() const { return exports + "/2024/Jul/HourlyData/SkyloomDailyHourlyExport-2024-06-30.csv"; }
    static QString read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString exports;
    SkyloomDataManager dm;
    FakeDataToolsHost host;
};

} // namespace

TEST_F(Scheduled, WritesYesterdaysRawThenHourlyFileIntoTheMonthOfTheCheck)
{
    ScheduledExport s(host);
    s.start();
    s.manageScheduledExport();  // within the first two minutes: nothing yet
    EXPECT_FALSE(QFileInfo::exists(raw()));
    clock.advance(120);
    s.manageScheduledExport();
    ASSERT_TRUE(QFileInfo::exists(raw()));
    ASSERT_TRUE(QFileInfo::exists(hourly()));
    EXPECT_EQ(log, QStringList({"Processing weather data export.", "Finished processing data export",
                                "Processing hourly data export.", "Finished processing data export"}));
    const QStringList rows = rowsOf(read(raw()).toStdString());
    ASSERT_EQ(rows.size(), 144);
    EXPECT_TRUE(rows.first().startsWith("2024-06-30T00:01:00,"));
    EXPECT_EQ(rowsOf(read(hourly()).toStdString()).size(), 24);
    EXPECT_EQ(ScheduledExport::fileName(QDate(2024, 6, 15), true), "SkyloomDailyExport-2024-06-15.csv");
}

TEST_F(Scheduled, ChecksAnHourApartAndLeavesAnExistingFileAlone)
{
    ScheduledExport s(host);
    s.start();
    clock.advance(120);
    s.manageScheduledExport();
    ASSERT_TRUE(QFileInfo::exists(raw()));

    // Another check within the hour does nothing, even for a missing file.
    QFile::remove(raw());
    clock.advance(3599);
    s.manageScheduledExport();
    EXPECT_FALSE(QFileInfo::exists(raw()));
    // An hour on, the missing file comes back and the existing one stays.
    {
        QFile f(hourly());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("kept");
    }
    log.clear();
    clock.advance(1);
    s.manageScheduledExport();
    EXPECT_TRUE(QFileInfo::exists(raw()));
    EXPECT_EQ(read(hourly()), "kept");
    EXPECT_EQ(log, QStringList({"Processing weather data export.", "Finished processing data export"}));
}

TEST_F(Scheduled, AStepOfZeroOrLessIsTen)
{
    for (const char* step : {"0", "-5"}) {
        setting("exportRawDataPeriod", step);
        QFile::remove(raw());
        ScheduledExport s(host);
        s.start();
        clock.advance(3600);
        s.manageScheduledExport();
        EXPECT_EQ(rowsOf(read(raw()).toStdString()).size(), 144) << step;
    }
}

// The step the export window stores (an integer) sets the rows of the
// daily file: one row every `step` minutes of the day.
TEST_F(Scheduled, TheStepChosenInTheExportWindowSetsTheRows)
{
    const struct
    {
        qint64 step;
        int rows;
    } cases[] = {{5, 288}, {30, 48}};
    for (const auto& c : cases) {
        Defaults::sharedInstance().setInteger(c.step, QStringLiteral("exportRawDataPeriod"));
        QFile::remove(raw());
        ScheduledExport s(host);
        s.start();
        clock.advance(3600);
        s.manageScheduledExport();
        EXPECT_EQ(rowsOf(read(raw()).toStdString()).size(), c.rows) << c.step;
    }
}

TEST_F(Scheduled, AFolderThatCannotBeMadeIsLoggedAndTheCheckStops)
{
    QDir().mkpath(exports + "/2024");
    QFile blocker(exports + "/2024/Jul");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScheduledExport s(host);
    s.start();
    clock.advance(120);
    s.manageScheduledExport();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("***Error*** Couldn't make directory for auto-exports.")) << log[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(hourly()));
}

// A quantity a minute holds no reading of (the month file's stand-in
// Pr:0.0000) is an empty cell of the daily raw export, never a 0.
TEST_F(Scheduled, AQuantityAMinuteLacksIsAnEmptyCell)
{
    setting("exportDailyHDCB", "0");
    writeMinutes(local(2024, 6, 29), local(2024, 7, 1, 0, 30), [](double t) {
        return LocalTime::split(t).hour < 12 ? "T:12.5 Pr:0.0000 H:70 " : "T:12.5 Pr:1013.25 H:70 ";
    });
    SkyloomDataManager store;
    store.init(0);
    host.storeOf = &store;
    host.columnList = {{1, kSelTemperature, QStringLiteral("Temperature")},
                       {4, kSelPressure, QStringLiteral("Pressure")},
                       {12, kSelHumidity, QStringLiteral("Humidity")}};
    ScheduledExport s(host);
    s.start();
    clock.advance(120);
    s.manageScheduledExport();
    const QStringList rows = rowsOf(read(raw()).toStdString());
    ASSERT_EQ(rows.size(), 144);
    EXPECT_EQ(rows[0].toStdString(), "2024-06-30T00:01:00,N/A,12.5,,70,");
    EXPECT_EQ(rows[71].toStdString(), "2024-06-30T11:51:00,N/A,12.5,,70,");
    EXPECT_EQ(rows[72].toStdString(), "2024-06-30T12:01:00,N/A,12.5,1013.25,70,");
    host.storeOf = &dm;
}

// The daily export of 30 June holds that day's readings only, each standing
// for the steps within the sampling period in force when it was taken,
// whatever the period is now (10 minutes): readings every 2 minutes on odd
// minutes up to 29 June 23:59, a stop at 00:00:45, readings every 2 minutes
// again from 00:21 to 10:03, a stop, and readings every 10 minutes from 10:30.
TEST_F(Scheduled, ADaysExportHoldsItsOwnReadingsEachWithinItsSamplingPeriod)
{
    setting("exportDailyHDCB", "0");
    setting("SampleTime", 600);
    Defaults::sharedInstance().setInteger(5, QStringLiteral("exportRawDataPeriod"));
    std::string june, july;
    auto add = [](std::string& text, double from, double to, int every) {
        for (double t = from; t <= to; t += every * 60)
            text += lineAt(t, standardFields(t));
    };
    add(june, local(2024, 6, 29, 22, 1), local(2024, 6, 29, 23, 59), 2);
    add(june, local(2024, 6, 30, 0, 21), local(2024, 6, 30, 10, 3), 2);
    add(june, local(2024, 6, 30, 10, 30), local(2024, 6, 30, 23, 50), 10);
    add(july, local(2024, 7, 1, 0, 0), local(2024, 7, 1, 0, 30), 10);
    writeMonth(2024, 6, june);
    writeMonth(2024, 7, july);
    SkyloomDataManager store;
    store.init(0);
    host.storeOf = &store;
    ScheduledExport s(host);
    s.start();
    clock.advance(120);
    s.manageScheduledExport();
    QStringList times;
    for (const QString& r : rowsOf(read(raw()).toStdString()))
        times << r.section(',', 0, 0);
    ASSERT_FALSE(times.isEmpty());
    EXPECT_EQ(times.first().toStdString(), "2024-06-30T00:21:00");
    const qsizetype stop = times.indexOf("2024-06-30T10:01:00");
    ASSERT_GE(stop, 0) << times.join(' ').toStdString();
    EXPECT_EQ(times.mid(stop, 3).join(QLatin1Char(' ')).toStdString(),
              "2024-06-30T10:01:00 2024-06-30T10:30:00 2024-06-30T10:40:00");
    host.storeOf = &dm;
}
