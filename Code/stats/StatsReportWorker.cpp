/*
 * Turns port messages into statistics reports on the worker's own thread. threadMethod announces
 * the worker to the controller; after that handlePortMessage decodes each message id, has
 * reportAsRtf build the requested report in a temporary document and sends the bytes back. A
 * failed hello and unknown ids go to diag.
 */
#include "stats/StatsReportWorker.h"

#include "platform/ThreadMessageId.h"
#include "platform/Diagnostics.h"
#include "stats/StatsManager.h"
#include "stats/StatsRtf.h"

#include <QTextDocument>

StatsReportWorker::StatsReportWorker(StatsManager& manager, std::function<void(const QString&)> diagnostics)
    : myStatsManager(manager), m_diag(std::move(diagnostics))
{
}

void StatsReportWorker::diag(const QString& text) const
{
    if (m_diag)
        m_diag(text);
    else
        SL_DIAG(text);
}

QByteArray StatsReportWorker::reportAsRtf(StatsManager& manager, int displayType)
{
    QTextDocument document;
    {
        // The inner block ends the writer's life before the document is converted below.
        StatsReportText text(&document, StatsReportText::Numbers::Local);
        manager.getStatsString(text, displayType);
    }
    return StatsRtf::fromDocument(document);
}

void StatsReportWorker::threadMethod()
{
    if (!sendToController(kStatsThreadHello))
        diag(QStringLiteral("FATAL: StatsManagerThread couldn't send hello message."));
}

void StatsReportWorker::handlePortMessage(const PortMessage& message)
{
    const int id = message.msgid;
    // The display type is the offset from kStatsRequest, so kStatsRequest + 3 asks for type 3.
    if (id >= kStatsRequest && id <= kStatsRequestLast) {
        // A reply that cannot be delivered (the controller's port is gone)
        // is dropped: nobody is left to show it.
        sendToController(kStatsResult, {reportAsRtf(myStatsManager, id - kStatsRequest)});
        return;
    }
    if (id > kStatsThreadHello && id <= kStatsThreadHello + 3)
        return;
    diag(QStringLiteral("StatsManagerThread: Unhandled port message."));
}
