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
    virtual MovieBuild create24HrMovie(bool allFrames);
    virtual MovieBuild catchUpDayMovie();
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
// to them and makes the hour's movie alone (at midnight the ended day's movie
// is made whole). It is copied and archived once it is whole.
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
    void copyToCustomWeb();
    bool saveMovieFileAtDate();

    int oldHour() const { return old_hour; }
    double nextTickIn() const;

protected:
    void threadMethod() override { startSchedule(); }

private:
    // The day's movie made, or caught up, and published.
    void publishDailyMovie();

    std::shared_ptr<DailyMovieController> m_controller;
    std::unique_ptr<TimeBaseTimer> movieCaptureTimer;
    int old_hour = 0;
    bool m_dayMovieBehind = true;  // not known to be current: caught up between turns
    bool m_dayStepsUnderWay = false;  // the last build of the day's movie was a step, more to come
    bool m_publishOwed = false;  // a turn found it behind: published once whole
    double m_lastMovieWork = -1e18;  // the clock at the last turn or catch-up step
};
