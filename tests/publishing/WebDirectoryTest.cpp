// The web directory sheet, through the real mail service to an SMTP sink on
// 127.0.0.1; and pictures of this room's sheets for scripts/screenshots.sh.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "PublishingTestSupport.h"
#include "mail/MailManager.h"
#include "mail/MailTestSupport.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Settings.h"
#include "publishing/AuxCustomWebController.h"
#include "publishing/AuxCustomWebDetails.h"
#include "publishing/FTPDetailsController.h"
#include "publishing/webDirectoryDialog.h"
#include "support/Screenshots.h"

namespace {

// Sends with the program's mail service.
struct ToMailManager : WebDirectoryMail
{
    // Passes the mail on to the shared service, so a test using it covers the whole way from the
    // sheet to the message received by the sink.
    bool sendEmail(const QString& subject, const QString& body, const QString& address) override
    {
        return MailManager::sharedInstance().sendEmail(subject, body, address);
    }
};

// Accepts every mail.
struct Accepting : WebDirectoryMail
{
    // Reports success without any network, for tests that look only at how the sheet behaves.
    bool sendEmail(const QString&, const QString&, const QString&) override { return true; }
};

// Gives each test its own SMTP sink and points the mail settings at it. `send` plays one complete
// use of the sheet and returns the title of the result, while the sink shows what really went out.
class WebDirectoryTest : public PublishingTest
{
protected:
    void SetUp() override
    {
        PublishingTest::SetUp();
        MailManager::reset();
        // The sink must be running before its port is put into the settings on the next line. If
        // it can't start, the ASSERT ends the set-up and the test body is skipped.
        ASSERT_TRUE(sink.start()) << sink.problem().toStdString();
        mailtest::setSmtp(QStringLiteral("127.0.0.1"), sink.port(), false);
        set(Settings::webDirectoryAddress.name(), QStringLiteral("directory@example.test"));
    }
    void TearDown() override
    {
        // Mail still on its way uses the settings and the sink, so it has to finish before the
        // base class takes the fixture down.
        MailManager::sharedInstance().waitForIdle();
        PublishingTest::TearDown();
    }
    // Fills in a new sheet, presses OK and waits until the mail service is idle. Because of that
    // wait, the caller can look at sink.messages() at once.
    QString send(const QString& url, const QString& notes = QString())
    {
        webDirectoryDialog sheet(std::make_unique<ToMailManager>());
        sheet.showForm(nullptr);
        sheet.urlText->setText(url);
        sheet.notesTextField->setPlainText(notes);
        sheet.webDirectoryOK();
        MailManager::sharedInstance().waitForIdle();
        return sheet.lastResultTitle();
    }
    mailtest::SmtpSink sink;
};

TEST_F(WebDirectoryTest, ShortAddressIsRefusedLongerOneIsMailed)
{
    EXPECT_EQ(send(QStringLiteral("http://")), QStringLiteral("Invalid URL"));
    EXPECT_TRUE(sink.messages().isEmpty());
    EXPECT_EQ(send(QStringLiteral("http://x"), QStringLiteral("Hilltop station")), QStringLiteral("Data Sent"));
    // An ASSERT, since the first message is read right below. It also shows that the refused
    // address sent nothing late.
    ASSERT_EQ(sink.messages().size(), 1);
    const QByteArray mail = sink.messages()[0];
    EXPECT_TRUE(mail.contains("X-Envelope-To: directory@example.test"));
    EXPECT_TRUE(mail.contains("webDirectory entry"));
    EXPECT_TRUE(mail.contains("http://x"));
    EXPECT_TRUE(mail.contains("Hilltop station"));
}

// The same sheet is used throughout, so the notes typed once must survive three refusals. Losing
// them would make the user type them again.
TEST_F(WebDirectoryTest, SendWithoutAnAddressKeepsTheSheetOpenWithTheNotes)
{
    webDirectoryDialog sheet(std::make_unique<Accepting>());
    sheet.showForm(nullptr);
    sheet.notesTextField->setPlainText(QStringLiteral("Hilltop station, 180 m"));
    // Nothing, blanks only, and a scheme without a host: three ways of leaving the address out.
    for (const QString& address : {QString(), QStringLiteral("   "), QStringLiteral("http://")}) {
        sheet.urlText->setText(address);
        sheet.webDirectoryOK();
        EXPECT_EQ(sheet.lastResultTitle(), QStringLiteral("Invalid URL"));
        EXPECT_TRUE(sheet.isVisible()) << address.toStdString();
        EXPECT_EQ(sheet.notesTextField->toPlainText(), QStringLiteral("Hilltop station, 180 m"));
    }
    // With a real address the sheet that was refused before now succeeds, and only then does it
    // close.
    sheet.urlText->setText(QStringLiteral("https://weather.example.test/"));
    sheet.webDirectoryOK();
    EXPECT_EQ(sheet.lastResultTitle(), QStringLiteral("Data Sent"));
    EXPECT_FALSE(sheet.isVisible());
}

// Two causes tried one at a time, each giving the same title. The sink is checked at the end, so
// it covers both attempts.
TEST_F(WebDirectoryTest, NoServerOrNoDirectoryAddressIsAFailureAndSendsNothing)
{
    set("emailSMTPServer", QString());
    EXPECT_EQ(send(QStringLiteral("https://station.example.test/")), QStringLiteral("Email failure"));
    // The server is put back first; otherwise the second failure could still come from the missing
    // server and not from the empty directory address.
    mailtest::setSmtp(QStringLiteral("127.0.0.1"), sink.port(), false);
    set(Settings::webDirectoryAddress.name(), QString());
    EXPECT_EQ(send(QStringLiteral("https://station.example.test/")), QStringLiteral("Email failure"));
    EXPECT_TRUE(sink.messages().isEmpty());
}

using ScreenshotsPublishing = PublishingTest;

// Makes pictures instead of testing behaviour, under a suite name of its own so that it can be
// picked by filter. An empty result from saveWidget counts as a failure.
TEST_F(ScreenshotsPublishing, AccountSheetExtraWebFilesAndWebDirectory)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    FTPDetailsController account{std::make_unique<FTPAccountHost>()};
    account.FTPUserText->setText(QStringLiteral("station"));
    account.FTPPasswordText->setText(QStringLiteral("secret"));
    account.FTPURLText->setText(QStringLiteral("ftp://ftp.example.com/www/"));
    account.FTPDetailsTest();
    account.testFTP();
    account.testFTP();
    EXPECT_FALSE(Screenshots::saveWidget(account, QStringLiteral("FTPAccountSheet")).isEmpty());

    // The folder has to exist before the list is written into it.
    QDir().mkpath(Paths::dataFolder());
    // Written before the controller is created and started, so that the pictured list has two
    // rules: one enabled with a period of 1.5 and one disabled with 60.
    PropertyList::writeFile(AuxCustomWebController::filePath(),
                            QVariantList{QVariantMap{{QStringLiteral("path"), QStringLiteral("/home/me/web/now.htm")},
                                                     {QStringLiteral("enabled"), true},
                                                     {QStringLiteral("FTP"), true},
                                                     {QStringLiteral("periodMins"), 1.5}},
                                         QVariantMap{{QStringLiteral("path"), QStringLiteral("/home/me/web/daily.htm")},
                                                     {QStringLiteral("enabled"), false},
                                                     {QStringLiteral("FTP"), false},
                                                     {QStringLiteral("periodMins"), 60}}});
    AuxCustomWebController aux({});
    aux.start(false);
    AuxCustomWebListWindow list(aux);
    EXPECT_FALSE(Screenshots::saveWidget(list, QStringLiteral("ExtraWebFiles")).isEmpty());
    // Opens the first rule for editing; the details window dereferenced on the next line belongs
    // to this step.
    list.editSelectedRule(0);
    EXPECT_FALSE(Screenshots::saveWidget(*list.details(), QStringLiteral("ExtraWebFileDetails")).isEmpty());

    // No mail service is given because this sheet is filled in and pictured, but its OK is not
    // pressed.
    webDirectoryDialog directory(nullptr);
    directory.urlText->setText(QStringLiteral("https://weather.example.com/"));
    directory.notesTextField->setPlainText(QStringLiteral("Hilltop farm, 180 m above sea level."));
    EXPECT_FALSE(Screenshots::saveWidget(directory, QStringLiteral("WebDirectory")).isEmpty());
}

} // namespace
