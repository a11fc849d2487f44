/*
 * Checks how the driver's settings are read and written, first on a property list file of the
 * test's own and then through the program's shared settings store. Reads fall back to factory
 * values for missing keys, and writes must change one key and leave the others as they were.
 */
#include <gtest/gtest.h>
#include "platform/Defaults.h"
#include "platform/DefaultsBridge.h"

#include <QFile>
#include <QTemporaryDir>

#include "WLLSettings.h"
#include "platform/PropertyList.h"

TEST(QuilletSettings, MissingKeysTakeTheProgramsFactoryValues)
{
    // The directory is new and empty, so the settings open on a file that does not exist and every
    // answer is a factory value.
    QTemporaryDir dir;
    WLLSettings settings(dir.filePath(QStringLiteral("com.ostrel.skyloom.plist")));
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("sendAdminEmail")));
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("SendPowerEmail")));
    EXPECT_FALSE(settings.boolForKey(QStringLiteral("CWOPDontSendWind")));
    EXPECT_EQ(settings.stringForKey(QStringLiteral("stationIPAddress1")), "");
}

TEST(QuilletSettings, ReadsTheUsersValuesAndWritesOneKeyKeepingTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("com.ostrel.skyloom.plist"));
    // Mixes the forms a flag can take, the texts "NO" and "1" and a real boolean, with numbers, a
    // list, a nested map and characters that XML must escape.
    const QVariantMap stored{
        {"sendAdminEmail", "NO"},
        {"CWOPDontSendWind", "1"},
        {"stationIPAddress1", "192.168.1.20:22222"},
        {"SampleTime", qint64(120)},
        {"buildNumber", 4711.5},
        {"SomeFlag", true},
        {"RecentFiles", QVariantList{"a", "b & c"}},
        {"Nested", QVariantMap{{"SendPowerEmail", "YES"}}},
        {"Note", QString("x<y>\"z\"")},
    };
    ASSERT_TRUE(PropertyList::writeFile(path, stored, PropertyList::Format::Xml, true));

    WLLSettings settings(path);
    EXPECT_FALSE(settings.boolForKey(QStringLiteral("sendAdminEmail")));
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("CWOPDontSendWind")));
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("SomeFlag")));
    EXPECT_EQ(settings.stringForKey(QStringLiteral("stationIPAddress1")), "192.168.1.20:22222");
    // A stored number is handed out as its text.
    EXPECT_EQ(settings.stringForKey(QStringLiteral("SampleTime")), "120");
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("SendPowerEmail")));   // only nested: factory value

    ASSERT_TRUE(settings.setBoolForKey(QStringLiteral("SendPowerEmail"), false));
    EXPECT_FALSE(settings.boolForKey(QStringLiteral("SendPowerEmail")));
    ASSERT_TRUE(settings.setBoolForKey(QStringLiteral("sendAdminEmail"), true));
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("sendAdminEmail")));

    // Flags are written as the texts "YES" and "NO", not as booleans. Comparing whole maps shows
    // that the other keys keep their values and types, and that the nested SendPowerEmail is not
    // touched.
    QVariantMap expected = stored;
    expected.insert("SendPowerEmail", "NO");
    expected.insert("sendAdminEmail", "YES");
    EXPECT_EQ(PropertyList::readFile(path).toMap(), expected);
    // The file must not be readable by group or others after a write.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST(WLLSettingsInProgram, GoesThroughTheProgramsSettingsStore)
{
    // The bridge is installed before the settings are used, so that they reach the shared store.
    DefaultsBridge::install();
    WLLSettings settings;   // the program's own settings
    Defaults::sharedInstance().setObject(QStringLiteral("YES"), QStringLiteral("sendAdminEmail"));
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("sendAdminEmail")));
    ASSERT_TRUE(settings.setBoolForKey(QStringLiteral("SendPowerEmail"), false));
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("SendPowerEmail")), QStringLiteral("NO"));
    // A later save of the settings keeps the driver's choice.
    Defaults::sharedInstance().setObject(QStringLiteral("x"), QStringLiteral("Email1"));
    // An unrelated key was set just before. Had that save used a copy without the driver's key,
    // the reload would bring back a store lacking "NO".
    Defaults::sharedInstance().reload();
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("SendPowerEmail")), QStringLiteral("NO"));
}
