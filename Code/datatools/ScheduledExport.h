#pragma once
#include "datatools/DataToolsHost.h"

#include <QDate>
#include <QString>

// Writes yesterday's raw and hourly CSV exports once a day into the exports
// folder, year/month/WeatherData and year/month/HourlyData, without the
// export window. A check does nothing within an hour of the previous one, and
// a day whose file exists is not written again.
class ScheduledExport
{
public:
    // The exports folder ("SkyloomExportsPath"; ~/Documents/SkyloomExports
    // when unset), where the daily exports go and the export window's save
    // dialog opens.
    static QString exportsFolder();

    explicit ScheduledExport(DataToolsHost& host);

    // The clock of the checks starts now: the first check can run two minutes
    // later.
    void start();
    // One check (after every stored sample, and when the export window loads).
    void manageScheduledExport();

    // The folder and file of one day's export (tests and the check).
    static QString folderFor(double now, bool raw);
    static QString fileName(const QDate& day, bool raw);

    double oldRunTime() const { return old_run_time; }

private:
    enum class Outcome { Written, Skipped, FolderFailed };
    Outcome writeOne(bool raw, int period, double now);

    DataToolsHost& m_host;   // the caller's; outlives this
    double old_run_time = 0;  // seconds since 1970 of the last check
};
