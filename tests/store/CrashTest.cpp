// A month rewrite killed at any moment leaves the old or the new month whole.
#include "StoreTestSupport.h"

#include "store/HourlyStatsFile.h"
#include "store/SkyloomDataManager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <random>

namespace {
// Runs the test executable a second time as a child process that rewrites one month file in a
// loop, kills it, and checks what is left on disk. This variable links the two tests: its value is
// the path of the file to write, and its presence decides which test skips. The child prints one
// word once a first rewrite has succeeded, and the parent starts its random delay only then.
const char* kChildVariable = "SKYLOOM_STORE_CRASH_CHILD";

// Fills every minute of January 2025; the inside temperature carries `variant`.
void fillMonth(MonthData& m, int variant)
{
    for (int64_t i = 0; i < m.number_of_samples; ++i) {
        SampleSlot& s = m.sampleArray[size_t(i)];
        s = SampleSlot();
        s.validation = 4;
        s.setTime(m.month_start_date + double(i) * 60);
        // Repeats every 300 minutes, from 0.0 to 29.9: minute 1439 gets 239 / 10 = 23.9.
        s.set(SampleKey::Temperature, float(i % 300) / 10);
        s.set(SampleKey::Pressure, 1000 + float(i % 50));
        s.set(SampleKey::IntTemperature, float(variant));
        s.setConditionsUtf8("Overcast with light drizzle");
    }
}
} // namespace

// Runs only as the child of the test below: rewrites the month until killed.
TEST(StoreCrash, ChildRewritesAMonthUntilKilled)
{
    const QString path = qEnvironmentVariable(kChildVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs as the child of RewriteKilledMidwayLeavesAWholeMonth";
    QDir(TestEnvironment::home()).removeRecursively(); // nothing of this process outlives the kill
    SkyloomDataManager dm;
    ASSERT_TRUE(dm.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(2025, 1, 1, 0, 1))), false));
    for (int variant = 1;; ++variant) {
        // Consecutive rewrites always differ, even at the wrap from 99 to 0, so slots mixed from
        // two of them would show.
        fillMonth(*dm.monthData1Dict(), variant % 100);
        ASSERT_TRUE(dm.create_pv2_file_from_dict(path));
        if (variant == 1) {
            std::puts("writing");
            // Output to a pipe is buffered, so without the flush the parent would go on waiting
            // for the word.
            std::fflush(stdout);
        }
    }
}

TEST(StoreCrash, RewriteKilledMidwayLeavesAWholeMonth)
{
    // Keeps a child from starting children of its own.
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/1_SkyloomData.slm");
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(5, 400);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), path);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StoreCrash.ChildRewritesAMonthUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Wait until the first month is on disk, then kill at a random moment.
        QByteArray out;
        // Also ends when the child exits early; the assertion below then fails with its output.
        while (!out.contains("writing") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("writing")) << out.constData();
        QThread::msleep(unsigned(delayMs(rng)));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));

        MonthData m;
        ASSERT_EQ(MonthFile::read(path, 1, 2025, m), MonthFile::Status::Ok);
        // The kill may land in any rewrite, so the first slot tells which variant the others must
        // match.
        const float variant = m.sampleArray[0].value(SampleKey::IntTemperature, -1);
        int wrong = 0;
        for (const SampleSlot& s : m.sampleArray)
            wrong += s.validation != 4 || s.value(SampleKey::IntTemperature, -1) != variant;
        EXPECT_EQ(wrong, 0);
        std::vector<HourlyStatsLine> hours;
        EXPECT_TRUE(HourlyStatsFile::read(path + QStringLiteral(".hrs"), hours));
        // 31 days of 24 hours.
        EXPECT_EQ(hours.size(), 744u);
    }
}
