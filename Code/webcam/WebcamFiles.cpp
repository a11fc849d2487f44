#include "webcam/WebcamFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryFile>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/Settings.h"

namespace WebcamFiles {

QDateTime regularFileModified(const QString& path)
{
    struct stat st{};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

ReadResult readRegularFile(const QString& path, QByteArray* data)
{
    data->clear();
    if (path.isEmpty())
        return ReadResult::Missing;
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    if (::stat(name.constData(), &st) != 0)
        return ReadResult::Missing;
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes)
        return ReadResult::Rejected;
    // Opened without blocking, and checked again on the open file: the path
    // may have been replaced by a FIFO or a larger file since the stat.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ReadResult::Missing;
    ReadResult result = ReadResult::Read;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        result = ReadResult::Rejected;
    } else {
        // One byte more than the limit shows a file that grew past it.
        data->resize(qsizetype(std::min<qint64>(st.st_size, kMaxFileBytes) + 1));
        qint64 got = 0;
        while (got < data->size()) {
            const ssize_t n = ::read(fd, data->data() + got, size_t(data->size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got > kMaxFileBytes) {
            data->clear();
            result = ReadResult::Rejected;
        } else {
            data->resize(qsizetype(got));
        }
    }
    ::close(fd);
    return result;
}

namespace {

// libjpeg's errors end the decoding (through a jump back into decodeJpeg);
// its warnings of corrupt or missing coded data mark the picture as cut.
struct JpegErrors
{
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool cut = false;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // trace messages
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    switch (errors->manager.msg_code) {
    case JWRN_JPEG_EOF:  // the file ends inside the picture
    case JWRN_HIT_MARKER:  // a marker (an early end marker) inside coded data
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:  // a restart marker missing or out of turn
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL: errors->cut = true; break;
    default: break;  // stray bytes between segments, unknown versions: the rows are whole
    }
}

// Whether every coefficient of a progressive picture reached its last bit:
// a progressive file cut after a whole scan, with an end marker after it,
// gives every row without a warning, only blurred.
bool progressionComplete(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode || !info.coef_bits)
        return true;
    for (int c = 0; c < info.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[c][k] != 0)
                return false;
    return true;
}

// The decoding itself, with everything it changes owned by the caller, so
// that nothing is left half-changed in this frame when an error jumps back.
bool readJpeg(jpeg_decompress_struct* info, JpegErrors* errors, const QByteArray& data, QImage* picture,
              std::vector<JSAMPLE>* cmykRow)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(info);
    // libjpeg's working memory (a progressive picture keeps every
    // coefficient) stays within twice the decoded size.
    info->mem->max_memory_to_use = long(2 * kMaxDecodedBytes);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data.constData()), (unsigned long)data.size());
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK
        || qint64(info->image_width) * info->image_height * 4 > kMaxDecodedBytes)
        return false;
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
#else
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
#endif
    jpeg_start_decompress(info);
    *picture = QImage(int(info->output_width), int(info->output_height), QImage::Format_RGB32);
    if (picture->isNull())
        return false;
    if (cmyk)
        cmykRow->resize(size_t(info->output_width) * 4);
    while (info->output_scanline < info->output_height) {
        const int y = int(info->output_scanline);
        JSAMPROW row = cmyk ? cmykRow->data() : reinterpret_cast<JSAMPROW>(picture->scanLine(y));
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
        if (cmyk) {
            // Adobe's inverted CMYK, as cameras and editors write it.
            auto* out = reinterpret_cast<QRgb*>(picture->scanLine(y));
            for (JDIMENSION x = 0; x < info->output_width; ++x) {
                const JSAMPLE* p = &(*cmykRow)[size_t(x) * 4];
                out[x] = qRgb(p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255);
            }
        }
    }
    if (errors->cut || !progressionComplete(*info))
        return false;
    // The rest of the file up to its end marker.
    jpeg_finish_decompress(info);
    return !errors->cut;
}

// Decodes JPEG data with libjpeg into a 32-bit picture; null when the data
// is no JPEG, is larger than the limit, or was not decoded whole: every row
// delivered, no warning of coded data cut short or replaced by a marker.
QImage decodeJpeg(const QByteArray& data)
{
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegMessage;
    QImage picture;
    std::vector<JSAMPLE> cmykRow;
    const bool whole = readJpeg(&info, &errors, data, &picture, &cmykRow);
    jpeg_destroy_decompress(&info);
    return whole ? picture : QImage();
}

}  // namespace

QImage decodeBounded(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    if (data.size() >= 3 && quint8(data[0]) == 0xFF && quint8(data[1]) == 0xD8 && quint8(data[2]) == 0xFF)
        return decodeJpeg(data);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() * 4 > kMaxDecodedBytes)
        return {};
    QImage picture;
    if (!reader.read(&picture))
        return {};
    return picture;
}

QImage readPicture(const QString& path)
{
    QByteArray data;
    if (readRegularFile(path, &data) != ReadResult::Read)
        return {};
    return decodeBounded(data);
}

SaveResult save(const QString& folder, const QString& name, const QByteArray& data)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkdir(folder))
        return SaveResult::FolderFailed;
    // Written beside the picture and renamed over it, so that a reader sees
    // the old picture or the new one whole. Not synced to disk: a picture
    // lost in a power cut is made again at the next request.
    const QString target = dir.filePath(name);
    QTemporaryFile file(dir.filePath(QStringLiteral(".") + name + QStringLiteral(".XXXXXX")));
    if (!file.open() || file.write(data) != data.size() || !file.flush())
        return SaveResult::WriteFailed;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return SaveResult::WriteFailed;
    file.setAutoRemove(false);
    return SaveResult::Saved;
}

QString webWorkFolder()
{
    return Paths::expand(Settings::webPath.get()) +
           QStringLiteral("/SLWeb");
}

QImage placeholder()
{
    static const QImage picture = [] {
        QImage p(640, 480, QImage::Format_RGB32);
        QPainter painter(&p);
        QLinearGradient sky(0, 0, 0, 480);
        sky.setColorAt(0, QColor(40, 52, 70));
        sky.setColorAt(1, QColor(16, 20, 28));
        painter.fillRect(p.rect(), sky);
        // A camera outline in the middle, crossed out.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(120, 132, 150), 6));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(230, 190, 180, 110), 14, 14);
        painter.drawEllipse(QPointF(320, 245), 34, 34);
        painter.drawRect(QRectF(262, 172, 40, 18));
        painter.setPen(QPen(QColor(170, 70, 60), 8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(215, 325), QPointF(425, 165));
        return p;
    }();
    return picture;
}

QByteArray jpeg(const QImage& picture, int quality)
{
    if (picture.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(picture))
        return {};
    return data;
}

} // namespace WebcamFiles
