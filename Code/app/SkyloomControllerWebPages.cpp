// The controller's custom web pages: the page thread's worker, what the pages
// ask of the controller, the store and the station, the current-conditions
// pictures for the output folder, and the status the windows poll.
#include "app/SkyloomController.h"

#include "app/SettingsRegistry.h"
#include "app/SkyloomControllerPrivate.h"
#include "customgraphs/CustomGraphManager.h"
#include "app/CurrentConditionsHost.h"
#include "gauges/currentConditionsView.h"
#include "platform/Defaults.h"
#include "platform/WorkerThread.h"
#include "publishing/CustomWebPagesThread.h"
#include "publishing/OutputFolder.h"
#include "station/StationPlugInManager.h"
#include "stats/NOAAManager.h"
#include "stats/StatsManager.h"
#include "stats/StatsReportText.h"
#include "app/StatsService.h"
#include "store/SkyloomDataManager.h"
#include "weather/SampleValues.h"
#include "weather/WeatherAlgorithms.h"

#include <QThread>

using ControllerText::keyText;

void SkyloomController::installWebPagesHooks()
{
    registerWorker(WorkerRole::CustomWebPages, [](SkyloomController& c) -> std::unique_ptr<Worker> {
        auto thread = std::make_unique<CustomWebPagesThread>();
        thread->setup(c.makeWebPagesHost());
        return thread;
    });
    m_hooks.weatherSync = [this, previous = m_hooks.weatherSync] {
        if (previous)
            previous();
        if (CustomWebPagesThread* pages = getCustomWebPagesThread())
            pages->weatherSync();
    };
}

CustomWebPagesThread* SkyloomController::getCustomWebPagesThread() const
{
    return qobject_cast<CustomWebPagesThread*>(worker(WorkerRole::CustomWebPages));
}

void SkyloomController::processCustomWebPagesNow()
{
    if (CustomWebPagesThread* pages = getCustomWebPagesThread())
        pages->processCustomWebPagesForPrefs();
}

int SkyloomController::customWebState() const
{
    const CustomWebPagesThread* pages = getCustomWebPagesThread();
    return pages ? pages->currentState() : kCustomWebWaitingToStart;
}

QDateTime SkyloomController::customWebLastRunDate() const
{
    const CustomWebPagesThread* pages = getCustomWebPagesThread();
    return pages ? pages->lastRunDate() : QDateTime();
}

void SkyloomController::movieReady(const QString& path)
{
    if (CustomWebPagesThread* pages = getCustomWebPagesThread())
        pages->movieReady(path);
}

void SkyloomController::dailyMovieReady(const QString& path)
{
    if (CustomWebPagesThread* pages = getCustomWebPagesThread())
        pages->dailyMovieReady(path);
}

QByteArray SkyloomController::getDALL()
{
    currentConditionsView* web = m_currentConditions ? m_currentConditions->CCWebview() : nullptr;
    return web ? web->getAllAsJPEG() : QByteArray();
}

void SkyloomController::dumpGauges(const QString& folder)
{
    currentConditionsView* web = m_currentConditions ? m_currentConditions->CCWebview() : nullptr;
    if (!web)
        return;
    using Picture = QByteArray (currentConditionsView::*)();
    const struct
    {
        const char* file;
        Picture picture;
    } pictures[] = {
        {"windspeed.jpg", &currentConditionsView::getWindspeedAsJPEG},
        {"windrun.jpg", &currentConditionsView::getWindrunAsJPEG},
        {"winddirection.jpg", &currentConditionsView::getWinddirectionAsJPEG},
        {"barometer.jpg", &currentConditionsView::getBarometerAsJPEG},
        {"cloudbase.jpg", &currentConditionsView::getCloudbaseAsJPEG},
        {"tempout.jpg", &currentConditionsView::getOutsideTempAsJPEG},
        {"dewpoint.jpg", &currentConditionsView::getDewpointAsJPEG},
        {"windchill.jpg", &currentConditionsView::getWindchillAsJPEG},
        {"heatindex.jpg", &currentConditionsView::getHeatIndexAsJPEG},
        {"humout.jpg", &currentConditionsView::getOutsideHumidityAsJPEG},
        {"tempin.jpg", &currentConditionsView::getInsideTempAsJPEG},
        {"humin.jpg", &currentConditionsView::getInsideHumidityAsJPEG},
        {"rain1h.jpg", &currentConditionsView::getRain1HAsJPEG},
        {"rain24h.jpg", &currentConditionsView::getRain24HAsJPEG},
        {"solar.jpg", &currentConditionsView::getSolarAsJPEG},
        {"uv.jpg", &currentConditionsView::getUVAsJPEG},
        {"all_dials.jpg", &currentConditionsView::getAllAsJPEG},
        {"all_dialsc.jpg", &currentConditionsView::getAllAsJPEGWithCommsCounts},
    };
    bool first = true;
    for (const auto& p : pictures) {
        if (!first)
            QThread::msleep(1);
        first = false;
        const QByteArray data = (web->*p.picture)();
        const QString name = QString::fromLatin1(p.file);
        switch (data.isEmpty() ? OutputFolder::SaveResult::WriteFailed : OutputFolder::save(folder, name, data)) {
        case OutputFolder::SaveResult::Saved:
            break;
        case OutputFolder::SaveResult::FolderFailed:
            do_log_entry(Strings::format(QStringLiteral("***Error*** Couldn't make directory for temporary custom web "
                                                        "files. Path was: %@"), folder));
            return;
        default:
            do_log_entry(Strings::format(QStringLiteral("***Error*** Couldn't write temporary custom web file. File "
                                                        "was: %@."), folder + name));
        }
    }
}

WebPagesHost SkyloomController::makeWebPagesHost()
{
    WebPagesHost h;
    // The controller outlives the page thread: its destructor joins the thread
    // before the store, the statistics and the station host go.
    auto store = [this] { return get_SLdatamanager(0); };
    h.haveStation = [this] { return get_have_hw_wx(); };
    h.isReady = [this] { return IsSkyloomReady(); };
    h.historicalDownloadInProgress = [this] { return historicalDownloadInProgress; };
    h.nightTimeForVideo = [this] { return nightTimeForVideo(); };
    h.webCamStatus = [this] { return getWebCamStatus(); };
    h.showSolarGauge = [this] { return getShowSolarGauge(); };
    h.commsFresh = [this] { return !m_stationHost || m_stationHost->getCommsFlag(); };
    h.commsStale = [this] { return m_stationHost && m_stationHost->getCommsStale(); };

    h.generateWebKeyData = [store] {
        if (SkyloomDataManager* s = store())
            s->generateWebKeyData();
    };
    h.getDataAsString = [store](int n) { return store() ? store()->getDataAsString(n) : QString(); };
    h.getBarometericTrendString = [store] { return store() ? store()->getBarometericTrendString() : QString(); };
    h.getDomWindDirectionToday16ShortString = [store] {
        return store() ? store()->getDomWindDirectionToday16ShortString() : QString();
    };
    h.BearingRangeFrom10 = [store] { return store() ? store()->BearingRangeFrom10() : 0; };
    h.BearingRangeTo10 = [store] { return store() ? store()->BearingRangeTo10() : 0; };
    h.getDomWindDirectionTodayDegrees = [store] { return store() ? store()->getDomWindDirectionTodayDegrees() : 0; };
    h.getWindDirection16ShortString = [store] { return store() ? store()->getWindDirection16ShortString() : QString(); };
    h.getCurrentWindDirectionAsStringInDegrees = [store] {
        return store() ? store()->getCurrentWindDirectionAsStringInDegrees() : QString();
    };
    h.getWindRoseData = [store](int sectors) { return store() ? store()->getWindRoseData(sectors) : QString(); };
    h.get_units = [store](int selector) { return store() ? store()->get_units(selector) : 0; };
    h.convert = [store](double value, int selector) { return store() ? store()->convert(value, selector) : value; };

    h.liveDerivedValue = [this](int selector) -> std::optional<double> {
        return m_stationHost ? sampleValue(m_stationHost->immediateSample(), selector) : std::nullopt;
    };
    h.getCurrentPotentialSolar = [this] { return getCurrentPotentialSolar(); };
    h.getCurrentForecast = [this] { return m_stationHost ? m_stationHost->getForecastString() : QString(); };
    h.getCurrentShortForecast = [this] { return getCurrentShortForecast(); };
    h.currentWeatherFact = [this] { return currentWeatherFact(); };
    h.getUptimeString = [this] { return getUptimeString(); };
    h.rainStormValue = [this] { return rainStormValue(); };
    h.rainStormStartDate = [this] { return rainStormStartDate(); };
    h.lastRainDateStringISO = [this] { return lastRainDateStringISO(); };
    h.lastRainDateString = [this] { return lastRainDateString(); };
    h.sunTexts = [] {
        const WeatherAlgorithms& sun = WeatherAlgorithms::sharedInstance();
        return std::array<QString, 10>{sun.getSunRiseLocalString(),  sun.getSunSetLocalString(),
                                       sun.getSunRiseUTCString(),    sun.getSunSetUTCString(),
                                       sun.getDaylightHoursString(), sun.getSunRiseLocalString1(),
                                       sun.getSunSetLocalString1(),  sun.getSunRiseUTCString1(),
                                       sun.getSunSetUTCString1(),    sun.getDaylightHoursString1()};
    };
    h.version = kVersion;
    h.build = int(SettingsRegistry::kBuildNumber);

    h.statsReport = [this](int type) -> QString {
        if (!statsService())
            return {};
        StatsManager& stats = statsService()->getStatsManager();
        return type < 0 ? stats.getStatsString() : stats.getStatsForLocation(type);
    };
    h.noaaReport = [this](int type, const QDateTime& date) -> QString {
        const std::shared_ptr<NOAAManager> noaa = m_noaa;
        if (!noaa)
            return {};
        StatsReportText text = StatsReportText::plain();
        noaa->getStatsString(text, type, date);
        return text.plainText();
    };
    h.journalHTML = [this](int location) {
        return m_hooks.generateJournalHTML ? m_hooks.generateJournalHTML(location) : QString();
    };
    fillQueryHost(h);

    h.dumpGauges = [this](const QString& folder) { dumpGauges(folder); };
    h.webGraphViewDraw = [this](int selector, int location) { return webGraphViewDraw(selector, location); };
    h.customGraphJpeg = [this](const QString& tag) {
        CustomGraphManager* graphs = getCustomGraphManager();
        return graphs ? graphs->getAsJpeg(tag) : QByteArray();
    };
    h.customGaugePng = [this](const QString& tag) { return getCustomGaugeAsPNG(tag); };
    h.closeWebcamWindow = [this] { closeWebcamWindow(); };

    // Handed to the main thread, never waited for.
    h.ftpThis = [this](const QString& path, int kind) {
        QMetaObject::invokeMethod(
            this, [this, path, kind] {
                if (m_hooks.ftpThis)
                    m_hooks.ftpThis(path, kind);
            },
            Qt::QueuedConnection);
    };
    h.updatePrefsStatus = [this](int status) {
        QMetaObject::invokeMethod(
            this, [this, status] {
                if (m_hooks.updateCustomWebStatus)
                    m_hooks.updateCustomWebStatus(status);
            },
            Qt::QueuedConnection);
    };
    return h;
}
