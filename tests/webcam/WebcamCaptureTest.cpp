#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QMutex>
#include <QVideoFrame>

#include <sys/stat.h>

#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>

#include <QCoreApplication>

#include "platform/Settings.h"
#include "webcam/QtCameraSource.h"
#include "webcam/WebcamFiles.h"
#include "webcam/WebcamTestSupport.h"

namespace {

// The centre pixel of a saved picture, close enough to `colour` after JPEG.
bool centreIs(const QImage& picture, QColor colour)
{
    if (picture.isNull())
        return false;
    const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return std::abs(c.red() - colour.red()) < 12 && std::abs(c.green() - colour.green()) < 12 &&
           std::abs(c.blue() - colour.blue()) < 12;
}

const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::darkRed,
                           Qt::darkGreen, Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow,
                           Qt::gray, Qt::white};

// JPEG of a picture of `colour` whose top rows are fine detail, so that most
// of the file is coded picture data; progressive when asked.
QByteArray detailedJpeg(QColor colour, bool progressive = false)
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(colour);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xff, (x * y) & 0xff, (x ^ y) & 0xff));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(picture);
    return data;
}

// The same picture written by libjpeg with a restart marker after every row
// of blocks (DRI and RST0-RST7 in the scan).
QByteArray jpegWithRestarts(QColor colour)
{
    const QImage picture = QImage::fromData(detailedJpeg(colour)).convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray data(reinterpret_cast<const char*>(out), qsizetype(size));
    free(out);
    return data;
}

// Where a scan's coded data starts: after the start-of-scan segment of the
// `nth` scan.
qsizetype scanData(const QByteArray& jpeg, int nth = 1)
{
    qsizetype at = -1;
    for (int i = 0; i < nth; ++i)
        at = jpeg.indexOf("\xff\xda", at + 1);
    return at + 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
}

// Where the `nth` scan's coded data ends: at the next marker that is no
// stuffed byte or restart marker.
qsizetype scanEnd(const QByteArray& jpeg, int nth)
{
    qsizetype at = scanData(jpeg, nth);
    while (at + 1 < jpeg.size()
           && !(quint8(jpeg[at]) == 0xff && quint8(jpeg[at + 1]) != 0 && (quint8(jpeg[at + 1]) & 0xf8) != 0xd0))
        ++at;
    return at;
}

} // namespace

TEST_F(WebcamTest, AcceptsAtMostTenFramesASecond)
{
    makeController();
    ASSERT_EQ(status, 2);
    controller->saveToDiskForSimpleWeb();
    ASSERT_EQ(controller->waitFrames(), 12);
    // Thirty frames a second for one second.
    for (int i = 0; i < 30; ++i)
        push(solid(Qt::red), 0.0334);
    EXPECT_EQ(controller->waitFrames(), 2);
}

TEST_F(WebcamTest, ThreeKindsOfRequestInOneCountdownGiveOneSaveFromOneFrame)
{
    sizes = {true, true, true, true};
    makeController();
    controller->saveToDiskForSimpleWeb();
    EXPECT_TRUE(camera->active);  // the hidden window's capture starts for the request
    for (int i = 0; i < 11; ++i) {
        if (i == 3)
            controller->saveToDiskForCustomWeb();
        if (i == 6)
            controller->saveToDiskForMovie();
        push(solid(kColours[i]));
        controller->saveTimerExpired();
    }
    EXPECT_FALSE(QFileInfo::exists(webFile("webcam.jpg")));
    push(solid(kColours[11]));  // the twelfth frame
    EXPECT_TRUE(controller->saveRequested());
    push(solid(kColours[12]));  // arrives while the save waits: dropped
    controller->saveTimerExpired();

    const char* files[] = {"webcam.jpg", "webcamForPicture.jpg", "webcam320.jpg", "webcam640.jpg",
                           "webcam800.jpg", "webcam1280.jpg"};
    for (const char* f : files)
        EXPECT_TRUE(centreIs(readWebFile(f), kColours[11])) << f;
    EXPECT_FALSE(camera->active);  // stopped after the save, the window being hidden

    // One save: nothing is written again without a new request.
    for (const char* f : files)
        QFile::remove(webFile(f));
    for (int i = 0; i < 14; ++i) {
        push(solid(Qt::white));
        controller->saveTimerExpired();
    }
    for (const char* f : files)
        EXPECT_FALSE(QFileInfo::exists(webFile(f))) << f;
}

TEST_F(WebcamTest, PicturesAreFittedInTheirBoxes)
{
    struct Case
    {
        QSize frame;
        int sizeMenu;
        const char* file;
        QSize expected;
    };
    const Case cases[] = {
        {{640, 480}, 0, "webcam1280.jpg", {1280, 960}},  // 4:3 in the 1280 x 1024 box
        {{640, 480}, 0, "webcam.jpg", {320, 240}},
        {{320, 240}, 6, "webcam.jpg", {1600, 1200}},     // enlarged five times
        {{1280, 720}, 1, "webcam.jpg", {640, 360}},
    };
    sizes = {false, false, false, true};
    for (const Case& c : cases) {
        set("webCamSizeMenu", c.sizeMenu);
        makeController();
        controller->saveToDiskForCustomWeb();
        for (int i = 0; i < 12; ++i)
            push(solid(Qt::darkCyan, c.frame.width(), c.frame.height()));
        controller->saveTimerExpired();
        EXPECT_EQ(readWebFile(c.file).size(), c.expected) << c.file << " menu " << c.sizeMenu;
    }
}

TEST_F(WebcamTest, TheSameFrameForMoreThan200PicturesGivesNoVideo)
{
    makeController();
    push(solid(Qt::green));
    for (int i = 0; i <= 200; ++i) {
        ASSERT_TRUE(centreIs(controller->getImage(), Qt::green)) << i;
        ASSERT_EQ(controller->sourceError(), 0);
    }
    const QImage stale = controller->getImage();  // the 202nd picture of one frame
    EXPECT_EQ(controller->sourceError(), 1);
    EXPECT_EQ(WebcamOverlay::errorText(controller->overlaySettings()), QStringLiteral("No Video From Camera"));
    EXPECT_EQ(stale.size(), WebcamFiles::placeholder().size());
    push(solid(Qt::blue));  // a new frame clears it
    EXPECT_TRUE(centreIs(controller->getImage(), Qt::blue));
    EXPECT_EQ(controller->sourceError(), 0);
}

TEST_F(WebcamTest, AnUnlistedCameraMakesNoSession)
{
    cameraPresent = false;
    makeController();
    EXPECT_EQ(openedIds, QStringList{QStringLiteral("fake-camera")});
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(controller->hasCaptureSession());
    EXPECT_TRUE(log.contains(QStringLiteral("Camera not found")));
    // Qt's own look-up: an id that QMediaDevices does not list gives no source.
    EXPECT_EQ(QtCameraSource::open(QStringLiteral("no-such-camera-id")), nullptr);
}

// Ticking "Use a webcam" sets the capture up twice (run, then reconfigure):
// a missing camera is said once, and no camera chosen yet is no error.
TEST_F(WebcamTest, AMissingCameraIsSaidOnceAndNoCameraChosenNotAtAll)
{
    const struct
    {
        const char* savedId;
        qsizetype lines;
    } cases[] = {{"fake-camera", 1}, {"", 0}};
    cameraPresent = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savedId);
        set("mySavedCamID", c.savedId);
        log.clear();
        makeController();
        controller->run(false);
        controller->reconfigure(false);
        EXPECT_EQ(log.count(QStringLiteral("Camera not found")), c.lines);
        EXPECT_EQ(log.size(), c.lines) << log.join('|').toStdString();
        EXPECT_EQ(status, 0);
    }
}

TEST_F(WebcamTest, QtAdapterHandsSinkFramesToTheHandler)
{
    QtCameraSource source{QCameraDevice()};
    QList<QImage> frames;
    source.setFrameHandler([&](const QImage& f) { frames << f; });
    QVideoFrame frame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 48; ++y) {
        auto* row = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
        for (int x = 0; x < 64; ++x)
            row[x] = 0xff2040c0;  // BGRA in memory: blue c0, green 40, red 20
    }
    frame.unmap();
    source.videoSink()->setVideoFrame(frame);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].size(), QSize(64, 48));
    EXPECT_TRUE(frames[0].format() == QImage::Format_RGB32 || frames[0].format() == QImage::Format_ARGB32);
    const QColor c = frames[0].pixelColor(10, 10);
    EXPECT_EQ(c.red(), 0x20);
    EXPECT_EQ(c.green(), 0x40);
    EXPECT_EQ(c.blue(), 0xc0);
}

// The ticks keep the settings they use: each change reaches the controller
// through its group's change signal, with no save or preview tick between.
TEST_F(WebcamTest, ChangedSettingsReachTheControllerWithoutATick)
{
    const QString picture = work.path() + QStringLiteral("/sky.png");
    ASSERT_TRUE(solid(Qt::darkGreen, 400, 300).save(picture));
    sun.kind = WebcamNight::Sun::PolarNight;
    makeController();
    ASSERT_EQ(status, 2);
    const struct
    {
        const SettingKey& setting;
        QVariant value;
        std::function<bool()> follows;
    } cases[] = {
        {Settings::winddirectionUnitsMenu, 2, [&] { return controller->overlaySettings().windUnits == 2; }},
        {Settings::overlayHeaderText, "Changed", [&] { return controller->overlaySettings().header == "Changed"; }},
        {Settings::WebCamDisableAtNight, true,
         [&] {
             controller->processNightTime();
             return controller->nightTimeForVideo();
         }},
        // A local file with no path yet: the placeholder.
        {Settings::webCamSource, 1,
         [&] {
             controller->getImage();
             return controller->getWebCamSource() == 1 && controller->sourceError() == 2;
         }},
        {Settings::webcamLocalFilePath, picture, [&] { return centreIs(controller->getImage(), Qt::darkGreen); }},
    };
    for (const auto& c : cases) {
        c.setting.setStored(c.value);
        EXPECT_TRUE(c.follows()) << c.setting.name();
    }
}

// ---------------------------------------------------------------------------
// The local picture file

class LocalFileTest : public WebcamTest
{
protected:
    void SetUp() override
    {
        WebcamTest::SetUp();
        picture = work.path() + QStringLiteral("/sky.jpg");
        set("webCamSource", 1);
        set("webcamLocalFilePath", picture);
    }
    void writePicture(QColor colour, const QDateTime& modified)
    {
        ASSERT_TRUE(solid(colour, 400, 300).save(picture, "JPEG"));
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QString picture;
};

TEST_F(LocalFileTest, SavedAfterTwelvePreviewTicksOfTwoSeconds)
{
    writePicture(Qt::darkGreen, QDateTime::currentDateTime().addSecs(-60));
    makeController();
    ASSERT_EQ(status, 2);
    controller->saveToDiskForSimpleWeb();
    for (int tick = 1; tick <= 11; ++tick) {
        controller->updatePreview();
        controller->saveTimerExpired();
    }
    EXPECT_FALSE(QFileInfo::exists(webFile("webcam.jpg")));  // 22 s
    controller->updatePreview();                             // 24 s
    controller->saveTimerExpired();
    EXPECT_TRUE(centreIs(readWebFile("webcam.jpg"), Qt::darkGreen));
}

TEST_F(LocalFileTest, AnUnchangedModificationTimeIsNotReadAgain)
{
    const QDateTime first = QDateTime::currentDateTime().addSecs(-600);
    writePicture(Qt::red, first);
    makeController();
    EXPECT_TRUE(centreIs(controller->getImage(), Qt::red));
    writePicture(Qt::blue, first);  // new content, the same time
    EXPECT_TRUE(centreIs(controller->getImage(), Qt::red));
    writePicture(Qt::blue, first.addSecs(30));
    EXPECT_TRUE(centreIs(controller->getImage(), Qt::blue));
}

// A camera still writing its picture: the file holds the first 40 % of the
// JPEG, which the reader decodes without complaint, grey below the cut.
TEST_F(LocalFileTest, ACutPictureIsNotUsedAndIsLoggedOncePerPicture)
{
    const QDateTime first = QDateTime::currentDateTime().addSecs(-600);
    writePicture(Qt::red, first);
    makeController();
    ASSERT_TRUE(centreIs(controller->getImage(), Qt::red));

    auto writeBytes = [this](const QByteArray& bytes, const QDateTime& modified) {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    const QByteArray blue = detailedJpeg(Qt::blue);
    auto cutLines = [this] { return log.filter(QStringLiteral("could not be read whole")).size(); };
    writeBytes(blue.left(blue.size() * 2 / 5), first.addSecs(10));
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_TRUE(centreIs(controller->getImage(), Qt::red)) << tick;
    EXPECT_EQ(controller->sourceError(), 0);
    EXPECT_EQ(cutLines(), 1);

    // The rest arrives within the same tick of the file's clock.
    writeBytes(blue, first.addSecs(10));
    EXPECT_TRUE(centreIs(controller->getImage(), Qt::blue));

    // The next picture cut short is logged again.
    writeBytes(blue.left(blue.size() / 2), first.addSecs(20));
    EXPECT_TRUE(centreIs(controller->getImage(), Qt::blue));
    EXPECT_EQ(cutLines(), 2);

    // A camera that closes its file early: an end marker after the cut. The
    // reader would fill the rows below the cut with grey.
    writeBytes(detailedJpeg(Qt::green), first.addSecs(30));
    ASSERT_TRUE(centreIs(controller->getImage(), Qt::green));
    writeBytes(blue.left(blue.size() * 2 / 5) + "\xff\xd9", first.addSecs(40));
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_TRUE(centreIs(controller->getImage(), Qt::green)) << tick;
    EXPECT_EQ(cutLines(), 3);
}

// Whole only when the decoder saw every row: an end marker alone says
// nothing (a camera that closes its file early may write one after the cut).
TEST(WebcamFiles, AJpegIsWholeOnlyWhenItsDecoderSawEveryRow)
{
    const QByteArray baseline = detailedJpeg(Qt::blue);
    const QByteArray progressive = detailedJpeg(Qt::blue, true);
    const QByteArray restarts = jpegWithRestarts(Qt::blue);
    ASSERT_TRUE(baseline.endsWith("\xff\xd9"));
    ASSERT_GE(restarts.count("\xff\xd0"), 2);  // RST0 comes round more than once
    ASSERT_NE(restarts.indexOf("\xff\xdd"), -1);  // DRI
    ASSERT_EQ(progressive.count("\xff\xda"), 10);  // scans
    const QByteArray end("\xff\xd9");
    const qsizetype afterFirstSegment = 4 + (quint8(baseline[4]) << 8 | quint8(baseline[5]));
    // A whole picture inside an application segment brings an end marker of
    // its own before the cut.
    const QByteArray inner = detailedJpeg(Qt::red).left(60000);
    ASSERT_LT(inner.size(), 65000);
    QByteArray embedded = baseline.left(2) + "\xff\xef";
    embedded += char((inner.size() + 2) >> 8);
    embedded += char((inner.size() + 2) & 0xff);
    embedded += inner + baseline.mid(2);
    // Inside the scan of rows of plain colour, past the detailed top rows.
    const qsizetype restartsCut = restarts.size() - 300;
    ASSERT_GT(restartsCut, scanData(restarts) + 1000);
    const struct
    {
        const char* name;
        QByteArray data;
        bool whole;
    } cases[] = {
        {"baseline", baseline, true},
        {"progressive", progressive, true},
        {"restart markers", restarts, true},
        {"bytes after the end marker", baseline + "trailing", true},
        {"stray bytes between segments",
         baseline.left(afterFirstSegment) + QByteArray(3, '\0') + baseline.mid(afterFirstSegment), true},
        {"cut at 40 %", baseline.left(baseline.size() * 2 / 5), false},
        {"cut before the end marker", baseline.chopped(2), false},
        {"cut at 40 %, an end marker after the cut", baseline.left(baseline.size() * 2 / 5) + end, false},
        {"cut near the end, an end marker after the cut", baseline.left(baseline.size() - 200) + end, false},
        {"restart markers, cut in the scan", restarts.left(restartsCut), false},
        {"restart markers, cut in the scan, an end marker after the cut", restarts.left(restartsCut) + end, false},
        {"progressive, cut after its first scans", progressive.left(progressive.size() * 3 / 5), false},
        {"progressive, an end marker after its second scan", progressive.left(scanEnd(progressive, 2)) + end, false},
        // Every coefficient has some bits by then, not yet its last.
        {"progressive, an end marker after its sixth scan", progressive.left(scanEnd(progressive, 6)) + end, false},
        {"a whole picture in a segment, cut in the scan", embedded.left(embedded.size() - 200), false},
        {"not a JPEG", QByteArray("GIF89a\xff\xd9"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebcamFiles::decodeBounded(c.data).isNull(), !c.whole);
    }
}

TEST_F(LocalFileTest, MissingFileGivesThePlaceholderAndItsText)
{
    makeController();
    const QImage none = controller->getImage();
    EXPECT_EQ(none.size(), WebcamFiles::placeholder().size());
    EXPECT_EQ(WebcamOverlay::errorText(controller->overlaySettings()), QStringLiteral("Couldn't Read Local File"));
    status = 1;  // the webcam disabled
    controller->getImage();
    EXPECT_EQ(WebcamOverlay::errorText(controller->overlaySettings()), QStringLiteral("Webcam is disabled"));
}

TEST_F(LocalFileTest, FifoAndHugeFileGiveThePlaceholderWithoutBlocking)
{
    // A FIFO with no writer would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
    makeController();
    auto read = std::async(std::launch::async, [this] { return controller->getImage().size(); });
    if (read.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        // Let the blocked reader go: a writer opens and closes the FIFO.
        const int fd = ::open(QFile::encodeName(picture).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        FAIL() << "reading the FIFO blocked";
    }
    EXPECT_EQ(read.get(), WebcamFiles::placeholder().size());
    EXPECT_EQ(controller->sourceError(), 2);

    ASSERT_TRUE(QFile::remove(picture));
    {
        QFile big(picture);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(100LL * 1000 * 1000));  // sparse: no 100 MB written
    }
    EXPECT_EQ(controller->getImage().size(), WebcamFiles::placeholder().size());
    EXPECT_EQ(controller->sourceError(), 2);
    QByteArray data;
    EXPECT_EQ(WebcamFiles::readRegularFile(picture, &data), WebcamFiles::ReadResult::Rejected);
    EXPECT_TRUE(data.isEmpty());
}

TEST_F(WebcamTest, PictureWhoseDecodedSizeIsTooLargeIsRefused)
{
    // A small file that claims a 40000 x 40000 picture (6.4 GB decoded).
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(tiny.save(&b, "PNG"));
    }
    // The IHDR width and height, then its CRC recomputed.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put32(16, 40000);
    put32(20, 40000);
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    put32(29, ~crc);
    EXPECT_TRUE(WebcamFiles::decodeBounded(png).isNull());
    QByteArray good;
    {
        QBuffer b(&good);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(tiny.save(&b, "PNG"));
    }
    EXPECT_FALSE(WebcamFiles::decodeBounded(good).isNull());
}

TEST_F(WebcamTest, SavedPictureReplacesTheFileWhole)
{
    makeController();
    ASSERT_TRUE(controller->saveFile(QByteArray("first picture"), QStringLiteral("webcam.jpg")));
    // A reader (an upload) that has the file open keeps reading the whole old
    // picture while the next one is saved.
    QFile reader(webFile("webcam.jpg"));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(controller->saveFile(QByteArray("second, longer picture"), QStringLiteral("webcam.jpg")));
    EXPECT_EQ(reader.readAll(), QByteArray("first picture"));
    QFile now(webFile("webcam.jpg"));
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll(), QByteArray("second, longer picture"));
    EXPECT_EQ(QDir(work.path() + QStringLiteral("/SLWeb")).entryList(QDir::Files), QStringList{"webcam.jpg"});
}

TEST_F(WebcamTest, MovieRequestFromAnotherThreadIsHandedToTheMainThread)
{
    makeController();
    std::thread movie([this] { controller->saveToDiskForMovie(); });
    movie.join();  // returned without the main thread running
    EXPECT_EQ(controller->pendingRequests(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->pendingRequests(), int(SkyloomVideoController::Movie));
    EXPECT_EQ(controller->waitFrames(), 12);
}

// With a real camera only: SKYLOOM_TEST_CAMERA names its id ("first" for the
// first one listed).
TEST(WebcamRealCamera, DeliversFrames)
{
    QString id = qEnvironmentVariable("SKYLOOM_TEST_CAMERA");
    if (id.isEmpty())
        GTEST_SKIP() << "SKYLOOM_TEST_CAMERA not set";
    if (id == QLatin1String("first")) {
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        if (inputs.isEmpty())
            GTEST_SKIP() << "no camera listed";
        id = QString::fromUtf8(inputs.front().id());
    }
    std::unique_ptr<CameraSource> camera = QtCameraSource::open(id);
    ASSERT_NE(camera, nullptr);
    std::atomic<int> frames{0};
    QSize size;
    QMutex lock;
    camera->setFrameHandler([&](const QImage& f) {
        QMutexLocker l(&lock);
        size = f.size();
        ++frames;
    });
    camera->start();
    QDeadlineTimer deadline(10000);
    while (frames < 5 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    camera->stop();
    EXPECT_GE(frames.load(), 5);
    QMutexLocker l(&lock);
    EXPECT_FALSE(size.isEmpty());
}
