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

// What the webcam needs of the rest of the program, called on the main
// thread. Each default is the answer with nothing behind it: status 0, the
// window hidden, not booted, no sizes wanted, no weather, date or sun
// times; the Qt camera and the system's monotonic clock.
class WebcamHost
{
public:
    virtual ~WebcamHost() = default;
    // WebcamStatus: 0 failed, 1 disabled, 2 running (kept by the controller).
    virtual int getWebCamStatus() { return 0; }
    virtual void setWebCamStatus(int status) { Q_UNUSED(status); }
    // The user has the webcam window shown.
    virtual bool getWebCamVisible() { return false; }
    virtual bool areWeBooted() { return false; }
    // needWebCam320, needWebCam640, needWebCam800, needWebCam1280 of the
    // custom web pages thread.
    virtual std::array<bool, 4> needWebCamSizes() { return {}; }
    // The weather lines' values; the compass text for `windUnits`.
    virtual OverlayWeather overlayWeather(int windUnits)
    {
        Q_UNUSED(windUnits);
        return {};
    }
    // getCurrentDateAsString.
    virtual QString currentDateString() { return {}; }
    // Today's local sun times (sunRiseLocal, sunSetLocal).
    virtual WebcamNight::SunTimes sunTimes() { return {}; }
    // Opens the camera whose identifier is `id`; null when no such camera is
    // listed or it cannot be opened.
    virtual std::unique_ptr<CameraSource> openCamera(const QString& id);
    // Seconds of a monotonic clock (frame spacing).
    virtual double monotonic();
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

    // The webcam owns its host.
    explicit SkyloomVideoController(std::unique_ptr<WebcamHost> host, QObject* parent = nullptr);
    ~SkyloomVideoController() override;

    // ---- Capture and set-up.
    void run(bool flag = false);
    void removeCaptureDevice();
    void reconfigure(bool flag = false);
    void doPlay();
    void doStop();
    // webCamSource, kept.
    int getWebCamSource() const;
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
    // Reads the overlay settings again (they also follow their group).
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
    // The Webcam group's settings that the ticks use.
    void readWebcamSettings();
    void request(int kind);
    void countDown();
    void do_save();
    QByteArray jpegOf(const QImage& picture, QSize box);
    bool onMainThread() const;
    void armSaveTimer();
    void armPreviewTimer(double seconds);
    double monotonicNow() const;
    int status() const;
    // Reads the local picture file into diskImage; a picture that did not
    // decode whole leaves the previous one there.
    void readLocalFile();

    std::unique_ptr<WebcamHost> m_host;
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
    QString m_missingCameraLogged;  // the chosen camera last said to be missing
    std::atomic<int> m_waitFrames{0};
    std::atomic<bool> m_saveRequested{false};
    int m_requests = 0;               // Request flags, main thread
    bool previewStop = true;

    // Pictures.
    int m_sourceError = 0;
    QString localFilePath;
    QDateTime oldFileModTime;
    QImage diskImage;
    // The local file held a picture that did not decode whole, and the log
    // has said so; cleared by the next whole picture.
    bool m_cutPictureLogged = false;
    QImage m_lastPicture;
    bool resizingInProgress = false;
    bool windowHasBeenResized = false;
    WebcamAdjustments m_adjustments;

    // Overlay.
    OverlaySettings m_overlay;
    int wind_units = 0;

    // Night.
    bool m_disableAtNight = false;
    WebcamNight m_night;
    std::atomic<bool> m_nighttime{false};
    std::atomic<bool> m_darkForVideo{false};
};
