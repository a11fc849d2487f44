#pragma once
// What the upkeep tasks (the maintenance reminder, the folder upgrade, the
// update check) ask of
// the program. The defaults answer as a program without that part: no user
// log, no store to make the data folder.
#include <QString>

class UpkeepHost
{
public:
    virtual ~UpkeepHost() = default;
    // A user-log entry (the controller's do_log_entry:).
    virtual void userLog(const QString&) {}
    // Makes sure the data folder exists (the store's check_Skyloom_data_directory).
    virtual void ensureDataFolder() {}
    // Tells the user that a check they asked for found no update (the
    // controller's showNoUpdatesWindow); false when there is no such window.
    virtual bool showNoUpdatesWindow() { return false; }
};
