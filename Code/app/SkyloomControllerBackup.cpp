// The controller's side of backup and restore, the weather facts and the
// maintenance sheet: the backup worker's factory and start-up steps, the windows, the
// fact picker behind the WEATHERFACT$ tag.
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "app/ControllerAnswersAdapter.h"
#include "app/MinuteWorkAdapter.h"
#include "app/StartUpStepsAdapter.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include "platform/Paths.h"
#include "store/SkyloomDataManager.h"
#include "upkeep/Backup.h"
#include "upkeep/BackupThread.h"
#include "upkeep/PeriodicMaintenancePane.h"
#include "upkeep/WeatherFacts.h"
#include "upkeep/WeatherFactsManager.h"

namespace {

// The controller as the backup window's host: the backup thread and the
// weather processes.
class BackupWindowHostAdapter final : public BackupWindowHost
{
public:
    explicit BackupWindowHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    void backupNow() override
    {
        if (BackupThread* t = m_controller.backupThread())
            t->doBackupNow();
    }
    void setThreadRunning(bool running) override
    {
        if (BackupThread* t = m_controller.backupThread())
            running ? t->start() : t->stop();
    }
    void stopAll(bool log) override { m_controller.stopAll(log); }
    void runAll(bool log) override { m_controller.runAll(log); }
    void doRestoreNow(const QString& path) override
    {
        if (BackupThread* t = m_controller.backupThread())
            t->doRestoreNow(path);
    }
    void quitNoSave() override { m_controller.quitNoSave(); }

private:
    SkyloomController& m_controller;
};

// The controller as the weather facts editor's host: its user log, and the
// picker that reads the list again.
class WeatherFactsHostAdapter final : public WeatherFactsHost
{
public:
    WeatherFactsHostAdapter(SkyloomController& controller, std::shared_ptr<WeatherFacts> facts)
        : m_controller(controller), m_facts(std::move(facts))
    {
    }

    void log(const QString& text) override { m_controller.do_log_entry(text); }
    void factsChanged() override { m_facts->reload(); }

private:
    SkyloomController& m_controller;
    std::shared_ptr<WeatherFacts> m_facts;
};

// The controller as the backup worker's host: the store's lock and the user log.
class BackupHostAdapter final : public BackupHost
{
public:
    explicit BackupHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    // Files the store writes are read under its lock. The store is made after
    // the backup worker starts, and not at all in the safe mode.
    void underStoreLock(const std::function<void()>& work) override
    {
        SkyloomDataManager* store = m_controller.get_SLdatamanager(0);
        if (!store) {
            work();
            return;
        }
        store->lock().lock();
        work();
        store->lock().unlock();
    }
    void log(const QString& text) override { m_controller.do_log_entry(text); }
    void logAndWait(const QString& text) override
    {
        SkyloomController* c = &m_controller;
        if (QThread::currentThread() == c->thread())
            c->do_log_entry(text);
        else
            QMetaObject::invokeMethod(c, [c, text] { c->do_log_entry(text); }, Qt::BlockingQueuedConnection);
    }

private:
    SkyloomController& m_controller;
};

} // namespace

BackupThread* SkyloomController::backupThread() const
{
    return qobject_cast<BackupThread*>(worker(WorkerRole::Backup));
}

void SkyloomController::showBackupWindow()
{
    if (!m_backupWindow) {
        m_backupWindow = std::make_shared<Backup>(std::make_unique<BackupWindowHostAdapter>(*this));
        if (BackupThread* t = backupThread())
            m_backupWindow->connectThread(t);
    } else {
        m_backupWindow->selectedFromMenu();
    }
    m_backupWindow->show();
    m_backupWindow->raise();
    m_backupWindow->activateWindow();
}

QWidget* SkyloomController::backupWindow() const
{
    return m_backupWindow.get();
}

QWidget* SkyloomController::weatherFactsEditor() const
{
    return m_factsEditor.get();
}

void SkyloomController::showWeatherFactsEditor()
{
    makeWeatherFactsEditor();
    m_factsEditor->show();
    m_factsEditor->raise();
    m_factsEditor->activateWindow();
}

void SkyloomController::makeWeatherFactsEditor()
{
    if (m_factsEditor)
        return;
    if (!m_weatherFacts)
        m_weatherFacts = std::make_shared<WeatherFacts>();
    do_log_entry(ControllerText::keyText("Loading Weather Facts Editor"));
    m_factsEditor =
        std::make_shared<WeatherFactsManager>(std::make_unique<WeatherFactsHostAdapter>(*this, m_weatherFacts));
}

void SkyloomController::showMaintenanceDetails(QWidget* parent)
{
    if (!m_maintenancePane)
        m_maintenancePane = std::make_shared<PeriodicMaintenancePane>();
    m_maintenancePane->showDetails(parent);
}

void SkyloomController::installBackup()
{
    registerWorker(WorkerRole::Backup, [this](SkyloomController&) -> std::unique_ptr<Worker> {
        auto worker = std::make_unique<BackupThread>(std::make_unique<BackupHostAdapter>(*this));
        if (m_backupWindow)
            m_backupWindow->connectThread(worker.get());
        return worker;
    });
}

void StartUpStepsAdapter::launchWeatherFacts()
{
    if (!m_c.m_weatherFacts)
        m_c.m_weatherFacts = std::make_shared<WeatherFacts>();
    // The store tells a first launch by the data folder it has to make.
    if (QFileInfo::exists(Paths::dataFolder()))
        m_c.makeWeatherFactsEditor();
}

QString ControllerAnswersAdapter::currentWeatherFact()
{
    return m_c.m_weatherFacts ? m_c.m_weatherFacts->currentWeatherFact() : QString();
}

void MinuteWorkAdapter::generateNewFact()
{
    if (m_c.m_weatherFacts)
        m_c.m_weatherFacts->generateNewFact();
}

void StartUpStepsAdapter::launchMaintenanceDetails()
{
    if (!m_c.m_maintenancePane)
        m_c.m_maintenancePane = std::make_shared<PeriodicMaintenancePane>();
}
