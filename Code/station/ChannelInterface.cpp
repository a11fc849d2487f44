/*
 * Answers questions about a station channel: its reading, its type, how its value converts, and
 * how it is printed. Current readings and unit conversions go through the host, while labels,
 * compass names and past values come from the ChannelInterfaceContext. Most methods first turn a
 * channel into its type code, then map that code through one of several tables. The tables number
 * the same types differently, so a result from one must not be fed to code expecting another.
 * Without a host, channels count as having no valid reading and conversions hand the value back
 * unchanged.
 */
#include "station/ChannelInterface.h"

#include <cmath>
#include <limits>

#include <QLocale>

#include "station/StationPlugInManager.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"

namespace {

// Both ends are included, so neighbouring ranges in the tables below must not share a bound.
bool in(ChannelType t, int lo, int hi)
{
    return t >= lo && t <= hi;
}

// These five types have no fixed unit. Their selectors are 200 to 204, and the unit behind each is
// asked from the host's context at run time.
bool isSynthetic(ChannelType t)
{
    return in(t, 503, 507);
}

} // namespace

QString ChannelInterfaceContext::getUnitsString(int)
{
    return QString();
}

std::optional<QString> ChannelInterfaceContext::directionAsCompass(double, int)
{
    return std::nullopt;
}

double ChannelInterfaceContext::hourChangeConverted(int)
{
    return kNoChange;
}

std::optional<double> ChannelInterfaceContext::windDirectionHourAgo()
{
    return std::nullopt;
}

// NaN never compares equal, even to itself, so callers have to test the result with isnan rather
// than ==.
double ChannelInterfaceContext::sampleValueMinutesAgo(SampleField, int, qint64)
{
    return std::numeric_limits<double>::quiet_NaN();
}

double ChannelInterfaceContext::cloudBaseAtIndex(qint64)
{
    return std::numeric_limits<double>::quiet_NaN();
}

double ChannelInterfaceContext::heatIndexAtIndexInC(qint64)
{
    return std::numeric_limits<double>::quiet_NaN();
}

namespace {
// One shared object serves each interface built without a context. That works because the default
// bodies hold no state.
ChannelInterfaceContext g_noContext;
} // namespace

// m_context is a reference, so a null argument is swapped for g_noContext here and later calls
// need no null test. m_host stays a pointer and is tested at each use.
ChannelInterface::ChannelInterface(StationPlugInManager* host, ChannelInterfaceContext* context)
    : m_host(host), m_context(context ? *context : g_noContext)
{
}

qint64 ChannelInterface::getNumberOfChannels() const
{
    return m_host ? m_host->getNumberOfChannels() : 0;
}

ChannelType ChannelInterface::getChannelType(qint64 channel) const
{
    // A negative channel gives -1 even without a host, whereas a valid number without a host gives
    // 0. Neither value is a type the tables know.
    if (channel < 0)
        return -1;
    return m_host ? m_host->getChannelType(channel) : 0;
}

double ChannelInterface::getChannelValue(qint64 channel) const
{
    return m_host ? m_host->getCurrentChannelData(channel) : 0.0;
}

// False without a host, which makes currentValue return none, so the 0.0 from getChannelValue is
// not mistaken for a reading there.
bool ChannelInterface::getChannelStatus(qint64 channel) const
{
    return m_host && m_host->getCurrentChannelStatus(channel);
}

qint64 ChannelInterface::getChannelSensorErrorCount(qint64 channel) const
{
    return m_host ? m_host->getCurrentChannelSensorErrorCount(channel) : 0;
}

QString ChannelInterface::getChannelLocalisedName(qint64 channel) const
{
    return m_host ? m_host->getChannelName(channel) : QStringLiteral("Unknown channel name");
}

// The lowest channel number wins when several channels share the type. Returns -1 when there is no
// match or no host, since the count is then 0.
qint64 ChannelInterface::getFirstChannelOfType(ChannelType type) const
{
    const qint64 n = getNumberOfChannels();
    for (qint64 i = 0; i < n; ++i)
        if (getChannelType(i) == type)
            return i;
    return -1;
}

// Several types may share one selector: 5, 15 and 16 all give 5. An unknown type is logged and
// gives 1, which a caller cannot tell from the real answer for type 1.
int ChannelInterface::convertFromChannelTypeToDataSel(ChannelType t)
{
    switch (t) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 22;
    case 7: return 6;
    case 8: return 21;
    case 9: return 7;
    case 10: return 14;
    case 11: return 8;
    case 12: return 9;
    case 13: return 10;
    case 14: return 11;
    case 15: case 16: return 5;
    case 17: case 18: return 12;
    case 19: case 20: case 21: case 22: return 6;
    case 23: return 17;
    case 24: return 18;
    case 57: return 62;
    case 58: return 63;
    case 59: return 64;
    case 60: return 65;
    case 61: return 66;
    case 500: return 16;
    case 501: return 15;
    case 502: return 13;
    default: break;
    }
    // Ranges keep the position within the group: type 27 is the third of 25 to 32 and gives 80 + 2
    // = 82.
    if (in(t, 25, 32)) return 80 + (t - 25);
    if (in(t, 33, 40)) return 70 + (t - 33);
    if (in(t, 41, 44)) return 33 + (t - 41);
    if (in(t, 45, 48)) return 40 + (t - 45);
    if (in(t, 49, 52)) return 94 + (t - 49);
    if (in(t, 53, 56)) return 90 + (t - 53);
    if (in(t, 62, 65)) return 98 + (t - 62);
    // For example, type 505 gives 200 + 2 = 202.
    if (isSynthetic(t)) return 200 + (t - 503);
    SL_DIAG(QStringLiteral("Warning in convertFromChannelTypeToDataSel - unknown channel type. Check custom gauges, "
                           "graphs etc. for channels not present on your hardware."));
    return 1;
}

int ChannelInterface::syntheticUnits(ChannelType t) const
{
    return m_host ? m_host->context().syntheticUnitsType(t) : 0;
}

int ChannelInterface::units(int selector) const
{
    // An unset unit and a missing host both read as 0, so 0 must remain an acceptable unit choice
    // for callers such as fractionDigits.
    return m_host ? m_host->context().getUnits(selector).value_or(0) : 0;
}

// Finer than conversionClass: type 2 keeps its own number 2 and type 10 gives 14, where
// conversionClass folds them into 1 and 7. Types without an entry, such as 502, give 0.
int ChannelInterface::convertChannelTypeToBaseType(ChannelType t) const
{
    if (t == 1 || t == 3 || t == 14 || in(t, 25, 32) || in(t, 49, 56) || t == 501)
        return 1;
    if (t == 2) return 2;
    if (t == 4) return 4;
    if (in(t, 5, 6) || in(t, 15, 18)) return 5;
    if (in(t, 7, 8) || in(t, 19, 22)) return 6;
    if (t == 9 || in(t, 57, 61)) return 7;
    if (t == 10) return 14;
    if (t == 11) return 8;
    if (in(t, 12, 13) || in(t, 33, 40)) return 9;
    if (t == 23) return 17;
    if (t == 24) return 18;
    if (in(t, 41, 44)) return 19;
    if (in(t, 45, 48)) return 40;
    if (in(t, 62, 65)) return 45;
    if (t == 500) return 16;
    if (isSynthetic(t)) return syntheticUnits(t);
    return 0;
}

// Types that convert by the same rule share a class, so 1 to 3 all give 1. The result 0 tells both
// conversion methods to leave the value alone, as for types 12, 23 and 24.
int ChannelInterface::conversionClass(ChannelType t) const
{
    if (in(t, 1, 3) || t == 14 || in(t, 25, 32) || in(t, 49, 56) || t == 501)
        return 1;
    if (t == 4) return 4;
    if (in(t, 5, 6) || in(t, 15, 18)) return 5;
    if (in(t, 7, 8) || in(t, 19, 22)) return 6;
    if (in(t, 9, 11) || in(t, 57, 61)) return 7;
    if (in(t, 62, 65)) return 45;
    if (t == 500) return 16;
    if (isSynthetic(t)) return syntheticUnits(t);
    return 0;
}

// Gives a slot number in which 0 is a real answer, for type 1, so "no statistics" is -1. Types
// 500, 502 and 59 to 61 are among those that get it.
int ChannelInterface::convertFromChannelTypeToStatsType(ChannelType t)
{
    switch (t) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 6;
    case 6: return 5;
    case 7: case 8: return 7;
    case 9: return 8;
    case 10: case 11: case 57: case 58: return 9;
    case 12: return 10;
    case 13: return 11;
    case 14: return 12;
    case 23: return 13;
    case 24: return 14;
    case 501: return 3;
    default: break;
    }
    if (in(t, 15, 18)) return 6;
    if (in(t, 19, 22)) return 7;
    if (in(t, 25, 32)) return 23 + (t - 25);
    if (in(t, 33, 40)) return 15 + (t - 33);
    // Two groups of four sit in one run of eight slots: type 41 gives 31 and type 45 gives 35.
    if (in(t, 41, 48)) return 31 + (t - 41);
    if (in(t, 49, 52)) return 39 + (t - 49);
    if (in(t, 53, 56)) return 39 + (t - 53);
    if (in(t, 62, 65)) return 43 + (t - 62);
    if (isSynthetic(t)) return 47 + (t - 503);
    return -1;
}

// True for two types of the same family with different selectors. Equal selectors answer false, so
// a type does not match itself, nor does 5 match 15.
bool ChannelInterface::channelType(ChannelType a, ChannelType b) const
{
    int db = convertFromChannelTypeToDataSel(b);
    int da = convertFromChannelTypeToDataSel(a);
    if (db == da)
        return false;
    // Synthetic selectors are swapped for their units only after the equality test. Types 503 and
    // 504 therefore still differ as 200 and 201, yet match if both have unit 1.
    if (db >= 200 && db <= 204)
        db = syntheticUnits(b);
    if (da >= 200 && da <= 204)
        da = syntheticUnits(a);
    auto family = [](int d) {
        if (d == 1 || d == 2 || d == 3 || d == 11 || d == 15 || d == 24 || d == 25 || d == 26 || d == 44 ||
            (d >= 80 && d <= 87) || (d >= 90 && d <= 97))
            return 1;
        if (d == 4) return 2;
        if (d == 5 || d == 12 || d == 22) return 3;
        if (d == 6 || d == 21 || d == 23) return 4;
        if (d == 9 || d == 10 || (d >= 70 && d <= 77)) return 5;
        if (d == 14 || (d >= 62 && d <= 66)) return 6;
        if (d == 19 || (d >= 33 && d <= 36)) return 7;
        if (d == 20 || (d >= 40 && d <= 43)) return 8;
        if (d == 45 || (d >= 98 && d <= 101)) return 9;
        return 0;
    };
    const int fa = family(da);
    // Family 0 means unclassified and matches nothing, not even another 0. Type 9, with selector
    // 7, is such a case.
    return fa != 0 && fa == family(db);
}

double ChannelInterface::convertToUserUnits(ChannelType type, double value) const
{
    const int c = conversionClass(type);
    if (c == 0 || !m_host)
        return value;
    return m_host->context().convert(value, c);
}

// Picks its class with the same conversionClass call as convertToUserUnits. The two must stay
// paired, or an edited value would be stored under a different rule than it was shown with.
double ChannelInterface::convertFromUserUnits(ChannelType type, double value) const
{
    const int c = conversionClass(type);
    if (c == 0 || !m_host)
        return value;
    return m_host->context().reverseConvert(value, c);
}

// The leading blank belongs to the label, because the caller appends the result directly to the
// number. Some labels, such as those for types 1 and 7, are joined without one.
QString ChannelInterface::getUnitsLocalisedString(ChannelType t) const
{
    auto u = [this](int sel) { return m_context.getUnitsString(sel); };
    const QString blank = QStringLiteral(" ");
    if (in(t, 1, 3) || t == 14 || in(t, 25, 32) || in(t, 49, 56) || t == 501)
        return u(1);
    if (t == 4) return blank + u(4);
    if (in(t, 5, 6) || in(t, 15, 18)) return blank + u(5);
    if (in(t, 7, 8) || in(t, 19, 22)) return u(6);
    // Type 9 borrows the label of types 10 and 11 and adds the time part, so changing selector 7
    // changes all of them.
    if (t == 9) return blank + u(7) + QStringLiteral("/h");
    if (in(t, 10, 11) || in(t, 57, 61)) return blank + u(7);
    if (in(t, 12, 13) || in(t, 33, 40)) return QStringLiteral("%");
    if (t == 23) return QStringLiteral(" W/m^2");
    if (in(t, 45, 48)) return QStringLiteral(" centibar");
    if (in(t, 62, 65)) return u(45);
    if (t == 500) return blank + u(16);
    if (t == 502) return u(13);
    // Asks with the 200-based selector, not with the unit from syntheticUnits, so the context can
    // label each synthetic type separately.
    if (isSynthetic(t)) return u(200 + (t - 503));
    return QString();
}

// Depends on the user's unit for type 4 and for the types that convert with class 7. With no host
// the unit reads as 0, giving 2 and 1 digits.
int ChannelInterface::fractionDigits(ChannelType t) const
{
    if (t == 4) return units(4) == 1 ? 3 : 2;
    if (in(t, 7, 8) || in(t, 19, 22)) return 0;
    if (in(t, 9, 11) || in(t, 57, 61)) return units(7) == 0 ? 1 : 2;
    if (in(t, 12, 13)) return 0;
    if (t == 500) return 0;
    return 1;
}

std::optional<double> ChannelInterface::currentValue(qint64 channel) const
{
    if (!getChannelStatus(channel))
        return std::nullopt;
    return getChannelValue(channel);
}

QString ChannelInterface::getChannelConvertedValueAsLocalisedString(qint64 channel, bool withUnits) const
{
    const ChannelType t = getChannelType(channel);
    const std::optional<double> now = currentValue(channel);
    if (!now)
        return Strings::get(QStringLiteral("N/A"));
    const double x = convertToUserUnits(t, *now);
    // Direction units 1 and 2 ask for a compass name, which is returned without a units label even
    // when withUnits is set. If the context has none, the number is printed instead.
    if (in(t, 7, 8) || in(t, 19, 22)) {
        const int dirUnits = units(6);
        if (dirUnits == 1 || dirUnits == 2) {
            if (std::optional<QString> compass = m_context.directionAsCompass(x, dirUnits))
                return *compass;
        }
    }
    QLocale locale;
    // Keeps four-digit values unbroken: 1013.2 prints without a thousands separator, while the
    // decimal sign still follows the locale.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(x, 'f', fractionDigits(t));
    if (withUnits)
        text += getUnitsLocalisedString(t);
    return text;
}

std::optional<double> ChannelInterface::getChannelDelta(qint64 channel) const
{
    const ChannelType t = getChannelType(channel);
    if (t == 7 || t == 8) {
        // A direction's change subtracts the degrees as plain numbers,
        // without wrapping at 360.
        const std::optional<double> now = currentValue(channel);
        const std::optional<double> then = m_context.windDirectionHourAgo();
        if (!now || !then)
            return std::nullopt;
        // Turning from 350 to 10 degrees gives 10 - 350 = -340, not 20.
        return convertToUserUnits(t, *now) - *then;
    }
    // Matches convertFromChannelTypeToDataSel except that type 6 asks for 5 instead of 22.
    // Unlisted types, type 5 included, return 0.0 before validity is checked, so they give 0 even
    // when the channel has no reading.
    int sel = 0;
    switch (t) {
    case 1: sel = 1; break;
    case 2: sel = 2; break;
    case 3: sel = 3; break;
    case 4: sel = 4; break;
    case 6: sel = 5; break;
    case 9: sel = 7; break;
    case 12: sel = 9; break;
    case 13: sel = 10; break;
    case 14: sel = 11; break;
    case 18: sel = 12; break;
    case 23: sel = 17; break;
    case 24: sel = 18; break;
    case 500: sel = 16; break;
    default: return 0.0;  // a type without a change over the hour
    }
    // Only the presence of a current reading matters here; the context works out the change
    // itself, already in user units, so it must not be converted again.
    const std::optional<double> now = currentValue(channel);
    if (!now)
        return std::nullopt;
    const double change = m_context.hourChangeConverted(sel);
    // The sentinel is a whole number that a double holds exactly, so == is reliable. NaN and
    // infinity are treated as no change too.
    if (change == ChannelInterfaceContext::kNoChange || !std::isfinite(change))
        return std::nullopt;
    return change;
}

// The type chooses a stored field, and types that share a quantity read the same one: 5 and 15 to
// 18 all use windgust.
double ChannelInterface::getUnconvertedChannelDataXMinutesAgo(qint64 channel, qint64 minutes) const
{
    const ChannelType t = getChannelType(channel);
    auto f = [&](SampleField field, int member = 0) {
        return m_context.sampleValueMinutesAgo(field, member, minutes);
    };
    switch (t) {
    case 1: return f(SampleField::temperature_C);
    case 2: return f(SampleField::dewpoint_C);
    case 3: return f(SampleField::windchill_C);
    case 4: return f(SampleField::pressure_mB);
    case 5: case 15: case 16: case 17: case 18: return f(SampleField::windgust);
    case 6: return f(SampleField::windspeed_kmh);
    case 7: case 8: case 19: case 20: case 21: case 22: return f(SampleField::winddirection_degrees);
    case 9: return f(SampleField::precipitation_mm);
    case 10: case 11: return f(SampleField::total_rain_in_mm);
    case 12: return f(SampleField::rh);
    case 13: return f(SampleField::int_rh);
    case 14: return f(SampleField::int_temp);
    case 23: return f(SampleField::solar_radiation_WM2);
    case 24: return f(SampleField::uv_index);
    case 57: return f(SampleField::monthly_rain);
    case 58: return f(SampleField::yearly_rain);
    case 59: return f(SampleField::daily_et);
    case 60: return f(SampleField::monthly_et);
    case 61: return f(SampleField::yearly_et);
    // Types 500 and 501 are worked out from other readings rather than stored, so they bypass the
    // field lookup and pass the minutes on as a sample index.
    case 500: return m_context.cloudBaseAtIndex(minutes);
    case 501: return m_context.heatIndexAtIndexInC(minutes);
    default: break;
    }
    // The offset becomes the array member: type 27 reads aux_temperature_C member 2.
    if (in(t, 25, 32)) return f(SampleField::aux_temperature_C, t - 25);
    if (in(t, 33, 40)) return f(SampleField::aux_rh, t - 33);
    if (in(t, 41, 44)) return f(SampleField::leaf_wetness, t - 41);
    if (in(t, 45, 48)) return f(SampleField::soil_moisture, t - 45);
    if (in(t, 49, 52)) return f(SampleField::leaf_temperature, t - 49);
    if (in(t, 53, 56)) return f(SampleField::soil_temperature, t - 53);
    if (in(t, 62, 65)) return f(SampleField::CO2, t - 62);
    if (isSynthetic(t)) return f(SampleField::synthetic, t - 503);
    // An unknown type, 502 included, gives a large negative number instead of NaN, so an isnan
    // test alone does not tell it from a reading.
    SL_DIAG(QStringLiteral("Error in getUnconvertedChannelDataXMinutesAgo"));
    return -10000000.0;
}
