#pragma once
// What the upkeep tasks (the maintenance reminder, the folder upgrade) ask of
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
};
