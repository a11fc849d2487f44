// The controller's FTP uploads: the two upload workers and the queue call
// every producer uses, the FTP account sheet, the simple web site and its
// worker, the extra web files and the web directory sheet.
#include "app/SkyloomController.h"

#include "app/SkyloomControllerPrivate.h"
#include "app/PortTargetsAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "app/TimeBaseTargetsAdapter.h"
#include "platform/WorkerThread.h"
#include "prefs/MyPrefsController.h"
#include "publishing/AuxCustomWebController.h"
#include "publishing/AuxCustomWebDetails.h"
#include "publishing/CustomWebPagesThread.h"
#include "publishing/FTPDetailsController.h"
#include "publishing/FTPThread.h"
#include "publishing/SimpleWebGen.h"
#include "publishing/SimpleWebPagesThread.h"
#include "publishing/webDirectoryDialog.h"

using ControllerText::keyText;

// The publishing sheets and windows, each empty until it is first needed. auxList is built on a
// reference to the object in aux, so it is declared after it and destroyed before it.
struct PublishingWindows
{
    std::unique_ptr<FTPDetailsController> ftpDetails;
    std::unique_ptr<AuxCustomWebController> aux;
    std::unique_ptr<AuxCustomWebListWindow> auxList;
    std::unique_ptr<webDirectoryDialog> webDirectory;
};

namespace {

// The one password lookup behind both the upload workers and the account sheet. An empty optional
// is passed on as it is, so callers must be ready for no password.
std::optional<QString> ftpPassword(bool customWeb)
{
    return customWeb ? MyPrefsController::CustomWebGetFTPPasswordString() : MyPrefsController::getFTPPasswordString();
}

// What an upload worker asks of the controller (on the worker's thread). The
// controller outlives its workers.
class FTPHostAdapter final : public FTPHost
{
public:
    explicit FTPHostAdapter(SkyloomController& c) : m_controller(c) {}
    // Only kind 1 selects the custom web password; 0 or any other number gets the ordinary FTP
    // one.
    std::optional<QString> password(int kind) const override { return ftpPassword(kind == 1); }
    QString simpleWebPath() const override { return SimpleWebGen::getWebPath(); }
    void setFTPFail(bool failed) const override { m_controller.setFTPFail(failed); }
    bool sendEmail(const QString& subject, const QString& body, const QString& address) const override
    {
        return m_controller.sendEmail(subject, body, address);
    }

private:
    SkyloomController& m_controller;
};

// The account sheet's keyring and the preferences window that stores it. The
// controller outlives the sheet.
class FTPAccountHostAdapter final : public FTPAccountHost
{
public:
    explicit FTPAccountHostAdapter(SkyloomController& c) : m_controller(c) {}
    std::optional<QString> password(bool customWeb) const override { return ftpPassword(customWeb); }
    void setFTPPrefs(const QString& user, const QString& password, const QString& url, QWidget* sheet) const override
    {
        // Without a preferences window the entered account is not passed on, and the sheet is not
        // told.
        if (MyPrefsController* prefs = m_controller.prefsController())
            prefs->setFTPPrefs(user, password, url, sheet);
    }

private:
    SkyloomController& m_controller;
};

// The extra web files go to the custom web pages thread, when there is one.
class AuxFileQueueAdapter final : public AuxFileQueue
{
public:
    explicit AuxFileQueueAdapter(SkyloomController& c) : m_controller(c) {}
    bool addAuxFile(const QString& path, bool ftp) override
    {
        CustomWebPagesThread* pages = m_controller.getCustomWebPagesThread();
        // False when there is no custom web pages thread; otherwise the thread's own answer.
        return pages && pages->addAuxFile(path, ftp);
    }

private:
    SkyloomController& m_controller;
};

// The web directory sheet sends with the controller's mail.
class DirectoryMail final : public WebDirectoryMail
{
public:
    explicit DirectoryMail(SkyloomController& c) : m_controller(c) {}
    bool sendEmail(const QString& subject, const QString& body, const QString& address) override
    {
        return m_controller.sendEmail(subject, body, address);
    }

private:
    SkyloomController& m_controller;
};

// Gives back a factory, not a worker. The number is captured by value because the factory runs
// after this function has returned, and the controller arrives as its argument. The thread has its
// host and number before it is handed over.
SkyloomController::WorkerFactory ftpWorker(int which)
{
    return [which](SkyloomController& c) -> std::unique_ptr<Worker> {
        auto thread = std::make_unique<FTPThread>();
        thread->setup(std::make_unique<FTPHostAdapter>(c), which);
        return thread;
    };
}

} // namespace

void SkyloomController::installFTP()
{
    // Made first, because the sheet and window methods below use m_publishingWindows without a
    // check.
    m_publishingWindows = std::make_shared<PublishingWindows>();
    // Number 0 goes with FTP1 and 1 with FTP2; getFTPThread() relies on the same pairing.
    registerWorker(WorkerRole::FTP1, ftpWorker(0));
    registerWorker(WorkerRole::FTP2, ftpWorker(1));
    // The simple web site's worker runs the periodic check.
    registerWorker(WorkerRole::SimpleWebPages, [](SkyloomController& c) -> std::unique_ptr<Worker> {
        // The worker runs the shared generator, the same one that simpleWebGenerateNow() and the
        // state queries use, but gets a pages host of its own.
        return std::make_unique<SimpleWebPagesThread>(SimpleWebGen::sharedInstance(), c.makeWebPagesHost());
    });
}

void PortTargetsAdapter::ftpThis(const QString& path, int kind)
{
    m_c.ftpThis(path, kind);
}

void StartUpStepsAdapter::showFTPDetails(bool customWeb, QWidget* parent)
{
    m_c.getFTPDetailsController()->showDetails(parent, customWeb);
}

// The simple web site's generator gets what the pages need.
void StartUpStepsAdapter::setUpSimpleWebGen()
{
    // This host belongs to the shared generator; the worker's factory makes a separate one for the
    // worker.
    SimpleWebGen::sharedInstance().setHost(m_c.makeWebPagesHost());
}

void TimeBaseTargetsAdapter::doWebGenAndUpload()
{
    SimpleWebGen::sharedInstance().doWebGenAndUpload();
}

void StartUpStepsAdapter::launchAuxCustomWebController()
{
    // Started while still held locally, so on the first launch getAuxCustomWebController() gives
    // null until start() has returned. This has to run before the list window is made, because
    // that window is built on the controller stored here.
    auto aux = std::make_unique<AuxCustomWebController>(std::make_unique<AuxFileQueueAdapter>(m_c));
    aux->start();
    m_c.m_publishingWindows->aux = std::move(aux);
}

// ---------------------------------------------------------------------------
// The upload workers

FTPThread* SkyloomController::getFTPThread(int n) const
{
    // Without this check any number but 0 would reach the second worker, for example 2.
    if (n != 0 && n != 1)
        return nullptr;
    // Null when the role has no worker at the moment, so every caller checks the result.
    return qobject_cast<FTPThread*>(worker(n == 0 ? WorkerRole::FTP1 : WorkerRole::FTP2));
}

// Queues a file with one of the two workers. kFTPUploadCustomWebThread2 only picks the route: the
// file goes to the second worker under the plain kFTPUploadCustomWeb kind. Every other kind goes
// to the first worker unchanged. If the chosen worker is absent the file is not queued, and the
// caller gets no sign of it.
void SkyloomController::ftpThis(const QString& path, int kind)
{
    if (kind == kFTPUploadCustomWebThread2) {
        if (FTPThread* second = getFTPThread(1))
            second->add(path, kFTPUploadCustomWeb);
        return;
    }
    if (FTPThread* first = getFTPThread(0))
        first->add(path, kind);
}

int SkyloomController::ftpThreadStatus(int n) const
{
    const FTPThread* t = getFTPThread(n);
    // A separate code tells a missing worker from one that has a status to report. The queries
    // below have no such code: they answer 0 or false for a missing worker, just as they can for
    // an idle one.
    return t ? t->status() : kFTPNoSuchWorker;
}

int SkyloomController::ftpQueueSize(int n) const
{
    const FTPThread* t = getFTPThread(n);
    return t ? t->queueSize() : 0;
}

quint64 SkyloomController::ftpBytesSent(int n) const
{
    const FTPThread* t = getFTPThread(n);
    return t ? t->bytesSent() : 0;
}

bool SkyloomController::ftpOverdriven(int n) const
{
    const FTPThread* t = getFTPThread(n);
    return t && t->overdriven();
}

// ---------------------------------------------------------------------------
// The simple web site

int SkyloomController::simpleWebState() const { return SimpleWebGen::sharedInstance().currentState(); }

QDateTime SkyloomController::simpleWebLastRunDate() const { return SimpleWebGen::sharedInstance().lastRunDate(); }

// Runs the generator at the user's request: with upload it calls uploadNow(), without it
// checkForWebUpload(). The state and last run date can be read from the shared generator
// afterwards.
void SkyloomController::simpleWebGenerateNow(bool upload)
{
    // On the simple web pages thread, so it never overlaps a periodic run
    // while the main thread is needed for the pictures.
    auto run = [upload] {
        // The flag is captured by value, since a posted job can run after this method has
        // returned.
        SimpleWebGen& gen = SimpleWebGen::sharedInstance();
        if (upload)
            gen.uploadNow();
        else
            gen.checkForWebUpload(false);
    };
    // With no worker there is nothing to post to, so the job runs at once on the caller's thread
    // and the call returns when it is done.
    if (auto* thread = qobject_cast<SimpleWebPagesThread*>(worker(WorkerRole::SimpleWebPages)))
        thread->post(run);
    else
        run();
}

// ---------------------------------------------------------------------------
// Sheets and windows

FTPDetailsController* SkyloomController::getFTPDetailsController()
{
    // Made on first use and kept, so the menu and start-up paths share one sheet. The pointer
    // handed out stays owned by m_publishingWindows.
    if (!m_publishingWindows->ftpDetails) {
        m_publishingWindows->ftpDetails =
            std::make_unique<FTPDetailsController>(std::make_unique<FTPAccountHostAdapter>(*this));
    }
    return m_publishingWindows->ftpDetails.get();
}

AuxCustomWebController* SkyloomController::getAuxCustomWebController() const
{
    // Null until launchAuxCustomWebController() has run.
    return m_publishingWindows->aux.get();
}

QWidget* SkyloomController::showAuxCustomWebList()
{
    PublishingWindows& w = *m_publishingWindows;
    // The list window cannot be built without the controller behind it, so the caller gets null
    // and nothing is shown.
    if (!w.aux)
        return nullptr;
    if (!w.auxList)
        w.auxList = std::make_unique<AuxCustomWebListWindow>(*w.aux);
    // Refreshed on each call, not only when the window is made, because a kept window may hold an
    // older list.
    w.auxList->kickCustomWebAuxBrowser();
    w.auxList->show();
    w.auxList->raise();
    return w.auxList.get();
}

webDirectoryDialog* SkyloomController::getWebDirectoryDialog()
{
    // The log entry is written only when the dialog is first made; later calls return the same
    // dialog. Showing it is left to the caller.
    if (!m_publishingWindows->webDirectory) {
        do_log_entry(keyText("Loading Web Directory Dialog"));
        m_publishingWindows->webDirectory = std::make_unique<webDirectoryDialog>(std::make_unique<DirectoryMail>(*this));
    }
    return m_publishingWindows->webDirectory.get();
}
