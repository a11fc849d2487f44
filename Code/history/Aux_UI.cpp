/*
 * Draws the rotating program icon and the tray icon with its tooltip from the readings of a
 * registered source. A call to set_dock_icon moves to the next item switched on, draws it in black
 * on a transparent square, tints it by whether the data come from the station, and hands it to the
 * source; the tray contents are then built separately and sent if they changed. Both paths share
 * the value and trend texts and the copies of the settings held by the one shared instance. A
 * source has to be registered before anything is drawn. The drawing helpers pass the current font
 * along in m_font, so it has to be set before measuring or drawing.
 */
#include "history/Aux_UI.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/MinuteSample.h"
#include "store/SkyloomDataManager.h"
#include "weather/UnitsLabels.h"

namespace {

// Ties an item to its on/off setting and its label key. The label is null for the two items that
// draw their own texts, and drawItem keeps those away from drawMeasured, which reads it.
struct ItemInfo
{
    const Setting<bool>* setting;
    const char* label;
};
// By item number - 1.
constexpr ItemInfo kItemInfo[Aux_UI::kItems] = {
    {&Settings::dockShowTemperature, "Temp"},     {&Settings::dockShowDewpoint, "Dew"},
    {&Settings::dockShowWindchill, "WChill"},     {&Settings::dockShowPressure, "Press"},
    {&Settings::dockShowWindspeed, "WSpeed"},     {&Settings::dockShowWinddirection, "WindDir"},
    {&Settings::dockShowPrecipitation, "Precip"}, {&Settings::dockShowCurrent, nullptr},
    {&Settings::dockShowTime, nullptr},
};

// Hourly changes beyond this size, in either direction, are marks and not measurements; trendText
// tells them apart.
constexpr double kCalDelta = 100000.0;

QString keyText(const char* key) { return Strings::get(QString::fromUtf8(key)); }

QFont systemFont(const QFont& base, int size)
{
    // Sized in pixels, not points, so the text keeps its proportion to the square icon. Qt does
    // not accept a pixel size of 0 or less, hence the lower limit of 1.
    QFont f = base;
    f.setPixelSize(std::max(1, size));
    return f;
}

QImage blankPicture(qreal dpr)
{
    // The image has kSize times the ratio in real pixels, while painters on it keep working in
    // kSize units. A new QImage holds undefined pixels, so the fill is needed.
    const int side = int(std::lround(Aux_UI::kSize * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

Aux_UI::Aux_UI()
{
    // The icon is drawn on the application's thread, whichever thread asks first.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_settingsLink.moveToThread(app->thread());
    // The callbacks refresh member copies, and drawing reads those copies instead of the settings.
    SettingsChanges::follow(SettingsGroup::DockIcon, &m_settingsLink, [this] { readSettings(); });
    SettingsChanges::follow(SettingsGroup::Units, &m_settingsLink,
                            [this] { m_pressureMenu = int(Settings::pressureUnitsMenu.get()); });
}

void Aux_UI::readSettings()
{
    // Copies the switches and the text colour. The colour parts are limited to 0..1, the range in
    // which addGoodHueToImage passes them on.
    for (int k = 0; k < kItems; ++k)
        m_itemOn[k] = kItemInfo[k].setting->get();
    const Setting<double>* colour[3] = {&Settings::dockTextRed, &Settings::dockTextGreen, &Settings::dockTextBlue};
    for (int k = 0; k < 3; ++k)
        m_textColour[k] = std::clamp(colour[k]->get(), 0.0, 1.0);
}

Aux_UI& Aux_UI::sharedInstance()
{
    static Aux_UI renderer;
    return renderer;
}

void Aux_UI::register_controller(DockIconSource* source)
{
    Aux_UI& r = sharedInstance();
    // The source stays the caller's and has to remain alive while it is registered.
    r.m_source = source;
    r.m_registered = true;
    // drawNext starts with the item after this one, so the first picture is item 2 if it is on,
    // and item 1 comes last in the round.
    r.m_measurement = 1;
    // Forgets what was sent before, so a new source gets its tray even when the contents are the
    // same.
    r.m_traySent = false;
}

DockIconSource& Aux_UI::source() const
{
    // Stands in for a null source, so callers can use the reference without a check.
    static DockIconSource none;
    return m_source ? *m_source : none;
}

void Aux_UI::set_dock_icon()
{
    // The tray goes second: with no item on, drawNext sends a bare tray through reset_dock_icon,
    // and the temperature figure then has to replace it if location 0 is in use.
    drawNext();
    updateTray();
}

Aux_UI::Picture Aux_UI::drawNext(qreal devicePixelRatio)
{
    if (!m_registered)
        return {};
    DockIconSource& s = source();
    // While starting up or shutting down, the icon is left as it stands. With no item on or no
    // location in use, the branch further down clears it instead.
    if (s.shuttingDown() || !s.areWeBooted())
        return {};
    bool any = false;
    for (int item = 1; item <= kItems; ++item)
        any = any || m_itemOn[item - 1];
    if (!any || !s.isLocationInUse(0)) {
        reset_dock_icon();
        return {};
    }
    // The item after the one shown last, skipping those switched off.
    int item = m_measurement + 1;
    // Item numbers start at 1, hence the shift by one around the modulo: after item 9, item is 10
    // and the first candidate is 9 % 9 + 1 = 1. The last step comes back to the item shown before,
    // so a single active item is drawn again. The check for any active item above guarantees a
    // match.
    for (int k = 0; k < kItems; ++k) {
        const int candidate = (item + k - 1) % kItems + 1;
        if (m_itemOn[candidate - 1]) {
            item = candidate;
            break;
        }
    }
    m_measurement = item;
    Picture picture = drawItem(item, devicePixelRatio);
    s.setIcon(picture.tinted);
    return picture;
}

Aux_UI::Picture Aux_UI::drawItem(int item, qreal devicePixelRatio)
{
    Picture out;
    // Item numbers index kItemInfo at item - 1, so a number outside 1..kItems returns an empty,
    // invalid picture.
    if (item < 1 || item > kItems)
        return out;
    out.item = item;
    out.drawn = blankPicture(devicePixelRatio);
    {
        // The block ends the painter before the tints read the image. Black is just a base here:
        // the tints recolour the drawn pixels and use their alpha as the shape.
        QPainter p(&out.drawn);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        if (item == LastSampleTime)
            drawTime(p, out);
        else if (item == Conditions)
            drawConditions(p, out);
        else
            drawMeasured(p, item, out);
    }
    out.valid = source().currentFromStation();
    out.tinted = out.valid ? addGoodHueToImage(out.drawn) : addRedHueToImage(out.drawn);
    return out;
}

void Aux_UI::reset_dock_icon()
{
    // A null image goes out for the window icon, and the empty figure makes sendTray pass a null
    // tray icon with the program's name as its tooltip.
    source().setIcon(QImage());
    Tray none;
    none.toolTip = keyText("Skyloom");
    sendTray(none);
}

// ---------------------------------------------------------------------------
// The tray

Aux_UI::Tray Aux_UI::trayContents() const
{
    Tray tray;
    tray.toolTip = keyText("Skyloom");
    if (!m_registered)
        return tray;
    const DockIconSource& s = source();
    // Without usable data the figure stays empty, which means no icon. The "--" further down is
    // different: the location is in use, but it has no sample time or no outside temperature.
    if (s.shuttingDown() || !s.areWeBooted() || !s.isLocationInUse(0))
        return tray;
    const QDateTime last = s.lastSampleDate();
    tray.valid = s.currentFromStation();
    // No stored sample: no figure stands in for the reading.
    const std::optional<double> outside = s.currentValueConverted(OutsideTemperature);
    if (!last.isValid() || !outside) {
        tray.figure = QStringLiteral("--");
        return tray;
    }
    // Halves round away from zero: 21.5 gives 22 and -0.5 gives -1. As the result is an integer,
    // -0.4 gives "0" and not "-0".
    const long whole = std::lround(*outside);
    tray.figure = QString::number(whole == 0 ? 0 : whole);

    // Every item switched on for the window icon, one line each.
    QStringList lines{tray.toolTip};
    const int directionUnits = s.units(Winddirection);
    for (int item = OutsideTemperature; item <= RainRate; ++item) {
        // The outside temperature is listed even when its item is off, because it is the figure
        // the icon shows.
        if (item != OutsideTemperature && !m_itemOn[item - 1])
            continue;
        const std::optional<double> reading = s.currentValueConverted(item);
        if (!reading) {
            // A quantity without a reading has no number and no trend.
            lines << keyText(kItemInfo[item - 1].label) + u' ' + Strings::get(QStringLiteral("N/A"));
            continue;
        }
        const double v = *reading;
        const double d = s.hourDelta(item);
        QString line =
            keyText(kItemInfo[item - 1].label) + u' ' + valueText(item, v, directionUnits, m_pressureMenu);
        // A compass name for the wind direction takes no unit; the direction in figures, with unit
        // setting 0, does.
        const QString units = item == Winddirection && directionUnits != 0 ? QString() : UnitsLabels::getUnitsString(item);
        if (!units.isEmpty())
            line += u' ' + units;
        const QString trend = trendText(item, v, d);
        if (!trend.isEmpty())
            line += u' ' + trend;
        lines << line;
    }
    if (m_itemOn[Conditions - 1]) {
        // Line breaks and repeated spaces in the text are folded to single spaces, which keeps the
        // conditions on one tooltip line.
        const QString conditions = s.currentConditions(0).simplified();
        if (!conditions.isEmpty())
            lines << conditions;
    }
    lines << keyText("Updated") + u' ' + keyText("at") + u' ' + last.toLocalTime().toString(QStringLiteral("HH:mm"));
    tray.toolTip = lines.join(u'\n');
    return tray;
}

void Aux_UI::updateTray()
{
    if (!m_registered)
        return;
    sendTray(trayContents());
}

void Aux_UI::sendTray(const Tray& tray)
{
    // An unchanged tray is left alone: nothing is redrawn or sent.
    if (m_traySent && tray.figure == m_lastTray.figure && tray.valid == m_lastTray.valid
        && tray.toolTip == m_lastTray.toolTip)
        return;
    // The flag is needed besides the copy, because the first tray could equal a default-built
    // m_lastTray and would then not be sent.
    m_traySent = true;
    m_lastTray = tray;
    source().setTray(tray.figure.isEmpty() ? QIcon() : trayIcon(tray.figure, tray.valid), tray.toolTip);
}

QImage Aux_UI::trayPicture(const QString& figure, int side, bool valid, qreal devicePixelRatio) const
{
    // The lower limit keeps the room inside the rim at 6 units or more.
    side = std::max(side, 8);
    const int pixels = int(std::lround(side * devicePixelRatio));
    QImage drawn(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(devicePixelRatio);
    drawn.fill(Qt::transparent);
    // One pixel of each side is kept for the rim.
    const qreal room = side - 2;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    // The largest pixel size whose inked box fits the square.
    int lo = 4, hi = side * 2;
    QRectF ink;
    // Binary search in which lo is the best size known to fit. Rounding mid up is what ends it:
    // with lo 4 and hi 5, mid is 5 and the range shrinks, while rounding down would give 4 for
    // ever. If nothing fits, the starting size 4 is used.
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        font.setPixelSize(mid);
        const QRectF box = QFontMetricsF(font, &drawn).tightBoundingRect(figure);
        if (box.width() <= room && box.height() <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The last size tried may have been one that was too large, so the font is set back to the
    // result and measured again. The ink box is relative to the baseline, so its left and top are
    // subtracted when centring: on a side of 16, ink 8 high with top -8 puts the baseline at 12.
    font.setPixelSize(lo);
    ink = QFontMetricsF(font, &drawn).tightBoundingRect(figure);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        // The inked box centred on the square.
        const QPointF origin((side - ink.width()) / 2 - ink.left(), (side - ink.height()) / 2 - ink.top());
        p.drawText(origin, figure);
    }
    // Red inside the same dark rim when the data are not valid: a tray may
    // be dark.
    return valid ? addGoodHueToImage(drawn) : haloed(drawn, QColor(255, 64, 48));
}

QIcon Aux_UI::trayIcon(const QString& figure, bool valid) const
{
    // Each size gets its own fitted font, which stays sharper than scaling one picture.
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(trayPicture(figure, side, valid)));
    return icon;
}

// ---------------------------------------------------------------------------
// The three kinds of item

void Aux_UI::drawMeasured(QPainter& p, int n, Picture& out)
{
    // A quantity without a reading shows "N/A" and no trend.
    const std::optional<double> reading = source().currentValueConverted(n);
    // The wind direction's unit is fetched for every item, but valueText uses it just for that
    // one.
    const int directionUnits = source().units(Winddirection);
    const QString value =
        reading ? valueText(n, *reading, directionUnits, m_pressureMenu) : Strings::get(QStringLiteral("N/A"));
    const QString trend = reading ? trendText(n, *reading, source().hourDelta(n)) : QString();

    // The label above, the value across the middle, the trend below.
    drawCentred(p, keyText(kItemInfo[n - 1].label), 32, 92, out);
    const QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The value starts at 64 and shrinks until it fits the icon's width. The font has to be set
    // before the metrics below, as they and drawAt both read m_font.
    const int size = fitFontSize(value, base, 64);
    set_font(systemFont(base, size));
    const QFontMetricsF m(m_font, p.device());
    drawAt(p, value, (kSize - m.horizontalAdvance(value)) / 2, (kSize - m.height()) / 2, out);
    drawCentred(p, trend, 36, 2, out);
}

void Aux_UI::drawConditions(QPainter& p, Picture& out)
{
    const QString text = source().currentConditions(0);
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    const QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (words.isEmpty()) {
        drawCentred(p, keyText("Current"), 32, 96, out);
        drawCentred(p, keyText("Cal"), 48, 24, out);
        return;
    }
    // One word in the middle (a little low when it fits at once); two or
    // more: the first above the middle and the last below it.
    auto fitted = [&](const QString& word, double* x, double* h) {
        // Leaves m_font at the fitted size, so a word has to be drawn before the next one is
        // fitted.
        const int size = fitFontSize(word, base, 96);
        set_font(systemFont(base, size));
        const QFontMetricsF m(m_font, p.device());
        *x = (kSize - m.horizontalAdvance(word)) / 2;
        *h = m.height();
        return size;
    };
    double x = 0, h = 0;
    if (words.size() == 1) {
        // y counts upwards, so subtracting 10 lowers the word. That happens when it fits at the
        // starting size of 96.
        const int size = fitted(words.front(), &x, &h);
        drawAt(p, words.front(), x, (kSize - h) / 2 - (size == 96 ? 10 : 0), out);
        return;
    }
    // Words between the first and the last are left out: "Light Rain Showers" shows "Light" above
    // "Showers".
    fitted(words.front(), &x, &h);
    drawAt(p, words.front(), x, (kSize - h) / 2 + 32, out);
    fitted(words.back(), &x, &h);
    drawAt(p, words.back(), x, (kSize - h) / 2 - 32, out);
}

void Aux_UI::drawTime(QPainter& p, Picture& out)
{
    // The time is shown in the local zone; without a valid sample date, dashes take its place.
    const QDateTime last = source().lastSampleDate();
    const QString time = last.isValid() ? last.toLocalTime().toString(QStringLiteral("HH:mm")) : QStringLiteral("--:--");
    drawCentred(p, keyText("Updated"), 32, 94, out);
    drawCentred(p, keyText("at"), 32, 56, out);
    drawCentred(p, time, 40, 10, out);
}

void Aux_UI::drawCentred(QPainter& p, const QString& text, int size, double y, Picture& out)
{
    // The size is used as given, without fitting. Text wider than the icon gets a negative x and
    // sticks out equally on both sides.
    set_font(systemFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size));
    const QFontMetricsF m(m_font, p.device());
    drawAt(p, text, (kSize - m.horizontalAdvance(text)) / 2, y, out);
}

void Aux_UI::drawAt(QPainter& p, const QString& text, double x, double y, Picture& out)
{
    // An empty text, such as a missing trend, is neither drawn nor listed in out.texts, which
    // holds the drawn texts in order.
    if (text.isEmpty())
        return;
    p.setFont(m_font);
    const QFontMetricsF m(m_font, p.device());
    // (x, y) is the bottom left of the text's box, y up from the bottom.
    const QRectF box(x, kSize - y - m.height(), m.horizontalAdvance(text), m.height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    out.texts << text;
}

// ---------------------------------------------------------------------------
// Texts and fitting

int Aux_UI::fitFontSize(const QString& text, const QFont& base, int start)
{
    // The one-pixel image is just a paint device to measure against.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    int size = std::max(start, kSmallestFontSize);
    // Steps down by two, as in 64, 62, 60, until the side margin is no longer negative. The
    // smallest size is returned without a check, so a very long text can still be too wide.
    while (size > kSmallestFontSize) {
        const QFontMetricsF m(systemFont(base, size), &probe);
        if ((kSize - m.horizontalAdvance(text)) / 2 >= 0)
            break;
        size = std::max(kSmallestFontSize, size - 2);
    }
    return size;
}

QString Aux_UI::valueText(int item, double v, int directionUnits, int pressureUnitsMenu)
{
    switch (item) {
    case Winddirection:
        // Figures are padded to three digits: 7 gives "007". With another unit setting the
        // direction becomes a compass name.
        if (directionUnits == 0)
            return QString::asprintf("%03.0f", v);
        return SkyloomDataManager::getDirectionAsCompass(v, directionUnits);
    case RainRate:
        return QString::asprintf("%.2f", v);
    case Pressure:
        // Menu choices 0 and 2 show whole numbers, the others one decimal.
        return QString::asprintf(pressureUnitsMenu == 0 || pressureUnitsMenu == 2 ? "%.0f" : "%.1f", v);
    default:
        return QString::asprintf("%.1f", v);
    }
}

QString Aux_UI::trendText(int item, double v, double d)
{
    // The two marks are tested before the sign, or they would read as a rise or a fall: 100001
    // gives "Cal" and -100001 gives no text.
    if (d > kCalDelta)
        return keyText("Cal");
    if (d < -kCalDelta)
        return QString();
    // A wind speed that has dropped to 0 cannot go on falling, so it reads "Fallen".
    if (d < 0)
        return keyText(v == 0 && item == Windspeed ? "Fallen" : "Falling");
    if (d > 0)
        return keyText("Rising");
    return keyText("Steady");
}

// ---------------------------------------------------------------------------
// Tints and the application's picture

QImage Aux_UI::tint(const QImage& picture, const QColor& colour, qreal opacity) const
{
    // Starts from a copy of the picture and lays a plain sheet of the colour on it. Picture and
    // sheet need the same pixel ratio, or the sheet would not cover the picture exactly. Opacity 1
    // replaces the drawn colour and keeps its alpha; a lower value lets some of the old colour
    // through.
    QImage result(picture.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    result.fill(Qt::transparent);
    QImage fill(picture.size(), QImage::Format_ARGB32_Premultiplied);
    fill.setDevicePixelRatio(picture.devicePixelRatio());
    fill.fill(colour);
    QPainter p(&result);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), picture);
    // The colour lands only where the picture has drawn pixels.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.setOpacity(opacity);
    p.drawImage(QPoint(0, 0), fill);
    return result;
}

QImage Aux_UI::addGoodHueToImage(const QImage& picture) const
{
    const double r = m_textColour[0], g = m_textColour[1], b = m_textColour[2];
    // The factory grey reads on neither a dark nor a light panel: the text
    // takes the contrast of the desktop's own colours instead. A colour the
    // user chose is kept.
    constexpr double kFactoryGrey = 0.6;
    // Compared with a tolerance, since a stored 0.6 need not come back bit for bit. All three
    // parts have to match: 0.6, 0.6, 0.5 counts as a chosen colour and is used as it is.
    auto isFactory = [](double v) { return std::fabs(v - kFactoryGrey) < 1e-6; };
    if (isFactory(r) && isFactory(g) && isFactory(b))
        return haloed(picture);
    return tint(picture, QColor::fromRgbF(float(r), float(g), float(b), 1.0f), 1.0);
}

// Near-white text inside a dark rim: it reads on a tray of any colour, which
// the program cannot ask the desktop for.
QImage Aux_UI::haloed(const QImage& picture, const QColor& colour) const
{
    // Two recoloured copies of the same shape: the dark one forms the rim and the other goes on
    // top.
    const QImage rim = tint(picture, QColor(20, 20, 20), 1.0);
    const QImage face = tint(picture, colour, 1.0);
    QImage result(picture.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter p(&result);
    // A rim about 1/40 of the icon wide, drawn as shifted copies.
    const qreal w = std::max<qreal>(1.0, qreal(picture.width()) / picture.devicePixelRatio() / 40.0);
    // Eight dark copies, shifted to the sides and corners, make the rim, and the face has to come
    // last to cover their middle. The width is in logical units: 48 gives 1.2, while 16 would give
    // 0.4 and is raised to 1.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0)
                p.drawImage(QPointF(dx * w, dy * w), rim);
    p.drawImage(QPointF(0, 0), face);
    return result;
}

QImage Aux_UI::addRedHueToImage(const QImage& picture) const
{
    // At 0.95 a little of the black base remains: an opaque pixel ends near red 242 instead of
    // 255.
    return tint(picture, QColor(Qt::red), 0.95);
}

QIcon Aux_UI::applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(applicationPicture(size)));
    return icon;
}

QImage Aux_UI::applicationPicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are laid out on a 128 x 128 grid and scaled to the size asked for: at 32
    // the factor is 0.25 and the 116 wide tile covers 29 pixels.
    p.scale(size / 128.0, size / 128.0);
    // A rounded tile of evening sky...
    QLinearGradient sky(0, 8, 0, 120);
    sky.setColorAt(0, QColor(38, 84, 160));
    sky.setColorAt(1, QColor(140, 196, 236));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(6, 6, 116, 116), 24, 24);
    // ...a low sun...
    QRadialGradient sun(QPointF(84, 46), 22);
    sun.setColorAt(0, QColor(255, 236, 150));
    sun.setColorAt(1, QColor(250, 176, 60));
    p.setBrush(sun);
    p.drawEllipse(QPointF(84, 46), 20, 20);
    // ...and three threads woven across it, the loom of the name.
    const QColor threads[] = {QColor(255, 255, 255, 230), QColor(255, 255, 255, 170), QColor(255, 255, 255, 120)};
    // The threads start at heights 70, 84 and 98 and grow fainter downwards. Control points 12
    // above and 12 below the line bend each into a flat S, and the empty brush keeps the curve
    // from being filled with the sun's gradient.
    for (int i = 0; i < 3; ++i) {
        QPainterPath path;
        const double y = 70 + i * 14;
        path.moveTo(16, y);
        path.cubicTo(44, y - 12, 84, y + 12, 112, y);
        p.setPen(QPen(threads[i], 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    return image;
}
