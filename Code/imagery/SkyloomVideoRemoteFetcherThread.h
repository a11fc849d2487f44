#pragma once
// The remote webcam fetcher: while the webcam's source is the remote address
// (webCamSource 2, WebCamGlobalEnabled on, webcamRemoteFileURL set), it
// downloads the address and keeps the picture as "RemoteWebcamImage.tif" in
// the web work folder (replaced whole), or removes that file when the
// download or the picture fails, so the webcam shows its placeholder.
//
// It waits 5 seconds between passes while the webcam window is shown, else
// MovieCaptureRateInSeconds (0 read as 30, at most 300, at least 5), in steps
// of one second; forceUpdate() (any thread) starts the next pass within a
// step.
#include <QString>

#include <atomic>
#include <memory>

#include "imagery/PictureDownload.h"
#include "platform/WorkerThread.h"

class TimeBaseTimer;

// What the webcam side gives the fetcher, called on the fetcher's thread.
// Without it (the defaults) the window reads as hidden and nobody is told.
class RemoteWebcamHost
{
public:
    virtual ~RemoteWebcamHost() = default;
    // getWebCamVisible: the user has the webcam window shown.
    virtual bool getWebCamVisible() { return false; }
    // After each pass: true when a new picture was written, false when the
    // file was removed.
    virtual void pictureReady(bool written) { Q_UNUSED(written); }
};

class SkyloomVideoRemoteFetcherThread : public Worker
{
    Q_OBJECT
public:
    static constexpr double kFirstPassSeconds = 8.0;
    static inline const QString kFileName = QStringLiteral("RemoteWebcamImage.tif");

    // The fetcher owns its host.
    explicit SkyloomVideoRemoteFetcherThread(std::unique_ptr<RemoteWebcamHost> host,
                                             PictureDownload::Limits limits = webcamLimits());
    ~SkyloomVideoRemoteFetcherThread() override;

    static PictureDownload::Limits webcamLimits();
    // The seconds to wait after a pass, with MovieCaptureRateInSeconds.
    static int waitSeconds(bool windowShown, qint64 captureRate);

    // The thread body: makes the web work folder, runs the first pass after
    // kFirstPassSeconds, then waits and passes for ever (on its own timers).
    void SkyloomVideoRemoteFetcherThreadMethod();
    // One pass of the fetch loop.
    void run() override;
    // The next pass at once (any thread).
    void forceUpdate();
    // The web work folder, ending in "/".
    static QString path();

protected:
    void threadMethod() override { SkyloomVideoRemoteFetcherThreadMethod(); }

private:
    void armPass(double seconds);

    std::unique_ptr<RemoteWebcamHost> m_host;
    PictureDownload::Limits m_limits;
    std::unique_ptr<PictureDownload> m_download;
    std::unique_ptr<TimeBaseTimer> m_timer;
    int sleep_time = 0;
    // The settings a pass reads, kept on the fetcher's thread: the Webcam
    // group's and the web work folder (path()) of the Web group's webPath.
    QString m_address;
    bool m_remoteSource = false;
    qint64 m_captureRate = 0;
    QString m_folder;
};
