/*
 * Checks that log lines reach a file in the log folder, complete when several threads write at
 * once and already there when the logging call returns. The second promise can't be tested from
 * inside one process, so a test starts this same program again as a child, waits until it reports
 * a logged line, kills it and searches the folder it logged to. An environment variable tells the
 * child its role and its folder.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "platform/Diagnostics.h"
#include "platform/Paths.h"

#include <cstdio>

TEST(Diagnostics, SetUpWritesTheLaunchLinesAndEveryLineIntoADailyFileInTheLogFolder)
{
    const QString folder = Paths::logFolder();
    const QString file = Diagnostics::setUp();
    EXPECT_EQ(Diagnostics::logFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // The log is set up once per process, so a second call ignores the new folder and returns the
    // file already in use.
    EXPECT_EQ(Diagnostics::setUp(QStringLiteral("/nonexistent/elsewhere")), file); // once only

    // Three threads write 200 lines each, which must give the 600 counted below. The closing line
    // isn't counted, since the search wants a space on both sides of the word.
    QList<QThread*> threads;
    for (int i = 0; i < 3; ++i) {
        threads << QThread::create([i] {
            for (int k = 0; k < 200; ++k)
                SL_DIAG(QStringLiteral("worker %1 line %2").arg(i).arg(k));
        });
        threads.last()->start();
    }
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    SL_DIAG(QStringLiteral("last line"));
    // The file is read back through a separate handle, so everything logged so far has to be
    // written out first.
    Diagnostics::flush();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\n\nSaving log to disk at ") + folder));
    EXPECT_TRUE(text.contains(QStringLiteral("\n\n----------LAUNCH------------\n\n")));
    EXPECT_EQ(text.count(QStringLiteral(" line ")), 600);
    // Each line names its source file, function and line number.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\[debug\\] DiagnosticsTest\\.cpp:\\d+ \\S+: last line"))));
}

namespace {
// Names the variable that marks the child process; its value is the folder the child logs to.
const char* kKilledChild = "SKYLOOM_DIAGNOSTICS_CHILD";
}

// Runs only as the child of the test below: one line, then waits to be killed.
TEST(DiagnosticsKill, ChildWritesALineAndWaits)
{
    const QString folder = qEnvironmentVariable(kKilledChild);
    // In an ordinary run the variable is missing and the test must skip, because the loop at its
    // end never finishes.
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as the child of ALineIsInTheFileWhenItsCallReturns";
    Diagnostics::setUp(folder, false);
    SL_DIAG(QStringLiteral("Backing up data to /somewhere."));
    std::puts("written");
    // Standard output to a pipe is buffered, so without this flush the parent would wait for a
    // word that never leaves the child. The log itself is deliberately not flushed, as that would
    // hide a line still held in memory.
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

// A process killed the moment after it logged a line keeps that line.
TEST(DiagnosticsKill, ALineIsInTheFileWhenItsCallReturns)
{
    // The child inherits the variable, so this keeps it from starting a child of its own.
    if (qEnvironmentVariableIsSet(kKilledChild))
        GTEST_SKIP();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kKilledChild), dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DiagnosticsKill.ChildWritesALineAndWaits")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    // Output may arrive in pieces, so it is gathered until the word is complete. The loop also
    // ends if the child dies early, which the check after it then reports.
    while (!out.contains("written") && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("written")) << out.constData();
    // This signal can't be caught, so no exit handler or destructor gets a chance to write out
    // what was left in memory.
    child.kill();  // SIGKILL
    ASSERT_TRUE(child.waitForFinished(10000));

    QByteArray logged;
    // The parent doesn't know the log file's name, so it searches every file in the folder.
    for (const QFileInfo& fi : QDir(dir.path()).entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            logged += f.readAll();
    }
    EXPECT_TRUE(logged.contains("Backing up data to /somewhere.")) << logged.constData();
}
