/*
 * Turns a folder of webcam stills into time-lapse movies by choosing frames, planning their times
 * and passing them to an encoder. selectFrames() picks the files of a period and marks where
 * consecutive ones break off, plan() gives each run its timetable, and encodeFrames() carries that
 * out, closing the gaps left by bad files. The hourly movie is written whole, while the day's
 * movie grows by parts joined to its end. A record beside the movie says where the next part
 * starts, and it counts only if size, timing and that frame's modification time still match. Where
 * the movie can't be continued, stepDayMovie() rebuilds it in a hidden work file that takes its
 * place once complete.
 */
#include "webcam/MovieCreator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "store/LocalTime.h"
#include "webcam/DayMovieRecord.h"
#include "webcam/WebcamFiles.h"

namespace {

// The lower bound keeps the divisions by the rate and the frame times above zero: the smallest
// slot is 5 x 5 / 6 = 4 units, the largest 3600 x 3600 / 6 = 2160000.
int64_t clampSeconds(int64_t s)
{
    return std::clamp<int64_t>(s, 5, 3600);
}

// One frame file: decoded at most once, and only when it is used.
struct FrameFile
{
    QString path;
    // Unset means not read yet; an empty array means that reading failed, so the file isn't tried
    // again before release().
    std::optional<QByteArray> data;
    std::optional<QImage> picture;

    // True when there are bytes or a good picture to work with. It does not promise that the bytes
    // decode; only decode() finds that out.
    bool read()
    {
        if (picture && !picture->isNull())
            return true;
        if (!data) {
            QByteArray bytes;
            data = WebcamFiles::readRegularFile(path, &bytes) == WebcamFiles::ReadResult::Read ? bytes : QByteArray();
        }
        return !data->isEmpty();
    }
    const QImage& decode()
    {
        // A failed decode is kept as a null picture, so repeated calls cost nothing and callers
        // test isNull(). The reference is valid until release().
        if (!picture)
            picture = read() ? WebcamFiles::decodeBounded(*data) : QImage();
        return *picture;
    }
    // Forgets failures as well as data: a later read() would go to the disk again.
    void release()
    {
        data.reset();
        picture.reset();
    }
};

} // namespace

QSize MovieCreator::movieSize(int index)
{
    // The order is that of the settings menu, whose index is stored, so entries can't be reordered
    // without changing what a stored setting selects.
    static const QSize sizes[] = {{320, 240},  {640, 480},   {768, 576},  {800, 600},
                                  {1280, 960}, {1280, 1024}, {1600, 1200}};
    if (index < 0 || index >= int(std::size(sizes)))
        return {640, 480};
    return sizes[index];
}

// Cross-multiplying compares the aspects without rounding. An empty picture size, as from a first
// frame that does not decode, keeps the menu's size and also avoids dividing by zero below.
QSize MovieCreator::fitToAspect(QSize movie, QSize picture)
{
    if (picture.isEmpty() || int64_t(picture.width()) * movie.height() == int64_t(picture.height()) * movie.width())
        return movie;
    // An odd height makes every encoder refuse the movie: round down to even.
    int64_t h = int64_t(picture.height()) * movie.width() / picture.width();
    // Clearing the lowest bit makes the height even: a 1280x851 picture at width 640 gives 425,
    // then 424. The clamp keeps extremely wide or tall pictures within 2 to 8192.
    h = std::clamp<int64_t>(h & ~int64_t(1), 2, 8192);
    return {movie.width(), int(h)};
}

// Example: rate 30 and 15 seconds per hour give a slot of 75 units. With a 50 percent dissolve,
// plain is 37, and 3750 hundredths make one blend frame of 37. The divisions round down, so the
// frame takes 74 units, not 75; code that adds up movie time must use plain and blend, not slot.
MovieCreator::Timing MovieCreator::timing(int sizeMenu, int64_t rate, int64_t hourSeconds, int dissolvePercent)
{
    Timing t;
    t.size = movieSize(sizeMenu);
    // Zero or less means the default of 30, whereas a small positive rate such as 1 is raised to
    // 5.
    t.rate = clampSeconds(rate <= 0 ? 30 : rate);
    t.hourSeconds = clampSeconds(hourSeconds);
    t.dissolvePercent = dissolvePercent < 0 || dissolvePercent > 100 ? 0 : dissolvePercent;
    // F = r x s / 3600 hours of movie, in 1/600 s: r x s / 6.
    t.slot = t.rate * t.hourSeconds / 6;
    const int64_t dissolve = t.slot * t.dissolvePercent;  // hundredths of a unit
    t.plain = t.slot * (100 - t.dissolvePercent) / 100;
    // A blend frame lasts at least 25 units. A dissolve part shorter than that gets none: slot 75
    // at 20 percent is 1500 hundredths, below 2500, so the frame keeps just its 60 plain units.
    t.blendFrames = int(dissolve / (100 * 25));
    t.blend = t.blendFrames > 0 ? dissolve / (100 * int64_t(t.blendFrames)) : 0;
    return t;
}

MovieCreator::Timing MovieCreator::timingFromSettings()
{
    // The dissolve part is limited before it is narrowed to int, as a huge value could otherwise
    // wrap into the valid range: 4294967346 would become 50. The limits -1 and 101 stay outside 0
    // to 100, so timing() still turns them into 0.
    return timing(int(Settings::WebCamMovieSizeMenu.get()),
                  Settings::MovieCaptureRateInSeconds.get(),
                  Settings::MovieOneHourSecs.get(),
                  int(std::clamp<qint64>(Settings::MovieDissolvePart.get(), -1, 101)));
}

// Times start at 0 for each call, and the caller adds the offset of earlier runs. Frame i is
// planned only if frame i + 1 exists, so three frames give steps for 0 and 1, and fewer than two
// give none.
std::vector<MovieCreator::Step> MovieCreator::plan(int frames, const Timing& t)
{
    std::vector<Step> steps;
    int64_t pts = 0;
    for (int i = 0; i + 1 < frames; ++i) {
        if (t.dissolvePercent < 100) {
            if (t.plain > 0)
                steps.push_back({i, -1, 1.0, 0.0, pts, t.plain});
            pts += t.plain;
        }
        if (t.dissolvePercent > 0) {
            // The opacities move in equal steps and add up to 1. With three blend frames they run
            // 0.9/0.1, 0.6/0.4, 0.3/0.7; the next frame's own turn completes the change.
            double a = 0.9, b = 0.1;
            for (int k = 0; k < t.blendFrames; ++k) {
                if (t.blend > 0)
                    steps.push_back({i, i + 1, a, b, pts, t.blend});
                pts += t.blend;
                a -= 0.9 / t.blendFrames;
                b += 0.9 / t.blendFrames;
            }
        }
    }
    return steps;
}

MovieCreator& MovieCreator::sharedInstance()
{
    static MovieCreator creator;
    return creator;
}

QString MovieCreator::framesFolder()
{
    return Paths::expand(Settings::MediaPath.get()) +
           QStringLiteral("Pictures/");
}

QString MovieCreator::todayFolder()
{
    return Paths::expand(Settings::MediaPath.get()) +
           QStringLiteral("Movies/Today/");
}

void MovieCreator::diag(const QString& text) const
{
    if (m_diag)
        m_diag(text);
    else
        SL_DIAG(text);
}

MovieBuild MovieCreator::create1HrMovie()
{
    return writeMovie(Period::Hour, framesFolder(), todayFolder() + QStringLiteral("Skyloom1hrMovie.mp4"),
                      Clock::current().nowAsDate());
}

MovieBuild MovieCreator::create24HrMovie()
{
    return stepDayMovie(DayStep::Turn, framesFolder(), todayFolder() + QStringLiteral("SkyloomDailyMovie.mp4"),
                        Clock::current().nowAsDate(), framesPerStep(timingFromSettings()));
}

MovieBuild MovieCreator::stepEndedDayMovie(DayStep mode, const QString& folder, const QDate& day)
{
    // selectFrames() takes the wanted date from this moment, so a time within `day` stands in for
    // the clock.
    return stepDayMovie(mode, folder, QDir(folder).filePath(QStringLiteral("SkyloomDailyMovie.mp4")),
                        QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(day.year(), day.month(), day.day(), 12))),
                        framesPerStep(timingFromSettings()));
}

QDate MovieCreator::localDay(double t)
{
    const LocalTime::Parts p = LocalTime::split(t);
    return QDate(p.year, p.month, p.day);
}

// Example: of four names in order, the third is outside the period. The paths then hold three
// files and runEnds is {2, 3}: a run of two, then a run of one. Run ends are indexes into paths,
// one past each run's last frame.
MovieCreator::Selection MovieCreator::selectFrames(Period period, const QString& folder, const QDateTime& now) const
{
    Selection out;
    QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    // Runs, and the place where a later part resumes, depend on this order, so it must be the same
    // at every build; this comparison ignores the locale.
    std::sort(names.begin(), names.end());
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return !n.contains(QStringLiteral("webcam_")); }),
                names.end());
    if (names.isEmpty())
        return out;
    // The movie's size follows the aspect of the first frame, whatever its time.
    FrameFile first{dir.filePath(names.front()), {}, {}};
    out.firstPicture = first.decode().size();

    const QDate today = localDay(double(now.toSecsSinceEpoch()));
    auto inPeriod = [&](const QString& name) {
        if (period == Period::AllFrames)
            return true;
        const QDateTime modified = QFileInfo(dir.filePath(name)).lastModified();
        // A file time later than `now` gives a negative difference and so counts as within the
        // hour.
        if (period == Period::Hour)
            return modified.msecsTo(now) < 3600 * 1000LL;
        return localDay(double(modified.toSecsSinceEpoch())) == today;
    };
    bool previousIn = false;
    for (const QString& name : names) {
        const bool in = inPeriod(name);
        if (!in) {
            // Only the first outsider after a run closes it; further ones in a row add no empty
            // runs.
            if (previousIn) {
                out.runEnds.push_back(int(out.paths.size()));
                if (period == Period::Day)
                    diag(QStringLiteral("DEBUG: Create daily movie - File %1 not now day").arg(name));
            }
        } else {
            out.paths << dir.filePath(name);
        }
        previousIn = in;
    }
    // Closes a run that reaches the end of the list. With no frame in the period this leaves the
    // single entry 0, which anyFrameToWrite() and encodeFrames() treat as an empty run.
    if (out.runEnds.empty() || out.runEnds.back() != int(out.paths.size()))
        out.runEnds.push_back(int(out.paths.size()));
    return out;
}

namespace {

// Whether a selection has a frame to write: a run of two frames or more.
bool anyFrameToWrite(const MovieCreator::Selection& s)
{
    int start = 0;
    // Ends {1, 2, 3} are three lone frames and give false; {1, 2, 4} ends in a run of two and
    // gives true.
    for (int end : s.runEnds) {
        if (end - start > 1)
            return true;
        start = end;
    }
    return false;
}

qint64 modifiedMs(const QString& path)
{
    return QFileInfo(path).lastModified().toMSecsSinceEpoch();
}

}  // namespace

// Returns the movie time used, starting from 0 even for a part to be appended. On an encoder
// failure the loop stops early, and the value then does not describe what was written.
int64_t MovieCreator::encodeFrames(const Selection& chosen, const Timing& t, MovieEncoder& encoder) const
{
    std::vector<FrameFile> frames;
    for (const QString& path : chosen.paths)
        frames.push_back({path, {}, {}});
    const std::vector<int>& runEnds = chosen.runEnds;

    // Each run of consecutive frames of the period is planned on its own, so
    // that the last frame of a run is left out; the time runs on across runs.
    int64_t offset = 0;
    int start = 0;
    const bool blends = t.dissolvePercent > 0 && t.blendFrames > 0;
    // Plain frames go to the encoder as the files' bytes, converted on one
    // thread a few frames ahead while the encoder works.
    std::optional<JpegConverterThread> converter;
    if (!blends)
        converter.emplace(encoder.width(), encoder.height());
    for (int end : runEnds) {
        const int count = end - start;
        std::vector<Step> steps = plan(count, t);
        // Frames that cannot be read, or that do not decode, contribute
        // nothing and do not move the time.
        int64_t skipped = 0;
        int lastCurrent = -1;
        bool currentGood = false;
        int nextQueued = start;
        // Keeps the converter from being handed a run's last frame, which no step would ever take
        // back.
        const int lastWritten = start + count - 2;  // the last frame of a run is never written
        for (const Step& s : steps) {
            if (encoder.failed())
                break;
            FrameFile& current = frames[size_t(start + s.current)];
            FrameFile& next = frames[size_t(start + s.current + 1)];
            // Must equal the time plan() gives one frame, since it is what a dropped frame takes
            // off the times after it.
            const int64_t frameTime = (t.dissolvePercent < 100 ? t.plain : 0) + int64_t(t.blendFrames) * t.blend;
            // A frame with blends has several steps; the check and the skipped time apply once, at
            // its first step. The frame before it is released here, so memory does not grow with
            // the length of the run.
            if (s.current != lastCurrent) {
                lastCurrent = s.current;
                if (s.current > 0)
                    frames[size_t(start + s.current - 1)].release();  // before the next entry
                // Blends need the pictures; plain frames go to the encoder
                // as the file's bytes.
                currentGood = next.read() && current.read() && (!blends || !current.decode().isNull());
                if (!currentGood)
                    skipped += frameTime;
            }
            if (!currentGood)
                continue;
            // Example with plain 75 and four frames, the second unreadable: the first is dropped
            // as its follower can't be read, the second for itself, so skipped is 150. The third,
            // planned at 150, goes in at 0.
            const int64_t pts = offset + s.pts - skipped;
            if (s.next < 0) {
                const int index = start + s.current;
                AVFrame* converted = nullptr;
                bool converterTried = false;
                if (converter) {
                    // Tops up the queue to kAhead frames past this one. Dropped frames leave
                    // nextQueued behind index; those are passed over, as no step will ask for
                    // them.
                    for (; nextQueued <= std::min(lastWritten, index + JpegConverterThread::kAhead); ++nextQueued)
                        if (nextQueued >= index && frames[size_t(nextQueued)].read())
                            converter->submit(nextQueued, *frames[size_t(nextQueued)].data);
                    // Tells a frame the converter was given but returned nothing for from one it
                    // never had. The first goes straight to the picture decoder below, without a
                    // second try as JPEG.
                    converterTried = converter->queued(index);
                    converted = converter->take(index);
                }
                if (converted) {
                    encoder.appendFrame(converted, pts, s.duration);
                    converter->recycle(converted);
                } else if (current.picture) {
                    // Reached when the movie has blends: there is no converter then, and the check
                    // above has already decoded the picture.
                    encoder.append(*current.picture, pts, s.duration);
                } else if ((converterTried || !encoder.appendJpeg(*current.data, pts, s.duration)) &&
                           !encoder.failed()) {
                    // Not a JPEG the encoder's decoder takes: the picture
                    // decoder's turn; a frame that does not decode at all
                    // contributes nothing and does not move the time.
                    const QImage& picture = current.decode();
                    // There are no blends on this path, so the frame has just this one step and
                    // its whole time is skipped.
                    if (picture.isNull()) {
                        currentGood = false;
                        skipped += frameTime;
                        continue;
                    }
                    encoder.append(picture, pts, s.duration);
                }
                continue;
            }
            const QImage& a = current.decode();
            const QImage& b = next.decode();
            // The blend takes the current frame's size and the next one is scaled to it, so frames
            // of different sizes still line up.
            QImage blend(a.size(), QImage::Format_RGB32);
            blend.fill(Qt::black);
            {
                // The inner block ends the painter before the encoder gets the image.
                QPainter painter(&blend);
                painter.setOpacity(s.a);
                painter.drawImage(0, 0, a);
                painter.setOpacity(s.b);
                painter.drawImage(QRect(QPoint(0, 0), a.size()), b);
            }
            encoder.append(blend, pts, s.duration);
        }
        // Without the test, an empty run would count as -1 frames and set the time back. Four
        // frames of 75 units with 150 skipped add 225 - 150 = 75.
        if (count > 1)
            offset += int64_t(count - 1) * ((t.dissolvePercent < 100 ? t.plain : 0) + t.blendFrames * t.blend) -
                      skipped;
        for (int i = start; i < end; ++i)
            frames[size_t(i)].release();
        start = end;
    }
    converter.reset();
    return offset;
}

MovieBuild MovieCreator::writeMovie(Period period, const QString& folder, const QString& output, const QDateTime& now)
{
    return build(period, folder, output, now, false);
}

MovieBuild MovieCreator::writeDayMovie(Period period, const QString& folder, const QString& output,
                                       const QDateTime& now)
{
    return build(period, folder, output, now, true);
}

// Fills in just the size and timing. The frame to resume from and the end time stay unset until a
// movie has been written.
DayMovieRecord MovieCreator::recordFor(const Timing& t, QSize size)
{
    DayMovieRecord record;
    record.width = size.width() & ~1;
    record.height = size.height() & ~1;
    record.slot = t.slot;
    record.plain = t.plain;
    record.blend = t.blend;
    record.blendFrames = t.blendFrames;
    record.dissolvePercent = t.dissolvePercent;
    return record;
}

// An appendable build tries to continue the movie first, and any failure there falls back to
// encoding the whole selection.
MovieBuild MovieCreator::build(Period period, const QString& folder, const QString& output, const QDateTime& now,
                               bool appendable)
{
    const Timing t = timingFromSettings();
    if (!QDir(folder).exists())
        return MovieBuild::NoFrames;
    const Selection chosen = selectFrames(period, folder, now);
    const QSize size = fitToAspect(t.size, chosen.firstPicture);
    if (!anyFrameToWrite(chosen)) {
        // Nothing to show yet (no frames, or one): no movie, which is no
        // failure; a movie left from before does not stand for this one.
        QFile::remove(output);
        if (appendable)
            QFile::remove(DayMovieRecord::pathFor(output));
        return MovieBuild::NoFrames;
    }
    MovieEncoder::Options options = m_encoderOptions;
    if (!appendable)
        return writeWhole(period, chosen, t, size, output, options, nullptr);
    options.bFrames = 0;
    DayMovieRecord record = recordFor(t, size);
    int first = 0;
    if (const std::optional<DayMovieRecord> kept = resumable(chosen, record, output, &first)) {
        Selection part;
        part.paths = chosen.paths.mid(first);
        // Shifts the run ends to the shortened list and drops runs that lie before it: with first
        // 4, ends {3, 7, 9} become {3, 5}.
        for (int end : chosen.runEnds)
            if (end > first)
                part.runEnds.push_back(end - first);
        if (appendPart(part, t, *kept, output, options))
            return MovieBuild::Made;
    }
    // Removed before the movie is rewritten, so that a stop halfway can't leave an old record
    // beside a new or partial movie.
    QFile::remove(DayMovieRecord::pathFor(output));
    return writeWhole(period, chosen, t, size, output, options, &record);
}

// The old output is deleted before encoding starts, so a failure does not bring it back.
// stepDayMovie() therefore passes the work file here, not the movie in use.
MovieBuild MovieCreator::writeWhole(Period period, const Selection& chosen, const Timing& t, QSize size,
                                    const QString& output, const MovieEncoder::Options& options, DayMovieRecord* record)
{
    const bool hourly = period == Period::Hour;
    diag(hourly ? QStringLiteral("Creating hourly timelapse movie...") : QStringLiteral("Creating daily movie"));
    QFile::remove(output);
    MovieEncoder encoder(options);
    if (!encoder.open(output, size.width(), size.height())) {
        diag(QStringLiteral("Video writing failed: %1").arg(encoder.error()));
        diag(QStringLiteral("Video writing done"));
        encoder.abort();
        return MovieBuild::Failed;
    }
    const int64_t end = encodeFrames(chosen, t, encoder);
    const int written = encoder.framesWritten();
    const bool ok = encoder.finish();
    diag(hourly ? QStringLiteral("Finished writing hourly timelapse movie...checking completion status...")
                : QStringLiteral("Finished writing daily timelapse movie...checking completion status..."));
    if (ok)
        diag(QStringLiteral("Video writing succeeded."));
    else
        diag(QStringLiteral("Video writing failed: %1").arg(encoder.error()));
    diag(QStringLiteral("Video writing done"));
    // The record is written after finish() has succeeded, so it never describes a movie that
    // failed.
    if (ok && record) {
        diag(QStringLiteral("Daily movie: written with %1 frames").arg(written));
        // The last frame listed waits for the frame after it: the next
        // part starts with it.
        record->firstName = QFileInfo(chosen.paths.back()).fileName();
        record->firstModifiedMs = modifiedMs(chosen.paths.back());
        record->end = end;
        record->write(output);
    }
    return ok ? MovieBuild::Made : MovieBuild::Failed;
}

// Sets `first` only when it returns a record. The frame is looked up by name, because its index
// changes when files are added or removed.
std::optional<DayMovieRecord> MovieCreator::resumable(const Selection& chosen, const DayMovieRecord& wanted,
                                                      const QString& movie, int* first) const
{
    // The movie so far, made with the same size and timing, and the frame
    // its next part starts with, unchanged since.
    const std::optional<DayMovieRecord> kept = DayMovieRecord::read(movie);
    if (!kept || !QFileInfo::exists(movie))
        return std::nullopt;
    // The three fields that differ from build to build are copied over, which leaves the
    // comparison to decide on size and timing alone.
    DayMovieRecord same = wanted;
    same.firstName = kept->firstName;
    same.firstModifiedMs = kept->firstModifiedMs;
    same.end = kept->end;
    if (!(same == *kept))
        return std::nullopt;
    for (int i = 0; i < chosen.paths.size(); ++i) {
        if (QFileInfo(chosen.paths[i]).fileName() != kept->firstName)
            continue;
        if (modifiedMs(chosen.paths[i]) != kept->firstModifiedMs)
            return std::nullopt;
        *first = i;
        return kept;
    }
    return std::nullopt;
}

// False can also mean that the part was joined but the new record could not be written. Callers
// must then not continue from the old record, and both of them remove it.
bool MovieCreator::appendPart(const Selection& part, const Timing& t, const DayMovieRecord& kept, const QString& output,
                              const MovieEncoder::Options& options)
{
    DayMovieRecord next = kept;
    next.firstName = QFileInfo(part.paths.back()).fileName();
    next.firstModifiedMs = modifiedMs(part.paths.back());
    // This happens when the part is just the held-back frame, or lone frames with gaps between. In
    // the second case the record still moves on to the newest frame, so the next part starts
    // there.
    if (!anyFrameToWrite(part)) {
        diag(QStringLiteral("Daily movie: no new frames to append"));
        return next == kept || next.write(output);
    }

    const QFileInfo target(output);
    // The part is encoded into a hidden file in the movie's own folder and deleted after the join,
    // whether or not that worked.
    const QString partFile = target.dir().filePath(QStringLiteral(".%1.next.mp4").arg(target.fileName()));
    MovieEncoder encoder(options);
    if (!encoder.open(partFile, kept.width, kept.height)) {
        encoder.abort();
        return false;
    }
    const int64_t length = encodeFrames(part, t, encoder);
    const int written = encoder.framesWritten();
    QString error;
    // A movie longer than its record says (a crash between the join and
    // the record's write) overlaps the part and is refused here.
    const bool joined = encoder.finish() && MovieEncoder::appendMovie(output, partFile, kept.end, &error);
    QFile::remove(partFile);
    if (!joined) {
        diag(QStringLiteral("Daily movie: cannot append (%1); built whole")
                 .arg(error.isEmpty() ? encoder.error() : error));
        return false;
    }
    // The part's times began at 0, so its length is added to the old end: 9000 plus 120 frames of
    // 75 units gives 18000.
    next.end = kept.end + length;
    diag(QStringLiteral("Daily movie: appended %1 frames").arg(written));
    return next.write(output);
}

namespace {

// `count` entries of a selection from `from` on, in their runs.
MovieCreator::Selection slice(const MovieCreator::Selection& s, int from, int count)
{
    // Example: ends {3, 8} sliced from 2 with a count of 4 become {1, 4}. A run cut short ends at
    // the slice's last frame; that frame isn't written now, but the next part starts with it, so
    // nothing is lost at the cut.
    MovieCreator::Selection out;
    out.firstPicture = s.firstPicture;
    count = std::min<int>(count, int(s.paths.size()) - from);
    out.paths = s.paths.mid(from, count);
    for (int end : s.runEnds) {
        if (end <= from)
            continue;
        out.runEnds.push_back(std::min(end - from, count));
        if (out.runEnds.back() == count)
            break;
    }
    return out;
}

// Puts the work file and then its record in the movie's place.
bool promote(const QString& work, const QString& movie)
{
    // QFile::rename() refuses a target that exists; on POSIX, std::rename() replaces it in one
    // step.
    auto rename = [](const QString& from, const QString& to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    // The old record goes first: a stop between the renames then leaves the new movie without a
    // record, not with one that belongs to the old movie.
    QFile::remove(DayMovieRecord::pathFor(movie));
    return rename(work, movie) && rename(DayMovieRecord::pathFor(work), DayMovieRecord::pathFor(movie));
}

}  // namespace

int MovieCreator::framesPerStep(const Timing& t)
{
    // Rate 30 gives 120 frames; rate 600 would give 6 and is raised to 12. The clamped rate is at
    // least 5, so this never divides by zero or exceeds 720.
    return int(std::max<int64_t>(3600 / t.rate, 12));
}

QString MovieCreator::workPathFor(const QString& movie)
{
    const QFileInfo info(movie);
    return info.dir().filePath(QStringLiteral(".%1.work.mp4").arg(info.fileName()));
}

MovieBuild MovieCreator::catchUpDayMovie()
{
    const Timing t = timingFromSettings();
    return stepDayMovie(DayStep::CatchUp, framesFolder(), todayFolder() + QStringLiteral("SkyloomDailyMovie.mp4"),
                        Clock::current().nowAsDate(), framesPerStep(t));
}

// Tries three ways in order: append to the movie, append to the work file, start the work file
// anew. Each step is one blocking encode, and the records on disk carry the state from one call to
// the next.
MovieBuild MovieCreator::stepDayMovie(DayStep mode, const QString& folder, const QString& output, const QDateTime& now,
                                      int maxFrames)
{
    const Timing t = timingFromSettings();
    const QString work = workPathFor(output);
    auto removeMovie = [](const QString& movie) {
        QFile::remove(movie);
        QFile::remove(DayMovieRecord::pathFor(movie));
    };
    if (!QDir(folder).exists())
        return MovieBuild::NoFrames;
    const Selection chosen = selectFrames(Period::Day, folder, now);
    if (!anyFrameToWrite(chosen)) {
        // CatchUp leaves the files alone when there is nothing to write; a turn of the hour clears
        // them.
        if (mode == DayStep::Turn) {
            removeMovie(output);
            removeMovie(work);
        }
        return MovieBuild::NoFrames;
    }
    const QSize size = fitToAspect(t.size, chosen.firstPicture);
    MovieEncoder::Options options = m_encoderOptions;
    options.bFrames = 0;
    const DayMovieRecord wanted = recordFor(t, size);
    // With 0, the loop below that lengthens a first part would never grow it and never end.
    maxFrames = std::max(maxFrames, 1);
    const int listed = int(chosen.paths.size());

    // The movie itself when it can be continued, else the work file.
    int first = 0;
    // A movie that can be continued makes any leftover work file pointless, so that is dropped at
    // once.
    std::optional<DayMovieRecord> kept = resumable(chosen, wanted, output, &first);
    if (kept) {
        removeMovie(work);
        // Example with maxFrames 120 and first 100: with 260 listed, 159 frames remain, within
        // 180, and a Turn takes them all. With 300 listed, 199 remain, so it encodes 120 and
        // returns Pending.
        int frames = maxFrames;
        // The frames still to encode: those after the record's, but the last.
        if (mode == DayStep::Turn && listed - 1 - first <= maxFrames * 3 / 2)
            frames = listed - 1 - first;
        // One frame more than is to be encoded, as the last of a part is held back for the next.
        const Selection part = slice(chosen, first, frames + 1);
        // After a failed append the movie's record is removed, so later steps go to the work file
        // and do not retry the movie.
        if (appendPart(part, t, *kept, output, options))
            return first + int(part.paths.size()) == listed ? MovieBuild::Made : MovieBuild::Pending;
        // Made again in the work file; the movie stays as it is meanwhile.
        QFile::remove(DayMovieRecord::pathFor(output));
    }
    // A failed append here falls through to a fresh start, which deletes the work file and its
    // record.
    kept = resumable(chosen, wanted, work, &first);
    if (kept) {
        const Selection part = slice(chosen, first, maxFrames + 1);
        if (appendPart(part, t, *kept, work, options)) {
            if (first + int(part.paths.size()) < listed)
                return MovieBuild::Pending;
            return promote(work, output) ? MovieBuild::Made : MovieBuild::Failed;
        }
    }
    // Started (again) from the day's first frame; a start is made long
    // enough to hold a frame to write.
    removeMovie(work);
    Selection part = slice(chosen, 0, maxFrames + 1);
    // Lone frames at the start of the day may leave nothing to write, so the part grows, with
    // maxFrames 12 from 13 to 25 to 37 frames. It ends at the latest with the full list, which was
    // checked above to hold a frame to write.
    while (!anyFrameToWrite(part) && int(part.paths.size()) < listed)
        part = slice(chosen, 0, int(part.paths.size()) + maxFrames);
    DayMovieRecord record = wanted;
    if (writeWhole(Period::Day, part, t, size, work, options, &record) != MovieBuild::Made) {
        removeMovie(work);
        return MovieBuild::Failed;
    }
    // The work file keeps its record, from which the next call goes on. A short day fits in one
    // part and is put in place right away.
    if (int(part.paths.size()) < listed)
        return MovieBuild::Pending;
    return promote(work, output) ? MovieBuild::Made : MovieBuild::Failed;
}
