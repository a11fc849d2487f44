// Alerts: the heading, the message and the window's title.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/AlertBox.h"
#include "support/Screenshots.h"

// The title bar names the program; the alert's title stands once, as the
// heading in the box, and its message below it.
TEST(AlertBox, TheWindowTitleNamesTheProgramAndNeverRepeatsTheAlert)
{
    // Two words, a full sentence and a title with a line break all pass through the same checks,
    // so neither length nor a newline may change where the title goes.
    const QString titles[] = {
        QStringLiteral("Really Restore?"),
        QStringLiteral("Data Restored"),
        QStringLiteral("Invalid URL"),
        QStringLiteral("Weather Station Not Found"),
        QStringLiteral("Could not open"),
        QStringLiteral("Skyloom was unable to find a camera. If you wish to use a web-cam with Skyloom, please plug "
                       "in a camera."),
        QStringLiteral("Two\nlines"),
    };
    for (const QString& title : titles) {
        for (AlertBox::Style style : {AlertBox::Style::Informational, AlertBox::Style::Critical}) {
            // show() hands back a box that is still open instead of waiting for an answer, so the
            // test can read its texts and close it with no one there to click.
            QMessageBox* box = AlertBox::show(style, title, QStringLiteral("Details."), {QStringLiteral("OK")}, {});
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Skyloom")) << title.toStdString();
            // The comparison is with the title exactly as passed in, so a heading that was
            // shortened or lost its line break would fail here.
            EXPECT_EQ(box->text(), title);
            EXPECT_EQ(box->informativeText(), QStringLiteral("Details."));
            box->close();
        }
    }
}

TEST(Screenshots, AlertBoxHeadingAndMessage)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    // Unlike the one-word message above, this one has a blank line between two paragraphs and a
    // second button, which gives the picture a fuller layout to show.
    QMessageBox* box = AlertBox::show(
        AlertBox::Style::Critical, QStringLiteral("Really Restore?"),
        QStringLiteral("Restore your Skyloom data from the backup dated 16-Dec-2026 03:00?\n\nIt isn't possible to "
                       "undo this action."),
        {QStringLiteral("OK"), QStringLiteral("No")}, {});
    // The picture is taken of the live widget, so the box must stay open until this returns; an
    // empty result counts as a failure.
    EXPECT_FALSE(Screenshots::saveWidget(*box, QStringLiteral("AlertBox")).isEmpty());
    box->close();
}
