// The e-mail and speech tab: the script buttons, the speech summary and the
// mail password in the keychain.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "prefs/MyPrefsController.h"
#include "support/FreshSettingsTest.h"

namespace {

// A file chooser answering `next`; counts the rereads of the webcam's picture.
struct FileHost : PrefsHost
{
    // An empty text plays the cancelled panel: chooseFile() still returns an optional with a
    // value, and that value is the empty string.
    QString next;
    int rereads = 0;
    std::optional<QString> chooseFile(QWidget*) override { return next; }
    void forceReloadFromDiskForLocalFile() override { ++rereads; }
};

// Gives each test the factory defaults and a keychain held in memory, so passwords written by one
// test are not stored outside the process.
class SpeechScriptsPane : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        d.registerDefaults(SettingsRegistry::buildFactoryTable());
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
    }
    void TearDown() override
    {
        // Undoes SetUp() in reverse: the memory backend is taken out before the base fixture
        // cleans up.
        Keychain::sharedInstance().setBackend(nullptr);
        FreshSettingsTest::TearDown();
    }
    // Imitates a user's edit. setText() clears the modified flag and does not emit
    // editingFinished, so both are supplied by hand, the flag first because handlers of the signal
    // may look at it. The ASSERT leaves only this helper, not the calling test.
    void type(MyPrefsController& window, const char* name, const QString& text)
    {
        auto* field = window.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->setText(text);
        field->setModified(true);
        Q_EMIT field->editingFinished();
    }
    Defaults& d = Defaults::sharedInstance();
};

// The settings carry over from row to row, so each row expects what the rows before it left
// behind. The last one chooses a stop script and still expects the start script of the third.
TEST_F(SpeechScriptsPane, EveryScriptButtonWritesTheDelay)
{
    FileHost host;
    QString& next = host.next;
    MyPrefsController window{host};
    auto* delay = window.findChild<QLineEdit*>("shutDownScriptDelay");
    struct Case
    {
        int tag;
        const char* chosen;
        const char* startUp;
        const char* shutDown;
    };
    // Tag 0 must write neither path even though a file is chosen, and a cancelled panel must leave
    // the path empty. Tag 1 writes the start path and tag 2 the stop path.
    const Case cases[] = {
        {0, "/ignored", "", ""},
        {1, "", "", ""},  // cancelled
        {1, "/home/me/start.sh", "/home/me/start.sh", ""},
        {2, "/home/me/stop.sh", "/home/me/start.sh", "/home/me/stop.sh"},
    };
    int seconds = 10;
    for (const Case& c : cases) {
        // A new number for each row, 11 to 14, shows that this very call stored the delay,
        // including the calls that store no path. The text is set without editingFinished, so the
        // handler has to read the field itself.
        delay->setText(QString::number(++seconds));
        next = QString::fromLatin1(c.chosen);
        window.handleStartupShutdownScripts(c.tag);
        EXPECT_EQ(d.integerForKey("shutDownScriptDelay"), seconds) << c.tag;
        EXPECT_EQ(d.stringForKey("startUpScriptPath"), c.startUp) << c.tag;
        EXPECT_EQ(d.stringForKey("shutDownScriptPath"), c.shutDown) << c.tag;
    }
}

// Tag 7 stands for a tag other than 1. It must empty the stop path in both the settings and the
// field and leave the start path at "/a", which tag 1 then clears.
TEST_F(SpeechScriptsPane, ClearingWithAnyTagButOneClearsTheShutDownScript)
{
    d.setObjects({{"startUpScriptPath", "/a"}, {"shutDownScriptPath", "/b"}});
    PrefsHost none;
    MyPrefsController window{none};
    window.handleClearStartupShutdownScripts(7);
    EXPECT_EQ(d.stringForKey("startUpScriptPath"), "/a");
    EXPECT_EQ(d.stringForKey("shutDownScriptPath"), "");
    EXPECT_EQ(window.findChild<QLineEdit*>("shutDownScriptPath")->text(), "");
    window.handleClearStartupShutdownScripts(1);
    EXPECT_EQ(d.stringForKey("startUpScriptPath"), "");
}

// The host records each call as four digits, one per flag in argument order, so "0001" means that
// only the last flag was set.
TEST_F(SpeechScriptsPane, OnlyChangedSpeechSettingsAreSpoken)
{
    struct Host : PrefsHost
    {
        QStringList spoken;
        void speak_speech_prefs_changes(bool c, bool d, bool t, bool h) override
        {
            spoken << QStringLiteral("%1%2%3%4").arg(c).arg(d).arg(t).arg(h);
        }
    } host;
    const QStringList& spoken = host.spoken;
    MyPrefsController window{host};
    // Nothing was changed, so closing the window must not announce anything.
    window.close();
    EXPECT_TRUE(spoken.isEmpty());
    auto* onTheHour = window.findChild<QCheckBox*>("SpeechOnTheHour");
    onTheHour->click();
    // Comparing the whole list also proves that one click causes exactly one announcement.
    EXPECT_EQ(spoken, QStringList{"0001"});
    // This box stays disabled with only the on-the-hour box clicked and becomes available after
    // the click on SpeechTime.
    EXPECT_FALSE(window.findChild<QCheckBox*>("speechOnlyIfChanged")->isEnabled());
    window.findChild<QCheckBox*>("SpeechTime")->click();
    EXPECT_TRUE(window.findChild<QCheckBox*>("speechOnlyIfChanged")->isEnabled());
}

TEST_F(SpeechScriptsPane, TheMailPasswordGoesToTheKeychainOnly)
{
    PrefsHost none;
    MyPrefsController window{none};
    type(window, "emailPassword", "mail pass");
    QString stored;
    EXPECT_EQ(Keychain::sharedInstance().readPassword("emailPassword", &stored), Keychain::Status::Success);
    EXPECT_EQ(stored, "mail pass");
    // The password must not turn up among the user's settings, where the other fields of the
    // window are saved.
    EXPECT_FALSE(d.userValues().contains("emailPassword"));
    // A later window does not read it back, and saving other mail settings
    // leaves it as it is.
    MyPrefsController again{none};
    EXPECT_TRUE(again.findChild<QLineEdit*>("emailPassword")->text().isEmpty());
    // The password field of this second window is empty. Saving the server name must not write
    // that emptiness over the stored password.
    type(again, "emailSMTPServer", "smtp.example.net");
    EXPECT_EQ(Keychain::sharedInstance().readPassword("emailPassword", &stored), Keychain::Status::Success);
    EXPECT_EQ(stored, "mail pass");
}

} // namespace

// Tags 1 to 4 map to the four keys in order. The reread count rises with each finished panel,
// whichever tag it had and whether or not a file was chosen.
TEST_F(SpeechScriptsPane, AlertItemPanelsWriteByTagAndTheWebcamRereadsItsPictureEvenWhenCancelled)
{
    FileHost host;
    QString& next = host.next;
    const int& rereads = host.rereads;
    MyPrefsController window{host};
    const char* keys[] = {"iceAlertLaunchPath", "rainAlertLaunchPath", "skyAlertLaunchPath", "webcamLocalFilePath"};
    for (int tag = 1; tag <= 4; ++tag) {
        next = QStringLiteral("/items/%1").arg(tag);
        // The fourth button has a name of its own; the first three are numbered by tag.
        const char* button = tag == 4 ? "webcamLocalFileButton" : nullptr;
        const QString name = button ? QString::fromLatin1(button) : QStringLiteral("fixedRuleChoose%1").arg(tag);
        auto* choose = window.findChild<QPushButton*>(name);
        ASSERT_NE(choose, nullptr) << name.toStdString();
        // click() does nothing on a disabled button, so the button is enabled whatever the
        // settings say.
        choose->setEnabled(true);
        choose->click();
        EXPECT_EQ(d.stringForKey(QString::fromLatin1(keys[tag - 1])), next);
        EXPECT_EQ(window.findChild<QLineEdit*>(QString::fromLatin1(keys[tag - 1]))->text(), next);
    }
    // One reread for each of the four clicks, not only for the webcam's.
    EXPECT_EQ(rereads, 4);
    // A cancelled panel keeps the path; the picture is read again all the same.
    next.clear();
    window.fixedRuleSelectPathToLaunch(2);
    EXPECT_EQ(d.stringForKey(QStringLiteral("rainAlertLaunchPath")), QStringLiteral("/items/2"));
    // Any other tag writes nothing.
    window.openPanelDidEnd(5, QStringLiteral("/elsewhere"));
    // Four from the loop, one from the cancelled panel and one from the call with tag 5 make six.
    EXPECT_EQ(rereads, 6);
    for (const char* key : keys)
        EXPECT_NE(d.stringForKey(QString::fromLatin1(key)), QStringLiteral("/elsewhere"));
}
