/*
 * Saves widgets and images as PNG files in the folder named by an environment variable, and does
 * nothing but return an empty path when that variable is unset or empty.
 */
#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <QtTest/QTest>

namespace Screenshots {

static QString directory()
{
    return QString::fromLocal8Bit(qgetenv("SKYLOOM_SCREENSHOT_DIR"));
}

bool wanted()
{
    return !directory().isEmpty();
}

static QString pathFor(const QString& name, double scale)
{
    QDir().mkpath(directory());
    return QDir(directory()).filePath(QStringLiteral("%1@%2x.png").arg(name).arg(qRound(scale)));
}

QString saveWidget(QWidget& widget, const QString& name)
{
    if (!wanted())
        return {};
    widget.show();
    QApplication::processEvents();
    // Keeps the event loop running a little longer, for layout and paint events that arrive late.
    QTest::qWait(50);
    const QPixmap picture = widget.grab();
    const QString path = pathFor(name, picture.devicePixelRatio());
    return picture.save(path, "PNG") ? path : QString();
}

QString saveImage(const QImage& image, const QString& name)
{
    if (!wanted())
        return {};
    const QString path = pathFor(name, qApp ? qApp->devicePixelRatio() : 1.0);
    return image.save(path, "PNG") ? path : QString();
}

}
