/*
 * Answers the controller's port messages with calls on a shared report manager: a request id
 * yields a report sent back as UTF-8, and the two save ids rewrite files without a reply. setup
 * must run before messages arrive, since without a manager they are dropped.
 */
#include "stats/NOAACalcThread.h"

#include "platform/ThreadMessageId.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "stats/NOAAManager.h"
#include "stats/StatsReportText.h"

#include <cmath>

void NOAACalcThread::setup(std::shared_ptr<NOAAManager> manager)
{
    myNOAAManager = std::move(manager);
}

void NOAACalcThread::threadMethod() { sendHelloMessage(); }

void NOAACalcThread::sendHelloMessage()
{
    if (sendToController(kNOAAThreadHello))
        return;
    const QString text = QStringLiteral("FATAL: NOAAManagerThread couldn't send hello message.");
    SL_DIAG(text);
    if (myNOAAManager)
        myNOAAManager->host().userLog(text);
}

void NOAACalcThread::handlePortMessage(const PortMessage& message)
{
    if (!myNOAAManager)
        return;
    const int id = message.msgid;
    if (id >= kNOAARequest && id <= kNOAARequestLast) {
        StatsReportText text = StatsReportText::plain();
        const double now = Clock::current().now();
        // The report type is the id's distance from kNOAAThreadHello, so renumbering the request
        // ids would change which report is built.
        myNOAAManager->getStatsString(text, id - kNOAAThreadHello,
                                      QDateTime::fromMSecsSinceEpoch(qint64(std::llround(now * 1000.0))));
        sendToController(kNOAAResult, {text.plainText().toUtf8()});
    } else if (id == kNOAASaveMonthly) {
        myNOAAManager->saveMonthlyAsTextFile();
    } else if (id == kNOAASaveAnnual) {
        myNOAAManager->saveAnnualAsTextFile();
    }
}
