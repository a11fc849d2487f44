/*
 * Builds the snapshot of settings that a history graph draws from. fromDefaults starts with the
 * member defaults and overwrites them with what the settings store answers. Each read goes through
 * stored, which falls back to a key's factory text, and then through a converter that yields a
 * number, a flag or a colour. The result holds plain values, so a later change in the store does
 * not reach a snapshot already taken.
 */
#include "history/HistoryGraphSettings.h"

#include "history/HistoryPosition.h"
#include "platform/Defaults.h"
#include "platform/Settings.h"

#include <algorithm>
#include <cmath>

namespace {

// The stored value; the declared factory value when the store holds none
// (no factory table registered).
QVariant stored(const SettingKey& s)
{
    const QVariant v = s.value();
    if (v.isValid() && !v.isNull())
        return v;
    return s.factory() ? QVariant(QString::fromUtf8(s.factory())) : QVariant();
}

double real(const Setting<double>& s, double lo, double hi)
{
    const double d = Defaults::toReal(stored(s));
    // std::clamp hands a NaN straight back, so a value that is not finite is swapped for the
    // factory one first. With bounds 0.1 and 20, a stored 50 gives 20 and a stored 0 gives 0.1.
    return std::clamp(std::isfinite(d) ? d : s.factoryValue(), lo, hi);
}

int64_t integer(const SettingKey& s)
{
    return Defaults::toInteger(stored(s));
}

bool flag(const SettingKey& s)
{
    return Defaults::toBool(stored(s));
}

// The channels are bounded to 0..1 here, but alpha is used as given, so the caller has to bound
// it.
QColor colour(const Setting<double>& red, const Setting<double>& green, const Setting<double>& blue, double alpha = 1.0)
{
    return QColor::fromRgbF(float(real(red, 0, 1)), float(real(green, 0, 1)), float(real(blue, 0, 1)), float(alpha));
}

} // namespace

HistoryGraphSettings::HistoryGraphSettings()
{
    // A default QColor is invalid and the array has no initialiser in the class, so its three
    // entries are set here.
    location[0] = QColor::fromRgbF(0.0f, 0.0f, 1.0f);
    location[1] = QColor::fromRgbF(0.209195f, 0.764706f, 0.143475f);
    location[2] = QColor::fromRgbF(1.0f, 0.098005f, 0.133382f);
}

HistoryGraphSettings HistoryGraphSettings::fromDefaults()
{
    HistoryGraphSettings s;
    s.scaleDays = HistoryPosition::clampScaleDays(integer(Settings::Scale));
    s.background = colour(Settings::backgroundColourRed, Settings::backgroundColourGreen,
                          Settings::backgroundColourBlue, real(Settings::backgroundAlpha, 0, 1));
    s.location[0] = colour(Settings::Location1ColourRed, Settings::Location1ColourGreen, Settings::Location1ColourBlue);
    s.location[1] = colour(Settings::Location2ColourRed, Settings::Location2ColourGreen, Settings::Location2ColourBlue);
    s.location[2] = colour(Settings::Location3ColourRed, Settings::Location3ColourGreen, Settings::Location3ColourBlue);
    s.foregroundAlpha = real(Settings::foregroundAlpha, 0, 1);
    s.lineWidth = real(Settings::graphLineWidth, 0.1, 20);
    s.shadows = flag(Settings::GraphShadowsCB);
    s.gustDots = flag(Settings::GustDotsCB);
    s.highRes = flag(Settings::HighResGraphs);
    // Clamped while still 64 bits wide, so the narrowing to int cannot change it: 7 becomes 3 and
    // -5 becomes -1.
    s.windDirStyle = int(std::clamp<int64_t>(integer(Settings::WindDirPlotStyle), -1, 3));
    s.filter = real(Settings::filter1, 0, 1);
    s.missingDataStyle = integer(Settings::missingDataStyle) != 0 ? 1 : 0;
    s.useGraphColor = flag(Settings::useGraphColorCB);
    s.missingData =
        colour(Settings::missingDataColourRed, Settings::missingDataColourGreen, Settings::missingDataColourBlue);
    s.twentyFourHour = integer(Settings::timeUnitsMenu) == 1;
    s.lockTempDew = flag(Settings::lockTempDew);
    s.locationInUse[0] = flag(Settings::Location1InUse);
    s.locationInUse[1] = flag(Settings::Location2InUse);
    s.locationInUse[2] = flag(Settings::Location3InUse);
    return s;
}
