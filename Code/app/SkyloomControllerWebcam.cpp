// The controller's webcam: the status, the webcam controller and its window,
// the start-up check, the picture requests of the web pages, the night flags
// and the values the overlay draws.
#include "app/ControllerAnswersAdapter.h"
#include "app/FrameKeeper.h"
#include "app/MinuteWorkAdapter.h"
#include "app/PortTargetsAdapter.h"
#include "app/ScriptingHostAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <limits>

#include "platform/AlertBox.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "publishing/CustomWebPagesThread.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/WeatherAlgorithms.h"
#include "platform/UserLog.h"
#include "platform/WorkerThread.h"
#include "weather/SampleValues.h"
#include "webcam/DailyMovieController.h"
#include "webcam/SkyloomVideoController.h"
#include "webcam/WebcamStartupCheck.h"
#include "webcam/WebcamWindow.h"
#include "remote/ScriptingKeys.h"

using ControllerText::keyText;

namespace {

} // namespace

// Runs the webcam for the controller: the video controller with its preview window, the start-up
// check, the pictures for web pages and movies, and the weather values drawn over the image. The
// video controller, the start-up check and the movie schedule each reach the controller through a
// small adapter. launchLiveVideo builds the video controller and window, and both the check and
// showLiveVideo rely on it. Saving a picture needs webcam status 2 and an existing video
// controller; otherwise the request is dropped. The movie schedule runs on its own thread, so its
// picture requests and finished paths are queued to the main thread.
void SkyloomController::installWebcam()
{
    registerWorker(WorkerRole::DailyMovieController, [this](SkyloomController&) -> std::unique_ptr<Worker> {
        // The movie controller must exist before the thread object is built from it. A call for a
        // replacement worker finds the existing one, so the new thread goes on with the same
        // controller.
        makeDailyMovieController();
        return std::make_unique<DailyMovieControllerThread>(m_dailyMovie);
    });
}

// Any thread.
int ControllerAnswersAdapter::getWebCamStatus()
{
    return m_c.m_webCamStatus.load();
}

void StartUpStepsAdapter::runVideo()
{
    m_c.runVideo();
}

void MinuteWorkAdapter::getWebVideoFrame()
{
    m_c.getWebVideoFrame();
}

void PortTargetsAdapter::saveWebcamForCustomWeb()
{
    m_c.handleCustomWebVideoFrame();
}

void PortTargetsAdapter::saveWebcamForWunderground()
{
    // Both conditions are needed: status 2 alone does not prove that a video controller has been
    // made.
    if (m_c.getWebCamStatus() == 2 && m_c.liveVideoController)
        m_c.liveVideoController->saveToDiskForSimpleWeb();
}

void MinuteWorkAdapter::processNightTime()
{
    if (m_c.liveVideoController)
        m_c.liveVideoController->processNightTime();
}

bool ControllerAnswersAdapter::nightTime()
{
    // Before a video controller exists the answer is false, so callers treat the time as day.
    return m_c.liveVideoController && m_c.liveVideoController->nightTime();
}

bool ControllerAnswersAdapter::nightTimeForVideo()
{
    return m_c.liveVideoController && m_c.liveVideoController->nightTimeForVideo();
}

void PortTargetsAdapter::quitLiveVideo()
{
    m_c.quitLiveVideo();
}

// Any thread: an atomic flag.
bool ControllerAnswersAdapter::getWebCamVisible()
{
    return m_c.getWebCamVisible();
}

void StartUpStepsAdapter::makeDailyMovieController()
{
    m_c.makeDailyMovieController();
}

// Fills ten values and ten changes that belong together by index: values[i] comes from
// selectors[i] and deltas[i] from changes[i]. With an empty current function each value is NaN,
// and so is each change.
OverlayWeather SkyloomController::overlayWeatherFrom(ScriptingHost& host,
                                                     const std::function<double(int selector)>& current)
{
    // Outside temperature, dew point, humidity, pressure, average wind speed,
    // gust, average direction, rain rate, daily rain, solar radiation.
    static const int selectors[10] = {1, 2, 9, 4, 22, 12, 21, 7, 14, 17};
    // Each line's change: the channel type and DataSelector of the store's
    // change over the period ending with the newest sample (the pressure's
    // over three hours; today's rain from the rain counter).
    struct Change
    {
        int type, selector;
        // Rows that name no period use one hour; the pressure row sets its own.
        ChangePeriod period = ChangePeriod::OneHour;
    };
    // Row i must match selectors[i], so the two tables have to be changed together. Row 3, {4, 4,
    // ThreeHours}, belongs to selector 4, the pressure; row 8, {11, 7}, belongs to selector 14,
    // the daily rain.
    static const Change changes[10] = {
        {1, 1}, {2, 1}, {12, 9}, {4, 4, ChangePeriod::ThreeHours}, {6, 5}, {17, 5}, {7, 6}, {9, 7}, {11, 7}, {23, 17}};
    // A value the station does not have, and a change without a reading at
    // either end, stay NaN: the overlay shows them as missing.
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    // Read once before the loop, so all changes end with the same sample. With no sample yet an
    // empty one takes its place, and the loop needs no separate case for it.
    const WeatherSample now = host.newestSample().value_or(WeatherSample{});
    OverlayWeather weather;
    for (size_t i = 0; i < 10; ++i) {
        weather.values[i] = current ? current(selectors[i]) : kMissing;
        // Set to missing before the test below, so that skipping the rest of the round still
        // leaves a defined change.
        weather.deltas[i] = kMissing;
        // A line without a value gets no change either, and the store is not asked for it.
        if (!std::isfinite(weather.values[i]))
            continue;
        const Change& c = changes[i];
        if (const std::optional<double> change =
                host.change(c.type, sampleChannelValue(now, c.type), c.period, c.selector))
            weather.deltas[i] = *change;
    }
    return weather;
}

// The webcam's status, window, web page sizes, overlay values and sun times.
class WebcamHostAdapter final : public WebcamHost
{
public:
    explicit WebcamHostAdapter(SkyloomController& c) : m_c(c) {}
    int getWebCamStatus() override { return m_c.getWebCamStatus(); }
    void setWebCamStatus(int status) override { m_c.setWebCamStatus(status); }
    bool getWebCamVisible() override { return m_c.getWebCamVisible(); }
    bool areWeBooted() override { return m_c.areWeBooted(); }
    std::array<bool, 4> needWebCamSizes() override
    {
        const CustomWebPagesThread* pages = m_c.getCustomWebPagesThread();
        // The empty braces give four false values: with no page worker no picture size is wanted.
        if (!pages)
            return {};
        // The order is fixed by position: widths 320, 640, 800 and 1280.
        return {pages->needWebCam320(), pages->needWebCam640(), pages->needWebCam800(), pages->needWebCam1280()};
    }
    OverlayWeather overlayWeather(int windUnits) override
    {
        StationPlugInManager* station = m_c.getStationPlugInManager();
        ScriptingHostAdapter host(m_c);
        // The station is asked whether it has the value before the value is read, since a missing
        // one has to become NaN. Without a station plug-in all ten values are NaN.
        OverlayWeather weather = SkyloomController::overlayWeatherFrom(host, [station](int selector) {
            return station && station->hasRealTimeData(selector) ? station->getRealTimeDataConverted(selector)
                                                                 : std::numeric_limits<double>::quiet_NaN();
        });
        weather.hasSolar = m_c.channelExists(23);
        // With windUnits 0 the compass text stays as it was constructed. Otherwise it is made from
        // values[6], the average direction, and a missing direction gives the N/A text instead of
        // a conversion of NaN.
        if (windUnits != 0)
            weather.compass = std::isfinite(weather.values[6])
                ? SkyloomDataManager::getDirectionAsCompassFullyExpanded(weather.values[6], windUnits)
                : Strings::get(QStringLiteral("N/A"));
        return weather;
    }
    QString currentDateString() override { return m_c.getCurrentDateAsString(); }
    WebcamNight::SunTimes sunTimes() override
    {
        const WeatherAlgorithms::SunTimesResult sun = WeatherAlgorithms::sharedInstance().results();
        WebcamNight::SunTimes times;
        times.sunrise = sun.sunriseTimeLocal;
        times.sunset = sun.sunsetTimeLocal;
        // Just today's polar day and polar night are passed on as such; every other result counts
        // as a normal day with a sunrise and a sunset.
        times.kind = sun.today == WeatherAlgorithms::SunCrossing::PolarDay     ? WebcamNight::Sun::PolarDay
                     : sun.today == WeatherAlgorithms::SunCrossing::PolarNight ? WebcamNight::Sun::PolarNight
                                                                                : WebcamNight::Sun::Normal;
        return times;
    }

private:
    SkyloomController& m_c;
};

void SkyloomController::launchLiveVideo()
{
    // A second launch replaces the webcam, so the old window is hidden and the old capture ended
    // first. Dropping the shared pointer alone would not stop the capture while something else
    // still holds the video controller.
    if (liveVideoController) {
        videoClosing();
        // The previous webcam stops for good: no capture, no timers.
        liveVideoController->removeCaptureDevice();
    }
    // The window was built on a reference to the old video controller, so it has to go before that
    // controller is replaced on the next line.
    m_webcamWindow.reset();
    liveVideoController = std::make_shared<SkyloomVideoController>(std::make_unique<WebcamHostAdapter>(*this));
    m_webcamWindow = std::make_shared<WebcamWindow>(*liveVideoController);
    // Closing the window by hand takes the same path as quitLiveVideo, so the preview flag is
    // cleared in both cases.
    connect(m_webcamWindow.get(), &WebcamWindow::closing, this, &SkyloomController::videoClosing);
    m_webcamWindow->hide();
    frameKeeper().keep(m_webcamWindow.get(), Settings::WebcamWindowFrame);
    // Status 1 means that the webcam is disabled, and showLiveVideo refuses to open the preview
    // while it is set.
    if (!Settings::WebCamGlobalEnabled.get())
        setWebCamStatus(1);
}

// The start-up check's webcam, alert, quits and log.
class WebcamStartupAdapter final : public WebcamStartupHost
{
public:
    explicit WebcamStartupAdapter(SkyloomController& c) : m_c(c) {}
    void launchLiveVideo() override
    {
        // The launch creates the video controller that the next line uses, so the order matters.
        m_c.launchLiveVideo();
        m_c.liveVideoController->run(false);
    }
    int getWebCamStatus() override { return m_c.getWebCamStatus(); }
    void setWebCamStatus(int status) override { m_c.setWebCamStatus(status); }
    int getWebCamSource() override
    {
        return m_c.liveVideoController ? m_c.liveVideoController->getWebCamSource() : 0;
    }
    void quitLiveVideo() override { m_c.quitLiveVideo(); }
    bool askContinue(const QString& title, const QString& message, const QString& go, const QString& quit) override
    {
        // The buttons are passed as go, then quit, so answer 0 means go on and any other answer
        // counts as quit.
        return m_c.alert(title, message, {go, quit}, false, -1) == 0;
    }
    void terminate() override
    {
        // The delay of 0 lets the start-up check return before the controller terminates. The
        // lambda captures the controller and not this adapter, because the adapter lives on
        // runVideo's stack and is gone by then.
        QTimer::singleShot(0, &m_c, [c = &m_c] { c->terminate(); });
    }
    void quitForRelaunch() override
    {
        // Waits 10000 milliseconds, ten seconds, and then shows the notification before leaving.
        // With the controller as the timer's context, the call is dropped if the controller is
        // destroyed first.
        QTimer::singleShot(10000, &m_c, [c = &m_c] {
            c->displayQuitNotification();
            c->exitImmediately();
        });
    }
    void log(const QString& text) override { m_c.do_log_entry(text); }

private:
    SkyloomController& m_c;
};

void SkyloomController::runVideo()
{
    WebcamStartupAdapter host(*this);
    // The adapter lives just for this call. The check's result is kept in the controller.
    log_webcam_not_found = WebcamStartupCheck::run(host);
}

void SkyloomController::showLiveVideo()
{
    // The rest of the method uses the video controller and the window without testing them, so
    // both are made here if there is none yet.
    if (!liveVideoController)
        launchLiveVideo();
    // The missing camera is reported when there is no source, the status is 0 and the start has
    // finished. During the start the same state raises no alert and the method goes on.
    if (liveVideoController->getWebCamSource() == 0 && getWebCamStatus() == 0 && areWeBooted()) {
        alert(keyText("Skyloom was unable to find a camera. If you wish to use a web-cam with Skyloom, please "
                         "ensure a QuickTime compatible camera is plugged in then select it from Skyloom's "
                         "preferences."),
                 Strings::format(QStringLiteral("Also check the camera is not in use by another application, for "
                                                "example iChat. Error number: %d"),
                                 -1),
                 {keyText("OK")}, false);
        // A refused preview is stored as not open, so the setting does not claim a window that
        // never appeared. The disabled webcam below does the same.
        Settings::webcamWinOpen.setStored(QStringLiteral("NO"));
        return;
    }
    if (getWebCamStatus() == 1) {
        alert(keyText("Can't display video preview window as the web-cam is disabled in Skyloom's preferences."),
                 QString(), {keyText("OK")}, false);
        Settings::webcamWinOpen.setStored(QStringLiteral("NO"));
        return;
    }
    // Source 2 is the remote webcam, whose picture is asked for before the window comes up.
    if (liveVideoController->getWebCamSource() == 2)
        forceRemoteWebcamUpdate();
    m_webcamWindow->show();
    m_webcamWindow->raise();
    // The flag, the stored setting and the video controller are told together, after both refusals
    // have been passed, so they agree that the preview is showing.
    showing_video_preview = true;
    Settings::webcamWinOpen.setStored(QStringLiteral("YES"));
    liveVideoController->setPreviewVisible(true);
}

void SkyloomController::quitLiveVideo()
{
    // Just hides the preview; the video controller stays, so picture requests can still be
    // answered afterwards.
    videoClosing();
}

void SkyloomController::videoClosing()
{
    // launchLiveVideo and quitLiveVideo can come here before any window exists, hence the test.
    // The stored setting is left as it is.
    if (m_webcamWindow)
        m_webcamWindow->hide();
    showing_video_preview = false;
}

void SkyloomController::closeWebcamWindow()
{
    // Acts just while the preview is not marked as showing, so a window opened through
    // showLiveVideo stays on screen.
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
    // Movie requests come from the movie thread, so the work is queued to the main thread. Status
    // and video controller are tested inside the lambda, when it runs, because either can change
    // between the request and its turn.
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

// The time-lapse schedule's webcam state and frame request, the newest
// movies and the log. Every method runs on the movie thread: the newest
// paths reach the web pages through the main thread, never waited for.
class MovieHostAdapter final : public MovieHost
{
public:
    explicit MovieHostAdapter(SkyloomController& c) : m_c(c) {}
    int getWebCamStatus() override { return m_c.getWebCamStatus(); }
    bool nightTimeForVideo() override { return m_c.nightTimeForVideo(); }
    void getMovieVideoFrame() override { m_c.getMovieVideoFrame(); }
    void movieReady(const QString& path) override
    {
        // The path is copied into the lambda, since the movie thread does not wait and its string
        // may be gone when the call runs. The controller's pointer is captured directly for the
        // same reason, not the adapter's own.
        QMetaObject::invokeMethod(&m_c, [c = &m_c, path] { c->movieReady(path); }, Qt::QueuedConnection);
    }
    void dailyMovieReady(const QString& path) override
    {
        QMetaObject::invokeMethod(&m_c, [c = &m_c, path] { c->dailyMovieReady(path); }, Qt::QueuedConnection);
    }
    void log(const QString& text) override { UserLog::post(text); }

private:
    SkyloomController& m_c;
};

void SkyloomController::makeDailyMovieController()
{
    // Both the start-up step and the worker factory call this, in either order; the first call
    // makes the controller and later ones change nothing.
    if (m_dailyMovie)
        return;
    // The movie controller owns its host adapter, which refers back to this controller, so it must
    // not be used after this controller is gone.
    m_dailyMovie = std::make_shared<DailyMovieController>(std::make_unique<MovieHostAdapter>(*this));
    m_dailyMovie->initWithController();
}

int SkyloomController::getWebCamFrameCount() const
{
    // Counts 0 frames until the movie controller has been made.
    return m_dailyMovie ? m_dailyMovie->getWebCamFrameCount() : 0;
}
