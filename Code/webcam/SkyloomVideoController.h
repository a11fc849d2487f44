#pragma once
#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QObject>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>

#include "webcam/CameraSource.h"
#include "webcam/WebcamAdjustments.h"
#include "webcam/WebcamNight.h"
#include "webcam/WebcamOverlay.h"

class TimeBaseTimer;

// What the webcam needs of the rest of the program. The controller fills it
// in; every entry is called on the main thread.
struct WebcamHooks
{
    // WebcamStatus: 0 failed, 1 disabled, 2 running (kept by the controller).
    std::function<int()> getWebCamStatus;
    std::function<void(int status)> setWebCamStatus;
    // The user has the webcam window shown.
    std::function<bool()> getWebCamVisible;
    std::function<bool()> areWeBooted;
    // needWebCam320, needWebCam640, needWebCam800, needWebCam1280 of the custom
    // web pages thread; empty: none.
    std::function<std::array<bool, 4>()> needWebCamSizes;
    // The weather lines' values; the compass text for `windUnits`.
    std::function<OverlayWeather(int windUnits)> overlayWeather;
    // getCurrentDateAsString.
    std::function<QString()> currentDateString;
    // Today's local sun times (sunRiseLocal, sunSetLocal).
    std::function<WebcamNight::SunTimes()> sunTimes;
    // Opens the camera of an identifier; empty: QtCameraSource::open.
    CameraOpener openCamera;
    // Seconds of a monotonic clock (frame spacing); empty: the system's.
    std::function<double()> monotonic;
};

// The webcam: takes its picture from the USB camera, a local picture file or
// the remote picture that the fetcher stores, writes the sized pictures with
// their overlay into the web work folder on request, and keeps the night
// flags. Lives on the main thread; camera frames arrive on the camera's own
// thread, and the movie request may come from any thread (it is handed to the
// main thread without waiting).
class SkyloomVideoController : public QObject
{
    Q_OBJECT
public:
    // The picture boxes of webCamSizeMenu (0-6).
    static QSize sizeBox(int index);
    // The request flags.
    enum Request { SimpleWeb = 1, CustomWeb = 2, Movie = 4 };

    explicit SkyloomVideoController(WebcamHooks hooks, QObject* parent = nullptr);
    ~SkyloomVideoController() override;

    // ---- Capture and set-up.
    void run(bool flag = false);
    void removeCaptureDevice();
    void reconfigure(bool flag = false);
    void doPlay();
    void doStop();
    int getWebCamSource();
    bool hasCaptureSession() const { return m_camera != nullptr; }
    bool captureRunning() const;

    // ---- Requests (saveToDiskForMovie from any thread).
    void saveToDiskForSimpleWeb();
    void saveToDiskForCustomWeb();
    void saveToDiskForMovie();

    // ---- Pictures.
    QImage getImage();
    QByteArray getAsJPEG(int x_res, int y_res, bool wantOverlay, qint64 maxSize = 0);
    bool saveFile(const QByteArray& data, const QString& name);
    void forceReloadFromDiskForLocalFile();

    // The camera's frame callback (capture thread).
    void captureOutput(const QImage& frame);
    void saveTimerExpired();
    void updatePreview();

    // ---- Overlay and night.
    void setOverlayAttributes();
    void doAddOverlay(QImage& picture);
    OverlaySettings overlaySettings() const;
    void processNightTime();
    bool nightTime() const { return m_nighttime.load(); }
    bool nightTimeForVideo() const { return m_darkForVideo.load(); }

    // ---- The window's side.
    void setPreviewVisible(bool flag);
    // The window is about to close: the capture stops unless a picture waits.
    void windowWillClose();
    void windowWillResize();
    bool previewStopped() const { return previewStop; }
    WebcamAdjustments adjustments() const { return m_adjustments; }
    // The camera settings panel: stores every value and applies it from the
    // next picture.
    void setAdjustment(const WebcamAdjustments& values);

    // ---- State for the status window and tests.
    int sourceError() const { return m_sourceError; }
    int waitFrames() const { return m_waitFrames.load(); }
    bool saveRequested() const { return m_saveRequested.load(); }
    int pendingRequests() const { return m_requests; }

Q_SIGNALS:
    // The preview view should redraw (preview tick with the window shown).
    void previewNeedsRedraw();
    void cameraSettingsButtonEnabled(bool enabled);
    void adjustmentsChanged();

private:
    void request(int kind);
    void countDown();
    void do_save();
    QByteArray jpegOf(const QImage& picture, QSize box);
    bool onMainThread() const;
    void armSaveTimer();
    void armPreviewTimer(double seconds);
    double monotonicNow() const;
    int status() const;

    WebcamHooks m_hooks;
    std::unique_ptr<TimeBaseTimer> m_saveTimer;
    std::unique_ptr<TimeBaseTimer> m_previewTimer;

    // Capture.
    std::unique_ptr<CameraSource> m_camera;
    int slSource = 0;
    mutable QMutex m_frameMutex;
    QImage mCurrentImageBuffer;       // the newest frame (under m_frameMutex)
    qint64 m_lastFrameTime = std::numeric_limits<qint64>::min() / 2;  // µs, capture thread only
    QImage oldImageBuffer;            // the frame of the previous picture
    int videoErrorCount = 0;
    std::atomic<int> m_waitFrames{0};
    std::atomic<bool> m_saveRequested{false};
    int m_requests = 0;               // Request flags, main thread
    bool previewStop = true;

    // Pictures.
    int m_sourceError = 0;
    QString localFilePath;
    QDateTime oldFileModTime;
    QImage diskImage;
    QImage m_lastPicture;
    bool resizingInProgress = false;
    bool windowHasBeenResized = false;
    WebcamAdjustments m_adjustments;

    // Overlay.
    OverlaySettings m_overlay;
    int wind_units = 0;

    // Night.
    WebcamNight m_night;
    std::atomic<bool> m_nighttime{false};
    std::atomic<bool> m_darkForVideo{false};
};
