// The controller's side of the upload workers: their factories, the states
// and counters they report, and the gate of a worker that replaces a silent one.
#include "app/SkyloomController.h"
#include "app/MinuteWorkAdapter.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>

#include <map>

#include "platform/WorkerThread.h"
#include "remote/uploads/cwop/CWOPDetailsController.h"
#include "remote/uploads/customcgi/CustomCGIThread.h"
#include "app/UploadHostAdapter.h"
#include "app/watchdog.h"
#include "remote/uploads/UploadService.h"
#include "remote/uploads/UploadWorker.h"

namespace {

// Connects the upload services to the controller's worker slots and takes in what the workers
// report. A service is mapped to a role, and under that role its factory is registered, its port
// stored, its health kept and its thread stopped. A worker's hello message stores its port and
// then launches the next role of the start chain, unless the health check had launched that worker
// again. A reported state is stored at once for readers on other threads, while the preferences
// follow through a call queued to the controller's thread. Packet counters are asked of the worker
// now in the slot.
const UploadWorker* uploadWorker(Worker* w)
{
    return qobject_cast<const UploadWorker*>(w);
}

} // namespace

// What the health check keeps of a watched worker beyond the controller's own
// fields (those of CWOP, Weather Underground and the custom alerts): the whole
// health of every other worker, and the silent checks of all but CWOP; and the
// states reported by services the preferences show no pane of, by role.
struct SkyloomController::UploadBook
{
    const std::vector<const UploadService*>* services = nullptr;  // null: the program's list
    struct Health
    {
        bool ok = true;
        bool restarting = false;
        int silentChecks = 0;
    };
    // A std::map leaves its elements in place when others are added, so the pointers that
    // watchedHealth hands out stay valid as more roles are looked up.
    std::map<int, Health> health;  // main thread
    mutable QMutex statesLock;
    // Keyed by the integer value of the UploadServiceId, unlike health above, which is keyed by
    // the WorkerRole. Written and read under statesLock.
    QHash<int, qint64> states;
};

std::shared_ptr<SkyloomController::UploadBook> SkyloomController::makeUploadBook()
{
    return std::make_shared<UploadBook>();
}

const std::vector<const UploadService*>& SkyloomController::uploadServiceList() const
{
    return m_uploadBook->services ? *m_uploadBook->services : uploadServices();
}

// Keeps the address of the list, not a copy, so the caller's vector must live as long as the
// controller uses it. Roles that already have a factory keep it; the new list adds factories just
// for the others.
void SkyloomController::useUploadServices(const std::vector<const UploadService*>& services)
{
    m_uploadBook->services = &services;
    installUploadWorkers();
}

WorkerRole SkyloomController::uploadRole(const UploadService& service)
{
    switch (service.id()) {
    case UploadServiceId::Wunderground: return WorkerRole::Wunderground;
    case UploadServiceId::CWOP: return WorkerRole::CWOP;
    case UploadServiceId::CustomCGI: return WorkerRole::CustomCGI;
    }
    // A further service gets a role computed from its id: id 5 becomes Upload + 5. Different ids
    // therefore give different roles, and chainAfterUpload can tell these services by a role that
    // is not below Upload.
    return WorkerRole(int(WorkerRole::Upload) + int(service.id()));
}

// The first service in list order with this role wins; null means that the role belongs to no
// service in the list, so callers have to test the result.
const UploadService* SkyloomController::uploadServiceOfRole(WorkerRole role) const
{
    for (const UploadService* service : uploadServiceList())
        if (uploadRole(*service) == role)
            return service;
    return nullptr;
}

const UploadService* SkyloomController::uploadServiceOfMessage(int msgid) const
{
    // Message 0 is turned away before the search, because a config with a helloId or aliveId of 0
    // would otherwise claim it.
    if (msgid == 0)
        return nullptr;
    for (const UploadService* service : uploadServiceList()) {
        const UploadWorkerConfig config = service->config();
        if (config.helloId == msgid || config.aliveId == msgid)
            return service;
    }
    return nullptr;
}

void SkyloomController::installUploadWorkers()
{
    for (const UploadService* service : uploadServiceList()) {
        const WorkerRole role = uploadRole(*service);
        // A role with a factory is skipped, so a repeated call adds what is missing and replaces
        // nothing. The factory captures the service's pointer and uses it whenever a worker is
        // made, so the service must outlive the registration.
        if (!hasWorkerFactory(role))
            registerWorker(role, [service](SkyloomController& c) -> std::unique_ptr<Worker> {
                return service->makeWorker(c.uploadHost());
            });
    }
}

void MinuteWorkAdapter::updateDailyHiLows()
{
    // The cast gives null for an empty slot as well as for a worker of another class; the update
    // is then dropped, not kept for later.
    if (auto* w = qobject_cast<CustomCGIThread*>(m_c.worker(WorkerRole::CustomCGI)))
        w->updateDailyHiLows();
}

void SkyloomController::handleUploadMessage(const UploadService& service, int msgid, const PortRef& port)
{
    const UploadWorkerConfig config = service.config();
    // Whatever is not the service's hello counts as a sign of life. It neither touches the port
    // nor moves the start chain on.
    if (msgid != config.helloId) {
        handleAlive(msgid);
        return;
    }
    const WorkerRole role = uploadRole(service);
    // The port is stored for a relaunched worker too, since the new worker has a port of its own;
    // just the chain below depends on how the worker was started.
    setWorkerPort(role, port);
    // A worker the health check launched again does not go on with the chain.
    const WorkerHealth health = watchedHealth(role);
    // A service with quietChecks of 0 or more is judged by its count of silent checks, the others
    // by the restarting flag. With quietChecks 3 and a count of 2 the worker counts as relaunched
    // and the chain stays put; with quietChecks -1 and restarting false the chain goes on.
    const bool relaunched = config.quietChecks >= 0 ? *health.silentChecks != 0 : *health.restarting;
    if (!relaunched)
        chainLaunch(chainAfterUpload(role));
}

WorkerRole SkyloomController::chainAfterUpload(WorkerRole role) const
{
    switch (role) {
    case WorkerRole::Wunderground: return WorkerRole::CWOP;
    case WorkerRole::CWOP: return WorkerRole::CustomWebPages;
    default: break;
    }
    // Custom HTTP, then the further services in list order, then the alerts.
    bool next = role == WorkerRole::CustomCGI;
    // The flag next is set on passing the given role, so the following further service is
    // returned. With further services A and B in the list, CustomCGI leads to A, A to B, and B to
    // Alerts. Without further services CustomCGI leads straight to Alerts, as does a role the list
    // does not hold.
    for (const UploadService* service : uploadServiceList()) {
        const WorkerRole further = uploadRole(*service);
        // Services with a role below Upload have their own place in the chain and must not be
        // returned a second time here.
        if (int(further) < int(WorkerRole::Upload))
            continue;
        if (next)
            return further;
        next = further == role;
    }
    return WorkerRole::Alerts;
}

WorkerHealth SkyloomController::watchedHealth(WorkerRole role)
{
    // The lookup creates the entry for a role asked for the first time, with ok true and no silent
    // checks. The result holds pointers, so writing through it changes the kept health itself. The
    // map has no lock, which is why this belongs on the main thread.
    UploadBook::Health& kept = m_uploadBook->health[int(role)];
    switch (role) {
    case WorkerRole::CWOP: return {&CWOP_ok, &CWOP_restarting, &CWOP_restart_count};
    case WorkerRole::Wunderground: return {&wunderground_ok, &wunderground_restarting, &kept.silentChecks};
    case WorkerRole::Alerts: return {&custom_alerts_ok, &custom_alerts_restarting, &kept.silentChecks};
    default: return {&kept.ok, &kept.restarting, &kept.silentChecks};
    }
}

UploadHost& SkyloomController::uploadHost()
{
    // The adapter is made at the first request and then shared by the workers' factories, so the
    // reference stays good as long as m_uploadHost holds it.
    if (!m_uploadHost)
        m_uploadHost = std::make_shared<UploadHostAdapter>(*this);
    return *m_uploadHost;
}

void SkyloomController::uploadReported(const UploadReport& r)
{
    switch (r.service) {
    case UploadServiceId::Wunderground:
        updatePrefsWithWundergroundState(r.state, r.packetsSent, r.packetsAcked, r.bytesSent, r.timeSent,
                                         r.averageTime);
        return;
    case UploadServiceId::CWOP:
        updatePrefsWithCWOPState(r.state, r.packetsSent, r.packetsAcked);
        return;
    case UploadServiceId::CustomCGI:
        updatePrefsWithCustomCGIState(r.state, r.packetsSent, r.packetsAcked, r.bytesSent, r.timeSent,
                                      r.averageTime, r.url);
        return;
    }
    // A further service: the preferences have no pane of it.
    QMutexLocker lock(&m_uploadBook->statesLock);
    // A new state replaces the service's previous one. The lock pairs with the one in uploadState,
    // as the report and the question can come from different threads.
    m_uploadBook->states.insert(int(r.service), r.state);
}

qint64 SkyloomController::uploadState(UploadServiceId service) const
{
    switch (service) {
    case UploadServiceId::Wunderground: return myWundergroundState.load();
    case UploadServiceId::CWOP: return myCWOPState.load();
    case UploadServiceId::CustomCGI: return myCustomCGIState.load();
    }
    QMutexLocker lock(&m_uploadBook->statesLock);
    // A further service that has not reported yet answers 0, so 0 does not prove that a report
    // came in.
    return m_uploadBook->states.value(int(service), 0);
}

void SkyloomController::updatePrefsWithWundergroundState(qint64 state, quint64 packets_sent,
                                                         quint64 packets_not_acked, quint64 sent, double time_sent,
                                                         double av)
{
    // Stored before the call is queued, so uploadState gives the new value without waiting for the
    // event loop to reach the preferences.
    myWundergroundState.store(state);
    QPointer<SkyloomController> self(this);
    // The lambda carries copies of the numbers and runs later on the controller's thread. The
    // QPointer turns null when the controller is destroyed, and the call then does nothing.
    QMetaObject::invokeMethod(
        this,
        [self, state, packets_sent, packets_not_acked, sent, time_sent, av] {
            if (self)
                self->m_portTargets->updatePrefsWithWundergroundState(state, packets_sent, packets_not_acked, sent,
                                                                      time_sent, av);
        },
        Qt::QueuedConnection);
}

void SkyloomController::updatePrefsWithCWOPState(qint64 state, quint64 packets_sent, quint64 acks)
{
    myCWOPState.store(state);
    QPointer<SkyloomController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, state, packets_sent, acks] {
            if (self)
                self->m_portTargets->updatePrefsWithCWOPState(state, packets_sent, acks);
        },
        Qt::QueuedConnection);
}

void SkyloomController::updatePrefsWithCustomCGIState(qint64 state, quint64 packets_sent, quint64 packets_not_acked,
                                                      quint64 sent, double time_sent, double av,
                                                      const QString& url_string)
{
    // As with the other two services, the state comes first and the preferences later. The address
    // text is captured by value, so the queued call does not depend on the caller's string.
    myCustomCGIState.store(state);
    QPointer<SkyloomController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, state, packets_sent, packets_not_acked, sent, time_sent, av, url_string] {
            if (self)
                self->m_portTargets->updatePrefsWithCustomCGIState(state, packets_sent, packets_not_acked, sent,
                                                                   time_sent, av, url_string);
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
    // This opens whatever worker is in the slot at the moment, so the replacement must have been
    // installed before the call.
    if (Worker* w = worker(role))
        w->setRunState(true);
}

void SkyloomController::stopUploadWorkers()
{
    // The threads are stopped one after another in list order, and roles without a thread are
    // passed over. The local shared_ptr keeps the thread object alive until its quitAndJoin has
    // returned.
    for (const UploadService* service : uploadServiceList())
        if (const std::shared_ptr<WorkerThread> thread = slotThread(uploadRole(*service)))
            thread->quitAndJoin();
}

void SkyloomController::showCWOPDetails(QWidget* parent)
{
    // Made once, with the first caller's widget as its parent argument; later calls reuse it and
    // hand their own parent just to showDetails.
    if (!m_cwopDetails)
        m_cwopDetails = new CWOPDetailsController(parent);
    m_cwopDetails->showDetails(parent);
}
