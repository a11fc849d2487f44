/*
 * Drives blocking alert boxes from inside their own event loop: each test schedules a button
 * press, then opens the alert, and the press lets the call return. The quitting path runs in a
 * child process, because it ends the process it runs in.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "app/CriticalAlert.h"

namespace {

// Presses the button labelled `label` in the next modal message box.
void pressSoon(const QString& label, QString* seenTitle = nullptr, QString* seenDefault = nullptr)
{
    // The timer fires only once an event loop runs, which here is the alert's own, so pressSoon
    // must come before the blocking call. The pointers are copied, so the strings behind them must
    // outlive the alert.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (seenTitle)
            *seenTitle = box->windowTitle() + "|" + box->text() + "|" + box->informativeText();
        if (seenDefault && box->defaultButton())
            *seenDefault = box->defaultButton()->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == label) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << label.toStdString();
        // Without this the alert would stay open and the test would hang instead of failing.
        box->reject();
    });
}

} // namespace

TEST(CriticalAlert, AskReturnsThePressedButton)
{
    QString seen, defaultButton;
    pressSoon("OK", &seen, &defaultButton);
    EXPECT_EQ(CriticalAlert::ask("Driver error", "The station stopped answering"), CriticalAlert::Button::OK);
    EXPECT_EQ(seen, "Skyloom|Driver error|The station stopped answering");
    EXPECT_EQ(defaultButton, "OK");

    pressSoon("Quit");
    EXPECT_EQ(CriticalAlert::ask("Driver error", "again"), CriticalAlert::Button::Quit);
}

TEST(CriticalAlert, OkReturnsAndQuitEndsTheProcessAtOnce)
{
    bool notified = false;
    CriticalAlert::setQuitNotifier([&] { notified = true; });
    pressSoon("OK");
    performCriticalAlertWithQuit({"Driver error", "Keep going"});
    EXPECT_FALSE(notified);
    CriticalAlert::setQuitNotifier(nullptr);

    // In this style the child starts the test again from the top, so the OK part above runs there
    // too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CriticalAlert::setQuitNotifier([] { std::fputs("quit notification\n", stderr); });
            pressSoon("Quit");
            performCriticalAlertWithQuit({"Driver error", "Stop now"});
            std::fputs("returned\n", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "quit notification");
}
