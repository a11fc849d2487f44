// The live icon: which item each picture shows, the texts on it, its tint
// by the validity of the newest data, when the application's own picture
// shows instead, and that no text can keep the fitting loop going.
#include <QElapsedTimer>

#include <cmath>
#include <QImage>
#include <QPainter>
#include <QSet>

#include "history/Aux_UI.h"
#include "platform/Defaults.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"

namespace {

const char* const kSwitches[] = {"dockShowTemperature", "dockShowDewpoint", "dockShowWindchill",
                                 "dockShowPressure",    "dockShowWindspeed", "dockShowWinddirection",
                                 "dockShowPrecipitation", "dockShowCurrent", "dockShowTime"};

class DockIconTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        for (const char* key : kSwitches)
            Defaults::sharedInstance().setBool(true, QString::fromLatin1(key));
        for (const char* key : {"dockTextRed", "dockTextGreen", "dockTextBlue"})
            Defaults::sharedInstance().setDouble(0.6, QString::fromLatin1(key));
        registerSource();
    }
    void TearDown() override
    {
        Aux_UI::register_controller(nullptr);
        FreshSettingsTest::TearDown();
    }

    void registerSource() { Aux_UI::register_controller(&source); }

    // The fixture's fields as the renderer reads them; what it shows is
    // noted in the fixture.
    class Source : public DockIconSource
    {
    public:
        explicit Source(DockIconTest& t) : t(t) {}
        bool shuttingDown() const override { return t.shuttingDown; }
        bool areWeBooted() const override { return t.booted; }
        bool isLocationInUse(int location) const override { return location == 0 && t.locationInUse; }
        // NaN stands for a quantity without a reading.
        std::optional<double> currentValueConverted(int selector) const override
        {
            const double v = t.values[selector];
            return std::isnan(v) ? std::nullopt : std::optional<double>(v);
        }
        double hourDelta(int selector) const override { return t.deltas[selector]; }
        int units(int selector) const override { return selector == 6 ? t.directionUnits : 0; }
        bool currentFromStation() const override
        {
            return SampleValidation::shownOf(t.validity) == MinuteShown::Reading;
        }
        QString currentConditions(int) const override { return t.conditions; }
        void setIcon(const QImage& picture) override
        {
            ++t.iconsSet;
            t.lastIcon = picture;
        }
        QDateTime lastSampleDate() const override { return t.lastSample; }
        void setTray(const QIcon& icon, const QString& toolTip) override
        {
            ++t.traysSet;
            t.trayIcon = icon;
            t.trayToolTip = toolTip;
        }

    private:
        DockIconTest& t;
    };

    static void setSwitch(int item, bool on)
    {
        Defaults::sharedInstance().setBool(on, QString::fromLatin1(kSwitches[item - 1]));
    }

    Aux_UI& ui = Aux_UI::sharedInstance();
    bool shuttingDown = false, booted = true, locationInUse = true;
    int validity = 4;
    int directionUnits = 0;
    QString conditions = QStringLiteral("Sunny");
    double values[10] = {0, 12.3, 8.1, 10.2, 1013.2, 14.0, 225, 0.0, 0, 0};
    double deltas[10] = {0, 0.4, -0.2, 0, 1.1, 2.0, 10000000, 0, 0, 0};
    int iconsSet = 0;
    QImage lastIcon;
    QDateTime lastSample = QDateTime(QDate(2026, 3, 10), QTime(14, 7));
    int traysSet = 0;
    QIcon trayIcon;
    QString trayToolTip;
    Source source{*this};
};

// The box of the drawn pixels.
QRect inkBox(const QImage& picture)
{
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The colours of every drawn (not fully transparent) pixel.
QSet<QRgb> drawnColours(const QImage& picture)
{
    QSet<QRgb> out;
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255)
                out.insert(img.pixel(x, y) & 0xffffff);
    return out;
}

// The rows (top 0) that hold drawn pixels.
std::pair<int, int> drawnRows(const QImage& picture)
{
    int top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {top, bottom};
}

} // namespace

TEST_F(DockIconTest, PicturesCycleThroughTheItemsSwitchedOn)
{
    struct Case
    {
        const char* name;
        QList<int> off;           // switched off before the first picture
        QList<int> expected;      // the items of the next pictures
    };
    const Case cases[] = {
        // It starts after the outside temperature.
        {"all on", {}, {2, 3, 4, 5, 6, 7, 8, 9, 1, 2}},
        {"only the time", {1, 2, 3, 4, 5, 6, 7, 8}, {9, 9, 9}},
        {"the due item off is skipped", {2, 3}, {4, 5, 6, 7, 8, 9, 1, 4}},
        {"only the temperature", {2, 3, 4, 5, 6, 7, 8, 9}, {1, 1}},
    };
    for (const Case& c : cases) {
        for (int item = 1; item <= Aux_UI::kItems; ++item)
            setSwitch(item, !c.off.contains(item));
        registerSource();
        QList<int> shown;
        for (int i = 0; i < c.expected.size(); ++i)
            shown << ui.drawNext().item;
        EXPECT_EQ(shown, c.expected) << c.name;
        EXPECT_EQ(iconsSet, c.expected.size()) << c.name;
        iconsSet = 0;
    }
    // Switching an item off while it is due: the next one on shows.
    for (int item = 1; item <= Aux_UI::kItems; ++item)
        setSwitch(item, true);
    registerSource();
    EXPECT_EQ(ui.drawNext().item, 2);
    setSwitch(3, false);
    EXPECT_EQ(ui.drawNext().item, 4);
}

TEST_F(DockIconTest, MeasuredItemsShowValueLabelAndTrend)
{
    struct Case
    {
        int item;
        double value, delta;
        int pressureMenu, directionUnits;
        QStringList texts;  // label, value, trend (top to bottom)
    };
    const Case cases[] = {
        {1, -12.3, 0.4, 0, 0, {"Temp", "-12.3", "Rising"}},
        {2, 8.06, -0.2, 0, 0, {"Dew", "8.1", "Falling"}},
        {3, 4.0, 0.0, 0, 0, {"WChill", "4.0", "Steady"}},
        {4, 998.6, -1.0, 0, 0, {"Press", "999", "Falling"}},
        {4, 1003.4, 1.0, 2, 0, {"Press", "1003", "Rising"}},
        {4, 29.87, 0.0, 1, 0, {"Press", "29.9", "Steady"}},
        // A calm wind that fell in the last hour has fallen, not falling.
        {5, 0.0, -3.0, 0, 0, {"WSpeed", "0.0", "Fallen"}},
        {5, 2.0, -3.0, 0, 0, {"WSpeed", "2.0", "Falling"}},
        // A bearing in degrees has three digits; its change is never known.
        {6, 5.0, 10000000, 0, 0, {"WindDir", "005", "Cal"}},
        {7, 0.5, 0.0, 0, 0, {"Precip", "0.50", "Steady"}},
        // A change far below any real one shows no trend at all.
        {1, 3.0, -10000000, 0, 0, {"Temp", "3.0"}},
        // Without a reading: no number (not 0.0) and no trend.
        {1, std::nan(""), 0.4, 0, 0, {"Temp", "N/A"}},
        {4, std::nan(""), 0.0, 0, 0, {"Press", "N/A"}},
    };
    for (const Case& c : cases) {
        values[c.item] = c.value;
        deltas[c.item] = c.delta;
        directionUnits = c.directionUnits;
        Defaults::sharedInstance().setInteger(c.pressureMenu, QStringLiteral("pressureUnitsMenu"));
        const Aux_UI::Picture p = ui.drawItem(c.item);
        EXPECT_EQ(p.texts, c.texts) << c.item << " " << c.value;
    }
    // A compass bearing with the direction units set to compass names.
    directionUnits = 1;
    values[6] = 90;
    EXPECT_NE(ui.drawItem(6).texts.value(1), QStringLiteral("090"));
}

TEST_F(DockIconTest, ConditionsAndTimeItems)
{
    // Three words: the first above the middle, the last below; not the middle one.
    conditions = QStringLiteral("Light rain showers");
    Aux_UI::Picture p = ui.drawItem(Aux_UI::Conditions);
    EXPECT_EQ(p.texts, (QStringList{"Light", "showers"}));
    {
        QImage upper = p.drawn.copy(0, 0, 128, 64), lower = p.drawn.copy(0, 64, 128, 64);
        EXPECT_GE(drawnRows(upper).second, 0);
        EXPECT_GE(drawnRows(lower).second, 0);
    }
    conditions = QStringLiteral("Fog");
    EXPECT_EQ(ui.drawItem(Aux_UI::Conditions).texts, QStringList{"Fog"});
    conditions.clear();
    EXPECT_EQ(ui.drawItem(Aux_UI::Conditions).texts, (QStringList{"Current", "Cal"}));
    EXPECT_EQ(ui.drawItem(Aux_UI::LastSampleTime).texts, (QStringList{"Updated", "at", "14:07"}));
}

TEST_F(DockIconTest, TextIsTheIconColourWhileTheNewestDataAreValidElseRed)
{
    // The platform's red at 0.95 over black text.
    const QRgb red = qRgb(242, 0, 0) & 0xffffff;
    // A chosen colour (the factory grey is drawn with a rim, below).
    Defaults::sharedInstance().setDouble(1.0, QStringLiteral("dockTextBlue"));
    const QRgb chosen = qRgb(153, 153, 255) & 0xffffff;
    const struct
    {
        int validity;
        QRgb colour;
    } cases[] = {{4, chosen}, {16, chosen}, {1, red}, {0, red}, {8, red}};
    for (const auto& c : cases) {
        validity = c.validity;
        const Aux_UI::Picture p = ui.drawItem(Aux_UI::OutsideTemperature);
        EXPECT_EQ(drawnColours(p.tinted), QSet<QRgb>{c.colour}) << c.validity;
        // Where nothing is drawn the picture stays transparent.
        EXPECT_EQ(qAlpha(p.tinted.pixel(0, 0)), 0);
    }
}

// The factory colour reads on a dark and on a light tray alike: near-white
// text in a dark rim, whatever the desktop's panel is.
TEST_F(DockIconTest, TheFactoryTextReadsOnDarkAndLightTrays)
{
    validity = 4;
    const QImage icon = ui.drawItem(Aux_UI::OutsideTemperature).tinted;
    for (const QColor& panel : {QColor(40, 40, 44), QColor(236, 236, 236), QColor(128, 128, 128)}) {
        QImage shown(icon.size(), QImage::Format_RGB32);
        shown.fill(panel);
        QPainter(&shown).drawImage(0, 0, icon);
        int light = 0, dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const int l = QColor(shown.pixel(x, y)).lightness();
                light += l > 235 ? 1 : 0;
                dark += l < 40 ? 1 : 0;
            }
        // Both the face and the rim are there to read against the panel.
        EXPECT_GT(light, 50) << panel.name().toStdString();
        EXPECT_GT(dark, 50) << panel.name().toStdString();
    }
}

TEST_F(DockIconTest, ApplicationPictureOrNothingWhenThereIsNothingToShow)
{
    // Not booted, or quitting: the icon is left as it is.
    booted = false;
    EXPECT_EQ(ui.drawNext().item, 0);
    booted = true;
    shuttingDown = true;
    EXPECT_EQ(ui.drawNext().item, 0);
    EXPECT_EQ(iconsSet, 0);
    shuttingDown = false;
    // No location in use, or every item off: the application's own picture.
    locationInUse = false;
    EXPECT_EQ(ui.drawNext().item, 0);
    EXPECT_EQ(iconsSet, 1);
    EXPECT_TRUE(lastIcon.isNull());
    locationInUse = true;
    for (int item = 1; item <= Aux_UI::kItems; ++item)
        setSwitch(item, false);
    EXPECT_EQ(ui.drawNext().item, 0);
    EXPECT_EQ(iconsSet, 2);
    EXPECT_TRUE(lastIcon.isNull());
    // The cycle did not move meanwhile.
    EXPECT_EQ(ui.measurement(), 1);
    ui.reset_dock_icon();
    EXPECT_TRUE(lastIcon.isNull());
}

TEST_F(DockIconTest, FittingStopsAtTheSmallestSizeForAnyText)
{
    const QString endless(20000, u'W');
    const QFont base;
    EXPECT_EQ(Aux_UI::fitFontSize(endless, base, 96), Aux_UI::kSmallestFontSize);
    EXPECT_EQ(Aux_UI::fitFontSize(QStringLiteral("1"), base, 64), 64);
    // A conditions text that can never fit is drawn at the smallest size.
    conditions = endless;
    const Aux_UI::Picture p = ui.drawItem(Aux_UI::Conditions);
    EXPECT_EQ(p.texts, QStringList{endless});
    EXPECT_EQ(ui.font().pixelSize(), Aux_UI::kSmallestFontSize);
    values[1] = 1e300;  // a value that prints as a very long number
    EXPECT_EQ(ui.drawItem(Aux_UI::OutsideTemperature).texts.size(), 3);
}

// The tray's few pixels hold one figure, the temperature in whole units, as
// large as the square allows; a missing reading shows no number.
TEST_F(DockIconTest, TrayShowsTheTemperatureAloneAsLargeAsItFits)
{
    struct Case
    {
        double temperature;
        bool sample;
        const char* figure;
    };
    const Case cases[] = {{12.3, true, "12"}, {-4.6, true, "-5"}, {-0.3, true, "0"}, {104.2, true, "104"},
                          {12.3, false, "--"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.figure);
        values[1] = c.temperature;
        lastSample = c.sample ? QDateTime(QDate(2026, 3, 10), QTime(14, 7)) : QDateTime();
        EXPECT_EQ(ui.trayContents().figure, QString::fromLatin1(c.figure));
        for (int side : {16, 22, 24}) {
            const QRect ink = inkBox(ui.trayPicture(QString::fromLatin1(c.figure), side, true));
            SCOPED_TRACE(side);
            EXPECT_TRUE(QRect(0, 0, side, side).contains(ink));
            // Wider than most of the square, or as tall as most of it.
            EXPECT_GE(std::max(ink.width(), ink.height()), side - 4) << ink.width() << "x" << ink.height();
        }
    }
}

// Everything else the window icon cycles through goes to the tooltip.
TEST_F(DockIconTest, TrayToolTipHoldsTheOtherItems)
{
    setSwitch(Aux_UI::Pressure, false);
    const QString tip = ui.trayContents().toolTip;
    const QStringList lines = tip.split(u'\n');
    EXPECT_EQ(lines.value(0), "Skyloom");
    EXPECT_TRUE(lines.value(1).startsWith("Temp 12.3")) << tip.toStdString();
    EXPECT_TRUE(lines.value(1).endsWith("Rising")) << tip.toStdString();
    EXPECT_TRUE(lines.value(2).startsWith("Dew 8.1")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("Press")) << tip.toStdString();
    EXPECT_TRUE(lines.contains("Sunny")) << tip.toStdString();
    EXPECT_EQ(lines.value(lines.size() - 1), "Updated at 14:07");
}

// The tray is sent again only when what it shows changed; the cycle of the
// window icon does not touch it.
TEST_F(DockIconTest, TrayIsSentOnlyWhenItChanges)
{
    for (int i = 0; i < 5; ++i)
        ui.set_dock_icon();
    EXPECT_EQ(iconsSet, 5);
    EXPECT_EQ(traysSet, 1);
    EXPECT_FALSE(trayIcon.isNull());
    values[1] = 13.0;
    ui.set_dock_icon();
    EXPECT_EQ(traysSet, 2);
    validity = 1;  // stale data: the same figure in red
    ui.set_dock_icon();
    EXPECT_EQ(traysSet, 3);
    locationInUse = false;
    ui.set_dock_icon();
    EXPECT_EQ(traysSet, 4);
    EXPECT_TRUE(trayIcon.isNull());
}

class ScreenshotsDockIcon : public DockIconTest
{
};

TEST_F(ScreenshotsDockIcon, EveryItemAndTheStaleTint)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    const qreal dpr = 2.0;  // sharp at either scale of the script
    conditions = QStringLiteral("Mostly cloudy");
    values[1] = -12.3;
    // Nine items while the data are valid, then the temperature when they are not.
    QList<QImage> tiles;
    for (int item = 1; item <= Aux_UI::kItems; ++item)
        tiles << ui.drawItem(item, dpr).tinted;
    validity = 1;
    tiles << ui.drawItem(Aux_UI::OutsideTemperature, dpr).tinted;
    tiles << Aux_UI::applicationPicture(int(128 * dpr));
    const int side = int(128 * dpr), gap = 8;
    for (const auto& [name, background] :
         {std::pair{QStringLiteral("DockIconsOnLightPanel"), QColor(236, 236, 236)},
          std::pair{QStringLiteral("DockIconsOnDarkPanel"), QColor(40, 40, 44)}}) {
        QImage strip(tiles.size() * (side + gap) + gap, side + 2 * gap, QImage::Format_ARGB32);
        strip.fill(background);
        QPainter p(&strip);
        for (int i = 0; i < tiles.size(); ++i) {
            QImage tile = tiles[i];
            tile.setDevicePixelRatio(1.0);
            p.drawImage(gap + i * (side + gap), gap, tile);
        }
        p.end();
        EXPECT_FALSE(::Screenshots::saveImage(strip, name).isEmpty());
    }
}

// The tray icon at the sizes trays give it, as a panel shows it (real size)
// and eight times larger to look at its pixels.
TEST_F(ScreenshotsDockIcon, TrayIconAtItsRealSize)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    const QList<std::pair<QString, bool>> figures = {{"12", true}, {"-5", true}, {"104", true}, {"12", false},
                                                      {"--", true}};
    const int sides[] = {16, 22, 24, 32};
    for (const auto& [name, background] :
         {std::pair{QStringLiteral("TrayIconOnDarkPanel"), QColor(40, 40, 44)},
          std::pair{QStringLiteral("TrayIconOnLightPanel"), QColor(236, 236, 236)}}) {
        const int gap = 6;
        QImage strip(figures.size() * (32 + gap) + gap, int(std::size(sides)) * (32 + gap) + gap, QImage::Format_ARGB32);
        strip.fill(background);
        QPainter p(&strip);
        for (int row = 0; row < int(std::size(sides)); ++row)
            for (int col = 0; col < figures.size(); ++col)
                p.drawImage(gap + col * (32 + gap), gap + row * (32 + gap),
                            ui.trayPicture(figures[col].first, sides[row], figures[col].second));
        p.end();
        EXPECT_FALSE(::Screenshots::saveImage(strip, name).isEmpty());
        EXPECT_FALSE(::Screenshots::saveImage(strip.scaled(strip.size() * 8), name + QStringLiteral("Magnified")).isEmpty());
    }
}
