// The FTP account sheet: the step-wise test, the upload of the test page with
// the account kept off curl's command line, and a window that keeps working
// while a server never answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "FtpPeer.h"
#include "PublishingTestSupport.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "publishing/FTPDetailsController.h"
#include "support/Screenshots.h"

namespace {

// A keyring with one password per account; the sheet's OK stores into `stored`.
class Account : public FTPAccountHost
{
public:
    explicit Account(QStringList& stored) : stored(stored) {}
    std::optional<QString> password(bool customWeb) const override
    {
        return customWeb ? QStringLiteral("stored-custom") : QStringLiteral("stored-simple");
    }
    void setFTPPrefs(const QString& user, const QString& password, const QString& url, QWidget*) const override
    {
        stored << user << password << url;
    }

private:
    // Refers to the fixture's list, because the sheet owns this object and the test reads the list
    // after OK or Cancel.
    QStringList& stored;
};

class FTPDetailsTest : public PublishingTest
{
protected:
    void SetUp() override
    {
        PublishingTest::SetUp();
        sheet = std::make_unique<FTPDetailsController>(std::make_unique<Account>(stored));
        ASSERT_TRUE(curl.make());
        sheet->setCurlPath(curl.path());
    }
    void fill(const QString& user, const QString& password, const QString& url)
    {
        sheet->FTPUserText->setText(user);
        sheet->FTPPasswordText->setText(password);
        sheet->FTPURLText->setText(url);
    }
    // Runs the test's steps (as the poll timer would), then waits for curl.
    void runTest(int waitMs = 20000)
    {
        sheet->FTPDetailsTest();
        // Stops as soon as a step ends the test, which shows as progress 10, or starts curl. The
        // limit of four keeps a test that does neither from looping forever.
        for (int step = 0; step < 4 && sheet->progress() < 10 && !sheet->testRunning(); ++step)
            sheet->testFTP();
        QElapsedTimer t;
        t.start();
        // Events must be served here, since the sheet learns of curl's end through the event loop.
        // After waitMs the loop gives up and the checks that follow fail instead of hanging.
        while (sheet->testRunning() && t.elapsed() < waitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<FTPDetailsController> sheet;
    CurlStandIn curl;
    QStringList stored;
};

TEST_F(FTPDetailsTest, FieldChecksStopTheTestWithTheirText)
{
    const struct
    {
        const char* user;
        const char* password;
        const char* url;
        const char* text;
    } cases[] = {
        {"", "pw", "ftp://h/", "Failed: User Name is blank. Test Stopped."},
        {"me", "", "ftp://h/", "Failed: Password is blank. Test Stopped."},
        {"me", "pw", "", "Failed: URL is blank. Test Stopped."},
        {"me", "pw", "FTP://h/", "Failed: Badly formed FTP URL; must begin with 'ftp://'"},
        {"me", "pw", "ftp:", "Failed: Badly formed FTP URL; must begin with 'ftp://'"},
        {"me", "pw", "ftp://h/www", "Failed: The URL to the directory should end in a / character."},
    };
    for (const auto& c : cases) {
        fill(QString::fromLatin1(c.user), QString::fromLatin1(c.password), QString::fromLatin1(c.url));
        runTest();
        EXPECT_EQ(sheet->testText(), QString::fromLatin1(c.text)) << c.url;
        EXPECT_EQ(sheet->progress(), 10.0);
    }
    // Bad fields must be caught before curl is started at all.
    EXPECT_EQ(curl.runs(), 0);
}

TEST_F(FTPDetailsTest, TestPageGoesUpWithThePasswordOffTheCommandLine)
{
    QTemporaryDir root;
    // Space, colon, quote and backslash are what careless quoting or a split at the colon would
    // spoil. The login works only if all of them arrive unchanged.
    const QString password = QStringLiteral("a b:\"c\\d");
    FtpPeer peer;
    ASSERT_TRUE(peer.start(root.path(), QStringLiteral("me"), password)) << peer.problem().toStdString();
    fill(QStringLiteral("me"), password, peer.url(QStringLiteral("www/")));
    // The folder named in the URL must be there before the test page is sent into it.
    QDir(root.path()).mkdir(QStringLiteral("www"));
    runTest();
    EXPECT_EQ(sheet->testText(), QStringLiteral("All OK - the file 'Skyloom_test.html' was uploaded successfully"));
    EXPECT_EQ(read(root.path() + QStringLiteral("/www/Skyloom_test.html")), read(FTPDetailsController::testPagePath()));
    EXPECT_FALSE(curl.commandLines().contains(password.toUtf8()));

    fill(QStringLiteral("me"), QStringLiteral("wrong"), peer.url());
    runTest();
    // 67 is curl's exit code for a refused login; the sheet puts its own words to it.
    EXPECT_EQ(sheet->testText(), QStringLiteral("FTP ERROR (67) - Login error - check user name and password."));
}

TEST_F(FTPDetailsTest, WindowKeepsWorkingWhileTheServerNeverAnswers)
{
    FtpPeer silent;
    ASSERT_TRUE(silent.start(QString(), QString(), QString(), {QStringLiteral("--silent")}))
        << silent.problem().toStdString();
    fill(QStringLiteral("me"), QStringLiteral("pw"), silent.url());
    sheet->FTPDetailsTest();
    // Steps by hand instead of calling runTest(), which would go on to wait for curl to end.
    for (int step = 0; step < 4 && !sheet->testRunning(); ++step)
        sheet->testFTP();
    ASSERT_TRUE(sheet->testRunning());
    EXPECT_EQ(sheet->testText(), QStringLiteral("Opening connection."));

    // A tick every 10 ms: each must be served while curl waits on the server.
    QElapsedTimer clockMs;
    clockMs.start();
    // Starting from 0 counts the time before the first tick as a gap too, so a window that stalls
    // at once is also caught.
    qint64 last = 0, longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Ticks at 10, 20 and 400 ms, for example, leave a longest gap of 380.
        longestGap = std::max(longestGap, clockMs.elapsed() - last);
        last = clockMs.elapsed();
    });
    tick.start(10);
    while (clockMs.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(sheet->testRunning());
    // The limit is far above the 10 ms tick to allow for a busy machine, yet a stall for the whole
    // 1.5 s would exceed it.
    EXPECT_LT(longestGap, 1000);  // a waiting window would stall for curl's 240 s

    sheet->cancelTest();
    // Checked with no events served in between: cancelling must end the run at once and leave the
    // sheet as finished, with progress 10.
    EXPECT_FALSE(sheet->testRunning());
    EXPECT_EQ(sheet->testText(), QStringLiteral("Test cancelled."));
    EXPECT_EQ(sheet->progress(), 10.0);
}

TEST_F(FTPDetailsTest, UnknownFailureShowsCurlsOwnWordsAndFtpsUsesTheOlderOption)
{
    CurlStandIn odd;
    // Reads its input to the end first, so the writing side doesn't meet a closed pipe, then fails
    // with a code the sheet has no text for.
    ASSERT_TRUE(odd.make(QStringLiteral("cat > /dev/null; echo 'curl: (99) something odd'; exit 99")));
    sheet->setCurlPath(odd.path());
    set("FTPS", "1");
    // Nothing needs to listen at this address, because the script makes no connection.
    fill(QStringLiteral("me"), QStringLiteral("pw"), QStringLiteral("ftp://127.0.0.1:1/"));
    runTest();
    EXPECT_EQ(sheet->testText(), QStringLiteral("curl: (99) something odd"));
    EXPECT_TRUE(sheet->lastArguments().contains(QStringLiteral("--ftp-ssl-reqd")));
    // contains() compares whole arguments, so "--ftp-ssl-reqd" does not count as a match here.
    EXPECT_FALSE(sheet->lastArguments().contains(QStringLiteral("--ssl-reqd")));
}

TEST_F(FTPDetailsTest, OkStoresTheFieldsAndCancelStoresNothing)
{
    set("CustomWebFTPUser", QStringLiteral("old"));
    set("CustomWebFTPURL", QStringLiteral("ftp://old/"));
    // With true the sheet loads the custom web account: the CustomWeb preferences and the password
    // "stored-custom".
    sheet->showDetails(nullptr, true);
    EXPECT_EQ(sheet->FTPUserText->text(), QStringLiteral("old"));
    EXPECT_EQ(sheet->FTPPasswordText->text(), QStringLiteral("stored-custom"));
    sheet->FTPUserText->setText(QStringLiteral("new"));
    sheet->FTPDetailsCancel();
    EXPECT_TRUE(stored.isEmpty());
    // Opening the sheet again loads the stored values, so the edit dropped by Cancel has to be
    // typed once more.
    sheet->showDetails(nullptr, true);
    sheet->FTPUserText->setText(QStringLiteral("new"));
    sheet->FTPDetailsOK();
    // Only the user was edited; the password and URL that were loaded go back unchanged.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("new"), QStringLiteral("stored-custom"), QStringLiteral("ftp://old/")}));
}

// Without a keyring service the password goes to the owner-only secrets
// file: the sheet where it is typed says so, in one note.
TEST_F(FTPDetailsTest, TheSheetSaysWhenThePasswordGoesToTheSecretsFile)
{
    auto* note = sheet->findChild<QLabel*>(QStringLiteral("secretsNote"));
    ASSERT_NE(note, nullptr);
    Keychain& keychain = Keychain::sharedInstance();
    struct Case
    {
        const char* name;
        // A maker instead of a finished backend, because setBackend() takes ownership and each
        // case needs its own.
        std::function<std::unique_ptr<Keychain::Backend>()> backend;
        bool noted;
    };
    // The third case goes back to a keyring on the same sheet, so a note once shown must also be
    // hidden again.
    const Case cases[] = {
        {"a keyring", [] { return Keychain::makeMemoryBackend(); }, false},
        {"the secrets file", [] { return Keychain::makeFileBackend(Paths::secretsFile()); }, true},
        {"a keyring again", [] { return Keychain::makeMemoryBackend(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before showDetails(), which is where the note is expected to follow the
        // backend in use.
        keychain.setBackend(c.backend());
        sheet->showDetails(nullptr, false);
        // isHidden() tells whether the note itself was hidden, whereas isVisible() would also
        // depend on its parent windows being shown.
        EXPECT_EQ(!note->isHidden(), c.noted);
        if (c.noted) {
            EXPECT_TRUE(note->text().contains(Paths::secretsFile())) << note->text().toStdString();
        }
        sheet->FTPDetailsCancel();
    }
    // The keychain is shared by the whole process, so this test's backend must not stay behind for
    // later ones.
    keychain.setBackend(nullptr);
}

// Adds nothing to the fixture, but its own name makes a separate suite that can be picked with a
// test filter.
class ScreenshotsFTPAccount : public FTPDetailsTest
{
};

TEST_F(ScreenshotsFTPAccount, WithoutAKeyring)
{
    // Comes before the shared keychain is changed, so a skipped test has nothing to put back.
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    Keychain::sharedInstance().setBackend(Keychain::makeFileBackend(Paths::secretsFile()));
    set("FTPUser", QStringLiteral("hilltop"));
    set("FTPURL", QStringLiteral("ftp://ftp.example.com/www/"));
    sheet->showDetails(nullptr, false);
    EXPECT_FALSE(Screenshots::saveWidget(*sheet, QStringLiteral("ftp-account-no-keyring")).isEmpty());
    sheet->FTPDetailsCancel();
    Keychain::sharedInstance().setBackend(nullptr);
}

} // namespace
