#include "history/HistoryGraphSettings.h"

#include "history/HistoryPosition.h"
#include "platform/Defaults.h"

#include <algorithm>
#include <cmath>

namespace {

double real(const char* key, double fallback, double lo, double hi)
{
    const QVariant v = Defaults::sharedInstance().objectForKey(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull())
        return fallback;
    const double d = Defaults::sharedInstance().doubleForKey(QString::fromLatin1(key));
    if (!std::isfinite(d))
        return fallback;
    return std::clamp(d, lo, hi);
}

int64_t integer(const char* key, int64_t fallback)
{
    const QVariant v = Defaults::sharedInstance().objectForKey(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull())
        return fallback;
    return Defaults::sharedInstance().integerForKey(QString::fromLatin1(key));
}

bool flag(const char* key, bool fallback)
{
    const QVariant v = Defaults::sharedInstance().objectForKey(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull())
        return fallback;
    return Defaults::sharedInstance().boolForKey(QString::fromLatin1(key));
}

QColor colour(const char* prefix, const QColor& fallback, double alpha = 1.0)
{
    const QByteArray p(prefix);
    return QColor::fromRgbF(float(real((p + "Red").constData(), fallback.redF(), 0, 1)),
                            float(real((p + "Green").constData(), fallback.greenF(), 0, 1)),
                            float(real((p + "Blue").constData(), fallback.blueF(), 0, 1)), float(alpha));
}

} // namespace

HistoryGraphSettings::HistoryGraphSettings()
{
    location[0] = QColor::fromRgbF(0.0f, 0.0f, 1.0f);
    location[1] = QColor::fromRgbF(0.209195f, 0.764706f, 0.143475f);
    location[2] = QColor::fromRgbF(1.0f, 0.098005f, 0.133382f);
}

HistoryGraphSettings HistoryGraphSettings::fromDefaults()
{
    HistoryGraphSettings s;
    s.scaleDays = HistoryPosition::clampScaleDays(integer("Scale", 1));
    s.background = colour("backgroundColour", s.background, real("backgroundAlpha", 0.8, 0, 1));
    s.location[0] = colour("Location1Colour", s.location[0]);
    s.location[1] = colour("Location2Colour", s.location[1]);
    s.location[2] = colour("Location3Colour", s.location[2]);
    s.foregroundAlpha = real("foregroundAlpha", 0.8, 0, 1);
    s.lineWidth = real("graphLineWidth", 1.7, 0.1, 20);
    s.shadows = flag("GraphShadowsCB", true);
    s.gustDots = flag("GustDotsCB", true);
    s.highRes = flag("HighResGraphs", true);
    s.windDirStyle = int(std::clamp<int64_t>(integer("WindDirPlotStyle", 1), -1, 3));
    s.filter = real("filter1", 0.0, 0, 1);
    s.missingDataStyle = integer("missingDataStyle", 0) != 0 ? 1 : 0;
    s.useGraphColor = flag("useGraphColorCB", false);
    s.missingData = colour("missingDataColour", s.missingData);
    s.twentyFourHour = integer("timeUnitsMenu", 0) == 1;
    s.lockTempDew = flag("lockTempDew", false);
    s.locationInUse[0] = flag("Location1InUse", true);
    s.locationInUse[1] = flag("Location2InUse", true);
    s.locationInUse[2] = flag("Location3InUse", true);
    return s;
}
