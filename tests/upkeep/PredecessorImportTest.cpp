/*
 * Exercises two upgrades on real folders: importing the predecessor's data and preferences, and
 * renaming old location folders to fixed names. The import fixture builds a small predecessor
 * tree, and its Ui answers questions from a queue while recording alerts, quits and secrets.
 * processUpdateFromSkyloom() asks, copies and converts, and the tests compare its result with the
 * files and settings left behind. An existing data folder means the import is not offered, so it
 * has to be removed before each attempt. The rename test uses a shared upgradeAssistant instead
 * and logs through a host it lends for the duration.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "upkeep/PredecessorImport.h"
#include "upkeep/upgradeAssistant.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace {

// Creates a file together with the folders above it, so a test can name a deep path in one call.
void touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Takes a path relative to the new data folder, not the predecessor's; it is true for folders as
// well as files.
bool exists(const QString& relative)
{
    return QFileInfo::exists(Paths::dataFolder() + QLatin1Char('/') + relative);
}

class PredecessorImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data folder must be absent, or the import would return NotOffered without asking.
        // The predecessor's folder is cleared too, so that only the files listed below are in it.
        QDir(Paths::dataFolder()).removeRecursively();
        QDir(Paths::predecessorDataFolder()).removeRecursively();
        const QString pvx = Paths::predecessorDataFolder() + QLatin1Char('/');
        // The names cover the different treatments: data files to rename, a pv2 file with another
        // kind of name, a plain text file, nested images, settings files with the old prefix, and
        // two further locations that the import is expected to leave out. Each file contains its
        // own name.
        for (const char* name : {"Location1/2025/3_PVX_Data.pv2", "Location1/2025/3_PVX_Data.pv2.hrs",
                                 "Location1/2025/notes.pv2", "Location1/2025/readme.txt", "Location1/Imagery/a.jpg",
                                 "Location1/Imagery/radar/b.jpg", "Location2/old.txt", "Location3/old.txt",
                                 "PVXCustomGraphs.plist", "PVX rules.plist", "PVX_Maintenance_schedule.rtf",
                                 "PVXCurrentConditionsRules.plist", "PVXDecoders.plist"})
            touch(pvx + QString::fromLatin1(name), name);
        // An ordinary value, a password and an address, so the test can see that the password is
        // separated from the rest.
        QVariantMap prefs{{QStringLiteral("Location1"), QStringLiteral("Hilltop")},
                          {QStringLiteral("emailPassword"), QStringLiteral("hunter2")},
                          {QStringLiteral("Email1"), QStringLiteral("owner@example.test")}};
        ASSERT_TRUE(PropertyList::writeFile(Paths::predecessorPreferencesFile(), prefs, PropertyList::Format::Binary));

    }
    void TearDown() override
    {
        QDir(Paths::dataFolder()).removeRecursively();
        QDir(Paths::predecessorDataFolder()).removeRecursively();
        // The preferences file is removed separately from the predecessor's data folder.
        QFile::remove(Paths::predecessorPreferencesFile());
    }

    // Answers are taken from the front, one per question. When none is left the reply is Quit, so
    // an unexpected question ends the import and does not loop.
    QList<PredecessorImport::Choice> answers;
    QStringList asked, alerts, secrets;
    int quits = 0;
    // The questions answered from `answers`, alerts, quits and passwords kept;
    // the progress window is the import's own.
    struct Ui final : PredecessorImport::Ui
    {
        explicit Ui(PredecessorImportTest& test) : test(test) {}
        PredecessorImport::Choice ask(const QString& title, const QString&) override
        {
            test.asked << title;
            return test.answers.isEmpty() ? PredecessorImport::Choice::Quit : test.answers.takeFirst();
        }
        void alert(const QString& title, const QString& message, const QString&) override
        {
            // Title and message are joined, so tests can match the beginning of an alert with one
            // comparison.
            test.alerts << title + QStringLiteral(": ") + message;
        }
        // Only counts. Control returns to the import, which must then come back with a result by
        // itself.
        void quit() override { ++test.quits; }
        // Returning true reports the secret as stored. What was passed is kept as account=secret
        // for comparison.
        bool storeSecret(const QString& account, const QString& secret) override
        {
            test.secrets << account + QLatin1Char('=') + secret;
            return true;
        }
        PredecessorImportTest& test;
    } ui{*this};
};

} // namespace

TEST_F(PredecessorImportTest, ImportCopiesAndConverts)
{
    answers = {PredecessorImport::Choice::Import};
    PredecessorImport import(ui);
    EXPECT_EQ(import.processUpdateFromSkyloom(), PredecessorImport::Result::Imported);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Do You Wish To Import?")});

    // The number in front and the .hrs ending survive, while the middle of the name and the
    // extension change: 3_PVX_Data.pv2.hrs becomes 3_SkyloomData.slm.hrs.
    EXPECT_TRUE(exists("Location1/2025/3_SkyloomData.slm"));
    EXPECT_TRUE(exists("Location1/2025/3_SkyloomData.slm.hrs"));
    EXPECT_FALSE(exists("Location1/2025/3_PVX_Data.pv2"));
    // A pv2 file that does not follow the data file pattern is not carried over, although the text
    // file beside it is.
    EXPECT_FALSE(exists("Location1/2025/notes.pv2"));
    EXPECT_TRUE(exists("Location1/2025/readme.txt"));
    // Images move one level down into Channel1, and their subfolders keep their layout below it.
    EXPECT_TRUE(exists("Location1/Imagery/Channel1/a.jpg"));
    EXPECT_TRUE(exists("Location1/Imagery/Channel1/radar/b.jpg"));
    EXPECT_FALSE(exists("Location1/Imagery/a.jpg"));
    EXPECT_FALSE(exists("Location2"));
    EXPECT_FALSE(exists("Location3"));
    // In these four files the leading PVX becomes Skyloom and the rest of the name stays, whether
    // a space, an underscore or a letter follows.
    EXPECT_TRUE(exists("SkyloomCustomGraphs.plist"));
    EXPECT_TRUE(exists("Skyloom rules.plist"));
    EXPECT_TRUE(exists("Skyloom_Maintenance_schedule.rtf"));
    EXPECT_TRUE(exists("SkyloomCurrentConditionsRules.plist"));
    EXPECT_FALSE(exists("PVXDecoders.plist"));
    EXPECT_FALSE(exists("PVX rules.plist"));
    // The predecessor's folder stays as it was.
    EXPECT_TRUE(QFileInfo::exists(Paths::predecessorDataFolder() + QStringLiteral("/Location1/2025/3_PVX_Data.pv2")));

    // Preferences: imported, but the password went to the keychain, not the settings.
    Defaults& d = Defaults::sharedInstance();
    EXPECT_EQ(d.stringForKey(QStringLiteral("Location1")), QStringLiteral("Hilltop"));
    EXPECT_EQ(d.stringForKey(QStringLiteral("emailPassword")), QString());
    EXPECT_EQ(secrets, QStringList{QStringLiteral("emailPassword=hunter2")});
    // Reads the raw bytes of the saved preferences, because a check through Defaults would not
    // show a password left in the file.
    QFile prefsFile(Paths::preferencesFile());
    ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefsFile.readAll().contains("hunter2"));
    EXPECT_EQ(d.registeredDefaults().value(QStringLiteral("SkyloomImportComplete")).toString(), QStringLiteral("NO"));
    EXPECT_TRUE(alerts.last().startsWith(QStringLiteral("Import Complete")));
    EXPECT_EQ(quits, 0);

    // The data folder exists now: the next start asks nothing.
    asked.clear();
    // The queue is empty by now, so a question here would be answered with Quit and give a
    // different result.
    EXPECT_EQ(PredecessorImport(ui).processUpdateFromSkyloom(), PredecessorImport::Result::NotOffered);
    EXPECT_TRUE(asked.isEmpty());
}

// Skipping leads to a second question, and only a second Skip ends in Skipped. Import or Quit at
// that point works as it does at the first. Quit calls quit() once, and the data folder is created
// only when something is imported.
TEST_F(PredecessorImportTest, AnswersToTheQuestion)
{
    using C = PredecessorImport::Choice;
    using R = PredecessorImport::Result;
    struct Case
    {
        QList<C> answers;
        R result;
        int quits;
        bool dataFolder;
    };
    const QList<Case> cases = {
        {{C::Skip, C::Skip}, R::Skipped, 0, false},
        {{C::Skip, C::Import}, R::Imported, 0, true},
        {{C::Quit}, R::Quit, 1, false},
        {{C::Skip, C::Quit}, R::Quit, 1, false},
    };
    for (const Case& c : cases) {
        // A case that imported leaves a data folder behind, and the next case would then not be
        // asked at all.
        QDir(Paths::dataFolder()).removeRecursively();
        answers = c.answers;
        quits = 0;
        EXPECT_EQ(PredecessorImport(ui).processUpdateFromSkyloom(), c.result);
        EXPECT_EQ(quits, c.quits);
        EXPECT_EQ(QFileInfo(Paths::dataFolder()).isDir(), c.dataFolder);
    }
}

TEST_F(PredecessorImportTest, FailedConversionRemovesThePartialFolder)
{
    // Two files that would take the same name.
    touch(Paths::predecessorDataFolder() + QStringLiteral("/Location1/2025/3_SkyloomData.slm"));
    answers = {PredecessorImport::Choice::Import};
    EXPECT_EQ(PredecessorImport(ui).processUpdateFromSkyloom(), PredecessorImport::Result::Failed);
    EXPECT_EQ(quits, 1);
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(alerts.last().startsWith(QStringLiteral("Skyloom: File import error: "))) << alerts.last().toStdString();
    // A half-filled folder must not remain: the next start would take its presence for a finished
    // import and offer nothing.
    EXPECT_FALSE(QFileInfo::exists(Paths::dataFolder()));
}

// The call returns the old value of the flag and sets it, so the answer is false once and true
// from then on. The flag lasts as long as the process, so this test needs to be the first caller.
TEST(PredecessorImportHook, UpdateDialogFlagIsSetOnFirstCall)
{
    EXPECT_FALSE(PredecessorImport::have_done_update_dialog());
    EXPECT_TRUE(PredecessorImport::have_done_update_dialog());
    EXPECT_TRUE(PredecessorImport::have_done_update_dialog());
}

// Each LocationN setting gives the name of an old folder, which is renamed to LocationN. Hilltop
// and Beach are moved; the name that leads out of the data folder is not followed.
TEST(UpgradeAssistant, OldLocationFoldersTakeTheFixedNames)
{
    QDir(Paths::dataFolder()).removeRecursively();
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("Hilltop"), QStringLiteral("Location1"));
    d.setObject(QStringLiteral("../outside"), QStringLiteral("Location2"));
    d.setObject(QStringLiteral("Beach"), QStringLiteral("Location3"));
    touch(Paths::dataFolder() + QStringLiteral("/Hilltop/2025/1_SkyloomData.slm"));
    touch(Paths::dataFolder() + QStringLiteral("/Beach/x"));
    // Lies beside the data folder. Location2 points here, and the file must still be in place
    // after the run.
    touch(Paths::dataFolder() + QStringLiteral("/../outside/keep"));

    QStringList log;
    struct LogInto final : UpkeepHost
    {
        explicit LogInto(QStringList& lines) : lines(lines) {}
        void userLog(const QString& t) override { lines << t; }
        QStringList& lines;
    } logInto(log);
    upgradeAssistant& u = upgradeAssistant::sharedInstance();
    // The assistant is shared by the whole process and receives only the address of a local
    // object, so the host is taken back before this test returns.
    u.setHost(&logInto);
    u.run();
    EXPECT_TRUE(exists("Location1/2025/1_SkyloomData.slm"));
    EXPECT_TRUE(exists("Location3/x"));
    EXPECT_FALSE(exists("Location2"));
    EXPECT_TRUE(QFileInfo::exists(Paths::dataFolder() + QStringLiteral("/../outside/keep")));
    // The whole log is compared, so a line about Location 2 would fail the test. Its absence shows
    // the outside path was passed over while locations 1 and 3 were handled.
    EXPECT_EQ(log, (QStringList{QStringLiteral("Update120"), QStringLiteral("Updated Location 1 to 1.20 spec"),
                                QStringLiteral("Updated Location 3 to 1.20 spec"), QStringLiteral("Update complete")}));
    // The old folder name is kept under this key after the folder itself has become Location1.
    EXPECT_EQ(d.stringForKey(QStringLiteral("Location1search")), QStringLiteral("Hilltop"));

    // A location named "Location1" leaves it idle.
    log.clear();
    d.setObject(QStringLiteral("Location1"), QStringLiteral("Location1"));
    u.run();
    EXPECT_TRUE(log.isEmpty());
    u.setHost(nullptr);
    // Goes before the data folder, since this path runs through it.
    QDir(Paths::dataFolder() + QStringLiteral("/../outside")).removeRecursively();
    QDir(Paths::dataFolder()).removeRecursively();
}
