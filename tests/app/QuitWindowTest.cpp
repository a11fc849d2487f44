// The quit window shows the whole of a text set while it is already shown.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/QuitWindow.h"

TEST(QuitWindow, ALongerTextWhileShownIsNotCutOff)
{
    QuitWindow window;
    window.setText(QStringLiteral("Skyloom is quitting..."));
    window.present();
    // The order matters: the window is already laid out for the short text, so this one, 216
    // characters after three repeats, fits only if setText makes room again.
    window.setText(QStringLiteral("Quit check. Shut down will be aborted in 5 seconds (CMD-Q to quit now). ")
                       .repeated(3));
    const QLabel* label = window.findChild<QLabel*>();
    ASSERT_TRUE(label);
    // The height the text needs at the label's present width; a lower label would cut lines off.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // A tall enough label could still reach past the window's edge. The label's geometry is in its
    // parent's coordinates, so this comparison needs it to be a direct child of the window.
    EXPECT_TRUE(window.rect().contains(label->geometry()));
}

#include "support/Screenshots.h"

TEST(Screenshots, QuitWindow)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    QuitWindow window;
    window.setText(QStringLiteral("Skyloom is quitting..."));
    window.present();
    window.setText(QStringLiteral("Quit check. Shut down will be aborted in 5 seconds (CMD-Q to quit now)"));
    EXPECT_FALSE(Screenshots::saveWidget(window, QStringLiteral("QuitWindow")).isEmpty());
}
