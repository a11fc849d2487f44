/*
 * Makes the JPEG frames that the movie tests feed in and reads back the movies that come out.
 * Frames get a chosen modification time and a name built from the time of day, so a test can place
 * them at will in a day. Finished movies are examined in two ways: through an ffprobe process
 * whose JSON is parsed into a plain struct, and by walking the file's box headers directly.
 * Failures come back as false, an unset flag or a short list, leaving the assertion to the calling
 * test.
 */
#pragma once
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

// Frames and movies for the movie tests.
namespace movietest {

// A frame file of `size` and `colour`, modified at `modified`.
inline bool writeFrame(const QString& path, const QDateTime& modified, QColor colour = QColor(90, 140, 200),
                       QSize size = QSize(320, 240))
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(colour);
    if (!frame.save(path, "JPEG", 80))
        return false;
    // The time is set only after the save, since writing the picture would stamp the file with the
    // current time. ReadWrite opens it without truncating the picture.
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Zero padding makes names sort by time of day: 09:05:00 gives webcam_09_05_00.jpg.
inline QString frameName(const QTime& t)
{
    return QStringLiteral("webcam_%1_%2_%3.jpg")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

// What ffprobe reads of a movie's video stream and packets.
struct Probe
{
    // Stays false if ffprobe fails, times out or exits with an error; the other fields then keep
    // their defaults.
    bool ok = false;
    QString codec;
    QString timeBase;
    int width = 0;
    int height = 0;
    int packets = 0;
    double duration = 0;
    // How long each packet shows, in the stream's time base: the steps
    // between the presentation times in order, the last to the stream's end.
    QList<qint64> packetDurations;
    QString format;
};

inline Probe probe(const QString& path)
{
    Probe p;
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                   QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name,time_base,width,height,duration,duration_ts:packet=pts:format=format_name"),
                   QStringLiteral("-show_packets"), QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return p;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = root.value(QStringLiteral("streams")).toArray().at(0).toObject();
    p.codec = stream.value(QStringLiteral("codec_name")).toString();
    p.timeBase = stream.value(QStringLiteral("time_base")).toString();
    p.width = stream.value(QStringLiteral("width")).toInt();
    p.height = stream.value(QStringLiteral("height")).toInt();
    // ffprobe writes the duration as a JSON string, unlike width and height, so it is converted in
    // two steps.
    p.duration = stream.value(QStringLiteral("duration")).toString().toDouble();
    const QJsonArray packets = root.value(QStringLiteral("packets")).toArray();
    p.packets = int(packets.size());
    QList<qint64> pts;
    for (const QJsonValue& v : packets)
        pts << qint64(v.toObject().value(QStringLiteral("pts")).toInteger());
    // Packets are listed in stored order, which can differ from presentation order when frames are
    // reordered; unsorted steps could be negative.
    std::sort(pts.begin(), pts.end());
    const qint64 end = qint64(stream.value(QStringLiteral("duration_ts")).toInteger());
    // Times 0, 75, 150 with an end of 225 give 75, 75, 75.
    for (qsizetype i = 0; i < pts.size(); ++i)
        p.packetDurations << (i + 1 < pts.size() ? pts[i + 1] : end) - pts[i];
    p.format = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
    p.ok = true;
    return p;
}

// The top-level boxes of an MP4 file, in order ("ftyp", "moov", "mdat"...).
inline QStringList topBoxes(const QString& path)
{
    QStringList boxes;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return boxes;
    qint64 at = 0;
    // A box header takes at least 8 bytes; the cap of 32 boxes bounds the walk on a malformed
    // file.
    while (at + 8 <= f.size() && boxes.size() < 32) {
        f.seek(at);
        const QByteArray head = f.read(16);
        quint64 size = (quint64(quint8(head[0])) << 24) | (quint64(quint8(head[1])) << 16) |
                       (quint64(quint8(head[2])) << 8) | quint64(quint8(head[3]));
        boxes << QString::fromLatin1(head.mid(4, 4));
        // A size of 1 means the real size follows the type as 64 big-endian bits.
        if (size == 1 && head.size() >= 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | quint8(head[i]);
        }
        // A size under 8 could not move past its own header. This includes 0, a box running to the
        // file's end, whose name is already listed.
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

} // namespace movietest
