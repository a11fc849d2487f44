// The controller's webcam: the status, the webcam controller and its window,
// the start-up check, the picture requests of the web pages, the night flags
// and the values the overlay draws.
#include "app/ScriptingHostAdapter.h"
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <limits>

#include "platform/AlertBox.h"
#include "platform/Defaults.h"
#include "platform/Strings.h"
#include "publishing/CustomWebPagesThread.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/WeatherAlgorithms.h"
#include "platform/UserLog.h"
#include "platform/WorkerThread.h"
#include "webcam/DailyMovieController.h"
#include "webcam/SkyloomVideoController.h"
#include "webcam/WebcamStartupCheck.h"
#include "webcam/WebcamWindow.h"
#include "remote/ScriptingKeys.h"

using ControllerText::keyText;

namespace {

Defaults& defaults()
{
    return Defaults::sharedInstance();
}

} // namespace

void SkyloomController::installWebcamHooks()
{
    SkyloomHooks& h = m_hooks;
    h.getWebCamStatus = [this] { return m_webCamStatus.load(); };  // any thread
    h.runVideo = [this] { runVideo(); };
    h.getWebVideoFrame = [this] { getWebVideoFrame(); };
    h.saveWebcamForCustomWeb = [this] { handleCustomWebVideoFrame(); };
    h.saveWebcamForWunderground = [this] {
        if (getWebCamStatus() == 2 && liveVideoController)
            liveVideoController->saveToDiskForSimpleWeb();
    };
    h.processNightTime = [this] {
        if (liveVideoController)
            liveVideoController->processNightTime();
    };
    h.nightTime = [this] { return liveVideoController && liveVideoController->nightTime(); };
    h.nightTimeForVideo = [this] { return liveVideoController && liveVideoController->nightTimeForVideo(); };
    h.releaseCamera = [this] {
        if (liveVideoController)
            liveVideoController->removeCaptureDevice();
    };
    h.quitLiveVideo = [this] { quitLiveVideo(); };
    h.getWebCamVisible = [this] { return getWebCamVisible(); };  // any thread: an atomic flag
    h.makeDailyMovieController = [this] { makeDailyMovieController(); };
    h.tidyDailyMovies = [this] {
        if (m_dailyMovie)
            m_dailyMovie->tidyUpTempFiles();
    };
    registerWorker(WorkerRole::DailyMovieController, [this](SkyloomController&) -> std::unique_ptr<Worker> {
        makeDailyMovieController();
        return std::make_unique<DailyMovieControllerThread>(m_dailyMovie);
    });
    h.reopenWindow = [this, previous = h.reopenWindow](const QString& key) {
        if (key == QLatin1String("webcamWinOpen"))
            showLiveVideo();
        else if (previous)
            previous(key);
    };
}

OverlayWeather SkyloomController::overlayWeatherFrom(ScriptingHost& host,
                                                     const std::function<double(int selector)>& current)
{
    // Outside temperature, dew point, humidity, pressure, average wind speed,
    // gust, average direction, rain rate, daily rain, solar radiation.
    static const int selectors[10] = {1, 2, 9, 4, 22, 12, 21, 7, 14, 17};
    // The average direction has no key of its own: its change is counted
    // from the direction an hour ago.
    static const char* const deltas[10] = {
        "ExternalTempDelta1",     "DewPointDelta1", "ExternalRHDelta1", "PressureDelta3", "AverageWindSpeedDelta1",
        "WindGustDelta1",         nullptr,          "PrecipitationPerHourDelta1", "PrecipitationDelta1",
        "SolarRadiationDelta1"};
    // A value the station does not have, and a change without a reading at
    // either end, stay NaN: the overlay shows them as missing.
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    ScriptingKeys keys(host);
    OverlayWeather weather;
    for (size_t i = 0; i < 10; ++i) {
        weather.values[i] = current ? current(selectors[i]) : kMissing;
        weather.deltas[i] = kMissing;
        if (!std::isfinite(weather.values[i]))
            continue;
        if (deltas[i]) {
            const double change = keys.read(QString::fromLatin1(deltas[i])).toDouble();
            weather.deltas[i] = change == ScriptingKeys::kNoValue ? kMissing : change;
        } else {
            weather.deltas[i] = weather.values[i] - host.storeValue(QStringLiteral("getWindDirection1HourAgoConverted"));
        }
    }
    return weather;
}

void SkyloomController::launchLiveVideo()
{
    if (liveVideoController) {
        videoClosing();
        // The previous webcam stops for good: no capture, no timers.
        liveVideoController->removeCaptureDevice();
    }
    m_webcamWindow.reset();
    WebcamHooks w;
    w.getWebCamStatus = [this] { return getWebCamStatus(); };
    w.setWebCamStatus = [this](int status) { setWebCamStatus(status); };
    w.getWebCamVisible = [this] { return getWebCamVisible(); };
    w.areWeBooted = [this] { return areWeBooted(); };
    w.needWebCamSizes = [this]() -> std::array<bool, 4> {
        const CustomWebPagesThread* pages = getCustomWebPagesThread();
        if (!pages)
            return {};
        return {pages->needWebCam320(), pages->needWebCam640(), pages->needWebCam800(), pages->needWebCam1280()};
    };
    w.overlayWeather = [this](int windUnits) {
        ScriptingHostAdapter host(*this);
        OverlayWeather weather = overlayWeatherFrom(host, [this](int selector) {
            return m_stationHost && m_stationHost->hasRealTimeData(selector)
                ? m_stationHost->getRealTimeDataConverted(selector)
                : std::numeric_limits<double>::quiet_NaN();
        });
        weather.hasSolar = channelExists(23);
        if (windUnits != 0)
            weather.compass = std::isfinite(weather.values[6])
                ? SkyloomDataManager::getDirectionAsCompassFullyExpanded(weather.values[6], windUnits)
                : Strings::get(QStringLiteral("N/A"));
        return weather;
    };
    w.currentDateString = [this] { return getCurrentDateAsString(); };
    w.sunTimes = [] {
        const WeatherAlgorithms::SunTimesResult sun = WeatherAlgorithms::sharedInstance().results();
        WebcamNight::SunTimes times;
        times.sunrise = sun.sunriseTimeLocal;
        times.sunset = sun.sunsetTimeLocal;
        times.kind = sun.today == WeatherAlgorithms::SunCrossing::PolarDay     ? WebcamNight::Sun::PolarDay
                     : sun.today == WeatherAlgorithms::SunCrossing::PolarNight ? WebcamNight::Sun::PolarNight
                                                                                : WebcamNight::Sun::Normal;
        return times;
    };
    liveVideoController = std::make_shared<SkyloomVideoController>(std::move(w));
    m_webcamWindow = std::make_shared<WebcamWindow>(*liveVideoController, [this] { videoClosing(); });
    m_webcamWindow->hide();
    if (!defaults().boolForKey(QStringLiteral("WebCamGlobalEnabled")))
        setWebCamStatus(1);
}

void SkyloomController::runVideo()
{
    WebcamStartupCheck::Hooks h;
    h.launchLiveVideo = [this] {
        launchLiveVideo();
        liveVideoController->run(false);
    };
    h.getWebCamStatus = [this] { return getWebCamStatus(); };
    h.setWebCamStatus = [this](int status) { setWebCamStatus(status); };
    h.getWebCamSource = [this] { return liveVideoController ? liveVideoController->getWebCamSource() : 0; };
    h.quitLiveVideo = [this] { quitLiveVideo(); };
    h.askContinue = [this](const QString& title, const QString& message, const QString& go, const QString& quit) {
        return alert(title, message, {go, quit}, false, -1) == 0;
    };
    h.terminate = [this] { QTimer::singleShot(0, this, [this] { terminate(); }); };
    h.quitForRelaunch = [this] {
        QTimer::singleShot(10000, this, [this] {
            displayQuitNotification();
            exitImmediately();
        });
    };
    h.log = [this](const QString& text) { do_log_entry(text); };
    log_webcam_not_found = WebcamStartupCheck::run(h);
}

void SkyloomController::showLiveVideo()
{
    if (!liveVideoController)
        launchLiveVideo();
    Defaults& d = defaults();
    if (liveVideoController->getWebCamSource() == 0 && getWebCamStatus() == 0 && areWeBooted()) {
        alert(keyText("Skyloom was unable to find a camera. If you wish to use a web-cam with Skyloom, please "
                         "ensure a QuickTime compatible camera is plugged in then select it from Skyloom's "
                         "preferences."),
                 Strings::format(QStringLiteral("Also check the camera is not in use by another application, for "
                                                "example iChat. Error number: %d"),
                                 -1),
                 {keyText("OK")}, false);
        d.setObject(QStringLiteral("NO"), QStringLiteral("webcamWinOpen"));
        return;
    }
    if (getWebCamStatus() == 1) {
        alert(keyText("Can't display video preview window as the web-cam is disabled in Skyloom's preferences."),
                 QString(), {keyText("OK")}, false);
        d.setObject(QStringLiteral("NO"), QStringLiteral("webcamWinOpen"));
        return;
    }
    if (liveVideoController->getWebCamSource() == 2)
        forceRemoteWebcamUpdate();
    m_webcamWindow->show();
    m_webcamWindow->raise();
    showing_video_preview = true;
    d.setObject(QStringLiteral("YES"), QStringLiteral("webcamWinOpen"));
    liveVideoController->setPreviewVisible(true);
}

void SkyloomController::quitLiveVideo()
{
    videoClosing();
}

void SkyloomController::videoClosing()
{
    if (m_webcamWindow)
        m_webcamWindow->hide();
    showing_video_preview = false;
}

void SkyloomController::closeWebcamWindow()
{
    if (!showing_video_preview && m_webcamWindow)
        m_webcamWindow->hide();
}

void SkyloomController::getWebVideoFrame()
{
    if (getWebCamStatus() == 2 && liveVideoController)
        liveVideoController->saveToDiskForSimpleWeb();
}

void SkyloomController::getMovieVideoFrame()
{
    QMetaObject::invokeMethod(
        this, [this] {
            if (getWebCamStatus() == 2 && liveVideoController)
                liveVideoController->saveToDiskForMovie();
        },
        Qt::QueuedConnection);
}

void SkyloomController::handleCustomWebVideoFrame()
{
    // Message 900 follows in the dispatcher in every case.
    if (getWebCamStatus() == 2 && liveVideoController)
        liveVideoController->saveToDiskForCustomWeb();
}

// ---------------------------------------------------------------------------
// Time-lapse movies

void SkyloomController::makeDailyMovieController()
{
    if (m_dailyMovie)
        return;
    // Every entry runs on the movie thread.
    MovieHooks m;
    m.getWebCamStatus = [this] { return getWebCamStatus(); };
    m.nightTimeForVideo = [this] { return nightTimeForVideo(); };
    m.getMovieVideoFrame = [this] { getMovieVideoFrame(); };
    // The newest paths reach the web pages through the main thread; the movie
    // thread never waits for it.
    m.movieReady = [this](const QString& path) {
        QMetaObject::invokeMethod(this, [this, path] { movieReady(path); }, Qt::QueuedConnection);
    };
    m.dailyMovieReady = [this](const QString& path) {
        QMetaObject::invokeMethod(this, [this, path] { dailyMovieReady(path); }, Qt::QueuedConnection);
    };
    m.log = [](const QString& text) { UserLog::post(text); };
    m_dailyMovie = std::make_shared<DailyMovieController>(std::move(m));
    m_dailyMovie->initWithController();
}

int SkyloomController::getWebCamFrameCount() const
{
    return m_dailyMovie ? m_dailyMovie->getWebCamFrameCount() : 0;
}
