#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "support/FreshSettingsTest.h"
#include "webcam/DayMovieRecord.h"
#include "webcam/MovieCreator.h"
#include "webcam/MovieEncoder.h"
#include "webcam/MovieTestSupport.h"

using namespace movietest;

namespace {

class MovieWriterTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        ASSERT_TRUE(work.isValid());
        frames = work.path() + QStringLiteral("/Pictures/");
        QDir().mkpath(frames);
        output = work.path() + QStringLiteral("/movie.mp4");
        set("MovieCaptureRateInSeconds", "30");
        set("MovieOneHourSecs", "15");
        set("MovieDissolvePart", "0");
        set("WebCamMovieSizeMenu", "0");
        creator.setDiagnostics([this](const QString& t) { diag << t; });
    }
    static void set(const char* key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, QString::fromLatin1(key));
    }
    // `count` frames 30 s apart ending at `last`, modified when taken.
    void writeFrames(int count, const QDateTime& last, QSize size = QSize(320, 240))
    {
        for (int i = 0; i < count; ++i) {
            const QDateTime t = last.addSecs(-30LL * (count - 1 - i));
            ASSERT_TRUE(writeFrame(frames + frameName(t.time()), t, QColor(20 + i % 200, 100, 180), size));
        }
    }
    bool build(MovieCreator::Period period, const QDateTime& now)
    {
        return creator.writeMovie(period, frames, output, now) == MovieBuild::Made;
    }

    QTemporaryDir work;
    QString frames;
    QString output;
    MovieCreator creator;
    QStringList diag;
};

const QDateTime kNoon(QDate(2024, 6, 16), QTime(12, 0, 0));

// Each frame of a movie, as its mean colour.
QList<QColor> frameColours(const QString& movie)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", movie, "-fps_mode", "passthrough", "-vf", "scale=1:1",
                                            "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    QList<QColor> out;
    if (!ffmpeg.waitForFinished(60000))
        return out;
    const QByteArray rgb = ffmpeg.readAllStandardOutput();
    for (qsizetype i = 0; i + 2 < rgb.size(); i += 3)
        out << QColor(quint8(rgb[i]), quint8(rgb[i + 1]), quint8(rgb[i + 2]));
    return out;
}

bool closeColours(const QList<QColor>& a, const QList<QColor>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::abs(a[i].red() - b[i].red()) > 6 || std::abs(a[i].green() - b[i].green()) > 6
            || std::abs(a[i].blue() - b[i].blue()) > 6)
            return false;
    return true;
}

// The day's movie at each turn of the hour: only the hour's new frames are
// encoded and joined on at its end, and the movie holds the same frames at
// the same times as the movie built whole from the day's frames.
class DayMovieTest : public MovieWriterTest
{
protected:
    void SetUp() override
    {
        MovieWriterTest::SetUp();
        set("MovieCaptureRateInSeconds", "300");  // twelve frames an hour
    }
    // The frames of the hour before `hour`, 300 s apart, each of its own colour.
    void writeHour(int hour)
    {
        for (int i = 0; i < 12; ++i) {
            const QDateTime t(kNoon.date(), QTime(hour - 1, i * 5));
            ASSERT_TRUE(
                writeFrame(frames + frameName(t.time()), t, QColor::fromHsv((hour * 12 + i) * 37 % 360, 255, 220)));
        }
    }
    MovieBuild buildDay(int hour)
    {
        diag.clear();
        return creator.writeDayMovie(MovieCreator::Period::Day, frames, output,
                                     QDateTime(kNoon.date(), QTime(hour, 0, 10)));
    }
    // One step of catching up at 04:00:10, of an hour's frames at most.
    MovieBuild step()
    {
        return creator.stepDayMovie(MovieCreator::DayStep::CatchUp, frames, output,
                                    QDateTime(kNoon.date(), QTime(4, 0, 10)),
                                    MovieCreator::framesPerStep(MovieCreator::timingFromSettings()));
    }
    MovieBuild turn(int hour)
    {
        diag.clear();
        return creator.stepDayMovie(MovieCreator::DayStep::Turn, frames, output,
                                    QDateTime(kNoon.date(), QTime(hour, 0, 10)),
                                    MovieCreator::framesPerStep(MovieCreator::timingFromSettings()));
    }
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Built whole at `hour` into another file: the same frames and times.
    void expectSameAsWhole(int hour)
    {
        const QString whole = work.path() + QStringLiteral("/whole.mp4");
        ASSERT_EQ(
            creator.writeMovie(MovieCreator::Period::Day, frames, whole, QDateTime(kNoon.date(), QTime(hour, 0, 10))),
            MovieBuild::Made);
        const Probe a = probe(output), b = probe(whole);
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(a.packets, b.packets);
        EXPECT_EQ(a.packetDurations, b.packetDurations);
        EXPECT_EQ(QSize(a.width, a.height), QSize(b.width, b.height));
        EXPECT_TRUE(closeColours(frameColours(output), frameColours(whole)));
        QFile::remove(whole);
    }
};

} // namespace

TEST_F(DayMovieTest, EachHourAppendsItsFramesOnly)
{
    writeHour(10);
    ASSERT_EQ(buildDay(10), MovieBuild::Made);
    EXPECT_TRUE(diag.contains(QStringLiteral("Creating daily movie")));
    for (int hour : {11, 12}) {
        writeHour(hour);
        ASSERT_EQ(buildDay(hour), MovieBuild::Made) << diag.join('\n').toStdString();
        // The frame held back at the last turn (it had no next frame then)
        // and the hour's first eleven: twelve frames encoded.
        EXPECT_TRUE(diag.contains(QStringLiteral("Daily movie: appended 12 frames"))) << diag.join('\n').toStdString();
        EXPECT_FALSE(diag.contains(QStringLiteral("Creating daily movie")));
        expectSameAsWhole(hour);
    }
    EXPECT_EQ(probe(output).packets, 35);
    EXPECT_EQ(probe(output).timeBase, QStringLiteral("1/600"));
    // The index still comes before the data.
    const QStringList boxes = topBoxes(output);
    EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
    // No new frame: the movie stays as it is.
    ASSERT_EQ(buildDay(12), MovieBuild::Made);
    EXPECT_EQ(probe(output).packets, 35);
}

// What the record beside the movie no longer fits makes a whole build.
TEST_F(DayMovieTest, AMovieThatCannotBeContinuedIsBuiltWhole)
{
    const struct
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"another movie size", [] { set("WebCamMovieSizeMenu", "1"); }},
        {"another frame time", [] { set("MovieOneHourSecs", "30"); }},
        {"a damaged record",
         [this] {
             QFile f(work.path() + QStringLiteral("/.movie.mp4.record"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("skyloom day movie 1\nwebcam_");
         }},
        {"the first frame replaced",
         [this] {
             ASSERT_TRUE(
                 writeFrame(frames + QStringLiteral("webcam_09_55_00.jpg"), QDateTime(kNoon.date(), QTime(9, 55, 1))));
         }},
        {"the movie removed", [this] { QFile::remove(output); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(frames).removeRecursively();
        QDir().mkpath(frames);
        set("WebCamMovieSizeMenu", "0");
        set("MovieOneHourSecs", "15");
        writeHour(10);
        ASSERT_EQ(buildDay(10), MovieBuild::Made);
        c.change();
        writeHour(11);
        ASSERT_EQ(buildDay(11), MovieBuild::Made);
        EXPECT_TRUE(diag.contains(QStringLiteral("Creating daily movie")));
        expectSameAsWhole(11);
    }
}

// A day's movie that is missing, cannot be continued or lags hours behind
// is made in steps, each encoding at most an hour's frames: in a work file
// beside it, the movie standing meanwhile, or at the movie's end when it can
// be continued. A step interrupted anywhere is gone on from or started
// again, and the movie that results holds the frames and times of the
// movie built whole.
TEST_F(DayMovieTest, AMovieBehindIsCaughtUpInStepsOfAnHour)
{
    const QString work = MovieCreator::workPathFor(output);
    const QString workRecord = DayMovieRecord::pathFor(work);
    const struct
    {
        const char* name;
        std::function<void()> before;  // the state the catch-up starts from
        std::function<void()> afterStep;  // done once, after the second step
    } cases[] = {
        {"no movie", [] {}, [] {}},
        {"a movie of other settings",
         [this] {
             set("WebCamMovieSizeMenu", "1");
             ASSERT_EQ(buildDay(2), MovieBuild::Made);
             set("WebCamMovieSizeMenu", "0");
         },
         [] {}},
        {"a movie two hours behind", [this] { ASSERT_EQ(buildDay(2), MovieBuild::Made); }, [] {}},
        {"a crash between the join and its record", [] {},
         [&] {
             // The work file one step on from what its record says.
             const QByteArray record = [&] {
                 QFile f(workRecord);
                 return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
             }();
             ASSERT_FALSE(record.isEmpty());
             ASSERT_EQ(step(), MovieBuild::Pending);
             QFile f(workRecord);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(record);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(frames).removeRecursively();
        QDir().mkpath(frames);
        QFile::remove(output);
        QFile::remove(DayMovieRecord::pathFor(output));
        for (int hour = 1; hour <= 2; ++hour)
            writeHour(hour);
        c.before();
        const QByteArray standing = readAll(output);
        for (int hour = 3; hour <= 4; ++hour)
            writeHour(hour);
        // Frames from 00:00 to 03:55, twelve an hour: 47 to encode.
        int steps = 0;
        MovieBuild built = MovieBuild::Pending;
        while (built == MovieBuild::Pending && steps < 30) {
            diag.clear();
            built = step();
            ++steps;
            // The frames this step encoded, into the work file or onto the movie.
            static const QRegularExpression encoded(
                QStringLiteral("^Daily movie: (?:appended|written with) (\\d+) frames$"));
            int frames = 0;
            for (const QString& line : diag)
                if (const QRegularExpressionMatch m = encoded.match(line); m.hasMatch())
                    frames += m.captured(1).toInt();
            EXPECT_GE(frames, 1) << "step " << steps;
            EXPECT_LE(frames, 12) << "step " << steps;
            // The movie standing is untouched until the work replaces it.
            if (built == MovieBuild::Pending && QFileInfo::exists(work)) {
                EXPECT_EQ(readAll(output), standing);
            }
            if (steps == 2)
                c.afterStep();
        }
        ASSERT_EQ(built, MovieBuild::Made) << diag.join('\n').toStdString();
        EXPECT_GE(steps, 2);
        EXPECT_FALSE(QFileInfo::exists(work));
        EXPECT_FALSE(QFileInfo::exists(workRecord));
        expectSameAsWhole(4);
        // Whole: a turn now appends its hour as usual.
        writeHour(5);
        ASSERT_EQ(turn(5), MovieBuild::Made);
        EXPECT_TRUE(diag.contains(QStringLiteral("Daily movie: appended 12 frames"))) << diag.join('\n').toStdString();
        EXPECT_EQ(probe(output).packets, 59);
    }
}

TEST(MovieTiming, SettingsGiveTheFrameTimes)
{
    struct Case
    {
        int64_t rate, hourSecs;
        int dissolve;
        int64_t slot, plain;
        int blends;
        int64_t blend;
        int dissolveUsed;
    };
    const Case cases[] = {
        {30, 15, 0, 75, 75, 0, 0, 0},      // the defaults: an eighth of a second
        {30, 15, 50, 75, 37, 1, 37, 50},   // 37 + one blend of 37
        {30, 15, 100, 75, 0, 3, 25, 100},  // three blends of 25
        {30, 15, 20, 75, 60, 0, 0, 20},    // 15 units is less than one blend
        {30, 2, 0, 25, 25, 0, 0, 0},       // below 5 seconds an hour: 5
        {30, 15, 150, 75, 75, 0, 0, 0},    // outside 0-100: no dissolve
        {30, 15, -10, 75, 75, 0, 0, 0},
        {0, 15, 0, 75, 75, 0, 0, 0},       // a rate of 0 or less: 30
        {-20, 15, 0, 75, 75, 0, 0, 0},
        {100000, 100000, 0, 2160000, 2160000, 0, 0, 0},  // both at most 3600: no overflow
    };
    for (const Case& c : cases) {
        const MovieCreator::Timing t = MovieCreator::timing(0, c.rate, c.hourSecs, c.dissolve);
        EXPECT_EQ(t.slot, c.slot) << c.rate << " " << c.hourSecs << " " << c.dissolve;
        EXPECT_EQ(t.plain, c.plain) << c.dissolve;
        EXPECT_EQ(t.blendFrames, c.blends) << c.dissolve;
        EXPECT_EQ(t.blend, c.blend) << c.dissolve;
        EXPECT_EQ(t.dissolvePercent, c.dissolveUsed);
    }
    EXPECT_EQ(MovieCreator::timing(0, 30, 2, 0).hourSeconds, 5);

    // Opacities of the blends of a full dissolve.
    const auto steps = MovieCreator::plan(2, MovieCreator::timing(0, 30, 15, 100));
    ASSERT_EQ(steps.size(), 3u);
    const double a[] = {0.9, 0.6, 0.3}, b[] = {0.1, 0.4, 0.7};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(steps[k].a, a[k], 1e-9);
        EXPECT_NEAR(steps[k].b, b[k], 1e-9);
        EXPECT_EQ(steps[k].pts, int64_t(25 * k));
        EXPECT_EQ(steps[k].next, 1);
    }
    const auto half = MovieCreator::plan(2, MovieCreator::timing(0, 30, 15, 50));
    ASSERT_EQ(half.size(), 2u);
    EXPECT_EQ(half[0].next, -1);
    EXPECT_NEAR(half[1].a, 0.9, 1e-9);
    EXPECT_NEAR(half[1].b, 0.1, 1e-9);
}

TEST(MovieTiming, SizesFollowTheMenuAndTheFirstFrame)
{
    EXPECT_EQ(MovieCreator::movieSize(7), QSize(640, 480));
    EXPECT_EQ(MovieCreator::movieSize(-1), QSize(640, 480));
    EXPECT_EQ(MovieCreator::movieSize(6), QSize(1600, 1200));
    EXPECT_EQ(MovieCreator::fitToAspect({640, 480}, {1280, 720}), QSize(640, 360));
    EXPECT_EQ(MovieCreator::fitToAspect({320, 240}, {1280, 727}), QSize(320, 180));  // 181.75: even
    EXPECT_EQ(MovieCreator::fitToAspect({320, 240}, {640, 480}), QSize(320, 240));
}

TEST_F(MovieWriterTest, HourOfFramesReadBackWithFfprobe)
{
    writeFrames(120, kNoon);
    ASSERT_TRUE(build(MovieCreator::Period::Hour, kNoon.addSecs(10)));
    const Probe p = probe(output);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.codec, QStringLiteral("h264"));
    EXPECT_EQ(p.timeBase, QStringLiteral("1/600"));
    EXPECT_TRUE(p.format.contains(QStringLiteral("mp4")));
    EXPECT_EQ(p.packets, 119);
    EXPECT_DOUBLE_EQ(p.duration, 14.875);
    for (qint64 d : p.packetDurations)
        ASSERT_EQ(d, 75);
    EXPECT_EQ(QSize(p.width, p.height), QSize(320, 240));
    // The index comes before the data.
    const QStringList boxes = topBoxes(output);
    ASSERT_TRUE(boxes.contains(QStringLiteral("moov")) && boxes.contains(QStringLiteral("mdat"))) << boxes.join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
    EXPECT_TRUE(diag.contains(QStringLiteral("Video writing succeeded.")));
    // Nothing but the movie is left beside it.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"movie.mp4"});
}

TEST_F(MovieWriterTest, DissolvesReadBackWithFfprobe)
{
    struct Case
    {
        int dissolve;
        QList<qint64> durations;  // for three frames (two written)
    };
    const Case cases[] = {
        {50, {37, 37, 37, 37}},
        {100, {25, 25, 25, 25, 25, 25}},
        {20, {60, 60}},
    };
    writeFrames(3, kNoon);
    for (const Case& c : cases) {
        set("MovieDissolvePart", c.dissolve);
        ASSERT_TRUE(build(MovieCreator::Period::Hour, kNoon.addSecs(10))) << c.dissolve;
        const Probe p = probe(output);
        EXPECT_EQ(p.packetDurations, c.durations) << c.dissolve;
    }
}

TEST_F(MovieWriterTest, OddHeightFromTheFirstFrameIsRoundedDown)
{
    writeFrames(3, kNoon, QSize(1280, 727));
    ASSERT_TRUE(build(MovieCreator::Period::Hour, kNoon.addSecs(10)));
    const Probe p = probe(output);
    EXPECT_EQ(QSize(p.width, p.height), QSize(320, 180));
}

TEST_F(MovieWriterTest, FramesOfThePeriodInTimeOfDayOrder)
{
    // Today until 14:00:30, and two frames of yesterday.
    const QDate today(2024, 6, 16);
    const QDateTime now(today, QTime(14, 0, 30));
    const QTime todays[] = {QTime(13, 10), QTime(13, 20), QTime(13, 30), QTime(14, 0, 30)};
    for (QTime t : todays)
        ASSERT_TRUE(writeFrame(frames + frameName(t), QDateTime(today, t)));
    const QTime yesterdays[] = {QTime(9, 0), QTime(14, 1)};
    for (QTime t : yesterdays)
        ASSERT_TRUE(writeFrame(frames + frameName(t), QDateTime(today.addDays(-1), t)));
    ASSERT_TRUE(writeFrame(frames + QStringLiteral("webcamForPicture.jpg"), now));  // not a frame

    auto names = [](const MovieCreator::Selection& s) {
        QStringList out;
        for (const QString& p : s.paths)
            out << QFileInfo(p).fileName();
        return out;
    };
    const MovieCreator::Selection hour = creator.selectFrames(MovieCreator::Period::Hour, frames, now);
    EXPECT_EQ(names(hour), (QStringList{"webcam_13_10_00.jpg", "webcam_13_20_00.jpg", "webcam_13_30_00.jpg",
                                        "webcam_14_00_30.jpg"}));
    EXPECT_EQ(hour.runEnds, std::vector<int>{4});  // 14:00:30 ends the run: not written
    const MovieCreator::Selection all = creator.selectFrames(MovieCreator::Period::AllFrames, frames, now);
    EXPECT_EQ(names(all), (QStringList{"webcam_09_00_00.jpg", "webcam_13_10_00.jpg", "webcam_13_20_00.jpg",
                                       "webcam_13_30_00.jpg", "webcam_14_00_30.jpg", "webcam_14_01_00.jpg"}));
    const MovieCreator::Selection day = creator.selectFrames(MovieCreator::Period::Day, frames, now);
    EXPECT_EQ(names(day), names(hour));

    ASSERT_TRUE(build(MovieCreator::Period::Hour, now));
    EXPECT_EQ(probe(output).packets, 3);
}

TEST_F(MovieWriterTest, SingleFrameGivesNoMovie)
{
    ASSERT_TRUE(writeFrame(output, kNoon));  // an older movie at the path
    writeFrames(1, kNoon);
    EXPECT_FALSE(build(MovieCreator::Period::Hour, kNoon.addSecs(10)));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(MovieWriterTest, MissingEncoderFailsAndKeepsTheFrames)
{
    writeFrames(5, kNoon);
    MovieEncoder::Options options;
    options.encoder = QStringLiteral("no-such-encoder");
    creator.setEncoderOptions(options);
    EXPECT_FALSE(build(MovieCreator::Period::Hour, kNoon.addSecs(10)));
    ASSERT_FALSE(diag.filter(QStringLiteral("Video writing failed: ")).isEmpty());
    EXPECT_TRUE(diag.filter(QStringLiteral("Video writing failed: ")).front().contains("no-such-encoder"));
    EXPECT_EQ(QDir(frames).entryList(QDir::Files).size(), 5);
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(MovieWriterTest, PollingReaderNeverSeesAPartialMovie)
{
    writeFrames(40, kNoon, QSize(640, 480));
    std::atomic<bool> done{false};
    QList<qint64> seen;
    std::thread reader([&] {
        while (!done) {
            const QFileInfo info(output);
            if (info.exists())
                seen << info.size();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const bool built = build(MovieCreator::Period::Hour, kNoon.addSecs(10));
    done = true;
    reader.join();
    ASSERT_TRUE(built);
    const qint64 final = QFileInfo(output).size();
    for (qint64 s : seen)
        ASSERT_EQ(s, final);
}

TEST_F(MovieWriterTest, FramesKeepTheirOrderAndThoseThatDoNotDecodeAreLeftOut)
{
    // Twelve frames of distinct colours; the fifth holds no picture, the
    // eighth is a PNG picture under its JPEG name (the picture decoder's).
    const int count = 12;
    QList<int> hues;
    for (int i = 0; i < count; ++i) {
        const QDateTime t = kNoon.addSecs(-30LL * (count - 1 - i));
        const QString path = frames + frameName(t.time());
        ASSERT_TRUE(writeFrame(path, t, QColor::fromHsv(i * 30, 255, 230)));
        if (i == 4) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'x'));
        } else if (i == 7) {
            QImage png(320, 240, QImage::Format_RGB32);
            png.fill(QColor::fromHsv(i * 30, 255, 230));
            ASSERT_TRUE(png.save(path, "PNG"));
        }
        if (i != 4 && i != count - 1)
            hues << i * 30;
    }
    ASSERT_TRUE(build(MovieCreator::Period::AllFrames, kNoon.addSecs(10)));
    const Probe p = probe(output);
    EXPECT_EQ(p.packets, hues.size());
    for (qint64 d : p.packetDurations)
        ASSERT_EQ(d, 75);

    // Each frame of the movie, as its mean colour.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", output, "-fps_mode", "passthrough", "-vf", "scale=1:1",
                                            "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const QByteArray rgb = ffmpeg.readAllStandardOutput();
    ASSERT_EQ(rgb.size(), 3 * hues.size());
    for (int i = 0; i < hues.size(); ++i) {
        const QColor c(quint8(rgb[3 * i]), quint8(rgb[3 * i + 1]), quint8(rgb[3 * i + 2]));
        const int off = std::abs(c.hsvHue() - hues[i]);
        EXPECT_LE(std::min(off, 360 - off), 10) << "frame " << i << " hue " << c.hsvHue() << " for " << hues[i];
    }
}
