// The controller's side of imagery: the three archives, the fetcher threads,
// the schedule, the viewer, the desktop picture through the portal, and the
// remote webcam fetcher.
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"

#include <array>

#include "app/TimeBaseManager.h"
#include "imagery/DesktopPicture.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/SkyloomImageViewer.h"
#include "imagery/SkyloomImagery.h"
#include "imagery/SkyloomVideoRemoteFetcherThread.h"
#include "imagery/imageFetcherThread.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "store/SkyloomDataManager.h"

struct ImageryHost
{
    explicit ImageryHost(SkyloomImagery::Hooks hooks) : imagery(std::move(hooks)) {}
    SkyloomImagery imagery;
    std::array<std::unique_ptr<ImageryDataManager>, 3> managers;
    std::unique_ptr<SkyloomImageViewer> viewer;
    std::unique_ptr<DesktopPicture> desktop;
};

SkyloomImagery* SkyloomController::getImagery() const
{
    return m_imagery ? &m_imagery->imagery : nullptr;
}

ImageryDataManager* SkyloomController::getImageryDataManager(int location) const
{
    if (!m_imagery || location < 0 || location > 2)
        return nullptr;
    return m_imagery->managers[size_t(location)].get();
}

SkyloomImageViewer* SkyloomController::getImageViewer() const
{
    return m_imagery ? m_imagery->viewer.get() : nullptr;
}

void SkyloomController::stopImagerySpinner()
{
    if (SkyloomImageViewer* viewer = getImageViewer())
        viewer->stopSpinner();
}

void SkyloomController::showImageViewer()
{
    if (!m_imagery->viewer) {
        SkyloomImageViewer::Hooks v;
        v.getScrollIndex = [this] { return getScrollIndex(); };
        v.getDateAtIndexAsString = [this](qint64 index) {
            SkyloomDataManager* store = get_SLdatamanager(0);
            return store ? store->getDateAtIndexAsString(index) : QString();
        };
        v.getImageryDataManager = [this](int location) { return getImageryDataManager(location); };
        v.setImageryAnimationTimer = [](double seconds) {
            TimeBaseManager::sharedInstance().setImageryAnimationTimer(seconds);
        };
        v.stopImageryAnimationTimer = [] { TimeBaseManager::sharedInstance().stopImageryAnimationTimer(); };
        m_imagery->viewer = std::make_unique<SkyloomImageViewer>(std::move(v));
        // The spinner turns until the shown channel's index is built.
        if (ImageryDataManager* manager = getImageryDataManager(SkyloomImagery::imageryLocation());
            manager && manager->initted())
            m_imagery->viewer->stopSpinner();
    }
    Defaults::sharedInstance().setObject(QStringLiteral("YES"), QStringLiteral("ImageViewerWinOpen"));
    m_imagery->viewer->show();
    m_imagery->viewer->raise();
    m_imagery->viewer->activateWindow();
    m_imagery->viewer->forceRedraw();
    m_imagery->viewer->startAnimationOnWindowOpen();
}

void SkyloomController::forceRemoteWebcamUpdate()
{
    if (auto* fetcher = qobject_cast<SkyloomVideoRemoteFetcherThread*>(worker(WorkerRole::RemoteWebcam)))
        fetcher->forceUpdate();
}

void SkyloomController::installImageryHooks()
{
    SkyloomImagery::Hooks i;
    i.getIFThreadPort = [this](int location) { return getIFThreadPort(location); };
    i.getMainThreadPort = [this] { return getMainThreadPort(); };
    i.getImageryDataManager = [this](int location) { return getImageryDataManager(location); };
    i.forceRedraw = [this] {
        if (SkyloomImageViewer* viewer = getImageViewer())
            viewer->forceRedraw();
    };
    i.SetDesktopPicture = [this](const QString& path) {
        if (!m_imagery->desktop)
            m_imagery->desktop = std::make_unique<DesktopPicture>();
        m_imagery->desktop->SetDesktopPicture(path);
    };
    m_imagery = std::make_shared<ImageryHost>(std::move(i));

    for (WorkerRole role : {WorkerRole::ImageFetcher1, WorkerRole::ImageFetcher2, WorkerRole::ImageFetcher3})
        registerWorker(role, [](SkyloomController&) -> std::unique_ptr<Worker> {
            return std::make_unique<imageFetcherThread>();
        });
    registerWorker(WorkerRole::RemoteWebcam, [this](SkyloomController&) -> std::unique_ptr<Worker> {
        SkyloomVideoRemoteFetcherThread::Hooks r;
        // Read on the fetcher's thread: the webcam side answers from any thread.
        r.getWebCamVisible = [this] { return m_hooks.getWebCamVisible && m_hooks.getWebCamVisible(); };
        r.pictureReady = [this](bool written) {
            if (m_hooks.remoteWebcamPictureReady)
                m_hooks.remoteWebcamPictureReady(written);
        };
        return std::make_unique<SkyloomVideoRemoteFetcherThread>(std::move(r));
    });

    SkyloomHooks& h = m_hooks;
    h.makeImageryStores = [this, previous = h.makeImageryStores] {
        if (previous)
            previous();
        SkyloomDataManager* store = get_SLdatamanager(0);
        const QString folder = store ? store->getCorePath() : Paths::locationFolder();
        for (int location = 0; location < 3; ++location) {
            auto manager = std::make_unique<ImageryDataManager>(location, folder);
            manager->stopImagerySpinner = [this] { stopImagerySpinner(); };
            m_imagery->managers[size_t(location)] = std::move(manager);
        }
    };
    h.initImageryTimers = [this] { m_imagery->imagery.initImageryTimers(); };
    h.imageryIsReady = [this](const QByteArray& data, int location) {
        m_imagery->imagery.imageryIsReady(data, location);
    };
    h.imageryForceRedraw = [this] {
        if (SkyloomImageViewer* viewer = getImageViewer())
            viewer->forceRedraw();
    };
    h.animationUpdate = [this] {
        if (SkyloomImageViewer* viewer = getImageViewer())
            viewer->animationUpdate();
    };
    h.reopenWindow = [this, previous = h.reopenWindow](const QString& key) {
        if (key == QLatin1String("ImageViewerWinOpen"))
            showImageViewer();
        else if (previous)
            previous(key);
    };
}
