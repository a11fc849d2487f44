#pragma once
#include <QByteArray>
#include <QDate>
#include <QMetaObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/WorkerThread.h"
#include "webcam/MovieCreator.h"

class TimeBaseTimer;

// What the time-lapse schedule needs of the rest of the program. Called on
// the movie thread; every method must be safe there and never wait for the
// main thread. Each default is the answer with nothing behind it: the
// webcam not running, daylight, nothing requested, told or logged; the
// movies built by MovieCreator's shared instance.
class MovieHost
{
public:
    virtual ~MovieHost() = default;
    virtual int getWebCamStatus() { return 0; }   // 2: running
    virtual bool nightTimeForVideo() { return false; }
    virtual void getMovieVideoFrame() {}   // handed to the main thread
    virtual void movieReady(const QString& path) { Q_UNUSED(path); }
    virtual void dailyMovieReady(const QString& path) { Q_UNUSED(path); }
    virtual void log(const QString& text) { Q_UNUSED(text); }   // the user log, without waiting
    // The movie writer's builds.
    virtual MovieBuild create1HrMovie();
    virtual MovieBuild create24HrMovie();
    virtual MovieBuild catchUpDayMovie();
    virtual MovieBuild stepEndedDayMovie(MovieCreator::DayStep mode, const QString& folder, const QDate& day);
};

// The time-lapse frames, the day folder and the hourly movies. The switches
// and the capture period each tick reads are kept from the settings: the
// movie thread and the main thread read them, so the link refreshes them on
// the writer's thread at each change of the Webcam group.
class DailyMovieController
{
public:
    // The controller owns its host.
    explicit DailyMovieController(std::unique_ptr<MovieHost> host);
    ~DailyMovieController();
    DailyMovieController(const DailyMovieController&) = delete;
    DailyMovieController& operator=(const DailyMovieController&) = delete;
    // initWithController: the current local hour is remembered.
    void initWithController();

    int getWebCamFrameCount() const { return frame_count.load(); }
    void doFrameCapture();
    void deleteOldPictures();
    void deleteOldMovies();
    bool processMovie();
    void copyToCustomWeb();
    void tidyUpTempFiles() {}
    bool copyToTempBinary(const QString& source, const QString& name);
    bool saveFile(const QByteArray& data, const QString& name);

    MovieHost& host() const { return *m_host; }
    int oldHour() const { return old_hour; }

    // The capture period: MovieCaptureRateInSeconds, 0 or less: 30, at most
    // 3600 and at least 5 seconds.
    int captureSeconds() const { return m_captureSeconds.load(); }
    // EnableMovie: the frames make the hourly and daily movies.
    bool movieEnabled() const { return m_movieEnabled.load(); }

    // Folders (MediaPath + ...).
    static QString mediaPath();
    static QString picturesFolder();
    static QString moviesFolder();
    static QString todayFolder();
    static QString customWebFolder();
    // The dated folder a day folder of `day` is moved to when the day rolls.
    static QString datedFolder(const QDate& day);
    // Where the movie of `day` belongs: the day folder while it is still that
    // day's, else its dated folder.
    static QString dayFolderOf(const QDate& day);
    // Where the frames of a day that has ended are set aside, with the work
    // on its movie, until the movie is made.
    static QString endedDayFolder();
    // Sets aside the frames of `day` and the day folder's movie and work
    // towards it (hard links where the file system has them, so the frames
    // folder and the day folder keep their files; moves otherwise), then
    // marks the folder with `day`. The capture's new frames and the pruning
    // then no longer reach them. False, with the folder unmarked, on failure.
    static bool keepEndedDay(const QDate& day);
    // Copies `source` to `destination` through a temporary file and a rename.
    static bool copyWhole(const QString& source, const QString& destination);
    // The date the day folder was started, from its ".day" marker (written
    // with the program's clock); invalid when it has none.
    static QDate dayFolderDate(const QString& folder);
    static bool writeDayMarker(const QString& folder, const QDate& date);

private:
    void log(const QString& text) const;

    std::unique_ptr<MovieHost> m_host;
    int old_hour = 0;
    std::atomic<qint32> frame_count{0};
    std::atomic<int> m_captureSeconds{30};
    std::atomic<bool> m_movieEnabled{true};
    std::atomic<bool> m_webcamEnabled{false};  // WebCamGlobalEnabled
    QMetaObject::Connection m_settingsLink;
};

// The movie worker: every capture period a tick that takes a frame and, at
// each change of hour, rebuilds, copies and archives the daily movie. A day's
// movie that is missing or lags behind (a start in the middle of the day) is
// caught up a step at a time between the turns of the hour: a step at most
// once a minute, none in the last minute of an hour nor within a minute of
// a turn, so that no stretch of half a minute holds more encoding than an
// ordinary turn. A turn that finds the steps under way leaves the day's movie
// to them and makes the hour's movie alone. It is copied and archived once it
// is whole.
// When the local date changes (at midnight, or at 01:00 where the clocks
// skip midnight) the ended day's frames and movie are set aside
// (DailyMovieController::keepEndedDay) and its movie is finished there: at
// the turn when the frames since the last build are few, else in the same
// steps, before any of the new day's. Once whole it goes to the ended day's
// folder and is copied and archived under that day's date. A quit meanwhile
// leaves the steps to go on after the next start.
class DailyMovieControllerThread : public Worker
{
    Q_OBJECT
public:
    explicit DailyMovieControllerThread(std::shared_ptr<DailyMovieController> controller);
    ~DailyMovieControllerThread() override;

    // The first tick 60 seconds on; the current hour remembered.
    void startSchedule();
    // One tick.
    void run() override;
    // The daily movie `movie` copied to the custom web folder; archived as
    // the movie of `day`.
    void copyToCustomWeb(const QString& movie);
    bool saveMovieFileAtDate(const QString& movie, const QDate& day);

    int oldHour() const { return old_hour; }
    double nextTickIn() const;

protected:
    void threadMethod() override { startSchedule(); }

private:
    // The day's movie made, or caught up, and published.
    void publishDailyMovie(const QString& movie, const QDate& day);
    void publishTodaysMovie();
    // The midnight turn: the ended day set aside and its movie's first step.
    void endDay(const QDate& ended);
    // After a step of the ended day's movie: when it is done, the movie put
    // in its day's folder and published, and the set-aside files removed.
    void endedDayStepped(MovieBuild built);

    std::shared_ptr<DailyMovieController> m_controller;
    std::unique_ptr<TimeBaseTimer> movieCaptureTimer;
    int old_hour = 0;
    QDate m_oldDay;  // the local date of the last tick at which the webcam ran
    bool m_dayMovieBehind = true;  // not known to be current: caught up between turns
    bool m_dayStepsUnderWay = false;  // the last build of the day's movie was a step, more to come
    bool m_publishOwed = false;  // a turn found it behind: published once whole
    double m_lastMovieWork = -1e18;  // the clock at the last turn or catch-up step
    QDate m_endedDay;  // valid while an ended day's movie is made in steps
};
