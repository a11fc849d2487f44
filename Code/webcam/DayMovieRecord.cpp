/*
 * Stores a small record beside a movie as eleven lines of text and reads it back. toText and
 * fromText must agree on the order of the lines, and what fails a check is read as no record at
 * all.
 */
#include "webcam/DayMovieRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace {

const QByteArray kHeader("skyloom day movie 1");
constexpr qint64 kMaxBytes = 1024;

}  // namespace

QByteArray DayMovieRecord::toText() const
{
    QByteArray out = kHeader + '\n';
    out += firstName.toUtf8() + '\n';
    for (qint64 n : {qint64(firstModifiedMs), qint64(end), qint64(width), qint64(height), qint64(slot), qint64(plain),
                     qint64(blend), qint64(blendFrames), qint64(dissolvePercent)})
        out += QByteArray::number(n) + '\n';
    return out;
}

std::optional<DayMovieRecord> DayMovieRecord::fromText(const QByteArray& text)
{
    // The final newline is required, so text cut off inside its last number is refused. Removing
    // it leaves eleven lines: header, name and nine numbers.
    if (text.size() > kMaxBytes || !text.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    if (lines.size() != 11 || lines[0] != kHeader || lines[1].isEmpty())
        return std::nullopt;
    DayMovieRecord r;
    r.firstName = QString::fromUtf8(lines[1]);
    // A file name only: no folder, nothing that leaves the frames folder.
    if (r.firstName.contains(QLatin1Char('/')) || r.firstName == QLatin1String("..")
        || r.firstName.toUtf8() != lines[1])
        return std::nullopt;
    qint64 n[9];
    for (int i = 0; i < 9; ++i) {
        bool ok = false;
        n[i] = lines[2 + i].toLongLong(&ok);
        if (!ok || n[i] < 0)
            return std::nullopt;
    }
    // Sizes and times as the movie writer makes them.
    if (n[2] < 2 || n[2] > 8192 || n[3] < 2 || n[3] > 8192 || n[4] > 3600 * 600 || n[5] > n[4] || n[6] > n[4]
        || n[7] > 1000 || n[8] > 100)
        return std::nullopt;
    r.firstModifiedMs = n[0];
    r.end = n[1];
    r.width = int(n[2]);
    r.height = int(n[3]);
    r.slot = n[4];
    r.plain = n[5];
    r.blend = n[6];
    r.blendFrames = int(n[7]);
    r.dissolvePercent = int(n[8]);
    return r;
}

QString DayMovieRecord::pathFor(const QString& movie)
{
    // For SkyloomDailyMovie.mp4 this gives .SkyloomDailyMovie.mp4.record in the same folder.
    const QFileInfo info(movie);
    return info.dir().filePath(QStringLiteral(".%1.record").arg(info.fileName()));
}

std::optional<DayMovieRecord> DayMovieRecord::read(const QString& movie)
{
    // A regular file only: a FIFO put there would block the movie thread.
    QFile file(pathFor(movie));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte over the limit is requested, so an oversized file fails the size check instead of
    // being cut to fit.
    return fromText(file.read(kMaxBytes + 1));
}

bool DayMovieRecord::write(const QString& movie) const
{
    // A newline in the name would shift the lines after it.
    if (firstName.contains(QLatin1Char('\n')))
        return false;
    QSaveFile file(pathFor(movie));
    return file.open(QIODevice::WriteOnly) && file.write(toText()) >= 0 && file.commit();
}
