// The climate report files: names and folders, the rewrite after samples by
// the worker, Save All over a store with a gap, failures logged with their
// path, and whole files after the process is killed during Save All.
#include "NOAATestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <random>

using namespace StatsFixture;

namespace {

// A file that can't be opened reads as an empty string, so comparing it with a report's text fails
// instead of stopping the test.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Paths are relative to the folder and sorted, since QDirIterator promises no order. The tests can
// then compare with fixed lists, in which Dec comes before Oct and the monthly files before the
// yearly one.
QStringList reportFiles(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// Set only for the child process: its presence switches the endless save test on, and its value is
// the folder to save into.
const char* kCrashChild = "SKYLOOM_NOAA_SAVEALL_CHILD";

} // namespace

// Slashes, backslashes and line breaks in a month or year become underscores, while dots inside a
// longer part stay: "../../x" gives ".._.._x". A part that is just ".." becomes "_".
TEST(NOAAFileNames, NoNameChangesThePath)
{
    const struct
    {
        QString month, year, monthly;
    } cases[] = {
        {QStringLiteral("Jan"), QStringLiteral("2024"), QStringLiteral("SkyloomNOAAMonthlyReport-Jan-2024.txt")},
        {QStringLiteral("janv."), QStringLiteral("2024"), QStringLiteral("SkyloomNOAAMonthlyReport-janv.-2024.txt")},
        {QStringLiteral("../../x"), QStringLiteral("2024"), QStringLiteral("SkyloomNOAAMonthlyReport-.._.._x-2024.txt")},
        {QStringLiteral("a\\b\nc"), QStringLiteral("20/24"), QStringLiteral("SkyloomNOAAMonthlyReport-a_b_c-20_24.txt")},
        {QStringLiteral(".."), QStringLiteral(".."), QStringLiteral("SkyloomNOAAMonthlyReport-_-_.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month.toStdString());
        EXPECT_EQ(NOAAManager::monthlyFileName(c.month, c.year), c.monthly);
        EXPECT_FALSE(NOAAManager::annualFileName(c.year).contains(QLatin1Char('/')));
    }
}

TEST_F(NOAATest, FilesGoIntoYearFoldersMadeWithTheirParents)
{
    // The process id keeps runs at the same time out of each other's folder. It is cleared first
    // in case an earlier process with this id left files behind.
    const QString root = QDir::tempPath() + QStringLiteral("/noaa-") + QString::number(QCoreApplication::applicationPid());
    QDir(root).removeRecursively();
    set(QStringLiteral("SkyloomNOAAReportsPath"), root + QStringLiteral("/deep/er"));
    // Nothing of the path exists at this point, so this save has to make the root, "deep", "er"
    // and "2025". The annual save then finds the year folder in place.
    ASSERT_EQ(noaa->saveMonthlyAsTextFileAtDate(at(2025, 12, 31, 0, 0)), NOAAManager::SaveResult::Written);
    ASSERT_EQ(noaa->saveAnnualAsTextFileAtDate(at(2025, 12, 31, 0, 0)), NOAAManager::SaveResult::Written);
    EXPECT_EQ(reportFiles(root + QStringLiteral("/deep/er")),
              (QStringList{QStringLiteral("2025/SkyloomNOAAMonthlyReport-Dec-2025.txt"),
                           QStringLiteral("2025/SkyloomNOAAYearlyReport-2025.txt")}));
    EXPECT_EQ(readAll(root + QStringLiteral("/deep/er/2025/SkyloomNOAAMonthlyReport-Dec-2025.txt")),
              report(1, at(2025, 12, 31, 0, 0)));
    QDir(root).removeRecursively();
}

TEST_F(NOAATest, FailedWritesAreLoggedWithTheirPath)
{
    const QString root = QDir::tempPath() + QStringLiteral("/noaa-fail-") +
                         QString::number(QCoreApplication::applicationPid());
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    // A file where the year folder should be.
    QFile blocker(root + QStringLiteral("/2025"));
    // Opening for writing creates the empty file, and a folder can't be made under a name that a
    // file holds.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    set(QStringLiteral("SkyloomNOAAReportsPath"), root);
    EXPECT_EQ(noaa->saveMonthlyAsTextFileAtDate(at(2025, 12, 31)), NOAAManager::SaveResult::Failed);
    // Stops here if nothing was logged, as last() must not be called on an empty list.
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_TRUE(logLines().last().contains(QStringLiteral("Couldn't make directory for NOAA reports")));
    EXPECT_TRUE(logLines().last().endsWith(root + QStringLiteral("/2025")));

    // A folder where the report file should be: the write fails, and says so.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/2025")));
    const QString target = root + QStringLiteral("/2025/SkyloomNOAAYearlyReport-2025.txt");
    // This also makes the year folder, so the save gets past the step that failed above and
    // reaches the write itself.
    ASSERT_TRUE(QDir().mkpath(target));
    EXPECT_EQ(noaa->saveAnnualAsTextFileAtDate(at(2025, 12, 31)), NOAAManager::SaveResult::Failed);
    EXPECT_TRUE(logLines().last().contains(QStringLiteral("Couldn't write NOAA report")));
    EXPECT_TRUE(logLines().last().endsWith(target));
    QDir(root).removeRecursively();
}

TEST_F(NOAATest, SaveAllSkipsMonthsWithoutDataAndGoesOn)
{
    // November goes missing: a gap between October and December.
    for (const QString& suffix : {QString(), QStringLiteral(".hrs")})
        QFile::remove(store->getNewPathForYear(2025, 11, false) + suffix);
    // The new manager is initialised after November's files are gone, so it sees the store with
    // the gap. The assignment destroys the old manager, hence makeCache() and wire() afterwards.
    store = std::make_unique<SkyloomDataManager>();
    store->init(0);
    makeCache();
    wire();
    const QString root = NOAAManager::reportsFolder();
    // Emptied first, so that the list below holds only what this saveAll() wrote.
    QDir(root).removeRecursively();
    noaa->saveAll();
    EXPECT_EQ(reportFiles(root), (QStringList{QStringLiteral("2025/SkyloomNOAAMonthlyReport-Dec-2025.txt"),
                                              QStringLiteral("2025/SkyloomNOAAMonthlyReport-Oct-2025.txt"),
                                              QStringLiteral("2025/SkyloomNOAAYearlyReport-2025.txt"),
                                              QStringLiteral("2026/SkyloomNOAAMonthlyReport-Jan-2026.txt"),
                                              QStringLiteral("2026/SkyloomNOAAYearlyReport-2026.txt")}));
    // The current month and year so far; earlier ones whole.
    EXPECT_EQ(readAll(root + QStringLiteral("/2026/SkyloomNOAAMonthlyReport-Jan-2026.txt")),
              report(1, QDateTime::fromSecsSinceEpoch(qint64(nowSeconds()))));
    EXPECT_EQ(readAll(root + QStringLiteral("/2025/SkyloomNOAAMonthlyReport-Oct-2025.txt")),
              report(1, at(2025, 10, 31, 0, 0)));
    EXPECT_EQ(readAll(root + QStringLiteral("/2025/SkyloomNOAAYearlyReport-2025.txt")),
              report(2, at(2025, 12, 31, 0, 0)));
    // The closing message comes last in the log, so the run went on past November to its end.
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("Finished save all NOAA style reports task.")));
}

// This month's file is rewritten after every sample and this year's at each
// change of hour, by the worker thread.
TEST_F(NOAATest, SamplesRewriteThisMonthAndAtAChangeOfHourThisYear)
{
    NOAAWorkerHarness harness(noaa);
    noaaHost.onRequestProcessing = [&harness](int msgid) { harness.send(msgid); };
    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(nowSeconds()));
    // The paths are worked out once, which holds because the steps below all stay on 1 January
    // 2026.
    const QString monthly = noaa->monthlyPath(now), annual = noaa->annualPath(now);
    // Deletes both files before the sample, so a file that exists afterwards was written for this
    // very step.
    auto samplesAt = [&](int hour, int minute) {
        QFile::remove(monthly);
        QFile::remove(annual);
        clock.set(LocalTime::join(2026, 1, 1, hour, minute, 30));
        noaa->doStatsOnUpdate();
        // Without this wait the checks for the files would race with the worker thread.
        harness.roundTrip(1);  // everything asked before has been done
        return std::make_pair(QFile::exists(monthly), QFile::exists(annual));
    };
    const struct
    {
        int hour, minute;
        // Whether the yearly file is due. The first sample counts as a change of hour, and 11:01
        // to 12:05 shows that the hour itself is compared, not whether the minute is zero.
        bool annual;
    } steps[] = {{10, 0, true}, {10, 1, false}, {10, 59, false}, {11, 0, true}, {11, 1, false}, {12, 5, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(QStringLiteral("%1:%2").arg(s.hour).arg(s.minute).toStdString());
        const auto written = samplesAt(s.hour, s.minute);
        EXPECT_TRUE(written.first);
        EXPECT_EQ(written.second, s.annual);
    }
    // The last step has to be one that writes the yearly file, because samplesAt() deletes both
    // files each time. Both texts are those of 12:05:30.
    EXPECT_EQ(readAll(monthly), report(1, QDateTime::fromSecsSinceEpoch(qint64(clock.now()))));
    EXPECT_EQ(readAll(annual), report(2, QDateTime::fromSecsSinceEpoch(qint64(clock.now()))));
}

// Runs only as the child of the test below: saves every report until killed.
TEST_F(NOAATest, ChildSavesAllUntilKilled)
{
    const QString folder = qEnvironmentVariable(kCrashChild);
    // In an ordinary run the variable is unset, and the skip keeps the suite out of the endless
    // loop below.
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as the child of FilesAreWholeAfterAKillDuringSaveAll";
    set(QStringLiteral("SkyloomNOAAReportsPath"), folder);
    for (int round = 0;; ++round) {
        noaa->saveAll();
        if (round == 0) {
            std::puts("saved");
            // Standard output is a pipe here and so is buffered; without the flush the parent
            // would go on waiting for the word.
            std::fflush(stdout);
        }
    }
}

TEST_F(NOAATest, FilesAreWholeAfterAKillDuringSaveAll)
{
    // A process that carries the child's variable must not start children of its own.
    if (qEnvironmentVariableIsSet(kCrashChild))
        GTEST_SKIP();
    const QString folder = NOAAManager::reportsFolder() + QStringLiteral("-crash");
    set(QStringLiteral("SkyloomNOAAReportsPath"), folder);
    // What every file must hold: the reports as this process builds them.
    noaa->saveAll();
    QHash<QString, QString> expected;
    for (const QString& name : reportFiles(folder))
        expected.insert(name, readAll(folder + QLatin1Char('/') + name));
    // Four months, October to January, and two years. The check also keeps the comparisons below
    // from passing on an empty set.
    ASSERT_EQ(expected.size(), 6);
    std::mt19937 rng(std::random_device{}());
    // The kill falls at a different point of the saving in each round. The seed is random too, so
    // a failing round need not repeat on the next run.
    std::uniform_int_distribution<int> delayMs(5, 300);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCrashChild), folder);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=NOAATest.ChildSavesAllUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        // The word may arrive in pieces, so the output is collected. The loop also ends when the
        // child exits early, and the assertion after it then prints what the child said.
        while (!out.contains("saved") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("saved")) << out.constData();
        // The first pass is complete by now, so the child is rewriting files that already exist
        // when it is killed.
        QThread::msleep(unsigned(delayMs(rng)));
        child.kill();  // SIGKILL
        // The folder is read only once the child is gone and can no longer change it.
        ASSERT_TRUE(child.waitForFinished(10000));
        const QStringList names = reportFiles(folder);
        QStringList all = expected.keys();
        // QHash returns its keys in no fixed order, while reportFiles() sorts its names.
        all.sort();
        EXPECT_EQ(names, all);
        // A file cut short or left empty by the kill would differ from the text this process built
        // from the same fixture.
        for (const QString& name : names)
            EXPECT_EQ(readAll(folder + QLatin1Char('/') + name), expected.value(name)) << name.toStdString();
    }
    QDir(folder).removeRecursively();
}
