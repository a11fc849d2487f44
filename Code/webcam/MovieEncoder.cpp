/*
 * Turns pictures and JPEG bytes into an MP4 movie through FFmpeg, and joins finished movies by
 * copying their packets. Pictures are scaled to YUV 4:2:0 frames, sent to the encoder, and its
 * packets are drained into a temporary file after each frame. A movie needs open(), then the
 * append calls, then finish(); a failure in between sticks until the next open(), and finish() or
 * abort() clears up the file. The converter thread decodes JPEGs in advance: submit() queues a
 * job, take() hands out its frame, and recycle() gives the frame back to the pool once the encoder
 * has been sent it.
 */
#include "webcam/MovieEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Where a movie is written before it takes `path`'s name: beside it, hidden.
QString partPathFor(const QString& path)
{
    // The same directory keeps the later rename within one file system, and the random id keeps
    // two writers of one movie apart. For "clip.mp4" the name is ".clip.mp4.", 32 hex digits and
    // ".part".
    const QFileInfo target(path);
    return target.dir().filePath(
        QStringLiteral(".%1.%2.part").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
}

// Carries a failure out of startMp4() unformatted, because open() records it in the object while
// the static appendMovie() puts it into the caller's string.
struct AvFailure
{
    QString text;
    int code = 0;
};

// Opens `path` for `format`'s container and writes its header: the index at
// the front, so that a player starts before the whole file has come, and
// track times in 1/600 s.
std::optional<AvFailure> startMp4(AVFormatContext* format, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // On any failure after this, format->pb stays open; both callers close it in their own
    // cleanup.
    int rc = avio_open(&format->pb, name.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return AvFailure{QStringLiteral("Cannot write %1").arg(path), rc};
    AVDictionary* muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    av_dict_set(&muxOptions, "video_track_timescale", "600", 0);
    // The muxer may change the stream's time_base here, so packets must be rescaled to the
    // stream's value as it stands after this call. It also leaves the options it did not use in
    // the dictionary, which therefore has to be freed either way.
    rc = avformat_write_header(format, &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0)
        return AvFailure{QStringLiteral("Cannot start the movie"), rc};
    return std::nullopt;
}

} // namespace

MovieEncoder::MovieEncoder() : MovieEncoder(Options()) {}

MovieEncoder::MovieEncoder(Options options) : m_options(std::move(options))
{
    // The libraries' own chatter (the encoder's statistics) stays out of the
    // program's output; failures come back as error texts.
    static const bool quiet = [] {
        // The log level belongs to the whole process, so this also quietens other users of the
        // libraries. The static initialiser runs it once, however many encoders are made.
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
}

MovieEncoder::~MovieEncoder()
{
    abort();
}

// Always returns false, so that callers can report and leave in one statement. A code of 0 means
// there is no library error to add to the text. Once m_failed is set, the append calls refuse
// further frames.
bool MovieEncoder::fail(const QString& text, int code)
{
    m_failed = true;
    m_error = code ? QStringLiteral("%1 (%2)").arg(text, avError(code)) : text;
    return false;
}

bool MovieEncoder::open(const QString& path, int width, int height)
{
    // Drops an unfinished earlier movie with its temporary file. It has to come before m_temporary
    // gets a new name, or the old file would stay behind.
    abort();
    m_failed = false;
    m_error.clear();
    m_frames = 0;
    m_durations.clear();
    m_path = path;
    // YUV 4:2:0 stores colour at half the width and height, so both must be even: 641 x 481
    // becomes 640 x 480. The range check below looks at the sizes as they were asked for, so 1 is
    // refused and not raised to 2.
    m_width = std::max(2, width & ~1);
    m_height = std::max(2, height & ~1);
    if (width < 2 || height < 2 || width > 8192 || height > 8192)
        return fail(QStringLiteral("Movie size %1 x %2 out of range").arg(width).arg(height));

    const AVCodec* codec = avcodec_find_encoder_by_name(m_options.encoder.toUtf8().constData());
    if (!codec)
        return fail(QStringLiteral("The encoder %1 is not available").arg(m_options.encoder));

    m_temporary = partPathFor(path);
    const QByteArray temporary = QFile::encodeName(m_temporary);
    // The container is named outright because the ".part" ending would not tell the library which
    // one to use. The file name matters too: for faststart the muxer opens the file again by that
    // name to move the data behind the index.
    int rc = avformat_alloc_output_context2(&m_format, nullptr, "mp4", temporary.constData());
    if (rc < 0 || !m_format)
        return fail(QStringLiteral("Cannot make an MP4 container"), rc);
    m_stream = avformat_new_stream(m_format, nullptr);
    m_codec = avcodec_alloc_context3(codec);
    if (!m_stream || !m_codec)
        return fail(QStringLiteral("Out of memory"));
    m_codec->width = m_width;
    m_codec->height = m_height;
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one unit of the caller's times, so pts values pass through the encoder unchanged
    // and can serve as keys in m_durations.
    m_codec->time_base = AVRational{1, kTimeScale};
    m_codec->framerate = m_options.frameRate;
    // Zero would let the library pick the number of threads; the clamp turns 0 into 1 and 8 into
    // 4.
    m_codec->thread_count = std::clamp(m_options.threads, 1, 4);
    if (m_options.bFrames >= 0)
        m_codec->max_b_frames = m_options.bFrames;
    // MP4 keeps the codec's parameter sets once in the header and not in the packets. The flag
    // must be set before the encoder is opened, and it fills the extradata that sameEncoding()
    // compares later.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "preset", m_options.preset.toUtf8().constData(), 0);
    av_dict_set(&codecOptions, "crf", QByteArray::number(m_options.crf).constData(), 0);
    rc = avcodec_open2(m_codec, codec, &codecOptions);
    av_dict_free(&codecOptions);
    if (rc < 0)
        return fail(QStringLiteral("Cannot open the encoder %1").arg(m_options.encoder), rc);
    // Has to follow avcodec_open2(), which produces the extradata copied here, and precede the
    // header, which stores it.
    rc = avcodec_parameters_from_context(m_stream->codecpar, m_codec);
    if (rc < 0)
        return fail(QStringLiteral("Cannot set the stream parameters"), rc);
    m_stream->time_base = AVRational{1, kTimeScale};

    if (const std::optional<AvFailure> failure = startMp4(m_format, m_temporary))
        return fail(failure->text, failure->code);

    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet)
        return fail(QStringLiteral("Out of memory"));
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = m_width;
    m_frame->height = m_height;
    // The format and size set above decide how large a buffer is allocated. append() then reuses
    // this one frame for each picture.
    rc = av_frame_get_buffer(m_frame, 0);
    if (rc < 0)
        return fail(QStringLiteral("Out of memory"), rc);
    return true;
}

bool MovieEncoder::append(const QImage& source, int64_t pts, int64_t duration)
{
    if (!m_format || m_failed)
        return false;
    if (source.isNull() || pts < 0 || duration <= 0)
        return true;  // nothing to show; the movie goes on
    // Both accepted formats have the same 32-bit layout, which is read as BGRA below; anything
    // else is converted first.
    const QImage picture = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                               ? source
                               : source.convertToFormat(QImage::Format_RGB32);
    // The scaler is tied to the source size and is rebuilt only when that changes, so a run of
    // equally large pictures shares one.
    if (!m_sws || m_swsSource != picture.size() || m_swsFormat != AV_PIX_FMT_BGRA) {
        sws_freeContext(m_sws);
        m_sws = sws_getContext(picture.width(), picture.height(), AV_PIX_FMT_BGRA, m_width, m_height,
                               AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        m_swsSource = picture.size();
        m_swsFormat = AV_PIX_FMT_BGRA;
        if (!m_sws)
            return fail(QStringLiteral("Cannot convert a %1 x %2 picture").arg(picture.width()).arg(picture.height()));
    }
    // The encoder may still hold a reference to the previous picture's buffer. This gives the
    // frame a new buffer in that case; writing into the shared one would alter a picture still
    // waiting to be encoded.
    int rc = av_frame_make_writable(m_frame);
    if (rc < 0)
        return fail(QStringLiteral("Out of memory"), rc);
    const uint8_t* planes[1] = {picture.constBits()};
    const int strides[1] = {int(picture.bytesPerLine())};
    sws_scale(m_sws, planes, strides, 0, picture.height(), m_frame->data, m_frame->linesize);
    return encode(pts, duration);
}

JpegConverter::~JpegConverter()
{
    avcodec_free_context(&m_decoder);
    av_frame_free(&m_decoded);
    av_packet_free(&m_packet);
    sws_freeContext(m_sws);
}

AVFrame* JpegConverter::convert(const QByteArray& jpeg, int width, int height)
{
    AVFrame* out = av_frame_alloc();
    // av_frame_free() also sets `out` to null, which is how a failed decode reaches the caller as
    // null.
    if (out && !convertInto(jpeg, out, width, height))
        av_frame_free(&out);
    return out;
}

bool JpegConverter::convertInto(const QByteArray& jpeg, AVFrame* out, int width, int height)
{
    if (!out || jpeg.isEmpty() || width < 2 || height < 2)
        return false;
    // The decoder is made at the first JPEG and kept for the following ones. If it cannot be
    // opened it is freed and left null, so the next call tries again.
    if (!m_decoder) {
        const AVCodec* mjpeg = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        m_decoder = mjpeg ? avcodec_alloc_context3(mjpeg) : nullptr;
        if (!m_decoder || avcodec_open2(m_decoder, mjpeg, nullptr) < 0) {
            avcodec_free_context(&m_decoder);
            return false;
        }
        m_decoded = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    if (!m_packet || !m_decoded)
        return false;
    // The packet only borrows the caller's bytes for the send. With no buffer reference of its
    // own, it makes the decoder take a copy, and the pointers are cleared straight afterwards.
    m_packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(jpeg.constData()));
    m_packet->size = int(jpeg.size());
    int rc = avcodec_send_packet(m_decoder, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (rc >= 0)
        rc = avcodec_receive_frame(m_decoder, m_decoded);
    if (rc < 0) {
        // Clears what the broken picture left in the decoder, so that the next JPEG starts afresh.
        avcodec_flush_buffers(m_decoder);
        return false;
    }
    const int w = m_decoded->width;
    const int h = m_decoded->height;
    bool ok = false;
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        // Returns the same scaler while sizes and format stay equal, and otherwise frees it and
        // makes another. JPEGs vary in their chroma layout, so the decoded format counts as well.
        m_sws = sws_getCachedContext(m_sws, w, h, AVPixelFormat(m_decoded->format), width, height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // The frame's own buffer again, unless the encoder still holds it.
        if (m_sws && (out->width != width || out->height != height || out->format != AV_PIX_FMT_YUV420P ||
                      !out->buf[0] || !av_frame_is_writable(out))) {
            // Lets go of this side's reference only; a buffer the encoder holds lives on until it
            // is done. Unref also resets the format and size, which is why they are set again
            // before the allocation.
            av_frame_unref(out);
            out->format = AV_PIX_FMT_YUV420P;
            out->width = width;
            out->height = height;
            if (av_frame_get_buffer(out, 0) < 0)
                av_frame_unref(out);
        }
        // buf[0] is null when the allocation failed, so the call then reports false without
        // scaling.
        if (m_sws && out->buf[0]) {
            sws_scale(m_sws, m_decoded->data, m_decoded->linesize, 0, h, out->data, out->linesize);
            ok = true;
        }
    }
    av_frame_unref(m_decoded);
    return ok;
}

void JpegConverter::release(AVFrame* frame)
{
    av_frame_free(&frame);
}

// The return value speaks only of the JPEG: once it has decoded, the result is true even if
// appendFrame() then fails, and that failure shows in failed(). A null m_jpegFrame is turned away
// by convertInto().
bool MovieEncoder::appendJpeg(const QByteArray& jpeg, int64_t pts, int64_t duration)
{
    if (!m_format || m_failed || pts < 0 || duration <= 0)
        return false;
    if (!m_jpegFrame)
        m_jpegFrame = av_frame_alloc();
    if (!m_converter.convertInto(jpeg, m_jpegFrame, m_width, m_height))
        return false;
    appendFrame(m_jpegFrame, pts, duration);
    return true;
}

bool MovieEncoder::appendFrame(AVFrame* frame, int64_t pts, int64_t duration)
{
    // Frames are not scaled here, so one of another size is refused without marking the movie as
    // failed.
    if (!m_format || m_failed || !frame || frame->width != m_width || frame->height != m_height)
        return false;
    frame->pts = pts;
    frame->pkt_duration = duration;
    // Noted before the send because drain() looks the duration up by pts when the packet comes
    // out, possibly several frames later. Each frame therefore needs a pts of its own.
    m_durations.insert(pts, duration);
    // The encoder takes its own reference to the picture, so the caller keeps the frame and may
    // recycle it as soon as this returns.
    const int rc = avcodec_send_frame(m_codec, frame);
    if (rc < 0)
        return fail(QStringLiteral("The encoder refused a frame"), rc);
    ++m_frames;
    return drain(false);
}

// The counterpart of appendFrame() for m_frame, which append() has just filled and whose size is
// known to fit.
bool MovieEncoder::encode(int64_t pts, int64_t duration)
{
    m_frame->pts = pts;
    m_frame->pkt_duration = duration;
    m_durations.insert(pts, duration);
    const int rc = avcodec_send_frame(m_codec, m_frame);
    if (rc < 0)
        return fail(QStringLiteral("The encoder refused a frame"), rc);
    ++m_frames;
    return drain(false);
}

// Moves the packets that are ready from the encoder to the file. In normal running it stops when
// the encoder wants more input (EAGAIN); when flushing, the proper end is EOF and EAGAIN counts as
// an error.
bool MovieEncoder::drain(bool flushing)
{
    for (;;) {
        int rc = avcodec_receive_packet(m_codec, m_packet);
        if (rc == AVERROR(EAGAIN) && !flushing)
            return true;
        if (rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("The encoder failed"), rc);
        // The frame's own duration: the encoder knows no frame rate.
        m_packet->duration = m_durations.take(m_packet->pts);
        m_packet->stream_index = m_stream->index;
        // From encoder ticks to the track's. At 1/600 s on both sides nothing changes: a frame at
        // 8 per second lasts 75 units before and after.
        av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
        rc = av_interleaved_write_frame(m_format, m_packet);
        av_packet_unref(m_packet);
        if (rc < 0)
            return fail(QStringLiteral("Cannot write the movie"), rc);
    }
}

bool MovieEncoder::finish()
{
    // Keeps the error of a failed open() and sets a new one only if there was none. A second
    // finish() after a successful one also ends here, since close() has cleared m_format.
    if (!m_format)
        return m_failed ? false : fail(QStringLiteral("No movie was started"));
    bool ok = !m_failed;
    if (ok && m_frames == 0)
        ok = fail(QStringLiteral("The movie has no frames"));
    if (ok) {
        // A null frame tells the encoder that no more will come, and drain(true) then collects the
        // frames it was holding back. The trailer must wait for them, as it writes the index of
        // all packets.
        int rc = avcodec_send_frame(m_codec, nullptr);
        if (rc < 0)
            ok = fail(QStringLiteral("The encoder failed"), rc);
        else
            ok = drain(true);
    }
    if (ok) {
        const int rc = av_write_trailer(m_format);
        if (rc < 0)
            ok = fail(QStringLiteral("Cannot finish the movie"), rc);
    }
    // The file is closed whether or not an error came before, as `ok` is tested last. Closing
    // writes out what is still buffered, so it must succeed before the rename.
    if (m_format->pb && avio_closep(&m_format->pb) < 0 && ok)
        ok = fail(QStringLiteral("Cannot close the movie"));
    if (ok && std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        ok = fail(QStringLiteral("Cannot rename the movie into place"));
    close();
    if (!ok)
        QFile::remove(m_temporary);
    return ok;
}

void MovieEncoder::abort()
{
    // After a successful finish() both pointers are null, so the destructor has nothing to remove.
    if (!m_format && !m_codec)
        return;
    close();
    QFile::remove(m_temporary);
}

// Frees the FFmpeg objects but keeps m_error, m_frames and the paths: finish() and abort() still
// need m_temporary, and callers can read the results afterwards. m_stream belongs to m_format and
// is only reset.
void MovieEncoder::close()
{
    if (m_format) {
        if (m_format->pb)
            avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    avcodec_free_context(&m_codec);
    av_frame_free(&m_frame);
    av_frame_free(&m_jpegFrame);
    av_packet_free(&m_packet);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_swsSource = QSize();
    m_swsFormat = -1;
    m_stream = nullptr;
}

// ---------------------------------------------------------------------------
// Joining movies

namespace {

// An input movie's one video stream.
struct InputMovie
{
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    ~InputMovie() { avformat_close_input(&format); }
    bool open(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        // Joining handles a single track, so a file with more streams, such as sound, is refused.
        // If this fails after opening, the destructor closes the input.
        if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0 || format->nb_streams != 1)
            return false;
        stream = format->streams[0];
        return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
};

// The joined file has one header, copied from the first movie, so the part's packets must decode
// with the very same extradata. The sizes are compared first, which keeps std::equal within both
// arrays.
bool sameEncoding(const AVCodecParameters* a, const AVCodecParameters* b)
{
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height
           && a->extradata_size == b->extradata_size
           && (a->extradata_size == 0 || std::equal(a->extradata, a->extradata + a->extradata_size, b->extradata));
}

}  // namespace

bool MovieEncoder::appendMovie(const QString& movie, const QString& part, int64_t offset, QString* error)
{
    auto failed = [error](const QString& text, int code = 0) {
        if (error)
            *error = code ? QStringLiteral("%1 (%2)").arg(text, avError(code)) : text;
        return false;
    };
    InputMovie inputs[2];
    if (!inputs[0].open(movie) || !inputs[1].open(part))
        return failed(QStringLiteral("Cannot read the movies to join"));
    if (!sameEncoding(inputs[0].stream->codecpar, inputs[1].stream->codecpar))
        return failed(QStringLiteral("The movies to join differ in their encoding"));

    const QString temporary = partPathFor(movie);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    AVFormatContext* out = nullptr;
    AVPacket* packet = av_packet_alloc();
    const AVRational units{1, kTimeScale};
    // A lambda, so that each early return leads to the one cleanup below, which closes, frees and
    // removes whatever exists by then.
    auto joined = [&]() -> bool {
        int rc = avformat_alloc_output_context2(&out, nullptr, "mp4", temporaryName.constData());
        if (rc < 0 || !out || !packet)
            return failed(QStringLiteral("Cannot make an MP4 container"), rc);
        AVStream* stream = avformat_new_stream(out, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, inputs[0].stream->codecpar) < 0)
            return failed(QStringLiteral("Out of memory"));
        // Zero lets the MP4 muxer choose the tag itself and not take over the input's.
        stream->codecpar->codec_tag = 0;
        stream->time_base = units;
        if (const std::optional<AvFailure> failure = startMp4(out, temporary))
            return failed(failure->text, failure->code);
        // Runs on across both inputs, so that the part is checked against the movie's last packet.
        // If that packet is at 1125 and the part starts at 0, an offset of 1200 passes and 1125 is
        // refused. Packets whose pts and dts differ, as with B-frames, are refused too.
        int64_t lastDts = INT64_MIN;
        for (int i = 0; i < 2; ++i) {
            while ((rc = av_read_frame(inputs[i].format, packet)) >= 0) {
                av_packet_rescale_ts(packet, inputs[i].stream->time_base, units);
                if (i == 1) {
                    packet->pts += offset;
                    packet->dts += offset;
                }
                // The part must start after the movie's last packet.
                if (packet->dts == AV_NOPTS_VALUE || packet->dts <= lastDts || packet->pts != packet->dts) {
                    av_packet_unref(packet);
                    return failed(QStringLiteral("The movies to join overlap in time"));
                }
                lastDts = packet->dts;
                packet->stream_index = 0;
                // The byte position was that of the input file and means nothing in the new one.
                packet->pos = -1;
                av_packet_rescale_ts(packet, units, stream->time_base);
                rc = av_interleaved_write_frame(out, packet);
                av_packet_unref(packet);
                if (rc < 0)
                    return failed(QStringLiteral("Cannot write the movie"), rc);
            }
            if (rc != AVERROR_EOF)
                return failed(QStringLiteral("Cannot read the movies to join"), rc);
        }
        if ((rc = av_write_trailer(out)) < 0)
            return failed(QStringLiteral("Cannot finish the movie"), rc);
        // Sets out->pb to null, so the cleanup does not close it twice. `movie` stays as it was
        // until the rename after this.
        if (avio_closep(&out->pb) < 0)
            return failed(QStringLiteral("Cannot close the movie"));
        if (std::rename(temporaryName.constData(), QFile::encodeName(movie).constData()) != 0)
            return failed(QStringLiteral("Cannot rename the movie into place"));
        return true;
    };
    const bool ok = joined();
    if (out) {
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
    }
    av_packet_free(&packet);
    if (!ok)
        QFile::remove(temporary);
    return ok;
}

// ---------------------------------------------------------------------------
// The converter thread

JpegConverterThread::JpegConverterThread(int width, int height)
    : m_width(width), m_height(height), m_thread([this] { run(); })
{
}

JpegConverterThread::~JpegConverterThread()
{
    {
        // The flag is set under the lock so that run() cannot miss it between its test and its
        // wait. The join lets a conversion in progress end before the frames are freed.
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    for (AVFrame* frame : m_all)
        av_frame_free(&frame);
}

// Takes a frame from the pool or allocates one. m_all remembers each frame made, and the
// destructor frees them through it, so a frame from take() must not outlive this object or be
// freed by its user.
AVFrame* JpegConverterThread::spareFrame()
{
    if (!m_spare.empty()) {
        AVFrame* frame = m_spare.back();
        m_spare.pop_back();
        return frame;
    }
    AVFrame* frame = av_frame_alloc();
    if (frame)
        m_all.push_back(frame);
    return frame;
}

void JpegConverterThread::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        auto job = std::find_if(m_jobs.begin(), m_jobs.end(), [](const Job& j) { return !j.done; });
        if (m_stop)
            return;
        if (job == m_jobs.end()) {
            // Waiting releases the lock; after a wake-up the loop searches again, since jobs may
            // have come or gone.
            m_wake.wait(lock);
            continue;
        }
        const int index = job->index;
        // Copied because the lock is released during the conversion, when submit() and take() may
        // change the queue and make `job` invalid.
        const QByteArray jpeg = job->jpeg;
        AVFrame* frame = spareFrame();
        lock.unlock();
        const bool ok = m_converter.convertInto(jpeg, frame, m_width, m_height);
        lock.lock();
        // The job may have been passed over meanwhile.
        job = std::find_if(m_jobs.begin(), m_jobs.end(), [index](const Job& j) { return j.index == index; });
        if (job == m_jobs.end() || !ok) {
            if (frame)
                m_spare.push_back(frame);
            frame = nullptr;
        }
        if (job != m_jobs.end()) {
            // Set after a failed decode as well, with a null frame; otherwise take() would wait
            // for ever.
            job->done = true;
            job->frame = frame;
            job->jpeg = QByteArray();
        }
        m_wake.notify_all();
    }
}

void JpegConverterThread::submit(int index, const QByteArray& jpeg)
{
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back({index, jpeg, nullptr, false});
    }
    m_wake.notify_all();
}

bool JpegConverterThread::queued(int index) const
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_jobs.begin(), m_jobs.end(), [index](const Job& j) { return j.index == index; });
}

AVFrame* JpegConverterThread::take(int index)
{
    std::unique_lock lock(m_lock);
    // With 4, 5 and 6 queued, take(6) drops 4 and 5. A converted frame goes back to the pool here;
    // if 5 is still being converted it has no frame yet, and run() returns it on finding the job
    // gone.
    while (!m_jobs.empty() && m_jobs.front().index < index) {
        if (m_jobs.front().frame)
            m_spare.push_back(m_jobs.front().frame);
        m_jobs.pop_front();
    }
    if (m_jobs.empty() || m_jobs.front().index != index)
        return nullptr;
    // The condition reads the front job at each wake-up. Only take() removes jobs, so the front
    // stays the same while a single thread does the taking.
    m_wake.wait(lock, [this] { return m_jobs.front().done; });
    AVFrame* frame = m_jobs.front().frame;
    m_jobs.pop_front();
    return frame;
}

void JpegConverterThread::recycle(AVFrame* frame)
{
    if (!frame)
        return;
    std::lock_guard lock(m_lock);
    // Nobody is woken, because run() never waits for a spare frame but allocates one.
    m_spare.push_back(frame);
}
