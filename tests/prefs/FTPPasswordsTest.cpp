// The two FTP passwords against a real gnome-keyring on a private bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include "PrivateKeyring.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "prefs/FTPKeychain.h"
#include "prefs/MyPrefsController.h"
#include "support/DiagnosticsLog.h"

namespace {

// Checks the preferences window's FTP passwords from several sides: what MyPrefsController reads
// back, what PrivateKeyring finds in the keyring itself, and what lands in Defaults, the alerts
// and the diagnostics log. A save goes through setFTPPrefs, and the handle call made before it
// decides which of the two accounts it writes. The keyring is shared between tests, so the fixture
// removes both items and builds a new window before a test body runs. User name and address go to
// Defaults even when the password is refused or the keyring is locked.
const QString kSimple = QString::fromLatin1(FTPKeychain::kAccount);
const QString kCustom = QString::fromLatin1(FTPKeychain::kCustomWebAccount);

// Pending events run first, so an alert that is opened through the event loop exists by the time
// of the search. A box is found only below the given parent; null means there is none.
QMessageBox* alertOver(QWidget* parent)
{
    QApplication::processEvents();
    return parent->findChild<QMessageBox*>();
}

class FTPPasswords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_keyring = PrivateKeyring::shared();
        // A fatal failure in SetUp makes googletest skip the test body, so the bodies can use
        // m_keyring without a null check.
        ASSERT_TRUE(m_keyring) << PrivateKeyring::problem().toStdString();
        Diagnostics::setUp();
        // Each test starts without the two items.
        Keychain::sharedInstance().removePassword(kSimple);
        Keychain::sharedInstance().removePassword(kCustom);
        m_window = std::make_unique<MyPrefsController>(m_host);
    }

    PrivateKeyring* m_keyring = nullptr;
    // Declared before m_window, so it is destroyed after the window that was given it.
    PrefsHost m_host;
    std::unique_ptr<MyPrefsController> m_window;
};

TEST_F(FTPPasswords, FirstSaveAddsTheItemAndTheNextReplacesIt)
{
    m_window->handleWebAccount();
    m_window->setFTPPrefs("webuser", "first secret", "ftp.example.net");
    EXPECT_EQ(m_keyring->lookup(kSimple), "first secret");
    EXPECT_EQ(m_keyring->itemCount(kSimple), 1);

    m_window->setFTPPrefs("webuser", "second secret", "ftp.example.net");
    EXPECT_EQ(m_keyring->lookup(kSimple), "second secret");
    // The lookup alone could find the new secret beside a leftover old one; a count of 1 shows
    // that the item was replaced.
    EXPECT_EQ(m_keyring->itemCount(kSimple), 1);
    EXPECT_EQ(MyPrefsController::getFTPPasswordString(), std::optional<QString>("second secret"));
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("FTPUser"), "webuser");
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("FTPURL"), "ftp.example.net");
    EXPECT_EQ(alertOver(m_window.get()), nullptr);
}

TEST_F(FTPPasswords, AnEmptyPasswordIsAnItemThatReadsBackEmpty)
{
    EXPECT_EQ(MyPrefsController::setPassword(QString()), MyPrefsController::PasswordResult::Stored);
    EXPECT_EQ(m_keyring->itemCount(kSimple), 1);
    const std::optional<QString> read = MyPrefsController::getFTPPasswordString();
    // An empty password and a missing item differ here: the first is an optional holding an empty
    // string, the second is nullopt.
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->isEmpty());
}

TEST_F(FTPPasswords, TheTwoAccountsAreIndependent)
{
    m_window->handleWebAccount();
    m_window->setFTPPrefs("simple", "simple secret", "ftp.one.example");
    m_window->customWebHandleWebAccount();
    EXPECT_TRUE(m_window->doingCustomWeb());
    m_window->setFTPPrefs("custom", "custom secret", "ftp.two.example");
    // The custom mode lasts for one save: customWebHandleWebAccount turns it on and setFTPPrefs
    // turns it off again.
    EXPECT_FALSE(m_window->doingCustomWeb());

    EXPECT_EQ(m_keyring->lookup(kSimple), "simple secret");
    EXPECT_EQ(m_keyring->lookup(kCustom), "custom secret");
    EXPECT_EQ(MyPrefsController::CustomWebGetFTPPasswordString(), std::optional<QString>("custom secret"));
    const Defaults& d = Defaults::sharedInstance();
    EXPECT_EQ(d.stringForKey("FTPUser"), "simple");
    EXPECT_EQ(d.stringForKey("CustomWebFTPUser"), "custom");
    EXPECT_EQ(d.stringForKey("CustomWebFTPURL"), "ftp.two.example");
}

TEST_F(FTPPasswords, AMissingItemReadsAsNoneAndLogsItsStatus)
{
    EXPECT_EQ(MyPrefsController::getFTPPasswordString(), std::nullopt);
    EXPECT_EQ(MyPrefsController::CustomWebGetFTPPasswordString(), std::nullopt);
    const QString log = DiagnosticsLog::text();
    EXPECT_TRUE(log.contains("getFTPPassword failed with code -25300")) << log.toStdString();
    EXPECT_TRUE(log.contains("CustomWebGetFTPPassword failed with code -25300"));
}

TEST_F(FTPPasswords, PasswordsTheStoredFormCannotHoldAreRefusedWithAMessage)
{
    struct Case
    {
        QString password;
        MyPrefsController::PasswordResult result;
    };
    // The limit counts encoded bytes, not characters: 255 is the longest accepted length and 256
    // the first refused. A carriage return alone is refused just as a line feed is.
    const Case cases[] = {
        {QString(255, QLatin1Char('x')), MyPrefsController::PasswordResult::Stored},
        {QString(256, QLatin1Char('x')), MyPrefsController::PasswordResult::TooLong},
        // 128 two-byte characters are 256 bytes.
        {QString(128, QChar(0x00e9)), MyPrefsController::PasswordResult::TooLong},
        {QStringLiteral("line\nbreak"), MyPrefsController::PasswordResult::LineBreak},
        {QStringLiteral("line\rbreak"), MyPrefsController::PasswordResult::LineBreak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // The first row leaves an item behind; without this removal the refused rows would count 1
        // instead of 0.
        Keychain::sharedInstance().removePassword(kSimple);
        EXPECT_EQ(MyPrefsController::setPassword(c.password), c.result);
        EXPECT_EQ(m_keyring->itemCount(kSimple), c.result == MyPrefsController::PasswordResult::Stored ? 1 : 0);
    }

    // From the sheet: the alert says so, and the account is written all the same.
    QWidget sheet;
    // The sheet becomes the alert's parent, so the search below looks under it and not under
    // m_window.
    m_window->setFTPPrefs("longuser", QString(300, QLatin1Char('y')), "ftp.long.example", &sheet);
    QMessageBox* alert = alertOver(&sheet);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().contains("255"));
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("FTPUser"), "longuser");
}

TEST_F(FTPPasswords, NoPasswordReachesTheSettingsFileOrTheLog)
{
    // With no handle call before it, a new window saves to the simple account, as the read below
    // confirms.
    m_window->setFTPPrefs("user1", "hush-simple-7731", "ftp.example.org");
    m_window->customWebHandleWebAccount();
    m_window->setFTPPrefs("user2", "hush-custom-7732", "ftp.example.org");
    // Proves that a password was really stored; otherwise the checks for its absence could pass
    // because nothing had been saved.
    ASSERT_EQ(MyPrefsController::getFTPPasswordString(), std::optional<QString>("hush-simple-7731"));
    m_window->close();

    QFile settings(Paths::preferencesFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray content = settings.readAll();
    EXPECT_TRUE(content.contains("user1"));
    // Both passwords start with this prefix, so one search covers the two of them.
    EXPECT_FALSE(content.contains("hush-"));
    EXPECT_FALSE(DiagnosticsLog::text().contains("hush-"));
    EXPECT_FALSE(QFileInfo::exists(Paths::secretsFile()));
}

// Declared last: in a run of the whole executable it locks the shared keyring
// (and unlocks it again at the end).
TEST_F(FTPPasswords, ALockedKeyringGivesAnAlertAndNoFallback)
{
    ASSERT_EQ(MyPrefsController::setPassword("before the lock"), MyPrefsController::PasswordResult::Stored);
    ASSERT_TRUE(m_keyring->lock());

    QWidget sheet;
    m_window->setFTPPrefs("lockeduser", "while locked", "ftp.locked.example", &sheet);
    QMessageBox* alert = alertOver(&sheet);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().contains("locked"));
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("FTPUser"), "lockeduser");
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("FTPURL"), "ftp.locked.example");
    // Neither the window's save nor a direct write goes anywhere else.
    EXPECT_EQ(Keychain::sharedInstance().writePassword(kCustom, "while locked"), Keychain::Status::Locked);
    EXPECT_FALSE(QFileInfo::exists(Paths::secretsFile()));
    // The item still exists, yet a locked keyring reads as nullopt just like a missing item. The
    // logged code tells them apart: -25308 here, -25300 for a missing one.
    EXPECT_EQ(MyPrefsController::getFTPPasswordString(), std::nullopt);
    EXPECT_TRUE(DiagnosticsLog::text().contains("getFTPPassword failed with code -25308"));

    ASSERT_TRUE(m_keyring->unlock());
    // The secret stored before the lock is unchanged, so the refused save did not alter the item.
    EXPECT_EQ(m_keyring->lookup(kSimple), "before the lock");
}

} // namespace
