#pragma once
// Time-lapse frames as the webcam's movie thread saves them: 320 x 240,
// named by their time of day, modified at it, each a little different.
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

namespace bench {

// The frames of `day` from second `from` to second `to` of the day, 30 s apart.
inline void writeFrames(const QString& folder, const QDate& day, int from, int to)
{
    for (int s = from; s < to; s += 30) {
        const QTime t = QTime(0, 0).addSecs(s);
        QImage frame(320, 240, QImage::Format_RGB32);
        QPainter p(&frame);
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor::fromHsv(210, 160, 120 + s % 7200 * 100 / 7200));
        sky.setColorAt(1, Qt::white);
        p.fillRect(frame.rect(), sky);
        p.setBrush(QColor(40, 90, 40));
        p.drawRect(0, 180, 320, 60);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(s / 30 % 320, 60 + s / 30 % 17), 40, 18);
        p.end();
        const QString path = folder
                             + QStringLiteral("webcam_%1_%2_%3.jpg")
                                   .arg(t.hour(), 2, 10, QLatin1Char('0'))
                                   .arg(t.minute(), 2, 10, QLatin1Char('0'))
                                   .arg(t.second(), 2, 10, QLatin1Char('0'));
        frame.save(path, "JPEG", 90);
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime(day, t), QFileDevice::FileModificationTime);
    }
}

}  // namespace bench
