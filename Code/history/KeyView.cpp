/*
 * Paints the key panel: a table of current or past readings with the day's high, low and average,
 * lettered directly over the sky. A registered KeyViewSource supplies the store and station data.
 * rows turns the minute at the cursor into lines of text, keyTexts places them in columns and
 * picks each text's colour from the sky behind it, and paintKey draws the edges and then the
 * letters. rows and keyTexts run again at each paint, so a setter only has to store its value and,
 * where it matters at once, ask for an update.
 */
#include "history/KeyView.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "platform/DateFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/UnitsLabels.h"
#include "weather/WeatherAlgorithms.h"

namespace {

// The one source that all key views share. It returns a reference to the static pointer so that
// register_controller can assign through it.
const KeyViewSource*& sharedSource()
{
    static const KeyViewSource* source = nullptr;
    return source;
}

// Station type code of the station whose solar channel the key leaves out.
constexpr int64_t kInstrometCode = 1000;
// Channel types of the optional rows.
constexpr int kSolarChannel = 23;
constexpr int kUVChannel = 24;
// The gap kept between a text and the next column, at scale 1.
constexpr double kColumnGap = 3.0;
// The contrast ratio asked of body text.
constexpr double kBodyTextContrast = 4.5;
// The sky's relative luminance where the window gives none: a pale day sky
// and a dark night one.
constexpr double kDaySky = 0.8;
constexpr double kNightSky = 0.02;

QString keyText(const char* key) { return Strings::get(QString::fromUtf8(key)); }

// Free text from the station or the store, kept to one line.
QString oneLine(QString text)
{
    // Control characters, such as line breaks, and the Unicode separators become spaces first;
    // simplified then trims the ends and folds runs of spaces. "Light\nrain" comes out as "Light
    // rain".
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text.simplified();
}

QFont rowFont(double s)
{
    QFont f = QGuiApplication::font();
    // Qt does not accept a pixel size of zero, so a very small key still asks for 1. At scale 1
    // the rows are 12 pixels, at scale 0.5 they are 6.
    f.setPixelSize(std::max(1, int(std::lround(12 * s))));
    return f;
}

QFont headingFont(double s)
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(std::max(1, int(std::lround(16 * s))));
    return f;
}

} // namespace

KeyView::KeyView(QWidget* parent) : QWidget(parent)
{
    // The widget paints no background of its own, so what lies behind it shows between the
    // letters.
    setAttribute(Qt::WA_TranslucentBackground);
    QFont f = QGuiApplication::font();
    f.setPointSize(10);
    set_font(f);
    // The unit choices that rows needs are kept in members and refreshed here when the units
    // settings change.
    SettingsChanges::follow(SettingsGroup::Units, this, [this] {
        m_twentyFour = Settings::timeUnitsMenu.get() == 1;
        const qint64 pressure = Settings::pressureUnitsMenu.get();
        // Choices 0 and 2 show pressure with one decimal, the others with two.
        m_pressureHundredths = !(pressure == 0 || pressure == 2);
        update();
    });
}

KeyView::~KeyView() = default;

QString KeyViewSource::unitsString(int selector) const
{
    return UnitsLabels::getUnitsString(selector);
}

void KeyViewSource::sunTexts(QString* rise, QString* set, QString* dayLength) const
{
    const WeatherAlgorithms& sun = WeatherAlgorithms::sharedInstance();
    *rise = sun.getSunRiseLocalString();
    *set = sun.getSunSetLocalString();
    *dayLength = sun.getDaylightHoursString();
}

// The source is not owned: it has to outlive its use by the key views, or be replaced by null
// before it goes. Null brings back the plain KeyViewSource that source falls back to.
void KeyView::register_controller(const KeyViewSource* source)
{
    sharedSource() = source;
}

const KeyViewSource& KeyView::source()
{
    static const KeyViewSource none;
    return sharedSource() ? *sharedSource() : none;
}

void KeyView::set_font(const QFont& font)
{
    m_font = font;
    update();
}

void KeyView::force_redraw(bool night)
{
    // Night counts only when a location is set. The flag is used in skyLuminanceBehind, where it
    // picks the assumed sky if no picture covers the text.
    is_night = night && Settings::locationSet.get();
    update();
}

void KeyView::setHistText(const QString& text)
{
    // Asks for no repaint; the new heading appears with the next one.
    histTextString = text;
}

double KeyView::scaleFor(const QSizeF& size)
{
    // The diagonal measured against 700 pixels: 560 by 420 has a diagonal of 700 and gives scale
    // 1, and 1120 by 840 gives 2. Fonts, row pitch and most column positions follow this number.
    return std::sqrt(size.width() * size.width() + size.height() * size.height()) / 700.0;
}

// keyAt is the key's top left corner in the picture's pixels. It is added to key positions to find
// the sky behind them, so picture and position must belong to the same layout.
void KeyView::setSky(const QImage& picture, const QPoint& keyAt)
{
    m_sky = picture;
    m_skyAt = keyAt;
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The sRGB channels have
// to be made linear before they are weighted, and the alpha of the colour plays no part.
double KeyView::luminance(QRgb colour)
{
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double KeyView::contrast(double a, double b)
{
    // The WCAG contrast ratio, the same whichever way round the two are given. It runs from 1 for
    // equal luminances to 21 for black on white, (1 + 0.05) / (0 + 0.05).
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor KeyView::textColourOn(double sky)
{
    const QColor black(Qt::black), white(Qt::white), grey = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    // Black wins from a sky luminance of about 0.18 upward. At 0.8 black reaches 0.85 / 0.05 = 17
    // and white only 1.05 / 0.85, about 1.2.
    if (contrast(0.0, sky) >= contrast(1.0, sky))
        return black;
    // The softer grey has a luminance of about 0.60. Over a sky of 0.02 it reaches about 9.3 and
    // is used; over 0.15 it reaches only about 3.3, so white takes its place.
    return contrast(luminance(grey.rgb()), sky) >= kBodyTextContrast ? grey : white;
}

QColor KeyView::edgeColourFor(const QColor& text)
{
    // The edge is the opposite of the text: black letters get a light edge, grey and white ones a
    // dark edge. Both are partly transparent, so the sky still shows through.
    return luminance(text.rgb()) < 0.5 ? QColor(255, 255, 255, 150) : QColor(8, 12, 28, 170);
}

// Averages the sky's luminance under one text, weighted by the letters' coverage. origin is the
// text's baseline start in key coordinates. The answer feeds textColourOn, so two texts in one row
// can get different colours.
double KeyView::skyLuminanceBehind(const QString& text, const QFont& font, const QPointF& origin) const
{
    if (m_sky.isNull())
        return is_night ? kNightSky : kDaySky;
    // The font's bounding rectangle is relative to the baseline start, so it is moved to origin
    // and then widened to whole pixels.
    const QRect box = QFontMetricsF(font).boundingRect(text).translated(origin).toAlignedRect();
    // Moved into the picture's coordinates and cut to the picture, which keeps the scan line reads
    // below within its bounds.
    const QRect area = box.translated(m_skyAt) & m_sky.rect();
    if (area.isEmpty())
        return is_night ? kNightSky : kDaySky;
    // The letters' own pixels, each by how much of it they cover: the sky
    // between and round them does not carry them.
    QImage letters(area.size(), QImage::Format_Alpha8);
    // A new QImage holds undefined bytes, and any left over would count as coverage.
    letters.fill(0);
    {
        // The inner block ends the painter before the letters' pixels are read.
        QPainter p(&letters);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        p.setFont(font);
        // The same shift as for area, less area's corner, so pixel (0, 0) of the letters lies over
        // the first sky pixel read.
        p.drawText(origin + QPointF(m_skyAt - area.topLeft()), text);
    }
    // The loop reads each pixel as a 32-bit QRgb, so any other format is converted first.
    const QImage sky = m_sky.format() == QImage::Format_ARGB32_Premultiplied || m_sky.format() == QImage::Format_RGB32
                           ? m_sky
                           : m_sky.convertToFormat(QImage::Format_RGB32);
    double sum = 0, weight = 0, plain = 0;
    for (int y = 0; y < area.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(sky.constScanLine(area.top() + y)) + area.left();
        const uchar* cover = letters.constScanLine(y);
        for (int x = 0; x < area.width(); ++x) {
            const double l = luminance(line[x]);
            // A pixel fully under a letter weighs 255 and one beside it 0. With luminance 0.8
            // under the letter and 0.2 beside it, the answer is 0.8, not the mean 0.5.
            sum += l * cover[x];
            weight += cover[x];
            plain += l;
        }
    }
    // A text that leaves no coverage, such as a blank, takes the plain mean of the area instead of
    // dividing by zero.
    return weight > 0 ? sum / weight : plain / (double(area.width()) * area.height());
}

// Gives the bracketed change shown after a reading. A scrolled key gets a single space, because
// the changes passed in are measured up to now and say nothing about a past minute.
QString KeyView::fill_delta_str(double change, int selector, bool scrolled)
{
    if (scrolled)
        return QStringLiteral(" ");
    // A change above a million is no real reading and is shown as a word instead of a number.
    if (change > 1000000)
        return QStringLiteral("(Cal)");
    const char* format = "(%.1f)";
    int decimals = 1;
    if (selector == kSelRainRate || selector == kSelRainTotal) {
        // Rain in units choice 0 gets one decimal, any other choice two. decimals has to match the
        // format, since the sign check below rounds with it.
        const int rainUnits = Units::get_units(kSelRainRate);
        format = rainUnits != 0 ? "(%.2f)" : "(%.1f)";
        decimals = rainUnits != 0 ? 2 : 1;
    } else if (selector == kSelPressure) {
        format = "(%.2f)";
        decimals = 2;
    } else if (selector == kSelHumidity || selector == kSelSolarRadiation) {
        format = "(%.0f)";
        decimals = 0;
    }
    // A change that rounds to nothing shows no sign: "(0.0)", never "(-0.0)".
    if (std::round(change * std::pow(10.0, decimals)) == 0.0)
        change = 0.0;
    // With one decimal, -0.04 times 10 rounds to zero and was set to plain 0.0 above, so it prints
    // "(0.0)"; -0.3 stays "(-0.3)".
    return Strings::fill(QString::fromLatin1(format), {change});
}

// Builds the table from top to bottom, texts only, with no positions. The order in which rows are
// added is the order on screen, and optional rows are simply left out. Without a store the table
// is empty.
std::vector<KeyView::Row> KeyView::rows() const
{
    const KeyViewSource& src = source();
    std::vector<Row> out;
    SkyloomDataManager* store = src.store();
    if (!store)
        return out;

    // 1. The cursor: the newest minute without a real sample shows the last
    //    real one, as history.
    int64_t index = src.scrollIndex();
    // A cursor moved back here makes scrolled true as well, so the key then shows a date and no
    // changes, although the user did not scroll.
    if (index == 0)
        index = store->getLastKnownGoodSampleIndex();
    const bool scrolled = index != 0;

    // 2. The day's statistics as they stood at the index's minute; a day the
    //    statistics do not hold shows N/A.
    DailyStatsRecord day;
    // Reset first, so that the record holds defined contents even when dailyStats cannot fill it.
    day.resetForDay();
    const bool haveDay = src.dailyStats(index, &day);
    // A day's maximum below the bound marks an item that was never measured: with bound -1000, a
    // maximum of -10000 counts as missing and -40 does not.
    auto missing = [&](int item, double bound) { return !haveDay || day.items[item].max < bound; };

    auto units = [&src](int selector) { return src.unitsString(selector); };
    const QString tempUnits = units(kSelTemperature), dewUnits = units(kSelDewpoint),
                  windUnits = units(kSelWindspeed), windRunUnits = units(kSelWindRun),
                  pressureUnits = units(kSelPressure), rainUnits = units(kSelRainRate),
                  solarUnits = units(kSelSolarRadiation);
    const QString na = keyText("N/A");
    auto fmt = [](const char* key, const QVariantList& args) {
        return Strings::formatList(QString::fromUtf8(key), args);
    };
    auto change = [&](int selector) {
        // The hourly change is taken without an index, so it belongs only to the newest minute.
        return scrolled ? QStringLiteral(" ") : fill_delta_str(store->getHourDelta(selector), selector, false);
    };
    // A value the minute does not hold (NaN) shows N/A, not its number.
    auto reading = [&](const char* key, double v, const QVariantList& rest) {
        QVariantList args{v};
        args.append(rest);
        // v goes first and the rest follow in order, so each format must start with the number and
        // then take the units and the change.
        return std::isnan(v) ? na : fmt(key, args);
    };

    // Row 1: the column headings and the time of the data.
    const bool twentyFour = m_twentyFour;
    {
        Row r;
        r.high = keyText("Daily High");
        r.low = keyText("Daily Low");
        r.average = keyText("Daily Average");
        if (!scrolled) {
            r.label = keyText("Time Of Data");
            const QDateTime last = store->get_date_of_last_sample();
            // Live data show the time with seconds. Historical data below show the minute together
            // with its date, since they may be from another day.
            const QString time = !last.isValid() ? na
                : twentyFour ? DateFormat::format(last, QStringLiteral("HH:mm:ss"))
                             : DateFormat::format(last, QStringLiteral("h:mm:ss a"));
            r.value = fmt("%@", {time});
        } else {
            r.label = keyText("Historical data");
            const QDateTime at = store->getDateFromIndex(index);
            const QString time = twentyFour ? DateFormat::format(at, QStringLiteral("HH:mm dd-MMM-yyyy"))
                                            : DateFormat::format(at, QStringLiteral("h:mm a dd-MMM-yyyy"));
            r.value = fmt("%@", {time});
        }
        out.push_back(r);
    }

    // A quantity row: value with units and change, and the day's statistics.
    auto quantity = [&](const char* label, const QString& value, int item, double bound, const char* statFormat,
                        const char* averageFormat = nullptr) {
        Row r;
        r.label = keyText(label);
        // Without day statistics the whole row reads N/A, even if the minute itself has a value.
        if (missing(item, bound)) {
            r.value = r.high = r.low = r.average = na;
        } else {
            const DailyStatsItem& it = day.items[item];
            r.value = value;
            r.high = fmt(statFormat, {double(it.max)});
            r.low = fmt(statFormat, {double(it.min)});
            // The average uses the format of high and low unless it is given its own, as the wind
            // rows do to show a decimal that their extremes leave out.
            r.average = fmt(averageFormat ? averageFormat : statFormat, {double(it.average)});
        }
        out.push_back(r);
    };

    quantity("Temperature",
             reading("%.1f%@ %@", store->getTemperatureAtIndexConverted(index), {tempUnits, change(kSelTemperature)}),
             StatsItem::kTemperature, -1000, "%.1f");
    {
        quantity("Heat Index",
                 reading("%.1f%@ %@", store->getHeatIndexAtIndexConverted(index), {tempUnits, change(kSelHeatIndex)}),
                 StatsItem::kHeatIndex, -1000, "%.1f");
        // An average the statistics could not form shows the middle of the day's range.
        const DailyStatsItem& it = day.items[StatsItem::kHeatIndex];
        // Replaces the text in the row that quantity has just added, so nothing may be pushed in
        // between. A range of 20 to 30 with an unusable average shows 25.0.
        if (!missing(StatsItem::kHeatIndex, -1000) && std::fabs(it.average) > 1000)
            out.back().average = fmt("%.1f", {(double(it.max) + double(it.min)) / 2});
    }
    quantity("Wind Chill",
             reading("%.1f%@ %@", store->getWindchillAtIndexConverted(index), {tempUnits, change(kSelWindchill)}),
             StatsItem::kWindchill, -1000, "%.1f");
    quantity("Rel. Humidity",
             reading("%.0f%@ %@", store->getRHAtIndexConverted(index), {QStringLiteral("%"), change(kSelHumidity)}),
             StatsItem::kHumidity, -1000, "%.0f");
    quantity("Dew Point",
             reading("%.1f%@ %@", store->getDewpointAtIndexConverted(index), {dewUnits, change(kSelDewpoint)}),
             StatsItem::kDewpoint, -1000, "%.1f");
    {
        const double speed = store->getWindspeedAtIndexConverted(index);
        const double direction = store->getWinddirectionAtIndex(index);
        // Choice 0 gives the bearing in degrees with three digits, such as 045; any other choice
        // gives a compass name.
        const int directionUnits = store->get_units(kSelWindDirection);
        // A speed without a direction leaves the bearing out.
        const QString value =
            std::isnan(direction) ? reading("%.1f %@ %@", speed, {windUnits, change(kSelWindspeed)})
            : directionUnits == 0
                ? reading("%.1f %@ from %03.0f° %@", speed, {windUnits, direction, change(kSelWindspeed)})
                : reading("%.1f %@ from %@ %@", speed,
                          {windUnits, SkyloomDataManager::getDirectionAsCompassMoreEnglish(direction, directionUnits),
                           change(kSelWindspeed)});
        quantity("Av. Windspeed", value, StatsItem::kWindspeed, -1000, "%.0f", "%.1f");
    }
    quantity("Wind Gust",
             reading("%.1f %@  %@", store->getGustAtIndexConverted(index), {windUnits, change(kSelWindGust)}),
             StatsItem::kGust, -1000, "%.0f", "%.1f");
    {
        // The day's wind run: N/A for a day without wind statistics.
        Row r;
        // Without statistics columns the value may run on to the right edge; keyTexts reads this
        // flag to set its room.
        r.hasStatistics = false;
        r.label = keyText("Daily Wind Run");
        // The run is judged by the wind speed item, not by its own maximum.
        r.value = missing(StatsItem::kWindspeed, -1000)
            ? na
            : fmt("%.1f %@", {double(day.items[StatsItem::kWindRun].max), windRunUnits});
        out.push_back(r);
    }
    {
        const bool hundredths = m_pressureHundredths;
        // Pressure shows its change over three hours, unlike the other rows, so it does not go
        // through change.
        const QString delta = scrolled ? QStringLiteral(" ")
                                       : fill_delta_str(store->getPressure3HourDeltaConverted(), kSelPressure, false);
        quantity("Pressure",
                 reading(hundredths ? "%.2f %@ %@" : "%.1f %@ %@", store->getPressureAtIndexConverted(index),
                         {pressureUnits, delta}),
                 StatsItem::kPressure, -100, hundredths ? "%.2f" : "%.1f");
    }
    quantity("Int. Temperature",
             reading("%.1f%@ %@", store->getIntTemperatureAtIndexConverted(index),
                     {tempUnits, change(kSelInsideTemperature)}),
             StatsItem::kInsideTemperature, -1000, "%.1f");
    quantity(
        "Int. Rel. Humidity",
        reading("%.0f%@ %@", store->getIntRHAtIndexConverted(index), {QStringLiteral("%"), change(kSelInsideHumidity)}),
        StatsItem::kInsideHumidity, -1000, "%.0f");
    auto channel = [&src](int type) { return src.channelExists(type); };
    // The row needs both the channel and a station other than the one with this code.
    if (channel(kSolarChannel) && src.hardwareCode() != kInstrometCode)
        quantity("Solar Radiation",
                 reading("%.0f %@  %@", store->getSolarRadiationAtIndexConverted(index),
                         {solarUnits, change(kSelSolarRadiation)}),
                 StatsItem::kSolar, -1000, "%.0f");
    if (channel(kUVChannel))
        quantity("U.V. Index",
                 reading("%.1f %@  %@", store->getUVAtIndexConverted(index), {QString(), change(kSelUVIndex)}),
                 StatsItem::kUV, -1000, "%.1f");
    // One flag picks the decimals for both the rate and the daily total, so the two rows always
    // agree.
    const bool rainInMM = store->get_units(kSelRainRate) == 0;
    quantity("Rain Rate",
             reading(rainInMM ? "%.1f %@/h %@" : "%.2f %@/h %@", store->getPrecipitationAtIndexConverted(index),
                     {rainUnits, change(kSelRainRate)}),
             StatsItem::kRainRate, -100, rainInMM ? "%.1f" : "%.2f");
    {
        Row r;
        r.hasStatistics = false;
        r.label = keyText("Daily Rain");
        // Now: today's rain with the counter now; a past minute: the rain of
        // its day up to that minute.
        const std::optional<double> upTo = index == 0 ? std::nullopt : store->getDailyRainAtIndex(index);
        // The stored amount still has to be converted to the user's units. A minute with no known
        // amount becomes NaN, which the test below turns into N/A.
        const double rain = index == 0 ? src.precipitationDaily()
                            : upTo   ? store->convert(*upTo, kSelRainRate)
                                     : std::numeric_limits<double>::quiet_NaN();
        if (missing(StatsItem::kRainRate, -100) || std::isnan(rain)) {
            r.value = na;
        } else {
            // The change is judged as a rain total, so it gets the same decimals as rain amounts.
            const QString delta = scrolled ? QStringLiteral(" ")
                : fill_delta_str(src.precipitationDelta1(), kSelRainTotal, false);
            r.value = fmt(rainInMM ? "%.1f %@ %@" : "%.2f %@ %@", {rain, rainUnits, delta});
        }
        out.push_back(r);
    }
    {
        Row r;
        r.hasStatistics = false;
        r.label = keyText("Conditions");
        // The text has no fixed length, so keyTexts may shorten it with an ellipsis.
        r.freeText = true;
        QString text = !scrolled ? src.currentConditions(0)
                                 : store->get_conditions_at_index(index);
        // Cleaned before the test for emptiness, so a text of nothing but spaces or line breaks
        // shows N/A.
        text = oneLine(text);
        r.value = text.isEmpty() ? na : text;
        out.push_back(r);
    }
    // A forecast looks ahead from now, so a scrolled key has none, and an empty one adds no row.
    if (!scrolled) {
        const QString forecast = oneLine(src.shortForecast());
        if (!forecast.isEmpty()) {
            Row r;
            r.hasStatistics = false;
            r.label = keyText("Forecast");
            r.freeText = true;
            r.value = forecast;
            out.push_back(r);
        }
    }
    // Shown for any minute of today, even a scrolled one, because the sun times are asked for
    // without a date.
    if (store->isIndexToday(index)) {
        Row r;
        r.hasStatistics = false;
        r.label = keyText("Sunrise/Sunset");
        if (Settings::locationSet.get()) {
            QString rise, set, length;
            src.sunTexts(&rise, &set, &length);
            r.value = fmt("%@/%@ (%@)", {rise, set, length});
        } else {
            r.value = keyText("Location not set in Preferences");
        }
        out.push_back(r);
    }
    return out;
}

// Lays out the heading and rows for a given size and returns each text with its font, baseline
// start, room and colour. Nothing is painted here, but the colours depend on the sky picture and
// night flag as they stand.
std::vector<KeyView::KeyText> KeyView::keyTexts(const QSizeF& size) const
{
    std::vector<KeyText> out;
    const double W = size.width(), H = size.height();
    // An empty key has no room to lay out and would give a scale of no use.
    if (W <= 0 || H <= 0)
        return out;
    const double s = scaleFor(size);
    const double pitch = 16 * 1.1 * s;
    const QFont heading = headingFont(s), row = rowFont(s);
    const QFontMetricsF hm(heading), rm(row);
    const double gap = kColumnGap * s;

    // The heading, centred at the top.
    const double tw = std::trunc(hm.horizontalAdvance(histTextString));
    const double th = std::trunc(hm.height());
    if (!histTextString.isEmpty()) {
        KeyText t;
        t.text = histTextString;
        t.font = heading;
        // Half the width is taken in whole pixels: a heading 101 wide in a key of 560 starts at
        // 280 - 50 = 230.
        t.origin = QPointF(std::trunc(W / 2 - double(int64_t(tw) / 2)), 1 + hm.ascent());
        t.room = W - t.origin.x();
        t.colour = textColourOn(skyLuminanceBehind(t.text, t.font, t.origin));
        out.push_back(t);
    }

    // Rows hang below the heading; their heights are reckoned up from
    // the bottom edge, these count down from the top.
    const double top = std::trunc(H - (10 * s + th));
    // Left edges of the five columns in the order of the Column values, since c indexes this array
    // and texts alike. The label's margin stays at 15 whatever the scale.
    const double xs[] = {15, 140 * s, 310 * s, 380 * s, 450 * s};
    int r = 0;
    for (const Row& content : rows()) {
        ++r;
        // Taken together, a row's bottom lies at about 10 * s + th + pitch * r from the top. At
        // scale 1 the pitch is 17.6, so each row sits that much lower than the one before.
        const double bottom = H - (top - pitch * r);
        const double baseline = bottom - rm.descent();
        const QString* texts[] = {&content.label, &content.value, &content.high, &content.low, &content.average};
        for (int c = Label; c <= Average; ++c) {
            const QString& text = *texts[c];
            if (text.isEmpty())
                continue;
            // The last column has no next one and ends at the key's right edge. The test on c also
            // keeps xs[c + 1] within the array.
            double end = c == Average ? W : xs[c + 1];
            if (c == Value && !content.hasStatistics)
                end = W;
            KeyText t;
            t.font = row;
            t.row = r;
            t.column = Column(c);
            t.origin = QPointF(xs[c], baseline);
            // At scale 1 the label has 140 - 15 - 3 = 122 pixels. In a very narrow key the
            // difference can be negative and is held at 0.
            t.room = std::max(0.0, end - xs[c] - gap);
            t.text = text;
            // Free texts longer than their room end in an ellipsis.
            if (c == Value && content.freeText && rm.horizontalAdvance(text) > t.room)
                t.text = rm.elidedText(text, Qt::ElideRight, t.room);
            // Measured after any shortening, so only the sky behind the letters that will be drawn
            // counts.
            t.colour = textColourOn(skyLuminanceBehind(t.text, t.font, t.origin));
            out.push_back(t);
        }
    }
    return out;
}

// Draws the key into bounds with any painter, using only the size for the layout and adding the
// top left corner to each position. save and restore hand the painter back with its pen, font and
// hints as they were.
void KeyView::paintKey(QPainter& painter, const QRectF& bounds) const
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<KeyText> texts = keyTexts(bounds.size());
    // The edges first, all of them, so that no edge covers a neighbour's
    // text. An edge is thin: the text's own colour carries it.
    const double width = std::max(1.5, 1.5 * scaleFor(bounds.size()));
    for (const KeyText& t : texts) {
        QPainterPath outline;
        outline.addText(bounds.topLeft() + t.origin, t.font, t.text);
        // The stroke is centred on the letter's outline, so half of it falls inside the letter,
        // where the text drawn afterwards covers it. Round joins avoid spikes at sharp corners.
        painter.strokePath(outline, QPen(edgeColourFor(t.colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    for (const KeyText& t : texts) {
        painter.setPen(t.colour);
        painter.setFont(t.font);
        painter.drawText(bounds.topLeft() + t.origin, t.text);
    }
    painter.restore();
}

void KeyView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The layout follows the widget's current size, so a resize needs nothing beyond the repaint.
    paintKey(painter, QRectF(rect()));
}
