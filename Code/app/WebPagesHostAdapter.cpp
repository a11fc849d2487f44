/*
 * Collects what the web pages and the statistics queries read from the controller, the station
 * host and the statistics service. Reads run directly on the calling thread, while ftpThis(),
 * updatePrefsStatus() and prefsGenerating() post their work to the controller's event loop and
 * return at once. Parts that may be absent are looked up on each call, and their absence becomes
 * empty text, no value or a stated default. Both adapters answer statistics queries through the
 * same helper.
 */
#include "app/WebPagesHostAdapter.h"

#include "app/SettingsRegistry.h"
#include "app/SkyloomController.h"
#include "app/StatsService.h"
#include "customgraphs/CustomGraphManager.h"
#include "prefs/MyPrefsController.h"
#include "publishing/Journal.h"
#include "station/StationPlugInManager.h"
#include "stats/NOAAManager.h"
#include "stats/StatsManager.h"
#include "stats/StatsReportText.h"
#include "weather/SampleValues.h"
#include "weather/WeatherAlgorithms.h"

#include <QMetaObject>

namespace {

// The statistics service's answer; none before the service exists.
std::optional<StatsQueryReply> statsAnswer(SkyloomController& c, const StatsQuery& query)
{
    StatsService* stats = c.statsService();
    // No value lets the caller tell a missing service from a reply of the manager;
    // UploadHostAdapter::handleQuery() returns a default reply instead.
    if (!stats)
        return std::nullopt;
    return stats->getStatsManager().handleQuery(query);
}

} // namespace

// The query service is taken from the controller once and held by shared pointer, so the raw
// pointer that queries() hands out stays valid as long as this adapter lives.
WebPagesHostAdapter::WebPagesHostAdapter(SkyloomController& controller)
    : m_controller(controller), m_queries(controller.statQueries())
{
}

SkyloomDataManager* WebPagesHostAdapter::store() const { return m_controller.get_SLdatamanager(0); }

bool WebPagesHostAdapter::haveStation() const { return m_controller.get_have_hw_wx(); }
bool WebPagesHostAdapter::isReady() const { return m_controller.IsSkyloomReady(); }
bool WebPagesHostAdapter::historicalDownloadInProgress() const { return m_controller.historicalDownloadInProgress; }
bool WebPagesHostAdapter::nightTimeForVideo() const { return m_controller.nightTimeForVideo(); }
int WebPagesHostAdapter::webCamStatus() const { return m_controller.getWebCamStatus(); }
bool WebPagesHostAdapter::showSolarGauge() const { return m_controller.getShowSolarGauge(); }

// Without a station host the data counts as fresh: this answers true and commsStale() false. With
// one, the two methods read separate flags, so neither may be derived by negating the other.
bool WebPagesHostAdapter::commsFresh() const
{
    const StationPlugInManager* station = m_controller.getStationPlugInManager();
    return !station || station->getCommsFlag();
}

bool WebPagesHostAdapter::commsStale() const
{
    const StationPlugInManager* station = m_controller.getStationPlugInManager();
    return station && station->getCommsStale();
}

WeatherSample WebPagesHostAdapter::newestSample() const
{
    const StationPlugInManager* station = m_controller.getStationPlugInManager();
    return station ? station->immediateSample() : WeatherSample{};
}

std::optional<double> WebPagesHostAdapter::liveDerivedValue(int selector) const
{
    // Each call fetches the newest sample again, so values read one after another may come from
    // different samples.
    return sampleValue(newestSample(), selector);
}

std::optional<double> WebPagesHostAdapter::getCurrentPotentialSolar() const
{
    return m_controller.getCurrentPotentialSolar();
}

QString WebPagesHostAdapter::getCurrentForecast() const
{
    StationPlugInManager* station = m_controller.getStationPlugInManager();
    return station ? station->getForecastString() : QString();
}

QString WebPagesHostAdapter::getCurrentShortForecast() const { return m_controller.getCurrentShortForecast(); }
QString WebPagesHostAdapter::currentWeatherFact() const { return m_controller.currentWeatherFact(); }
QString WebPagesHostAdapter::getUptimeString() const { return m_controller.getUptimeString(); }
std::optional<double> WebPagesHostAdapter::rainStormValue() const { return m_controller.rainStormValue(); }
QDateTime WebPagesHostAdapter::rainStormStartDate() const { return m_controller.rainStormStartDate(); }

std::optional<QString> WebPagesHostAdapter::lastRainDateStringISO() const
{
    return m_controller.lastRainDateStringISO();
}

std::optional<QString> WebPagesHostAdapter::lastRainDateString() const { return m_controller.lastRainDateString(); }

// Callers get the texts by position, so the order must stay: sunrise and sunset in local time, the
// same two in UTC, daylight hours, then the same five from the functions ending in 1. Sunset in
// UTC is at index 3, for example, and its counterpart at index 8.
std::optional<std::array<QString, 10>> WebPagesHostAdapter::sunTexts() const
{
    const WeatherAlgorithms& sun = WeatherAlgorithms::sharedInstance();
    return std::array<QString, 10>{sun.getSunRiseLocalString(),  sun.getSunSetLocalString(),
                                   sun.getSunRiseUTCString(),    sun.getSunSetUTCString(),
                                   sun.getDaylightHoursString(), sun.getSunRiseLocalString1(),
                                   sun.getSunSetLocalString1(),  sun.getSunRiseUTCString1(),
                                   sun.getSunSetUTCString1(),    sun.getDaylightHoursString1()};
}

double WebPagesHostAdapter::version() const { return SkyloomController::kVersion; }
int WebPagesHostAdapter::build() const { return int(SettingsRegistry::kBuildNumber); }

QString WebPagesHostAdapter::statsReport(int type) const
{
    StatsService* stats = m_controller.statsService();
    if (!stats)
        return {};
    StatsManager& manager = stats->getStatsManager();
    // A negative type asks for the general statistics text; zero and above select a location.
    return type < 0 ? manager.getStatsString() : manager.getStatsForLocation(type);
}

QString WebPagesHostAdapter::noaaReport(int type, const QDateTime& date) const
{
    // The copied shared pointer keeps the manager alive until the report is finished, even if the
    // controller drops its own.
    const std::shared_ptr<NOAAManager> noaa = m_controller.m_noaa;
    if (!noaa)
        return {};
    StatsReportText text = StatsReportText::plain();
    // The manager writes into the text object, whose plain form is then read out as the result.
    noaa->getStatsString(text, type, date);
    return text.plainText();
}

QString WebPagesHostAdapter::journalHTML(int location) const
{
    return m_controller.answers().generateJournalHTML(location);
}

std::optional<StatsQueryReply> WebPagesHostAdapter::handleQuery(const StatsQuery& query) const
{
    return statsAnswer(m_controller, query);
}

std::optional<QString> WebPagesHostAdapter::journalHTMLCount(int location, int count) const
{
    // Held by shared pointer for the length of the call. No value means that there is no journal,
    // which differs from a journal that yields empty text.
    const std::shared_ptr<Journal> j = m_controller.journalNow();
    if (!j)
        return std::nullopt;
    return j->generateHTMLForLocation(location, count);
}

void WebPagesHostAdapter::dumpGauges(const QString& folder) const { m_controller.dumpGauges(folder); }

QByteArray WebPagesHostAdapter::webGraphViewDraw(int selector, int location) const
{
    return m_controller.webGraphViewDraw(selector, location);
}

QByteArray WebPagesHostAdapter::customGraphJpeg(const QString& tag) const
{
    CustomGraphManager* graphs = m_controller.getCustomGraphManager();
    // An empty array stands for a missing graph manager.
    return graphs ? graphs->getAsJpeg(tag) : QByteArray();
}

QByteArray WebPagesHostAdapter::customGaugePng(const QString& tag) const { return m_controller.getCustomGaugeAsPNG(tag); }
void WebPagesHostAdapter::closeWebcamWindow() const { m_controller.closeWebcamWindow(); }

void WebPagesHostAdapter::ftpThis(const QString& path, int kind) const
{
    // The lambda captures the controller and copies of the arguments, not this adapter, which may
    // be gone when the queued call runs. The controller is also the context object, so Qt drops
    // the call if the controller is destroyed first.
    SkyloomController* c = &m_controller;
    QMetaObject::invokeMethod(
        c, [c, path, kind] { c->portTargets().ftpThis(path, kind); }, Qt::QueuedConnection);
}

void WebPagesHostAdapter::updatePrefsStatus(int status) const
{
    // Posted in the same way as in ftpThis(), so the status is set on the controller's thread some
    // time after this returns.
    SkyloomController* c = &m_controller;
    QMetaObject::invokeMethod(
        c, [c, status] { c->portTargets().updateCustomWebStatus(status); }, Qt::QueuedConnection);
}

QByteArray WebPagesHostAdapter::getDALL() const { return m_controller.getDALL(); }

// From the simple web pages thread: the preferences window's spinner.
void WebPagesHostAdapter::prefsGenerating(bool generating) const
{
    // Queued calls from one thread arrive in the order they were posted, so true followed by false
    // leaves the spinner cleared.
    SkyloomController* c = &m_controller;
    QMetaObject::invokeMethod(
        c,
        [c, generating] {
            // The window is looked up when the call runs, on the controller's thread, because it
            // may have been opened or closed since the call was posted.
            MyPrefsController* prefs = c->prefsController();
            if (!prefs)
                return;
            if (generating)
                prefs->setGeneratingPages();
            else
                prefs->clearGeneratingPages();
        },
        Qt::QueuedConnection);
}

SkyloomDataManager* StatQueryHostAdapter::store() const { return m_controller.get_SLdatamanager(0); }

double StatQueryHostAdapter::getRealTimeDataConverted(int selector) const
{
    const StationPlugInManager* station = m_controller.getStationPlugInManager();
    // Without a station host the result is the number 1000000.0 and not an empty value, so a
    // caller has to test for it before using the result as a reading.
    return station ? station->getRealTimeDataConverted(selector) : 1000000.0;
}

// Gives the same answer as WebPagesHostAdapter::handleQuery(), including no value before the
// statistics service exists.
std::optional<StatsQueryReply> StatQueryHostAdapter::handleQuery(const StatsQuery& query) const
{
    return statsAnswer(m_controller, query);
}
