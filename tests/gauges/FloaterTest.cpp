/*
 * Checks the floater, a small window that shows a weather picture with a station name and the
 * temperature. The conditions text and rain rate choose a picture name, night and missing
 * conditions alter it, and the view draws the picture and texts. The fixture's fields feed the
 * view through a FloaterSource, so a test changes a field, paints or forces a redraw, and then
 * reads the result. The floaterLocation setting decides whether anything is shown or painted, so
 * tests that draw turn it on first.
 */
#include "gauges/GaugeManagerTestSupport.h"
#include "gauges/floaterView.h"
#include "support/Screenshots.h"

#include <QPainter>
#include <QScreen>

namespace {

struct Conditions
{
    const char* text;
    double rain;
    const char* picture;
};

} // namespace

TEST(FloaterPicture, ChosenFromTheConditionsTextAndRainRate)
{
    // Rows with two key words fix which rule wins: "Light snow showers" is snow, not showers. A
    // text that names rain beats the rate, so "Drizzle" at 5 stays light rain, while "Overcast" at
    // 2.5 becomes heavy rain. Short METAR codes are judged apart from plain words: OVC010 gives
    // cloudy, but "Overcast" without rain falls through to mostly cloudy.
    const Conditions cases[] = {
        {"Light snow showers", 0, "light snow.psd"},
        {"Heavy Snow", 0, "heavy snow.psd"},
        {"Snow", 0, "med snow.psd"},
        {"Thunderstorms with hail", 0, "heavy rain.psd"},  // hail before storm
        {"Drizzle", 5, "light rain.psd"},
        {"Rain showers", 0, "showers.psd"},
        {"Light rain", 0, "showers.psd"},
        {"Heavy rain", 0, "heavy rain.psd"},
        {"Rain", 0, "rain.psd"},
        {"Overcast", 2.5, "heavy rain.psd"},
        {"Overcast", 1.5, "rain.psd"},
        {"Overcast", 0.7, "light rain.psd"},
        {"Overcast", 0.11, "showers.psd"},
        {"Mostly cloudy", 0.1, "cloudy.psd"},  // 0.1 exactly goes on to the texts
        {"Partly cloudy", 0, "mostly cloudy.psd"},
        {"Heavy clouds", 0, "very cloudy.psd"},
        {"Cloudy", 0, "cloudy.psd"},
        {"Clear", 0, "sunny.psd"},
        {"Sunny", 0, "sunny.psd"},
        {"Mist", 0, "fog.psd"},
        {"Icy roads", 0, "icy.psd"},
        {"Thunder", 0, "storm.psd"},
        {"Overcast", 0, "mostly cloudy.psd"},  // no rule matches
        {"-RA BR", 0, "light rain.psd"},
        {"+SN", 0, "heavy snow.psd"},
        {"SNSH", 0, "light snow.psd"},
        {"DZ", 0, "showers.psd"},
        {"GR", 0, "icy.psd"},
        {"HZ", 0, "fog.psd"},
        {"SKC", 0, "sunny.psd"},
        {"SCT040", 0, "mostly sunny.psd"},
        {"BKN030", 0, "mostly cloudy.psd"},
        {"OVC010", 0, "cloudy.psd"},
        {"xyz", 0, "mostly cloudy.psd"},
    };
    // The rate is printed too, because "Overcast" stands in the table five times and the text
    // alone would not identify the row.
    for (const Conditions& c : cases)
        EXPECT_EQ(floaterView::getFileNameFromString(QString::fromLatin1(c.text), c.rain), QLatin1String(c.picture))
            << c.text << " " << c.rain;
}

class FloaterTest : public GaugeManagerTest
{
protected:
    void SetUp() override
    {
        GaugeManagerTest::SetUp();
        window.view()->setController(&source);
    }
    // This only stores the setting. The window follows it at the next showFloater or forceRedraw.
    void setFloaterOn(bool on)
    {
        Defaults::sharedInstance().setObject(on ? QStringLiteral("1") : QStringLiteral("0"),
                                             QStringLiteral("floaterLocation"));
    }
    // Draws into a clear image instead of the screen, so it works while the window is hidden, and
    // any pixel with some alpha comes from the floater. It also renews what the view keeps from
    // its last paint, such as temperatureText.
    QImage paint()
    {
        QImage image(floaterView::kWidth, floaterView::kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        window.view()->paintFloater(p);
        return image;
    }
    // Despite the name, a pixel counts as soon as its alpha is above 0, so half-transparent edges
    // are included.
    static int opaquePixels(const QImage& image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 0;
        return n;
    }

    // The fixture's values as the floater reads them.
    class Source : public FloaterSource
    {
    public:
        // Keeps a reference, not a copy, so a field changed by a test is what the next call
        // returns.
        explicit Source(const FloaterTest& t) : t(t) {}
        QString conditions() const override { return t.conditions; }
        bool nightTime() const override { return t.night; }
        std::optional<double> temperature() const override { return t.temperature; }
        double hourDelta() const override { return t.delta; }
        QString temperatureUnits() const override { return QStringLiteral("°C"); }

    private:
        const FloaterTest& t;
    };

    // The fields that Source reads are initialised after it, so its constructor may store the
    // reference but must not read through it.
    Source source{*this};
    QString conditions = QStringLiteral("Clear");
    bool night = false;
    std::optional<double> temperature = 12.0;
    double delta = 0;
    // Declared after source and so destroyed before it: the view has been given a pointer to
    // source.
    FloaterWindow window;
};

TEST_F(FloaterTest, ALocationOfZeroHidesTheFloater)
{
    // The test has not turned the setting on yet, so this request must neither show nor paint
    // anything.
    window.showFloater();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(opaquePixels(paint()), 0);

    setFloaterOn(true);
    window.showFloater();
    EXPECT_TRUE(window.isVisible());
    EXPECT_GT(opaquePixels(paint()), 1000);

    setFloaterOn(false);
    window.forceRedraw();
    EXPECT_FALSE(window.isVisible()) << "hidden, not an invisible window on top";
}

// Switched on, the floater first stands in the bottom-right corner of the
// screen's free area, 24 pixels in from its right and bottom edges: clear of
// the top edge, where other windows keep their title bars and buttons.
TEST_F(FloaterTest, ItFirstStandsInTheBottomRightCornerOfTheFreeArea)
{
    setFloaterOn(true);
    window.showFloater();
    ASSERT_TRUE(window.isVisible());
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // x plus width is used because QRect::right() is one less than the true edge. With a free area
    // ending at 800, the frame must end at 776.
    EXPECT_EQ(area.x() + area.width() - (frame.x() + frame.width()), 24);
    EXPECT_EQ(area.y() + area.height() - (frame.y() + frame.height()), 24);
    EXPECT_TRUE(area.contains(frame));
}

// A desktop without a compositing window manager shows the clear pixels of a
// see-through window as black: the window is cut to what the floater draws,
// its picture and texts, so that only they are seen there.
TEST_F(FloaterTest, TheWindowIsCutToWhatItDraws)
{
    setFloaterOn(true);
    for (const char* text : {"Clear", "Heavy Clouds", "Light Snow"}) {
        SCOPED_TRACE(text);
        conditions = QString::fromLatin1(text);
        window.forceRedraw();
        ASSERT_TRUE(window.isVisible());
        // The texts lead to different pictures, so the shape has to be renewed with each redraw.
        const QRegion shape = window.mask();
        ASSERT_FALSE(shape.isEmpty()) << "no shape: the whole box is shown";
        const QImage drawn = paint();
        int clear = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const int alpha = qAlpha(drawn.pixel(x, y));
                // Alpha 0 must lie outside the shape and 255 inside it. Values between, as on
                // smoothed edges, may fall on either side.
                if (alpha == 0) {
                    ++clear;
                    EXPECT_FALSE(shape.contains(QPoint(x, y))) << x << "," << y;
                } else if (alpha == 255) {
                    EXPECT_TRUE(shape.contains(QPoint(x, y))) << x << "," << y;
                }
                // Stops at the first wrong pixel; a shifted shape would otherwise report a failure
                // for a great many.
                if (HasFailure())
                    return;
            }
        }
        EXPECT_GT(clear, 0) << "the fixture's picture leaves part of the box clear";
    }
}

TEST_F(FloaterTest, EveryPictureNameHasItsPictureAtNightAndByDay)
{
    setFloaterOn(true);
    // na.jpg has no night twin: fifteen names by day and by night, plus this one, make 31
    // pictures.
    QStringList names{QStringLiteral("na.jpg")};
    for (const char* day : {"sunny", "mostly sunny", "mostly cloudy", "cloudy", "very cloudy", "fog", "showers",
                            "light rain", "rain", "heavy rain", "light snow", "med snow", "heavy snow", "icy", "storm"}) {
        names.append(QString::fromLatin1(day) + QStringLiteral(".psd"));
        names.append(QStringLiteral("n ") + QString::fromLatin1(day) + QStringLiteral(".psd"));
    }
    for (const QString& name : names) {
        const QImage picture = floaterView::pictureNamed(name);
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        // A picture that loads but is almost blank passes the null check, so its visible pixels
        // are counted too.
        EXPECT_GT(opaquePixels(picture), 500) << name.toStdString();
    }
    EXPECT_TRUE(floaterView::pictureNamed(QStringLiteral("no such.psd")).isNull());

    night = true;
    EXPECT_EQ(window.view()->getFloaterImageName(), QStringLiteral("n sunny.psd"));
    conditions.clear();
    // Night is still on here, yet the name gets no "n " prefix.
    EXPECT_EQ(window.view()->getFloaterImageName(), QStringLiteral("na.jpg"));
}

TEST_F(FloaterTest, TheTemperatureStandsByItsChangeAndBelowOneTintsThePicture)
{
    setFloaterOn(true);
    // The text stands at 75 after a rise, 25 after a fall and 50 otherwise; a delta of 100001
    // counts as no rise. The tint follows the temperature alone: 0.5 is tinted though rising, 20
    // is not though falling.
    struct Case
    {
        std::optional<double> temperature;
        double delta, y;
        bool tinted;
        const char* text;
    };
    // No reading: "N/A", never a number, and no cold tint.
    for (const Case& c : {Case{12, 100001, 50, false, "12.0°C"}, Case{12, 0, 50, false, "12.0°C"},
                          Case{0.5, 0.4, 75, true, "0.5°C"}, Case{20, -1.5, 25, false, "20.0°C"},
                          Case{-3, -0.1, 25, true, "-3.0°C"}, Case{std::nullopt, 100001, 50, false, "N/A"}}) {
        temperature = c.temperature;
        delta = c.delta;
        // The values read below describe the last paint, so painting has to come first.
        paint();
        const floaterView& v = *window.view();
        EXPECT_EQ(v.lastPaintTinted(), c.tinted) << c.text;
        EXPECT_EQ(v.temperatureText(), QString::fromUtf8(c.text));
        // y counts from the bottom edge to the text's bottom.
        EXPECT_DOUBLE_EQ(floaterView::kHeight - v.temperatureRect().bottom(), c.y) << c.delta;
        EXPECT_DOUBLE_EQ(v.temperatureRect().left(), 60);
    }
    // The name's right end stays 10 points left of 164, unless it is too long.
    EXPECT_NEAR(window.view()->nameRect().right(), 154, 0.01);
    Defaults::sharedInstance().setObject(QStringLiteral("A station with a very long name indeed, far too wide"),
                                         QStringLiteral("Location1"));
    paint();
    // The start of an overlong name is held at 0, instead of its end at 154.
    EXPECT_DOUBLE_EQ(window.view()->nameRect().left(), 0);
    Defaults::sharedInstance().setObject(QString(), QStringLiteral("Location1"));
    const QImage pictureOnly = paint();
    // Without a station name the temperature goes too, and only the picture is left.
    EXPECT_TRUE(window.view()->temperatureRect().isNull());
    EXPECT_GT(opaquePixels(pictureOnly), 1000);
}

class ScreenshotsFloater : public FloaterTest
{
};

TEST_F(ScreenshotsFloater, WindowAndEveryPicture)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    setFloaterOn(true);
    conditions = QStringLiteral("Partly cloudy");
    temperature = 14.2;
    delta = 0.6;
    window.showFloater();
    EXPECT_FALSE(Screenshots::saveWidget(window, QStringLiteral("floater")).isEmpty());

    // Every picture on a desktop-like background, day above night.
    const QStringList days{"sunny", "mostly sunny", "mostly cloudy", "cloudy", "very cloudy", "fog", "showers", "light rain",
                           "rain", "heavy rain", "light snow", "med snow", "heavy snow", "icy", "storm", "na"};
    const int cols = 8;
    // Sixteen names by day and by night fill 32 cells, eight columns by four rows.
    QImage sheet(cols * floaterView::kWidth, 4 * floaterView::kHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(70, 110, 150));
    QPainter p(&sheet);
    for (int i = 0; i < days.size(); ++i)
        for (int night = 0; night < 2; ++night) {
            const QString name = days[i] == "na" ? QStringLiteral("na.jpg")
                                                 : (night ? QStringLiteral("n ") : QString()) + days[i] + ".psd";
            // Each group of eight names takes two rows. Name 9, heavy rain, goes to column 1, in
            // row 2 by day and row 3 by night.
            const int row = (i / cols) * 2 + night;
            p.drawImage(QPoint((i % cols) * floaterView::kWidth, row * floaterView::kHeight),
                        floaterView::pictureNamed(name));
        }
    // The painter must finish with the sheet before the image is saved.
    p.end();
    EXPECT_FALSE(Screenshots::saveImage(sheet, QStringLiteral("floater-pictures")).isEmpty());
}
