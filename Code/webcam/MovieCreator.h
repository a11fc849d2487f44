#pragma once
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include "webcam/MovieEncoder.h"

struct DayMovieRecord;

// How a movie build ended: made, nothing to make yet (fewer than two frames
// of the period: a normal state, no failure), or failed.
enum class MovieBuild { Made, NoFrames, Failed };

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
    // The day's movie: the frames since the last build appended to it.
    MovieBuild create24HrMovie(bool allFrames);
    // A build of `period` from `framesFolder` into `output`, at `now`.
    MovieBuild writeMovie(Period period, const QString& framesFolder, const QString& output, const QDateTime& now);
    // The same for a movie that grows through the day: only the frames
    // listed since the last build are encoded, and joined on at the end of
    // the movie, when a record beside it tells where it stopped and that it
    // was made with the same size and timing; otherwise built whole. Both
    // give the same frames with the same times (the movie's parts are
    // written without B-frames so that they join).
    MovieBuild writeDayMovie(Period period, const QString& framesFolder, const QString& output, const QDateTime& now);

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
    // Joins the frames listed since `output`'s record on at its end; false
    // when the record does not fit (the movie is then built whole).
    bool appendFrames(const Selection& chosen, const Timing& t, const DayMovieRecord& wanted, const QString& output,
                      const MovieEncoder::Options& options);
    void diag(const QString& text) const;
    std::function<void(const QString&)> m_diag;
    MovieEncoder::Options m_encoderOptions;
};
