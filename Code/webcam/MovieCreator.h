#pragma once
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "webcam/DayMovieRecord.h"
#include "webcam/MovieEncoder.h"

// How a movie build ended: made, nothing to make yet (fewer than two frames
// of the period: a normal state, no failure), failed, or (the day's movie
// made in steps) a step made and more to come.
enum class MovieBuild { Made, NoFrames, Failed, Pending };

// Turns the stored time-lapse frames into the hourly or the daily movie.
// Every frame gets the same share of movie time, optionally followed by
// blend frames that dissolve it into the next one. Used on the movie thread
// only; a build blocks until the file is finished.
class MovieCreator
{
public:
    // The movie settings as read at the start of a build.
    struct Timing
    {
        QSize size;                // from WebCamMovieSizeMenu
        int64_t rate = 30;         // MovieCaptureRateInSeconds, 5-3600 (0 or less: 30)
        int64_t hourSeconds = 15;  // MovieOneHourSecs, 5-3600
        int dissolvePercent = 0;   // MovieDissolvePart, 0-100 (outside: 0)
        int64_t slot = 75;         // F: movie time of one captured frame (1/600 s)
        int64_t plain = 75;        // plain frame time
        int blendFrames = 0;       // n
        int64_t blend = 0;         // blend frame time
    };
    static Timing timing(int sizeMenu, int64_t rate, int64_t hourSeconds, int dissolvePercent);
    static Timing timingFromSettings();
    static QSize movieSize(int sizeMenu);
    // The movie's size for frames of `picture` size: the width kept, the
    // height following the picture's aspect, rounded down to even.
    static QSize fitToAspect(QSize movie, QSize picture);

    // One frame handed to the encoder: the picture(s) and where it goes.
    struct Step
    {
        int current = 0;           // index into the frames
        int next = -1;             // the frame blended in; -1 for a plain frame
        double a = 1.0, b = 0.0;   // opacities of current and next
        int64_t pts = 0;
        int64_t duration = 0;
    };
    // Which frames go into the movie and when, for frames listed in order
    // (each a frame of the period; a frame without a following frame of the
    // period is left out).
    static std::vector<Step> plan(int frames, const Timing& t);

    enum class Period { Hour, Day, AllFrames };

    // The frames of a period in a frames folder, in name (time-of-day) order,
    // and where each run of consecutive frames of the period ends (the last
    // frame of a run is never written).
    struct Selection
    {
        QStringList paths;
        std::vector<int> runEnds;
        QSize firstPicture;  // the first frame of the whole listing
    };
    Selection selectFrames(Period period, const QString& framesFolder, const QDateTime& now) const;

    static MovieCreator& sharedInstance();

    MovieBuild create1HrMovie();
    // The day's movie at a turn of the hour: the frames since the last build
    // appended to it. A movie that is missing, cannot be continued or lags
    // far behind is caught up in steps (DayStep::Turn).
    MovieBuild create24HrMovie();
    // Between turns: one step of catching the day's movie up (DayStep::CatchUp).
    MovieBuild catchUpDayMovie();
    // A build of `period` from `framesFolder` into `output`, at `now`.
    MovieBuild writeMovie(Period period, const QString& framesFolder, const QString& output, const QDateTime& now);
    // The same for a movie that grows through the day: only the frames
    // listed since the last build are encoded, and joined on at the end of
    // the movie, when a record beside it tells where it stopped and that it
    // was made with the same size and timing; otherwise built whole. Both
    // give the same frames with the same times (the movie's parts are
    // written without B-frames so that they join).
    MovieBuild writeDayMovie(Period period, const QString& framesFolder, const QString& output, const QDateTime& now);

    // The day's movie made in steps, each encoding at most `maxFrames`
    // frames. A movie that can be continued grows at its end; one that
    // cannot (missing, other settings, a damaged record) is made again in a
    // work file beside it (workPathFor), which replaces it once it holds
    // every frame listed; until then the movie stays as it was. Every step
    // leaves whole files with their records, so that a quit or a crash
    // between steps loses nothing: the next step goes on from the last one.
    //   Turn: the frames since the last build appended at once when they
    //     are at most 1.5 x maxFrames and the movie can be continued;
    //     otherwise one step. Without frames the movie is removed.
    //   CatchUp: one step towards the last frame listed.
    // Made when the movie holds every frame listed (the last held back for
    // the next build), Pending when more steps are to come.
    enum class DayStep { Turn, CatchUp };
    MovieBuild stepDayMovie(DayStep mode, const QString& framesFolder, const QString& output, const QDateTime& now,
                            int maxFrames);
    // One step of the movie of a day that has ended, from its frames set
    // aside in `folder`, into "SkyloomDailyMovie.mp4" there. The frames are
    // those modified on `day`, whatever the clock says now.
    MovieBuild stepEndedDayMovie(DayStep mode, const QString& folder, const QDate& day);
    // The most frames a step encodes: an hour's at the capture period, at
    // least 12.
    static int framesPerStep(const Timing& t);
    static QString workPathFor(const QString& movie);
    // The local calendar date of a moment (seconds since 1970): the date a
    // frame belongs to, by its modification time.
    static QDate localDay(double t);

    // Where the movie writer's diagnostics and failures go (diagnostics log
    // unless set; tests capture them).
    void setDiagnostics(std::function<void(const QString&)> sink) { m_diag = std::move(sink); }
    void setEncoderOptions(const MovieEncoder::Options& options) { m_encoderOptions = options; }

    // MediaPath + "Pictures/" and MediaPath + "Movies/Today/".
    static QString framesFolder();
    static QString todayFolder();

private:
    MovieBuild build(Period period, const QString& framesFolder, const QString& output, const QDateTime& now,
                     bool appendable);
    // Encodes the frames of a selection; the movie time after them.
    int64_t encodeFrames(const Selection& chosen, const Timing& t, MovieEncoder& encoder) const;
    // The record beside `movie` when it fits `wanted` (the same size and
    // timing) and its next part's first frame is among `chosen`, unchanged
    // since; `first` is that frame's index.
    std::optional<DayMovieRecord> resumable(const Selection& chosen, const DayMovieRecord& wanted, const QString& movie,
                                            int* first) const;
    // Joins `part` (starting with `kept`'s first frame) on at the end of
    // `movie`; false when it cannot be joined.
    bool appendPart(const Selection& part, const Timing& t, const DayMovieRecord& kept, const QString& movie,
                    const MovieEncoder::Options& options);
    // Encodes `chosen` into `output` whole; with `record`, writes it beside.
    MovieBuild writeWhole(Period period, const Selection& chosen, const Timing& t, QSize size, const QString& output,
                          const MovieEncoder::Options& options, DayMovieRecord* record);
    static DayMovieRecord recordFor(const Timing& t, QSize size);
    void diag(const QString& text) const;
    std::function<void(const QString&)> m_diag;
    MovieEncoder::Options m_encoderOptions;
};
