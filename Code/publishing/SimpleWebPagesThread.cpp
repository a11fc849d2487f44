/*
 * Runs the periodic site generation on a worker with two timers. threadMethod arms the tick timer
 * and reports to the controller; a tick calls doProcessing, which arms the next tick and asks the
 * generator whether a run is due. A due run is handed to the second timer, whose callback
 * generates and uploads.
 */
#include "publishing/SimpleWebPagesThread.h"

#include "platform/Diagnostics.h"
#include "platform/ThreadMessageId.h"
#include "platform/Timers.h"
#include "publishing/SimpleWebGen.h"
#include "publishing/WebPagesHost.h"

#include <QMetaObject>

SimpleWebPagesThread::SimpleWebPagesThread(SimpleWebGen& gen, std::unique_ptr<const WebPagesHost> station)
    : m_gen(gen), m_station(std::move(station))
{
}

SimpleWebPagesThread::~SimpleWebPagesThread() = default;

void SimpleWebPagesThread::threadMethod()
{
    armTick();
    sendToController(kSimpleWebThreadHello);
}

void SimpleWebPagesThread::handlePortMessage(const PortMessage& message)
{
    Q_UNUSED(message);
    SL_DIAG(QStringLiteral("CustomWebPages: Unhandled port message."));
}

void SimpleWebPagesThread::armTick()
{
    if (!RunTimer)
        RunTimer = Timers::make();
    RunTimer->stop();
    RunTimer->start(kTickSeconds, false, [this] { doProcessing(); });
}

double SimpleWebPagesThread::runTimerInterval() const
{
    return RunTimer && RunTimer->isActive() ? RunTimer->interval() : 0.0;
}

double SimpleWebPagesThread::webGenTimerInterval() const
{
    return m_webGenTimer && m_webGenTimer->isActive() ? m_webGenTimer->interval() : 0.0;
}

void SimpleWebPagesThread::doProcessing()
{
    if (RunTimer)
        RunTimer->stop();
    if (!m_station->haveStation())
        return;  // no station at start: the site is never made periodically
    // Re-arming comes before the checks below, so a station that is not ready or a cleared run
    // flag skips this tick without ending the ticking.
    armTick();
    if (!m_station->isReady() || !run)
        return;
    if (m_gen.checkForWebUpload(true)) {
        if (!m_webGenTimer)
            m_webGenTimer = Timers::make();
        // Stopping first replaces a run still waiting out its delay.
        m_webGenTimer->stop();
        m_webGenTimer->start(kRunDelaySeconds, false, [this] { m_gen.doWebGenAndUpload(); });
    }
}

void SimpleWebPagesThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}
