// Backups and restores on real folders: names, listing and pruning, hard links
// to the newest valid backup, copies under the store's lock, verification,
// restores that never leave the data folder worse, the worker's logs and mails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include "mail/MailTestSupport.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/MonthFile.h"
#include "store/StoreLock.h"
#include "support/TestEnvironment.h"
#include "upkeep/BackupCopier.h"
#include "upkeep/BackupThread.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the parent folders too, so a test can name a deep path in one call. An existing file is
// truncated and replaced, which also gives it a new modification time. The ASSERT only returns
// from this helper: the failure is recorded, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A file that can't be opened and an empty file both give an empty array, so the checks in the
// tests compare with content that isn't empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Uses lstat, so a link is described itself and not its target. If the call fails the struct stays
// zeroed; callers pass paths that exist, since two zeroed results would compare equal.
struct stat statOf(const QString& path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every file below a folder with its bytes ("dir/" for folders).
QMap<QString, QByteArray> tree(const QString& root)
{
    // The map is sorted by relative path, so two trees compare equal whatever order the file
    // system lists them in. The slash after folder names makes an empty folder count and keeps it
    // distinct from an empty file of the same name.
    QMap<QString, QByteArray> out;
    // Hidden and System entries are included so that leftovers with a leading dot and broken links
    // show up in a comparison. Linked folders are not entered, because FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(root).relativeFilePath(it.filePath());
        out.insert(it.fileInfo().isDir() ? rel + QLatin1Char('/') : rel,
                   it.fileInfo().isDir() ? QByteArray() : readFile(it.filePath()));
    }
    return out;
}

// True for a link whose target is gone as well, where QFileInfo::exists() would follow the link
// and answer for the target.
bool existsNoFollow(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Files this process writes may grow to `bytes` while it lives; a write past
// that fails with EFBIG, as one on a full disk fails with ENOSPC.
class FileSizeLimit
{
public:
    // The limit holds for the whole process, the test's own files included, so anything the test
    // writes inside the scope must fit too.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        // SIGXFSZ ends the process by default. It has to be ignored before the limit is set, so
        // that write(2) returns EFBIG instead of the test program dying.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_before;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Undoes the constructor in reverse order: the limit is lifted while the signal is still
    // ignored, and only then does the old handler return.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    struct rlimit m_before = {};
    void (*m_handler)(int) = SIG_DFL;
};

// Dates the entry itself, in whole seconds, and leaves the access time alone. NOFOLLOW makes it
// date a link rather than its target. For a folder, call it after its contents are written,
// because adding an entry moves the folder's time to the present.
void setModified(const QString& path, const QDateTime& when)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(when.toSecsSinceEpoch()), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A small data folder: two month files, their statistics, a list file.
void makeDataFolder(const QString& data)
{
    // Other tests rely on these sizes and on the count of four files. 300000 bytes is above the
    // 280000 limit of the out-of-space test while the 250000 of the second month file is below it,
    // and the link tests expect 4 files linked or copied.
    writeFile(data + QStringLiteral("/Location1/2026/1_SkyloomData.slm"), QByteArray(300000, 'a'));
    writeFile(data + QStringLiteral("/Location1/2026/1_SkyloomData.slm.hrs"), QByteArray(20000, 'h'));
    writeFile(data + QStringLiteral("/Location1/2026/2_SkyloomData.slm"), QByteArray(250000, 'b'));
    writeFile(data + QStringLiteral("/WeatherFacts.plist"), "<plist/>");
    // A folder with no files in it: tree() lists it as "Empty/", so a backup or restore that only
    // walked files would fail the comparison.
    QDir().mkpath(data + QStringLiteral("/Empty"));
}

// Gives each test its own temporary folder with the data and the backup path side by side, and a
// clock that moves only when the test moves it. Names, folder dates and pruning therefore come out
// the same on every run.
class BackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes the framework skip the test body, so no test runs
        // against an invalid folder.
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath(QStringLiteral("SkyloomData"));
        root = dir.filePath(QStringLiteral("Backups"));
        makeDataFolder(data);
        // Sunday 13 December 2026, 20:00 UTC, which is where the name
        // SkyloomBackup_Sun_13_Dec_2026_2000 in the tests below comes from.
        clock.set(QDateTime(QDate(2026, 12, 13), QTime(20, 0), QTimeZone::utc()).toSecsSinceEpoch());
        Clock::setCurrent(&clock);
    }
    // The current clock is a pointer to a member of this fixture, so it has to be taken back
    // before the fixture is destroyed.
    void TearDown() override { Clock::setCurrent(nullptr); }

    // Runs a backup with no hooks set. The name is free: tests that don't check naming use short
    // ones such as SkyloomBackup_1.
    BackupCopier::Outcome backupAt(const QString& name)
    {
        return BackupCopier().backup(data, root, name);
    }

    QTemporaryDir dir;
    QString data, root;
    FakeClock clock;
};

TEST(BackupName, EnglishFieldsOfTheMomentInUtcWhateverTheLocale)
{
    const QLocale before;
    // With German names Sunday would be "So" and December "Dez", so a name built through the
    // default locale would differ from the expected English one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case { QDateTime moment; const char* name; };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 13), QTime(20, 0), QTimeZone::utc()), "SkyloomBackup_Sun_13_Dec_2026_2000"},
        {QDateTime(QDate(2027, 3, 1), QTime(7, 5), QTimeZone::utc()), "SkyloomBackup_Mon_01_Mar_2027_0705"},
        // 00:30 in Berlin is still the day before in UTC.
        {QDateTime(QDate(2026, 5, 2), QTime(0, 30), QTimeZone("Europe/Berlin")), "SkyloomBackup_Fri_01_May_2026_2230"},
    };
    // EXPECT rather than ASSERT, so a wrong name doesn't leave the test early and the old default
    // locale is put back below for the tests that follow.
    for (const Case& c : cases)
        EXPECT_EQ(BackupCopier::backupName(c.moment), QLatin1String(c.name));
    QLocale::setDefault(before);
}

// Six entries go into the backup path or beside it and two must be listed. The name only has to
// contain the backup prefix, not start with it, and a folder without its marker is listed but
// flagged as not valid.
TEST_F(BackupTest, ListShowsFoldersOnlyNewestFirstAndMarksThoseWithoutMarker)
{
    QDir().mkpath(root);
    const QDateTime now = clock.nowAsDate();
    QDir().mkpath(root + QStringLiteral("/SkyloomBackup_A"));
    writeFile(root + QStringLiteral("/SkyloomBackup_A/SLBUCheck"), "x");
    QDir().mkpath(root + QStringLiteral("/copy of SkyloomBackup_B"));  // no marker
    writeFile(root + QStringLiteral("/SkyloomBackup_file"), "not a folder");
    QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
    // The link has a fitting name and points to a real folder; it must still be left out, since
    // only real folders count.
    QFile::link(dir.filePath(QStringLiteral("elsewhere")), root + QStringLiteral("/SkyloomBackup_link"));
    QDir().mkpath(root + QStringLiteral("/Unrelated"));
    // Dated last, because creating SLBUCheck inside the folder would have moved its time. The
    // folder without a marker is made the newer one, so the order expected below can't come from
    // the names or from validity.
    setModified(root + QStringLiteral("/SkyloomBackup_A"), now.addDays(-2));
    setModified(root + QStringLiteral("/copy of SkyloomBackup_B"), now.addDays(-1));

    const QList<BackupEntry> list = BackupCopier::list(root);
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].path.endsWith(QLatin1String("/copy of SkyloomBackup_B")));
    EXPECT_FALSE(list[0].valid);
    EXPECT_TRUE(list[1].path.endsWith(QLatin1String("/SkyloomBackup_A")));
    EXPECT_TRUE(list[1].valid);
    // A backup path that doesn't exist gives an empty list, not an error.
    EXPECT_TRUE(BackupCopier::list(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST_F(BackupTest, PruneRemovesOnlyFoldersOlderThanTheKeptDays)
{
    const QDateTime now = clock.nowAsDate();
    // Seven days less three minutes: 604800 - 180 = 604620 seconds. A folder of exactly that age
    // stays and one of 604621 seconds goes. The three minutes matter for daily backups: one made
    // exactly seven days ago is already past the limit.
    const qint64 limit = 7 * 86400 - 180;
    QDir().mkpath(root);
    struct Case { const char* name; qint64 age; bool stays; };
    const Case cases[] = {
        {"SkyloomBackup_AtLimit", limit, true},
        {"SkyloomBackup_OneSecondMore", limit + 1, false},
        {"old SkyloomBackup_NoMarker", 30 * 86400, false},
        {"SkyloomBackup_Fresh", 0, true},
    };
    for (const Case& c : cases) {
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(c.name));
        setModified(root + QLatin1Char('/') + QLatin1String(c.name), now.addSecs(-c.age));
    }
    // A file and a link named like backups, both old: never removed, never followed.
    const QString outside = dir.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/precious.txt"), "keep");
    writeFile(root + QStringLiteral("/SkyloomBackup_file"), "keep");
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/SkyloomBackup_link")));
    setModified(root + QStringLiteral("/SkyloomBackup_file"), now.addDays(-100));
    setModified(root + QStringLiteral("/SkyloomBackup_link"), now.addDays(-100));
    // The link's target is old as well, so if pruning looked through the link it would find a
    // folder old enough to remove.
    setModified(outside, now.addDays(-100));

    // The two removed are the folder one second past the limit and the 30 day old one. The latter
    // shows that neither a missing marker nor text before the prefix protects a folder.
    EXPECT_EQ(BackupCopier::prune(root, 7, now), 2);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(c.name)), c.stays) << c.name;
    EXPECT_EQ(readFile(root + QStringLiteral("/SkyloomBackup_file")), "keep");
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/SkyloomBackup_link")).isSymLink());
    EXPECT_EQ(readFile(outside + QStringLiteral("/precious.txt")), "keep");

    // Zero or fewer days keep one day: the backup just made stays.
    EXPECT_EQ(BackupCopier::prune(root, 0, now), 1);
    EXPECT_EQ(BackupCopier::prune(root, -3, now), 0);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/SkyloomBackup_Fresh")));
}

TEST_F(BackupTest, EighthDailyBackupLeavesSeven)
{
    for (int day = 0; day < 8; ++day) {
        // Day 0 runs at the fixture's time and each later day exactly 86400 seconds after the one
        // before. On day 7 the first backup is 604800 seconds old, over the limit of 604620, while
        // the second is 518400 seconds old and stays.
        clock.set(clock.now() + (day ? 86400 : 0));
        const BackupCopier::Outcome out = backupAt(BackupCopier::backupName(clock.nowAsDate()));
        ASSERT_TRUE(out.good()) << out.error.toStdString();
        BackupCopier::prune(root, 7, clock.nowAsDate());
    }
    const QList<BackupEntry> list = BackupCopier::list(root);
    ASSERT_EQ(list.size(), 7);
    EXPECT_TRUE(list.first().path.endsWith(BackupCopier::backupName(clock.nowAsDate())));
    // The oldest one left is six days back, so the seven kept are days 1 to 7 and it was day 0
    // that went.
    EXPECT_TRUE(list.last().path.endsWith(BackupCopier::backupName(clock.nowAsDate().addDays(-6))));
}

TEST_F(BackupTest, BackupIsAPlainCopyWithManifestAndMarkerDatedWhenItEnded)
{
    const BackupCopier::Outcome out = backupAt(QStringLiteral("SkyloomBackup_Sun_13_Dec_2026_2000"));
    ASSERT_TRUE(out.good()) << out.error.toStdString();
    const QString folder = root + QStringLiteral("/SkyloomBackup_Sun_13_Dec_2026_2000");
    EXPECT_EQ(out.folder, folder);
    QMap<QString, QByteArray> copy = tree(folder);
    ASSERT_TRUE(copy.contains(QStringLiteral("SLBUCheck")));
    // take() returns the marker's content and also removes it from the map. With the manifest
    // removed as well, what is left must equal the data folder exactly, empty folder included.
    EXPECT_TRUE(copy.take(QStringLiteral("SLBUCheck")).contains("<array/>"));
    ASSERT_TRUE(copy.contains(QStringLiteral("SLBUManifest")));
    copy.remove(QStringLiteral("SLBUManifest"));
    EXPECT_EQ(copy, tree(data));
    // The folder carries the time of the fake clock, not of the machine. list() and prune() work
    // from this date, so it has to be set after the last file is written into the folder.
    EXPECT_EQ(QFileInfo(folder).lastModified(), clock.nowAsDate());
    EXPECT_TRUE(BackupCopier::verify(folder).good());
    // Only the finished folder is left in the backup path.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("SkyloomBackup_Sun_13_Dec_2026_2000")});
}

TEST_F(BackupTest, SecondBackupWithNothingChangedLinksEveryFile)
{
    ASSERT_TRUE(backupAt(QStringLiteral("SkyloomBackup_1")).good());
    // A later time makes the first backup clearly the older one, so that the order by date is
    // certain when the next backup looks for the newest to link to.
    clock.advance(60);
    const BackupCopier::Outcome out = backupAt(QStringLiteral("SkyloomBackup_2"));
    ASSERT_TRUE(out.good()) << out.error.toStdString();
    EXPECT_EQ(out.copied, 0);
    EXPECT_EQ(out.linked, 4);
    EXPECT_LT(out.bytesWritten, 1 << 20);
    for (const QString& rel : tree(data).keys()) {
        if (rel.endsWith(QLatin1Char('/')))
            continue;
        // Both backups are on the same file system, so an equal inode number means one file with
        // two names and not two equal copies.
        EXPECT_EQ(statOf(root + QStringLiteral("/SkyloomBackup_1/") + rel).st_ino,
                  statOf(root + QStringLiteral("/SkyloomBackup_2/") + rel).st_ino)
            << rel.toStdString();
    }
    EXPECT_TRUE(BackupCopier::verify(root + QStringLiteral("/SkyloomBackup_2")).good());

    // One changed file is copied again; the rest stay linked.
    clock.advance(60);
    // Only the data folder is written here. A backup's files are linked to other backups and not
    // to the data, so this can't alter the first two backups.
    writeFile(data + QStringLiteral("/WeatherFacts.plist"), "<plist>changed</plist>");
    const BackupCopier::Outcome third = backupAt(QStringLiteral("SkyloomBackup_3"));
    EXPECT_EQ(third.copied, 1);
    EXPECT_EQ(third.linked, 3);
    EXPECT_EQ(readFile(root + QStringLiteral("/SkyloomBackup_3/WeatherFacts.plist")), "<plist>changed</plist>");
    // The changed file must be written as a new file. Writing through the shared link would have
    // changed the older backups along with the third.
    EXPECT_EQ(readFile(root + QStringLiteral("/SkyloomBackup_2/WeatherFacts.plist")), "<plist/>");
}

TEST_F(BackupTest, FailedLinkFallsBackToACopy)
{
    ASSERT_TRUE(backupAt(QStringLiteral("SkyloomBackup_1")).good());
    // What link(2) reports on a file system without hard links, across two file systems, and for a
    // file that already has the most links it may have. In each case the backup must succeed with
    // full copies.
    for (const int error : {EPERM, EXDEV, EMLINK}) {
        SCOPED_TRACE(error);
        BackupCopier::Hooks hooks;
        // Keeps to the contract of link(2): -1 is returned and the reason is in errno.
        hooks.link = [error](const char*, const char*) {
            errno = error;
            return -1;
        };
        const QString name = QStringLiteral("SkyloomBackup_E%1").arg(error);
        clock.advance(60);
        const BackupCopier::Outcome out = BackupCopier(hooks).backup(data, root, name);
        ASSERT_TRUE(out.good()) << out.error.toStdString();
        EXPECT_EQ(out.linked, 0);
        EXPECT_EQ(out.copied, 4);
        const QString rel = QStringLiteral("/Location1/2026/1_SkyloomData.slm");
        // Different inode numbers show that the file really was copied and that the counts above
        // are not merely reported that way.
        EXPECT_NE(statOf(root + QStringLiteral("/SkyloomBackup_1") + rel).st_ino,
                  statOf(root + QLatin1Char('/') + name + rel).st_ino);
        EXPECT_TRUE(BackupCopier::verify(root + QLatin1Char('/') + name).good());
    }
}

// A backup is built apart from its final name and takes the name only once it is good, so a
// failure must leave an existing backup byte for byte as it was, while a success under the same
// name replaces it.
TEST_F(BackupTest, FailedBackupNeverReplacesAGoodOneOfTheSameName)
{
    const QString name = QStringLiteral("SkyloomBackup_Sun_13_Dec_2026_2000");
    ASSERT_TRUE(backupAt(name).good());
    const QMap<QString, QByteArray> good = tree(root + QLatin1Char('/') + name);

    // The changed file is copied (the others are linked) and its copy fails.
    writeFile(data + QStringLiteral("/WeatherFacts.plist"), "<plist>new</plist>");
    BackupCopier::Hooks hooks;
    // The hook gets the path relative to the data folder, without a leading slash, and returns an
    // errno value to fail with or 0 to go on. It is only of use for files that are copied, which
    // is why the file was changed first.
    hooks.copyFault = [](const QString& rel) { return rel == QLatin1String("WeatherFacts.plist") ? EIO : 0; };
    const BackupCopier::Outcome failed = BackupCopier(hooks).backup(data, root, name);
    EXPECT_EQ(failed.result, BackupCopier::Outcome::Result::CopyFailed);
    // Here the source file is named. When the write itself fails, as in the out-of-space test
    // below, the path of the unfinished copy is reported instead.
    EXPECT_EQ(failed.errorPath, data + QStringLiteral("/WeatherFacts.plist"));
    EXPECT_EQ(tree(root + QLatin1Char('/') + name), good);

    // A good second backup in the same minute takes the name.
    const BackupCopier::Outcome again = backupAt(name);
    ASSERT_TRUE(again.good());
    EXPECT_EQ(readFile(root + QLatin1Char('/') + name + QStringLiteral("/WeatherFacts.plist")), "<plist>new</plist>");
    // Still one entry: the second backup took the place of the first rather than standing beside
    // it.
    EXPECT_EQ(BackupCopier::list(root).size(), 1);

    // A failed copy under a new name leaves nothing under that name; an
    // error on a folder-view file does not count.
    hooks.copyFault = [](const QString& rel) { return rel.contains(QLatin1String("DS_Store")) ? EACCES : 0; };
    writeFile(data + QStringLiteral("/Location1/.DS_Store"), "view");
    EXPECT_TRUE(BackupCopier(hooks).backup(data, root, QStringLiteral("SkyloomBackup_DS")).good());
    // Changed again, because an unchanged file would be linked to the previous backup and the copy
    // fault would never be reached.
    writeFile(data + QStringLiteral("/WeatherFacts.plist"), "<plist>newer</plist>");
    hooks.copyFault = [](const QString& rel) { return rel == QLatin1String("WeatherFacts.plist") ? EIO : 0; };
    EXPECT_FALSE(BackupCopier(hooks).backup(data, root, QStringLiteral("SkyloomBackup_Bad")).good());
    EXPECT_FALSE(existsNoFollow(root + QStringLiteral("/SkyloomBackup_Bad")));
}

// Every file the backup writes may grow only to 280 kB: the copy of the
// 300 kB month file fails in write(2) as on a full disk.
TEST_F(BackupTest, ABackupThatRunsOutOfSpaceLeavesNothingAndTheNextThatFitsCompletes)
{
    const QString first = BackupCopier::backupName(clock.nowAsDate());
    {
        // 280000 lies between the two month files: the one of 250000 bytes fits and the one of
        // 300000 does not. The inner scope lifts the limit before the fixture is torn down.
        FileSizeLimit limit(280000);
        const BackupCopier::Outcome failed = backupAt(first);
        EXPECT_EQ(failed.result, BackupCopier::Outcome::Result::CopyFailed);
        EXPECT_EQ(failed.error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        // mid(14) cuts off "SkyloomBackup_", which is 14 characters long, so the working folder is
        // ".SLBUPartial_Sun_13_Dec_2026_2000". The path is in the copy and not in the data,
        // because writing failed and not reading.
        EXPECT_EQ(failed.errorPath.toStdString(), (root + QStringLiteral("/.SLBUPartial_") + first.mid(14)
                                                   + QStringLiteral("/Location1/2026/1_SkyloomData.slm"))
                                                      .toStdString());
        // The unfinished folder must be gone too, so hidden entries are counted here.
        EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();

        // The limit is still in force. At 150000 bytes this file now fits, and the largest one
        // left is 250000, so the next backup has to complete without the test having cleaned up
        // anything.
        writeFile(data + QStringLiteral("/Location1/2026/1_SkyloomData.slm"), QByteArray(150000, 'a'));
        clock.advance(86400);
        const QString second = BackupCopier::backupName(clock.nowAsDate());
        const BackupCopier::Outcome fits = backupAt(second);
        ASSERT_TRUE(fits.good()) << fits.error.toStdString() << " " << fits.errorPath.toStdString();
        const QList<BackupEntry> list = BackupCopier::list(root);
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].path, root + QLatin1Char('/') + second);
        EXPECT_TRUE(BackupCopier::verify(list[0].path).good());
    }
}

// Copies that failed under a backup's own name (an earlier version kept them)
// go at the next backup; nothing else in the backup path is touched.
TEST_F(BackupTest, FailedCopiesUnderABackupsNameGoAtTheNextBackup)
{
    // A valid backup that looks just like the failed ones by name. It has its marker, and that
    // alone must keep it.
    const QString valid = root + QStringLiteral("/SkyloomBackup_Fri_11_Dec_2026_2000");
    ASSERT_TRUE(backupAt(QStringLiteral("SkyloomBackup_Fri_11_Dec_2026_2000")).good());
    const QString elsewhere = dir.filePath(QStringLiteral("Elsewhere"));
    writeFile(elsewhere + QStringLiteral("/kept"), "x");
    struct Case
    {
        const char* name;
        const char* kind;
        bool kept;
    };
    // Only a real folder whose whole name has the form of a backup name goes, and only when it has
    // no marker; a manifest alone doesn't save it. Links, files, names without a date and names
    // with text before or after are kept.
    const Case cases[] = {
        {"SkyloomBackup_Sat_12_Dec_2026_2000", "folder", false},
        {"SkyloomBackup_Sun_13_Dec_2026_1900", "folder with manifest", false},
        {"SkyloomBackup_Thu_10_Dec_2026_2000", "link", true},
        {"SkyloomBackup_Wed_09_Dec_2026_2000", "file", true},
        {"SkyloomBackup_notes", "folder", true},
        {"Old SkyloomBackup_Sat_12_Dec_2026_2000", "folder", true},
        {"SkyloomBackup_Sat_12_Dec_2026_2000 copy", "folder", true},
    };
    for (const Case& c : cases) {
        const QString path = root + QLatin1Char('/') + QLatin1String(c.name);
        const QByteArray kind(c.kind);
        if (kind == "link")
            ASSERT_TRUE(QFile::link(elsewhere, path));
        else if (kind == "file")
            writeFile(path, "x");
        else
            writeFile(path + QStringLiteral("/Location1/2026/1_SkyloomData.slm"), "part");
        // Just the manifest's first line, which stands for a copy that broke off before its marker
        // was written.
        if (kind == "folder with manifest")
            writeFile(path + QStringLiteral("/SLBUManifest"), "SLBUManifest 1\n");
    }

    // One minute later the name ends in 2001, so the new backup doesn't share a name with any of
    // the cases.
    clock.advance(60);
    ASSERT_TRUE(backupAt(BackupCopier::backupName(clock.nowAsDate())).good());
    // Checked without following links, so the answer is about the link itself. Its target is
    // checked separately below, to show that nothing was removed through it.
    for (const Case& c : cases)
        EXPECT_EQ(existsNoFollow(root + QLatin1Char('/') + QLatin1String(c.name)), c.kept) << c.name;
    EXPECT_TRUE(BackupCopier::verify(valid).good());
    EXPECT_EQ(readFile(elsewhere + QStringLiteral("/kept")), "x");
}

// Appends whole lines to a month file under the lock, each in two writes
// with a pause between, as a slow disk would.
TEST_F(BackupTest, CopyOfAFileTheStoreAppendsToHasNoDamagedLine)
{
    MonthData month;
    month.month_start_date = LocalTime::join(2026, 1, 1);
    // One sample a minute for January: 31 * 1440 = 44640.
    month.number_of_samples = 31 * 1440;
    month.sampleArray.resize(size_t(month.number_of_samples));
    for (int64_t i = 0; i < month.number_of_samples; ++i) {
        SampleSlot& s = month.sampleArray[size_t(i)];
        s.validation = 4;
        s.setTime(month.month_start_date + double(i) * 60);
        s.set(SampleKey::Temperature, float(i % 300) / 10);
        s.set(SampleKey::Pressure, 1000 + float(i % 50));
    }
    // Forty days after the start of a month of 31 days, so every sample lies before this time.
    const double now = month.month_start_date + 40 * 86400;
    const QString path = data + QStringLiteral("/Location1/2026/1_SkyloomData.slm");
    // The file starts with samples 0 to 999 and the thread goes on from 1000, so the two parts
    // join without a gap or a duplicate. The last argument is true only for this first piece.
    const std::string head = MonthFile::composeLines(month, 0, 999, now, true);
    writeFile(path, QByteArray(head.data(), qsizetype(head.size())));

    StoreLock lock;
    // Written by the test and read by the appender, hence atomic.
    std::atomic<bool> stop{false};
    std::thread appender([&] {
        FILE* f = std::fopen(QFile::encodeName(path).constData(), "ab");
        for (int64_t i = 1000; i < month.number_of_samples && !stop; ++i) {
            const std::string line = MonthFile::composeLines(month, i, i, now, false);
            lock.lock();
            // The first half is flushed so that it really is in the file during the pause. A copy
            // made without the lock could then end in the middle of a line.
            std::fwrite(line.data(), 1, line.size() / 2, f);
            std::fflush(f);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            std::fwrite(line.data() + line.size() / 2, 1, line.size() - line.size() / 2, f);
            std::fflush(f);
            lock.unlock();
        }
        std::fclose(f);
    });
    BackupCopier::Hooks hooks;
    // The copier hands over the work it wants done while nobody appends. The appender holds the
    // same lock for a whole line, so the work always sees complete lines.
    hooks.underStoreLock = [&lock](const std::function<void()>& work) {
        lock.lock();
        work();
        lock.unlock();
    };
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        const QString name = QStringLiteral("SkyloomBackup_R%1").arg(round);
        ASSERT_TRUE(BackupCopier(hooks).backup(data, root, name).good());
        const QByteArray copy = readFile(root + QLatin1Char('/') + name + QStringLiteral("/Location1/2026/1_SkyloomData.slm"));
        MonthData parsed;
        MonthFile::ParseReport report;
        ASSERT_EQ(MonthFile::parse(std::string_view(copy.constData(), size_t(copy.size())), 1, 2026, parsed, {},
                                   nullptr, &report),
                  MonthFile::Status::Ok);
        EXPECT_EQ(report.damagedCount, 0) << report.describe().toStdString();
        // Together with the damage count this shows that the copy ends where a line ends: a last
        // line cut short would lack its newline.
        EXPECT_TRUE(copy.endsWith('\n'));
        // Gives the appender time to add lines, so the next round meets a file that has changed
        // and that is still growing.
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    // The thread uses the lock, the month and the path by reference, so it has to be stopped and
    // joined before these go out of scope.
    stop = true;
    appender.join();
}

TEST_F(BackupTest, FlippedByteFailsVerificationAndRestoreRefusesIt)
{
    const QString name = QStringLiteral("SkyloomBackup_1");
    ASSERT_TRUE(backupAt(name).good());
    const QString copy = root + QLatin1Char('/') + name + QStringLiteral("/Location1/2026/2_SkyloomData.slm");
    QByteArray bytes = readFile(copy);
    // Turns one 'b' into a 'c' (0x62 to 0x63). The size stays the same, so it takes a look at the
    // content to tell the file from the recorded one.
    bytes[12345] = char(bytes[12345] ^ 0x01);
    writeFile(copy, bytes);

    const BackupCopier::Outcome checked = BackupCopier::verify(root + QLatin1Char('/') + name);
    EXPECT_EQ(checked.result, BackupCopier::Outcome::Result::NotVerified);
    EXPECT_EQ(checked.errorPath, copy);

    // The data now differs from the backup, so a restore that went ahead in spite of the damage
    // would show in the comparison below.
    writeFile(data + QStringLiteral("/WeatherFacts.plist"), "<plist>today</plist>");
    const QMap<QString, QByteArray> before = tree(data);
    EXPECT_EQ(BackupCopier().restore(root + QLatin1Char('/') + name, data).result,
              BackupCopier::Outcome::Result::NotVerified);
    EXPECT_EQ(tree(data), before);
    // Nothing was moved aside either: the check comes before the data folder is touched.
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("_old")));

    // A file the manifest does not name fails the check too.
    ASSERT_TRUE(backupAt(QStringLiteral("SkyloomBackup_2")).good());
    writeFile(root + QStringLiteral("/SkyloomBackup_2/Location1/extra.slm"), "x");
    EXPECT_FALSE(BackupCopier::verify(root + QStringLiteral("/SkyloomBackup_2")).good());
}

TEST_F(BackupTest, RestorePutsTheBackupInPlaceAsCopiesAndKeepsTheReplacedData)
{
    const QString name = QStringLiteral("SkyloomBackup_1");
    const QMap<QString, QByteArray> backedUp = tree(data);
    ASSERT_TRUE(backupAt(name).good());
    clock.advance(60);
    ASSERT_TRUE(backupAt(QStringLiteral("SkyloomBackup_2")).good());  // links to the first
    // Written after both backups. It must be missing from the restored folder and present in the
    // one set aside.
    writeFile(data + QStringLiteral("/Location1/2026/3_SkyloomData.slm"), "march");
    const QMap<QString, QByteArray> replaced = tree(data);

    const BackupCopier::Outcome out = BackupCopier().restore(root + QStringLiteral("/SkyloomBackup_2"), data);
    ASSERT_TRUE(out.good()) << out.error.toStdString();
    EXPECT_EQ(tree(data), backedUp);  // no marker, no manifest
    EXPECT_EQ(tree(data + QStringLiteral("_old")), replaced);
    for (const QString& rel : backedUp.keys()) {
        if (!rel.endsWith(QLatin1Char('/'))) {
            // Files in SkyloomBackup_2 have a second name in SkyloomBackup_1. A link count of 1
            // shows the restored files are copies of their own; if they were linked, later writes
            // to the data folder would change the backups.
            EXPECT_EQ(statOf(data + QLatin1Char('/') + rel).st_nlink, 1u) << rel.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("_restoring")));

    // With no data folder at all the backup is simply put in place.
    ASSERT_TRUE(BackupCopier::removeTree(data));
    ASSERT_TRUE(BackupCopier::removeTree(data + QStringLiteral("_old")));
    ASSERT_TRUE(BackupCopier().restore(root + QLatin1Char('/') + name, data).good());
    EXPECT_EQ(tree(data), backedUp);
}

TEST_F(BackupTest, FailedRestoreLeavesTheDataFolderAsItWas)
{
    const QString name = QStringLiteral("SkyloomBackup_1");
    ASSERT_TRUE(backupAt(name).good());
    writeFile(data + QStringLiteral("/Location1/2026/3_SkyloomData.slm"), "march");
    const QMap<QString, QByteArray> before = tree(data);

    // An existing SkyloomData_old: nothing is copied or moved.
    writeFile(data + QStringLiteral("_old/left.txt"), "from last time");
    // The result is the one for a failed rename although nothing has been renamed yet: the folder
    // in the way is found first, and its content must survive as well.
    EXPECT_EQ(BackupCopier().restore(root + QLatin1Char('/') + name, data).result,
              BackupCopier::Outcome::Result::RenameFailed);
    EXPECT_EQ(tree(data), before);
    EXPECT_EQ(readFile(data + QStringLiteral("_old/left.txt")), "from last time");
    // Out of the way, so that the next restore gets as far as copying.
    ASSERT_TRUE(BackupCopier::removeTree(data + QStringLiteral("_old")));

    // A copy error halfway.
    BackupCopier::Hooks hooks;
    // Fails on one file in the middle of the tree, so the restore has to clear away what it has
    // already copied.
    hooks.copyFault = [](const QString& rel) { return rel.endsWith(QLatin1String("2_SkyloomData.slm")) ? EIO : 0; };
    const BackupCopier::Outcome out = BackupCopier(hooks).restore(root + QLatin1Char('/') + name, data);
    EXPECT_EQ(out.result, BackupCopier::Outcome::Result::CopyFailed);
    EXPECT_EQ(tree(data), before);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("_old")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("_restoring")));

    EXPECT_EQ(BackupCopier().restore(root + QStringLiteral("/SkyloomBackup_missing"), data).result,
              BackupCopier::Outcome::Result::SourceMissing);
    EXPECT_EQ(tree(data), before);
}

// Name of the environment variable that makes a run of this program the child. Its value is the
// folder that holds both the data and the backup.
const char* kRestoreChild = "SKYLOOM_RESTORE_CHILD";

// Runs only as the child of the test below: one restore, then waits to be killed.
TEST(BackupRestoreCrash, ChildRestoresUntilKilled)
{
    const QString folder = qEnvironmentVariable(kRestoreChild);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as the child of KillDuringRestoreLeavesTheDataFolderWhole";
    std::puts("restoring");
    // Output to a pipe is buffered in blocks, so without the flush the parent would not see the
    // line in time. It is printed before the restore starts, so the parent's delay counts from
    // there.
    std::fflush(stdout);
    ASSERT_TRUE(BackupCopier().restore(folder + QStringLiteral("/SkyloomBackup_1"), folder + QStringLiteral("/SkyloomData")).good());
    // Keeps the process alive after a quick restore, so that it always ends by the parent's kill.
    for (;;)
        QThread::sleep(1);
}

TEST(BackupRestoreCrash, KillDuringRestoreLeavesTheDataFolderWhole)
{
    // Keeps a child process from starting children of its own.
    if (qEnvironmentVariableIsSet(kRestoreChild))
        GTEST_SKIP();
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("SkyloomData"));
    const QString root = dir.path();
    // 24 files of 1 MiB each, so that copying takes long enough for a kill to fall into it. Each
    // file has its own letter, 'a' to 'x'.
    for (int i = 0; i < 24; ++i)
        writeFile(data + QStringLiteral("/Location1/%1_SkyloomData.slm").arg(i), QByteArray(1 << 20, char('a' + i)));
    ASSERT_TRUE(BackupCopier().backup(data, root, QStringLiteral("SkyloomBackup_1")).good());
    // The same files again with 'A' to 'X'. Each file now differs between data and backup, so a
    // folder with files from both equals neither of the two expected trees.
    for (int i = 0; i < 24; ++i)
        writeFile(data + QStringLiteral("/Location1/%1_SkyloomData.slm").arg(i), QByteArray(1 << 20, char('A' + i)));
    writeFile(data + QStringLiteral("/Location1/new.slm"), "new");
    const QMap<QString, QByteArray> original = tree(data);
    QMap<QString, QByteArray> restored = tree(root + QStringLiteral("/SkyloomBackup_1"));
    // A restore leaves the marker and the manifest out, so they are taken out of the expected
    // tree.
    restored.remove(QStringLiteral("SLBUCheck"));
    restored.remove(QStringLiteral("SLBUManifest"));

    std::mt19937 rng(std::random_device{}());
    // The moment of the kill is drawn anew for each round, so that it can fall into the copy, near
    // the swap or after the end.
    std::uniform_int_distribution<int> delayMs(1, 250);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRestoreChild), root);
        child.setProcessEnvironment(env);
        // Starts this same test program again, with a filter that leaves only the child's test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=BackupRestoreCrash.ChildRestoresUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        // The output may arrive in pieces, so it is collected until the word is complete. The
        // second condition ends the loop if the child dies early, and the ASSERT below then shows
        // what it printed.
        while (!out.contains("restoring") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("restoring")) << out.constData();
        QThread::msleep(unsigned(delayMs(rng)));
        // The child can't catch this signal, so none of its cleaning up runs. What is on disk at
        // that moment is all there is.
        child.kill();  // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));

        // The data folder is whole: the original, or the backup entirely.
        const QMap<QString, QByteArray> now = tree(data);
        EXPECT_TRUE(now == original || now == restored) << now.size();
        // Back to the original for the next round.
        if (now != original) {
            // The replaced data is in SkyloomData_old, or still under the
            // temporary name when the kill fell between the swap and the move.
            QString kept = data + QStringLiteral("_old");
            if (!QFileInfo::exists(kept))
                kept = data + QStringLiteral("_restoring");
            ASSERT_TRUE(BackupCopier::removeTree(data));
            // The data folder had to be removed first, since rename(2) doesn't replace a folder
            // that has something in it. When the data was still the original this step is skipped,
            // and a temporary folder left by a kill during the copy stays for the next round's
            // restore to deal with.
            ASSERT_EQ(::rename(QFile::encodeName(kept).constData(), QFile::encodeName(data).constData()), 0);
        }
        ASSERT_EQ(tree(data), original);
    }
}

// ---- The worker: texts, mails and the daily schedule.

class BackupThreadTest : public BackupTest
{
protected:
    // The base goes first, because the settings below need its backup path. The settings are
    // shared by the whole process, so each one is set again here and doesn't carry over from the
    // test before.
    void SetUp() override
    {
        BackupTest::SetUp();
        MailManager::reset();
        Defaults& d = Defaults::sharedInstance();
        d.setObject(root, QStringLiteral("backupPath"));
        d.setObject(QStringLiteral("owner@example.test"), QStringLiteral("Email1"));
        d.setObject(QStringLiteral("From the hill."), QStringLiteral("UserText"));
        d.setInteger(7, QStringLiteral("numberOfBackups"));
        d.setBool(false, QStringLiteral("backupSendAdminEmail"));
    }
    void TearDown() override
    {
        // Waits for mail still under way while the fixture and its clock exist; the base then
        // takes the clock away.
        MailManager::sharedInstance().waitForIdle();
        BackupTest::TearDown();
    }
    // The thread object isn't started. Tests call backup() or backupTick() themselves and find the
    // results in the two lists right after the call. Host and the status connection refer to this
    // fixture, so the returned object must not outlive it; held in a local variable of the test,
    // it doesn't.
    std::unique_ptr<BackupThread> makeThread()
    {
        // The test's data folder, the log kept.
        struct Host final : BackupHost
        {
            explicit Host(BackupThreadTest& test) : test(test) {}
            QString dataFolder() const override { return test.data; }
            void log(const QString& t) override { test.log << t; }
            BackupThreadTest& test;
        };
        auto thread = std::make_unique<BackupThread>(std::make_unique<Host>(*this));
        // Without a receiver object the lambda runs at once in the thread that emits, so the
        // status texts are in the list when the call returns.
        QObject::connect(thread.get(), &BackupThread::statusText, [this](const QString& t) { status << t; });
        return thread;
    }
    QStringList log, status;
};

TEST_F(BackupThreadTest, OutcomeMailsReachTheSmtpPeer)
{
    mailtest::SmtpSink sink;
    ASSERT_TRUE(sink.start()) << sink.problem().toStdString();
    mailtest::setSmtp(QStringLiteral("127.0.0.1"), sink.port(), false);
    Defaults::sharedInstance().setBool(true, QStringLiteral("backupSendAdminEmail"));
    auto thread = makeThread();
    thread->doBackupNow();
    thread->backupTick();
    const QString target = root + QStringLiteral("/SkyloomBackup_Sun_13_Dec_2026_2000");
    EXPECT_EQ(log, (QStringList{QStringLiteral("Backing up data to %1.").arg(target), QStringLiteral("Backup complete.")}));
    EXPECT_EQ(status.last(), QStringLiteral("Backup complete."));
    EXPECT_FALSE(thread->lastBackupFailed());

    // A backup path that cannot hold folders: the copy fails, and nothing
    // after the failure calls the backup complete.
    writeFile(dir.filePath(QStringLiteral("plainfile")), "x");
    Defaults::sharedInstance().setObject(dir.filePath(QStringLiteral("plainfile/Backups")), QStringLiteral("backupPath"));
    log.clear();
    status.clear();
    thread->backup();
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[1].startsWith(QLatin1String("Backup failed. Error was '"))) << log[1].toStdString();
    EXPECT_TRUE(log[1].contains(QLatin1String("'. Path was '"))) << log[1].toStdString();
    EXPECT_EQ(status.last(), log[1]);
    EXPECT_FALSE(status.contains(QStringLiteral("Backup complete.")));
    EXPECT_TRUE(thread->lastBackupFailed());

    // Mails are sent apart from the calls that cause them, so the sink is read only when the
    // manager has nothing left to send.
    MailManager::sharedInstance().waitForIdle();
    QList<QByteArray> mails = sink.messages();
    ASSERT_EQ(mails.size(), 2);
    // The line ends are unified first, because a soft break arrives as "=\r\n" and is only found
    // as "=\n" after that. Then long lines such as the one with the path are whole again and can
    // be searched.
    for (QByteArray& m : mails)
        m.replace("\r\n", "\n").replace("=\n", "");  // quoted-printable soft breaks
    EXPECT_TRUE(mails[0].contains("\nSubject: Skyloom: Backup complete\n")) << mails[0].constData();
    EXPECT_TRUE(mails[0].contains("Backup completed with no errors.\n\nUser Text: From the hill.")) << mails[0].constData();
    EXPECT_TRUE(mails[1].contains("\nSubject: Skyloom: ***BACKUP FAILURE***\n")) << mails[1].constData();
    EXPECT_TRUE(mails[1].contains(log[1].toUtf8() + "\n\nUser Text: From the hill.")) << mails[1].constData();
}

// A copy that went well but whose check file could not be written is no
// valid backup: it is reported as failed, never as complete.
TEST_F(BackupThreadTest, ABackupWithoutItsCheckFileIsReportedAsFailed)
{
    // A folder of this name in the data is copied like any other, and after that the marker can't
    // be written as a file in the same place. Everything up to the marker succeeds.
    QDir().mkpath(data + QStringLiteral("/SLBUCheck"));  // takes the check file's place in the copy
    auto thread = makeThread();
    thread->backup();
    const QString failed = QStringLiteral("Backup failed. Couldn't write check file.");
    EXPECT_EQ(log.last(), failed) << log.join('\n').toStdString();
    EXPECT_EQ(status.last(), failed);
    EXPECT_FALSE(log.contains(QStringLiteral("Backup complete.")));
    EXPECT_FALSE(status.contains(QStringLiteral("Backup complete.")));
    EXPECT_TRUE(thread->lastBackupFailed());
}

TEST_F(BackupThreadTest, OneScheduledBackupPerSetMinute)
{
    Defaults& d = Defaults::sharedInstance();
    // The schedule is set in local time while the clock is in UTC. Converting here makes the set
    // minute the present one in whatever time zone the test runs.
    const QDateTime local = clock.nowAsDate().toLocalTime();
    d.setInteger(local.time().hour(), QStringLiteral("backupTimeHour"));
    d.setInteger(local.time().minute(), QStringLiteral("backupTimeMinute"));
    auto thread = makeThread();
    // Sixty ticks (two minutes of ticks) while the clock stays in the set minute.
    for (int tick = 0; tick < 60; ++tick)
        thread->backupTick();
    // Exactly one of the sixty ticks may start a backup, although the set minute matches at each
    // of them.
    EXPECT_EQ(log.count(QStringLiteral("Backup complete.")), 1) << log.join('\n').toStdString();
    // The next day's minute runs again.
    clock.advance(86400);
    for (int tick = 0; tick < 30; ++tick)
        thread->backupTick();
    EXPECT_EQ(log.count(QStringLiteral("Backup complete.")), 2);
    // A stopped thread does nothing.
    thread->stop();
    // Even a backup asked for by hand is not carried out once the thread is stopped, so the count
    // stays at 2.
    thread->doBackupNow();
    thread->backupTick();
    EXPECT_EQ(log.count(QStringLiteral("Backup complete.")), 2);
}

TEST_F(BackupThreadTest, RestoreTexts)
{
    auto thread = makeThread();
    std::vector<bool> outcomes;
    QObject::connect(thread.get(), &BackupThread::restoreComplete, [&outcomes](bool ok) { outcomes.push_back(ok); });
    thread->doBackupNow();
    thread->backupTick();
    const QString backup = root + QStringLiteral("/SkyloomBackup_Sun_13_Dec_2026_2000");

    // A SkyloomData_old left in place makes the first restore fail before it starts.
    writeFile(data + QStringLiteral("_old/x"), "x");
    log.clear();
    thread->doRestoreNow(backup);
    // The restore counts as running from the request on, though the work is only done by the next
    // tick, and no longer once that tick returns.
    EXPECT_TRUE(thread->isRestoreRunning());
    thread->backupTick();
    EXPECT_FALSE(thread->isRestoreRunning());
    // The only line: the restore is turned down before "Restoring data from" is logged.
    EXPECT_EQ(log, QStringList{QStringLiteral("Restore failed, couldn't rename existing SkyloomData directory.")});
    ASSERT_TRUE(BackupCopier::removeTree(data + QStringLiteral("_old")));

    log.clear();
    thread->doRestoreNow(backup);
    thread->backupTick();
    EXPECT_EQ(log, (QStringList{QStringLiteral("Restoring data from %1.").arg(backup), QStringLiteral("Restore complete.")}));
    // One signal for each restore, the refused one included.
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
}

} // namespace

namespace {

// Changes a byte of a file in place; with `keepTime` its modification time is
// put back afterwards (as `touch -r` would).
void flipByte(const QString& path, qint64 at, bool keepTime)
{
    // Taken before the file is read or written, since either may move the times that are to be put
    // back.
    const struct stat before = statOf(path);
    QByteArray bytes = readFile(path);
    ASSERT_GT(bytes.size(), at);
    // Swaps upper and lower case of a letter, 'b' to 'B' for example, and leaves the size as it
    // was.
    bytes[at] = char(bytes[at] ^ 0x20);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));  // in place: every backup linking it shares the change
    f.write(bytes);
    // Closed before the times are set. Bytes still in the buffer would otherwise be written later
    // and move the modification time again.
    f.close();
    if (keepTime) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
}

class BackupDamageTest : public BackupThreadTest
{
protected:
    // Midweek moments: Wednesday 16 December 2026 at noon, and `days` later.
    void at(int days)
    {
        // 0 is Wednesday the 16th, 1 Thursday the 17th and 5 Monday the 21st. Noon in UTC keeps
        // the local date the same in zones from twelve hours behind to just under twelve ahead, so
        // the weekday holds there.
        clock.set(QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc()).addDays(days).toSecsSinceEpoch());
    }
    // Reads the folder anew at each call, so the answer changes after another backup; tests keep
    // the earlier path in a variable. With no backup the path is empty, as value() returns a
    // default entry.
    QString newest() const { return BackupCopier::list(root).value(0).path; }
    QStringList damageLines() const { return log.filter(QStringLiteral("no longer matches")); }
    // The newest backup puts the data folder back as it is now.
    void expectRestoreGivesBackTheData(BackupThread& thread)
    {
        const QMap<QString, QByteArray> before = tree(data);
        // Makes the data differ from the backup, so that a restore which did nothing would not
        // pass. The replaced folder stays behind as SkyloomData_old, so a second call in the same
        // test would be refused.
        writeFile(data + QStringLiteral("/WeatherFacts.plist"), "<plist>lost</plist>");
        log.clear();
        thread.doRestoreNow(newest());
        thread.backupTick();
        // Entry 0 is the line that names the backup and entry 1 the outcome. value() gives an
        // empty string if the second line is absent, so the check fails instead of reading past
        // the end.
        EXPECT_EQ(log.value(1), QStringLiteral("Restore complete.")) << log.join('\n').toStdString();
        EXPECT_EQ(tree(data), before);
    }
    // Starts with a slash, so it can be appended to a backup folder or to the data folder.
    const QString monthFile = QStringLiteral("/Location1/2026/2_SkyloomData.slm");
};

} // namespace

TEST_F(BackupDamageTest, AByteChangedInTheNewestBackupIsCopiedAfreshNotLinked)
{
    auto thread = makeThread();
    at(0);
    thread->backup();
    const QString damaged = newest() + monthFile;
    // The modification time moves with this write. That is enough for the next day's backup to
    // notice, in the middle of the week and with the size unchanged.
    flipByte(damaged, 4321, false);

    at(1);
    thread->backup();
    EXPECT_EQ(damageLines(),
              QStringList{QStringLiteral("Backup: %1 no longer matches what its backup recorded; the file was copied "
                                         "afresh.").arg(damaged)});
    // The fresh copy has to be a file of its own. Linked to the damaged one it would carry the
    // same changed byte.
    EXPECT_NE(statOf(newest() + monthFile).st_ino, statOf(damaged).st_ino);
    EXPECT_EQ(readFile(newest() + monthFile), readFile(data + monthFile));
    EXPECT_TRUE(BackupCopier::verify(newest()).good());
    expectRestoreGivesBackTheData(*thread);
}

TEST_F(BackupDamageTest, DamageThatKeptTheTimeIsFoundByTheFirstBackupOfTheWeek)
{
    auto thread = makeThread();
    at(0);
    thread->backup();
    const QString damaged = newest() + monthFile;
    // Size and modification time are as before, so only reading the bytes can reveal the change.
    flipByte(damaged, 4321, true);

    // Later in the same week the copy is linked as it is, unread.
    at(1);
    thread->backup();
    // Nothing is reported, so Thursday's backup now shares the damaged file with Wednesday's.
    EXPECT_TRUE(damageLines().isEmpty()) << log.join('\n').toStdString();

    // The first backup of the next week reads what it links, and copies afresh.
    at(5);
    // Makes sure that the moment is a Monday in local time too, since the check on the first
    // backup of the week depends on it.
    ASSERT_EQ(clock.nowAsDate().toLocalTime().date().dayOfWeek(), 1);
    thread->backup();
    // One line for the one damaged file; the other files are read as well and linked without a
    // word.
    EXPECT_EQ(damageLines().size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(damageLines().value(0).contains(monthFile)) << log.join('\n').toStdString();
    EXPECT_TRUE(BackupCopier::verify(newest()).good());
    expectRestoreGivesBackTheData(*thread);
}

TEST_F(BackupThreadTest, RefusedRestoreLogsOneOutcomeAndPathsHaveNoDoubleSlash)
{
    // A backup path with slashes at the end. The log must still show the folder with single
    // slashes.
    Defaults::sharedInstance().setObject(root + QStringLiteral("//"), QStringLiteral("backupPath"));
    auto thread = makeThread();
    thread->backup();
    const QString backup = root + QStringLiteral("/SkyloomBackup_Sun_13_Dec_2026_2000");
    EXPECT_EQ(log.value(0), QStringLiteral("Backing up data to %1.").arg(backup));
    const QString copy = backup + QStringLiteral("/Location1/2026/1_SkyloomData.slm");
    flipByte(copy, 99, false);

    const QMap<QString, QByteArray> before = tree(data);
    log.clear();
    // Listed through a path with a slash at the end. The entry's path must come out the same as
    // the one logged by the backup, because it is compared in full below.
    thread->doRestoreNow(BackupCopier::list(root + QStringLiteral("/")).value(0).path);
    thread->backupTick();
    // The whole log is compared: the line that names the backup, then a single outcome that has
    // both the reason and the file. A second message about the same failure would break the match.
    EXPECT_EQ(log, (QStringList{QStringLiteral("Restoring data from %1.").arg(backup),
                                QStringLiteral("Restore failed, original data unmodified. Error was 'The file does "
                                               "not match the backup's manifest.'. Path was '%1'")
                                    .arg(copy)}));
    EXPECT_EQ(status.last(), log.last());
    EXPECT_EQ(tree(data), before);
}
