#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/threads/ThreadsTestSupport.h"
#include "platform/Defaults.h"
#include "platform/Timers.h"
#include "store/LocalTime.h"
#include "support/DiagnosticsLog.h"
#include "support/FreshSettingsTest.h"
#include "support/TestEnvironment.h"
#include "webcam/DailyMovieController.h"
#include "webcam/MovieTestSupport.h"

using namespace movietest;

namespace {

bool setModified(const QString& path, qint64 secondsSince1970)
{
    struct timespec times[2] = {{secondsSince1970, 0}, {secondsSince1970, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

class DailyMovieTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Clock::setCurrent(&clock);
        Timers::setFactory(timers.factory());
        ASSERT_TRUE(work.isValid());
        root = work.path();
        set("MediaPath", root + "/Media/");
        set("SkyloomMoviesPath", root + "/Archive");
        set("CustomWebPageSavePath1", root + "/web");
        set("webPath", root);
        for (const char* key : {"WebCamGlobalEnabled", "EnableMovie", "ArchiveMovies", "WebCamLog"})
            set(key, "1");
        set("MovieCaptureRateInSeconds", "30");
        set("MovieOneHourSecs", "15");
        set("MovieDissolvePart", "0");
        set("WebCamMovieSizeMenu", "0");
        // The webcam's movie picture, as the webcam leaves it.
        QDir().mkpath(root + "/SLWeb");
        QDir().mkpath(root + "/Media");  // made at start-up with the other folders
        ASSERT_TRUE(writeFrame(root + "/SLWeb/webcamForPicture.jpg", QDateTime::currentDateTime()));
    }
    void TearDown() override
    {
        worker.reset();
        movies.reset();
        Timers::setFactory({});
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }
    static void set(const char* key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, QString::fromLatin1(key));
    }
    static qint64 at(int month, int day, int h, int m, int s = 0)
    {
        return QDateTime(QDate(2024, month, day), QTime(h, m, s)).toSecsSinceEpoch();
    }
    // A running webcam in daylight; records the requests, movies and log.
    class Host final : public MovieHost
    {
    public:
        explicit Host(DailyMovieTest& test) : t(test) {}
        int getWebCamStatus() override { return 2; }
        bool nightTimeForVideo() override { return t.night; }
        void getMovieVideoFrame() override { ++t.pictureRequests; }
        void movieReady(const QString& p) override { t.movieReady << p; }
        void dailyMovieReady(const QString& p) override { t.dailyMovieReady << p; }
        void log(const QString& text) override { t.log << text; }
        MovieBuild create24HrMovie() override
        {
            const MovieBuild built = MovieHost::create24HrMovie();
            t.dayMovieWork.push_back({t.clock.now(), true, built});
            return built;
        }
        MovieBuild stepEndedDayMovie(MovieCreator::DayStep mode, const QString& folder, const QDate& day) override
        {
            const MovieBuild built = MovieHost::stepEndedDayMovie(mode, folder, day);
            t.dayMovieWork.push_back({t.clock.now(), mode == MovieCreator::DayStep::Turn, built});
            return built;
        }
        MovieBuild catchUpDayMovie() override
        {
            const MovieBuild built = MovieHost::catchUpDayMovie();
            t.dayMovieWork.push_back({t.clock.now(), false, built});
            return built;
        }

    private:
        DailyMovieTest& t;
    };

    void startAt(qint64 t)
    {
        clock.set(double(t));
        movies = std::make_shared<DailyMovieController>(std::make_unique<Host>(*this));
        movies->initWithController();
        worker = std::make_unique<DailyMovieControllerThread>(movies);
        worker->startSchedule();
    }
    QString media(const QString& rel) const { return root + "/Media/" + rel; }
    bool exists(const QString& path) const { return QFileInfo::exists(path); }

    FakeClock clock{0};
    ManualTimers timers{clock};
    QTemporaryDir work;
    QString root;
    std::shared_ptr<DailyMovieController> movies;
    std::unique_ptr<DailyMovieControllerThread> worker;
    bool night = false;  // no frames taken
    int pictureRequests = 0;
    QStringList movieReady, dailyMovieReady, log;
    struct DayMovieWork
    {
        double at;
        bool turn;  // the turn's build, else a step between turns
        MovieBuild built;
    };
    std::vector<DayMovieWork> dayMovieWork;
};

} // namespace

TEST_F(DailyMovieTest, FirstFrameAtSixtySecondsAndTheHourlyMovieAfterTheHour)
{
    startAt(at(6, 16, 13, 58, 0));
    EXPECT_EQ(worker->nextTickIn(), 60.0);
    timers.advance(59.5);
    EXPECT_FALSE(exists(media("Pictures/webcam_13_59_00.jpg")));
    timers.advance(0.5);
    EXPECT_TRUE(exists(media("Pictures/webcam_13_59_00.jpg")));
    EXPECT_EQ(pictureRequests, 1);
    EXPECT_EQ(worker->nextTickIn(), 30.0);

    timers.advanceTo(double(at(6, 16, 14, 0, 0)));  // ticks at 13:59:30 and 14:00:00
    EXPECT_EQ(movies->getWebCamFrameCount(), 3);
    const QString hourly = media("Movies/Today/Skyloom1hrMovie_13_00.mp4");
    EXPECT_TRUE(exists(hourly)) << log.join('\n').toStdString();
    EXPECT_EQ(probe(hourly).packets, 2);  // 13:59:00, 13:59:30 (14:00:00 ends the run)
    EXPECT_TRUE(exists(root + "/web/Skyloom1hrMovie.mp4"));
    EXPECT_TRUE(exists(root + "/web/SkyloomDailyMovie.mp4"));
    EXPECT_TRUE(exists(root + "/Archive/2024/Jun/SkyloomDailyMovie_2024_06_16.mp4"));
    EXPECT_EQ(movieReady, QStringList{hourly});
    EXPECT_EQ(dailyMovieReady, QStringList{root + "/web/SkyloomDailyMovie.mp4"});
    EXPECT_TRUE(log.contains("Daily movie created with no errors."));
}

// The webcam just switched on, its first picture not saved yet: the frames
// before it and the turn of the hour that finds no frames are a normal state
// and say nothing, in the user log or the diagnostics.
TEST_F(DailyMovieTest, TheFirstHourWithoutFramesLogsNothing)
{
    DiagnosticsLog::start();
    const QString picture = root + "/SLWeb/webcamForPicture.jpg";
    ASSERT_TRUE(QFile::remove(picture));
    startAt(at(6, 16, 13, 58, 0));
    timers.advanceTo(double(at(6, 16, 14, 0, 30)));  // ticks 13:59:00 ... 14:00:30
    EXPECT_EQ(pictureRequests, 4);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    EXPECT_FALSE(DiagnosticsLog::text().contains(picture));
    EXPECT_TRUE(QDir(media("Movies/Today")).entryList({"*.mp4"}).isEmpty());
    EXPECT_TRUE(movieReady.isEmpty());
    EXPECT_TRUE(dailyMovieReady.isEmpty());
}

// A picture there that cannot be read is a fault, and said.
TEST_F(DailyMovieTest, APictureThatCannotBeReadIsReported)
{
    DiagnosticsLog::start();
    const QString picture = root + "/SLWeb/webcamForPicture.jpg";
    ASSERT_TRUE(QFile::remove(picture));
    ASSERT_TRUE(QDir().mkdir(picture));  // not a picture file
    startAt(at(6, 16, 13, 58, 0));
    timers.advance(60);
    EXPECT_TRUE(DiagnosticsLog::text().contains("Couldn't read picture file. Path was: " + picture));
    EXPECT_TRUE(QDir(media("Pictures")).entryList({"webcam_*"}).isEmpty());
}

// A setting changed while the worker runs acts from its next tick on.
TEST_F(DailyMovieTest, SettingsChangedWhileRunningActFromTheNextTick)
{
    struct Case
    {
        const char* key;
        const char* before;
        const char* after;
        std::function<bool()> acted;
    };
    const Case cases[] = {
        {"MovieCaptureRateInSeconds", "30", "120", [&] { return worker->nextTickIn() == 120.0; }},
        {"WebCamGlobalEnabled", "0", "1", [&] { return pictureRequests > 0; }},
        {"EnableMovie", "0", "1", [&] { return exists(media("Movies/Today")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant kept = Defaults::sharedInstance().objectForKey(QString::fromLatin1(c.key));
        set(c.key, c.before);
        QDir(media("Movies")).removeRecursively();
        pictureRequests = 0;
        startAt(at(6, 16, 12, 0, 0));
        timers.advance(60);  // the first tick
        EXPECT_FALSE(c.acted());
        set(c.key, c.after);
        timers.advance(30);
        EXPECT_TRUE(c.acted());
        set(c.key, kept);
    }
}

TEST_F(DailyMovieTest, MidnightArchivesYesterdayAndRollsTheDayFolder)
{
    set("MovieCaptureRateInSeconds", "60");
    startAt(at(6, 16, 23, 56, 30));
    timers.advanceTo(double(at(6, 17, 0, 0, 30)));  // ticks 23:57:30 ... 00:00:30
    EXPECT_TRUE(exists(root + "/Archive/2024/Jun/SkyloomDailyMovie_2024_06_16.mp4"))
        << log.join('\n').toStdString();
    const QString dated = media("Movies/SkyloomMovies_2024_06_16");
    EXPECT_TRUE(exists(dated + "/SkyloomDailyMovie.mp4"));
    EXPECT_EQ(probe(dated + "/SkyloomDailyMovie.mp4").packets, 2);  // all three frames of the 16th
    EXPECT_TRUE(exists(media("Movies/Today")));
    EXPECT_EQ(DailyMovieController::dayFolderDate(media("Movies/Today")), QDate(2024, 6, 17));
    // No movie of the hour from 23:00, and no hourly copy published.
    EXPECT_TRUE(QDir(dated).entryList({"Skyloom1hrMovie*"}).isEmpty());
    EXPECT_TRUE(QDir(media("Movies/Today")).entryList({"*.mp4"}).isEmpty());
    EXPECT_FALSE(exists(root + "/web/Skyloom1hrMovie.mp4"));
    EXPECT_TRUE(movieReady.isEmpty());
}

// With no frames taken at night the day folder rolls in the morning; the
// turns meanwhile leave the ended day's movie in it.
TEST_F(DailyMovieTest, AtNightTheEndedDaysMovieStaysInTheDayFolderUntilItRolls)
{
    set("MovieCaptureRateInSeconds", "60");
    startAt(at(6, 16, 23, 56, 30));
    timers.advanceTo(double(at(6, 16, 23, 59, 45)));  // frames at 23:57:30, 23:58:30, 23:59:30
    night = true;
    timers.advanceTo(double(at(6, 17, 1, 0, 30)));  // midnight's and 01:00's turns
    EXPECT_EQ(DailyMovieController::dayFolderDate(media("Movies/Today")), QDate(2024, 6, 16));
    EXPECT_TRUE(exists(media("Movies/Today/SkyloomDailyMovie.mp4"))) << log.join('\n').toStdString();
    night = false;
    timers.advance(60);
    EXPECT_EQ(probe(media("Movies/SkyloomMovies_2024_06_16/SkyloomDailyMovie.mp4")).packets, 2);
}

TEST_F(DailyMovieTest, StartedAtTwentyPastTheFirstHourlyMovieIsNamedForThatHour)
{
    set("MovieCaptureRateInSeconds", "600");
    startAt(at(6, 16, 10, 20, 0));
    timers.advanceTo(double(at(6, 16, 11, 1, 0)));  // 10:21, 10:31, ... 11:01
    EXPECT_TRUE(exists(media("Movies/Today/Skyloom1hrMovie_10_00.mp4"))) << log.join('\n').toStdString();
    EXPECT_EQ(QDir(media("Movies/Today")).entryList({"Skyloom1hrMovie_*"}).size(), 1);
}

TEST_F(DailyMovieTest, PruningAtTheLimitsAndLinksOnlyUnlinked)
{
    const qint64 t = at(6, 16, 12, 0, 0);
    startAt(t);
    QDir().mkpath(media("Pictures"));
    ASSERT_TRUE(writeFrame(media("Pictures/webcam_12_00_00.jpg"), QDateTime::fromSecsSinceEpoch(t - 86340)));
    ASSERT_TRUE(writeFrame(media("Pictures/webcam_12_00_30.jpg"), QDateTime::fromSecsSinceEpoch(t - 86339)));
    movies->deleteOldPictures();
    EXPECT_FALSE(exists(media("Pictures/webcam_12_00_00.jpg")));  // exactly 86340 s old
    EXPECT_TRUE(exists(media("Pictures/webcam_12_00_30.jpg")));

    const QString moviesDir = media("Movies/");
    QDir().mkpath(moviesDir + "SkyloomMovies_2024_06_09");
    QDir().mkpath(moviesDir + "SkyloomMovies_2024_06_08");
    ASSERT_TRUE(writeFrame(moviesDir + "SkyloomMovies_2024_06_08/a.jpg", QDateTime::currentDateTime()));
    // A link named like a day folder, to a folder that is not ours.
    const QString elsewhere = root + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(writeFrame(elsewhere + "/keep.jpg", QDateTime::currentDateTime()));
    ASSERT_TRUE(QFile::link(elsewhere, moviesDir + "SkyloomMovies_x"));
    ASSERT_TRUE(setModified(moviesDir + "SkyloomMovies_2024_06_09", t - 604800));
    ASSERT_TRUE(setModified(moviesDir + "SkyloomMovies_2024_06_08", t - 604801));
    ASSERT_TRUE(setModified(elsewhere, t - 700000));
    movies->deleteOldMovies();
    EXPECT_TRUE(exists(moviesDir + "SkyloomMovies_2024_06_09"));   // exactly 604800 s old: kept
    EXPECT_FALSE(exists(moviesDir + "SkyloomMovies_2024_06_08"));
    EXPECT_FALSE(QFileInfo(moviesDir + "SkyloomMovies_x").isSymLink());
    EXPECT_TRUE(exists(elsewhere + "/keep.jpg"));
}

TEST_F(DailyMovieTest, DayFolderOfAMonthAgoRollsOnTheSameDayOfMonth)
{
    startAt(at(6, 17, 12, 0, 0));
    const QString today = media("Movies/Today");
    QDir().mkpath(today);
    ASSERT_TRUE(DailyMovieController::writeDayMarker(today, QDate(2024, 5, 17)));
    ASSERT_TRUE(movies->processMovie());
    EXPECT_TRUE(exists(media("Movies/SkyloomMovies_2024_05_17/.day")));
    EXPECT_EQ(DailyMovieController::dayFolderDate(today), QDate(2024, 6, 17));
    EXPECT_TRUE(log.contains(QStringLiteral("DailyMovieController: Renamed directory %1/ to %2")
                                 .arg(today, media("Movies/SkyloomMovies_2024_05_17"))));
}

// Started in the middle of a day whose frames have no day's movie: the movie
// is caught up a step at a time, at most once a minute, never in the hour's
// last minute nor within a minute of a turn, each step of an hour's frames
// at most. The turn that finds the steps under way leaves the day's movie to
// them (it makes the hour's movie alone) and publishes nothing; the movie is
// published once, when it holds every frame.
TEST_F(DailyMovieTest, ADayWithoutItsMovieIsCaughtUpBetweenTheTurns)
{
    DiagnosticsLog::start();
    QDir().mkpath(media("Pictures"));
    for (qint64 s = at(6, 16, 7, 0, 0); s < at(6, 16, 10, 57, 0); s += 30) {  // 476 frames
        const QDateTime t = QDateTime::fromSecsSinceEpoch(s);
        ASSERT_TRUE(
            writeFrame(media("Pictures/") + frameName(t.time()), t, QColor::fromHsv(int(s / 30 % 360), 200, 200)));
    }
    startAt(at(6, 16, 10, 57, 0));
    timers.advanceTo(double(at(6, 16, 11, 0, 0)));
    ASSERT_FALSE(dayMovieWork.empty());
    EXPECT_FALSE(dayMovieWork.back().turn);
    EXPECT_EQ(dayMovieWork.back().built, MovieBuild::Pending);
    EXPECT_TRUE(exists(media("Movies/Today/Skyloom1hrMovie_10_00.mp4")));
    EXPECT_TRUE(dailyMovieReady.isEmpty());
    EXPECT_FALSE(exists(media("Movies/Today/SkyloomDailyMovie.mp4")));

    timers.advanceTo(double(at(6, 16, 11, 15, 0)));
    EXPECT_EQ(dailyMovieReady, QStringList{root + "/web/SkyloomDailyMovie.mp4"}) << log.join('\n').toStdString();
    EXPECT_TRUE(exists(root + "/Archive/2024/Jun/SkyloomDailyMovie_2024_06_16.mp4"));
    EXPECT_EQ(log.count("Daily movie created with no errors."), 1);
    ASSERT_GE(dayMovieWork.size(), 4u);
    for (size_t i = 0; i < dayMovieWork.size(); ++i) {
        const DayMovieWork& w = dayMovieWork[i];
        SCOPED_TRACE(QDateTime::fromSecsSinceEpoch(qint64(w.at)).time().toString().toStdString());
        EXPECT_FALSE(w.turn);
        EXPECT_NE(QDateTime::fromSecsSinceEpoch(qint64(w.at)).time().minute(), 59);
        EXPECT_TRUE(w.at < double(at(6, 16, 11, 0, 0)) || w.at >= double(at(6, 16, 11, 1, 0)));
        if (i > 0) {
            EXPECT_GE(w.at - dayMovieWork[i - 1].at, 60.0);
        }
    }
    // The last step made it whole; none followed.
    EXPECT_EQ(dayMovieWork.back().built, MovieBuild::Made);
    // Each step encoded an hour's frames at most.
    static const QRegularExpression encoded(QStringLiteral("Daily movie: (?:appended|written with) (\\d+) frames"));
    int steps = 0;
    for (auto m = encoded.globalMatch(DiagnosticsLog::text()); m.hasNext(); ++steps)
        EXPECT_LE(m.next().captured(1).toInt(), 120);
    EXPECT_GE(steps, 4);
    // Every frame listed at the last step but the last, in one movie.
    const QString last = frameName(QDateTime::fromSecsSinceEpoch(qint64(dayMovieWork.back().at)).time());
    int frames = 0;
    for (const QString& name : QDir(media("Pictures")).entryList({"webcam_*"}))
        frames += name <= last ? 1 : 0;
    EXPECT_EQ(probe(media("Movies/Today/SkyloomDailyMovie.mp4")).packets, frames - 1);
}

// Midnight finds the day's movie still being caught up: the ended day's
// frames are set aside and its movie goes on in the same steps (the turn
// makes one step, no whole build) while the new day's frames are captured;
// a restart midway loses nothing. The finished movie holds the ended day's
// frames alone, lies in that day's folder and is published once, archived
// under that day's date though it is finished on the next.
TEST_F(DailyMovieTest, TheEndedDaysMovieIsFinishedInStepsAfterMidnight)
{
    DiagnosticsLog::start();
    const qsizetype before = DiagnosticsLog::text().size();  // the earlier tests' lines
    set("MovieCaptureRateInSeconds", "300");  // a step of 12 frames every 5 minutes
    QDir().mkpath(media("Pictures"));
    int endedFrames = 0;
    for (qint64 s = at(6, 16, 18, 0, 0); s <= at(6, 16, 23, 50, 0); s += 300, ++endedFrames) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(s);
        ASSERT_TRUE(
            writeFrame(media("Pictures/") + frameName(t.time()), t, QColor::fromHsv(int(s / 300 % 360), 200, 200)));
    }
    startAt(at(6, 16, 23, 50, 30));
    timers.advanceTo(double(at(6, 16, 23, 59, 0)));  // steps at 23:51:30 and 23:56:30, each capturing a frame first
    endedFrames += 2;
    timers.advanceTo(double(at(6, 17, 0, 1, 30)));  // the turn
    ASSERT_FALSE(dayMovieWork.empty());
    EXPECT_TRUE(dayMovieWork.back().turn);
    EXPECT_EQ(dayMovieWork.back().built, MovieBuild::Pending);

    timers.advanceTo(double(at(6, 17, 0, 7, 0)));
    startAt(at(6, 17, 0, 7, 0));  // a restart
    timers.advanceTo(double(at(6, 17, 0, 40, 0)));
    EXPECT_EQ(dailyMovieReady, QStringList{root + "/web/SkyloomDailyMovie.mp4"}) << log.join('\n').toStdString();
    EXPECT_EQ(log.count("Daily movie created with no errors."), 1);
    EXPECT_GT(dayMovieWork.back().at, double(at(6, 17, 0, 10, 0)));
    EXPECT_EQ(dayMovieWork.back().built, MovieBuild::Made);
    EXPECT_TRUE(exists(root + "/Archive/2024/Jun/SkyloomDailyMovie_2024_06_16.mp4"));
    EXPECT_FALSE(exists(root + "/Archive/2024/Jun/SkyloomDailyMovie_2024_06_17.mp4"));
    EXPECT_EQ(probe(media("Movies/SkyloomMovies_2024_06_16/SkyloomDailyMovie.mp4")).packets, endedFrames - 1);
    EXPECT_EQ(probe(root + "/web/SkyloomDailyMovie.mp4").packets, endedFrames - 1);
    EXPECT_FALSE(exists(DailyMovieController::endedDayFolder()));
    // No step encoded more than its 12 frames.
    static const QRegularExpression encoded(QStringLiteral("Daily movie: (?:appended|written with) (\\d+) frames"));
    for (auto m = encoded.globalMatch(DiagnosticsLog::text().mid(before)); m.hasNext();)
        EXPECT_LE(m.next().captured(1).toInt(), 12);
}

// The day turns with the local date, whatever the zone makes of the day. The
// day's movie is not begun at the turn (capture every minute, started a
// minute before): the ended day's movie is made in steps after the turn from
// that day's frames alone (its first minutes, which the turn's pruning finds
// old enough to go, and the first hour of a 25-hour day; the evening's,
// though they fall on the next UTC date; none of the day before's that
// outlive the pruning after a 23-hour day; none of the new day's), published
// once, archived under that day's date, and the frames set aside go.
TEST_F(DailyMovieTest, TheDayTurnsWithTheLocalDate)
{
    struct Case
    {
        const char* zone;  // none: no TZ, the system's zone, as on a desktop
        QDate day;  // the day that ends
    };
    const Case cases[] = {
        {nullptr, QDate(2026, 6, 16)},  // an ordinary day
        {"America/Santiago", QDate(2026, 9, 5)},  // 23:59 is followed by 01:00
        {"America/Havana", QDate(2026, 3, 7)},  // the same
        {"Europe/London", QDate(2026, 10, 25)},  // 25 hours, 01:00-01:59 twice
        {"America/New_York", QDate(2026, 3, 8)},  // 23 hours, 02:00 skipped
        {"America/New_York", QDate(2026, 6, 16)},  // 20:00 on is the next UTC date
    };
    struct RestoreZone
    {
        QByteArray tz = TestEnvironment::timeZone();
        ~RestoreZone() { TestEnvironment::restoreTimeZone(tz); }
    } restoreZone;
    set("MovieCaptureRateInSeconds", "60");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone ? c.zone : "no TZ") + " " + c.day.toString(Qt::ISODate).toStdString());
        TestEnvironment::restoreTimeZone(c.zone);
        for (const char* folder : {"/Media", "/Archive", "/web"})
            QDir(root + folder).removeRecursively();
        QDir().mkpath(media("Pictures"));
        log.clear();
        dailyMovieReady.clear();
        dayMovieWork.clear();
        auto local = [&c](int h, int m, int s = 0) {
            return qint64(LocalTime::join(c.day.year(), c.day.month(), c.day.day(), h, m, s));
        };
        auto frame = [this](qint64 t) {
            const LocalTime::Parts p = LocalTime::split(double(t));
            return writeFrame(media("Pictures/") + frameName(QTime(p.hour, p.minute, p.second)),
                              QDateTime::fromSecsSinceEpoch(t), QColor::fromHsv(int(t / 300 % 360), 200, 200));
        };
        // The last hour of the day before at 15 seconds past, then the day
        // every five minutes on the minute.
        for (qint64 t = local(0, 0) - 3600 + 15; t < local(0, 0); t += 300)
            ASSERT_TRUE(frame(t));
        for (qint64 t = local(0, 0); t <= local(23, 55); t += 300)
            ASSERT_TRUE(frame(t));
        int dayFrames = int(QDir(media("Pictures")).entryList({"webcam_*_00.jpg"}).size());

        startAt(local(23, 58, 30));
        pictureRequests = 0;
        timers.advanceTo(double(local(23, 59, 45)));  // a frame at 23:59:30, no step in the hour's last minute
        ASSERT_TRUE(dayMovieWork.empty());
        dayFrames += pictureRequests;
        timers.advanceTo(double(local(23, 58, 30) + 3600));  // the turn and the steps after it
        EXPECT_TRUE(std::any_of(dayMovieWork.begin(), dayMovieWork.end(),
                                [](const DayMovieWork& w) { return w.turn && w.built == MovieBuild::Pending; }));
        const QString day = c.day.toString(QStringLiteral("yyyy_MM_dd"));
        EXPECT_EQ(probe(media("Movies/SkyloomMovies_" + day + "/SkyloomDailyMovie.mp4")).packets, dayFrames - 1)
            << log.join('\n').toStdString();
        EXPECT_EQ(dailyMovieReady, QStringList{root + "/web/SkyloomDailyMovie.mp4"});
        EXPECT_EQ(log.count("Daily movie created with no errors."), 1);
        QStringList archived;
        for (QDirIterator it(root + "/Archive", {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            archived << QFileInfo(it.next()).fileName();
        EXPECT_EQ(archived, QStringList{"SkyloomDailyMovie_" + day + ".mp4"});
        EXPECT_EQ(DailyMovieController::dayFolderDate(media("Movies/Today")), c.day.addDays(1));
        EXPECT_FALSE(exists(DailyMovieController::endedDayFolder()));
    }
}
