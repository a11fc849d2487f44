// The controller's side of the upload workers: their factories, the states
// and counters they report, and the gate of a worker that replaces a silent one.
#include "app/SkyloomController.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/WorkerThread.h"
#include "remote/uploads/cwop/CWOPDetailsController.h"
#include "remote/uploads/customcgi/CustomCGIThread.h"
#include "app/UploadHostAdapter.h"
#include "remote/uploads/UploadService.h"
#include "remote/uploads/UploadWorker.h"

namespace {

const UploadWorker* uploadWorker(Worker* w)
{
    return qobject_cast<const UploadWorker*>(w);
}

// The worker role of an upload service.
WorkerRole uploadRole(UploadServiceId id)
{
    switch (id) {
    case UploadServiceId::Wunderground: return WorkerRole::Wunderground;
    case UploadServiceId::CWOP: return WorkerRole::CWOP;
    case UploadServiceId::CustomCGI: return WorkerRole::CustomCGI;
    }
    return WorkerRole::CustomCGI;
}

} // namespace

void SkyloomController::installUploadHooks()
{
    for (const UploadService* service : uploadServices()) {
        const WorkerRole role = uploadRole(service->id());
        if (!hasWorkerFactory(role))
            registerWorker(role, [service](SkyloomController& c) -> std::unique_ptr<Worker> {
                return service->makeWorker(c.uploadHost());
            });
    }
    if (!m_hooks.updateDailyHiLows)
        m_hooks.updateDailyHiLows = [this] {
            if (auto* w = qobject_cast<CustomCGIThread*>(worker(WorkerRole::CustomCGI)))
                w->updateDailyHiLows();
        };
}

UploadHost& SkyloomController::uploadHost()
{
    if (!m_uploadHost)
        m_uploadHost = std::make_shared<UploadHostAdapter>(*this);
    return *m_uploadHost;
}

void SkyloomController::updatePrefsWithWundergroundState(qint64 state, quint64 packets_sent,
                                                         quint64 packets_not_acked, quint64 sent, double time_sent,
                                                         double av)
{
    myWundergroundState.store(state);
    if (!m_hooks.updatePrefsWithWundergroundState)
        return;
    QPointer<SkyloomController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, state, packets_sent, packets_not_acked, sent, time_sent, av] {
            if (self && self->m_hooks.updatePrefsWithWundergroundState)
                self->m_hooks.updatePrefsWithWundergroundState(state, packets_sent, packets_not_acked, sent,
                                                               time_sent, av);
        },
        Qt::QueuedConnection);
}

void SkyloomController::updatePrefsWithCWOPState(qint64 state, quint64 packets_sent, quint64 acks)
{
    myCWOPState.store(state);
    if (!m_hooks.updatePrefsWithCWOPState)
        return;
    QPointer<SkyloomController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, state, packets_sent, acks] {
            if (self && self->m_hooks.updatePrefsWithCWOPState)
                self->m_hooks.updatePrefsWithCWOPState(state, packets_sent, acks);
        },
        Qt::QueuedConnection);
}

void SkyloomController::updatePrefsWithCustomCGIState(qint64 state, quint64 packets_sent, quint64 packets_not_acked,
                                                      quint64 sent, double time_sent, double av,
                                                      const QString& url_string)
{
    myCustomCGIState.store(state);
    if (!m_hooks.updatePrefsWithCustomCGIState)
        return;
    QPointer<SkyloomController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, state, packets_sent, packets_not_acked, sent, time_sent, av, url_string] {
            if (self && self->m_hooks.updatePrefsWithCustomCGIState)
                self->m_hooks.updatePrefsWithCustomCGIState(state, packets_sent, packets_not_acked, sent, time_sent,
                                                            av, url_string);
        },
        Qt::QueuedConnection);
}

quint64 SkyloomController::wundergroundSentPackets() const
{
    const UploadWorker* w = uploadWorker(worker(WorkerRole::Wunderground));
    return w ? w->sentPackets() : 0;
}

quint64 SkyloomController::wundergroundBadPackets() const
{
    const UploadWorker* w = uploadWorker(worker(WorkerRole::Wunderground));
    return w ? w->badPackets() : 0;
}

quint64 SkyloomController::CWOPSentPackets() const
{
    const UploadWorker* w = uploadWorker(worker(WorkerRole::CWOP));
    return w ? w->sentPackets() : 0;
}

quint64 SkyloomController::CWOPBadPackets() const
{
    const UploadWorker* w = uploadWorker(worker(WorkerRole::CWOP));
    return w ? w->badPackets() : 0;
}

quint64 SkyloomController::customCGISentPackets() const
{
    const UploadWorker* w = uploadWorker(worker(WorkerRole::CustomCGI));
    return w ? w->sentPackets() : 0;
}

quint64 SkyloomController::customCGIBadPackets() const
{
    const UploadWorker* w = uploadWorker(worker(WorkerRole::CustomCGI));
    return w ? w->badPackets() : 0;
}

void SkyloomController::openGateOfReplacement(WorkerRole role)
{
    // A worker starts with its gate closed; one that replaces a silent worker
    // while the weather processes run would otherwise wait for the next wake.
    if (!m_weatherProcessesRunning.load())
        return;
    if (Worker* w = worker(role))
        w->setRunState(true);
}

void SkyloomController::stopUploadWorkers()
{
    for (const UploadService* service : uploadServices())
        if (const std::shared_ptr<WorkerThread> thread = slotThread(uploadRole(service->id())))
            thread->quitAndJoin();
}

void SkyloomController::showCWOPDetails(QWidget* parent)
{
    if (!m_cwopDetails)
        m_cwopDetails = new CWOPDetailsController(parent);
    m_cwopDetails->showDetails(parent);
}
