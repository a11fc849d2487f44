// The controller's side of the upload workers: their factories, the states
// and counters they report, and the gate of a worker that replaces a silent one.
#include "app/SkyloomController.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/WorkerThread.h"
#include "app/StatsService.h"
#include "remote/CWOPDetailsController.h"
#include "remote/CWOPUpdateThread.h"
#include "remote/CustomCGIThread.h"
#include "remote/UploadHost.h"
#include "remote/UploadWorker.h"
#include "remote/WundergroundUpdateThread.h"
#include "stats/StatsManager.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

namespace {

const UploadWorker* uploadWorker(Worker* w)
{
    return qobject_cast<const UploadWorker*>(w);
}

} // namespace

void SkyloomController::installUploadHooks()
{
    if (!hasWorkerFactory(WorkerRole::Wunderground))
        registerWorker(WorkerRole::Wunderground, [](SkyloomController& c) -> std::unique_ptr<Worker> {
            return std::make_unique<WundergroundUpdateThread>(c.uploadHost(),
                                                              WundergroundUpdateThread::endpointsFromEnvironment());
        });
    if (!hasWorkerFactory(WorkerRole::CWOP))
        registerWorker(WorkerRole::CWOP, [](SkyloomController& c) -> std::unique_ptr<Worker> {
            return std::make_unique<CWOPUpdateThread>(c.uploadHost());
        });
    if (!hasWorkerFactory(WorkerRole::CustomCGI))
        registerWorker(WorkerRole::CustomCGI, [](SkyloomController& c) -> std::unique_ptr<Worker> {
            return std::make_unique<CustomCGIThread>(c.uploadHost(), UploadWorker::extraCaCertificatesFromEnvironment());
        });
    if (!m_hooks.updateDailyHiLows)
        m_hooks.updateDailyHiLows = [this] {
            if (auto* w = qobject_cast<CustomCGIThread*>(worker(WorkerRole::CustomCGI)))
                w->updateDailyHiLows();
        };
}

UploadHost SkyloomController::uploadHost()
{
    UploadHost h;
    // The driver host and the store live until the upload workers have
    // ended (stopUploadWorkers runs before they go).
    h.getImmediateSample = [this] {
        StationPlugInManager* host = getStationPlugInManager();
        return host ? host->immediateSample() : WeatherSample{};
    };
    h.getHistoricalSample = [this](WeatherSample* sample, const QDateTime& date) {
        StationPlugInManager* host = getStationPlugInManager();
        const std::optional<WeatherSample> stored = host ? host->historicalSample(date) : std::nullopt;
        if (stored)
            *sample = *stored;
        return stored.has_value();
    };
    h.hasFirstSampleBeenTaken = [this] { return hasFirstSampleBeenTaken(); };
    h.isSamplingInProgress = [this] { return isSamplingInProgress(); };
    h.getCommsFlag = [this] {
        StationPlugInManager* host = getStationPlugInManager();
        return host && host->getCommsFlag();
    };
    h.checkDataDirectory = [this] {
        if (SkyloomDataManager* store = get_SLdatamanager(0))
            store->check_Skyloom_data_directory();
    };
    h.isHistoricalDLInProgress = [this] {
        StationPlugInManager* host = getStationPlugInManager();
        return host && host->isHistoricalDLInProgress();
    };
    h.getWDHardwareCode = [this] {
        StationPlugInManager* host = getStationPlugInManager();
        return host ? qint64(host->getWDHardwareCode()) : qint64(0);
    };
    h.get24HrRainInches = [this] {
        SkyloomDataManager* store = get_SLdatamanager(0);
        if (!store)
            return 0.0;
        const double rain = store->get24HrRain();
        // The total comes in the user's rain unit.
        return Units::current().precipitation_units_type == 0 ? rain / 25.4 : rain;
    };
    h.pressureDelta3Unconverted = [this] { return myPressureDelta3Unconverted(); };
    h.getIndexFromDate = [this](const QDateTime& date) -> int64_t {
        SkyloomDataManager* store = get_SLdatamanager(0);
        return store ? store->getIndexFromDate(date) : 0;
    };
    h.handleQuery = [this](const StatsQuery& query) {
        StatsService* stats = statsService();
        return stats ? stats->getStatsManager().handleQuery(query) : StatsQueryReply{};
    };
    h.report = [this](const UploadReport& r) {
        switch (r.service) {
        case UploadService::Wunderground:
            updatePrefsWithWundergroundState(r.state, r.packetsSent, r.packetsAcked, r.bytesSent, r.timeSent,
                                             r.averageTime);
            break;
        case UploadService::CWOP:
            updatePrefsWithCWOPState(r.state, r.packetsSent, r.packetsAcked);
            break;
        case UploadService::CustomCGI:
            updatePrefsWithCustomCGIState(r.state, r.packetsSent, r.packetsAcked, r.bytesSent, r.timeSent,
                                          r.averageTime, r.url);
            break;
        }
    };
    return h;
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
    for (WorkerRole role : {WorkerRole::Wunderground, WorkerRole::CWOP, WorkerRole::CustomCGI})
        if (const std::shared_ptr<WorkerThread> thread = slotThread(role))
            thread->quitAndJoin();
}

void SkyloomController::showCWOPDetails(QWidget* parent)
{
    if (!m_cwopDetails)
        m_cwopDetails = new CWOPDetailsController(parent);
    m_cwopDetails->showDetails(parent);
}
