#pragma once
// The statistics worker thread: builds the statistics window's reports off
// the main thread. It says hello to the controller (800), answers each
// request 810 + display type (0-7) with the report as RTF (850) and ignores
// 801-803; anything else is logged as unhandled. One request is served at a
// time; later ones wait in its port.
#include "platform/WorkerThread.h"

#include <functional>

class StatsManager;

class StatsReportWorker : public Worker
{
public:
    // `diagnostics` receives the diagnostics-log lines (default: the
    // diagnostics log); called on the worker's thread.
    explicit StatsReportWorker(StatsManager& manager, std::function<void(const QString&)> diagnostics = {});

    // The report of a display type as RTF: the "Statistics as of" line and
    // the report, as getStatsString(text, type) builds it.
    static QByteArray reportAsRtf(StatsManager& manager, int displayType);

protected:
    void threadMethod() override;
    void handlePortMessage(const PortMessage& message) override;

private:
    void diag(const QString& text) const;

    StatsManager& myStatsManager;
    std::function<void(const QString&)> m_diag;
};
