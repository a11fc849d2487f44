// The bar thermometer: its widening scale, column colour, markers, and the
// scale arithmetic shared with the dials.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gauges/GaugeCanvas.h"
#include "gauges/GaugeScales.h"
#include "gauges/SLThermometer.h"
#include "PanelTestSupport.h"

namespace {

constexpr int kImageHeight = 260;
const QPointF kPoint(20, 30);

// Drawing can widen the scale and settle the markers inside t, so a second call on the same object
// continues from the first. The colours are read from the settings at each call. The white ground
// counts as neither red nor blue in the probes.
QImage draw(SLThermometer& t, double current, double actual)
{
    QImage image(150, kImageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    GaugeCanvas::beginYUp(painter, kImageHeight);
    t.Draw(painter, kPoint, current, actual, GaugeColours::fromSettings());
    return image;
}

// The pixel at a layout point (y up).
QColor at(const QImage& image, double x, double y)
{
    // Image rows count downward: layout y 30 is row 260 - 30 = 230. A y of 0 would fall just
    // outside the image.
    return image.pixelColor(int(x), int(kImageHeight - y));
}

SLThermometer make(int type, double top)
{
    return SLThermometer(QRectF(0, 0, 50, 200), 0.0, top, 0.0, QStringLiteral("Test"), 1.0, type);
}

} // namespace

using ThermometerTest = PanelTest;

TEST_F(ThermometerTest, ScaleWidensToFitAndLabelsFollowTheRange)
{
    struct Case {
        const char* name;
        int type;
        double top;
        double value;
        double bottomAfter, topAfter;
        QStringList someLabels;  // first, second, last
    } cases[] = {
        {"rain 2.5 on 0-1", 8, 1.0, 2.5, 0.0, 3.0, {"0.00", "0.30", "3.00"}},
        {"a top of 9 fitting 12", 9, 9.0, 12.0, 0.0, 20.0, {"0", "2", "20"}},
        {"-12 on 0-20", 1, 20.0, -12.0, -20.0, 20.0, {"-20", "-16", "20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SLThermometer t = make(c.type, c.top);
        // The widening happens while drawing, so the scale is read only afterwards.
        draw(t, c.value, c.value);
        EXPECT_DOUBLE_EQ(t.minVal(), c.bottomAfter);
        EXPECT_DOUBLE_EQ(t.maxVal(), c.topAfter);
        const QStringList labels = t.scaleLabels();
        // Eleven labels mark ten equal steps: -20 to 20 gives steps of 4, hence -16 as the second.
        // The size is asserted first because the list is indexed below.
        ASSERT_EQ(labels.size(), 11);
        EXPECT_EQ(labels.first(), c.someLabels[0]);
        EXPECT_EQ(labels.at(1), c.someLabels[1]);
        EXPECT_EQ(labels.last(), c.someLabels[2]);
    }
}

TEST_F(ThermometerTest, ColumnIsMercuryAboveFreezingAndBlueForAFreezingTarget)
{
    setSetting("temperatureUnitsMenu", 0);
    const double X = kPoint.x() + 20, Y = kPoint.y() + 20;

    SLThermometer warm = make(1, 20);
    const QImage atTwenty = draw(warm, 20.0, 20.0);
    EXPECT_TRUE(isRed(at(atTwenty, X, Y + warm.heightOf(20.0) / 2))) << at(atTwenty, X, Y + 80).name().toStdString();
    EXPECT_FALSE(isRed(at(atTwenty, X, Y + warm.heightOf(20.0) + 6)));  // nothing above the column

    // Still showing 5 on its way down to -0.1: the target decides.
    SLThermometer cold = make(1, 20);
    const QImage freezing = draw(cold, 5.0, -0.1);
    // The column's height follows the shown 5 while its colour follows the target, so the probe
    // sits at half the height of 5.
    EXPECT_TRUE(isBlue(at(freezing, X, Y + cold.heightOf(5.0) / 2)));

    SLThermometer humidity = make(9, 100);
    // The same two values on type 9 stay red: the freezing colour is not applied to it. 5 on a
    // scale of 100 makes a short column, so the probe is only 3 above its foot.
    EXPECT_TRUE(isRed(at(draw(humidity, 5.0, -0.1), X, Y + 3)));

    setSetting("blueThermometersCB", false);
    SLThermometer plain = make(1, 20);
    EXPECT_TRUE(isRed(at(draw(plain, 5.0, -0.1), X, Y + plain.heightOf(5.0) / 2)));
}

TEST_F(ThermometerTest, DayMarkersStandAtTheirScaleHeightsOnceTheBarSettles)
{
    SLThermometer t = make(1, 20);
    t.resetMinMax(5.0, 15.0);
    const double X = kPoint.x() + 20;
    const double base = kPoint.y() + 21;

    // Moving: no markers yet.
    QImage moving = draw(t, 8.0, 10.0);
    EXPECT_FALSE(isRed(at(moving, X - 12, base + t.heightOf(15.0))));

    QImage settled = draw(t, 10.0, 10.0);
    ASSERT_TRUE(t.enableMinMax());
    EXPECT_TRUE(isRed(at(settled, X - 12, base + t.heightOf(15.0))));
    EXPECT_TRUE(isBlue(at(settled, X - 12, base + t.heightOf(5.0))));
    // The column now ends at 10, yet its red does not reach 12 left of X, so the red found at 15
    // is the marker.
    EXPECT_FALSE(isRed(at(settled, X - 12, base + t.heightOf(10.0))));

    // The rain rate shows its markers from the first drawing.
    SLThermometer rain = make(7, 1);
    rain.resetMinMax(0.0, 0.5);
    // 0.0 is still short of 0.3, a state in which type 1 above showed no marker.
    QImage rainImage = draw(rain, 0.0, 0.3);
    EXPECT_TRUE(isRed(at(rainImage, X - 12, base + rain.heightOf(0.5))));
}

TEST_F(ThermometerTest, DailyRainBelowZeroIsDrawnAsZero)
{
    SLThermometer t = make(8, 1);
    draw(t, -1.0, -1.0);
    EXPECT_DOUBLE_EQ(t.minVal(), 0.0);  // the scale did not widen downward
}

TEST(GaugeScalesTest, WideningRefusesBadInputAndIsBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_DOUBLE_EQ(GaugeScales::widenThermometerTop(1.0, nan, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(GaugeScales::widenThermometerTop(1.0, inf, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(GaugeScales::widenThermometerTop(1.0, 5.0, 0.0), 1.0);  // a zero step never loops
    EXPECT_DOUBLE_EQ(GaugeScales::widenThermometerBottom(0.0, -inf, 1.0), 0.0);
    const double huge = GaugeScales::widenThermometerTop(10.0, 1e300, 1.0);
    EXPECT_LE(huge, GaugeScales::kScaleLimit + 10.0);
    EXPECT_GE(huge, GaugeScales::kScaleLimit);

    double bottom = 990, top = 1010;
    // 975 lies below 990, so the bottom goes down by eight steps of 2 to 974. The top rises by the
    // same 16 to 1026 although 1005 already fitted, which keeps the middle at 1000.
    GaugeScales::widenBarometer(bottom, top, 975.0, 1005.0, 2.0);
    EXPECT_DOUBLE_EQ(bottom, 974.0);
    EXPECT_DOUBLE_EQ(top, 1026.0);
    GaugeScales::widenBarometer(bottom, top, nan, inf, 2.0);
    EXPECT_DOUBLE_EQ(bottom, 974.0);
    // Both readings lie outside 974 to 1026, but a step of 0 leaves the scale alone.
    GaugeScales::widenBarometer(bottom, top, 0.0, 2000.0, 0.0);
    EXPECT_DOUBLE_EQ(top, 1026.0);
}

TEST(GaugeScalesTest, CloudBaseScaleNeverInvertsOrCloses)
{
    struct Case {
        double bottom, top, value, pointerMax, pointerMin;
        double bottomAfter, topAfter;
    } cases[] = {
        {0, -9600, 0, 0, 0, 0, 400},              // no data at all
        {2500, 3200, 2800, 3000, 2500, 1500, 3200},
        {2500, 2600, 2550, 2550, 2550, 2500, 2900},  // a narrow band high up
        {0, 400, std::nan(""), 0, 0, 0, 400},
    };
    for (const Case& c : cases) {
        double bottom = c.bottom, top = c.top;
        // Both ends are changed in place. In the first case a top below the bottom is replaced by
        // 0 to 400; in the third a band of 100 grows to 400 by raising the top alone.
        GaugeScales::fitCloudBase(bottom, top, c.value, c.pointerMax, c.pointerMin);
        EXPECT_DOUBLE_EQ(bottom, c.bottomAfter);
        EXPECT_DOUBLE_EQ(top, c.topAfter);
        EXPECT_GT(top, bottom);
    }
}
