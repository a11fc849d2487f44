/*
 * Runs the webcam from a USB camera, a local picture file or a stored remote picture, and writes
 * its JPEGs into the web work folder. A save request sets a flag on the main thread and starts a
 * countdown; camera frames or, for the other two sources, preview ticks count it down, and the
 * next save tick writes the files. getImage supplies the picture and records the source error that
 * the overlay then reads, so it has to run before the overlay is drawn. The newest camera frame
 * passes between threads under a mutex, the countdown and save flag as atomics.
 */
#include "webcam/SkyloomVideoController.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <cmath>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/Timers.h"
#include "platform/UserLog.h"
#include "webcam/QtCameraSource.h"
#include "webcam/WebcamFiles.h"

namespace {

Defaults& defaults()
{
    return Defaults::sharedInstance();
}

// A save waits for this many accepted frames or preview ticks. At 100000 µs spacing the camera
// needs at least 1.1 s from the first to the twelfth frame; a file source ticking every 2 s needs
// 22 to 24 s.
constexpr int kWaitFrames = 12;
constexpr qint64 kFrameSpacingUs = 100000;
constexpr int kSameFrameLimit = 200;

} // namespace

// An index outside the table gives the smallest box, so a bad stored setting still yields a usable
// size: 3 gives 800 x 600, while 7 or -1 gives 320 x 240.
QSize SkyloomVideoController::sizeBox(int index)
{
    static const QSize boxes[] = {{320, 240},   {640, 480},   {768, 576},  {800, 600},
                                  {1280, 960},  {1280, 1024}, {1600, 1200}};
    if (index < 0 || index >= int(std::size(boxes)))
        return boxes[0];
    return boxes[index];
}

std::unique_ptr<CameraSource> WebcamHost::openCamera(const QString& id) { return QtCameraSource::open(id); }

double WebcamHost::monotonic()
{
    // The static is set up once, at the first call, so the clock starts near zero there. Only
    // differences between two readings mean anything.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1e9;
}

SkyloomVideoController::SkyloomVideoController(std::unique_ptr<WebcamHost> host, QObject* parent)
    : QObject(parent), m_host(std::move(host))
{
    WebcamOverlay::warmFonts();
    // The ticks read these kept values; a change reaches them through the
    // group's change signal, on this (the main) thread.
    SettingsChanges::follow(SettingsGroup::Webcam, this, [this] { readWebcamSettings(); });
    // The wind units belong to another settings group than the webcam values, so they need a
    // follower of their own.
    SettingsChanges::follow(SettingsGroup::Units, this,
                            [this] { wind_units = int(Settings::winddirectionUnitsMenu.get()); });
}

void SkyloomVideoController::readWebcamSettings()
{
    slSource = int(Settings::webCamSource.get());
    localFilePath = Settings::webcamLocalFilePath.get();
    m_disableAtNight = Settings::WebCamDisableAtNight.get();
    setOverlayAttributes();
}

SkyloomVideoController::~SkyloomVideoController()
{
    if (m_saveTimer)
        m_saveTimer->stop();
    if (m_previewTimer)
        m_previewTimer->stop();
    if (m_camera) {
        // The handler captures this object, so it is taken off before the camera is stopped and
        // destroyed.
        m_camera->setFrameHandler({});
        m_camera->stop();
    }
}

bool SkyloomVideoController::onMainThread() const
{
    // Compares with the thread this object lives in, which is the main thread as long as the
    // object is not moved to another.
    return QThread::currentThread() == thread();
}

int SkyloomVideoController::status() const
{
    return m_host->getWebCamStatus();
}

double SkyloomVideoController::monotonicNow() const { return m_host->monotonic(); }

// ---------------------------------------------------------------------------
// Set-up

void SkyloomVideoController::armSaveTimer()
{
    if (!m_saveTimer)
        m_saveTimer = Timers::make();
    m_saveTimer->start(0.5, false, [this] { saveTimerExpired(); });
}

void SkyloomVideoController::armPreviewTimer(double seconds)
{
    if (!m_previewTimer)
        m_previewTimer = Timers::make();
    m_previewTimer->start(seconds, false, [this] { updatePreview(); });
}

// Sets up the chosen source and opens the camera without starting it; doPlay starts it when the
// window or a request needs it. Both timers are armed before the early returns, so the ticks go on
// even when the webcam is switched off or has no camera.
void SkyloomVideoController::run(bool)
{
    // Stays true through the early returns below, so no redraw is signalled until a source has
    // been set up.
    previewStop = true;
    armSaveTimer();
    armPreviewTimer(0.2);
    setOverlayAttributes();
    m_adjustments = WebcamAdjustments::fromSettings();
    Q_EMIT adjustmentsChanged();
    if (!Settings::WebCamGlobalEnabled.get())
        return;
    if (slSource != 0) {
        Q_EMIT cameraSettingsButtonEnabled(false);
        m_host->setWebCamStatus(2);
    } else {
        Q_EMIT cameraSettingsButtonEnabled(true);
        // The old camera is let go before the next is opened, since both may be the same device.
        if (m_camera) {
            m_camera->setFrameHandler({});
            m_camera.reset();
        }
        const QString id = Settings::mySavedCamID.get();
        m_camera = id.isEmpty() ? nullptr : m_host->openCamera(id);
        if (!m_camera) {
            // No camera chosen yet is no error. A chosen camera that is
            // missing is said once, not at each set-up that follows (a
            // change of settings runs the set-up twice).
            if (!id.isEmpty() && id != m_missingCameraLogged) {
                UserLog::post(Strings::get(QStringLiteral("Camera not found")));
                m_missingCameraLogged = id;
            }
            m_host->setWebCamStatus(0);
            SL_DIAG(id.isEmpty() ? QStringLiteral("SkyloomVideoController: no camera chosen")
                                 : QStringLiteral("SkyloomVideoController: Failed to open selected camera"));
            return;
        }
        m_missingCameraLogged.clear();
        m_camera->setFrameHandler([this](const QImage& frame) { captureOutput(frame); });
        m_host->setWebCamStatus(2);
    }
    previewStop = false;
}

void SkyloomVideoController::removeCaptureDevice()
{
    if (m_camera) {
        m_camera->setFrameHandler({});
        m_camera->stop();
        m_camera.reset();
    }
    // The status falls to 0 only when the camera is the current source; a file or remote source
    // keeps its status while a leftover camera is released.
    if (getWebCamSource() == 0) {
        m_host->setWebCamStatus(0);
        SL_DIAG(QStringLiteral("SkyloomVideoController: USB camera released."));
    }
}

void SkyloomVideoController::reconfigure(bool)
{
    // The order matters: the release may set the status to 0, and run then sets it for the new
    // source. The other way round the new camera would be removed at once.
    removeCaptureDevice();
    run(false);
}

void SkyloomVideoController::doPlay()
{
    if (m_camera && !m_camera->isActive())
        m_camera->start();
}

void SkyloomVideoController::doStop()
{
    if (m_camera && m_camera->isActive())
        m_camera->stop();
}

bool SkyloomVideoController::captureRunning() const
{
    return m_camera && m_camera->isActive();
}

int SkyloomVideoController::getWebCamSource() const
{
    return slSource;
}

// ---------------------------------------------------------------------------
// Requests and the save tick

void SkyloomVideoController::saveToDiskForSimpleWeb() { request(SimpleWeb); }
void SkyloomVideoController::saveToDiskForCustomWeb() { request(CustomWeb); }
void SkyloomVideoController::saveToDiskForMovie() { request(Movie); }

void SkyloomVideoController::request(int kind)
{
    if (!onMainThread()) {
        // Handed to the main thread; the caller never waits.
        QMetaObject::invokeMethod(this, [this, kind] { request(kind); }, Qt::QueuedConnection);
        return;
    }
    // Flags add up, so a movie request and a web request made close together are served by one
    // save. They are a plain int because only the main thread touches them.
    m_requests |= kind;
    // With the window hidden the camera may be standing still, and without frames the countdown
    // would never end. do_save stops it again.
    if (!m_host->getWebCamVisible())
        doPlay();
    // A request during a countdown joins it.
    int idle = 0;
    // Starts the countdown only from 0. With 5 frames left the exchange fails and the 5 stay, so
    // repeated requests cannot put a save off for ever.
    m_waitFrames.compare_exchange_strong(idle, kWaitFrames);
}

// Takes one step off a running countdown and does nothing at 0. The capture thread or the main
// thread may call it, while a request may start the countdown at the same moment.
void SkyloomVideoController::countDown()
{
    int left = m_waitFrames.load();
    // A failed exchange loads the current value into left and tries again, so no step is lost and
    // the count does not go below 0.
    while (left > 0 && !m_waitFrames.compare_exchange_weak(left, left - 1)) {
    }
    // left holds the value before the step, so 1 means that this very call reached 0; just one
    // caller raises the flag for each countdown.
    if (left == 1)
        m_saveRequested = true;
}

void SkyloomVideoController::captureOutput(const QImage& frame)
{
    // Compared in whole microseconds, so that frames 0.1 s apart on a
    // floating-point clock are not dropped for a rounding error.
    const qint64 now = std::llround(monotonicNow() * 1e6);
    // The last time starts far below zero, so the first frame passes even though the clock itself
    // starts near 0. A dropped frame does not move the last time, so the spacing is measured
    // between accepted frames.
    if (now - m_lastFrameTime < kFrameSpacingUs)
        return;
    m_lastFrameTime = now;
    // The frame to be saved must not change.
    if (m_saveRequested.load())
        return;
    QImage previous;
    {
        QMutexLocker lock(&m_frameMutex);
        previous = std::exchange(mCurrentImageBuffer, frame);
    }
    previous = QImage();  // released after the lock
    countDown();
}

void SkyloomVideoController::saveTimerExpired()
{
    // Armed again first, so the ticks go on whatever the save does.
    armSaveTimer();
    if (m_saveRequested.load()) {
        do_save();
        // Cleared only after the save: until then captureOutput leaves the frame buffer alone.
        m_saveRequested = false;
    }
}

void SkyloomVideoController::updatePreview()
{
    // A resize lasts until the next preview tick; up to then getImage repeats the last file or
    // remote picture and the overlay is left out.
    resizingInProgress = false;
    const bool visible = m_host->getWebCamVisible();
    if (slSource == 1 || slSource == 2)
        armPreviewTimer(2.0);
    else
        armPreviewTimer(previewStop || !visible ? 1.0 : 0.2);
    if (visible && !previewStop)
        Q_EMIT previewNeedsRedraw();
    // These sources deliver no frames, so the tick counts in their place, whether or not the
    // window is shown.
    if (slSource == 1 || slSource == 2)
        countDown();
}

QByteArray SkyloomVideoController::jpegOf(const QImage& source, QSize box)
{
    if (source.isNull()) {
        SL_DIAG(QStringLiteral("SkyloomVideoController:getAsJPEG image1 is 0."));
        SL_DIAG(QStringLiteral("SkyloomVideoController:getAsJPEG image is 0."));
        SL_DIAG(QStringLiteral("SkyloomVideoController:getAsJPEG imageData is 0."));
        return {};
    }
    // The smaller ratio makes the whole picture fit the box with its shape kept, and small
    // pictures are enlarged. A 1280 x 720 source in a 640 x 480 box has ratios 0.667 and 0.5, so
    // it becomes 640 x 360.
    const double factor =
        std::min(double(box.height()) / source.height(), double(box.width()) / source.width());
    QImage picture;
    if (factor == 1.0)
        picture = source.convertToFormat(QImage::Format_RGB32);
    else
        picture = source.scaled(std::max(1, int(std::lround(source.width() * factor))),
                                std::max(1, int(std::lround(source.height() * factor))), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    // Drawn after scaling, so the text is not scaled along with the picture.
    doAddOverlay(picture);
    QByteArray data = WebcamFiles::jpeg(picture, 90);
    if (data.isEmpty())
        SL_DIAG(QStringLiteral("SkyloomVideoController:getAsJPEG imageData is 0."));
    return data;
}

QByteArray SkyloomVideoController::getAsJPEG(int x_res, int y_res, bool wantOverlay, qint64)
{
    const QImage picture = getImage();
    if (!wantOverlay) {
        // doAddOverlay reads the member settings, so they are changed for this one call and put
        // back afterwards. This relies on running on the main thread, where nothing else reads
        // them in between.
        const OverlaySettings keep = m_overlay;
        m_overlay.weather = m_overlay.time = false;
        m_overlay.header.clear();
        QByteArray data = jpegOf(picture, QSize(x_res, y_res));
        m_overlay = keep;
        return data;
    }
    return jpegOf(picture, QSize(x_res, y_res));
}

bool SkyloomVideoController::saveFile(const QByteArray& data, const QString& name)
{
    const QString folder = WebcamFiles::webWorkFolder() + QLatin1Char('/');
    switch (WebcamFiles::save(folder, name, data)) {
    case WebcamFiles::SaveResult::Saved:
        return true;
    case WebcamFiles::SaveResult::FolderFailed:
        UserLog::post(Strings::format(
            QStringLiteral("***Error*** Couldn't make directory for web-cam file. Path was: %@"), folder));
        return false;
    case WebcamFiles::SaveResult::WriteFailed:
        UserLog::post(Strings::format(
            QStringLiteral("***Error*** Couldn't write temporary web-cam file. File was: %@"), folder + name));
        return false;
    }
    return false;
}

void SkyloomVideoController::do_save()
{
    const QSize box = sizeBox(int(Settings::webCamSizeMenu.get()));
    if (!m_requests)
        return;
    // One picture of the frame serves every file of this save; the files of
    // one box share their JPEG.
    const QImage picture = getImage();
    QByteArray ofBox;
    auto boxJpeg = [&] {
        // Encoded at the first use only. An empty result is not remembered as a failure, so the
        // next file tries again.
        if (ofBox.isEmpty())
            ofBox = jpegOf(picture, box);
        return ofBox;
    };
    if (m_requests & Movie) {
        const QByteArray data = boxJpeg();
        if (!data.isEmpty())
            saveFile(data, QStringLiteral("webcamForPicture.jpg"));
        // The flag goes even when encoding or writing failed; a lost picture waits for the next
        // request.
        m_requests &= ~Movie;
    }
    if (m_requests & (SimpleWeb | CustomWeb)) {
        const QByteArray data = boxJpeg();
        if (!data.isEmpty())
            saveFile(data, QStringLiteral("webcam.jpg"));
        if (m_requests & CustomWeb) {
            static const QSize boxes[4] = {{320, 240}, {640, 480}, {800, 600}, {1280, 1024}};
            // The four answers stand in the order of boxes, so need[2] asks for 800 x 600, written
            // as webcam800.jpg.
            const std::array<bool, 4> need = m_host->needWebCamSizes();
            for (size_t i = 0; i < 4; ++i) {
                if (!need[i])
                    continue;
                // A size equal to the chosen box reuses its JPEG; the others are scaled from the
                // same picture, not from that JPEG.
                const QByteArray sized = boxes[i] == box ? boxJpeg() : jpegOf(picture, boxes[i]);
                if (!sized.isEmpty())
                    saveFile(sized, QStringLiteral("webcam%1.jpg").arg(boxes[i].width()));
            }
        }
        m_requests &= ~(SimpleWeb | CustomWeb);
    }
    // Ends the capture that request started for a hidden window; a visible one keeps its preview
    // running.
    if (!m_host->getWebCamVisible())
        doStop();
}

// ---------------------------------------------------------------------------
// The current picture

QImage SkyloomVideoController::getImage()
{
    if (slSource == 0) {
        QImage frame;
        {
            QMutexLocker lock(&m_frameMutex);
            frame = mCurrentImageBuffer;
        }
        if (frame.isNull()) {
            m_sourceError = 0;
            return {};
        }
        // Copies of one QImage share their cache key, so an equal key means that no new frame has
        // come since the last call. After more than 200 such repeats in a row the placeholder
        // replaces the frozen picture, and one new frame sets the count back to 0.
        if (!oldImageBuffer.isNull() && frame.cacheKey() == oldImageBuffer.cacheKey()) {
            if (++videoErrorCount > kSameFrameLimit) {
                m_sourceError = 1;
                return WebcamFiles::placeholder();
            }
        } else {
            videoErrorCount = 0;
        }
        oldImageBuffer = frame;
        m_sourceError = 0;
        return m_adjustments.apply(frame);
    }
    if (slSource != 1 && slSource != 2)
        return {};
    if (resizingInProgress)
        return m_lastPicture;
    QImage picture;
    const bool disabled = status() == 1;
    if (slSource == 1) {
        // Only a regular file is read (a FIFO or a device would block or
        // flood the main thread), and at most 64 MiB of it.
        const QDateTime modified = WebcamFiles::regularFileModified(localFilePath);
        if (!modified.isValid()) {
            diskImage = QImage();
            oldFileModTime = QDateTime();
        } else {
            // The file is decoded again only for a later time, after a resize or when the kept
            // time was cleared; otherwise diskImage serves.
            if (!oldFileModTime.isValid() || modified > oldFileModTime || windowHasBeenResized) {
                windowHasBeenResized = false;
                oldFileModTime = modified;
                if (!disabled)
                    readLocalFile();
            }
            if (!disabled)
                picture = diskImage.copy();
        }
    } else if (!disabled) {
        picture = WebcamFiles::readPicture(WebcamFiles::webWorkFolder() + QStringLiteral("/RemoteWebcamImage.tif"));
    }
    // A disabled webcam also arrives here with a null picture, so it gets the placeholder and
    // error 2 (local file) or 3 (remote).
    if (picture.isNull()) {
        m_sourceError = slSource == 1 ? 2 : 3;
        picture = WebcamFiles::placeholder();
    } else {
        m_sourceError = 0;
    }
    m_lastPicture = picture;
    return picture;
}

void SkyloomVideoController::readLocalFile()
{
    QByteArray data;
    if (WebcamFiles::readRegularFile(localFilePath, &data) != WebcamFiles::ReadResult::Read) {
        diskImage = QImage();
        return;
    }
    QImage picture = WebcamFiles::decodeBounded(data);
    if (!picture.isNull()) {
        diskImage = std::move(picture);
        m_cutPictureLogged = false;
        return;
    }
    // A camera still writing the file leaves it cut short: the previous
    // picture stays, and the file is read again at the next call, whatever
    // its time says (the rest may have come within the same tick of the
    // file system's clock).
    oldFileModTime = QDateTime();
    if (!m_cutPictureLogged) {
        m_cutPictureLogged = true;
        UserLog::post(Strings::format(
            QStringLiteral("Webcam: the picture in %@ could not be read whole; the previous picture is kept."),
            localFilePath));
    }
}

void SkyloomVideoController::forceReloadFromDiskForLocalFile()
{
    // An invalid time makes the next getImage read the file even if its time has not changed.
    oldFileModTime = QDateTime();
}

// ---------------------------------------------------------------------------
// Overlay and night

void SkyloomVideoController::setOverlayAttributes()
{
    m_overlay.weather = Settings::WebCamOverlayWeather.get();
    m_overlay.time = Settings::WebCamOverlayTime.get();
    m_overlay.deltas = Settings::SLoverlayDeltasCB.get();
    m_overlay.header = Settings::overlayHeaderText.get();
}

OverlaySettings SkyloomVideoController::overlaySettings() const
{
    // Works on a copy: the stored settings are joined with the state of this moment. The source
    // error is that of the latest getImage call.
    OverlaySettings s = m_overlay;
    s.windUnits = wind_units;
    s.sourceError = m_sourceError;
    s.disabled = status() == 1;
    s.resizing = resizingInProgress;
    return s;
}

void SkyloomVideoController::doAddOverlay(QImage& picture)
{
    const OverlaySettings s = overlaySettings();
    if (s.resizing)
        return;
    OverlayWeather weather;
    // The host is asked for weather only when it will be shown and the source has no error, so a
    // placeholder gets no current readings.
    if (s.weather && s.sourceError < 1)
        weather = m_host->overlayWeather(wind_units);
    const QString date = s.time ? m_host->currentDateString() : QString();
    WebcamOverlay::drawInto(picture, s, weather, date);
}

void SkyloomVideoController::processNightTime()
{
    // Before the program has booted both night flags keep their values.
    if (!m_host->areWeBooted())
        return;
    const WebcamNight::SunTimes sun = m_host->sunTimes();
    m_night.process(Clock::current().nowAsDate().toLocalTime(), sun, status(), m_disableAtNight,
                    [](const QString& text) { UserLog::post(text); });
    // Copied into atomics, so other threads can read the results without touching m_night.
    m_nighttime = m_night.nightTime();
    m_darkForVideo = m_night.nightTimeForVideo();
}

// ---------------------------------------------------------------------------
// The window's side

void SkyloomVideoController::setPreviewVisible(bool flag)
{
    if (flag && getWebCamSource() == 0)
        doPlay();
    else
        doStop();
}

void SkyloomVideoController::windowWillClose()
{
    // A running countdown or a waiting save still needs the camera, so it goes on here and do_save
    // stops it once the window is hidden.
    if (m_waitFrames.load() < 1 && !m_saveRequested.load())
        doStop();
}

void SkyloomVideoController::windowWillResize()
{
    resizingInProgress = true;
    windowHasBeenResized = true;
}

void SkyloomVideoController::setAdjustment(const WebcamAdjustments& values)
{
    // Takes effect at the next camera picture; the stored values are what run reads back at the
    // next set-up.
    m_adjustments = values;
    Defaults& d = defaults();
    QVariantMap keys;
    keys.insert(Settings::WebCamEnableCameraAdjustments.key(), values.enabled ? 1 : 0);
    keys.insert(Settings::WebCamBrightness.key(), values.brightness);
    keys.insert(Settings::WebCamContrast.key(), values.contrast);
    keys.insert(Settings::WebCamSaturation.key(), values.saturation);
    keys.insert(Settings::WebCamExposure.key(), values.exposure);
    keys.insert(Settings::WebCamNoiseLevel.key(), values.noiseLevel);
    keys.insert(Settings::WebCamSharpness.key(), values.sharpness);
    d.setObjects(keys);
    Q_EMIT adjustmentsChanged();
}
