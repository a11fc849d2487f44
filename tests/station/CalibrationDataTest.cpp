// The calibration file: the default list, unreadable files and station changes.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "StationTestSupport.h"
#include "station/CalibrationData.h"
#include "platform/PropertyList.h"

namespace {

// Runs CalibrationData on real files in temporary folders and compares its entries in memory, the
// file on disk and the lines it logs. quilletTable() gives the channel types, and a type's
// position in that table is the channel number that calibration entries refer to. Loading takes
// this table because a missing or unreadable file is replaced by a default list made from it.
QVector<ChannelType> quilletTable()
{
    QVector<ChannelType> t;
    for (int type : StationTest::quilletTypes())
        t << type;
    t << 500 << 501 << 503 << 504 << 505 << 506 << 507;
    return t;
}

} // namespace

TEST(CalibrationData, TheDefaultFileHasAnEntryPerCalibratableDriverChannel)
{
    QTemporaryDir dir;
    // Location1 does not exist yet, so the load has to make the folder as well as the file.
    const QString path = dir.path() + QStringLiteral("/Location1/Calibration.xml");
    CalibrationData cal(path);
    cal.loadCalibrationData(quilletTable());

    QVariantList onDisk;
    ASSERT_TRUE(CalibrationData::readArray(path, &onDisk));
    QList<qint64> channels;
    for (const QVariant& e : onDisk) {
        channels << e.toMap().value("chanNum").toLongLong();
        EXPECT_EQ(e.toMap().value("offset").toDouble(), 0.0);
        EXPECT_EQ(e.toMap().value("multiplier").toDouble(), 1.0);
    }
    // Six single channels and the run 24 to 53 make 6 + 30 = 36 entries, the count the
    // unreadable-file test expects too.
    QList<qint64> expected = {0, 1, 2, 3, 5, 10};
    for (qint64 i = 24; i <= 53; ++i)
        expected << i;
    EXPECT_EQ(channels, expected);
    // A channel number out of range and a channel without an entry both give 0, so a caller can
    // add the offset without checking first.
    EXPECT_EQ(cal.getCalibrationOffset(-1), 0.0);
    EXPECT_EQ(cal.getCalibrationOffset(4), 0.0);
}

TEST(CalibrationData, OffsetsAreReadAndTheFirstEntryOfAChannelWins)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Calibration.xml");
    const QVariantList entries = {QVariantMap{{"chanNum", 5}, {"offset", 1.25}, {"multiplier", 1.0}},
                                  QVariantMap{{"chanNum", 5}, {"offset", 9.0}, {"multiplier", 1.0}}};
    ASSERT_TRUE(PropertyList::writeFile(path, entries));
    CalibrationData cal(path);
    cal.loadCalibrationData(quilletTable());
    EXPECT_EQ(cal.getCalibrationOffset(5), 1.25);
    // The lookup passes over the duplicate, but loading does not remove it from the list.
    EXPECT_EQ(cal.entries().size(), 2);
}

TEST(CalibrationData, AnUnreadableFileIsKeptAsideAndAnEmptyArrayStays)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Calibration.xml");
    {
        // The block ends the QFile's life, so the broken text is flushed and closed before the
        // load reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<plist><array><dict><key>chanNum");
    }
    QStringList log;
    CalibrationData cal(path, [&](const QString& t) { log << t; });
    cal.loadCalibrationData(quilletTable());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad")));
    EXPECT_EQ(cal.entries().size(), 36);
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(
        QStringLiteral("StationPlugInManager: ***WARNING: the calibration file could not be read (")))
        << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("); it was moved to %1.bad and a new one made.").arg(path)))
        << log[0].toStdString();

    // An empty array is a valid list, not a failed read: the second load drops the 36 entries and
    // puts no defaults in their place.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantList{}));
    cal.loadCalibrationData(quilletTable());
    EXPECT_TRUE(cal.entries().isEmpty());
}

TEST(CalibrationData, AStationChangeKeepsACopyAndAWriteFailureIsLogged)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Calibration.xml");
    QStringList log;
    CalibrationData cal(path, [&](const QString& t) { log << t; });
    cal.loadCalibrationData(quilletTable());
    cal.clearCalibrationData();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(cal.backupPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("StationPlugInManager: Station changed, calibration data cleared.")));

    // A plain file in place of a parent folder makes the write fail even for a user whom folder
    // permissions would not stop.
    const QString blockedPath = dir.path() + QStringLiteral("/no-such-dir-file/x/Calibration.xml");
    CalibrationData blocked(blockedPath, [&](const QString& t) { log << t; });
    QFile blocker(dir.path() + QStringLiteral("/no-such-dir-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));   // a file where the folder should be
    blocker.close();
    // Both objects write to this log, so it is emptied to count the failed save alone.
    log.clear();
    EXPECT_FALSE(blocked.saveArray());
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(
        QStringLiteral("StationPlugInManager: ***WARNING: could not write the calibration file %1: ").arg(blockedPath)))
        << log[0].toStdString();
}
