// The display tab: units, values typed in the user's units, and which redraw
// each colour asks for.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "prefs/ColourWell.h"
#include "prefs/MyPrefsController.h"
#include "support/FreshSettingsTest.h"

namespace {

// Runs the real preferences window over fresh settings and the factory table. The helpers act like
// a user, setting a widget and then sending the signal that Qt would emit, and the tests compare
// the stored values with the text shown.
class DisplayPane : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Defaults::sharedInstance().registerDefaults(SettingsRegistry::buildFactoryTable());
    }

    template <typename T>
    T* get(MyPrefsController& window, const char* name)
    {
        T* w = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Setting the index from code does not emit activated, so it is emitted here as for a user's
    // choice.
    void choose(MyPrefsController& window, const char* name, int index)
    {
        auto* menu = get<QComboBox>(window, name);
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
    }
    void type(MyPrefsController& window, const char* name, const QString& text)
    {
        auto* field = get<QLineEdit>(window, name);
        field->setText(text);
        // Has to follow setText, which clears the modified flag; without it the field would look
        // untouched when editing finishes.
        field->setModified(true);
        Q_EMIT field->editingFinished();
    }
    Defaults& d = Defaults::sharedInstance();
};

TEST_F(DisplayPane, LockedDewPointFollowsTheTemperatureUnitsInBothKeys)
{
    // Both units start at 1 (°F) with the lock on; choosing 0 (°C) for temperature has to change
    // both keys and both menus.
    d.setObjects({{"lockTempDew", qint64(1)}, {"temperatureUnitsMenu", qint64(1)}, {"dewpointUnitsMenu", qint64(1)}});
    PrefsHost none;
    MyPrefsController window{none};
    EXPECT_FALSE(get<QComboBox>(window, "dewpointUnitsMenu")->isEnabled());
    choose(window, "temperatureUnitsMenu", 0);
    EXPECT_EQ(d.integerForKey("temperatureUnitsMenu"), 0);
    EXPECT_EQ(d.integerForKey("dewpointUnitsMenu"), 0);
    EXPECT_EQ(get<QComboBox>(window, "dewpointUnitsMenu")->currentIndex(), 0);
}

TEST_F(DisplayPane, DewPointTakesTheNewTemperatureUnitUnlessItWasSetApart)
{
    // Dew point follows when its unit equals the old temperature unit: from 1 and 1, choosing 0
    // gives 0 and 0. From 0 and 1 it stays at 1, even when the temperature's present unit is
    // chosen again.
    struct Case
    {
        qint64 temperature, dewPoint;
        int chosen;
        qint64 dewPointAfter;
    };
    // Factory units (°F for both): the first change to °C takes dew point along.
    // A dew point unit unlike the temperature's was set apart and stays.
    for (const Case& c : {Case{1, 1, 0, 0}, Case{0, 0, 1, 1}, Case{0, 1, 1, 1}, Case{1, 0, 0, 0}, Case{0, 1, 0, 1}}) {
        d.setObjects({{"temperatureUnitsMenu", c.temperature}, {"dewpointUnitsMenu", c.dewPoint}});
        PrefsHost none;
        MyPrefsController window{none};
        choose(window, "temperatureUnitsMenu", c.chosen);
        EXPECT_EQ(d.integerForKey("temperatureUnitsMenu"), c.chosen);
        EXPECT_EQ(d.integerForKey("dewpointUnitsMenu"), c.dewPointAfter) << c.temperature << c.dewPoint << c.chosen;
        EXPECT_EQ(get<QComboBox>(window, "dewpointUnitsMenu")->currentIndex(), c.dewPointAfter);
    }
    // Another unit's change leaves dew point alone.
    d.setObjects({{"temperatureUnitsMenu", qint64(0)}, {"dewpointUnitsMenu", qint64(1)}});
    PrefsHost none;
    MyPrefsController window{none};
    choose(window, "pressureUnitsMenu", 2);
    EXPECT_EQ(d.integerForKey("dewpointUnitsMenu"), 1);
}

TEST_F(DisplayPane, ConvertedThresholdsAreShownRoundedAndKeptExactWhenLeftAlone)
{
    // The same stored value under both units: -17.76 °C is 0.032 °F, shown as "0", or "-17.8" in
    // °C; 1 mm is 0.039 inch, shown as "0.04".
    struct Case
    {
        const char* field;
        const char* unitsKey;
        qint64 units;
        const char* shown;
    };
    // Factory values: NOAA low -17.76 °C, rain day 1 mm.
    for (const Case& c : {Case{"NOAALowTemperatureF", "temperatureUnitsMenu", 1, "0"},
                          Case{"NOAALowTemperatureF", "temperatureUnitsMenu", 0, "-17.8"},
                          Case{"rainDayValue", "precipitationUnitsMenu", 1, "0.04"},
                          Case{"rainDayValue", "precipitationUnitsMenu", 0, "1"}}) {
        // Set before the window is built, which fills its fields in the units then in force.
        d.setObject(c.units, QString::fromLatin1(c.unitsKey));
        PrefsHost none;
        MyPrefsController window{none};
        EXPECT_EQ(get<QLineEdit>(window, c.field)->text(), QString::fromLatin1(c.shown)) << c.field << c.units;
    }
    // Writing a neighbour of the same group keeps the exact stored value, not the rounded text.
    d.setObject(qint64(1), "temperatureUnitsMenu");
    d.setObject(qint64(1), "precipitationUnitsMenu");
    PrefsHost none;
    MyPrefsController window{none};
    // Typing in a neighbour writes the group. Had the shown text been converted back, "0" °F would
    // give -17.78 °C and "0.04" inch would give 1.016 mm.
    type(window, "HdegreeDaysRefTemperature", "60");
    type(window, "rainSeasonOffset", "2");
    EXPECT_DOUBLE_EQ(d.doubleForKey("NOAALowTemperatureF"), -17.76);
    EXPECT_DOUBLE_EQ(d.doubleForKey("rainDayValue"), 1.0);
}

TEST_F(DisplayPane, RainDayThresholdIsStoredInMillimetresAndShownInTheUnitsOfTheMoment)
{
    d.setObject(qint64(1), "precipitationUnitsMenu");
    PrefsHost none;
    MyPrefsController window{none};
    type(window, "rainDayValue", "0.04");
    // 0.04 x 25.4 = 1.016 mm.
    EXPECT_DOUBLE_EQ(d.doubleForKey("rainDayValue"), 1.016);

    // The rain values carry their units beside them, those of the moment.
    auto unitsBeside = [&] {
        QStringList out;
        // The label beside a field is named after the field with "Units" added.
        for (const char* name : {"rainDayValue", "rainSeasonOffset", "rainAnnualOffset"})
            out << get<QLabel>(window, (QByteArray(name) + "Units").constData())->text();
        return out;
    };
    EXPECT_EQ(unitsBeside(), QStringList({"in", "in", "in"}));
    // Changing the unit changes the display and not the stored number. 1.016 mm is shown as "1",
    // and going back to inches gives "0.04" again, which storing the rounded 1 would not
    // guarantee.
    choose(window, "precipitationUnitsMenu", 0);
    EXPECT_DOUBLE_EQ(d.doubleForKey("rainDayValue"), 1.016);
    EXPECT_EQ(get<QLineEdit>(window, "rainDayValue")->text(), "1");
    EXPECT_EQ(unitsBeside(), QStringList({"mm", "mm", "mm"}));
    choose(window, "precipitationUnitsMenu", 1);
    EXPECT_DOUBLE_EQ(d.doubleForKey("rainDayValue"), 1.016);
    EXPECT_EQ(get<QLineEdit>(window, "rainDayValue")->text(), "0.04");
}

TEST_F(DisplayPane, ThresholdTypedInFahrenheitIsStoredInCelsiusAndShownAsTyped)
{
    d.setObject(qint64(1), "temperatureUnitsMenu");
    PrefsHost none;
    MyPrefsController window{none};
    type(window, "NOAAHighTemperatureF", "90");
    // (90 - 32) / 1.8 = 32.2222 °C, kept with its decimals so that it turns back into exactly what
    // was typed.
    EXPECT_NEAR(d.doubleForKey("NOAAHighTemperatureF"), 32.2222222, 1e-6);
    // Fills the fields again from the settings, so the text compared next comes from the stored
    // value and not from the typing.
    window.setupMiscOptions2();
    EXPECT_EQ(get<QLineEdit>(window, "NOAAHighTemperatureF")->text(), "90");
}

TEST_F(DisplayPane, ADialColourRedrawsTheDialsAndAGraphColourOnlyTheGraphs)
{
    // Notes each redraw request as text, in order, so a test can check both which one came and
    // that no other did. The flags appear as 0 or 1.
    struct Host : PrefsHost
    {
        QStringList redraws;
        void force_redraw(bool stats, bool gauges) override
        {
            redraws << QStringLiteral("force_redraw %1 %2").arg(stats).arg(gauges);
        }
        void force_redraw_of_basic_graphs() override { redraws << QStringLiteral("graphs"); }
    } host;
    QStringList& redraws = host.redraws;
    MyPrefsController window{host};

    // Sets the well's colour and then sends the signal that a user's choice would send.
    auto pick = [&](const char* name, const QColor& colour) {
        auto* well = get<ColourWell>(window, name);
        well->setColour(colour);
        Q_EMIT well->colourChosen(colour);
    };
    pick("gaugePointerColour", Qt::green);
    EXPECT_EQ(redraws, QStringList{"force_redraw 0 0"});
    // Colours are stored by component, as fractions from 0 to 1, under the well's name plus the
    // component; pure green gives 1.0 here.
    EXPECT_FLOAT_EQ(d.floatForKey("gaugePointerColourGreen"), 1.0f);
    // A dial colour writes its own keys only, not the Dock text colour.
    EXPECT_FALSE(d.userValues().contains("dockTextRed"));

    // Cleared so that the next check sees the graph colour's requests alone.
    redraws.clear();
    pick("Location1Colour", Qt::red);
    EXPECT_EQ(redraws, QStringList{"graphs"});
    EXPECT_FLOAT_EQ(d.floatForKey("Location1ColourRed"), 1.0f);
    // The graph colour takes the Dock text colour along, no other colour.
    EXPECT_TRUE(d.userValues().contains("dockTextRed"));
    EXPECT_FALSE(d.userValues().contains("backgroundColourRed"));
}

} // namespace

