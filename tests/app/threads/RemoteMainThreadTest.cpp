// What the remote-control server's thread asks of the program is answered on
// the main thread, and the server's thread waits only so long for it.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <future>
#include <thread>

#include "app/ControllerRemote.h"
#include "app/threads/ThreadsTestSupport.h"

namespace {

struct RemoteMainThread : ::testing::Test, ControllerFixture
{
};

TEST_F(RemoteMainThread, AnswersComeFromTheMainThreadAndABusyMainThreadIsWaitedForOnlyToTheLimit)
{
    ControllerRemote remote(*controller);
    ASSERT_TRUE(remote.legacyExtras().has_value());

    // From another thread, with the main thread free to answer.
    auto free = std::async(std::launch::async, [&] { return remote.legacyExtras().has_value(); });
    ASSERT_TRUE(waitFor([&] { return free.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(free.get());

    // With the main thread busy beyond the limit: no answer, and no longer wait.
    QElapsedTimer waited;
    qint64 waitedMs = -1;
    auto busy = std::async(std::launch::async, [&] {
        waited.start();
        const bool answer = remote.legacyExtras().has_value();
        waitedMs = waited.elapsed();
        return answer;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(ControllerRemote::kMainThreadWaitMs + 1500));
    ASSERT_EQ(busy.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(busy.get());
    EXPECT_GE(waitedMs, ControllerRemote::kMainThreadWaitMs);
    // The late work still runs on the main thread, harmlessly.
    QCoreApplication::processEvents();
}

} // namespace
