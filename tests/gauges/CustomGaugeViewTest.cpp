#include "CustomGaugeTestSupport.h"

#include "gauges/CustomGaugeArtwork.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QPainter>

#include <limits>

namespace {

// A temperature gauge (channel 0, type 1) whose display range is 0-40.
class CustomGaugeViewTest : public GaugeFixture
{
protected:
    CustomGaugeView& temperatureGauge(double value, bool web = false)
    {
        owner.types[0] = 1;
        owner.values[0] = value;
        owner.ranges[1] = {0, 40};
        CustomGaugeView& view = makeView(web);
        view.setGlassOpacity(0);
        view.setBaseType(6);  // cream: red pointers stand out
        timers.advance(0.15);  // the first tick
        return view;
    }

    std::vector<double> tickTimes(int channel = 0) const
    {
        std::vector<double> out;
        for (const auto& r : owner.reads)
            if (r.channel == channel)
                out.push_back(r.time - 1000.0);
        return out;
    }
};

} // namespace

TEST_F(CustomGaugeViewTest, AValueOnA0To40DialGivesItsAngleAndLabel)
{
    CustomGaugeView& view = temperatureGauge(10);
    EXPECT_EQ(view.minNumberValue(), 0);
    EXPECT_EQ(view.maxNumberValue(), 40);
    EXPECT_EQ(view.drawTypeValue(), 0);
    EXPECT_DOUBLE_EQ(view.targetAngle(1), 67.5);
    EXPECT_EQ(view.labelText(1), "10.0");

    owner.values[0] = 55;
    timers.advance(2.5);
    EXPECT_DOUBLE_EQ(view.targetAngle(1), -135);
    EXPECT_EQ(view.labelText(1), "40.0");
}

// A channel without a reading is labelled "N/A", not 0.0, has no pointer
// (none resting at 0 in the picture either) and does not pull the day's low
// to 0; it gets its number and pointer back with the reading.
TEST_F(CustomGaugeViewTest, AChannelWithoutAReadingIsNotAvailable)
{
    owner.missing.insert(0);
    owner.stats = {{1, 26}, {2, 8}};
    CustomGaugeView& view = temperatureGauge(10);
    view.setAuxPointer3(CustomGaugeView::kDailyLow);
    timers.advance(2.5);
    EXPECT_EQ(view.labelText(1), "N/A");
    EXPECT_FALSE(view.pointerVisible(1));
    EXPECT_EQ(view.labelText(4), "Lo 8.0");
    finishAnimations(view);
    const QImage missing = QImage::fromData(view.getAsPNG(), "PNG");
    EXPECT_FALSE(redNear(missing, dialPoint(300, 135, 110)));  // where 0 lies
    owner.missing.clear();
    timers.advance(2.5);
    EXPECT_EQ(view.labelText(1), "10.0");
    EXPECT_TRUE(view.pointerVisible(1));
    finishAnimations(view);
    EXPECT_TRUE(redNear(QImage::fromData(view.getAsPNG(), "PNG"), dialPoint(300, 67.5, 110)));
    owner.missing.insert(0);
    timers.advance(2.5);
    EXPECT_EQ(view.labelText(1), "N/A");
    EXPECT_FALSE(view.pointerVisible(1));
}

TEST_F(CustomGaugeViewTest, ThePictureShowsThePointerTipWhereTheAngleSays)
{
    CustomGaugeView& view = temperatureGauge(10);
    finishAnimations(view);
    const QImage png = QImage::fromData(view.getAsPNG(), "PNG");
    ASSERT_EQ(png.size(), QSize(300, 300));
    // The tip lies 32 points inside the rim; probe just inside it.
    EXPECT_TRUE(redNear(png, dialPoint(300, 67.5, 110)));
    EXPECT_TRUE(redNear(png, dialPoint(300, 67.5, 60)));
    EXPECT_FALSE(redNear(png, dialPoint(300, -67.5, 110), 4));
    EXPECT_FALSE(redNear(png, dialPoint(300, 0, 110), 4));

    // The same painting at any size.
    const QImage big = QImage::fromData(view.getAsPNGSize(QSize(600, 600)), "PNG");
    ASSERT_EQ(big.size(), QSize(600, 600));
    EXPECT_TRUE(redNear(big, dialPoint(600, 67.5, 220)));
}

TEST_F(CustomGaugeViewTest, APictureTakenMidAnimationShowsThePointerBetweenItsAngles)
{
    CustomGaugeView& view = temperatureGauge(10);
    finishAnimations(view);
    owner.values[0] = 30;  // 67.5 -> -67.5
    timers.advance(2.5);
    QVariantAnimation* turn = view.rotation(1);
    ASSERT_NE(turn, nullptr);
    turn->pause();
    turn->setCurrentTime(turn->duration() / 2);  // half way (ease in and out): straight up
    EXPECT_NEAR(view.displayedAngle(1), 0.0, 0.5);
    const QImage png = QImage::fromData(view.getAsPNG(), "PNG");
    EXPECT_TRUE(redNear(png, dialPoint(300, 0, 110)));
    EXPECT_FALSE(redNear(png, dialPoint(300, 67.5, 110), 4));
    EXPECT_FALSE(redNear(png, dialPoint(300, -67.5, 110), 4));
}

TEST_F(CustomGaugeViewTest, UpdateCadence)
{
    struct Case
    {
        const char* name;
        int type;
        bool web;
        std::vector<double> ticks;  // seconds after the first tick
    };
    const Case cases[] = {
        {"temperature", 1, false, {0, 2.5, 5, 7.5, 32.5, 57.5}},
        {"wind speed", 5, false, {0, 2.5, 5, 7.5, 10, 12.5}},
        {"temperature, web twin", 1, true, {0, 12, 24, 36, 61, 86}},
        {"wind speed, web twin", 5, true, {0, 12, 24, 36, 48, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.reads.clear();
        owner.types[0] = c.type;
        clock.set(1000.0);
        CustomGaugeView& view = makeView(c.web);
        timers.advanceTo(1000.0 + 0.1 + c.ticks.back() + 0.01);
        std::vector<double> seen = tickTimes();
        ASSERT_GE(seen.size(), c.ticks.size());
        seen.resize(c.ticks.size());
        for (size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_NEAR(seen[i], 0.1 + c.ticks[i], 1e-9) << "tick " << i;
        view.kill();
    }
}

TEST_F(CustomGaugeViewTest, UnchangedValuesRedrawFullyEvery21stTick)
{
    owner.types[0] = 5;  // a fast kind ticks every 2.5 s
    makeView();
    timers.advance(0.15);
    EXPECT_EQ(owner.rangeQueries, 1);  // the first tick is a full update
    timers.advance(2.5 * 20);
    EXPECT_EQ(owner.rangeQueries, 1);
    timers.advance(2.5);  // the 21st tick after it
    EXPECT_EQ(owner.rangeQueries, 2);
    owner.values[0] = 3;  // a changed value: a full update at once
    timers.advance(2.5);
    EXPECT_EQ(owner.rangeQueries, 3);
}

TEST_F(CustomGaugeViewTest, LabelsOfDailyStatisticsAndUnits)
{
    owner.types = {{0, 1}, {1, 4}, {2, 10}};
    owner.values = {{0, 20}, {1, 29.921}, {2, 0.26}};
    owner.stats = {{1, 18}, {2, 21}, {3, 19.5}};  // a high below and a low above the value now
    CustomGaugeView& view = makeView();
    view.setAuxPointer1(CustomGaugeView::kDailyAverage);
    view.setAuxPointer2(CustomGaugeView::kDailyHigh);
    view.setAuxPointer3(CustomGaugeView::kDailyLow);
    timers.advance(1);
    EXPECT_EQ(view.labelText(2), "Av 19.5");
    EXPECT_EQ(view.labelText(3), "Hi 20.0");
    EXPECT_EQ(view.labelText(4), "Lo 20.0");

    struct Case
    {
        int channel, selector, units;
        const char* label;
    };
    const Case cases[] = {
        {1, 4, 1, "29.92"}, {1, 4, 0, "29.9"},  // pressure in inHg, in mb
        {2, 8, 1, "0.26"}, {2, 8, 0, "0.3"},    // daily rain in inches, in mm
    };
    for (const Case& c : cases) {
        owner.units[c.selector] = c.units;
        view.setChannel(c.channel);
        view.doForcedUpdate();  // as after a change of units
        timers.advance(1);
        EXPECT_EQ(view.labelText(1), c.label) << c.channel << " units " << c.units;
    }
}

// The day's rain is the store's in the user's units: 12.7 mm is 0.50 in,
// not 12.70 nor 0.02. A day without a reading of the rain counter has no
// rain: "N/A" and no pointer, for the main value and the day's figure alike.
TEST_F(CustomGaugeViewTest, RainPerDayShowsTheDaysRainInTheChosenUnits)
{
    class RainOwner : public FakeGaugeOwner
    {
    public:
        bool read = true;
        bool inches() const { return units.value(8) == 1; }
        std::optional<double> dailyRainConverted() const override
        {
            return read ? std::optional<double>(inches() ? 0.5 : 12.7) : std::nullopt;
        }
    } rainOwner;
    CustomGaugeView& view = makeView(false, QSize(300, 300), &rainOwner);
    view.setChannel(CustomGaugeView::kRainPerDay);
    view.setAuxPointer1(CustomGaugeView::kDailyAverage);
    const struct
    {
        int units;
        bool read;
        const char* label;
    } cases[] = {{1, true, "0.50"}, {0, true, "12.7"}, {0, false, "N/A"}, {1, false, "N/A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << " read " << c.read);
        rainOwner.units[8] = c.units;
        rainOwner.read = c.read;
        view.doForcedUpdate();
        timers.advance(1);
        EXPECT_EQ(view.labelText(1), c.label);
        EXPECT_EQ(view.pointerVisible(1), c.read);
        EXPECT_EQ(view.labelText(2).endsWith(QStringLiteral("N/A")), !c.read) << view.labelText(2).toStdString();
    }
}

TEST_F(CustomGaugeViewTest, DirectionsTurnTheShortWayAcrossNorth)
{
    owner.types[0] = 7;
    owner.values[0] = 350;
    CustomGaugeView& view = makeView();
    CustomGaugeView& web = makeView(true);
    timers.advance(0.1);
    EXPECT_EQ(view.drawTypeValue(), 1);
    EXPECT_EQ(view.maxNumberValue(), 360);
    EXPECT_DOUBLE_EQ(view.targetAngle(1), 10);
    owner.values[0] = 10;
    timers.advance(12.05);
    EXPECT_DOUBLE_EQ(view.targetAngle(1), 350);
    EXPECT_DOUBLE_EQ(view.rotation(1)->endValue().toDouble(), -10);  // 20 degrees clockwise
    EXPECT_EQ(view.rotation(1)->duration(), 2000);
    EXPECT_DOUBLE_EQ(web.rotation(1)->endValue().toDouble(), 350);  // the long way, quickly
    EXPECT_EQ(web.rotation(1)->duration(), 100);
}

TEST_F(CustomGaugeViewTest, ManualRange)
{
    CustomGaugeView& view = temperatureGauge(0);  // today's range 0 to 0 fits anywhere
    // Empty and inverted ranges are refused; the range in use stays.
    EXPECT_FALSE(view.setManualMinMax(true, 0, 0));
    EXPECT_FALSE(view.setManualMinMax(true, 30, 10));
    EXPECT_FALSE(view.setManualMinMax(true, std::nan(""), 10));
    view.doForcedUpdate();
    EXPECT_EQ(view.maxNumberValue(), 40);
    EXPECT_TRUE(owner.rangeTexts.empty());

    owner.values[0] = 20;
    owner.stats = {{1, 25}, {2, 5}};

    EXPECT_TRUE(view.setManualMinMax(true, 0, 100));
    timers.advance(1);
    EXPECT_EQ(view.maxNumberValue(), 100);
    EXPECT_EQ(owner.rangeTexts.back(), true);

    // Today's high no longer fits: automatic range and the warning.
    EXPECT_FALSE(view.setManualMinMax(true, 0, 22));
    view.doForcedUpdate();
    EXPECT_EQ(view.maxNumberValue(), 40);
    EXPECT_TRUE(view.autoOverrideValue());
    EXPECT_EQ(owner.rangeTexts.back(), false);

    EXPECT_TRUE(view.setManualMinMax(false, 0, 0));
    timers.advance(1);
    EXPECT_EQ(view.maxNumberValue(), 40);
}

TEST_F(CustomGaugeViewTest, KillStopsEveryTimerAndCallback)
{
    CustomGaugeView& view = temperatureGauge(10);
    view.awakeFromNib();              // the 5-second kick
    view.setAuxPointer1(3);           // a transition (0.6 s) and a new update timer
    ASSERT_GT(timers.activeCount(), 1);
    view.kill();
    EXPECT_EQ(timers.activeCount(), 0);
    EXPECT_EQ(view.rotation(1), nullptr);
    const size_t reads = owner.reads.size();
    timers.advance(100);
    view.doUpdate();
    view.setTitle("after");
    EXPECT_EQ(owner.reads.size(), reads);
    EXPECT_EQ(view.titleText(), "Title");
    EXPECT_EQ(timers.activeCount(), 0);
}

TEST_F(CustomGaugeViewTest, TransitionsOnlyBetweenKinds)
{
    CustomGaugeView& view = temperatureGauge(10);
    view.setAuxPointer1(CustomGaugeView::kDailyAverage);
    timers.advance(1);
    view.setAuxPointer1(CustomGaugeView::kDailyHigh);  // both from the statistics: no transition
    EXPECT_TRUE(view.scaleVisible());
    view.setAuxPointer1(2);  // a channel: hidden for 0.6 s
    EXPECT_FALSE(view.scaleVisible());
    EXPECT_FALSE(view.pointerVisible(1));
    timers.advance(0.6);
    EXPECT_TRUE(view.scaleVisible());
    EXPECT_TRUE(view.pointerVisible(1));
    EXPECT_TRUE(view.pointerVisible(2));
    view.setAuxPointer1(CustomGaugeView::kNotUsed);
    EXPECT_FALSE(view.pointerVisible(2));
}

TEST_F(CustomGaugeViewTest, SettersChangeTheirOwnItem)
{
    CustomGaugeView& view = temperatureGauge(10);
    view.setPtrWidth(5, 2);
    EXPECT_DOUBLE_EQ(view.pointerHalfWidth(3), 4);
    view.setPtrWidth(5, 0);
    EXPECT_DOUBLE_EQ(view.pointerHalfWidth(1), 5);
    view.setColour(Qt::blue, 3);
    EXPECT_EQ(view.numeralColour(), QColor(Qt::blue));
    EXPECT_EQ(view.pointerColour(4), QColor(Qt::red));
    view.setColour(Qt::green, 6);
    EXPECT_EQ(view.pointerColour(4), QColor(Qt::green));
    view.setBaseType(99);  // unknown codes change nothing
    EXPECT_EQ(view.baseName(), "CreamRadialBase1_600.png");
}

TEST_F(CustomGaugeViewTest, TheScaleIsDrawnOnlyForANewRange)
{
    CustomGaugeView& view = temperatureGauge(10);
    (void)view.getCurrentFrame();
    const int draws = view.scaleDrawCount();
    owner.values[0] = 12;
    timers.advance(2.5);
    (void)view.getCurrentFrame();
    EXPECT_EQ(view.scaleDrawCount(), draws);
    owner.ranges[1] = {-10, 40};
    owner.values[0] = 13;
    timers.advance(2.5);
    (void)view.getCurrentFrame();
    EXPECT_EQ(view.scaleDrawCount(), draws + 1);
}

TEST_F(CustomGaugeViewTest, WindRose)
{
    owner.dailyWindRunValue = 42;
    owner.windRun.windrun_buckets[90] = 3.0;
    owner.windRun.windrun_buckets[100] = 1.5;
    owner.windRun.windrun_max = 3.0;
    CustomGaugeView& view = makeView();
    view.setGlassOpacity(0);
    view.setBaseType(6);
    view.setAuxPointer3(CustomGaugeView::kDailyHigh);
    view.setChannel(CustomGaugeView::kWindRose);
    timers.advance(1);
    EXPECT_EQ(view.mainTypeValue(), CustomGaugeView::kWindRoseType);
    EXPECT_DOUBLE_EQ(view.targetAngle(1), 360);  // the rose itself does not turn
    EXPECT_EQ(view.labelText(1), "Scale 3.0");
    EXPECT_EQ(view.labelText(4), "Day 42.0");
    finishAnimations(view);
    const QImage picture = view.getCurrentFrame();
    // The longest spoke (east) reaches a third of the height.
    EXPECT_TRUE(redNear(picture, QPointF(150 + 95, 150)));
    EXPECT_FALSE(redNear(picture, QPointF(150 - 95, 150), 3));

    // A day with no more than 0.1 km of wind run in any degree: no spokes.
    owner.windRun = WindRunData{};
    owner.windRun.windrun_max = 0.1;
    view.doForcedUpdate();
    finishAnimations(view);
    EXPECT_FALSE(redNear(view.getCurrentFrame(), QPointF(150 + 95, 150), 3));

    // A day without a wind reading has no wind run to show.
    owner.dailyWindRunValue = std::numeric_limits<double>::quiet_NaN();
    view.doForcedUpdate();
    EXPECT_EQ(view.labelText(4), "N/A");
}

// Pictures of every base style and glass at 600x600 for scripts/screenshots.sh.
TEST(Screenshots, CustomGaugeBasesAndGlass)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    FakeClock clock(1000);
    Clock::setCurrent(&clock);
    GaugeTimers timers(clock);
    TimeBaseManager::sharedInstance().setTimerFactory(timers.factory());
    FakeGaugeOwner owner;
    owner.types = {{0, 1}, {1, 1}};
    owner.values = {{0, 21.4}, {1, 12}};
    owner.ranges[1] = {-10, 40};
    owner.stats = {{1, 26}, {2, 8}, {3, 15}};
    {
        CustomGaugeView view;
        view.resize(600, 600);
        view.setController(&owner);
        view.initView();
        view.setTitle("Outside");
        view.setAuxPointer1(CustomGaugeView::kDailyHigh);
        view.setAuxPointer2(CustomGaugeView::kDailyLow);
        view.setAuxPointer3Bug(1);
        view.setAuxPointer3(1);
        view.setColour(QColor(40, 90, 220), 1);
        view.setColour(QColor(0, 150, 80), 2);
        view.setColour(QColor(255, 150, 0), 6);
        timers.advance(1);
        for (int n = 1; n <= 4; ++n)
            if (QVariantAnimation* a = view.rotation(n)) {
                a->pause();
                a->setCurrentTime(a->duration());
            }
        const QStringList bases = CustomGaugeArtwork::baseNames();
        for (int code = 0; code < bases.size(); ++code) {
            view.setBaseType(code);
            const bool dark = code == 0 || code == 1 || code == 5;
            view.setColour(dark ? Qt::white : Qt::black, 3);
            view.setColour(dark ? Qt::white : Qt::black, 5);
            view.setGlassType(code % 3);
            view.setGlassOpacity(0.3);
            const QString name = "CustomGauge-" + QString(bases[code]).remove("1_600.png");
            EXPECT_FALSE(Screenshots::saveImage(view.renderImage(QSize(600, 600)), name).isEmpty());
        }
        // The main channel without a reading: its label says so.
        owner.missing.insert(0);
        view.setBaseType(6);
        view.setColour(Qt::black, 3);
        view.setColour(Qt::black, 5);
        timers.advance(2.5);
        EXPECT_FALSE(Screenshots::saveImage(view.renderImage(QSize(600, 600)), "CustomGauge-NoReading").isEmpty());
        owner.missing.clear();
        // The glass pictures alone, full strength, over a dark ground.
        const QStringList glass = CustomGaugeArtwork::glassNames();
        for (const QString& g : glass) {
            QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(30, 40, 60));
            QPainter p(&image);
            CustomGaugeArtwork::paintGlass(p, QRectF(0, 0, 600, 600), g);
            p.end();
            EXPECT_FALSE(Screenshots::saveImage(image, "CustomGauge-" + QString(g).remove("_600.png")).isEmpty());
        }
    }
    TimeBaseManager::sharedInstance().setTimerFactory(nullptr);
    Clock::setCurrent(nullptr);
}
