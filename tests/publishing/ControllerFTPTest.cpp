// The controller's upload workers: both start in the chain, kind 4 goes to
// the second worker as kind 1, and the status calls answer for missing ones.
#include <gtest/gtest.h>

#include "app/threads/ThreadsTestSupport.h"
#include "publishing/FTPThread.h"

namespace {

struct ControllerFTPTest : ::testing::Test, ControllerFixture
{
};

TEST_F(ControllerFTPTest, KindFourGoesToTheSecondWorkerAsKindOne)
{
    controller->launchWatchdog();
    controller->launchFTPThread1();  // its hello starts the second worker
    ASSERT_TRUE(waitFor([&] { return !controller->workerPort(WorkerRole::FTP2).isNull(); }));
    controller->ftpThis(QStringLiteral("/out/extra.htm"), 4);
    controller->ftpThis(QStringLiteral("/out/index.htm"), 1);
    const std::vector<FTPThread::Entry> second = controller->getFTPThread(1)->queue();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].path, QStringLiteral("/out/extra.htm"));
    EXPECT_EQ(second[0].kind, 1);
    EXPECT_EQ(controller->ftpQueueSize(0), 1);
    EXPECT_EQ(controller->ftpThreadStatus(0), kFTPIdle);
    EXPECT_EQ(controller->ftpThreadStatus(2), kFTPNoSuchWorker);
    EXPECT_EQ(controller->ftpQueueSize(2), 0);
    EXPECT_EQ(controller->ftpBytesSent(2), 0u);
}

} // namespace
