// The simple web pages thread's runs show in the preferences window.
#include <gtest/gtest.h>

#include <QPushButton>

#include <thread>

#include "app/threads/ThreadsTestSupport.h"
#include "prefs/MyPrefsController.h"
#include "publishing/SimpleWebGen.h"

namespace {

struct SimpleWebSpinner : ::testing::Test, ControllerFixture
{
    ~SimpleWebSpinner() override { SimpleWebGen::sharedInstance().setHost({}); }
};

TEST_F(SimpleWebSpinner, ARunOnThePagesThreadShowsInThePreferencesOnTheMainThread)
{
    controller->hooks().launchPrefs();
    controller->hooks().setUpSimpleWebGen();
    auto* test = controller->prefsController()->findChild<QPushButton*>(QStringLiteral("webTestButton"));
    ASSERT_NE(test, nullptr);
    const auto report = SimpleWebGen::sharedInstance().host().prefsGenerating;
    ASSERT_TRUE(report);
    std::thread([&] { report(true); }).join();
    EXPECT_NE(test->text(), QStringLiteral("Creating..."));  // queued, not drawn from the thread
    ASSERT_TRUE(waitFor([&] { return test->text() == QStringLiteral("Creating..."); }));
    EXPECT_FALSE(test->isEnabled());
    std::thread([&] { report(false); }).join();
    ASSERT_TRUE(waitFor([&] { return test->text() == QStringLiteral("Test Web Pages Locally"); }));
}

} // namespace
