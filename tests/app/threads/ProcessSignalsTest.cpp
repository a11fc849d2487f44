/*
 * Raises real signals in its own process and waits on the quit callback's running count: one after
 * SIGTERM, two after SIGINT.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "app/ProcessSignals.h"
#include "app/threads/ThreadsTestSupport.h"

namespace {
std::atomic<int> g_quits{0};
}

TEST(ProcessSignals, TermAndIntStartTheQuitOnTheEventLoopAndPipesAreIgnored)
{
    ProcessSignals::install([]() { ++g_quits; });
    // By default SIGPIPE would end the test process here.
    std::raise(SIGPIPE);  // ignored: the process goes on
    std::raise(SIGTERM);
    ASSERT_TRUE(waitFor([]() { return g_quits >= 1; }));
    std::raise(SIGINT);
    ASSERT_TRUE(waitFor([]() { return g_quits >= 2; }));
}
