// One running copy per user: the lock beside the data folder, a stale lock
// taken over, and the running copy asked over D-Bus to come forward.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "support/PrivateBus.h"

TEST(SingleInstance, ASecondCopyFindsTheLockHeldUntilTheFirstEnds)
{
    auto first = std::make_unique<SingleInstance>();
    EXPECT_EQ(first->lockPath(), Paths::dataHome() + "/SkyloomData.lock");
    ASSERT_EQ(first->acquire(), SingleInstance::Result::Acquired);

    SingleInstance second;
    EXPECT_EQ(second.acquire(), SingleInstance::Result::AlreadyRunning);
    first.reset();
    EXPECT_EQ(second.acquire(), SingleInstance::Result::Acquired);
}

TEST(SingleInstance, ALockLeftByACopyThatCrashedIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SkyloomData.lock");
    // What QLockFile leaves behind: process id, program name, host name.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(pid) + '\n'
                + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    SingleInstance instance(path);
    EXPECT_EQ(instance.acquire(), SingleInstance::Result::Acquired);
}

TEST(SingleInstance, TheRunningCopyIsAskedToComeForward)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp()) << bus.problem().toStdString();
    QTemporaryDir dir;
    SingleInstance running(dir.filePath("SkyloomData.lock"));
    int asked = 0;
    ASSERT_TRUE(running.publish([&] { ++asked; }, bus.connect("running")));
    EXPECT_TRUE(SingleInstance::askRunningCopyToComeForward(bus.connect("later")));
    EXPECT_EQ(asked, 1);

    // Without a running copy the question finds nobody.
    PrivateBus empty;
    ASSERT_TRUE(empty.isUp()) << empty.problem().toStdString();
    EXPECT_FALSE(SingleInstance::askRunningCopyToComeForward(empty.connect("alone"), 500));
}
