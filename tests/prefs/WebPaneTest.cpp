// The web and uploads tabs: the Weather Underground password in the keychain
// only, the start checks, the station page buttons and links, the custom web
// pages folders and their test run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "prefs/MyPrefsController.h"
#include "support/FreshSettingsTest.h"

namespace {

const QString kWUAccount = QStringLiteral("Skyloom Wunderground Password");

class WebPane : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Defaults::sharedInstance().registerDefaults(SettingsRegistry::buildFactoryTable());
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
        m_host.SetWundregroundRunState = [this](int s) { m_runStates << QStringLiteral("WU %1").arg(s); };
        m_host.SetCustomCGIRunState = [this](int s) { m_runStates << QStringLiteral("CGI %1").arg(s); };
        m_host.openUrl = [this](const QUrl& url) { m_opened << url; };
        m_window = std::make_unique<MyPrefsController>(m_host);
    }
    void TearDown() override
    {
        m_window.reset();
        Keychain::sharedInstance().setBackend(nullptr);
        FreshSettingsTest::TearDown();
    }
    void type(const char* name, const QString& text)
    {
        auto* field = m_window->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        field->setText(text);
        field->setModified(true);
        Q_EMIT field->editingFinished();
    }
    QPushButton* button(const char* name) { return m_window->findChild<QPushButton*>(QString::fromLatin1(name)); }

    PrefsHost m_host;
    QStringList m_runStates;
    QList<QUrl> m_opened;
    std::unique_ptr<MyPrefsController> m_window;
};

TEST_F(WebPane, TheStationPasswordGoesToTheKeychainAndNeverToTheSettings)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("old plain copy"), "wundergroundStationPwd");
    type("wundergroundStationPwd", "s3cret");
    QString stored;
    EXPECT_EQ(Keychain::sharedInstance().readPassword(kWUAccount, &stored), Keychain::Status::Success);
    EXPECT_EQ(stored, "s3cret");
    EXPECT_FALSE(d.userValues().contains("wundergroundStationPwd"));
    // Other edits of the group leave the password alone.
    type("wundergroundStationID", "KXYZ123");
    EXPECT_FALSE(d.userValues().contains("wundergroundStationPwd"));
    EXPECT_EQ(Keychain::sharedInstance().readPassword(kWUAccount, &stored), Keychain::Status::Success);
}

TEST_F(WebPane, StartSendsNothingWithoutAKeychainPassword)
{
    type("wundergroundStationID", "KXYZ123");
    button("wundergroundStartButton")->click();
    EXPECT_TRUE(m_runStates.isEmpty());

    type("wundergroundStationPwd", "s3cret");
    button("wundergroundStartButton")->click();
    EXPECT_EQ(m_runStates, QStringList{"WU 1"});
    // The custom HTTP upload starts even with no address: the worker reports it.
    button("custom_cgiStartButton")->click();
    EXPECT_EQ(m_runStates.last(), "CGI 1");
}

TEST_F(WebPane, StationPageButtonsNeedMoreThanFourCharacters)
{
    for (const char* prefix : {"wunderground", "CWOP"}) {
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
    const QString id = QStringLiteral("AB&call=x/../?#1 é");
    const QUrl wu = MyPrefsController::wundergroundStationPage(id);
    EXPECT_EQ(wu.host(), "www.wunderground.com");
    EXPECT_TRUE(wu.query().isEmpty());
    EXPECT_TRUE(wu.fragment().isEmpty());
    EXPECT_EQ(wu.path(QUrl::FullyEncoded).section('/', 3), QString::fromLatin1(QUrl::toPercentEncoding(id)));

    const QUrlQuery query(MyPrefsController::CWOPStationPage(id));
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue("call", QUrl::FullyDecoded), id);
    EXPECT_EQ(query.queryItemValue("last"), "12");
}

TEST_F(WebPane, AFolderChosenWithAnUnknownTagWritesNothing)
{
    const quint64 saves = Defaults::sharedInstance().saveCount();
    m_window->customPathChosen(3, "/tmp/pages");
    EXPECT_EQ(Defaults::sharedInstance().saveCount(), saves);
    m_window->customPathChosen(2, "/tmp/pages");
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("CustomWebPageSavePath1"), "/tmp/pages");
    EXPECT_EQ(m_window->findChild<QLineEdit*>("CustomWebPageSavePath1")->text(), "/tmp/pages");
}

TEST_F(WebPane, TheEndOfATestRunOpensTheIndexPageOnly)
{
    QTemporaryDir out;
    QDir(out.path()).mkpath("sub");
    for (const char* name : {"index.html", "sub/page.html", "PIC.JPG", "notes.txt"}) {
        QFile f(QDir(out.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Defaults::sharedInstance().setObject(out.path(), "CustomWebPageSavePath1");
    m_window->updateWithCustomWebStatus(0);
    EXPECT_FALSE(button("CustomWebPagesTestButton")->isEnabled());
    m_window->updateWithCustomWebStatus(1);
    EXPECT_TRUE(button("CustomWebPagesTestButton")->isEnabled());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first(), QUrl::fromLocalFile(QDir(out.path()).filePath("index.html")));
}

} // namespace
