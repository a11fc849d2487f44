/*
 * Turns webcam pictures into time-stamped frames and looks after the hourly and daily time-lapse
 * movies built from them. The worker's timer calls run(), which at a change of hour or date first
 * deals with the daily movie, then prunes old frames, and then has the controller take a new one;
 * with movies enabled that goes on into processMovie, which rolls the day folder and builds the
 * hourly movie. The two classes remember the hour separately and meet on disk, where a .day marker
 * tells which date a folder belongs to. Order within a tick matters: an ended day's files must be
 * set aside before a new frame can roll the folder. Encoding is asked of MovieHost.
 */
#include "webcam/DailyMovieController.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/Timers.h"
#include "store/LocalTime.h"
#include "webcam/MovieCreator.h"
#include "webcam/WebcamFiles.h"

namespace {

LocalTime::Parts localNow()
{
    return LocalTime::split(Clock::current().now());
}

QDate dateOf(const LocalTime::Parts& p)
{
    return QDate(p.year, p.month, p.day);
}

// The clock counts seconds and file times are in milliseconds, hence the factor. A file stamped
// later than the clock gives a negative age, so neither pruning limit is reached for it.
qint64 ageMs(const QFileInfo& info)
{
    return qint64(Clock::current().now() * 1000.0) - info.lastModified().toMSecsSinceEpoch();
}

// std::rename replaces an existing target file, where QFile::rename would refuse. It also leaves
// the reason in errno, which callers put in their messages, so nothing should come between the
// two.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

MovieBuild MovieHost::create1HrMovie()
{
    return MovieCreator::sharedInstance().create1HrMovie();
}

MovieBuild MovieHost::create24HrMovie()
{
    return MovieCreator::sharedInstance().create24HrMovie();
}

MovieBuild MovieHost::catchUpDayMovie()
{
    return MovieCreator::sharedInstance().catchUpDayMovie();
}

MovieBuild MovieHost::stepEndedDayMovie(MovieCreator::DayStep mode, const QString& folder, const QDate& day)
{
    return MovieCreator::sharedInstance().stepEndedDayMovie(mode, folder, day);
}

DailyMovieController::DailyMovieController(std::unique_ptr<MovieHost> host) : m_host(std::move(host))
{
    m_settingsLink = SettingsChanges::follow(
        SettingsGroup::Webcam, &SettingsChanges::instance(),
        [this] {
            const qint64 rate = Settings::MovieCaptureRateInSeconds.get();
            // Clamped while still 64 bits wide, so a huge setting cannot overflow the int. A rate
            // of 2 becomes 5 and 7200 becomes 3600; zero or less becomes 30 rather than the lower
            // bound.
            m_captureSeconds.store(int(std::clamp<qint64>(rate <= 0 ? 30 : rate, 5, 3600)));
            m_movieEnabled.store(Settings::EnableMovie.get());
            m_webcamEnabled.store(Settings::WebCamGlobalEnabled.get());
        },
        Qt::DirectConnection);
}

DailyMovieController::~DailyMovieController()
{
    // First: a write on another thread must not reach a controller being destroyed.
    QObject::disconnect(m_settingsLink);
}

void DailyMovieController::initWithController()
{
    // Without this the remembered hour stays 0, and a first frame at 14:20 would pass for a change
    // of hour and build an hourly movie at once.
    old_hour = localNow().hour;
}

void DailyMovieController::log(const QString& text) const
{
    m_host->log(text);
}

QString DailyMovieController::mediaPath()
{
    // The folder names below are appended without a separator, so MediaPath has to end in a slash
    // for them to lie inside it.
    return Paths::expand(Settings::MediaPath.get());
}

QString DailyMovieController::picturesFolder() { return mediaPath() + QStringLiteral("Pictures/"); }
QString DailyMovieController::moviesFolder() { return mediaPath() + QStringLiteral("Movies/"); }
QString DailyMovieController::todayFolder() { return mediaPath() + QStringLiteral("Movies/Today/"); }

QString DailyMovieController::customWebFolder()
{
    return Paths::expand(Settings::CustomWebPageSavePath1.get()) + QLatin1Char('/');
}

// For 9 March 2024 the name is SkyloomMovies_2024_03_09. There is no trailing slash, since the day
// folder is renamed to this path; deleteOldMovies finds old folders by the same prefix, so the two
// must change together.
QString DailyMovieController::datedFolder(const QDate& day)
{
    return moviesFolder() + QStringLiteral("SkyloomMovies")
           + Strings::format(QStringLiteral("_%i_%.2d_%.2d"), day.year(), day.month(), day.day());
}

// The marker decides, not today's date: until the first frame after midnight rolls the folder,
// yesterday's movie still belongs in Today and moves away with it. A folder without a marker
// matches no valid day, which leads to the dated path.
QString DailyMovieController::dayFolderOf(const QDate& day)
{
    return dayFolderDate(todayFolder()) == day ? todayFolder() : datedFolder(day) + QLatin1Char('/');
}

QString DailyMovieController::endedDayFolder()
{
    return picturesFolder() + QStringLiteral(".EndedDay/");
}

bool DailyMovieController::keepEndedDay(const QDate& day)
{
    const QString kept = endedDayFolder();
    // Emptied first because link() fails on a name that already exists, and because leftovers of
    // an earlier day would otherwise be mixed in. Only one ended day is held at a time.
    if (!QDir(kept).removeRecursively() || !QDir().mkpath(kept))
        return false;
    auto keep = [&kept](const QString& path) {
        const QByteArray from = QFile::encodeName(path);
        const QByteArray to = QFile::encodeName(kept + QFileInfo(path).fileName());
        // A hard link leaves the original name in place and costs no copying. Where linking fails,
        // the rename moves the file, so it then disappears from its old folder.
        return ::link(from.constData(), to.constData()) == 0 || std::rename(from.constData(), to.constData()) == 0;
    };
    const QFileInfoList frames = QDir(picturesFolder()).entryInfoList(QDir::Files | QDir::System | QDir::Hidden);
    // A frame's name holds only a time of day, so the day is taken from its modification time,
    // which doFrameCapture sets from the program's clock. The first frame that cannot be kept ends
    // the whole attempt.
    for (const QFileInfo& f : frames)
        if (f.fileName().contains(QStringLiteral("webcam_"))
            && MovieCreator::localDay(double(f.lastModified().toSecsSinceEpoch())) == day && !keep(f.filePath()))
            return false;
    const QString movie = todayFolder() + QStringLiteral("SkyloomDailyMovie.mp4");
    const QString work = MovieCreator::workPathFor(movie);
    // Any of these four may be missing, for instance when no build has been made yet, and is then
    // passed over. Only a file that exists and cannot be kept counts as a failure.
    for (const QString& file : {movie, DayMovieRecord::pathFor(movie), work, DayMovieRecord::pathFor(work)})
        if (QFileInfo(file).isFile() && !keep(file))
            return false;
    // The work is carried on there alone.
    QFile::remove(work);
    QFile::remove(DayMovieRecord::pathFor(work));
    // Written last, so a valid marker means that everything before it succeeded. startSchedule
    // relies on this when it decides whether to resume the folder or drop it.
    return writeDayMarker(kept, day);
}

bool DailyMovieController::copyWhole(const QString& source, const QString& destination)
{
    const QFileInfo target(destination);
    // The temporary lies in the target's own folder, so the rename stays within one file system
    // and readers see either the old file or the complete new one. The random part keeps two
    // copies to one target apart, and QFile::copy needs a name not yet taken.
    const QString temporary = target.dir().filePath(
        QStringLiteral(".%1.%2.part").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    if (!QFile::copy(source, temporary)) {
        QFile::remove(temporary);
        return false;
    }
    if (!renameOver(temporary, destination)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

QDate DailyMovieController::dayFolderDate(const QString& folder)
{
    QFile marker(QDir(folder).filePath(QStringLiteral(".day")));
    if (!marker.open(QIODevice::ReadOnly))
        return {};
    // A marker holds one line such as 2024-03-09; trimming removes its newline, and reading stops
    // at 32 bytes. Missing or malformed text gives an invalid date, which callers take as "no day
    // known".
    return QDate::fromString(QString::fromLatin1(marker.read(32)).trimmed(), Qt::ISODate);
}

bool DailyMovieController::writeDayMarker(const QString& folder, const QDate& date)
{
    QSaveFile marker(QDir(folder).filePath(QStringLiteral(".day")));
    return marker.open(QIODevice::WriteOnly) && marker.write(date.toString(Qt::ISODate).toLatin1() + '\n') > 0 &&
           marker.commit();
}

// ---------------------------------------------------------------------------
// Frames

bool DailyMovieController::saveFile(const QByteArray& data, const QString& name)
{
    // With MediaPath ending in a slash this has a doubled one and still names the folder
    // picturesFolder() returns. doFrameCapture depends on that, as it renames the staged file from
    // there.
    const QString folder = mediaPath() + QStringLiteral("/Pictures/");
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        log(Strings::format(
            QStringLiteral("***Error*** Couldn't make directory for temporary custom web files. Path was: %@"), folder));
        return false;
    }
    // QSaveFile puts the new content in place only at commit, so a write that fails part way
    // leaves an earlier file of that name as it was.
    QSaveFile file(folder + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        log(Strings::format(QStringLiteral("***Error*** Couldn't write temporary custom web file. File was: %@"),
                            folder + name));
        return false;
    }
    return true;
}

bool DailyMovieController::copyToTempBinary(const QString& source, const QString& name)
{
    QByteArray data;
    // An empty picture counts as a failure too, so a file the webcam has only just created does
    // not become a frame.
    if (WebcamFiles::readRegularFile(source, &data) != WebcamFiles::ReadResult::Read || data.isEmpty())
        return false;
    return saveFile(data, name);
}

void DailyMovieController::doFrameCapture()
{
    if (!m_webcamEnabled.load() || m_host->nightTimeForVideo())
        return;
    m_host->getMovieVideoFrame();
    // Counts requests, not stored frames: it goes up even when no picture is there yet to be
    // copied.
    ++frame_count;
    const QString web = WebcamFiles::webWorkFolder() + QLatin1Char('/');
    if (!QDir(web).exists() && !QDir().mkdir(web)) {
        log(Strings::format(
            QStringLiteral("DailyMovieController: ***Error*** Couldn't make directory for web-cam file. Path was: %@"),
            web));
        return;
    }
    const QString picture = web + QStringLiteral("webcamForPicture.jpg");
    // The staging name lacks the "webcam_" that pruning and keepEndedDay look for, so neither
    // takes a half-processed picture for a frame.
    const QString staging = QStringLiteral("webcamForPicture.jpg");
    if (copyToTempBinary(picture, staging)) {
        const QString frames = picturesFolder();
        if (!QDir(frames).exists() && !QDir().mkdir(frames)) {
            log(Strings::format(QStringLiteral("***Error*** Couldn't make directory for media pictures. Disk full or "
                                               "write protected? Path was: %@"),
                                frames));
            return;
        }
        const LocalTime::Parts t = localNow();
        // At 07:05:09 the frame is webcam_07_05_09.jpg. The name carries no date, so a frame of an
        // earlier day still standing under the same time is replaced by the rename.
        const QString frame = frames + QStringLiteral("webcam")
                              + Strings::format(QStringLiteral("_%.2d_%.2d_%.2d.jpg"), t.hour, t.minute, t.second);
        if (renameOver(frames + staging, frame)) {
            // Stamped with the program's clock, which the movie periods and
            // the pruning read.
            QFile stored(frame);
            if (stored.open(QIODevice::ReadWrite))
                stored.setFileTime(Clock::current().nowAsDate(), QFileDevice::FileModificationTime);
        } else {
            SL_DIAG(QStringLiteral("***Error***: Failed to move %1 to %2. Error = %3 ")
                        .arg(frames + staging, frame, QString::fromLocal8Bit(strerror(errno))));
        }
    }
    // No picture yet (the webcam writes its first one a few frames after the
    // first request) is no error: only a picture there that cannot be read is.
    if (!copyToTempBinary(picture, staging) && QFileInfo::exists(picture))
        SL_DIAG(QStringLiteral("DailyMovieController: ***Error*** Couldn't read picture file. Path was: %1").arg(picture));
    if (m_movieEnabled.load())
        processMovie();
}

// ---------------------------------------------------------------------------
// Pruning

void DailyMovieController::deleteOldPictures()
{
    SL_DIAG(QStringLiteral("Deleting old historical images"));
    QDir dir(picturesFolder());
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden);
    // 86340 seconds is 23 hours 59 minutes: a frame stamped 07:05:09 may go from 07:04:09 the next
    // day, just before its name comes round again. The name test spares other files in the folder.
    for (const QFileInfo& f : entries)
        if (f.fileName().contains(QStringLiteral("webcam_")) && ageMs(f) >= 86340LL * 1000)
            QFile::remove(f.filePath());
}

void DailyMovieController::deleteOldMovies()
{
    QDir dir(moviesFolder());
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : entries) {
        // 604800 seconds is seven days, counted from the entry's own modification time. For a
        // folder that time moves on when a file is put into it, so a daily movie delivered late
        // lengthens its stay. Today does not match the name and is left alone.
        if (!f.fileName().contains(QStringLiteral("SkyloomMovies")) || ageMs(f) <= 604800LL * 1000)
            continue;
        // A symbolic link is only unlinked: its target is not ours to remove.
        if (f.isSymLink() || !f.isDir())
            QFile::remove(f.filePath());
        else
            QDir(f.filePath()).removeRecursively();
    }
}

// ---------------------------------------------------------------------------
// The day folder and the hourly movie

bool DailyMovieController::processMovie()
{
    // The clock is read once, so hour and date agree even if midnight passes while the old movies
    // are being deleted.
    const LocalTime::Parts now = localNow();
    const QDate date = dateOf(now);
    deleteOldMovies();
    const QString movies = mediaPath() + QStringLiteral("Movies");
    const QString today = movies + QStringLiteral("/Today");
    // mkdir makes a single level, so Movies has to come before Today. If either is missing and
    // cannot be made, the hour is not touched and the next frame tries again.
    for (const QString& folder : {movies, today}) {
        if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
            log(Strings::format(QStringLiteral("***Error*** Couldn't make directory for daily movies. Disk full or "
                                               "write protected? Path was: %@"),
                                folder));
            return false;
        }
    }
    // The date comes from the folder's marker rather than from memory, so a day that changed while
    // the program was not running is noticed as well. A folder without a marker is simply taken as
    // today's.
    const QDate started = dayFolderDate(today);
    if (!started.isValid()) {
        writeDayMarker(today, date);
    } else if (started != date) {
        qInfo("DailyMovieController: New day.");
        // The day's last hour gets no hourly movie; an hourly
        // movie still standing is published once more.
        if (QFileInfo::exists(today + QStringLiteral("/Skyloom1hrMovie.mp4")))
            copyToCustomWeb();
        // Brings the remembered hour up to date before the hour test below. At 00:00:20 with 23
        // remembered, that test would otherwise start an hourly movie in the new day's folder.
        old_hour = now.hour;
        const QString dated = datedFolder(started);
        const QString oldPath = today + QLatin1Char('/');
        if (renameOver(today, dated)) {
            if (Settings::WebCamLog.get())
                log(Strings::format(QStringLiteral("DailyMovieController: Renamed directory %@ to %@"), oldPath,
                                    dated));
            if (!QDir().mkdir(today)) {
                log(Strings::format(QStringLiteral("***Error*** Couldn't make directory for daily movies. Disk full "
                                                   "or write protected? Path was: %@"),
                                    today));
                return false;
            }
            writeDayMarker(today, date);
        } else {
            log(Strings::format(QStringLiteral("DailyMovieController: Failed to rename directory %@ to %@. Error=%@"),
                                oldPath, dated, QString::fromLocal8Bit(strerror(errno))));
            // The marker still holds the old date after a failed rename, for example onto a dated
            // folder that already has files, so the next frame enters this branch again. With the
            // hourly movie gone, it is not published a second time.
            QFile::remove(today + QStringLiteral("/Skyloom1hrMovie.mp4"));
        }
    }
    const int hour = now.hour;
    if (hour != old_hour) {
        const MovieBuild built = m_host->create1HrMovie();
        // Set whatever the result, so a build that failed is not repeated with each frame for the
        // rest of the hour.
        old_hour = hour;
        // No frames in the hour (the webcam only just switched on) is
        // nothing to publish and nothing to say.
        if (built == MovieBuild::NoFrames)
            return true;
        // Has to come before the rename, because the copy is read from the undated name.
        copyToCustomWeb();
        const QString from = today + QStringLiteral("/Skyloom1hrMovie.mp4");
        // The name gives the start of the hour covered: a change to hour 15 makes
        // Skyloom1hrMovie_14_00.mp4, and hour 0 wraps to 23.
        const QString to = todayFolder() + QStringLiteral("Skyloom1hrMovie") +
                           Strings::format(QStringLiteral("_%.2d_%.2d.mp4"), hour == 0 ? 23 : hour - 1, 0);
        QFile::remove(to);
        if (renameOver(from, to)) {
            if (Settings::WebCamLog.get())
                log(Strings::format(QStringLiteral("DailyMovieController: Renamed movie %@ to %@"), from, to));
            m_host->movieReady(to);
        } else {
            log(Strings::format(QStringLiteral("DailyMovieController: Couldn't rename movie %@ to %@"), from, to));
        }
    }
    return true;
}

void DailyMovieController::copyToCustomWeb()
{
    const QString source = todayFolder() + QStringLiteral("Skyloom1hrMovie.mp4");
    const QString folder = customWebFolder();
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        log(Strings::format(
            QStringLiteral("***Error*** Couldn't make directory for temporary custom web files. Path was: %@"), folder));
        return;
    }
    const QString destination = folder + QStringLiteral("Skyloom1hrMovie.mp4");
    if (!copyWhole(source, destination)) {
        // A failed copy also takes away the previous hour's movie, so the web folder does not go
        // on showing it as current.
        QFile::remove(destination);
        log(Strings::format(QStringLiteral("DailyMovieController: Couldn't copy %@ to %@"), source, destination));
    }
}

// ---------------------------------------------------------------------------
// The movie worker

DailyMovieControllerThread::DailyMovieControllerThread(std::shared_ptr<DailyMovieController> controller)
    : m_controller(std::move(controller))
{
}

DailyMovieControllerThread::~DailyMovieControllerThread()
{
    // The timer's callback holds a bare pointer to this object, so it must not fire once
    // destruction has begun.
    if (movieCaptureTimer)
        movieCaptureTimer->stop();
}

void DailyMovieControllerThread::startSchedule()
{
    if (!movieCaptureTimer)
        movieCaptureTimer = Timers::make();
    movieCaptureTimer->start(60.0, false, [this] { run(); });
    const LocalTime::Parts now = localNow();
    // Remembering the present hour and day keeps the first tick from passing for a turn, unless
    // the hour really changes during the first 60 seconds.
    old_hour = now.hour;
    m_oldDay = dateOf(now);
    // An ended day's movie left under way by a quit goes on; files set aside
    // without their day (a quit while they were set aside) are dropped.
    m_endedDay = DailyMovieController::dayFolderDate(DailyMovieController::endedDayFolder());
    if (!m_endedDay.isValid())
        QDir(DailyMovieController::endedDayFolder()).removeRecursively();
}

double DailyMovieControllerThread::nextTickIn() const
{
    // A negative value tells the caller that no tick is scheduled.
    return movieCaptureTimer && movieCaptureTimer->isActive() ? movieCaptureTimer->interval() : -1;
}

void DailyMovieControllerThread::run()
{
    if (!movieCaptureTimer)
        movieCaptureTimer = Timers::make();
    // Armed again before any return below, so a tick with the webcam stopped does not end the
    // schedule. The period is read afresh, and a changed capture rate applies from the following
    // tick.
    movieCaptureTimer->stop();
    movieCaptureTimer->start(m_controller->captureSeconds(), false, [this] { run(); });
    MovieHost& h = m_controller->host();
    // Returning here leaves the remembered hour and day at the last tick with the webcam running,
    // so the first tick after it comes back sees the turn that was missed.
    if (h.getWebCamStatus() != 2)
        return;
    const bool enable = m_controller->movieEnabled();
    const LocalTime::Parts now = localNow();
    const QDate date = dateOf(now);
    const int hour = now.hour;
    // The day turns with the local date: where the clocks skip midnight the
    // hour goes from 23 to 1, and a day may be 23 or 25 hours long.
    const QDate ended = m_oldDay.isValid() && m_oldDay != date ? m_oldDay : QDate();
    // The date is tested as well because the hour alone can match, as when the webcam stops at
    // 14:10 and runs again at 14:05 the next day.
    const bool turn = hour != old_hour || ended.isValid();
    auto log = [&h](const char* text) { h.log(Strings::get(QString::fromLatin1(text))); };
    if (turn) {
        // Until a frame taken today rolls the day folder (none is taken at
        // night), it holds an earlier day and that day's movie, which stays.
        const QDate folderDay = DailyMovieController::dayFolderDate(DailyMovieController::todayFolder());
        const bool earlierDayFolder = folderDay.isValid() && folderDay < date;
        if (enable && ended.isValid()) {
            // Each branch that builds sets this, so the spacing test further down counts from the
            // turn as well as from the last catch-up step.
            m_lastMovieWork = Clock::current().now();
            endDay(ended);
        } else if (enable && m_dayStepsUnderWay) {
            // The steps go on after the turn, which makes the hour's movie
            // alone; the day's is published once whole.
            m_lastMovieWork = Clock::current().now();
            m_publishOwed = true;
        } else if (enable && !earlierDayFolder) {
            m_lastMovieWork = Clock::current().now();
            // No frames yet today is a normal state: nothing is said.
            const MovieBuild built = h.create24HrMovie();
            if (built != MovieBuild::NoFrames)
                log("Creating daily timelapse movie.");
            // Pending and NoFrames both leave the movie behind, but only Pending means steps have
            // begun and a publication is owed. After Failed neither flag is set, and the next turn
            // starts a new build.
            m_dayMovieBehind = built == MovieBuild::Pending || built == MovieBuild::NoFrames;
            m_dayStepsUnderWay = built == MovieBuild::Pending;
            m_publishOwed = built == MovieBuild::Pending;
            if (built == MovieBuild::Made)
                publishTodaysMovie();
            else if (built == MovieBuild::Failed)
                log("Failed to create daily movie.");
        }
        // After the ended day's frames are set aside: at the day's end its
        // first minutes (its first hour and more, after a 25-hour day) are
        // already as old as a frame is kept.
        m_controller->deleteOldPictures();
    }
    old_hour = hour;
    m_oldDay = date;
    // Comes after the turn's work: processMovie, reached from here, may rename the day folder
    // away, and endDay has to take the ended day's movie and unfinished work from it first.
    m_controller->doFrameCapture();
    if (!enable || turn || now.minute == 59 || Clock::current().now() - m_lastMovieWork < 60)
        return;
    // The ended day goes first, one step per pass, and today's movie waits until m_endedDay is
    // cleared.
    if (m_endedDay.isValid()) {
        m_lastMovieWork = Clock::current().now();
        endedDayStepped(
            h.stepEndedDayMovie(MovieCreator::DayStep::CatchUp, DailyMovieController::endedDayFolder(), m_endedDay));
        return;
    }
    if (!m_dayMovieBehind)
        return;
    m_lastMovieWork = Clock::current().now();
    const MovieBuild built = h.catchUpDayMovie();
    // A failure waits for the next turn; no frames yet, for more.
    m_dayMovieBehind = built == MovieBuild::Pending || built == MovieBuild::NoFrames;
    m_dayStepsUnderWay = built == MovieBuild::Pending;
    // A movie completed with no turn waiting for it, as after a start in mid-hour, is not
    // published here; the next turn's build does that.
    if (built == MovieBuild::Made && m_publishOwed) {
        m_publishOwed = false;
        publishTodaysMovie();
    } else if (built == MovieBuild::Failed && m_publishOwed) {
        m_publishOwed = false;
        log("Failed to create daily movie.");
    }
}

void DailyMovieControllerThread::endDay(const QDate& ended)
{
    MovieHost& h = m_controller->host();
    // The new day's movie starts with the new day's frames.
    m_dayMovieBehind = false;
    m_dayStepsUnderWay = false;
    m_publishOwed = false;
    m_endedDay = ended;
    if (!DailyMovieController::keepEndedDay(ended)) {
        // Goes through the common ending, which logs the failure, removes what was set aside and
        // clears m_endedDay, so no later tick tries to step an incomplete folder.
        endedDayStepped(MovieBuild::Failed);
        return;
    }
    const MovieBuild built =
        h.stepEndedDayMovie(MovieCreator::DayStep::Turn, DailyMovieController::endedDayFolder(), ended);
    if (built != MovieBuild::NoFrames)
        h.log(Strings::get(QStringLiteral("Creating daily timelapse movie.")));
    endedDayStepped(built);
}

void DailyMovieControllerThread::endedDayStepped(MovieBuild built)
{
    // Folder, marker and m_endedDay all stay, so the next permitted tick, or the next start, goes
    // on from here. The other results end the work, and NoFrames does so without a message.
    if (built == MovieBuild::Pending)
        return;
    MovieHost& h = m_controller->host();
    const QString kept = DailyMovieController::endedDayFolder();
    if (built == MovieBuild::Made) {
        // Asked only now, since the folder may have rolled between steps. A movie finished in the
        // midnight tick still goes to Today and is renamed with it; one finished later goes
        // straight to the dated folder.
        const QString folder = DailyMovieController::dayFolderOf(m_endedDay);
        const QString from = kept + QStringLiteral("SkyloomDailyMovie.mp4");
        const QString movie = folder + QStringLiteral("SkyloomDailyMovie.mp4");
        if (QDir().mkpath(folder) && renameOver(from, movie)) {
            // The record's name is derived from the movie's path, so it has to move along to be
            // found beside the movie. Its result is not checked, and publication goes ahead
            // without it.
            renameOver(DayMovieRecord::pathFor(from), DayMovieRecord::pathFor(movie));
            publishDailyMovie(movie, m_endedDay);
        } else {
            h.log(Strings::get(QStringLiteral("Failed to create daily movie.")));
        }
    } else if (built == MovieBuild::Failed) {
        h.log(Strings::get(QStringLiteral("Failed to create daily movie.")));
    }
    // Removes the marker too; were it left, the next start would take the day up again.
    QDir(kept).removeRecursively();
    m_endedDay = {};
}

void DailyMovieControllerThread::publishDailyMovie(const QString& movie, const QDate& day)
{
    m_controller->host().log(Strings::get(QStringLiteral("Daily movie created with no errors.")));
    // The web copy and the archive are independent: a failure in one is logged and does not hold
    // back the other.
    copyToCustomWeb(movie);
    saveMovieFileAtDate(movie, day);
}

void DailyMovieControllerThread::publishTodaysMovie()
{
    // It holds the frames of today's date alone: the ended day's movie is
    // made apart.
    publishDailyMovie(DailyMovieController::todayFolder() + QStringLiteral("SkyloomDailyMovie.mp4"),
                      dateOf(localNow()));
}

void DailyMovieControllerThread::copyToCustomWeb(const QString& source)
{
    MovieHost& h = m_controller->host();
    const QString folder = DailyMovieController::customWebFolder();
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        h.log(Strings::format(
            QStringLiteral("***Error*** Couldn't make directory for temporary custom web files. Path was: %@"),
            folder));
        return;
    }
    const QString destination = folder + QStringLiteral("SkyloomDailyMovie.mp4");
    // Unlike the hourly copy, a failure leaves the previous daily movie in the web folder, since
    // copyWhole touches the target only in its final rename.
    if (!DailyMovieController::copyWhole(source, destination)) {
        h.log(Strings::format(QStringLiteral("DailyMovieController: Couldn't copy %@ to %@"), source, destination));
        return;
    }
    // Reached only once the complete file is in place, and given the web folder's path rather than
    // the source's.
    h.dailyMovieReady(destination);
}

bool DailyMovieControllerThread::saveMovieFileAtDate(const QString& movie, const QDate& day)
{
    if (!Settings::ArchiveMovies.get())
        return false;
    MovieHost& h = m_controller->host();
    // Noon keeps clear of the clock changes that can skip midnight, so the date-time is valid for
    // the day; only year and month are taken from it.
    const QDateTime d(day, QTime(12, 0));
    const QString folder = Paths::expand(Settings::SkyloomMoviesPath.get()) +
                           QLatin1Char('/') + DateFormat::format(d, QStringLiteral("y")) + QLatin1Char('/') +
                           DateFormat::format(d, QStringLiteral("MMM"));
    if (!QDir().mkpath(folder)) {
        h.log(Strings::format(QStringLiteral("***Error*** Couldn't make directory for movie archives. Disk full "
                                             "or write protected? Path was: %@"),
                              folder));
        return false;
    }
    // 9 March 2024 gives SkyloomDailyMovie_2024_03_09.mp4. The name is the same at every turn of
    // that day, so each publication replaces the archive with the fuller movie.
    const QString file =
        folder
        + Strings::format(QStringLiteral("/SkyloomDailyMovie_%i_%.2d_%.2d.mp4"), day.year(), day.month(), day.day());
    if (!DailyMovieController::copyWhole(movie, file)) {
        h.log(Strings::format(QStringLiteral("***Error*** Couldn't write archive movie file. Disk full or write "
                                             "protected? Path was: %@"),
                              file));
        return false;
    }
    return true;
}
