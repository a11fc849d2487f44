// The status window as the controller feeds it.
#include <gtest/gtest.h>

#include "app/ControllerAnswersAdapter.h"
#include "app/threads/ThreadsTestSupport.h"
#include "prefs/Status.h"
#include "support/FreshSettingsTest.h"
#include "webcam/DailyMovieController.h"

namespace {

struct StatusSourceFixture : FreshSettingsTest, ControllerFixture
{
};

TEST_F(StatusSourceFixture, TheWebcamLineCountsTheTimeLapseFramesCaptured)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("WebCamGlobalEnabled"));
    // Answers that it is never night, so the frames are counted whatever the hour at which the
    // test runs.
    struct Daylight final : ControllerAnswersAdapter
    {
        using ControllerAnswersAdapter::ControllerAnswersAdapter;
        bool nightTimeForVideo() override { return false; }
    };
    // The answers are replaced before the first capture, as the real ones could report night.
    controller->setAnswers(std::make_unique<Daylight>(*controller));
    controller->startUpSteps().makeDailyMovieController();
    ASSERT_NE(controller->dailyMovieController(), nullptr);
    // Status 2 gives the word "Running" in the line; the three captures below give the number in
    // brackets.
    controller->setWebCamStatus(2);
    for (int frame = 0; frame < 3; ++frame)
        controller->dailyMovieController()->doFrameCapture();

    controller->showStatus();
    EXPECT_EQ(controller->statusWindow()->fieldText("camera_status_string"), "Running (3 frames)");
}

} // namespace
