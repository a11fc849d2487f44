/*
 * Owns the graph windows and ties each one to its row in kGraphWindowRows, from which its names,
 * selector and settings keys come. The constructor builds the windows hidden, gives them their
 * saved frames and hooks their callbacks to this object. Showing a window or using its close
 * button writes its open state, while a settled move or an applied layout writes its frame.
 * Layouts are maps from those same settings keys to texts, so saving and restoring walk the same
 * rows.
 */
#include "history/GraphWindows.h"

#include "history/BasicGraph.h"
#include "history/GraphWindow.h"
#include "history/WindowFrame.h"
#include "platform/Defaults.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

namespace {

const GraphWindowRow& row(int order)
{
    // There is no range check here: the order must be 1 to 15, as the callers make sure.
    return kGraphWindowRows[size_t(order - 1)];
}

QString text(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

GraphWindows::GraphWindows(Host& host) : m_host(host)
{
    for (const GraphWindowRow& r : kGraphWindowRows) {
        auto window = std::make_unique<GraphWindow>();
        window->setObjectName(text(r.window));
        window->view()->setObjectName(text(r.view));
        window->setWindowTitle(Strings::get(text(r.title)));
        // The first frames cascade down from the top left of the screen.
        const int step = 26 * (r.order - 1);
        // Order 1 opens at (60, 80); order 15, with a step of 364, opens at (424, 444).
        window->setGeometry(60 + step, 80 + step, 520, 280);
        const QString saved = r.frame->get();
        if (!saved.isEmpty())
            WindowFrame::setFrameFromString(*window, saved);
        // The callbacks may hold `this` because the windows belong to this object and go away with
        // it.
        window->setShouldClose([this](GraphWindow* w) { return windowShouldClose(orderOf(w)); });
        window->setFrameSettled([this](GraphWindow* w) { frameSettled(w); });
        m_windows[size_t(r.order - 1)] = std::move(window);
    }
}

GraphWindows::~GraphWindows()
{
    // The frames are read while the windows still exist, since the members are destroyed after
    // this body.
    flushFrames();
}

GraphWindow* GraphWindows::window(int order) const
{
    return order >= 1 && order <= kGraphWindowCount ? m_windows[size_t(order - 1)].get() : nullptr;
}

BasicGraph* GraphWindows::view(int order) const
{
    GraphWindow* w = window(order);
    return w ? w->view() : nullptr;
}

int GraphWindows::orderOf(const QWidget* window) const
{
    for (int i = 0; i < kGraphWindowCount; ++i)
        if (m_windows[size_t(i)].get() == window)
            return i + 1;
    return 0;
}

int GraphWindows::orderOfOpenKey(const QString& key)
{
    for (const GraphWindowRow& r : kGraphWindowRows)
        if (key == r.open->key())
            return r.order;
    return 0;
}

void GraphWindows::showGraph(int order)
{
    GraphWindow* w = window(order);
    if (!w)
        return;
    // The view is wired up before it is shown, and redrawn last. The selector differs from the
    // order for some rows: order 4, the heat index, has selector 15.
    m_host.configureView(w->view(), row(order).selector);
    w->show();
    w->raise();
    w->activateWindow();
    row(order).open->setStored(yesNo(true));
    w->view()->forceRedraw();
    if (order == 3 || order == 11)
        m_host.drainRunLoop();
}

void GraphWindows::closeGraph(int order)
{
    if (GraphWindow* w = window(order))
        w->closeWithoutAsking();
}

bool GraphWindows::windowShouldClose(int order)
{
    if (order >= 1 && order <= kGraphWindowCount)
        row(order).open->setStored(yesNo(false));
    return true;
}

void GraphWindows::saveWindowPositions(int tag)
{
    if (tag < 1 || tag > 5)
        return;
    QVariantMap layout;
    for (const GraphWindowRow& r : kGraphWindowRows) {
        layout.insert(r.frame->key(), WindowFrame::savedFrameString(*window(r.order)));
        // The open state as the settings record it, not what is on screen.
        layout.insert(r.open->key(), yesNo(r.open->get()));
    }
    Settings::windowPositionsN.set(tag, layout);
}

void GraphWindows::restoreWindowPositions(int tag)
{
    // The tag picks one of five stored slots, and an empty slot leaves the windows as they are.
    if (tag < 1 || tag > 5)
        return;
    const QVariantMap layout = Settings::windowPositionsN.get(tag);
    if (layout.isEmpty())
        return;
    for (const GraphWindowRow& r : kGraphWindowRows) {
        applyFrame(r.order, Defaults::toText(layout.value(r.frame->key())));
        if (Defaults::toBool(layout.value(r.open->key())))
            showGraph(r.order);
        else
            closeGraph(r.order);
    }
}

void GraphWindows::checkIfNeedSaveDefaultWindowSet()
{
    // Frames captured earlier are kept. Otherwise the present ones become the factory layout and
    // also fill the five user slots.
    if (!Settings::factoryWindowPositions1.get().isEmpty())
        return;
    QVariantMap frames;
    for (const GraphWindowRow& r : kGraphWindowRows)
        frames.insert(r.frame->key(), WindowFrame::savedFrameString(*window(r.order)));
    Settings::factoryWindowPositions1.set(frames);
    for (int tag = 1; tag <= 5; ++tag)
        Settings::windowPositionsN.set(tag, frames);
}

void GraphWindows::restoreDefaultWindowPositions()
{
    const QVariantMap frames = Settings::factoryWindowPositions1.get();
    if (frames.isEmpty())
        return;
    // The frames go first, so that the windows open in their place.
    for (const GraphWindowRow& r : kGraphWindowRows)
        applyFrame(r.order, Defaults::toText(frames.value(r.frame->key())));
    for (int order : kFactoryOpenOrder)
        showGraph(order);
}

void GraphWindows::applyFrame(int order, const QString& frame)
{
    GraphWindow* w = window(order);
    // An empty or unreadable frame text leaves both the window and its setting untouched.
    if (!w || frame.isEmpty() || !WindowFrame::setFrameFromString(*w, frame))
        return;
    // The window's own saved frame follows, so a restart finds it there.
    row(order).frame->set(WindowFrame::savedFrameString(*w));
}

void GraphWindows::frameSettled(GraphWindow* window)
{
    // A window that is not in the table gives order 0, and nothing is written.
    if (const int order = orderOf(window))
        row(order).frame->set(WindowFrame::savedFrameString(*window));
}

void GraphWindows::flushFrames()
{
    // Every window on screen is where the user left it, even when the last
    // move has not been reported yet.
    for (auto& w : m_windows) {
        if (w && w->isVisible())
            frameSettled(w.get());
    }
}

void GraphWindows::forceRedrawAll()
{
    for (int order : kGraphRedrawOrder)
        window(order)->view()->forceRedraw();
}

void GraphWindows::setDisplayLengthAll()
{
    for (auto& w : m_windows)
        w->view()->set_display_length();
}

void GraphWindows::setScrollIndexAll(int64_t index)
{
    for (auto& w : m_windows)
        w->view()->setScrollIndex(index, true);
}
