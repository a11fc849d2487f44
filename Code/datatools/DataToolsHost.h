#pragma once
#include "datatools/ExportFormat.h"

#include <QList>
#include <QString>

#include <functional>

class SkyloomDataManager;

// What the export and the data browser ask of the rest of the program. The
// controller fills it; every member may stay empty (then nothing happens, or
// the answer noted).
struct DataToolsHost
{
    // The sample store of location 1 (empty: none yet).
    std::function<SkyloomDataManager*()> store;
    // The export's columns: the station's channels whose current reading is
    // valid, with their names, taken once per export (empty: no columns).
    std::function<QList<ExportFormat::Column>()> columns;
    // Opens the export window (the browser's Export button).
    std::function<void()> showDataExport;
    // Pauses and resumes the weather processes around a save.
    std::function<void(bool log)> stopAll;
    std::function<void(bool log)> runAll;
    // After an edit: the statistics window, the statistics thread's re-read of
    // the month's hourly statistics, and the displays.
    std::function<void()> updateStats;
    std::function<void()> statsThreadUpdate;
    std::function<void(bool stats, bool gauges)> forceRedraw;
    // The station type code of the active driver (31 keeps a daily rain counter).
    std::function<qint64()> hardwareCode;
};
