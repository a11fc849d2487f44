#pragma once
#include "datatools/ExportFormat.h"

#include <QList>
#include <QString>

class SkyloomDataManager;

// What the export and the data browser ask of the rest of the program. Each
// default is the answer with nothing behind it: no store, no columns,
// nothing done, station type 0.
class DataToolsHost
{
public:
    virtual ~DataToolsHost() = default;
    // The sample store of location 1 (null: none yet).
    virtual SkyloomDataManager* store() { return nullptr; }
    // The columns an export may have (ExportFormat::columns): the station's
    // channels named as the station names them, whatever they read now.
    virtual QList<ExportFormat::Column> columns() { return {}; }
    // Opens the export window (the browser's Export button).
    virtual void showDataExport() {}
    // The daily export's check (the export window runs it when it loads).
    virtual void manageScheduledExport() {}
    // Pauses and resumes the weather processes around a save.
    virtual void stopAll(bool log) { Q_UNUSED(log); }
    virtual void runAll(bool log) { Q_UNUSED(log); }
    // After an edit: the statistics window, the statistics thread's re-read of
    // the month's hourly statistics, and the displays.
    virtual void updateStats() {}
    virtual void statsThreadUpdate() {}
    virtual void forceRedraw(bool stats, bool gauges)
    {
        Q_UNUSED(stats);
        Q_UNUSED(gauges);
    }
    // The station type code of the active driver (31 keeps a daily rain counter).
    virtual qint64 hardwareCode() { return 0; }
};
