/*
 * Draws a built-in graph as a JPEG on the calling thread, once the host has supplied its data
 * source. The host is asked only on this object's own thread: directly when the caller is on it,
 * else by a queued call to serve() while the caller waits on m_wake. m_mutex guards the shutdown
 * flag and the request fields both threads touch.
 */
#include "history/WebGraphPictures.h"

#include "history/BasicGraph.h"
#include "history/GraphWindowTable.h"
#include "history/HistoryGraphSource.h"

#include <QThread>

#include <chrono>

struct WebGraphPictures::Request
{
    int location = 0;
    bool done = false;       // guarded by the owner's mutex
    bool abandoned = false;  // the caller stopped waiting
    std::shared_ptr<HistoryGraphSource> source;
};

WebGraphPictures::WebGraphPictures(Host& host, QObject* parent)
    : QObject(parent), m_host(host), m_font(BasicGraph::graphFont().toString())
{
}

WebGraphPictures::~WebGraphPictures()
{
    shutDown();
}

void WebGraphPictures::shutDown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shutDown = true;
    m_wake.notify_all();
}

bool WebGraphPictures::isShutDown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shutDown;
}

bool WebGraphPictures::isBuiltInGraph(int selector)
{
    for (const GraphWindowRow& row : kGraphWindowRows)
        if (row.selector == selector)
            return true;
    return false;
}

QByteArray WebGraphPictures::webGraphViewDraw(int selector, int location, int limitMs)
{
    // Only the quantities of the built-in graphs have one; any other number
    // would draw an empty frame.
    if (!isBuiltInGraph(selector))
        return {};
    std::shared_ptr<HistoryGraphSource> source;
    // Queueing and waiting here would block the very event loop that has to run serve(), so this
    // thread asks the host directly.
    if (QThread::currentThread() == thread()) {
        if (isShutDown())
            return {};
        source = m_host.webSource(location);
    } else {
        auto request = std::make_shared<Request>();
        request->location = location;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_shutDown)
            return {};
        lock.unlock();
        QMetaObject::invokeMethod(
            this, [this, request] { serve(request); }, Qt::QueuedConnection);
        lock.lock();
        // serve() may finish before the lock is taken again. The condition is tested before
        // sleeping, so that wake-up is not lost.
        const bool served = m_wake.wait_for(lock, std::chrono::milliseconds(std::max(limitMs, 0)),
                                            [&] { return request->done || m_shutDown; });
        if (!served || !request->done) {
            // Too late or quitting: the main thread skips it if it gets there.
            request->abandoned = true;
            return {};
        }
        source = std::move(request->source);
    }
    if (!source)
        return {};
    QFont font;
    font.fromString(m_font);
    return BasicGraph::webPicture(*source, selector, location, QSize(kWidth, kHeight), font);
}

void WebGraphPictures::serve(const std::shared_ptr<Request>& request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request->abandoned || m_shutDown)
            return;
    }
    // Asked without the lock, so a slow host holds up neither shutDown() nor other callers' time
    // limits.
    std::shared_ptr<HistoryGraphSource> source = m_host.webSource(request->location);
    std::lock_guard<std::mutex> lock(m_mutex);
    request->source = std::move(source);
    request->done = true;
    // Waiters share m_wake and each tests its own request, so waking just one could pick the wrong
    // caller.
    m_wake.notify_all();
}
