#include "webcam/WebcamFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryFile>

#include <cstdio>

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

QImage decodeBounded(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() * 4 > kMaxDecodedBytes)
        return {};
    const bool jpeg = reader.format() == "jpeg";
    QImage picture;
    if (!reader.read(&picture))
        return {};
    if (jpeg && !jpegReachesItsEnd(data))
        return {};
    return picture;
}

bool jpegReachesItsEnd(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype n = data.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    auto isRestart = [](uchar code) { return code >= 0xD0 && code <= 0xD7; };
    qsizetype i = 2;
    while (i < n) {
        // A marker: 0xFF, any fill bytes 0xFF, then its code. Stray bytes
        // before it are passed over, as the decoder passes over them.
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            return false;
        const uchar code = p[i++];
        if (code == 0xD9)
            return true;  // end of image
        if (code == 0x01 || isRestart(code))
            continue;  // markers without a length
        if (code == 0x00 || code == 0xD8 || n - i < 2)
            return false;
        const qsizetype length = (qsizetype(p[i]) << 8) | p[i + 1];
        if (length < 2 || n - i < length)
            return false;
        i += length;
        if (code != 0xDA)
            continue;
        // After a start of scan, the coded data up to the next marker: 0xFF
        // is followed there by 0x00 (a stuffed byte) or a restart marker.
        while (i < n) {
            if (p[i] == 0xFF && i + 1 < n && p[i + 1] != 0x00 && !isRestart(p[i + 1]))
                break;
            i += p[i] == 0xFF && i + 1 < n ? 2 : 1;
        }
    }
    return false;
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
