/*
 * Passes the upkeep tasks' log lines to the controller and their folder check to its store, if
 * present.
 */
#include "app/UpkeepHostAdapter.h"

#include "app/SkyloomController.h"
#include "store/SkyloomDataManager.h"

void UpkeepHostAdapter::userLog(const QString& text) { m_controller.do_log_entry(text); }

void UpkeepHostAdapter::ensureDataFolder()
{
    if (SkyloomDataManager* store = m_controller.get_SLdatamanager(0))
        store->check_Skyloom_data_directory();
}
