#include "history/WindowFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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
    // A frame wholly on the screen stays where it was, at the top edge too:
    // desktops that report a window's place as its frame's give 0 for a
    // window whose title bar touches the top, and where 0 is the content's
    // the check once the window is framed brings its title bar into view.
    if (area.contains(frame))
        return frame;
    // The whole window on that screen, its title bar too (the frame is the
    // window's content, below the title bar), cut to the screen when larger.
    const int top = area.top() + std::min(kTitleBar, std::max(area.height() - frame.height(), 0));
    const QSize size(std::min(frame.width(), area.width()), std::min(frame.height(), area.bottom() + 1 - top));
    const int x = std::clamp(frame.x(), area.left(), area.right() + 1 - size.width());
    const int y = std::clamp(frame.y(), top, area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

QRect freeSpot(const QSize& size, const QList<QRect>& taken, const QRect& area)
{
    constexpr int kStep = 32;
    const QSize outer(size.width(), size.height() + kTitleBar);
    for (int y = area.top(); y + outer.height() <= area.bottom() + 1; y += kStep)
        for (int x = area.left(); x + outer.width() <= area.right() + 1; x += kStep) {
            const QRect spot(QPoint(x, y), outer);
            if (std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(spot); }))
                return QRect(QPoint(x, y + kTitleBar), size);
        }
    // No free spot: one step below and right of the last window, so that no
    // two windows share a spot.
    QPoint at = area.topLeft();
    if (!taken.isEmpty())
        at = taken.back().topLeft() + QPoint(kStep, kStep);
    return fitOnScreens(QRect(at, size), {area}, area);
}

QRect placedOnScreen(const QWidget& window)
{
    // The frames of the other windows on screen, and of those placed here
    // that are still to be shown (at start the log is placed before the
    // control panel shows).
    static QList<QPointer<const QWidget>> placed;
    QList<QRect> taken;
    auto add = [&](const QWidget* w) {
        if (w && w != &window && w->isWindow() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            && (w->isVisible() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            taken << w->frameGeometry();
    };
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            add(w);
    placed.removeAll(nullptr);
    for (const QPointer<const QWidget>& w : placed)
        if (!w->isVisible())
            add(w);
    if (!placed.contains(&window))
        placed << &window;
    return freeSpot(window.geometry().size(), taken, primaryArea());
}

QRect keptInArea(const QRect& outer, const QRect& area)
{
    if (area.width() < 1 || area.height() < 1 || area.contains(outer))
        return outer;
    const int x = outer.width() >= area.width() ? area.left()
                                                : std::clamp(outer.x(), area.left(), area.right() + 1 - outer.width());
    const int y = outer.height() >= area.height() ? area.top()
                                                  : std::clamp(outer.y(), area.top(), area.bottom() + 1 - outer.height());
    return QRect(QPoint(x, y), outer.size());
}

namespace {

// Once a window is shown and the desktop has framed it, its whole frame is
// known (the desktop's title bar and borders, a menu bar its layout added):
// it is moved to lie within the available area of its screen, clear of panels
// and trays. The desktop frames a window after it is shown, so the check runs
// again on each move, resize and paint until the frame is known (or for a
// short while on a desktop that draws no frame); later moves are the user's.
class OnScreenWhenShown : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            m_watching = true;
            m_since.start();
            queueCheck(qobject_cast<QWidget*>(watched));
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
            if (m_watching)
                queueCheck(qobject_cast<QWidget*>(watched));
            break;
        case QEvent::Hide:
            m_watching = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // How long a window without a frame of the desktop's is watched.
    static constexpr int kWatchMs = 3000;

    // Checks once control is back in the event loop (never inside a paint).
    void queueCheck(QWidget* w)
    {
        if (m_queued)
            return;
        m_queued = true;
        QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(w)] {
            m_queued = false;
            check(w);
        });
    }

    void check(QWidget* w)
    {
        if (!w || !w->isVisible() || !m_watching)
            return;
        // The frame with the desktop's margins around the content. Some
        // desktops put the frame, not the content, where the window was
        // asked to go, and the window's place then reads as its frame's:
        // the frame is taken to reach a title bar lower (and a left border
        // further right) as well, so that it stays clear of the panels and
        // the screen's edges either way.
        const QMargins margins = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
        QRect outer = w->frameGeometry();
        outer.setBottom(outer.bottom() + margins.top());
        outer.setRight(outer.right() + margins.left());
        QScreen* screen = w->screen();
        const QRect area = screen ? screen->availableGeometry() : primaryArea();
        const QRect kept = keptInArea(outer, area);
        const bool moved = kept != outer;
        if (moved)
            w->move(w->pos() + (kept.topLeft() - outer.topLeft()));
        // Framed and in place (a move is checked again), or watched long
        // enough.
        if ((!margins.isNull() && !moved) || m_since.hasExpired(kWatchMs))
            m_watching = false;
    }

    bool m_watching = false;
    bool m_queued = false;
    QElapsedTimer m_since;
};

void keepOnScreenWhenShown(QWidget& window)
{
    // The filter has no meta-object of its own, so it is found by its name
    // (a search by type would take any child for it).
    static const QString name = QStringLiteral("skyloomOnScreenWhenShown");
    if (window.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new OnScreenWhenShown(&window);
    filter->setObjectName(name);
    window.installEventFilter(filter);
}

} // namespace

void applyFrame(QWidget& window, const QRect& frame)
{
    window.setGeometry(frame);
    keepOnScreenWhenShown(window);
}

bool setFrameFromString(QWidget& window, const QString& text)
{
    const QRect frame = parse(text);
    if (!frame.isValid())
        return false;
    window.setGeometry(fitOnScreens(frame, currentScreens(), primaryArea()));
    keepOnScreenWhenShown(window);
    return true;
}

} // namespace WindowFrame
