#pragma once
#include <QHash>
#include <QImage>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

// Decodes JPEG bytes straight into a frame of the encoder's colour format
// and a given size. One conversion at a time per object; any thread.
class JpegConverter
{
public:
    JpegConverter() = default;
    ~JpegConverter();
    JpegConverter(const JpegConverter&) = delete;
    JpegConverter& operator=(const JpegConverter&) = delete;
    // A new frame (free it with release()), or null when the bytes do not
    // decode as a JPEG picture.
    AVFrame* convert(const QByteArray& jpeg, int width, int height);
    // The same into `frame`, whose picture buffer is reused when nothing
    // else holds it; false when the bytes do not decode.
    bool convertInto(const QByteArray& jpeg, AVFrame* frame, int width, int height);
    static void release(AVFrame* frame);

private:
    AVCodecContext* m_decoder = nullptr;
    AVFrame* m_decoded = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
};

// One converter thread ahead of the encoder: JPEG files' bytes queued in
// the order they go into the movie come back as frames of the movie's size,
// from a small pool reused frame after frame. A few frames are converted
// ahead at most.
class JpegConverterThread
{
public:
    static constexpr int kAhead = 3;
    JpegConverterThread(int width, int height);
    ~JpegConverterThread();
    JpegConverterThread(const JpegConverterThread&) = delete;
    JpegConverterThread& operator=(const JpegConverterThread&) = delete;

    // Queues the bytes of frame `index` (indexes rise from call to call;
    // the caller keeps within kAhead of the frame it takes).
    void submit(int index, const QByteArray& jpeg);
    // Whether frame `index` was queued (and not yet taken or passed over).
    bool queued(int index) const;
    // Waits for frame `index`: the frame, to be handed back with recycle(),
    // or null when it was not queued or did not decode. Frames queued before
    // it and not taken are dropped.
    AVFrame* take(int index);
    void recycle(AVFrame* frame);

private:
    struct Job
    {
        int index = 0;
        QByteArray jpeg;
        AVFrame* frame = nullptr;  // set when converted (null: did not decode)
        bool done = false;
    };
    void run();
    AVFrame* spareFrame();  // under the lock

    const int m_width, m_height;
    JpegConverter m_converter;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;  // in index order; the converter works through them front to back
    std::vector<AVFrame*> m_spare;
    std::vector<AVFrame*> m_all;
    bool m_stop = false;
    std::thread m_thread;
};

// Writes an H.264 movie (libx264, yuv420p, preset veryfast, crf 23, at most
// four threads) into a real MP4 file with its index before the data
// (+faststart) and a track time scale of 600. Frames carry explicit 64-bit
// times and durations in units of 1/600 second.
//
// The movie is written into a temporary file beside the output and renamed
// over it only when finished, so a reader never sees half a movie and a
// failed build leaves no file.
class MovieEncoder
{
public:
    static constexpr int kTimeScale = 600;

    struct Options
    {
        QString encoder = QStringLiteral("libx264");
        QString preset = QStringLiteral("veryfast");
        int crf = 23;
        int threads = 4;
        // The nominal frame rate the encoder plans with (key frame spacing,
        // rate control); the frames keep their own times.
        AVRational frameRate{8, 1};
        // B-frames at most between two others; negative: the encoder's
        // choice. Without them every packet's decoding time is its showing
        // time, so that movies can be joined end to end by their packets.
        int bFrames = -1;
    };

    MovieEncoder();
    explicit MovieEncoder(Options options);
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    // Opens the encoder for a movie of width x height (rounded down to even
    // sizes, at least 2 x 2) to be written at `path`. False with error().
    bool open(const QString& path, int width, int height);
    // Appends a picture of any size (scaled to the movie's) shown from `pts`
    // for `duration` units. False when the encoder has failed.
    bool append(const QImage& picture, int64_t pts, int64_t duration);
    // The same for a JPEG file's bytes, decoded straight into the encoder's
    // colour format. Returns false, with nothing appended, when the bytes do
    // not decode (the caller may try another decoder); failed() tells an
    // encoder failure apart.
    bool appendJpeg(const QByteArray& jpeg, int64_t pts, int64_t duration);
    // A frame made by JpegConverter for this movie's size (not taken over).
    bool appendFrame(AVFrame* frame, int64_t pts, int64_t duration);
    // Finishes the file and renames it into place; true when completed. A
    // movie without frames is a failure and leaves no file.
    bool finish();
    // Drops everything written so far (no file is left).
    void abort();

    // Joins `part` on at the end of `movie`: every packet of `movie`, then
    // those of `part` shifted by `offset` units (where `movie` ends), into a
    // new file renamed over `movie`. Both must be one video stream of the
    // same codec, size and parameters, written without B-frames; false,
    // with `movie` untouched and the reason in `error`, otherwise.
    static bool appendMovie(const QString& movie, const QString& part, int64_t offset, QString* error);

    bool isOpen() const { return m_format != nullptr; }
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int framesWritten() const { return m_frames; }

private:
    bool fail(const QString& text, int code = 0);
    bool drain(bool flushing);
    bool encode(int64_t pts, int64_t duration);
    void close();

    Options m_options;
    QString m_path;
    QString m_temporary;
    int m_width = 0;
    int m_height = 0;
    int m_frames = 0;
    bool m_failed = false;
    QString m_error;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    QSize m_swsSource;
    int m_swsFormat = -1;
    JpegConverter m_converter;
    AVFrame* m_jpegFrame = nullptr;  // appendJpeg's, reused
    QHash<int64_t, int64_t> m_durations;  // pts -> duration of frames in the encoder
};
