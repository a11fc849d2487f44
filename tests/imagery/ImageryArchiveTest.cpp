#include <gtest/gtest.h>

#include <QFileInfo>


#include "ImageryTestSupport.h"
#include "imagery/ImageryArchiveName.h"
#include "imagery/ImageryDataManager.h"
#include "platform/Clock.h"
#include "support/TestEnvironment.h"

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

struct ImageryArchiveTest : ::testing::Test
{
    void SetUp() override
    {
        TestEnvironment::setTimeZone("Europe/Berlin");
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        Clock::setCurrent(nullptr);
        TestEnvironment::setTimeZone("Europe/London");
    }
    QString channelFolder() const { return dir.path() + QStringLiteral("/Imagery/Channel2/"); }
    // A manager of channel 2 whose folder holds pictures at these times.
    ImageryDataManager withPictures(const QList<QDateTime>& times)
    {
        ImageryDataManager manager(1, dir.path());
        QDir().mkpath(channelFolder());
        for (const QDateTime& t : times)
            writeFile(channelFolder() + ImageryArchiveName::fileNameFor(t), t.toString().toUtf8());
        return manager;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ImageryArchiveTest, NamesCarryTheLocalCaptureMinute)
{
    EXPECT_EQ(ImageryArchiveName::fileNameFor(local(2024, 3, 5, 14, 7, 59)), QStringLiteral("Imagery_14_07_05_03_24_.jpg"));
    const std::optional<qint64> t = ImageryArchiveName::getDateFromName(QStringLiteral("Imagery_23_59_31_12_24_.jpg"));
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, local(2024, 12, 31, 23, 59).toSecsSinceEpoch());

    struct Case
    {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"Imagery_00_00_01_01_00_.jpg", true},
        {"Imagery_23_59_29_02_24_.jpg", true},   // a leap day
        {"Imagery_12_00_29_02_23_.jpg", false},  // not a leap year
        {"Imagery_24_00_01_01_24_.jpg", false},
        {"Imagery_12_60_01_01_24_.jpg", false},
        {"Imagery_12_00_01_13_24_.jpg", false},
        {"Imagery_1a_00_01_01_24_.jpg", false},
        {"Imagery_12_00_01_01_2", false},         // cut short
        {"Imagery_", false},
        {"Picture_12_00_01_01_24_.jpg", false},
        {"x_Imagery_12_00_01_01_24_.jpg", false},  // the fields follow the first "_"
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageryArchiveName::getDateFromName(QString::fromLatin1(c.name)).has_value(), c.valid) << c.name;
}

TEST_F(ImageryArchiveTest, TheIndexReaderAgreesWithOneByOneAcrossDaylightSaving)
{
    // 31 March 2024 and 27 October 2024 change the offset in Berlin.
    ImageryArchiveName::DateReader reader;
    for (int day : {30, 31}) {
        for (int hour = 0; hour < 24; ++hour) {
            const QString name = QString::asprintf("Imagery_%02d_30_%02d_03_24_.jpg", hour, day);
            EXPECT_EQ(reader.read(name), ImageryArchiveName::getDateFromName(name)) << name.toStdString();
        }
    }
    // The hour that comes twice in October may read as either; the rest of
    // that day is one moment each.
    for (int hour : {0, 1, 3, 12, 23}) {
        const QString name = QString::asprintf("Imagery_%02d_30_27_10_24_.jpg", hour);
        EXPECT_EQ(reader.read(name), ImageryArchiveName::getDateFromName(name)) << name.toStdString();
    }
}

TEST_F(ImageryArchiveTest, LookupAnswersTheOldestPictureNotBeforeTheMoment)
{
    ImageryDataManager manager = withPictures({local(2024, 6, 1, 10, 0), local(2024, 6, 1, 10, 15),
                                               local(2024, 6, 1, 10, 30)});
    writeFile(channelFolder() + QStringLiteral("notes.txt"), "x");
    writeFile(channelFolder() + QStringLiteral("Imagery_99_99_99_99_99_.jpg"), "x");
    EXPECT_FALSE(manager.getLastImageDate()) << "no index yet";

    struct Case
    {
        int hour, minute;
        const char* answer;  // the file's content is its time
    };
    const Case cases[] = {{10, 20, "10:30"}, {10, 15, "10:15"}, {10, 45, "10:30"}, {9, 50, nullptr}};
    for (const Case& c : cases) {
        const QByteArray data = manager.getPictureDataByDate(local(2024, 6, 1, c.hour, c.minute));
        if (!c.answer)
            EXPECT_TRUE(data.isEmpty()) << c.hour << ":" << c.minute;
        else
            EXPECT_TRUE(data.contains(c.answer)) << c.hour << ":" << c.minute << " gave " << data.toStdString();
    }
    EXPECT_EQ(manager.index().size(), 3u);
    EXPECT_EQ(manager.getLastImageDate(), local(2024, 6, 1, 10, 30));

    // By index: minutes before now.
    FakeClock clock(double(local(2024, 6, 1, 10, 40).toSecsSinceEpoch()));
    Clock::setCurrent(&clock);
    EXPECT_TRUE(manager.getPictureDataByIndex(20).contains("10:30"));
    EXPECT_TRUE(manager.getPictureDataByIndex(25).contains("10:15"));
}

TEST_F(ImageryArchiveTest, AnInsertedPictureIsKeptByteForByteWithItsTime)
{
    ImageryDataManager manager(1, dir.path());
    manager.initLocation();
    const QByteArray picture = pictureBytes(Qt::green, "PNG");  // kept as received, whatever the format
    const QDateTime when = local(2024, 3, 5, 14, 7, 21);
    ASSERT_TRUE(manager.insertImageAtDate(picture, when));

    const QString path = channelFolder() + QStringLiteral("Imagery_14_07_05_03_24_.jpg");
    EXPECT_EQ(readFile(path), picture);
    EXPECT_EQ(QFileInfo(path).lastModified(), when);
    ASSERT_EQ(manager.index().size(), 1u);
    EXPECT_EQ(manager.getLastImageDate(), when);
    EXPECT_EQ(manager.getPictureDataByDate(when), picture);
}

// A reader that has the old picture open keeps reading it whole while the
// same minute's newer picture takes the name.
TEST_F(ImageryArchiveTest, ASecondPictureOfTheMinuteReplacesTheFileWhole)
{
    ImageryDataManager manager(1, dir.path());
    manager.initLocation();
    const QByteArray first = pictureBytes(Qt::red, "PNG", {200, 200});
    const QByteArray second = pictureBytes(Qt::blue, "JPEG", {10, 10});
    ASSERT_TRUE(manager.insertImageAtDate(first, local(2024, 3, 5, 14, 7, 1)));
    const QString path = channelFolder() + QStringLiteral("Imagery_14_07_05_03_24_.jpg");
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    const QByteArray head = reader.read(16);

    ASSERT_TRUE(manager.insertImageAtDate(second, local(2024, 3, 5, 14, 7, 40)));
    EXPECT_EQ(head + reader.readAll(), first);
    EXPECT_EQ(readFile(path), second);
    EXPECT_EQ(manager.index().size(), 2u) << "two entries of one name until the next index build";
    manager.initLocation();
    EXPECT_EQ(manager.index().size(), 1u);
}

TEST_F(ImageryArchiveTest, AFolderThatCannotBeMadeIsLoggedAndLeavesTheIndexEmpty)
{
    UserLogCapture log;
    writeFile(dir.path() + QStringLiteral("/Imagery"), "a file where the folder goes");
    ImageryDataManager manager(0, dir.path());
    EXPECT_FALSE(manager.insertImage(pictureBytes()));
    manager.initLocation();
    EXPECT_TRUE(manager.index().empty());
    EXPECT_FALSE(log.matching(QStringLiteral("Couldn't make directory for imagery files")).isEmpty());
}
