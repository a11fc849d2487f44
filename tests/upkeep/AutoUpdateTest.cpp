/*
 * Tests the update check end to end against a real local feed server run as a separate process.
 * Each test publishes a property list, runs a check through the fixture's helper, which waits for
 * the finishing signal, and then looks at the outcome, the log, the window, the timer or the mail
 * sent. One HTTPS server is shared by the suite, so a published feed stays in place until the next
 * one replaces it. Settings and the update object are prepared anew for each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QDesktopServices>
#include <QDialog>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>

#include "mail/MailTestSupport.h"
#include "support/PortPeer.h"
#include "support/TestPorts.h"
#include "upkeep/autoUpdate.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"

using namespace mailtest;

namespace {

// Serves tests/peers/feed_server.py over a temporary folder, over HTTPS with
// a certificate made for 127.0.0.1 (which the test process trusts), or over
// plain HTTP.
class FeedServer
{
public:
    explicit FeedServer(bool tls = true) : m_tls(tls) {}
    // The certificate has to exist before the peer starts, since its path and that of the key are
    // passed as arguments. A failed certificate leaves its own message, which problem() prefers to
    // the peer's.
    bool start()
    {
        QStringList arguments{peer("feed_server.py"), m_dir.path()};
        if (m_tls) {
            if (!makeCertificate()) {
                m_problem = QStringLiteral("openssl made no test certificate");
                return false;
            }
            arguments << QStringLiteral("--tls") << certificatePath() << m_keys.filePath(QStringLiteral("key.pem"));
        }
        return m_peer.start(python(), arguments);
    }
    // Why start() failed.
    QString problem() const { return m_problem.isEmpty() ? m_peer.problem() : m_problem; }
    // Opening for writing truncates the file, so each call replaces the whole feed. The file is
    // closed on return, before a check can ask for it.
    void publish(const QByteArray& plist)
    {
        QFile f(m_dir.filePath(QStringLiteral("feed.xml")));
        if (f.open(QIODevice::WriteOnly))
            f.write(plist);
    }
    // The port comes from the running peer, so this is of use only after start() has succeeded.
    QList<QUrl> urls() const
    {
        return {QUrl(QStringLiteral("%1://127.0.0.1:%2/feed.xml")
                         .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                         .arg(m_peer.port()))};
    }
    QString certificatePath() const { return m_keys.filePath(QStringLiteral("cert.pem")); }

private:
    // Makes a self-signed certificate and key in m_keys and adds the certificate to the
    // authorities this process accepts. The file names are relative, which is why the working
    // directory is set first.
    bool makeCertificate()
    {
        QProcess openssl;
        openssl.setWorkingDirectory(m_keys.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                       QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // The wait also returns false when openssl could not be started, so a missing program ends
        // here as well.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return false;
        // The fetch thread's requests start from the default configuration.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(certificatePath()));
        // This changes the default for the whole process, and it stays changed after the server
        // object is gone.
        QSslConfiguration::setDefaultConfiguration(config);
        return true;
    }

    bool m_tls;
    QTemporaryDir m_dir;
    // Kept apart from m_dir, so the private key does not lie in the folder being served.
    QTemporaryDir m_keys;
    // Declared after both folders, so it is destroyed before they are removed.
    PortPeer m_peer;
    QString m_problem;
};

// Wraps the entries in the property list's single dictionary. They must be complete key and value
// pairs, as nothing is checked or escaped here.
QByteArray feed(const QString& entries)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\"><dict>%1</dict></plist>\n")
        .arg(entries)
        .toUtf8();
}

// The numbers are passed as text and placed in integer elements. The result can be extended with
// further keys before it goes to feed().
QString versionEntries(const char* vers, const char* build)
{
    return QStringLiteral("<key>vers</key><integer>%1</integer><key>build</key><integer>%2</integer>"
                          "<key>versInfo</key><string>Faster graphs.</string>")
        .arg(QLatin1String(vers), QLatin1String(build));
}

// Captures the release page instead of starting a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // The handler is registered by the name "open", so this has to remain a slot with that name
    // and a single URL argument.
    void open(const QUrl& url) { opened << url; }
};

// Shares one server across the suite, while gtest builds a new fixture for each test, so the log,
// the window count and the update object start fresh.
class AutoUpdateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new FeedServer;
        // A failure here would only skip the tests: each test fails instead.
        serverStarted = server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_TRUE(serverStarted) << server->problem().toStdString();
        MailManager::reset();
        setSmtp(QStringLiteral("127.0.0.1"), 25, false);
        Defaults& d = Defaults::sharedInstance();
        d.setBool(true, QStringLiteral("checkUpdatesAllowed"));
        d.setBool(true, QStringLiteral("sendAdminEmail"));
        // Stored settings could outlast a test, so the version last announced goes back to 0 and
        // the next update found counts as new.
        d.setInteger(0, QStringLiteral("displayedUpdateVersion"));
        d.setInteger(0, QStringLiteral("displayedUpdateBuild"));
        d.setObject(QStringLiteral("admin@example.test"), QStringLiteral("Email1"));
        update.setMyController(nullptr);
        update.setFeedUrls(server->urls());
        update.setHost(&host);
    }
    // Mail still in progress would use the fake script, which is destroyed with the fixture right
    // after this.
    void TearDown() override { MailManager::sharedInstance().waitForIdle(); }

    // Runs one check and returns the outcome carried by its signal. The spy's wait counts only
    // signals that arrive once it has begun, so the outcome must come through the event loop. On a
    // timeout the test is marked failed and NoFeed is returned, which keeps first() from being
    // called on an empty list.
    autoUpdate::Outcome check(bool manual)
    {
        QSignalSpy spy(&update, &autoUpdate::checkFinished);
        update.setManual(manual);
        update.checkForUpdate();
        EXPECT_TRUE(spy.wait(60000));
        return spy.isEmpty() ? autoUpdate::NoFeed : spy.first().first().value<autoUpdate::Outcome>();
    }
    // Waits until queued mail is done, then gives one entry per mail. Empty parts are dropped, so
    // the final newline adds no entry.
    QStringList mails()
    {
        MailManager::sharedInstance().waitForIdle();
        return script.read(QStringLiteral("sent.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static FeedServer* server;
    static bool serverStarted;
    // Stands in for the mail program and appends its second and third arguments to sent.txt,
    // joined by a bar, which gives lines of the form address|subject.
    FakeScript script{QStringLiteral("printf '%s|%s\\n' \"$2\" \"$3\" >> sent.txt")};
    QStringList log;
    int noUpdatesShown = 0;
    // Records the log and counts the no-updates windows.
    struct Host : UpkeepHost
    {
        explicit Host(AutoUpdateTest& t) : t(t) {}
        void userLog(const QString& text) override { t.log << text; }
        bool showNoUpdatesWindow() override
        {
            ++t.noUpdatesShown;
            return true;
        }
        AutoUpdateTest& t;
    } host{*this};
    // Declared after host, so it is destroyed first and its host pointer stays valid throughout
    // its life.
    autoUpdate update;
};

FeedServer* AutoUpdateTest::server = nullptr;
bool AutoUpdateTest::serverStarted = false;

} // namespace

TEST_F(AutoUpdateTest, FeedVersionsAgainstOwn)
{
    struct Case
    {
        const char* vers;
        const char* build;
        autoUpdate::Outcome outcome;
    };
    // The rows expect vers to decide first and build only on a tie: 400/1 is an update despite its
    // low build, and 329/999 is none despite its high one. 330/255 and 330/256 mark the exact
    // boundary.
    const Case cases[] = {
        {"330", "255", autoUpdate::UpToDate},
        {"330", "256", autoUpdate::UpdateFound},
        {"400", "1", autoUpdate::UpdateFound},
        {"329", "999", autoUpdate::UpToDate},
    };
    for (const Case& c : cases) {
        server->publish(feed(versionEntries(c.vers, c.build)));
        log.clear();
        EXPECT_EQ(check(false), c.outcome) << c.vers << "/" << c.build;
        if (c.outcome == autoUpdate::UpdateFound) {
            EXPECT_TRUE(log.contains(QStringLiteral("Update found.")));
            // Fatal, because the next line dereferences the window.
            ASSERT_TRUE(update.window());
            EXPECT_TRUE(update.window()->isVisible());
            EXPECT_EQ(update.updateString(), QStringLiteral("Faster graphs."));
            // The following cases use the same update object, so the update found is dismissed
            // first.
            update.cancelUpdate();
        } else {
            // The log was cleared before this check, so its last line can only come from this one.
            EXPECT_EQ(log.last(), QStringLiteral("No application updates found."));
        }
    }
    // A manual check that finds nothing new says so in a window, not the log.
    server->publish(feed(versionEntries("330", "255")));
    log.clear();
    EXPECT_EQ(check(true), autoUpdate::UpToDate);
    EXPECT_EQ(noUpdatesShown, 1);
    EXPECT_TRUE(log.isEmpty());
    // The test had set the manual flag to true, so the check itself is expected to clear it.
    EXPECT_FALSE(update.isManual());
}

TEST_F(AutoUpdateTest, UnreachableOrIncompleteFeed)
{
    const quint16 closedPort = TestPorts::closedPort();
    ASSERT_NE(closedPort, 0);
    update.setFeedUrls({QUrl(QStringLiteral("https://127.0.0.1:%1/feed.xml").arg(closedPort))});
    EXPECT_EQ(check(false), autoUpdate::NoFeed);
    EXPECT_EQ(log.last(), QStringLiteral("No application updates found."));
    log.clear();
    // A manual check without a feed leaves neither a log line nor the no-updates window, unlike
    // one that read a feed with nothing new.
    EXPECT_EQ(check(true), autoUpdate::NoFeed);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(noUpdatesShown, 0);

    update.setFeedUrls(server->urls());
    // The version alone would be high enough, but without a build the outcome is Incomplete, not
    // UpdateFound.
    server->publish(feed(QStringLiteral("<key>vers</key><integer>999</integer>")));
    EXPECT_EQ(check(false), autoUpdate::Incomplete);
    // A reply that arrives but cannot be parsed has the same outcome as no reply.
    server->publish("not a property list");
    EXPECT_EQ(check(false), autoUpdate::NoFeed);
}

TEST_F(AutoUpdateTest, TheFeedIsReadOverHttpsOnly)
{
    // A new object without a setFeedUrls call shows the built-in addresses.
    for (const QUrl& url : autoUpdate().feedUrls())
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << url.toString().toStdString();
    // The same feed over plain HTTP is never read.
    FeedServer plain(false);
    ASSERT_TRUE(plain.start()) << plain.problem().toStdString();
    // Version 400 would be reported as an update if it were read, so NoFeed shows that the feed
    // was not used.
    plain.publish(feed(versionEntries("400", "1")));
    update.setFeedUrls(plain.urls());
    EXPECT_EQ(check(false), autoUpdate::NoFeed);
    // Over HTTPS it is.
    server->publish(feed(versionEntries("400", "1")));
    update.setFeedUrls(server->urls());
    EXPECT_EQ(check(false), autoUpdate::UpdateFound);
    update.cancelUpdate();
}

TEST_F(AutoUpdateTest, FeedSetsIntervalAndRepeat)
{
    // P1 asks for 3600 seconds, yet an interval of 7200 is expected, so the feed's value is not
    // taken as it stands.
    server->publish(feed(versionEntries("330", "255") + QStringLiteral("<key>P1</key><integer>3600</integer>")));
    check(false);
    EXPECT_EQ(update.updateCheckInterval(), 7200);
    // The timer was armed before the feed was read: the new interval counts
    // from the next check on.
    EXPECT_EQ(update.timerIntervalMs(), 28800 * 1000);

    // This feed has no P1, so the timer armed by this check shows the 7200 seconds kept from the
    // one before.
    server->publish(feed(versionEntries("330", "255") + QStringLiteral("<key>R1</key><false/>")));
    check(false);
    EXPECT_EQ(update.timerIntervalMs(), 7200 * 1000);
    // R1 also works one check late: the timer was already armed when the feed switched repeating
    // off, and only the next check leaves it stopped.
    EXPECT_TRUE(update.timerActive());
    EXPECT_FALSE(update.repeatEnabled());
    check(false);
    EXPECT_FALSE(update.timerActive());
}

TEST_F(AutoUpdateTest, AdminMailOncePerVersionAndReleasePageOpens)
{
    server->publish(feed(versionEntries("331", "1")));
    EXPECT_EQ(check(true), autoUpdate::UpdateFound);       // manual: no mail
    EXPECT_TRUE(mails().isEmpty());
    EXPECT_EQ(check(false), autoUpdate::UpdateFound);
    // The time of the notice counts from 2001 and lies within the last check.
    constexpr double kFrom1970To2001 = 978307200.0;
    // Taken after the first automatic check, so the stored time must come from the second one: the
    // notice time is renewed even when no mail goes out.
    const double before = Clock::current().now() - kFrom1970To2001;
    EXPECT_EQ(check(false), autoUpdate::UpdateFound);      // same version: window again, no mail
    const double after = Clock::current().now() - kFrom1970To2001;
    // Three checks found the update, yet there is one mail: the manual check sent none and the
    // last one met a version already announced.
    EXPECT_EQ(mails(), QStringList{QStringLiteral("admin@example.test|Skyloom Update available.")});
    EXPECT_EQ(Defaults::sharedInstance().integerForKey(QStringLiteral("displayedUpdateVersion")), 331);
    const qint64 noticed = Defaults::sharedInstance().integerForKey(QStringLiteral("timeOfLastUpdateNotification"));
    // The time is stored in whole seconds, so the bounds are widened to match: with a start of
    // 100.7, a stored 100 still passes.
    EXPECT_GE(noticed, qint64(std::floor(before)));
    EXPECT_LE(noticed, qint64(std::ceil(after)));

    UrlCatcher catcher;
    update.setReleasePage(QUrl(QStringLiteral("https://example.test/skyloom/releases")));
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    ASSERT_TRUE(update.window());
    EXPECT_TRUE(update.window()->isVisible());
    update.doUpdate();
    // The handler is removed while catcher still exists, so no later URL can reach a destroyed
    // object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.test/skyloom/releases"))});
    EXPECT_FALSE(update.window()->isVisible());
}

TEST_F(AutoUpdateTest, ChecksCanBeSwitchedOff)
{
    Defaults::sharedInstance().setBool(false, QStringLiteral("checkUpdatesAllowed"));
    // The feed offers a clear update, so NotAllowed can come only from the setting. The empty log
    // shows that such a check also leaves out the usual line about no updates.
    server->publish(feed(versionEntries("400", "1")));
    EXPECT_EQ(check(false), autoUpdate::NotAllowed);
    EXPECT_TRUE(log.isEmpty());
}

#include "AutoUpdateTest.moc"
