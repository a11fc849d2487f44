#include "history/GraphWindows.h"

#include "history/BasicGraph.h"
#include "history/GraphWindow.h"
#include "history/WindowFrame.h"
#include "platform/Defaults.h"
#include "platform/Strings.h"

namespace {

const GraphWindowRow& row(int order)
{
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

const char* const kFactoryLayout = "factoryWindowPositions1";

} // namespace

GraphWindows::GraphWindows(Host& host) : m_host(host)
{
    Defaults& defaults = Defaults::sharedInstance();
    for (const GraphWindowRow& r : kGraphWindowRows) {
        auto window = std::make_unique<GraphWindow>();
        window->setObjectName(text(r.window));
        window->view()->setObjectName(text(r.view));
        window->setWindowTitle(Strings::get(text(r.title)));
        // The first frames cascade down from the top left of the screen.
        const int step = 26 * (r.order - 1);
        window->setGeometry(60 + step, 80 + step, 520, 280);
        const QString saved = defaults.stringForKey(text(r.frameKey));
        if (!saved.isEmpty())
            WindowFrame::setFrameFromString(*window, saved);
        window->setShouldClose([this](GraphWindow* w) { return windowShouldClose(orderOf(w)); });
        window->setFrameSettled([this](GraphWindow* w) { frameSettled(w); });
        m_windows[size_t(r.order - 1)] = std::move(window);
    }
}

GraphWindows::~GraphWindows()
{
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
        if (key == QLatin1String(r.openKey))
            return r.order;
    return 0;
}

void GraphWindows::showGraph(int order)
{
    GraphWindow* w = window(order);
    if (!w)
        return;
    m_host.configureView(w->view(), row(order).selector);
    w->show();
    w->raise();
    w->activateWindow();
    Defaults::sharedInstance().setObject(yesNo(true), text(row(order).openKey));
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
        Defaults::sharedInstance().setObject(yesNo(false), text(row(order).openKey));
    return true;
}

QString GraphWindows::layoutKey(int tag)
{
    return QStringLiteral("windowPositions%1").arg(tag);
}

void GraphWindows::saveWindowPositions(int tag)
{
    if (tag < 1 || tag > 5)
        return;
    Defaults& defaults = Defaults::sharedInstance();
    QVariantMap layout;
    for (const GraphWindowRow& r : kGraphWindowRows) {
        layout.insert(text(r.frameKey), WindowFrame::savedFrameString(*window(r.order)));
        // The open state as the settings record it, not what is on screen.
        layout.insert(text(r.openKey), yesNo(defaults.boolForKey(text(r.openKey))));
    }
    defaults.setObject(layout, layoutKey(tag));
}

void GraphWindows::restoreWindowPositions(int tag)
{
    if (tag < 1 || tag > 5)
        return;
    const QVariantMap layout = Defaults::sharedInstance().dictionaryForKey(layoutKey(tag));
    if (layout.isEmpty())
        return;
    for (const GraphWindowRow& r : kGraphWindowRows) {
        applyFrame(r.order, Defaults::toText(layout.value(text(r.frameKey))));
        if (Defaults::toBool(layout.value(text(r.openKey))))
            showGraph(r.order);
        else
            closeGraph(r.order);
    }
}

void GraphWindows::checkIfNeedSaveDefaultWindowSet()
{
    Defaults& defaults = Defaults::sharedInstance();
    if (!defaults.dictionaryForKey(text(kFactoryLayout)).isEmpty())
        return;
    QVariantMap frames;
    for (const GraphWindowRow& r : kGraphWindowRows)
        frames.insert(text(r.frameKey), WindowFrame::savedFrameString(*window(r.order)));
    defaults.setObject(frames, text(kFactoryLayout));
    for (int tag = 1; tag <= 5; ++tag)
        defaults.setObject(frames, layoutKey(tag));
}

void GraphWindows::restoreDefaultWindowPositions()
{
    const QVariantMap frames = Defaults::sharedInstance().dictionaryForKey(text(kFactoryLayout));
    if (frames.isEmpty())
        return;
    for (const GraphWindowRow& r : kGraphWindowRows)
        applyFrame(r.order, Defaults::toText(frames.value(text(r.frameKey))));
    for (int order : kFactoryOpenOrder)
        showGraph(order);
}

void GraphWindows::applyFrame(int order, const QString& frame)
{
    GraphWindow* w = window(order);
    if (!w || frame.isEmpty() || !WindowFrame::setFrameFromString(*w, frame))
        return;
    // The window's own saved frame follows, so a restart finds it there.
    Defaults::sharedInstance().setObject(WindowFrame::savedFrameString(*w), text(row(order).frameKey));
}

void GraphWindows::frameSettled(GraphWindow* window)
{
    if (const int order = orderOf(window))
        Defaults::sharedInstance().setObject(WindowFrame::savedFrameString(*window), text(row(order).frameKey));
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
