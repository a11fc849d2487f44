// The request log of the last hour and the limit on the servers' log lines.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "remote/RCPRequestLog.h"
#include "remote/RemoteLog.h"

namespace {

// Puts a fake clock in force for one test. Declare it first: locals are destroyed in reverse
// order, so the objects under test go before the clock does.
struct ClockScope
{
    explicit ClockScope(double start) : clock(start) { Clock::setCurrent(&clock); }
    ~ClockScope() { Clock::setCurrent(nullptr); }
    FakeClock clock;
};

} // namespace

TEST(RCPRequestLog, StopsAt3001StampsUntilOldOnesAreDropped)
{
    ClockScope time(1.8e9);
    RCPRequestLog log;
    // The clock stands still, so all stamps fall inside the hour; the count stops at 3001 and the
    // last four calls add nothing.
    for (int i = 0; i < 3005; ++i)
        log.logRCPRequest();
    EXPECT_EQ(log.getNumberOFRCPAccesses(), 3001);

    time.clock.advance(3600);
    log.updateRCPLogArrayCount();  // exactly an hour old: kept
    EXPECT_EQ(log.getNumberOFRCPAccesses(), 3001);
    time.clock.advance(1);
    log.updateRCPLogArrayCount();
    EXPECT_EQ(log.getNumberOFRCPAccesses(), 0);
    log.logRCPRequest();
    EXPECT_EQ(log.getNumberOFRCPAccesses(), 1);
}

TEST(RemoteLog, WritesAtMostTwentyLinesASecondThenASummary)
{
    ClockScope time(1000);
    QStringList lines;
    RemoteLog log([&](const QString& line) { lines.append(line); });
    // All 500 lines share one instant: 20 pass and 480 are left out.
    for (int i = 0; i < 500; ++i)
        log.write(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(lines.size(), 20);
    // A new second brings the summary before the new line, so 20 lines become 22.
    time.clock.advance(1.0);
    log.write(QStringLiteral("next"));
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines.at(20), QStringLiteral("RCP: 480 log lines left out (more than 20 a second)"));
    EXPECT_EQ(lines.at(21), QStringLiteral("next"));
}
