/*
 * Checks how the unit settings become a choice of display units, and how stored readings are
 * converted to those units and back. The first test goes through shared state: menu strings are
 * written to Defaults, then Units::set_units() turns them into the current choice, with a listener
 * counting the changes. The other tests work on UnitsChoice values they build themselves, so the
 * current choice does not affect them.
 */
#include "platform/Defaults.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Leaves rh_units_type at its default. The menus do not set it either, so a choice built here can
// be compared whole with Units::current().
UnitsChoice choice(int t, int d, int p, int w, int wd, int r, int cb)
{
    UnitsChoice u;
    u.t_units_type = t;
    u.d_units_type = d;
    u.p_units_type = p;
    u.w_units_type = w;
    u.winddirection_units_type = wd;
    u.precipitation_units_type = r;
    u.cb_units_type = cb;
    return u;
}

// Writes the settings only: Units keeps its current choice until set_units() is called. The last
// argument, the height menu, ends up in cb_units_type.
void setMenus(const char* t, const char* d, const char* p, const char* w, const char* wd, const char* r, const char* h)
{
    Defaults& s = Defaults::sharedInstance();
    s.setObject(QString(t), "temperatureUnitsMenu");
    s.setObject(QString(d), "dewpointUnitsMenu");
    s.setObject(QString(p), "pressureUnitsMenu");
    s.setObject(QString(w), "windspeedUnitsMenu");
    s.setObject(QString(wd), "winddirectionUnitsMenu");
    s.setObject(QString(r), "precipitationUnitsMenu");
    s.setObject(QString(h), "heightUnitsMenu");
}

// Never reset, so the counts expected below are totals since the process started.
int g_listenerCalls = 0;
void countCall() { ++g_listenerCalls; }

} // namespace

TEST(Units, SettingsMapToUnitChoicesAndStayWhenOutOfRange)
{
    QVariantMap factory;
    for (const char* key : {"temperatureUnitsMenu", "dewpointUnitsMenu", "pressureUnitsMenu", "windspeedUnitsMenu",
                            "winddirectionUnitsMenu", "precipitationUnitsMenu", "heightUnitsMenu"})
        factory.insert(key, "1");
    // The factory values and the listener must both be in place before the first get_units(),
    // which loads the settings.
    Defaults::sharedInstance().registerDefaults(factory);
    Units::setUnitsChangedListener(&countCall);

    // First use loads the factory values.
    EXPECT_EQ(Units::get_units(kSelTemperature), 1);
    EXPECT_TRUE(Units::areUnitsSet());
    EXPECT_EQ(Units::current(), choice(1, 1, 1, 1, 1, 1, 1));
    EXPECT_EQ(g_listenerCalls, 1);

    // Menu numbers are not always field values: pressure menu 2 is stored as 4.
    setMenus("0", "3", "2", "0", "2", "0", "0");
    Units::set_units();
    EXPECT_EQ(Units::current(), choice(0, 1, 4, 0, 2, 0, 0));
    EXPECT_EQ(g_listenerCalls, 2);

    // Wind speed 7 and direction 5 are not menu values: the fields keep theirs.
    setMenus("0", "0", "1", "7", "5", "9", "4");
    Units::set_units();
    // Precipitation 9 and height 4 both end as 1 although their fields held 0, so these two do not
    // keep the old value as the wind fields do.
    EXPECT_EQ(Units::current(), choice(0, 0, 1, 0, 2, 1, 1));
    Units::setUnitsChangedListener(nullptr);

    // Pressure menu 2 is hPa: pressures pass unchanged both ways.
    setMenus("0", "0", "2", "3", "0", "0", "0");
    Units::set_units();
    EXPECT_EQ(Units::get_units(kSelPressure), UnitsCode::kHectopascal);
    EXPECT_DOUBLE_EQ(Units::convert(1013.2, kSelPressure), 1013.2);
    EXPECT_DOUBLE_EQ(Units::reverseConvert(1013.2, kSelPressure), 1013.2);
    // Wind speed menu 3 divides km/h by 3.6: 36 becomes 10.
    EXPECT_DOUBLE_EQ(Units::convert(36, kSelWindspeed), 10);
}

TEST(Units, GetUnitsAnswersTheFieldOfEachCode)
{
    const UnitsChoice u = choice(1, 0, 4, 2, 1, 1, 0);
    struct C
    {
        int code, expected;
    };
    // Codes 13, 14 and 22 answer -1 here, yet convert() does change their values by the wind speed
    // or precipitation field, as ConversionValues shows.
    const C cases[] = {
        {1, 1},  {11, 1},  {3, 1},   {15, 1},   {80, 1},  {97, 1},  {100, 1}, {204, 1}, {1005, 1}, // temperature field
        {2, 0},  {4, 4},   {16, 0},  {5, 2},    {12, 2},  {7, 1},   {8, 1},   {62, 1},  {66, 1},
        {6, 1},  {9, 0},   {10, 0},  {70, 0},   {77, 0},
        {17, -1}, {18, -1}, {33, -1}, {43, -1}, // no unit, silently
        {0, -1}, {13, -1}, {14, -1}, {22, -1},  {-3, -1}, {45, -1}, // unknown: logged
    };
    for (const auto& c : cases)
        EXPECT_EQ(Units::get_units(c.code, u), c.expected) << "code " << c.code;
}

TEST(Units, ConversionValues)
{
    struct C
    {
        double value;
        int code;
        UnitsChoice u;
        double converted;
    };
    const UnitsChoice metric;
    // Each row sets the field its code should follow. With temperature field 1, 20 gives 20 * 9 /
    // 5 + 32 = 68; with wind field 3, code 13 multiplies by 1000 where code 22 divides by 3.6.
    const C cases[] = {
        {20, 1, choice(1, 0, 0, 0, 0, 0, 0), 68},
        {20, 2, choice(1, 0, 0, 0, 0, 0, 0), 20}, // dew point follows its own field
        {20, 2, choice(0, 1, 0, 0, 0, 0, 0), 68},
        {-40, 85, choice(1, 0, 0, 0, 0, 0, 0), -40},
        {10, 25, choice(1, 0, 0, 0, 0, 0, 0), 50},
        {1013.25, 4, choice(0, 0, 1, 0, 0, 0, 0), 29.9212725},
        {100, 5, choice(0, 0, 0, 1, 0, 0, 0), 62.1371},
        {100, 12, choice(0, 0, 0, 2, 0, 0, 0), 53.99568},
        {36, 22, choice(0, 0, 0, 3, 0, 0, 0), 10},
        {100, 13, choice(0, 0, 0, 2, 0, 0, 0), 53.99568},
        {100, 13, choice(0, 0, 0, 3, 0, 0, 0), 100000},
        {25.4, 7, choice(0, 0, 0, 0, 0, 1, 0), 1},
        {50.8, 14, choice(0, 0, 0, 0, 0, 1, 0), 2},
        {1000, 16, metric, 304.8},                     // feet to metres
        {1000, 16, choice(0, 0, 0, 0, 0, 0, 1), 1000},
        {250, 63, choice(0, 0, 0, 0, 0, 1, 0), 250},   // yearly rain stays in mm
        {42, 6, choice(0, 0, 0, 0, 2, 0, 0), 42},
        {5, 20, choice(1, 1, 1, 1, 1, 1, 1), 5},
        {5, 210, choice(1, 1, 1, 1, 1, 1, 1), 5},
        {5, -4, choice(1, 1, 1, 1, 1, 1, 1), 5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Units::convert(c.value, c.code, c.u), c.converted, 1e-9) << "code " << c.code;

    const UnitsChoice f = choice(1, 1, 0, 0, 0, 0, 0);
    // A change takes the scale without the offset: 2 * 9 / 5 = 3.6, not 35.6.
    EXPECT_DOUBLE_EQ(Units::convertSingleUnit(2, kSelTemperature, f), 3.6);
    EXPECT_DOUBLE_EQ(Units::convertSingleUnit(2, kSelDewpoint, f), 3.6);
    EXPECT_DOUBLE_EQ(Units::convertSingleUnit(2, 85, f), 2); // above 22: unchanged
    // Here the 32 is taken off, as for a reading: 3.6 gives about -15.78.
    EXPECT_DOUBLE_EQ(Units::reverseConvertSingleUnit(3.6, kSelTemperature, f), (3.6 - 32) * 5 / 9);
    EXPECT_NEAR(Units::reverseConvert(Units::convert(1000, kSelCloudBase, metric), kSelCloudBase, metric), 1000, 1e-4);
    EXPECT_DOUBLE_EQ(Units::reverseConvert(450, kSelCO2Type, f), 450);
    for (int code : {204, 10, 80, 22, 63, -1})
        EXPECT_EQ(Units::reverseConvert(12.5, code, f), 0) << "code " << code;
}

// Every code, under every choice of its field: a converted value comes back
// to the stored one, except the codes that have no reverse conversion (0).
TEST(Units, EveryDataSelectorRoundTrips)
{
    std::vector<int> codes;
    for (int c = -2; c <= 210; ++c)
        codes.push_back(c);
    codes.push_back(400);
    codes.push_back(1003);
    std::vector<UnitsChoice> choices;
    // Makes 2 * 3 * 4 * 2 * 2 = 96 choices. Dew point gets the opposite of temperature, so a code
    // that follows the wrong one of the two shows up.
    for (int t : {0, 1})
        for (int p : {0, 1, 4})
            for (int w : {0, 1, 2, 3})
                for (int r : {0, 1})
                    for (int cb : {0, 1})
                        choices.push_back(choice(t, 1 - t, p, w, 1, r, cb));

    // Kept by hand: a code that gains or loses its reverse conversion must be changed here too.
    // Having a unit is not the test, as 45 is listed though get_units() answers -1 for it.
    auto reversible = [](int c) {
        return (c >= 1 && c <= 9) || c == 11 || c == 12 || c == 13 || c == 14 || c == 15 || c == 16 ||
            (c >= 17 && c <= 20) || (c >= 33 && c <= 36) || (c >= 40 && c <= 43) || c == 45 ||
            (c >= 98 && c <= 101) || (c >= 200 && c <= 203);
    };
    for (int code : codes) {
        for (const UnitsChoice& u : choices) {
            for (double v : {-12.5, 0.0, 17.25, 1013.0}) {
                const double there = Units::convert(v, code, u);
                const double back = Units::reverseConvert(there, code, u);
                // The tolerance grows with the value, from 1e-4 at 0 to about 0.1 at 1013, which
                // leaves room for rounded conversion factors.
                if (reversible(code))
                    EXPECT_NEAR(back, v, 1e-4 * (1 + std::abs(v))) << "code " << code << " value " << v;
                else
                    EXPECT_EQ(back, 0.0) << "code " << code;
                EXPECT_EQ(Units::reverseConvertSingleUnit(there, code, u), back);
            }
            // A change converts like the difference of two converted values.
            if (code >= 0 && code <= 22) {
                EXPECT_NEAR(Units::convertSingleUnit(3.0, code, u),
                            Units::convert(13.0, code, u) - Units::convert(10.0, code, u), 1e-9)
                    << "code " << code;
            }
        }
    }
}

TEST(Units, PackedSnapshotKeepsEveryField)
{
    const UnitsChoice u = choice(1, 0, 4, 3, 2, 1, 0);
    EXPECT_EQ(UnitsChoice::unpack(u.pack()), u);
    UnitsChoice odd = u;
    // A negative field has to come back as -1 and leave its neighbours alone, so packing must keep
    // the sign.
    odd.rh_units_type = -1;
    EXPECT_EQ(UnitsChoice::unpack(odd.pack()), odd);
}
