#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/Diagnostics.h"
#include "platform/Paths.h"

TEST(Diagnostics, SetUpWritesTheLaunchLinesAndEveryLineIntoADailyFileInTheLogFolder)
{
    const QString folder = Paths::logFolder();
    const QString file = Diagnostics::setUp();
    EXPECT_EQ(Diagnostics::logFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(Diagnostics::setUp(QStringLiteral("/nonexistent/elsewhere")), file); // once only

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
