// The CWOP passcode in the keychain, and the CWOP settings sheet.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "prefs/PrivateKeyring.h"
#include "remote/uploads/cwop/CWOPDetailsController.h"
#include "remote/uploads/cwop/CWOPUpdateThread.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"

namespace {

const QString kAccount = QString::fromLatin1(CWOPUpdateThread::kPasscodeAccount);

// A passcode left in the older plain setting moves to the keyring once and
// leaves the settings; the factory "-1" is no passcode to move.
TEST(CWOPPasscode, MovesFromTheSettingToTheKeyringOnce)
{
    PrivateKeyring* keyring = PrivateKeyring::shared();
    ASSERT_TRUE(keyring) << PrivateKeyring::problem().toStdString();
    Defaults& d = Defaults::sharedInstance();
    d.registerDefaults({{"CWOPPassword", "-1"}});
    // Clears an item that an earlier run may have left, so that the count below starts from zero.
    Keychain::sharedInstance().removePassword(kAccount);

    CWOPUpdateThread::movePasscodeToKeychain();
    EXPECT_EQ(keyring->itemCount(kAccount), 0);
    // With no item in the keyring, reading falls back to the registered "-1".
    EXPECT_EQ(CWOPUpdateThread::readPasscode(), "-1");

    d.setObject(QStringLiteral("12345"), QStringLiteral("CWOPPassword"));
    CWOPUpdateThread::movePasscodeToKeychain();
    EXPECT_EQ(keyring->lookup(kAccount), "12345");
    // userValues() leaves out registered defaults, so the key is gone from it although the factory
    // "-1" still stands.
    EXPECT_FALSE(d.userValues().contains("CWOPPassword"));
    EXPECT_EQ(CWOPUpdateThread::readPasscode(), "12345");

    // A later passcode from the sheet replaces the item; a second move finds
    // nothing to move.
    EXPECT_TRUE(CWOPUpdateThread::writePasscode(QStringLiteral("-1")));
    CWOPUpdateThread::movePasscodeToKeychain();
    EXPECT_EQ(keyring->lookup(kAccount), "-1");
    // Counting the items shows that the write replaced the old passcode instead of adding a second
    // one beside it.
    EXPECT_EQ(keyring->itemCount(kAccount), 1);
}

// Gives each sheet test fresh settings, an in-memory keychain and a full set of factory values.
class CWOPSheet : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
        // The keys ending in Factory hold the values that the Defaults button can return to even
        // after the user has changed the plain keys. All are registered rather than set, so
        // userValues() shows only what a test or the sheet stores.
        QVariantMap factory{{"CWOPPassword", "-1"}, {"CWOPUpdateTime", "10"}, {"CWOPUpdateTimeFactory", "10"}};
        for (int k = 1; k <= 5; ++k) {
            factory.insert(QStringLiteral("CWOPURL%1").arg(k), QStringLiteral("server%1.example.net").arg(k));
            factory.insert(QStringLiteral("CWOPURL%1Factory").arg(k), QStringLiteral("server%1.example.net").arg(k));
            factory.insert(QStringLiteral("CWOPURL%1Port").arg(k), "14580");
            factory.insert(QStringLiteral("CWOPURL%1PortFactory").arg(k), "14580");
        }
        Defaults::sharedInstance().registerDefaults(factory);
    }
    void TearDown() override
    {
        // The Keychain is shared by the whole process, so the memory backend is taken out again
        // before the next test.
        Keychain::sharedInstance().setBackend(nullptr);
        FreshSettingsTest::TearDown();
    }
};

TEST_F(CWOPSheet, OkStoresEveryControlAndThePasscodeInTheKeychain)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObjects({{"CWOPURL2", "mine.example.org"}, {"CWOPDontSendRain", "1"}});
    CWOPDetailsController sheet;
    sheet.loadValues();
    // The setting keys count from 1 and the sheet's arrays from 0: URL[1] shows CWOPURL2.
    EXPECT_EQ(sheet.URL[1]->text(), "mine.example.org");
    EXPECT_TRUE(sheet.CWOPRainCheckBox->isChecked());
    EXPECT_EQ(sheet.passcode->text(), "-1");

    // The blanks around the host name are there to be trimmed when OK stores it.
    sheet.URL[4]->setText(QStringLiteral("  fifth.example.org "));
    sheet.port[4]->setValue(10152);
    sheet.CWOPUpdateTime->setValue(2);  // below the floor: held at 5
    // A checked box means "do not send": it is stored as true under CWOPDontSendWind.
    sheet.CWOPWindCheckBox->setChecked(true);
    sheet.passcode->setText(QStringLiteral("23456"));
    sheet.findChild<QPushButton*>(QStringLiteral("CWOPDetailsOK"))->click();

    EXPECT_EQ(d.stringForKey("CWOPURL5"), "fifth.example.org");
    EXPECT_EQ(d.integerForKey("CWOPURL5Port"), 10152);
    EXPECT_EQ(d.integerForKey("CWOPUpdateTime"), 5);
    // The interval is kept under two keys, and both must receive the value after it was raised to
    // 5.
    EXPECT_EQ(d.integerForKey("CWOPUpdateTimeStepper"), 5);
    EXPECT_TRUE(d.boolForKey("CWOPDontSendWind"));
    EXPECT_TRUE(d.boolForKey("CWOPDontSendRain"));
    EXPECT_FALSE(d.boolForKey("CWOPDontSendTemperature"));
    EXPECT_EQ(CWOPUpdateThread::readPasscode(), "23456");
    EXPECT_FALSE(d.userValues().contains("CWOPPassword"));
    // Goes through every stored setting, so the passcode would be found in plain form under any
    // other key too.
    for (const QVariant& v : d.userValues())
        EXPECT_NE(v.toString(), "23456");
}

TEST_F(CWOPSheet, DefaultsAndCancelStoreNothing)
{
    Defaults& d = Defaults::sharedInstance();
    // These values differ from the factory ones, 20 against 10 minutes for instance, so a store by
    // either button would show up below.
    d.setObjects({{"CWOPURL1", "mine.example.org"}, {"CWOPDontSendHumidity", "1"}, {"CWOPUpdateTime", "20"}});
    CWOPUpdateThread::writePasscode(QStringLiteral("777"));
    CWOPDetailsController sheet;
    sheet.loadValues();
    // Defaults refills the controls alone. The passcode field turns to "-1" as well, while the
    // keychain still holds 777.
    sheet.findChild<QPushButton*>(QStringLiteral("CWOPDetailsDefaults"))->click();
    EXPECT_EQ(sheet.URL[0]->text(), "server1.example.net");
    EXPECT_EQ(sheet.CWOPUpdateTime->value(), 10);
    EXPECT_FALSE(sheet.CWOPHumidityCheckBox->isChecked());
    EXPECT_EQ(sheet.passcode->text(), "-1");
    sheet.findChild<QPushButton*>(QStringLiteral("CWOPDetailsCancel"))->click();
    EXPECT_EQ(d.stringForKey("CWOPURL1"), "mine.example.org");
    EXPECT_EQ(d.integerForKey("CWOPUpdateTime"), 20);
    EXPECT_EQ(CWOPUpdateThread::readPasscode(), "777");
}

TEST(Screenshots, CWOPDetails)
{
    // Comes before the backend is swapped, because a skip leaves the test at once and would miss
    // the reset at its end.
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
    const char* hosts[] = {"cwop.aprs.net", "rotate.aprs.net", "rotate.aprs2.net", "noam.aprs2.net", "euro.aprs2.net"};
    QVariantMap values{{"CWOPUpdateTime", "10"}, {"CWOPDontSendRain", "1"}, {"CWOPPassword", "-1"}};
    for (int k = 1; k <= 5; ++k) {
        values.insert(QStringLiteral("CWOPURL%1").arg(k), QString::fromLatin1(hosts[k - 1]));
        values.insert(QStringLiteral("CWOPURL%1Port").arg(k), "14580");
    }
    // Stored as user settings, not registered defaults, since this test runs without the CWOPSheet
    // fixture and its factory values.
    Defaults::sharedInstance().setObjects(values);
    CWOPDetailsController sheet;
    sheet.loadValues();
    EXPECT_FALSE(Screenshots::saveWidget(sheet, QStringLiteral("CWOPDetails")).isEmpty());
    Keychain::sharedInstance().setBackend(nullptr);
}

} // namespace
