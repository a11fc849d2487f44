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

namespace {

// A private message bus for one test.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(10000);
        while (!m_daemon.canReadLine() && m_daemon.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    bool isUp() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

} // namespace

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
    if (!bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    QTemporaryDir dir;
    SingleInstance running(dir.filePath("SkyloomData.lock"));
    int asked = 0;
    ASSERT_TRUE(running.publish([&] { ++asked; }, bus.connect("running")));
    EXPECT_TRUE(SingleInstance::askRunningCopyToComeForward(bus.connect("later")));
    EXPECT_EQ(asked, 1);

    // Without a running copy the question finds nobody.
    PrivateBus empty;
    ASSERT_TRUE(empty.isUp());
    EXPECT_FALSE(SingleInstance::askRunningCopyToComeForward(empty.connect("alone"), 500));
}
