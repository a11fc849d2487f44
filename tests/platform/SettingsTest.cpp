#include <gtest/gtest.h>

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
