// The FTP upload queue against a real FTP server on 127.0.0.1: batches,
// retries, the states from curl's exit code, the overload report, and the
// account kept off curl's command line.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "FtpPeer.h"
#include "PublishingTestSupport.h"
#include "publishing/CurlUpload.h"
#include "publishing/FTPThread.h"
#include "support/TestCertificate.h"

namespace {

// The account name and password are shared by startPeer(), which gives them to the server, and by
// the tests that look for the password in command lines and logs.
const QString kUser = QStringLiteral("station");
// Space, colon, quote and backslash: each one breaks a naive command line or
// configuration text.
const QString kPassword = QStringLiteral("p w:\"x\\y");

// The server does not run until a test calls startPeer(), so tests that need no server, or one
// that cannot be reached, leave it out. Tests call doProcessing() directly, one call per scan, and
// can check queue, state and timer interval between scans.
class FTPThreadTest : public PublishingTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below use its settings and folders.
        PublishingTest::SetUp();
        set("FTPLog", "YES");
        QDir().mkpath(output);
        // The server's root folder has to exist before startPeer() passes it on. A failed ASSERT
        // in SetUp() makes gtest skip the test body, so no test runs without the folder or the
        // curl script.
        ASSERT_TRUE(QDir().mkpath(server()));
        ASSERT_TRUE(curl.make());
        // Index 0 is the main worker, whose log lines carry no prefix; SecondWorkerLogsAsAux sets
        // up another one with index 1.
        ftp.setup(std::make_unique<Host>(*this), 0);
        ftp.setCurlPath(curl.path());
    }
    QString server() const { return work.path() + QStringLiteral("/server"); }
    // Call this before reading peer.url(), which contains the port of the running server. It fills
    // in the address and user for kind 1 files; the password is not a setting here but comes from
    // Host::password().
    void startPeer(const QStringList& extra = {})
    {
        ASSERT_TRUE(peer.start(server(), kUser, kPassword, extra)) << peer.problem().toStdString();
        set("CustomWebFTPURL", peer.url());
        set("CustomWebFTPUser", kUser);
    }
    // Writes a file below the output folder and returns its full path, ready for add(). A name
    // such as img/logo.png keeps its subfolder, which the upload is expected to repeat on the
    // server.
    QString file(const QString& name, const QByteArray& data)
    {
        const QString path = output + QLatin1Char('/') + name;
        write(path, data);
        return path;
    }
    // Scans until the queue is empty (at most `limit` scans).
    void drain(int limit = 10)
    {
        for (int i = 0; i < limit && ftp.queueSize() > 0; ++i)
            ftp.doProcessing();
        // One more scan runs even when the queue is already empty, so the checks that follow see
        // the state after an idle scan. With the default limit that makes eleven scans at most,
        // and a batch that never succeeds cannot hang the test.
        ftp.doProcessing();
    }

    FtpPeer peer;
    CurlStandIn curl;
    // The fixture's password and site folder; counts the mails.
    class Host : public FTPHost
    {
    public:
        explicit Host(FTPThreadTest& t) : t(t) {}
        // Reads the fixture's member at the moment of the call, so a test can change the password
        // between two scans. The index is ignored.
        std::optional<QString> password(int) const override { return t.password; }
        QString simpleWebPath() const override { return t.work.path() + QStringLiteral("/site"); }
        bool sendEmail(const QString&, const QString&, const QString&) const override
        {
            // The method is const, but the counter belongs to the fixture and is reached through a
            // reference, so it can still be changed. Returning true reports the mail as sent.
            ++t.mails;
            return true;
        }

    private:
        FTPThreadTest& t;
    };
    // Declared after peer and curl, so it is destroyed before them, while the server and the
    // script folder still exist.
    FTPThread ftp;
    std::optional<QString> password = kPassword;
    int mails = 0;
};

// A run takes at most 30 files: of 35, the first scan sends 30 and leaves 5 for the second, hence
// two curl runs.
TEST_F(FTPThreadTest, ThirtyFiveFilesGoUpInTwoRunsIntoTheirFolders)
{
    startPeer();
    QStringList names{QStringLiteral("img/logo.png"), QStringLiteral("x(6).htm"), QStringLiteral("a,b c.htm")};
    // The three names above contain a subfolder, parentheses, a comma and a space. The loop starts
    // at 3 and adds page3.htm to page34.htm, which makes 35.
    for (int i = names.size(); i < 35; ++i)
        names << QStringLiteral("page%1.htm").arg(i);
    for (int i = 0; i < names.size(); ++i) {
        QByteArray data(20 * 1024, char('a' + i % 26));
        // The fill letter repeats after 26 files, so the name at the front is what keeps files 0
        // and 26 different. Contents uploaded under the wrong name would fail the comparison
        // below.
        data.prepend(names[i].toUtf8());
        ftp.add(file(names[i], data), 1);
    }
    ftp.doProcessing();
    EXPECT_EQ(ftp.queueSize(), 5);
    // Files are still waiting, so the next scan is due in one second.
    EXPECT_EQ(ftp.runTimerInterval(), 1.0);
    drain();

    EXPECT_EQ(curl.runs(), 2);
    for (const QString& name : names)
        EXPECT_EQ(read(server() + QLatin1Char('/') + name), read(output + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_EQ(ftp.status(), kFTPIdle);
    quint64 total = 0;
    for (const QString& name : names)
        total += quint64(QFileInfo(output + QLatin1Char('/') + name).size());
    // The sizes are taken from disk, so they include the prepended names as well as the 20480 fill
    // bytes.
    EXPECT_EQ(ftp.bytesSent(), total);
    EXPECT_EQ(logged(QStringLiteral("FTP: Finished. Uploaded ")), 1);
    EXPECT_FALSE(curl.commandLines().contains(kPassword.toUtf8()));
    // The start of the password is searched for as well, because the colon, quote and backslash
    // after it could appear escaped and the full text would then not match.
    EXPECT_FALSE(curl.commandLines().contains("p w"));
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("p w:"))) << line.toStdString();
}

// An empty queue arms no scan: the worker sleeps until add() wakes it with
// a scan a second later, and the file goes up at that scan.
TEST_F(FTPThreadTest, AnIdleQueueSetsNoTimerAndAQueuedFileWakesIt)
{
    startPeer();
    ftp.doProcessing();
    EXPECT_EQ(ftp.runTimerInterval(), 0.0);
    ftp.add(file(QStringLiteral("late.htm"), "late"), 1);
    // Runs pending events before the interval is read, so that a wake-up posted by add() has been
    // delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(ftp.runTimerInterval(), 1.0);
    ftp.doProcessing();
    EXPECT_EQ(read(server() + QStringLiteral("/late.htm")), "late");
    EXPECT_EQ(ftp.queueSize(), 0);
}

TEST_F(FTPThreadTest, StateComesFromCurlsExitCode)
{
    startPeer();
    // The table is built after startPeer() because the first address needs the server's port. The
    // other two fail without the server: nothing is expected to listen on port 1, and names under
    // .invalid are reserved and never resolve.
    const struct
    {
        QString url;
        QString password;
        int status;
        const char* message;
    } cases[] = {
        {peer.url(), QStringLiteral("wrong"), kFTPLoginError, "FTP ERROR (67)"},
        {QStringLiteral("ftp://127.0.0.1:1/"), kPassword, kFTPCannotConnect, "FTP ERROR (7)"},
        {QStringLiteral("ftp://no-such-host.invalid/"), kPassword, kFTPHostNotResolved, "FTP ERROR (6)"},
    };
    const QString page = file(QStringLiteral("index.htm"), "<p>hi</p>");
    for (const auto& c : cases) {
        log.clear();
        set("CustomWebFTPURL", c.url);
        password = c.password;
        ftp.add(page, 1);
        ftp.doProcessing();
        EXPECT_EQ(ftp.status(), c.status) << c.message;
        // Checked before drain(), whose two retries fail in the same way and would raise the
        // count.
        EXPECT_EQ(logged(QString::fromLatin1(c.message)), 1) << c.message;
        drain();  // the two retries, then the batch is dropped
    }
}

// Failures one and two log 910 and keep the batch; the third logs 911 and drops it. Three curl
// runs in total show that the kind 2 file was not tried in these scans.
TEST_F(FTPThreadTest, ThreeFailuresDropOnlyThatBatch)
{
    set("CustomWebFTPURL", QStringLiteral("ftp://127.0.0.1:1/"));
    set("CustomWebFTPUser", kUser);
    const QString page = file(QStringLiteral("index.htm"), "x");
    ftp.add(page, 1);
    // This file is never written: its kind waits behind the failing batch and is still queued at
    // the end.
    ftp.add(work.path() + QStringLiteral("/site/index.html"), 2);
    for (int i = 0; i < 3; ++i)
        ftp.doProcessing();
    EXPECT_EQ(logged(QStringLiteral("FTP ERROR 910:")), 2);
    EXPECT_EQ(logged(QStringLiteral("FTP ERROR 911:")), 1);
    ASSERT_EQ(ftp.queue().size(), 1u);
    EXPECT_EQ(ftp.queue()[0].kind, 2);
    EXPECT_EQ(curl.runs(), 3);
}

TEST_F(FTPThreadTest, ASuccessfulUploadStartsTheFailureCountAgain)
{
    // Fail, succeed, fail, fail: the last batch has failed only twice and is
    // still retried.
    startPeer();
    // The host hands out this password at the next scan, so changing it switches the same server
    // between refusing and accepting.
    password = QStringLiteral("wrong");
    ftp.add(file(QStringLiteral("a.htm"), "a"), 1);
    ftp.doProcessing();
    password = kPassword;
    ftp.doProcessing();
    ASSERT_EQ(read(server() + QStringLiteral("/a.htm")), "a");
    password = QStringLiteral("wrong");
    ftp.add(file(QStringLiteral("b.htm"), "b"), 1);
    ftp.doProcessing();
    ftp.doProcessing();
    // One failure of a.htm and two of b.htm give three 910 lines. Had the count carried on over
    // the success, the second failure of b.htm would have been the third and logged 911.
    EXPECT_EQ(logged(QStringLiteral("FTP ERROR 910:")), 3);
    EXPECT_EQ(logged(QStringLiteral("FTP ERROR 911:")), 0);
    ASSERT_EQ(ftp.queue().size(), 1u);
    password = kPassword;
    drain();
    EXPECT_EQ(read(server() + QStringLiteral("/b.htm")), "b");
}

TEST_F(FTPThreadTest, MissingAccountDropsOnlyItsOwnFiles)
{
    // The simple web site has no address at all; the custom web pages are fine.
    startPeer();
    QDir().mkpath(work.path() + QStringLiteral("/site"));
    write(work.path() + QStringLiteral("/site/index.html"), "s");
    // Queued first so that the kind without an address is met first and the good file behind it
    // has to survive.
    ftp.add(work.path() + QStringLiteral("/site/index.html"), 2);
    ftp.add(file(QStringLiteral("a.htm"), "a"), 1);
    ftp.doProcessing();
    EXPECT_EQ(logged(QStringLiteral("FTP ERROR 900:")), 1);
    // After a missing account the next scan waits ten seconds, not the one second used while a
    // batch is being worked through.
    EXPECT_EQ(ftp.runTimerInterval(), 10.0);
    ASSERT_EQ(ftp.queue().size(), 1u);
    EXPECT_EQ(ftp.queue()[0].kind, 1);
    drain();
    EXPECT_EQ(read(server() + QStringLiteral("/a.htm")), "a");
}

// The save folder is set to a path that is not created. The worker reports this once under its
// Aux. prefix, and the file is dropped rather than kept for a retry.
TEST_F(FTPThreadTest, SecondWorkerLogsAsAux)
{
    FTPThread second;
    second.setup(std::make_unique<Host>(*this), 1);
    set("CustomWebPageSavePath1", work.path() + QStringLiteral("/missing"));
    second.add(work.path() + QStringLiteral("/missing/a.htm"), 1);
    second.doProcessing();
    EXPECT_EQ(logged(QStringLiteral("Aux. FTP: ***Error*** FTP directory doesn't exist?")), 1);
    EXPECT_EQ(second.queueSize(), 0);
    EXPECT_EQ(second.runTimerInterval(), 10.0);
}

TEST_F(FTPThreadTest, AKilledCurlIsAFailure)
{
    CurlStandIn killed;
    // The script kills its own shell, so the process ends by a signal and gives no exit code to
    // map to a state. The result has to be the general error, with the file kept as after any
    // first failure and no bytes counted.
    ASSERT_TRUE(killed.make(QStringLiteral("kill -9 $$")));
    ftp.setCurlPath(killed.path());
    set("CustomWebFTPURL", QStringLiteral("ftp://127.0.0.1:1/"));
    set("CustomWebFTPUser", kUser);
    ftp.add(file(QStringLiteral("a.htm"), "a"), 1);
    ftp.doProcessing();
    EXPECT_EQ(ftp.status(), kFTPError);
    EXPECT_EQ(ftp.queueSize(), 1);
    EXPECT_EQ(logged(QStringLiteral("FTP ERROR 910:")), 1);
    EXPECT_EQ(ftp.bytesSent(), 0u);
}

TEST_F(FTPThreadTest, FullQueueRefusesAndReportsOncePerScanMailingAtMostEveryFourHours)
{
    set("sendAdminEmail", "YES");
    // 120 entries fit; the 121st is refused and sets the overdriven flag, which the next scan
    // reports and clears. The second scan therefore adds neither a log line nor a mail.
    for (int i = 0; i < 121; ++i)
        ftp.add(QStringLiteral("/nowhere/%1").arg(i), 7);
    EXPECT_EQ(ftp.queueSize(), 120);
    EXPECT_TRUE(ftp.overdriven());
    ftp.doProcessing();
    ftp.doProcessing();
    EXPECT_EQ(logged(QStringLiteral("***FTP ERROR 1000***")), 1);
    EXPECT_EQ(mails, 1);
    EXPECT_FALSE(ftp.overdriven());

    // One hour is inside the four-hour limit for mails, so the new overload is logged a second
    // time while the mail count stays at 1.
    clock.advance(3600);
    for (int i = 0; i < FTPThread::kMaxQueue; ++i)
        ftp.add(QStringLiteral("/nowhere/again"), 7);
    ftp.doProcessing();
    EXPECT_EQ(logged(QStringLiteral("***FTP ERROR 1000***")), 2);
    EXPECT_EQ(mails, 1);
}

TEST_F(FTPThreadTest, TimeLimitFollowsThroughputWithinBounds)
{
    // No throughput is known yet, so a fixed limit applies whatever the size.
    EXPECT_EQ(ftp.getUploadTimeStringWithSize(50000), QStringLiteral("2400"));
    ftp.setAverageBps(1000);
    const struct
    {
        qint64 bytes;
        const char* limit;
    } cases[] = {{50000, "300"}, {200000, "603"}, {qint64(1) << 40, "7200"}};
    for (const auto& c : cases)
        EXPECT_EQ(ftp.getUploadTimeStringWithSize(c.bytes), QString::fromLatin1(c.limit)) << c.bytes;
}

TEST_F(FTPThreadTest, SecuritySettingsBecomeSeparateArguments)
{
    CurlStandIn ok;
    // The script reads its standard input to the end, where the configuration arrives, and then
    // reports success. No real curl runs, so the address is never contacted.
    ASSERT_TRUE(ok.make(QStringLiteral("cat > /dev/null; exit 0")));
    ftp.setCurlPath(ok.path());
    set("CustomWebFTPURL", QStringLiteral("ftp://example.invalid/"));
    set("CustomWebFTPUser", kUser);
    set("FTPS", "0");
    set("FTPSSkipCertCheck", "1");
    set("UsePortFTP", "YES");
    ftp.add(file(QStringLiteral("a.htm"), "a"), 1);
    ftp.doProcessing();
    const QStringList args = ftp.lastArguments();
    EXPECT_TRUE(args.contains(QStringLiteral("--insecure")));
    EXPECT_FALSE(args.contains(QStringLiteral("--ssl-reqd")));
    const qsizetype p = args.indexOf(QStringLiteral("-P"));
    // Without this stop a missing -P would give -1, and the next line would look at the first
    // argument instead.
    ASSERT_GE(p, 0);
    EXPECT_EQ(args.value(p + 1), QStringLiteral("-"));
    // Option and value are compared as a pair of separate arguments. 2400 is the limit used while
    // no throughput is known.
    EXPECT_EQ(args.mid(args.indexOf(QStringLiteral("-m")), 2), (QStringList{QStringLiteral("-m"), QStringLiteral("2400")}));
}

// In passive mode each transfer starts with a NOOP whose failure is ignored,
// so curl never waits a second before opening a data connection; active
// mode has no such wait and sends none.
TEST_F(FTPThreadTest, PassiveTransfersStartWithANoop)
{
    CurlStandIn ok;
    ASSERT_TRUE(ok.make(QStringLiteral("cat > /dev/null; exit 0")));
    ftp.setCurlPath(ok.path());
    set("CustomWebFTPURL", QStringLiteral("ftp://example.invalid/"));
    set("CustomWebFTPUser", kUser);
    const struct
    {
        const char* usePort;
        bool noop;
    } cases[] = {{"NO", true}, {"YES", false}};
    for (const auto& c : cases) {
        set("UsePortFTP", c.usePort);
        ftp.add(file(QStringLiteral("a.htm"), "a"), 1);
        ftp.doProcessing();
        const QStringList args = ftp.lastArguments();
        const qsizetype q = args.indexOf(QStringLiteral("-Q"));
        EXPECT_EQ(q >= 0, c.noop) << c.usePort;
        if (c.noop) {
            // The asterisk is what tells curl to carry on when the command fails.
            EXPECT_EQ(args.value(q + 1), QStringLiteral("*NOOP"));
        }
    }
}

// The first entry decides the kind of the batch. Of a.htm (1), s.html (2) and b.htm (1), the scan
// takes both files of kind 1, passing over the one between them, and leaves s.html.
TEST_F(FTPThreadTest, OneBatchHoldsOneKind)
{
    CurlStandIn ok;
    // Saves the standard input beside the script, so the configuration curl would have read can be
    // checked below.
    ASSERT_TRUE(ok.make(QStringLiteral("cat >> \"$(dirname \"$0\")/config\"; exit 0")));
    ftp.setCurlPath(ok.path());
    set("CustomWebFTPURL", QStringLiteral("ftp://example.invalid/"));
    set("CustomWebFTPUser", kUser);
    QDir().mkpath(work.path() + QStringLiteral("/site"));
    ftp.add(file(QStringLiteral("a.htm"), "a"), 1);
    ftp.add(work.path() + QStringLiteral("/site/s.html"), 2);
    ftp.add(file(QStringLiteral("b.htm"), "b"), 1);
    ftp.doProcessing();
    ASSERT_EQ(ftp.queue().size(), 1u);
    EXPECT_EQ(ftp.queue()[0].kind, 2);
    QFile config(ok.folder() + QStringLiteral("/config"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    EXPECT_TRUE(text.contains("url = \"ftp://example.invalid/a.htm\""));
    EXPECT_TRUE(text.contains("url = \"ftp://example.invalid/b.htm\""));
}

TEST_F(FTPThreadTest, FtpsNeedsTheCertificateOrTheSkipSetting)
{
    TestCertificate cert;
    ASSERT_TRUE(cert.make());
    startPeer({QStringLiteral("--tls"), cert.certificatePath(), cert.keyPath()});
    set("FTPS", "1");
    const QString page = file(QStringLiteral("secure.htm"), "tls");
    // The variable belongs to the whole test process, so it is put back at the end. The checks in
    // between are EXPECT, not ASSERT, so that a failure still reaches the restore.
    const QByteArray savedBundle = qgetenv("CURL_CA_BUNDLE");

    // A bundle set by the environment must not decide this first attempt, which is to fail because
    // curl cannot verify the certificate (exit code 60).
    qunsetenv("CURL_CA_BUNDLE");
    ftp.add(page, 1);
    ftp.doProcessing();
    EXPECT_EQ(logged(QStringLiteral("FTPS ERROR (60)")), 1);
    // Uses up the retries, so the next add() starts with an empty queue.
    drain();

    set("FTPSSkipCertCheck", "1");
    ftp.add(page, 1);
    ftp.doProcessing();
    EXPECT_EQ(ftp.status(), kFTPIdle);
    set("FTPSSkipCertCheck", "0");

    // The previous attempt uploaded the same file. Removing it makes the read below prove that
    // this attempt worked.
    QFile::remove(server() + QStringLiteral("/secure.htm"));
    // The curl process inherits this variable and takes the test certificate as its trusted
    // bundle, so verification succeeds without the skip setting.
    qputenv("CURL_CA_BUNDLE", cert.certificatePath().toUtf8());
    ftp.add(page, 1);
    ftp.doProcessing();
    EXPECT_EQ(ftp.status(), kFTPIdle);
    EXPECT_EQ(read(server() + QStringLiteral("/secure.htm")), "tls");
    if (savedBundle.isNull())
        qunsetenv("CURL_CA_BUNDLE");
    else
        qputenv("CURL_CA_BUNDLE", savedBundle);
}

// A quote or backslash gets a backslash in front. A line break would end the value and let the
// rest be read as another option, as the url in the second check shows, so no line is made at all.
TEST(CurlUpload, ConfigValuesAreQuotedAndLineBreaksRefused)
{
    EXPECT_EQ(CurlUpload::configLine("user", QStringLiteral("a:b\"c\\d")), QByteArray("user = \"a:b\\\"c\\\\d\"\n"));
    EXPECT_FALSE(CurlUpload::configLine("user", QStringLiteral("a\nurl = \"x\"")));
    EXPECT_FALSE(CurlUpload::configLine("user", QStringLiteral("a\rb")));
}

// A file below /out keeps its path from there, with or without a slash at the end of the base; one
// from elsewhere keeps only its name. The # has to become %23, since it would otherwise start a
// fragment and cut the name short.
TEST(CurlUpload, AddressesKeepSubfoldersAndEncodeNames)
{
    const struct
    {
        const char* base;
        const char* file;
        const char* url;
    } cases[] = {
        {"ftp://h/www/", "/out/img/logo.png", "ftp://h/www/img/logo.png"},
        {"ftp://h/www", "/out/a,b c.htm", "ftp://h/www/a%2Cb%20c.htm"},
        {"ftp://h/", "/elsewhere/x#1.htm", "ftp://h/x%231.htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurlUpload::uploadUrl(QString::fromLatin1(c.base), QStringLiteral("/out"), QString::fromLatin1(c.file)),
                  QString::fromLatin1(c.url));
    EXPECT_EQ(CurlUpload::loggable(QStringLiteral("ftp://me:secret@h/x/")), QStringLiteral("ftp://h/x/"));
}

} // namespace

// Parallel transfers may be turned away by such a server. Retries (910) are therefore allowed, but
// no batch may reach its third failure (911), and each file must arrive whole.
TEST_F(FTPThreadTest, AServerTakingOneLoginAtATimeStillGetsEveryFile)
{
    startPeer({QStringLiteral("--one-login")});
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("p%1.htm").arg(i);
        ftp.add(file(names.last(), QByteArray(20 * 1024, char('a' + i))), 1);
    }
    drain();
    for (const QString& name : names)
        EXPECT_EQ(read(server() + QLatin1Char('/') + name), read(output + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_EQ(logged(QStringLiteral("FTP ERROR 911:")), 0);
    EXPECT_EQ(ftp.status(), kFTPIdle);
}
