/*
 * Checks the kicker, a Python script that watches the program's process and starts the program
 * again once it has ended. The fixture points the shared tool manager at a shell script that only
 * leaves a marker file, so a restart shows without running the program itself. One test goes
 * through the manager; the others run the script directly.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/SkyloomToolManager.h"
#include "app/threads/ThreadsTestSupport.h"

namespace {

struct KickerFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString marker;
    QString program;

    KickerFixture()
    {
        // The "program" the script restarts only leaves a mark.
        marker = dir.filePath(QStringLiteral("restarted"));
        program = dir.filePath(QStringLiteral("program.sh"));
        QFile f(program);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SkyloomToolManager::sharedInstance().setExecutablePath(program);
    }
    // The manager is shared, so a script left running would carry over into the next test.
    ~KickerFixture() override { SkyloomToolManager::sharedInstance().quitKicker(); }
};

} // namespace

TEST_F(KickerFixture, OneScriptWhileKickerIsOnAndNoneAfterQuit)
{
    SkyloomToolManager& tools = SkyloomToolManager::sharedInstance();
    Defaults::sharedInstance().setBool(false, QStringLiteral("kicker"));
    tools.launchKicker();
    EXPECT_FALSE(tools.kickerRunning());

    Defaults::sharedInstance().setBool(true, QStringLiteral("kicker"));
    tools.launchKicker();
    ASSERT_TRUE(waitFor([&]() { return tools.kickerProcessId() > 0; }));
    const qint64 pid = tools.kickerProcessId();
    tools.launchKicker();
    EXPECT_EQ(tools.kickerProcessId(), pid);

    tools.quitKicker();
    EXPECT_FALSE(tools.kickerRunning());
    // Stopping the kicker must not be taken for the program's end.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(KickerFixture, ScriptRestartsTheProgramOnceItsParentHasEnded)
{
    // A parent that ends on its own after starting the script, as the program
    // does when the watchdog ends it.
    QProcess parent;
    parent.setStandardOutputFile(QProcess::nullDevice());
    parent.setStandardErrorFile(QProcess::nullDevice());
    // The shell gives its own pid as SKYLOOM_PID and runs $0, the script, with $1, the program, in
    // the background. It sleeps for a second, so the script has a process to watch before that one
    // ends.
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("SKYLOOM_PID=$$ python3 \"$0\" \"$1\" & sleep 1"),
                  SkyloomToolManager::kickerScriptPath(), program});
    ASSERT_TRUE(parent.waitForFinished(60000));
    EXPECT_TRUE(waitFor([&]() { return QFile::exists(marker); }, 60000));
}

TEST_F(KickerFixture, ScriptRefusesAMissingProgram)
{
    QProcess script;
    script.start(QStringLiteral("python3"), {SkyloomToolManager::kickerScriptPath(), dir.filePath("none")});
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 2);
}
