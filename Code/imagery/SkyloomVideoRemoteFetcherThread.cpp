/*
 * Downloads one picture address again and again, stores the result as a TIFF file and tells the
 * host whether that file was written. The thread body makes the timer; each firing runs one pass
 * and then arms the next with the wait that pass worked out. Passes read the settings from members
 * that the followers in the constructor refresh. forceUpdate() cuts a wait short by arming the
 * same timer anew.
 */
#include "imagery/SkyloomVideoRemoteFetcherThread.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Timers.h"

SkyloomVideoRemoteFetcherThread::SkyloomVideoRemoteFetcherThread(std::unique_ptr<RemoteWebcamHost> host,
                                                                 PictureDownload::Limits limits)
    : m_host(std::move(host)), m_limits(limits)
{
    // Kept for the passes; a change is handed to the fetcher's own thread.
    SettingsChanges::follow(SettingsGroup::Webcam, this, [this] {
        m_address = Settings::webcamRemoteFileURL.get().trimmed();
        m_remoteSource = Settings::webCamSource.get() == 2 && Settings::WebCamGlobalEnabled.get();
        m_captureRate = Settings::MovieCaptureRateInSeconds.get();
    });
    SettingsChanges::follow(SettingsGroup::Web, this, [this] { m_folder = path(); });
}

SkyloomVideoRemoteFetcherThread::~SkyloomVideoRemoteFetcherThread() = default;

PictureDownload::Limits SkyloomVideoRemoteFetcherThread::webcamLimits()
{
    PictureDownload::Limits limits;
    limits.cap = PictureDownload::kWebcamCap;
    return limits;
}

QString SkyloomVideoRemoteFetcherThread::path()
{
    return Paths::expand(Settings::webPath.get()) + QStringLiteral("/SLWeb/");
}

int SkyloomVideoRemoteFetcherThread::waitSeconds(bool windowShown, qint64 captureRate)
{
    // The 2 for a shown window is raised to 5 by the last line. Hidden, a rate of 0 gives 30, 600
    // gives 300 and 3 gives 5.
    int seconds = 2;
    if (!windowShown)
        seconds = captureRate == 0 ? 30 : int(std::min<qint64>(captureRate, 300));
    return std::max(seconds, 5);
}

void SkyloomVideoRemoteFetcherThread::SkyloomVideoRemoteFetcherThreadMethod()
{
    QDir().mkdir(path());
    m_download = std::make_unique<PictureDownload>(m_limits);
    m_timer = Timers::make();
    armPass(kFirstPassSeconds);
}

void SkyloomVideoRemoteFetcherThread::armPass(double seconds)
{
    // One timer for the next pass: it sleeps until the pass is due.
    m_timer->start(seconds, false, [this] {
        // The next wait starts only when the pass is over, so passes never overlap and a slow
        // download lengthens the cycle.
        run();
        armPass(sleep_time);
    });
}

void SkyloomVideoRemoteFetcherThread::forceUpdate()
{
    if (QThread::currentThread() != thread()) {
        // The timer belongs to the fetcher's thread, so a call from elsewhere is queued there.
        QMetaObject::invokeMethod(this, [this] { forceUpdate(); }, Qt::QueuedConnection);
        return;
    }
    // Before the thread body has run there is no timer; the request is dropped and the first pass
    // comes at its usual time.
    if (m_timer)
        armPass(0.0);
}

void SkyloomVideoRemoteFetcherThread::run()
{
    const QString address = m_address;
    if (m_remoteSource && !address.isEmpty()) {
        if (!m_download)
            m_download = std::make_unique<PictureDownload>(m_limits);
        const PictureDownload::Result result = m_download->download(address);
        QImage picture;
        if (result.ok()) {
            QBuffer buffer;
            buffer.setData(result.data);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // Has to be set before read(), which allocates the picture.
            reader.setAllocationLimit(PictureDownload::kDecodeLimitMiB);
            picture = reader.read();
        }
        const QString file = m_folder + kFileName;
        bool written = false;
        if (!picture.isNull()) {
            QSaveFile out(file);
            // Each step runs only if the one before it succeeded, so a failed encode is never
            // committed.
            written = out.open(QIODevice::WriteOnly) && QImageWriter(&out, "tiff").write(picture) && out.commit();
        }
        if (!written) {
            // Removes the picture of an earlier pass too, so an old one isn't taken for current.
            QFile::remove(file);
            SL_DIAG(QStringLiteral("***Remote webcam image did not load*** %1").arg(result.error));
        }
        // With the source off or no address, neither the file nor the host is touched.
        m_host->pictureReady(written);
    }
    sleep_time = waitSeconds(m_host->getWebCamVisible(), m_captureRate);
}
