#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QSignalSpy>

#include "platform/Defaults.h"
#include "platform/Settings.h"
#include "support/FreshSettingsTest.h"

namespace {

class SettingsTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        QVariantMap factory;
        for (const SettingKey* s : Settings::all())
            if (s->factory())
                factory.insert(s->key(), QString::fromUtf8(s->factory()));
        Defaults::sharedInstance().registerDefaults(factory);
    }

    // The settings file's text after `write` runs on an empty user layer.
    static QByteArray fileAfter(const std::function<void()>& write)
    {
        Defaults& d = Defaults::sharedInstance();
        for (const QString& key : d.userValues().keys())
            d.removeObjectForKey(key);
        write();
        d.synchronize();
        QFile file(d.storagePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The groups announced while `write` runs, in order.
    static QList<SettingsGroup> announced(const std::function<void()>& write)
    {
        QSignalSpy spy(&SettingsChanges::instance(), &SettingsChanges::changed);
        write();
        QList<SettingsGroup> groups;
        for (const QList<QVariant>& signal : spy)
            groups << signal.at(0).value<SettingsGroup>();
        return groups;
    }
};

} // namespace

TEST_F(SettingsTest, EachKeyIsDeclaredOnce)
{
    QSet<QString> keys;
    for (const SettingKey* s : Settings::all()) {
        EXPECT_FALSE(keys.contains(s->key())) << s->name();
        keys.insert(s->key());
        EXPECT_EQ(Settings::find(s->key()), s);
    }
    EXPECT_EQ(Settings::find(QStringLiteral("NoSuchKey")), nullptr);
}

TEST_F(SettingsTest, ATypedSettingReadsTheFactoryValueUntilTheUserSetsOne)
{
    EXPECT_EQ(Settings::SampleTime.get(), 120);
    EXPECT_TRUE(Settings::AdaptiveSampleTimeCB.get());
    EXPECT_DOUBLE_EQ(Settings::dockUpdateTime.get(), 5.0);
    EXPECT_EQ(Settings::Location1.get(), QStringLiteral("My Station"));

    Settings::SampleTime.set(300);
    EXPECT_EQ(Settings::SampleTime.get(), 300);
    EXPECT_EQ(Defaults::sharedInstance().integerForKey(QStringLiteral("SampleTime")), 300);
    EXPECT_EQ(Settings::SampleTime.factoryValue(), 120);  // the one default does not move

    Settings::SampleTime.reset();
    EXPECT_EQ(Settings::SampleTime.get(), 120);
}

// The station's name printed everywhere is the one the location pane shows
// (Location1search); Location1 alone counts only where the pane's own name is
// empty or still the factory one.
TEST_F(SettingsTest, TheStationsNameIsTheOneTheLocationPaneShows)
{
    struct Case
    {
        const char* location1;  // null: not set
        const char* search;  // null: not set
        const char* name;
    };
    const Case cases[] = {
        {nullptr, nullptr, "Local"},  // the factory names: the pane shows "Local"
        {"Hilltop", "Hilltop", "Hilltop"},  // stored from the pane
        {"My Station", "Hill Farm", "Hill Farm"},
        {"Hilltop", nullptr, "Hilltop"},  // an older settings file
        {"Hilltop", "", "Hilltop"},
        {"Hilltop", "Vale", "Vale"},
    };
    for (const Case& c : cases) {
        Settings::Location1.reset();
        Settings::Location1search.reset();
        if (c.location1)
            Settings::Location1.set(QString::fromUtf8(c.location1));
        if (c.search)
            Settings::Location1search.set(QString::fromUtf8(c.search));
        EXPECT_EQ(Settings::stationName(), QString::fromUtf8(c.name))
            << (c.location1 ? c.location1 : "-") << " / " << (c.search ? c.search : "-");
    }
}

TEST_F(SettingsTest, AChangeIsAnnouncedOnceForEachGroupItTouches)
{
    using G = SettingsGroup;
    EXPECT_EQ(announced([] { Settings::SampleTime.set(60); }), QList<G>{G::Station});
    // The same value again changes nothing and says nothing.
    EXPECT_EQ(announced([] { Settings::SampleTime.set(60); }), QList<G>{});
    // Several keys written at once: each group once.
    EXPECT_EQ(announced([] {
                  Defaults::sharedInstance().setObjects({{Settings::SampleTime.key(), qint64(90)},
                                                         {Settings::HWLocation.key(), qint64(1)},
                                                         {Settings::dockUpdateTime.key(), 2.0}});
              }),
              (QList<G>{G::Station, G::DockIcon}));
    EXPECT_EQ(announced([] { Settings::SampleTime.reset(); }), QList<G>{G::Station});
    EXPECT_EQ(announced([] { Settings::SampleTime.reset(); }), QList<G>{});  // nothing left to remove
    // A key nobody declared still reaches its readers, in the group Other.
    EXPECT_EQ(announced([] { Defaults::sharedInstance().setObject(1, QStringLiteral("NoSuchKey")); }),
              QList<G>{G::Other});
}

TEST_F(SettingsTest, WritingThroughTheDeclarationStoresWhatTheKeyedCallStored)
{
    // Each stored form the program writes: the keyed call it replaced, and
    // the declaration's call. The file must not tell them apart.
    Defaults& d = Defaults::sharedInstance();
    struct Case
    {
        const char* form;
        std::function<void()> keyed;
        std::function<void()> declared;
    };
    const Case cases[] = {
        {"bool as bool", [&] { d.setBool(true, QStringLiteral("CCWinOpen")); }, [] { Settings::CCWinOpen.set(true); }},
        {"bool as the text NO", [&] { d.setObject(QStringLiteral("NO"), QStringLiteral("NOAAWinOpen")); },
         [] { Settings::NOAAWinOpen.setStored(QStringLiteral("NO")); }},
        {"bool as an int", [&] { d.setObject(1, QStringLiteral("previewImageScales")); },
         [] { Settings::previewImageScales.setStored(1); }},
        {"bool as an integer", [&] { d.setInteger(0, QStringLiteral("backupSendAdminEmail")); },
         [] { Settings::backupSendAdminEmail.setStored(QVariant(qint64(0))); }},
        {"integer as integer", [&] { d.setInteger(9, QStringLiteral("docsVersion")); }, [] { Settings::docsVersion.set(9); }},
        {"integer as text", [&] { d.setObject(QStringLiteral("3"), QStringLiteral("webCamSource")); },
         [] { Settings::webCamSource.setStored(QStringLiteral("3")); }},
        {"integer as the text YES", [&] { d.setObject(QStringLiteral("YES"), QStringLiteral("webcamWinOpen")); },
         [] { Settings::webcamWinOpen.setStored(QStringLiteral("YES")); }},
        {"real as real", [&] { d.setDouble(0.25, QStringLiteral("filter1")); }, [] { Settings::filter1.set(0.25); }},
        {"text as text", [&] { d.setObject(QStringLiteral("/tmp/b"), QStringLiteral("backupPath")); },
         [] { Settings::backupPath.set(QStringLiteral("/tmp/b")); }},
        {"text of a family member", [&] { d.setObject(QStringLiteral("Far"), QStringLiteral("Location2search")); },
         [] { Settings::LocationNsearch.set(2, QStringLiteral("Far")); }},
        {"an empty text", [&] { d.setObject(QString(), QStringLiteral("stationCommsPort1")); },
         [] { Settings::stationCommsPort1.set(QString()); }},
        {"removed", [&] { d.setInteger(0, QStringLiteral("ShowSolar")); d.removeObjectForKey(QStringLiteral("ShowSolar")); },
         [] { Settings::ShowSolar.set(0); Settings::ShowSolar.reset(); }},
    };
    for (const Case& c : cases) {
        const QByteArray keyed = fileAfter(c.keyed);
        EXPECT_FALSE(keyed.isEmpty()) << c.form;
        EXPECT_EQ(fileAfter(c.declared), keyed) << c.form;
    }
}

TEST_F(SettingsTest, AReadInAnotherTypeKeepsTheStoresConversion)
{
    // ShowSolar is declared an integer; a reader that asks for a bool must get
    // what boolForKey gave it: the text "YES" is 0 as an integer, true as a bool.
    Defaults& d = Defaults::sharedInstance();
    const QVariant stored[] = {QStringLiteral("YES"), QStringLiteral("2"), qint64(1), true, QVariant()};
    for (const QVariant& v : stored) {
        d.setObject(v, QStringLiteral("ShowSolar"));
        EXPECT_EQ(Settings::ShowSolar.as<bool>(), d.boolForKey(QStringLiteral("ShowSolar"))) << v.toString().toStdString();
        EXPECT_EQ(Settings::ShowSolar.get(), d.integerForKey(QStringLiteral("ShowSolar"))) << v.toString().toStdString();
        EXPECT_EQ(Settings::ShowSolar.as<QString>(), d.stringForKey(QStringLiteral("ShowSolar")));
    }
    d.setObject(QStringLiteral("YES"), QStringLiteral("ShowSolar"));
    EXPECT_EQ(Settings::ShowSolar.get(), 0);
    EXPECT_TRUE(Settings::ShowSolar.as<bool>());
}

TEST_F(SettingsTest, AFamilyReachesEachIndexAndAnnouncesItsGroup)
{
    Settings::LocationN.set(2, QStringLiteral("Hill"));
    EXPECT_EQ(Settings::Location2.get(), QStringLiteral("Hill"));  // the member declared on its own
    EXPECT_EQ(Settings::LocationN.key(7), QStringLiteral("Location7"));
    Settings::LocationN.set(7, QStringLiteral("Far"));  // beyond the declared members: the same key as before
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("Location7")), QStringLiteral("Far"));

    using G = SettingsGroup;
    EXPECT_EQ(Settings::groupOf(QStringLiteral("Location7InUse")), G::Locations);
    EXPECT_EQ(Settings::groupOf(QStringLiteral("CWOPURL9Port")), G::Uploads);
    EXPECT_EQ(Settings::groupOf(QStringLiteral("LocationXInUse")), G::Other);
    EXPECT_EQ(Settings::groupOf(QStringLiteral("CWOPURLPort")), G::Other);
    EXPECT_EQ(announced([] { Settings::CWOPURLNPort.set(9, 14580); }), QList<G>{G::Uploads});
}
