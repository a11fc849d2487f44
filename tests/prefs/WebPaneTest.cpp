// The web and uploads tabs: the Weather Underground password in the keychain
// only, the start checks, the station page buttons and links, the custom web
// pages folders and their test run, the simple web site's enabling and local
// test, the launchers and the web tag help.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrlQuery>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "prefs/MyPrefsController.h"
#include "prefs/WebTagHelp.h"
#include "publishing/SimpleWebGen.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"

namespace {

// Account name under which the tests read the password back. It has to be the one the window
// writes under, or readPassword would not return Success.
const QString kWUAccount = QStringLiteral("Skyloom Wunderground Password");

// Every test gets a window built on Host, whose overrides write into the fixture's own lists. A
// test works a widget by its object name, then compares those lists, the stored settings or the
// keychain with what it expects.
class WebPane : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        // The window comes last, so whatever its constructor reads is found in the fresh settings,
        // the factory table and the memory keychain.
        FreshSettingsTest::SetUp();
        Defaults::sharedInstance().registerDefaults(SettingsRegistry::buildFactoryTable());
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
        m_window = std::make_unique<MyPrefsController>(m_host);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window goes while the settings and the memory keychain it was
        // built on are still in place.
        m_window.reset();
        // The shared keychain outlives this test, so the backend is taken out here and does not
        // carry its passwords into the next one.
        Keychain::sharedInstance().setBackend(nullptr);
        FreshSettingsTest::TearDown();
    }
    // Finishes an edit as the user would. QLineEdit::setText clears the modified flag and does not
    // emit editingFinished, so the flag is set after the text and the signal is sent by hand. A
    // missing field fails the assertion and leaves this helper only; the calling test goes on.
    void type(const char* name, const QString& text)
    {
        auto* field = m_window->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->setText(text);
        field->setModified(true);
        Q_EMIT field->editingFinished();
    }
    // Gives null for an unknown name. Callers dereference the result at once, so a renamed button
    // ends the run instead of failing one check.
    QPushButton* button(const char* name) { return m_window->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // isEnabled is also false when a parent widget is disabled, so this tells whether the user can
    // really reach the control, whichever way it was switched off.
    bool enabled(const char* name) { return m_window->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled(); }

    // Notes the run states, the addresses opened and the sheets shown; keeps
    // the pages' completion for the test to run.
    struct Host : PrefsHost
    {
        // Runs while the fixture is still being built, before the lists declared after m_host
        // exist. It may therefore only bind the reference and must not touch the test's members.
        explicit Host(WebPane& test) : t(test) {}
        // Both run states go into one list with a prefix, so a test sees their order as well as
        // their values: state 1 is noted as "WU 1" here and as "CGI 1" below.
        void SetWundregroundRunState(int s) override { t.m_runStates << QStringLiteral("WU %1").arg(s); }
        void SetCustomCGIRunState(int s) override { t.m_runStates << QStringLiteral("CGI %1").arg(s); }
        void openUrl(const QUrl& url) override { t.m_opened << url; }
        void showCWOPDetails(QWidget* parent) override { t.m_sheets << qMakePair(QStringLiteral("CWOP"), parent); }
        void showWebDirectory(QWidget* parent) override
        {
            t.m_sheets << qMakePair(QStringLiteral("directory"), parent);
        }
        // This call carries no window, so a null parent is noted; the launchers test expects
        // exactly that.
        void showAuxCustomWebList() override { t.m_sheets << qMakePair(QStringLiteral("extra files"), nullptr); }
        std::optional<QString> getWebPath() override { return t.m_webPath; }
        // The completion is stored and not run, which lets a test look at the window while the
        // pages are still being made and then end the run itself.
        void makeWebPagesLocally(std::function<void()> done) override { t.m_pagesMade = std::move(done); }
        WebPane& t;
    };

    // Declared before m_window and so destroyed after it: the window is built on this host and
    // must not outlive it.
    Host m_host{*this};
    QStringList m_runStates;
    QList<QUrl> m_opened;
    QList<QPair<QString, QWidget*>> m_sheets;
    // Deliberately not the folder chosen in the panel test, "/srv/site", so that the two can be
    // told apart in the path field.
    QString m_webPath = QStringLiteral("/srv/site/SLWeb");
    std::function<void()> m_pagesMade;
    std::unique_ptr<MyPrefsController> m_window;
};

// Typing the password has to do two things: store it in the keychain and remove a copy that
// already lies in the settings.
TEST_F(WebPane, TheStationPasswordGoesToTheKeychainAndNeverToTheSettings)
{
    Defaults& d = Defaults::sharedInstance();
    // Without this seeded copy the check for the missing key would pass even if the edit never
    // cleaned the settings.
    d.setObject(QStringLiteral("old plain copy"), "wundergroundStationPwd");
    type("wundergroundStationPwd", "s3cret");
    QString stored;
    EXPECT_EQ(Keychain::sharedInstance().readPassword(kWUAccount, &stored), Keychain::Status::Success);
    EXPECT_EQ(stored, "s3cret");
    EXPECT_FALSE(d.userValues().contains("wundergroundStationPwd"));
    // Other edits of the group leave the password alone.
    type("wundergroundStationID", "KXYZ123");
    // Finishing the ID field writes again, and that write must neither bring the password key back
    // into the settings nor take the keychain entry away.
    EXPECT_FALSE(d.userValues().contains("wundergroundStationPwd"));
    EXPECT_EQ(Keychain::sharedInstance().readPassword(kWUAccount, &stored), Keychain::Status::Success);
}

TEST_F(WebPane, StartSendsNothingWithoutAKeychainPassword)
{
    // The ID is filled in for both clicks, so the password is the one thing that differs between
    // the start that is refused and the one that goes through.
    type("wundergroundStationID", "KXYZ123");
    button("wundergroundStartButton")->click();
    EXPECT_TRUE(m_runStates.isEmpty());

    type("wundergroundStationPwd", "s3cret");
    button("wundergroundStartButton")->click();
    // Comparing the whole list shows that the second click gave one run state and that nothing
    // from the first was sent late.
    EXPECT_EQ(m_runStates, QStringList{"WU 1"});
    // The custom HTTP upload starts even with no address: the worker reports it.
    button("custom_cgiStartButton")->click();
    EXPECT_EQ(m_runStates.last(), "CGI 1");
}

// Tests both sides of the limit: four characters leave the button off, five switch it on.
TEST_F(WebPane, StationPageButtonsNeedMoreThanFourCharacters)
{
    for (const char* prefix : {"wunderground", "CWOP"}) {
        // The widget names are put together from the prefix, as in "CWOPStationID" and
        // "CWOPPageButton". The byte arrays are named variables because constData points into them
        // and is used on the lines below.
        const QByteArray id = QByteArray(prefix) + "StationID";
        const QByteArray page = QByteArray(prefix) + "PageButton";
        type(id.constData(), "ABCD");
        EXPECT_FALSE(button(page.constData())->isEnabled()) << prefix;
        type(id.constData(), "ABCDE");
        EXPECT_TRUE(button(page.constData())->isEnabled()) << prefix;
    }
}

TEST_F(WebPane, StationPagesCarryTheIDEncoded)
{
    // Holds the characters that would change an address if left raw: & and = in a query, / and ..
    // in a path, ? and # as the start of query and fragment, plus a space and a non-ASCII letter.
    const QString id = QStringLiteral("AB&call=x/../?#1 é");
    const QUrl wu = MyPrefsController::wundergroundStationPage(id);
    EXPECT_EQ(wu.host(), "www.wunderground.com");
    // A raw ? in the ID would begin a query and a raw # a fragment, so both have to be empty here.
    EXPECT_TRUE(wu.query().isEmpty());
    EXPECT_TRUE(wu.fragment().isEmpty());
    // The path begins with a slash, so field 0 is empty and the ID starts at field 3. The section
    // runs to the end of the path, so a slash left raw in the ID would show up and break the
    // comparison.
    EXPECT_EQ(wu.path(QUrl::FullyEncoded).section('/', 3), QString::fromLatin1(QUrl::toPercentEncoding(id)));

    const QUrlQuery query(MyPrefsController::CWOPStationPage(id));
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    // With a raw & the value would end at "AB"; getting the whole ID back shows that it was
    // encoded as one value.
    EXPECT_EQ(query.queryItemValue("call", QUrl::FullyDecoded), id);
    EXPECT_EQ(query.queryItemValue("last"), "12");
}

TEST_F(WebPane, AFolderChosenWithAnUnknownTagWritesNothing)
{
    // Comparing the save count catches a write under any key, not just under the folder keys.
    const quint64 saves = Defaults::sharedInstance().saveCount();
    m_window->customPathChosen(3, "/tmp/pages");
    EXPECT_EQ(Defaults::sharedInstance().saveCount(), saves);
    // Tag 2 is a known one and belongs to CustomWebPageSavePath1. The folder must reach both the
    // setting and the visible field.
    m_window->customPathChosen(2, "/tmp/pages");
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("CustomWebPageSavePath1"), "/tmp/pages");
    EXPECT_EQ(m_window->findChild<QLineEdit*>("CustomWebPageSavePath1")->text(), "/tmp/pages");
}

TEST_F(WebPane, TheEndOfATestRunOpensTheIndexPageOnly)
{
    QTemporaryDir out;
    QDir(out.path()).mkpath("sub");
    // Besides the index page there is a page in a subfolder, a picture with an upper-case ending
    // and a text file, none of which may be opened.
    for (const char* name : {"index.html", "sub/page.html", "PIC.JPG", "notes.txt"}) {
        QFile f(QDir(out.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Only the setting is given the folder, before the run's states are reported.
    Defaults::sharedInstance().setObject(out.path(), "CustomWebPageSavePath1");
    // State 0 locks the test button while the run goes on; state 1 ends the run, frees the button
    // and opens the page.
    m_window->updateWithCustomWebStatus(0);
    EXPECT_FALSE(button("CustomWebPagesTestButton")->isEnabled());
    m_window->updateWithCustomWebStatus(1);
    EXPECT_TRUE(button("CustomWebPagesTestButton")->isEnabled());
    // One address after both states, so state 0 opened nothing and the other files were passed
    // over. The assertion also guards the first() below.
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first(), QUrl::fromLocalFile(QDir(out.path()).filePath("index.html")));
}

TEST_F(WebPane, TheSimpleSiteControlsFollowTheMasterSwitchAndTheirBoxes)
{
    // One row of the table: the first line of flags is what gets stored, the second which controls
    // must then be enabled.
    struct Case
    {
        bool master, background, ftp, webcam;
        bool bgButton, uploadNow, account, remote, others;
    };
    // The first row has all three boxes on and the master off, and everything is disabled. In the
    // last the master, FTP and webcam are on but the background is off, so upload, account and
    // remote camera are enabled and the image button is not.
    const Case cases[] = {
        {false, true, true, true, false, false, false, false, false},
        {true, false, false, false, false, false, false, false, true},
        {true, true, false, false, true, false, false, false, true},
        {true, false, true, true, false, true, true, true, true},
    };
    Defaults& d = Defaults::sharedInstance();
    for (const Case& c : cases) {
        d.setObject(c.master, "webPageMasterSwitch");
        d.setObject(c.background, "enableBGCheckbox");
        d.setObject(c.ftp, "FTPEnabled");
        d.setObject(c.webcam, "webCamEnabled");
        // Makes the window take up the values stored just above; the enabled states are checked
        // only after this call.
        m_window->set_location_in_prefs_dialog();
        const QString at = QStringLiteral("master %1 bg %2 ftp %3 cam %4").arg(c.master).arg(c.background).arg(c.ftp).arg(c.webcam);
        EXPECT_EQ(enabled("bgImageButton"), c.bgButton) << at.toStdString();
        EXPECT_EQ(enabled("uploadNowButton"), c.uploadNow) << at.toStdString();
        EXPECT_EQ(enabled("webAccountButton"), c.account) << at.toStdString();
        EXPECT_EQ(enabled("remoteWebCam"), c.remote) << at.toStdString();
        // These depend on the master switch alone, whatever the three boxes say.
        for (const char* name : {"FTPEnabled", "enableBGCheckbox", "webTestButton", "webPathButton", "webDirectoryButton"})
            EXPECT_EQ(enabled(name), c.others) << name << " " << at.toStdString();
        // The master itself stays enabled in every row, or a site switched off could not be
        // switched on again.
        EXPECT_TRUE(enabled("webPageMasterSwitch"));
    }
}

TEST_F(WebPane, SwitchingTheSiteOffWritesTheWholeGroupAndOnGivesBackOnlyWhatItsBoxesAllow)
{
    auto* master = m_window->findChild<QCheckBox*>("webPageMasterSwitch");
    // Ticked while the site is off, so the image button can only come on together with the master.
    m_window->findChild<QCheckBox*>("enableBGCheckbox")->setChecked(true);
    master->click();
    // The click toggles, so this also makes sure that the switch started out off.
    ASSERT_TRUE(master->isChecked());
    EXPECT_TRUE(enabled("bgImageButton"));
    EXPECT_FALSE(enabled("uploadNowButton"));  // no FTP upload

    master->click();
    const QVariantMap stored = Defaults::sharedInstance().userValues();
    // Only the master was clicked, yet every key of the group must have been written. Presence is
    // checked, not values, since most of these controls were never touched.
    for (const char* key : {"webPageMasterSwitch", "FTPEnabled", "FTPUploadRateMenu", "FTPLog", "webCamEnabled",
                            "remoteWebCam", "remoteWebCamURL", "wpAddJournal", "enableBGCheckbox", "kicker",
                            "checkUpdatesAllowed"})
        EXPECT_TRUE(stored.contains(key)) << key;
    EXPECT_FALSE(stored.value("webPageMasterSwitch").toBool());
    // The image button is disabled again although its box is still ticked: the master overrules
    // the box.
    for (const char* name : {"FTPEnabled", "bgImageButton", "webTestButton", "webDirectoryButton"})
        EXPECT_FALSE(enabled(name)) << name;
}

TEST_F(WebPane, TheUploadIntervalsAreTheGeneratorsByPosition)
{
    auto* rates = m_window->findChild<QComboBox*>("FTPUploadRateMenu");
    // Each row of the menu is used as an index into the table below, so the table must be at least
    // as long as the menu.
    ASSERT_GE(std::size(SimpleWebGen::kUploadFrequencyTable), size_t(rates->count()));
    for (int i = 0; i < rates->count(); ++i) {
        const int minutes = SimpleWebGen::kUploadFrequencyTable[i];
        // Builds the expected title from minutes: 30 would give "30 minutes", 60 gives "1 hour"
        // and 120 gives "2 hours".
        const QString text = minutes < 60     ? QStringLiteral("%1 minutes").arg(minutes)
                             : minutes == 60 ? QStringLiteral("1 hour")
                                             : QStringLiteral("%1 hours").arg(minutes / 60);
        EXPECT_EQ(rates->itemText(i), text) << i;
    }
}

TEST_F(WebPane, TheLocalTestOpensTheIndexPageOnlyOnceThePagesAreMade)
{
    Defaults::sharedInstance().setObject(true, "webPageMasterSwitch");
    m_window->set_location_in_prefs_dialog();
    // The text is set without editingFinished, so it can only reach the settings if the click on
    // the test button writes it.
    m_window->findChild<QLineEdit*>("wpTitleText")->setText("Hilltop");
    button("webTestButton")->click();
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("wpTitleText"), "Hilltop");
    // Set once the window has asked the host for the pages. It has to be an assertion, as calling
    // an empty std::function further down would throw.
    ASSERT_TRUE(m_pagesMade);
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_FALSE(button("webTestButton")->isEnabled());
    EXPECT_EQ(button("webTestButton")->text(), "Creating...");

    // Plays the end of the generator's run. Only now may the page open, at the host's web path
    // plus "/index.html", and the button get its title back.
    m_pagesMade();
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile("/srv/site/SLWeb/index.html")});
    EXPECT_TRUE(button("webTestButton")->isEnabled());
    EXPECT_EQ(button("webTestButton")->text(), "Test Web Pages Locally");
}

TEST_F(WebPane, ACancelledPanelChangesNothingAndAChosenOneIsWritten)
{
    const Defaults& d = Defaults::sharedInstance();
    // An empty string stands for a cancelled panel, and neither key may appear in the settings
    // because of it.
    m_window->pathPanelDidEnd(QString());
    m_window->bgImagePanelDidEnd(QString());
    EXPECT_FALSE(d.userValues().contains("webPath"));
    EXPECT_FALSE(d.userValues().contains("bgPathText"));

    m_window->pathPanelDidEnd("/srv/site");
    m_window->bgImagePanelDidEnd("/pics/sky.jpg");
    EXPECT_EQ(d.stringForKey("webPath"), "/srv/site");
    EXPECT_EQ(d.stringForKey("bgPathText"), "/pics/sky.jpg");
    // The field shows where the generator makes the pages, not the choice.
    EXPECT_EQ(m_window->findChild<QLineEdit*>("webPathText")->text(), m_webPath);
    // Unlike the web path, the image field shows the chosen file itself.
    EXPECT_EQ(m_window->findChild<QLineEdit*>("bgPathText")->text(), "/pics/sky.jpg");
}

TEST_F(WebPane, TheLaunchersOpenTheirSheetsOverThisWindow)
{
    // The directory button is disabled while the master is off, and click() does nothing on a
    // disabled button, so the site is switched on first.
    Defaults::sharedInstance().setObject(true, "webPageMasterSwitch");
    m_window->set_location_in_prefs_dialog();
    for (const char* name : {"CWOPDetailsButton", "webDirectoryButton", "auxCustomWebButton"})
        button(name)->click();
    // The order is that of the clicks. The first two sheets must get this window as parent; the
    // third has null because its call passes none.
    const QList<QPair<QString, QWidget*>> expected = {
        {"CWOP", m_window.get()}, {"directory", m_window.get()}, {"extra files", nullptr}};
    EXPECT_EQ(m_sheets, expected);
}

TEST_F(WebPane, TheWebTagsButtonShowsBothHelpDocumentsInOneWindow)
{
    button("webTagsButton")->click();
    // Found by type among the window's children, so the help has to belong to the settings window.
    auto* help = m_window->findChild<WebTagHelp*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->simpleTags()->isReadOnly());
    // One sample tag from each document shows that both texts were loaded and that each went into
    // its own browser.
    EXPECT_TRUE(help->simpleTags()->toPlainText().contains("CWC$"));
    EXPECT_TRUE(help->customHelp()->toPlainText().contains("STAT$TEMPERATURE:MAX:TODAY:TIME$"));
    // The second click must bring back the same help window, hence the count of one.
    button("webTagsButton")->click();
    EXPECT_EQ(m_window->findChildren<WebTagHelp*>().size(), 1);
}

TEST(Screenshots, WebTagHelp)
{
    // Leaves the test here unless pictures were asked for, so an ordinary run makes no window.
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    WebTagHelp help;
    help.showHelp();
    // An empty result from saveWidget counts as a picture that was not saved.
    EXPECT_FALSE(Screenshots::saveWidget(help, "WebTagHelp").isEmpty());
}

} // namespace
