// The frame's live parts: the state of the three observation uploads and the
// buttons of the communications tools.
#include "prefs/MyPrefsController.h"

#include "platform/Clock.h"
#include "prefs/UploadStatus.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using UploadStatus::Service;

// Finds the widget by object name and sets its text as a label or as a line edit. A name that is
// not found, or a widget of another kind, is passed over, so the update methods may run whether or
// not the tab with the field exists.
void MyPrefsController::setFieldText(const char* name, const QString& text)
{
    QWidget* w = findChild<QWidget*>(QString::fromLatin1(name));
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* field = qobject_cast<QLineEdit*>(w))
        field->setText(text);
    else
        return;
    // Paints at once instead of waiting for the event loop, so each value shows as soon as it is
    // set.
    w->repaint();
}

// Exactly one of the two buttons is enabled for a given state: Stop is the opposite of Start.
void MyPrefsController::setUploadButtons(const char* start, const char* stop, qint64 state)
{
    const bool startable = UploadStatus::startEnabled(state);
    if (auto* b = findChild<QAbstractButton*>(QString::fromLatin1(start)))
        b->setEnabled(startable);
    if (auto* b = findChild<QAbstractButton*>(QString::fromLatin1(stop)))
        b->setEnabled(!startable);
}

// The state and the two counts are also kept in members, apart from the labels that show them.
// Values with nothing to show yet leave their field's earlier text in place.
void MyPrefsController::updatePrefsWithWundergroundState(qint64 state, qint64 packets_sent, qint64 packets_not_acked,
                                                         qint64 sent, double time_sent, double av_time)
{
    wundergroundState = state;
    wundergroundGoodTxCount = packets_sent;
    wundergroundBadTxCount = packets_not_acked;
    setFieldText("wundergroundGoodTx", QString::number(packets_sent));
    // The check avoids a division by zero. With 200 packets sent and 3 not acknowledged the text
    // is "3 (1.50%)".
    if (packets_sent > 0)
        setFieldText("wundergroundBadTx", QString::asprintf("%lld (%.2f%%)", packets_not_acked,
                                                            double(packets_not_acked) / double(packets_sent) * 100.0));
    // A time of 0 means there was no transmission to measure from. Otherwise the seconds since it
    // are shown: now 1000.0, sent at 987.5 and an average of 0.25 give "12.50 (Av: 0.250)".
    if (time_sent != 0)
        setFieldText("wundergroundTxTime",
                     QString::asprintf("%.2f (Av: %.3f)", Clock::current().now() - time_sent, av_time));
    // A negative count is raised to 0 first, because the conversion to unsigned would turn -1 into
    // an enormous number.
    setFieldText("wundergroundBytesSent", UploadStatus::bytesText(quint64(std::max<qint64>(sent, 0))));
    setFieldText("wundergroundUploadState", UploadStatus::stateText(Service::Wunderground, state));
    setUploadButtons("wundergroundStartButton", "wundergroundStopButton", state);
}

// Acknowledgements are only shown, not kept in a member as the state and the sent count are.
void MyPrefsController::updatePrefsWithCWOPState(qint64 state, qint64 packets_sent, qint64 acks)
{
    CWOPState = state;
    CWOPGoodTxCount = packets_sent;
    setFieldText("CWOPGoodTx", QString::number(packets_sent));
    setFieldText("CWOPAcksTx", QString::number(acks));
    setFieldText("CWOPUploadState", UploadStatus::stateText(Service::CWOP, state));
    setUploadButtons("CWOPStartButton", "CWOPStopButton", state);
}

void MyPrefsController::updatePrefsWithCustomCGIState(qint64 state, qint64 packets_sent, qint64 packets_not_acked,
                                                      qint64 sent, double time_sent, double av_time,
                                                      const QString& url_string)
{
    custom_cgiState = state;
    custom_cgiGoodTxCount = packets_sent;
    custom_cgiBadTxCount = packets_not_acked;
    setFieldText("custom_cgiGoodTx", QString::number(packets_sent));
    if (packets_sent > 0)
        setFieldText("custom_cgiBadTx", QString::number(packets_not_acked));
    if (time_sent != 0)
        setFieldText("custom_cgiTxTime",
                     QString::asprintf("%.2f (Av: %.3f)", Clock::current().now() - time_sent, av_time));
    setFieldText("custom_cgiBytesSent", UploadStatus::bytesText(quint64(std::max<qint64>(sent, 0))));
    // A null string means no address to report and keeps the last one on show; an empty but
    // non-null string clears the field.
    if (!url_string.isNull())
        setFieldText("custom_cgi_URLSent", url_string);
    setFieldText("custom_cgiUploadState", UploadStatus::stateText(Service::CustomCGI, state));
    setUploadButtons("custom_cgiStartButton", "custom_cgiStopButton", state);
}

// Every tool is added to the list, but only the first four get a button here. The list is in the
// order of the calls, and handleCommsToolClick takes its tag as the position in it.
void MyPrefsController::addToCommsToolList(const QString& name, const QImage& image)
{
    if (m_toolAddCount < 4) {
        // The buttons are numbered from 1 and the count starts a step lower: with two tools
        // already added, the third gets commsToolImage3.
        const QString button = QStringLiteral("commsToolImage%1").arg(m_toolAddCount + 1);
        if (auto* b = findChild<QPushButton*>(button)) {
            if (!image.isNull())
                b->setIcon(QIcon(QPixmap::fromImage(image)));
            // Qt takes a single & in a button's text as the mark of a shortcut key, so "Log &
            // Plot" is set as "Log && Plot" to show as written. The tool tip gets the name
            // unchanged.
            b->setText(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
            b->setToolTip(name);
            b->setEnabled(true);
            b->setVisible(true);
            // The section is made visible only once a button in it has a tool.
            if (auto* section = findChild<QWidget*>(QStringLiteral("commsTools")))
                section->setVisible(true);
        }
    }
    m_commsToolList << name;
    ++m_toolAddCount;
}

void MyPrefsController::handleCommsToolClick(int tag)
{
    // A button with no tool behind it does nothing.
    if (tag < 0 || tag >= m_commsToolList.size())
        return;
    m_host.runPlugIn(m_commsToolList.at(tag));
}
