/*
 * Supplies the default answers that need more than a constant: the time, a modal alert and a
 * channel name.
 */
#include "station/StationHostContext.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/Clock.h"

double StationHostContext::currentTime() { return Clock::current().now(); }

void StationHostContext::criticalAlertWithQuit(const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, title, message);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
    box.exec();
    // exit() only tells the event loop to end, so control still returns to the caller.
    if (box.clickedButton() == quit)
        QCoreApplication::exit(0);
}

QString StationHostContext::syntheticName(ChannelType type)
{
    // Numbered from 1: type 505 gives 505 - 503 + 1 = 3.
    return QStringLiteral("Synthetic channel %1").arg(type - kChannelSynthetic1 + 1);
}
