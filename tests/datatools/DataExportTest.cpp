#include "DataToolsTestSupport.h"

#include "datatools/DataExport.h"
#include "platform/Defaults.h"
#include "support/Screenshots.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The window over a store of 1 May 2024 00:00 to 15 June 10:00 (London).
class ExportWindow : public DataToolsTest
{
protected:
    void SetUp() override
    {
        DataToolsTest::SetUp();
        writeMinutes(local(2024, 5, 1), local(2024, 6, 15, 10, 0));
        clock.set(local(2024, 6, 15, 10, 0, 30));
        dm.init(0);
        host.storeOf = &dm;
        host.columnList = {{1, kSelTemperature, QStringLiteral("Temperature")},
                           {12, kSelHumidity, QStringLiteral("Humidity")}};
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    SkyloomDataManager dm;
    FakeDataToolsHost host;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ExportWindow, PeriodsAndTheDefaultFileNameHoldNoSlash)
{
    DataExport w(host);
    EXPECT_EQ(w.savedPeriod(), 0);
    w.periodMatrixAction(1);  // yesterday
    EXPECT_EQ(w.fromDate().toString(Qt::ISODate), "2024-06-14T00:01:00");
    EXPECT_EQ(w.defaultFileName(), "Skyloom Data Export 0001 2024-06-14 to 2357 2024-06-14.csv");
    EXPECT_TRUE(w.buttonsEnabled());
    w.myExportTypeAction(1);
    EXPECT_EQ(w.defaultFileName(), "Skyloom Hourly Export 0001 2024-06-14 to 2357 2024-06-14.csv");
    // A step below 1 disables Export and Preview, and nothing is built.
    setting("exportRawDataPeriod", 0);
    DataExport zero(host);
    EXPECT_EQ(zero.period(), 10);
}

TEST_F(ExportWindow, ExportsToAFileOnAWorkerAndCancelLeavesTheOlderFileAsItWas)
{
    DataExport w(host);
    w.periodMatrixAction(1);
    const QString path = dir.filePath("export.csv");
    ASSERT_TRUE(w.exportTo(path));
    w.waitForExport();
    EXPECT_EQ(w.resultMessage(), "Data exported successfully.");
    const QStringList rows = rowsOf(read(path).toStdString());
    EXPECT_EQ(rows.size(), 144);
    EXPECT_TRUE(rows.first().startsWith("2024-06-14T00:01:00,\"Rain, heavy\",10.1,70,"));

    // A long export cancelled at once: no new file, the old one untouched.
    const QByteArray older = read(path);
    setting("exportRawDataPeriod", 1);
    w.awakeFromNib();
    w.periodMatrixAction(8);  // all time
    // The worker waits for the store while the test holds it.
    dm.lock().lock();
    ASSERT_TRUE(w.exportTo(path));
    w.cancelAction();
    dm.lock().unlock();
    w.waitForExport();
    EXPECT_EQ(w.resultMessage(), "Data export cancelled.");
    EXPECT_EQ(read(path), older);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"export.csv"}));

    // A path that cannot be written: the failure is told and logged.
    ASSERT_TRUE(w.exportTo(dir.filePath("missing/folder/x.csv")));
    w.waitForExport();
    EXPECT_EQ(w.resultMessage(), "Data export failed.");
    EXPECT_TRUE(log.contains("***ERROR*** Couldn't export data to disk. Path was:"));
}

TEST_F(ExportWindow, ThePreviewShowsTheFirstTenThousandRowsAndSaysSo)
{
    setting("exportRawDataPeriod", 1);
    DataExport w(host);
    w.periodMatrixAction(4);  // this month: about 20,000 minutes
    w.previewAction();
    w.waitForExport();
    ASSERT_TRUE(w.previewWindow()->isVisible());
    EXPECT_EQ(rowsOf(w.previewText().toStdString()).size(), DataExport::kPreviewRows);
    EXPECT_TRUE(w.previewNote().contains("10000")) << w.previewNote().toStdString();

    w.periodMatrixAction(1);
    w.previewAction();
    w.waitForExport();
    EXPECT_EQ(rowsOf(w.previewText().toStdString()).size(), 1436);
    EXPECT_EQ(w.previewNote(), "1436 rows.");
}

// The store's oldest usable index lies 99 minutes inside the oldest month,
// and minutes counted back from now miss the index each older month adds:
// All Time must still begin at the first minute.
TEST_F(ExportWindow, AllTimeBeginsAtTheFirstStoredMinuteAndSavesInTheExportsFolder)
{
    writeMinutes(local(2024, 4, 1), local(2024, 4, 1, 3, 0));
    SkyloomDataManager store;
    store.init(0);
    host.storeOf = &store;
    DataExport w(host);
    w.periodMatrixAction(8);
    EXPECT_EQ(w.fromDate(), QDateTime(QDate(2024, 4, 1), QTime(0, 0))) << w.fromDate().toString().toStdString();
    EXPECT_EQ(w.defaultFileName(), "Skyloom Data Export 0000 2024-04-01 to 1000 2024-06-15.csv");
    w.previewAction();
    w.waitForExport();
    const QStringList rows = rowsOf(w.previewText().toStdString());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.first().startsWith("2024-04-01T00:00:00,")) << rows.first().toStdString();

    QString suggested;
    w.setPathChooser([&suggested](const QString& path) {
        suggested = path;
        return QString();
    });
    w.exportAction();
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/SkyloomExports");
    EXPECT_EQ(QFileInfo(suggested).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Opened again after a new sample, the period runs to that sample's minute,
// not to the minute of the first opening.
TEST_F(ExportWindow, OpenedAgainThePeriodRunsToTheNewestMinute)
{
    DataExport w(host);
    w.show();
    EXPECT_EQ(w.toDate(), QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
    w.hide();
    clock.set(local(2024, 6, 15, 10, 4, 30));
    WeatherSample sample;
    sample.temperature_C = 12;
    dm.insertSample(sample, SampleValidation::Real, false);
    w.show();
    EXPECT_EQ(w.toDate(), QDateTime(QDate(2024, 6, 15), QTime(10, 4)));
    EXPECT_TRUE(w.buttonsEnabled());
}

// The window stays open while samples are stored: "Yesterday" chosen at
// 10:00 and exported at 10:10 holds yesterday's rows and no others.
TEST_F(ExportWindow, APeriodChosenEarlierIsExportedAsTheWindowShowsIt)
{
    DataExport w(host);
    w.periodMatrixAction(1);
    const QString summary = w.defaultFileName();
    for (int minute = 1; minute <= 10; ++minute) {
        clock.set(local(2024, 6, 15, 10, minute, 30));
        WeatherSample sample;
        sample.temperature_C = 12;
        dm.insertSample(sample, SampleValidation::Real, false);
    }
    const QString path = dir.filePath("yesterday.csv");
    ASSERT_TRUE(w.exportTo(path));
    w.waitForExport();
    EXPECT_EQ(w.defaultFileName(), summary);
    const QStringList rows = rowsOf(read(path).toStdString());
    ASSERT_EQ(rows.size(), 144);
    EXPECT_TRUE(rows.first().startsWith("2024-06-14T00:01:00,")) << rows.first().toStdString();
    EXPECT_TRUE(rows.last().startsWith("2024-06-14T23:51:00,")) << rows.last().toStdString();
}

using ScreenshotsDataExport = ExportWindow;

TEST_F(ScreenshotsDataExport, WindowAndPreview)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    DataExport w(host);
    w.periodMatrixAction(1);
    EXPECT_FALSE(Screenshots::saveWidget(w, QStringLiteral("DataExport-Yesterday")).isEmpty());
    w.previewAction();
    w.waitForExport();
    EXPECT_FALSE(Screenshots::saveWidget(*w.previewWindow(), QStringLiteral("DataExport-Preview")).isEmpty());
}
