// Alerts: the heading, the message and the window's title.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/AlertBox.h"

TEST(AlertBox, TheWindowTitleNeverRepeatsAWholeMessage)
{
    const QString longTitle = QStringLiteral(
        "Skyloom was unable to find a camera. If you wish to use a web-cam with Skyloom, please plug in a camera.");
    struct Case
    {
        QString title, windowTitle;
    };
    const Case cases[] = {
        {QStringLiteral("Invalid URL"), QStringLiteral("Invalid URL")},
        {longTitle, QStringLiteral("Skyloom")},
        {QStringLiteral("Saved. See the log."), QStringLiteral("Skyloom")},
        {QStringLiteral("Two\nlines"), QStringLiteral("Skyloom")},
    };
    for (const Case& c : cases) {
        QMessageBox* box = AlertBox::show(AlertBox::Style::Informational, c.title, QStringLiteral("Details."),
                                          {QStringLiteral("OK")}, {});
        EXPECT_EQ(box->windowTitle(), c.windowTitle) << c.title.toStdString();
        EXPECT_EQ(box->text(), c.title);  // the title is the box's heading, once
        EXPECT_EQ(box->informativeText(), QStringLiteral("Details."));
        box->close();
    }
}
