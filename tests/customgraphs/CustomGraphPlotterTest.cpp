/*
 * Draws a CustomGraphView over generated samples and checks the result by pixels, by the texts
 * drawn and by the number of points, while a few tables test static functions directly. Samples
 * are numbered in minutes back from the source's current time, so index 0 is now. A test fills the
 * source, wraps it in an owner, sets up the view and draws it; a view's plotter is asked for its
 * texts or points after that. Heights are counted upwards from the bottom of the picture.
 */
#include "customgraphs/CustomGraphTestSupport.h"
#include "customgraphs/CustomGraphPlotter.h"
#include "customgraphs/CustomGraphPlotterRealTime.h"
#include "customgraphs/CustomGraphPlotterRealTimeAnchored.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

const QColor kBlue = QColor::fromRgbF(0, 0, 0.8f, 1);

class CustomGraphPlotterTest : public ::testing::Test
{
protected:
    // A fixed zone without daylight saving keeps clock times and day lengths the same on every
    // machine.
    void SetUp() override { TestEnvironment::setTimeZone("UTC"); }

    // A 840 x 480 view of one series (row 1, outside temperature) in blue,
    // 2 points wide, over the source.
    std::unique_ptr<CustomGraphView> makeView(FakeGraphOwner& owner, int64_t type, int64_t period, int64_t style)
    {
        auto v = std::make_unique<CustomGraphView>(QSizeF(840, 480));
        showOutside(*v, owner, type, period, kBlue);
        v->setDrawingStyle1(style);
        return v;
    }

    // Height of a temperature value in graph coordinates (bounds 0..20).
    static double yOf(double v) { return 36 + v * (480 - 60) / 20; }
};

} // namespace

// Type 0 over the last hour: 10 degrees everywhere except ten empty minutes.
// Plot area: 32 points of margin on each side, 776 wide, 60 minutes.
TEST_F(CustomGraphPlotterTest, RealTimeDrawsEachMinuteAtItsTimeAndLeavesEmptyMinutesBlank)
{
    FakeGraphSource source(200, QDateTime(QDate(2026, 6, 10), QTime(12, 0)));
    source.set(1, [](int64_t) { return 10.0; });
    // Samples 20 to 29 are the gap, so minute 25 lies in its middle, well away from the line on
    // either side.
    source.setValidity(20, 29, SampleValidation::Empty);
    FakeGraphOwner owner(&source);
    // Now is at the right edge: 0 minutes back gives 32 + 776 = 808, and 60 back gives 32. Minute
    // 10 is at about 679 and minute 40 at about 291, one on each side of the gap.
    const auto xOfMinute = [](int64_t back) { return 32 + 776.0 / 60 * double(60 - back); };

    struct Case
    {
        int64_t style;
        const char* what;
    };
    for (const Case& c : {Case{0, "solid"}, Case{1, "dashed"}, Case{2, "dotted"}, Case{3, "filled"}}) {
        SCOPED_TRACE(c.what);
        auto view = makeView(owner, 0, 0, c.style);
        const QImage image = renderView(*view);
        const double y = yOf(10);
        // Five points either side: a dash and its gap are five points each.
        EXPECT_TRUE(areaHas(image, xOfMinute(10) - 5, xOfMinute(10) + 5, y - 4, y + 4, kBlue))
            << "the value where it belongs";
        EXPECT_TRUE(areaHas(image, xOfMinute(40) - 5, xOfMinute(40) + 5, y - 4, y + 4, kBlue));
        EXPECT_FALSE(columnHas(image, xOfMinute(25), 40, 450, kBlue)) << "the empty minutes stay blank";
        EXPECT_FALSE(columnHas(image, xOfMinute(10), y + 8, 450, kBlue)) << "nothing above the value";

        // Along the line: a solid line is unbroken, dashes and dots leave gaps.
        // (A filled series is drawn at opacity 0.7, its line too.)
        const QColor lineColour = c.style == 3 ? QColor(77, 77, 219) : kBlue;
        // Columns 600 to 699 are roughly 16 to 8 minutes back, clear of the gap, so a solid line
        // has to cover all of them. With dashes and gaps of five points each, about half the 100
        // columns are blue, and asking for more than 20 of each leaves room for soft edges.
        int on = 0, off = 0;
        for (int x = 600; x < 700; ++x)
            (near(pixelAt(image, x, y), lineColour, 60) ? on : off)++;
        if (c.style == 1 || c.style == 2) {
            EXPECT_GT(on, 20);
            EXPECT_GT(off, 20);
        } else {
            EXPECT_EQ(off, 0);
        }
        // A filled area reaches down to the bottom of the plot in the
        // series colour at 0.7 over the white background.
        const bool filled = near(pixelAt(image, xOfMinute(10), 100), QColor(77, 77, 219));
        // Height 100 is far below the line at 246, so only a fill can colour it. The colour is 0.7
        // of the series plus 0.3 of white: 0.3 * 255 is about 77 for red and green, and 0.7 * 204
        // more makes 219 for blue.
        EXPECT_EQ(filled, c.style == 3);
        EXPECT_TRUE(source.readsBalanced());
    }
}

TEST_F(CustomGraphPlotterTest, RealTimeFollowsTheScrollPosition)
{
    // The value steps from 5 to 15 at minute 100 back; scrolled 70 minutes
    // back, the step sits 30 minutes from the right edge.
    FakeGraphSource source(400, QDateTime(QDate(2026, 6, 10), QTime(12, 0)));
    source.set(1, [](int64_t i) { return i < 100 ? 15.0 : 5.0; });
    FakeGraphOwner owner(&source);
    auto view = makeView(owner, 0, 0, 0);
    view->setScrollIndex(70);
    const QImage image = renderView(*view);
    const auto x = [](int64_t back) { return 32 + 776.0 / 60 * double(60 - back); };
    // The right edge is now 70 minutes back. Ten minutes from it is sample 80 with value 15, at
    // height 351, and fifty minutes from it is sample 120 with value 5, at height 141.
    EXPECT_TRUE(columnHas(image, x(10), yOf(15) - 4, yOf(15) + 4, kBlue));
    EXPECT_TRUE(columnHas(image, x(50), yOf(5) - 4, yOf(5) + 4, kBlue));
    EXPECT_FALSE(columnHas(image, x(50), yOf(15) - 4, yOf(15) + 4, kBlue));
}

TEST_F(CustomGraphPlotterTest, FiftySixDaysOfThreeQuantitiesDrawAtMostOnePointPerPixelColumn)
{
    FakeGraphSource source(80640 + 10, QDateTime(QDate(2026, 6, 10), QTime(12, 0)));
    source.set(1, [](int64_t i) { return 10 + 5 * std::sin(double(i) / 700); });
    source.set(2, [](int64_t i) { return 5 + 3 * std::sin(double(i) / 500); });
    source.set(12, [](int64_t i) { return double(i % 37); });
    FakeGraphOwner owner(&source);
    auto view = makeView(owner, 0, 9, 0);
    view->setSeries2(2);
    view->setSeries3(3);
    QImage image(840, 480, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    view->draw(p);
    p.end();
    auto* plotter = dynamic_cast<CustomGraphPlotterRealTime*>(view->getGraphPlotter());
    ASSERT_NE(plotter, nullptr);
    const double width = plotter->plotWidth();
    // 80640 samples over fewer than 840 columns are at least 96 per column, so they have to be
    // merged. The extra 1 allows a point on both edges of the plot, and the lower limit keeps the
    // merging from going too far.
    EXPECT_LE(double(plotter->lastPointCount()), width + 1);
    EXPECT_GT(double(plotter->lastPointCount()), width * 0.9) << "every column of the period holds its point";
}

// Type 4 over the current day at 12:00: samples from midnight up to now,
// an empty hour from 05:31 to 06:30, and nothing after now.
TEST_F(CustomGraphPlotterTest, AnchoredDayPlacesSamplesByClockTimeAndLeavesGapsAndTheFutureEmpty)
{
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
    FakeGraphSource source(2000, now);
    source.set(1, [](int64_t) { return 10.0; });
    // At 12:00, minute 720 of the day, sample i belongs to minute 720 - i. Samples 330 to 389 are
    // therefore minutes 390 down to 331, and minute 360 below is in the middle of the gap.
    source.setValidity(330, 389, SampleValidation::Empty);
    FakeGraphOwner owner(&source);
    const auto xOfMinuteOfDay = [](int64_t m) { return 32 + 776.0 / 1440 * double(m); };
    // The filled style is tested as well, since an area could close over the gap or run on past
    // now where a line would not.
    for (int64_t style : {0, 3}) {
        SCOPED_TRACE(style);
        auto view = makeView(owner, 4, 0, style);
        const QImage image = renderView(*view);
        const double y = yOf(10);
        EXPECT_TRUE(columnHas(image, xOfMinuteOfDay(600), y - 4, y + 4, kBlue));
        EXPECT_TRUE(columnHas(image, xOfMinuteOfDay(100), y - 4, y + 4, kBlue));
        EXPECT_FALSE(columnHas(image, xOfMinuteOfDay(360), 40, 450, kBlue)) << "the empty hour";
        EXPECT_FALSE(columnHas(image, xOfMinuteOfDay(1000), 40, 450, kBlue)) << "the rest of the day";
    }
}

TEST_F(CustomGraphPlotterTest, AnchoredRainTotalAccumulatesOverACounterResetAndSkipsAJump)
{
    // A counter rising 0.1 mm a minute from midnight, reset to 0 at 06:40,
    // with a 60 mm spike at 08:00 (a jump, not rain): at 10:00 the day has
    // seen 60 mm.
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
    FakeGraphSource source(2000, now);
    // Here m is the minute of the day. The counter reaches 39.9 before the reset at minute 400. At
    // minute 480 it reads 68 between neighbours of 7.9 and 8.1, so the spike is one sample up and
    // straight down again.
    source.set(8, [](int64_t i) {
        const int64_t m = 720 - i;
        if (m == 480)
            return 0.1 * (m - 400) + 60;
        return m < 400 ? 0.1 * double(m) : 0.1 * double(m - 400);
    });
    source.setBounds(8, 0, 100);
    FakeGraphOwner owner(&source);
    auto view = std::make_unique<CustomGraphView>(QSizeF(840, 480));
    view->setWindowController(&owner);
    view->setType(4);
    view->setPeriod(0);
    // Menu rows and the source's quantities are numbered separately: row 4 reads quantity 8.
    view->setSeries1(4);
    view->setSeriesColour(1, kBlue);
    view->setSeriesLineWidth(1, 2);
    const QImage image = renderView(*view);
    const double x = 32 + 776.0 / 1440 * 600;
    const double y = 37 + 60.0 * 420 / 100;
    // By minute 600 the day has 40 mm from before the reset and 20 mm after it, which puts the
    // line at height 289. Ignoring the reset would leave 20 mm, at height 121, and counting the
    // spike would add about 60 mm and run off the scale of 100.
    EXPECT_TRUE(columnHas(image, x, y - 4, y + 4, kBlue));
    EXPECT_FALSE(columnHas(image, x, y + 10, 450, kBlue));
}

TEST_F(CustomGraphPlotterTest, SampleStepsThinLongPeriods)
{
    struct Case
    {
        int64_t length;
        int selector;
        int64_t style;
        bool resizing;
        // The step in samples that each of the two plotters chooses for the same input.
        int64_t rolling, anchored;
    };
    // Resizing asks for coarser steps: 56 days (80640 minutes) go from 1 to 32 in the rolling
    // plotter and from 30 to 720 in the anchored one, while three days stay at 1. Some quantities
    // are thinned less, as a filled 56 days has step 8 for selector 1 but 1 for selector 12. Step
    // 1 over 56 days reads each sample, and the points are still limited to one per column, as
    // tested above.
    const Case cases[] = {
        {80640, 1, 0, false, 1, 30},   {80640, 1, 3, false, 8, 30},  {80640, 12, 3, false, 1, 30},
        {80640, 1, 0, true, 32, 720},  {10080, 1, 0, true, 4, 32},   {4320, 1, 0, true, 1, 1},
        {527040, 7, 0, false, 1, 2},   {44640, 7, 3, false, 1, 1},    {44640, 1, 3, false, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.selector << " " << c.style << " " << c.resizing);
        EXPECT_EQ(CustomGraphPlotterRealTime::sampleStep(c.length, c.selector, c.style, c.resizing), c.rolling);
        EXPECT_EQ(CustomGraphPlotterRealTimeAnchored::sampleStep(c.length, c.selector, c.style, c.resizing),
                  c.anchored);
    }
}

TEST_F(CustomGraphPlotterTest, AnchoredPeriodsStartAtTheLocalCalendar)
{
    struct Case
    {
        QDateTime now;
        int64_t row, length;
        QDate first;
        int64_t divisions;
    };
    // Rows 0 to 3 are day, week, month and year, divided into hours, days, days and months.
    // Midnight already belongs to the new period. Weeks start on Sunday, so Sunday the 13th and
    // Saturday the 19th share a first day. In the leap year 2028 February has 29 days and the year
    // 366. A row outside the menu gives length 0 and an invalid start.
    const Case cases[] = {
        {QDateTime(QDate(2026, 6, 10), QTime(0, 0)), 0, 1440, QDate(2026, 6, 10), 24},
        {QDateTime(QDate(2026, 12, 13), QTime(0, 30)), 1, 10080, QDate(2026, 12, 13), 7},  // a Sunday
        {QDateTime(QDate(2026, 12, 19), QTime(1, 0)), 1, 10080, QDate(2026, 12, 13), 7},
        {QDateTime(QDate(2028, 2, 3), QTime(0, 1)), 2, 29 * 1440, QDate(2028, 2, 1), 29},
        {QDateTime(QDate(2028, 1, 1), QTime(0, 0)), 3, 366 * 1440, QDate(2028, 1, 1), 12},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 7, 0, QDate(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        const auto a = CustomGraphPlotter::anchoredPeriod(c.row, c.now);
        EXPECT_EQ(a.length, c.length);
        EXPECT_EQ(a.first, c.first.isValid() ? c.first.startOfDay() : QDateTime());
        EXPECT_EQ(a.divisions, c.divisions);
    }
}

TEST_F(CustomGraphPlotterTest, ScaleColumnsAndLabelCountsFollowThePresentSeriesAndHeight)
{
    FakeGraphSource source(100, QDateTime(QDate(2026, 6, 10), QTime(12, 0)));
    FakeGraphOwner owner(&source);
    struct Case
    {
        int64_t s1, s2, s3;
        double height;
        std::vector<double> columns;
        size_t labels;
    };
    // Rows: 1 temperature, 2 dew point (one shared scale), 3 gust.
    const Case cases[] = {
        {1, 2, 3, 480, {4, 36, 68}, 33},
        {1, 0, 3, 480, {4, 36}, 22},
        {0, 0, 3, 199, {4}, 6},
        {0, 0, 3, 200, {4}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        CustomGraphView view(QSizeF(500, c.height)); // no second scale at 500 points
        view.setWindowController(&owner);
        view.setType(0);
        view.setSeries1(c.s1);
        view.setSeries2(c.s2);
        view.setSeries3(c.s3);
        QImage image(500, int(c.height), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        view.draw(p);
        p.end();
        std::set<double> columns;
        size_t labels = 0;
        for (const auto& t : view.getGraphPlotter()->drawnTexts()) {
            if (t.at.y() < 30 || t.at.x() > 100 || t.at.y() > c.height - 24)
                continue; // time labels, the key and the title
            columns.insert(t.at.x());
            ++labels;
        }
        // Each series present gets its own column, 32 points from the last, even where two share a
        // scale, and an unused series leaves no gap. A column has 11 labels from a height of 200
        // upwards and 6 below it, so three columns at 480 make 33.
        EXPECT_EQ(std::vector<double>(columns.begin(), columns.end()), c.columns);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(CustomGraphPlotterTest, TextAndKeyColoursStandOffTheBackground)
{
    struct Case
    {
        QColor background, series, text, key;
    };
    // A series colour too close to the background is shifted by 0.3 in each channel, darker on a
    // light background and lighter on a dark one: 0.9 on white becomes 0.6. One channel far enough
    // away is enough to keep it, as with red 0.6 against 0.85. The key does not simply follow the
    // text: on grey 0.7 the text is white, yet the key is darkened.
    const Case cases[] = {
        {Qt::white, QColor::fromRgbF(0.9f, 0.9f, 0.9f), Qt::black, QColor::fromRgbF(0.6f, 0.6f, 0.6f)},
        {QColor::fromRgbF(0.7f, 0.7f, 0.7f), QColor::fromRgbF(0.6f, 0.6f, 0.6f), Qt::white,
         QColor::fromRgbF(0.3f, 0.3f, 0.3f)},
        {QColor::fromRgbF(0.2f, 0.1f, 0.3f), QColor::fromRgbF(0.1f, 0.1f, 0.9f), Qt::white,
         QColor::fromRgbF(0.1f, 0.1f, 0.9f)},
        {QColor::fromRgbF(0.2f, 0.1f, 0.3f), QColor::fromRgbF(0.1f, 0.2f, 0.2f), Qt::white,
         QColor::fromRgbF(0.4f, 0.5f, 0.5f)},
        {QColor::fromRgbF(0.85f, 0.85f, 0.85f), QColor::fromRgbF(0.6f, 0.85f, 0.85f), Qt::black,
         QColor::fromRgbF(0.6f, 0.85f, 0.85f)},
        {Qt::yellow, QColor::fromRgbF(0.1f, 0.1f, 0.1f), Qt::black, QColor::fromRgbF(0.1f, 0.1f, 0.1f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background.name().toStdString());
        EXPECT_EQ(CustomGraphView::textColourFor(c.background), c.text);
        EXPECT_TRUE(near(CustomGraphView::keyTextColourFor(c.series, c.background), c.key, 2));
    }
}

TEST_F(CustomGraphPlotterTest, EveryStatisticsTypeHasItsOwnPlotterOfItsKind)
{
    FakeGraphSource source(100, QDateTime(QDate(2026, 6, 10), QTime(12, 0)));
    source.set(1, [](int64_t) { return 10.0; });
    FakeGraphOwner owner(&source);
    for (int64_t type : {1, 2, 3, 5, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE(type);
        auto view = makeView(owner, type, 0, 0);
        renderView(*view);
        bool notAvailable = false;
        for (const auto& t : view->getGraphPlotter()->drawnTexts())
            notAvailable = notAvailable || t.text == QStringLiteral("Not available");
        EXPECT_FALSE(notAvailable);
        EXPECT_EQ(view->getGraphPlotter()->isBar(), type >= 8);
        // These counts go with the limits of the period in a definition, 0 to 9 for rolling types
        // and 0 to 3 for anchored ones.
        EXPECT_EQ(view->getGraphPlotter()->setupPeriodMenu().size(), type <= 3 ? 10 : 4);
    }
}

TEST_F(CustomGraphPlotterTest, PicturesAreFittedCentredAndBounded)
{
    QImage square(100, 100, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::red);
    // The square already has the full height, so it keeps its size and covers columns 50 to 149,
    // with 50 transparent columns on each side.
    const QImage wide = CustomGraphView::scaleImage(square, QSize(200, 100));
    ASSERT_EQ(wide.size(), QSize(200, 100));
    EXPECT_EQ(wide.pixelColor(100, 50), QColor(Qt::red));
    EXPECT_EQ(wide.pixelColor(10, 50).alpha(), 0) << "centred: the sides stay transparent";
    // Equal cache keys mean the same image data, so a picture that already fits is returned
    // without being redrawn.
    EXPECT_EQ(CustomGraphView::scaleImage(square, QSize(100, 100)).cacheKey(), square.cacheKey());
    EXPECT_TRUE(CustomGraphView::scaleImage(QImage(), QSize(10, 10)).isNull());

    CustomGraphView view(QSizeF(314, 232));
    struct Case
    {
        int64_t w, h;
        bool picture;
    };
    for (const Case& c : {Case{1, 1, true}, Case{4096, 100, true}, Case{0, 100, false}, Case{100, -1, false},
                          Case{4097, 100, false}, Case{100, 1LL << 40, false}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Despite the method's name, a call with a size returns a PNG, and the one without a size
        // returns a JPEG at the view's own size. A side outside 1 to 4096 gives no data. 1LL << 40
        // has to be refused before it is narrowed to int.
        const QByteArray png = view.getAsJpeg(c.w, c.h);
        EXPECT_EQ(!png.isEmpty(), c.picture);
        if (c.picture) {
            QImage decoded;
            ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
            EXPECT_EQ(decoded.size(), QSize(int(c.w), int(c.h)));
        }
    }
    QImage jpeg;
    ASSERT_TRUE(jpeg.loadFromData(view.getAsJpeg(), "JPEG"));
    EXPECT_EQ(jpeg.size(), QSize(314, 232));
}
