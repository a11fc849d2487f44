#include "history/WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Coordinates beyond this are not a frame of any real desktop.
constexpr int kLimit = 100000;
// Room kept above a window's content for the title bar of usual desktops.
constexpr int kTitleBar = 28;

QList<QRect> currentScreens()
{
    QList<QRect> out;
    for (QScreen* screen : QGuiApplication::screens())
        out << screen->availableGeometry();
    return out;
}

QRect primaryArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

namespace WindowFrame {

QString savedFrameString(const QWidget& window)
{
    const QRect frame = window.geometry();
    QScreen* screen = window.screen();
    const QRect area = screen ? screen->availableGeometry() : primaryArea();
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height());
}

QRect parse(const QString& text)
{
    if (text.size() > 200)
        return {};
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4 && parts.size() != 8)
        return {};
    int v[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok || v[i] < -kLimit || v[i] > kLimit)
            return {};
    }
    if (v[2] < 1 || v[3] < 1)
        return {};
    return QRect(v[0], v[1], v[2], v[3]);
}

QRect fitOnScreens(const QRect& frame, const QList<QRect>& screens, const QRect& primary)
{
    // The screen showing most of the frame; none showing any of it: the
    // primary screen.
    QRect area = primary;
    qint64 best = 0;
    for (const QRect& screen : screens) {
        const QRect shown = frame & screen;
        const qint64 size = shown.isEmpty() ? 0 : qint64(shown.width()) * shown.height();
        if (size > best) {
            best = size;
            area = screen;
        }
    }
    if (area.width() < 1 || area.height() < 1)
        return frame;
    // The whole window on that screen, its title bar too (the frame is the
    // window's content, below the title bar), cut to the screen when larger.
    const int top = area.top() + std::min(kTitleBar, std::max(area.height() - frame.height(), 0));
    const QSize size(std::min(frame.width(), area.width()), std::min(frame.height(), area.bottom() + 1 - top));
    const int x = std::clamp(frame.x(), area.left(), area.right() + 1 - size.width());
    const int y = std::clamp(frame.y(), top, area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

QRect placedOnScreen(const QWidget& window)
{
    return fitOnScreens(window.geometry(), currentScreens(), primaryArea());
}

bool setFrameFromString(QWidget& window, const QString& text)
{
    const QRect frame = parse(text);
    if (!frame.isValid())
        return false;
    window.setGeometry(fitOnScreens(frame, currentScreens(), primaryArea()));
    return true;
}

} // namespace WindowFrame
