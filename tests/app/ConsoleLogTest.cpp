/*
 * Captures stderr to check that a log line is formatted from mixed printf and QString arguments,
 * and that forcing verbose logging sets its flag.
 */
#include <gtest/gtest.h>

#include "app/ConsoleLog.h"

TEST(ConsoleLog, PrintsAlwaysAndForcedVerboseIsAnnounced)
{
    EXPECT_TRUE(verbose_flag);
    ::testing::internal::CaptureStderr();
    SLConsoleLog("Loaded %d drivers from %@", 2, QStringLiteral("StationPlugins"));
    EXPECT_FALSE(CheckForceVerbose({"skyloom"})); // no Shift on the offscreen display
    EXPECT_TRUE(CheckForceVerbose({"skyloom", "--verbose"}));
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("] Loaded 2 drivers from StationPlugins\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(Shift key forcing verbose logging)\n"), std::string::npos) << out;
    // The first and last match are at the same place, so the announcement was printed exactly
    // once.
    EXPECT_EQ(out.find("(Shift key forcing verbose logging)"), out.rfind("(Shift key forcing verbose logging)"));
    EXPECT_TRUE(verbose_force_flag);
}
