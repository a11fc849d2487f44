/*
 * Carries out the quit steps by reaching through the controller to the part concerned, or to a
 * shared instance for the dock icon and data sharing. The order of the steps is the caller's
 * affair; each method does one step and keeps no record of it. Parts held by the controller may
 * not exist yet when the program quits early, so each is tested first and an absent one counts as
 * already finished.
 */
#include "app/QuitStepsAdapter.h"

#include "app/CustomGaugesHost.h"
#include "app/CustomGraphsHost.h"
#include "app/CustomTextWindowsHost.h"
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "history/Aux_UI.h"
#include "plugins/AppPlugInManager.h"
#include "remote/BonjourSharingController.h"
#include "station/StationPlugInManager.h"
#include "synthetic/SyntheticChannelManager.h"
#include "upkeep/BackupThread.h"
#include "webcam/DailyMovieController.h"
#include "webcam/SkyloomVideoController.h"
#include "publishing/Journal.h"

void QuitStepsAdapter::quitJournal()
{
    // The local shared pointer keeps the journal alive until save returns, even if the controller
    // lets go of it meanwhile.
    if (const std::shared_ptr<Journal> j = m_c.journalNow())
        j->save();
}

void QuitStepsAdapter::resetDockIcon() { Aux_UI::sharedInstance().reset_dock_icon(); }

void QuitStepsAdapter::stopDataSharing() { BonjourSharingController::sharedInstance().weAreQuitting(); }

void QuitStepsAdapter::shutDownCustomGraphs()
{
    // The host owns no shutdown of its own here: the step goes to its manager, as it does for
    // gauges and text windows.
    if (m_c.m_customGraphs)
        m_c.m_customGraphs->manager()->shutDown();
}

void QuitStepsAdapter::shutDownCustomGauges()
{
    if (m_c.m_customGauges)
        m_c.m_customGauges->manager()->shutDown();
}

void QuitStepsAdapter::shutDownCustomTextWindows()
{
    if (m_c.m_customTextWindows)
        m_c.m_customTextWindows->manager()->shutDown();
}

void QuitStepsAdapter::tidyDailyMovies()
{
    if (m_c.m_dailyMovie)
        m_c.m_dailyMovie->tidyUpTempFiles();
}

void QuitStepsAdapter::releaseCamera()
{
    if (m_c.liveVideoController)
        m_c.liveVideoController->removeCaptureDevice();
}

// The plug-in host, the driver host and the synthetic channels exist from
// their own start-up step on; before it there is nothing to quit.
void QuitStepsAdapter::quitPlugIns()
{
    if (m_c.m_appPlugIns)
        m_c.m_appPlugIns->quitPlugIns();
}

void QuitStepsAdapter::quitStationDriverHost()
{
    if (m_c.m_stationHost)
        m_c.m_stationHost->performQuit();
}

void QuitStepsAdapter::syntheticChannelsPerformQuit()
{
    if (m_c.m_synth)
        m_c.m_synth->performQuit();
}

bool QuitStepsAdapter::backupRunning()
{
    const BackupThread* t = m_c.backupThread();
    // No backup thread reads as not running. The four state queries below follow the same rule, so
    // a quit that never had a backup thread sees false from all five.
    return t && t->isBackupRunning();
}

bool QuitStepsAdapter::backupFailed()
{
    const BackupThread* t = m_c.backupThread();
    return t && t->lastBackupFailed();
}

bool QuitStepsAdapter::restoreRunning()
{
    const BackupThread* t = m_c.backupThread();
    return t && t->isRestoreRunning();
}

bool QuitStepsAdapter::backupMailPending()
{
    const BackupThread* t = m_c.backupThread();
    return t && t->failureMailPending();
}

bool QuitStepsAdapter::restoreFailed()
{
    const BackupThread* t = m_c.backupThread();
    return t && t->lastRestoreFailed();
}
