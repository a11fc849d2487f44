/*
 * Converts a custom graph's settings between a stored QVariantMap and fixed fields. Reading goes
 * through small helpers that turn a missing or unusable value into 0, false or a fallback, and
 * then through the clamp functions, so a loaded definition holds menu rows and sizes within their
 * limits. Writing uses the same key names and applies no limits. The check for readability looks
 * at the raw map, because after fromMap a non-finite number can no longer be told from a real 0.
 */
#include "customgraphs/CustomGraphDefinition.h"

#include "platform/DefinitionChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>

using D = CustomGraphDefinition;

// These spellings are the stored format: fromMap and toMap share them, and after a change the
// values saved under the old key read as missing.
const QString D::kGraphName = QStringLiteral("graph_name");
const QString D::kUniqueId = QStringLiteral("unique_id");
const QString D::kPeriodMenu = QStringLiteral("period_menu");
const QString D::kTypeMenu = QStringLiteral("type_menu");
const QString D::kDisclosureOpen = QStringLiteral("disclosure_open");
const QString D::kWindowOpen = QStringLiteral("window_open");
const QString D::kUseGradients = QStringLiteral("use_gradients");
const QString D::kWebWidth = QStringLiteral("web_width");
const QString D::kWebHeight = QStringLiteral("web_height");
const QString D::kShadowAngle = QStringLiteral("shadow_angle");
const QString D::kLightDistance = QStringLiteral("light_distance");
const QString D::kWindowOrigX = QStringLiteral("window_orig_x");
const QString D::kWindowOrigY = QStringLiteral("window_orig_y");
const QString D::kWindowWidth = QStringLiteral("window_width");
const QString D::kWindowHeight = QStringLiteral("window_height");
const QString D::kWebTag = QStringLiteral("web_tag");

// The number's place differs between keys: for n = 2 these give "series2_menu" but
// "drawing_style_menu2".
QString D::seriesMenuKey(int n) { return QStringLiteral("series%1_menu").arg(n); }
QString D::drawingStyleKey(int n) { return QStringLiteral("drawing_style_menu%1").arg(n); }
QString D::drawingWidthKey(int n) { return QStringLiteral("drawing_width%1").arg(n); }
QString D::drawingShadowKey(int n) { return QStringLiteral("drawing_shadow%1").arg(n); }
QString D::seriesColourStem(int n) { return QStringLiteral("series%1colour").arg(n); }
QString D::backgroundColourStem() { return QStringLiteral("background_colour"); }

namespace {

// Numbers from the file: a value of another kind, or one that is not a
// finite number, reads as 0.
double realOf(const QVariantMap& m, const QString& key)
{
    bool ok = false;
    const double v = m.value(key).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// A real loses its fraction, so 2.9 gives 2, while text must hold a whole number: "2.9" gives 0.
int64_t integerOf(const QVariantMap& m, const QString& key)
{
    const QVariant v = m.value(key);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = realOf(m, key);
        // Casting a double beyond the int64_t range is undefined, so the value is limited first.
        // 9.0e15 lies just below 2^53, where doubles still represent every whole number.
        return int64_t(std::clamp(d, -9.0e15, 9.0e15));
    }
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    return ok ? i : 0;
}

bool flagOf(const QVariantMap& m, const QString& key)
{
    // Text is compared here because QVariant::toBool takes any text except an empty one, "0" and
    // "false" as true, which would turn "NO" into true.
    const QVariant v = m.value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString() == QStringLiteral("YES") || v.toString() == QStringLiteral("1");
    return v.toBool();
}

// Held to 0..1, the range QColor::fromRgbF expects for ordinary RGB colours.
float component(const QVariantMap& m, const QString& key)
{
    return float(std::clamp(realOf(m, key), 0.0, 1.0));
}

// With all four keys missing the result is transparent black, since alpha reads as 0 too.
QColor colourOf(const QVariantMap& m, const QString& stem)
{
    return QColor::fromRgbF(component(m, stem + QStringLiteral("_red")), component(m, stem + QStringLiteral("_green")),
                            component(m, stem + QStringLiteral("_blue")), component(m, stem + QStringLiteral("_alpha")));
}

void putColour(QVariantMap& m, const QString& stem, const QColor& c)
{
    const QColor rgb = c.toRgb();
    m.insert(stem + QStringLiteral("_red"), double(rgb.redF()));
    m.insert(stem + QStringLiteral("_green"), double(rgb.greenF()));
    m.insert(stem + QStringLiteral("_blue"), double(rgb.blueF()));
    m.insert(stem + QStringLiteral("_alpha"), double(rgb.alphaF()));
}

// Exactly 0 means not set and takes the fallback; other values are clamped, so -5 gives 100 and
// 20000 gives 16384.
double windowSide(double v, double fallback)
{
    if (v == 0)
        return fallback;
    return std::clamp(v, D::kMinWindowSide, D::kMaxWindowSide);
}

int64_t webSide(int64_t v, int64_t fallback)
{
    return v == 0 ? fallback : D::clampPictureSide(v);
}

} // namespace

// The type is clamped before it is compared, so an unknown type 20 counts as 10 and has four
// periods.
int64_t D::periodCount(int64_t type)
{
    return clampType(type) <= 3 ? kRollingPeriods : kAnchoredPeriods;
}

int64_t D::clampType(int64_t type) { return std::clamp<int64_t>(type, 0, kTypeCount - 1); }
// The limit depends on the type: period 7 stays 7 for type 2 but becomes 3 for type 5.
int64_t D::clampPeriod(int64_t period, int64_t type) { return std::clamp<int64_t>(period, 0, periodCount(type) - 1); }
int64_t D::clampSeriesRow(int64_t row) { return std::clamp<int64_t>(row, 0, kMaxSeriesRow); }
int64_t D::clampStyle(int64_t style) { return std::clamp<int64_t>(style, 0, kStyleCount - 1); }

double D::clampLineWidth(double width)
{
    // std::clamp would let a NaN through, hence the test first; infinity also gives 0, not the
    // maximum width.
    return std::isfinite(width) ? std::clamp(width, 0.0, kMaxLineWidth) : 0.0;
}

int64_t D::clampPictureSide(int64_t side) { return std::clamp<int64_t>(side, kMinPictureSide, kMaxPictureSide); }

CustomGraphDefinition D::newGraph(const QString& name, int64_t id, const QString& tag)
{
    // Fields not set here keep the initial values declared in the struct.
    CustomGraphDefinition d;
    d.graph_name = name;
    d.unique_id = id;
    d.web_tag = tag;
    return d;
}

CustomGraphDefinition D::fromMap(const QVariantMap& m)
{
    CustomGraphDefinition d;
    d.graph_name = m.value(kGraphName).toString();
    d.unique_id = integerOf(m, kUniqueId);
    // The type must be settled before the period, whose range is taken from it.
    d.type_menu = clampType(integerOf(m, kTypeMenu));
    d.period_menu = clampPeriod(integerOf(m, kPeriodMenu), d.type_menu);
    for (int n = 1; n <= 3; ++n) {
        // Keys count from 1, the arrays from 0.
        const size_t i = size_t(n - 1);
        d.series_menu[i] = clampSeriesRow(integerOf(m, seriesMenuKey(n)));
        d.drawing_style_menu[i] = clampStyle(integerOf(m, drawingStyleKey(n)));
        d.series_colour[i] = colourOf(m, seriesColourStem(n));
        d.drawing_width[i] = clampLineWidth(realOf(m, drawingWidthKey(n)));
        d.drawing_shadow[i] = flagOf(m, drawingShadowKey(n));
    }
    d.disclosure_open = flagOf(m, kDisclosureOpen);
    d.window_open = flagOf(m, kWindowOpen);
    d.background_colour = colourOf(m, backgroundColourStem());
    d.use_gradients = flagOf(m, kUseGradients);
    d.web_width = webSide(integerOf(m, kWebWidth), kDefaultWebWidth);
    d.web_height = webSide(integerOf(m, kWebHeight), kDefaultWebHeight);
    // The angle has no range here; it merely has to be finite.
    d.shadow_angle = realOf(m, kShadowAngle);
    d.light_distance = std::clamp(realOf(m, kLightDistance), 0.0, kMaxLightDistance);
    // An origin may be negative, so its range is symmetric about 0.
    d.window_orig_x = std::clamp(realOf(m, kWindowOrigX), -kMaxWindowSide, kMaxWindowSide);
    d.window_orig_y = std::clamp(realOf(m, kWindowOrigY), -kMaxWindowSide, kMaxWindowSide);
    d.window_width = windowSide(realOf(m, kWindowWidth), kDefaultWindowWidth);
    d.window_height = windowSide(realOf(m, kWindowHeight), kDefaultWindowHeight);
    d.web_tag = m.value(kWebTag).toString();
    return d;
}

QVariantMap D::toMap() const
{
    QVariantMap m;
    m.insert(kGraphName, graph_name);
    // QVariant has a constructor for qint64, whereas int64_t can be a plain long, for which the
    // constructor call is ambiguous.
    m.insert(kUniqueId, qint64(unique_id));
    m.insert(kPeriodMenu, qint64(period_menu));
    m.insert(kTypeMenu, qint64(type_menu));
    for (int n = 1; n <= 3; ++n) {
        const size_t i = size_t(n - 1);
        m.insert(seriesMenuKey(n), qint64(series_menu[i]));
        m.insert(drawingStyleKey(n), qint64(drawing_style_menu[i]));
        putColour(m, seriesColourStem(n), series_colour[i]);
        m.insert(drawingWidthKey(n), drawing_width[i]);
        m.insert(drawingShadowKey(n), drawing_shadow[i]);
    }
    m.insert(kDisclosureOpen, disclosure_open);
    m.insert(kWindowOpen, window_open);
    putColour(m, backgroundColourStem(), background_colour);
    m.insert(kUseGradients, use_gradients);
    m.insert(kWebWidth, qint64(web_width));
    m.insert(kWebHeight, qint64(web_height));
    m.insert(kShadowAngle, shadow_angle);
    m.insert(kLightDistance, light_distance);
    m.insert(kWindowOrigX, window_orig_x);
    m.insert(kWindowOrigY, window_orig_y);
    m.insert(kWindowWidth, window_width);
    m.insert(kWindowHeight, window_height);
    m.insert(kWebTag, web_tag);
    return m;
}

bool CustomGraphDefinition::readable(const QVariantMap& map)
{
    // The limit is the largest finite double, so a number that is merely out of range passes and
    // is left to fromMap. The id needs its own check because fromMap does not hold it to 0..2^53.
    return DefinitionChecks::numbersWithin(map, std::numeric_limits<double>::max())
        && DefinitionChecks::idReadable(map.value(kUniqueId));
}
