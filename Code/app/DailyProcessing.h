#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

template <typename T> class Setting;

// Notices the change of calendar month (in UTC) and then clears the rain
// offsets that belong to a new year (`rainAnnualOffset`, in January) and a new
// rain season (`rainSeasonOffset`, in the month after `rainSeasonStartMonth`).
//
// When it last ran is kept in ~/Library/Application Support/SkyloomTemp/
// SkyloomDaily.plist (one key, `lastRunTime`, seconds since 1970), so a month
// change that happened while the program was not running is noticed at the
// next start. Main thread; the controller's minute timer calls run().
class DailyProcessing
{
public:
    struct Hooks
    {
        // A user-log entry (the controller's do_log_entry:, main thread).
        std::function<void(const QString&)> logEntry;
        // Makes sure the data folder exists (the store's check_Skyloom_data_directory).
        std::function<void()> checkDataDirectory;
        // Has the preferences window reload the controls of the offsets.
        std::function<void()> refreshPreferences;
    };

    void initWithController(Hooks hooks);
    // The monthly check.
    void run();
    // The last run from the run file; a missing or unreadable file is written
    // anew with the current time, which is then the answer.
    QDateTime getLastRunDate();
    // Writes the run file with the current time; false when it could not.
    bool setLastRunDate();
    bool sendLogMessage(const QString& text);

    static QString runFilePath();

private:
    void ensureFolder();
    void clearOffset(const Setting<double>& offset);

    Hooks m_hooks;
};
