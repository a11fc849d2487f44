/*
 * Passes the climate reports' requests to the controller, queueing log entries and calling the
 * rest directly.
 */
#include "app/NOAAHostAdapter.h"

#include "app/SkyloomController.h"
#include "platform/ThreadMessageId.h"

#include <QMetaObject>

void NOAAHostAdapter::userLog(const QString& text)
{
    SkyloomController* c = &m_controller;
    // The lambda holds its own copy of the text, so the caller's string may go before the entry is
    // written.
    QMetaObject::invokeMethod(c, [c, text] { c->do_log_entry(text); }, Qt::QueuedConnection);
}

bool NOAAHostAdapter::ready() const { return m_controller.IsSkyloomReady(); }

void NOAAHostAdapter::requestString(int reportType) { m_controller.requestNOAAString(reportType); }

void NOAAHostAdapter::requestProcessing(int msgid)
{
    // An id other than these two is ignored.
    if (msgid == kNOAASaveMonthly)
        m_controller.requestNOAASaveMonthly();
    else if (msgid == kNOAASaveAnnual)
        m_controller.requestNOAASaveAnnual();
}
