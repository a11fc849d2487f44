// The simple web pages thread's runs show in the preferences window.
#include <gtest/gtest.h>

#include <QPushButton>

#include <thread>

#include "app/WebPagesHostAdapter.h"
#include "app/threads/ThreadsTestSupport.h"
#include "prefs/MyPrefsController.h"
#include "publishing/SimpleWebGen.h"

namespace {

struct SimpleWebSpinner : ::testing::Test, ControllerFixture
{
    // The generator is a shared instance that outlives each test, so the host is replaced here,
    // before the base fixture's members are destroyed.
    ~SimpleWebSpinner() override { SimpleWebGen::sharedInstance().setHost({}); }
};

TEST_F(SimpleWebSpinner, ARunOnThePagesThreadShowsInThePreferencesOnTheMainThread)
{
    controller->startUpSteps().launchPrefs();
    controller->startUpSteps().setUpSimpleWebGen();
    auto* test = controller->prefsController()->findChild<QPushButton*>(QStringLiteral("webTestButton"));
    ASSERT_NE(test, nullptr);
    const SimpleWebHost& host = SimpleWebGen::sharedInstance().host();
    // Makes sure the set-up step installed the adapter, as the calls below go through this host.
    ASSERT_NE(dynamic_cast<const WebPagesHostAdapter*>(&host), nullptr);
    // Joining at once keeps the main thread from handling events before the next check, so a
    // queued change cannot show yet.
    std::thread([&] { host.prefsGenerating(true); }).join();
    EXPECT_NE(test->text(), QStringLiteral("Creating..."));  // queued, not drawn from the thread
    ASSERT_TRUE(waitFor([&] { return test->text() == QStringLiteral("Creating..."); }));
    EXPECT_FALSE(test->isEnabled());
    std::thread([&] { host.prefsGenerating(false); }).join();
    ASSERT_TRUE(waitFor([&] { return test->text() == QStringLiteral("Test Web Pages Locally"); }));
}

} // namespace
