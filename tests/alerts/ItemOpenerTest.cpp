// Opening an alert's item: the program that opens each kind, no shell, and a
// log line for every failure.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AlertsTestSupport.h"
#include "PathPrograms.h"
#include "platform/ItemOpener.h"

using namespace alertstest;

namespace {

// Writes small files into a temporary folder and opens them through ItemOpener, with recording
// scripts placed first in PATH for xdg-open and gio. One test reads back the arguments each script
// got, the other counts log lines. The scripts must be added before anything is opened, and both
// tests end by running the event loop so that the helpers' exits are handled while the scripts
// still exist.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text, bool executable = false)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();
    if (executable)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(ItemOpener, EachKindGoesToItsProgramAsOneArgument)
{
    PathPrograms programs;
    programs.add(QStringLiteral("xdg-open"));
    programs.add(QStringLiteral("gio"));
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString script =
        writeFile(dir, QStringLiteral("alarm.sh"), QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8(), true);
    const QString desktop = writeFile(dir, QStringLiteral("siren.desktop"), "[Desktop Entry]\n", true);
    // A shell parsing this name would split it at the spaces and run the $(...) part; passed as
    // one argument it reaches xdg-open unchanged.
    const QString document = writeFile(dir, QStringLiteral("notes $(touch pwned); x.txt"), "hello");

    LogCapture log;
    EXPECT_TRUE(ItemOpener::open(script));
    EXPECT_TRUE(ItemOpener::open(desktop));
    EXPECT_TRUE(ItemOpener::open(document));
    // Waits for two recorded lines, since the script appends them one at a time and the first
    // could be read alone.
    EXPECT_EQ(programs.args(QStringLiteral("gio"), 2), (QStringList{QStringLiteral("launch"), desktop}));
    EXPECT_EQ(programs.args(QStringLiteral("xdg-open")), QStringList{document});
    for (int i = 0; i < 500 && !QFile::exists(marker); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    PathPrograms::settle();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(ItemOpener, FailuresAreLogged)
{
    PathPrograms programs;
    programs.add(QStringLiteral("xdg-open"), 3);   // no program for the file
    QTemporaryDir dir;
    const QString document = writeFile(dir, QStringLiteral("doc.txt"), "x");
    LogCapture log;
    EXPECT_FALSE(ItemOpener::open(QDir::current().relativeFilePath(document)));   // exists, but not a full path
    EXPECT_FALSE(ItemOpener::open(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_EQ(log.lines().size(), 2);
    // True means only that xdg-open started. Its exit status 3 arrives later through the event
    // loop, so the third log line has to be waited for.
    EXPECT_TRUE(ItemOpener::open(document));
    QDeadlineTimer deadline(10000);
    while (log.lines().size() < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines()[2].contains(QStringLiteral("xdg-open"))) << log.lines()[2].toStdString();
    PathPrograms::settle(100);
}
