// The controller's side of imagery: the three archives, the fetcher threads,
// the schedule, the viewer, the desktop picture through the portal, and the
// remote webcam fetcher.
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "app/PortTargetsAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "app/TimeBaseTargetsAdapter.h"

#include <array>

#include "app/TimeBaseManager.h"
#include "imagery/DesktopPicture.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/SkyloomImageViewer.h"
#include "imagery/SkyloomImagery.h"
#include "imagery/SkyloomVideoRemoteFetcherThread.h"
#include "imagery/imageFetcherThread.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "store/SkyloomDataManager.h"

// Joins the image fetchers, archives, viewer and desktop picture to the controller.
// installImagery() makes the shared ImageryHost and registers the worker factories;
// makeImageryStores() then fills in the three archives and initImageryTimers() sets the timers
// going. Arriving data pass through imageryIsReady() to the imagery object, which reaches the
// archives, the ports and the viewer by way of ImageryAdapter. The start-up steps and
// imageryIsReady() use m_imagery without a test, so installImagery() has to come first. The viewer
// is made when it is first shown, and until then getImageViewer() answers null.
struct ImageryHost;

namespace {

// The imagery service's ports, archives, viewer and desktop picture, and the
// archives' index listener.
class ImageryAdapter final : public SkyloomImageryHost, public ImageryIndexListener
{
public:
    // ImageryHost passes itself here while it is still being built, so the constructor may store
    // the reference but must not use it.
    ImageryAdapter(SkyloomController& c, ImageryHost& state) : m_c(c), m_state(state) {}
    PortRef getIFThreadPort(int location) override { return m_c.getIFThreadPort(location); }
    PortRef getMainThreadPort() override { return m_c.getMainThreadPort(); }
    ImageryDataManager* getImageryDataManager(int location) override { return m_c.getImageryDataManager(location); }
    void forceRedraw() override
    {
        if (SkyloomImageViewer* viewer = m_c.getImageViewer())
            viewer->forceRedraw();
    }
    // Defined below ImageryHost, because the body needs that struct's members and only its name is
    // known here.
    void SetDesktopPicture(const QString& path) override;
    void stopImagerySpinner() override { m_c.stopImagerySpinner(); }

private:
    SkyloomController& m_c;
    ImageryHost& m_state;
};

// The viewer's cursor, dates, archives and animation timer.
class ImageViewerAdapter final : public ImageViewerHost
{
public:
    explicit ImageViewerAdapter(SkyloomController& c) : m_c(c) {}
    qint64 getScrollIndex() override { return m_c.getScrollIndex(); }
    std::optional<QString> getDateAtIndexAsString(qint64 index) override
    {
        SkyloomDataManager* store = m_c.get_SLdatamanager(0);
        // Without a store the caller gets an optional that holds an empty string, not an empty
        // optional.
        return store ? store->getDateAtIndexAsString(index) : QString();
    }
    ImageryDataManager* getImageryDataManager(int location) override { return m_c.getImageryDataManager(location); }
    void setImageryAnimationTimer(double seconds) override
    {
        TimeBaseManager::sharedInstance().setImageryAnimationTimer(seconds);
    }
    void stopImageryAnimationTimer() override { TimeBaseManager::sharedInstance().stopImageryAnimationTimer(); }

private:
    SkyloomController& m_c;
};

// The remote webcam fetcher's window state and picture news, read on the
// fetcher's thread: the webcam side answers from any thread.
class RemoteWebcamAdapter final : public RemoteWebcamHost
{
public:
    // Each of these belongs to the fetcher it is made for: the factory in installImagery() moves a
    // new one into the thread object.
    explicit RemoteWebcamAdapter(SkyloomController& c) : m_c(c) {}
    bool getWebCamVisible() override { return m_c.answers().getWebCamVisible(); }

private:
    SkyloomController& m_c;
};

} // namespace

struct ImageryHost
{
    explicit ImageryHost(SkyloomController& c) : adapter(c, *this), viewerAdapter(c), imagery(adapter) {}
    // What the objects below ask of the controller; declared first, so they
    // outlive them.
    ImageryAdapter adapter;
    ImageViewerAdapter viewerAdapter;
    SkyloomImagery imagery;
    // The entries are null until makeImageryStores() has run, so a pointer from
    // getImageryDataManager() needs a test.
    std::array<std::unique_ptr<ImageryDataManager>, 3> managers;
    // Members are destroyed in reverse order, so the viewer goes before the archives it shows.
    std::unique_ptr<SkyloomImageViewer> viewer;
    std::unique_ptr<DesktopPicture> desktop;
};

void ImageryAdapter::SetDesktopPicture(const QString& path)
{
    // Made on the first request, so a program that never sets the desktop picture has no such
    // object.
    if (!m_state.desktop)
        m_state.desktop = std::make_unique<DesktopPicture>();
    m_state.desktop->SetDesktopPicture(path);
}

SkyloomImagery* SkyloomController::getImagery() const
{
    return m_imagery ? &m_imagery->imagery : nullptr;
}

ImageryDataManager* SkyloomController::getImageryDataManager(int location) const
{
    // Locations 0, 1 and 2 are the array's whole range; the test comes before the cast, which
    // would turn -1 into a huge index.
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
        m_imagery->viewer = std::make_unique<SkyloomImageViewer>(m_imagery->viewerAdapter);
        // The spinner turns until the shown channel's index is built.
        if (ImageryDataManager* manager = getImageryDataManager(SkyloomImagery::imageryLocation());
            manager && manager->initted())
            m_imagery->viewer->stopSpinner();
    }
    Settings::ImageViewerWinOpen.setStored(QStringLiteral("YES"));
    m_imagery->viewer->show();
    m_imagery->viewer->raise();
    m_imagery->viewer->activateWindow();
    m_imagery->viewer->forceRedraw();
    m_imagery->viewer->startAnimationOnWindowOpen();
}

void SkyloomController::forceRemoteWebcamUpdate()
{
    // The cast gives null for a missing worker as well as for one of another type, and the request
    // is then dropped.
    if (auto* fetcher = qobject_cast<SkyloomVideoRemoteFetcherThread*>(worker(WorkerRole::RemoteWebcam)))
        fetcher->forceUpdate();
}

void SkyloomController::installImagery()
{
    // A shared pointer takes its deleter here, where ImageryHost is complete, so other code can
    // hold m_imagery knowing only the struct's name.
    m_imagery = std::make_shared<ImageryHost>(*this);

    for (WorkerRole role : {WorkerRole::ImageFetcher1, WorkerRole::ImageFetcher2, WorkerRole::ImageFetcher3})
        registerWorker(role, [](SkyloomController&) -> std::unique_ptr<Worker> {
            return std::make_unique<imageFetcherThread>();
        });
    registerWorker(WorkerRole::RemoteWebcam, [this](SkyloomController&) -> std::unique_ptr<Worker> {
        return std::make_unique<SkyloomVideoRemoteFetcherThread>(std::make_unique<RemoteWebcamAdapter>(*this));
    });
}

void StartUpStepsAdapter::makeImageryStores()
{
    SkyloomDataManager* store = m_c.get_SLdatamanager(0);
    // One folder serves all three archives, which are told apart by their location number. An open
    // store decides the folder, so the pictures go with its data.
    const QString folder = store ? store->getCorePath() : Paths::locationFolder();
    for (int location = 0; location < 3; ++location) {
        auto manager = std::make_unique<ImageryDataManager>(location, folder);
        // The listener is set before the archive is put in the array, so no archive can be fetched
        // from there without one.
        manager->setIndexListener(&m_c.m_imagery->adapter);
        m_c.m_imagery->managers[size_t(location)] = std::move(manager);
    }
}

void StartUpStepsAdapter::initImageryTimers()
{
    m_c.m_imagery->imagery.initImageryTimers();
}

void PortTargetsAdapter::imageryIsReady(const QByteArray& data, int location)
{
    m_c.m_imagery->imagery.imageryIsReady(data, location);
}

void TimeBaseTargetsAdapter::animationUpdate()
{
    if (SkyloomImageViewer* viewer = m_c.getImageViewer())
        viewer->animationUpdate();
}
