#include "history/WebGraphPictures.h"

#include "history/BasicGraph.h"
#include "history/GraphWindowTable.h"

#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

struct WebGraphPictures::Request
{
    int selector = 1;
    int location = 0;
    bool done = false;       // guarded by the owner's mutex
    bool abandoned = false;  // the caller stopped waiting
    QByteArray picture;
};

WebGraphPictures::WebGraphPictures(Host& host, QObject* parent)
    : QObject(parent), m_host(host)
{
}

BasicGraph* WebGraphPictures::webGraphView()
{
    // Made on first use, on the owner's thread: the owner may exist before
    // any window can.
    if (!m_view) {
        m_window = std::make_unique<QWidget>();
        m_window->setObjectName(QStringLiteral("webGraphWin"));
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new BasicGraph(m_window.get());
        m_view->setObjectName(QStringLiteral("webGraphView"));
        layout->addWidget(m_view);
        m_window->resize(kWidth, kHeight);
        m_view->resize(kWidth, kHeight);
    }
    return m_view;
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

QByteArray WebGraphPictures::draw(int selector, int location)
{
    BasicGraph* view = webGraphView();
    m_host.configure(view, selector, location);
    view->setScrollIndex(0, false);  // always up to the newest sample
    view->set_display_length();
    view->forceRedraw();
    return view->getAsJPEG();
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
    if (QThread::currentThread() == thread())
        return isShutDown() ? QByteArray() : draw(selector, location);

    auto request = std::make_shared<Request>();
    request->selector = selector;
    request->location = location;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_shutDown)
        return {};
    lock.unlock();
    QMetaObject::invokeMethod(this, [this, request] { serve(request); }, Qt::QueuedConnection);
    lock.lock();
    const bool served = m_wake.wait_for(lock, std::chrono::milliseconds(std::max(limitMs, 0)),
                                        [&] { return request->done || m_shutDown; });
    if (!served || !request->done) {
        // Too late or quitting: the main thread skips it if it gets there.
        request->abandoned = true;
        return {};
    }
    return request->picture;
}

void WebGraphPictures::serve(const std::shared_ptr<Request>& request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request->abandoned || m_shutDown)
            return;
    }
    QByteArray picture = draw(request->selector, request->location);
    std::lock_guard<std::mutex> lock(m_mutex);
    request->picture = std::move(picture);
    request->done = true;
    m_wake.notify_all();
}
