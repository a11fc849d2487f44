// The key panel's night value: minutes before sunrise or after sunset, 0 by
// day, at most 100.
#include <gtest/gtest.h>

#include "app/SkyloomController.h"

TEST(NightValue, MinutesFromTheSunCappedAtAHundred)
{
    const std::pair<int, int> cases[] = {{300, 60}, {259, 100}, {260, 100}, {359, 1}, {360, 0},
                                         {720, 0},  {1200, 0},  {1260, 60}, {1300, 100}, {1301, 100}};
    for (const auto& [minute, night] : cases)
        EXPECT_EQ(SkyloomController::nightValue(minute, 360, 1200), night) << minute;
}
