// History graphs drawn from generated minutes: a day of temperature, two
// rain showers with a counter reset and a jump, the wind backing through
// north, and minutes without data. Pictures are checked by probing pixels.
#include <algorithm>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>

#include "GeneratedMinutes.h"
#include "history/BasicGraph.h"
#include "history/HistoryGraphDrawing.h"
#include "history/HistoryPosition.h"
#include "platform/Defaults.h"
#include "platform/Strings.h"
#include "store/MinuteSample.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"
#include "weather/DataSelector.h"

namespace {

// One point per minute: a one-day graph 26 + 1439 points wide.
constexpr int kW = 1465;
constexpr int kH = 433;
constexpr int64_t kMinutes = 3000;

double temperatureAt(int64_t k) { return 10 + 8 * std::cos(2 * M_PI * double(k) / 1440.0); }

// The newest minute is 12:00 on 15 June 2026; index 720 is midnight.
std::shared_ptr<GeneratedMinutes> fixture()
{
    auto m = std::make_shared<GeneratedMinutes>(kMinutes, QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    m->set(kSelTemperature, temperatureAt);
    m->set(kSelDewpoint, [](int64_t k) { return temperatureAt(k) - 4; });
    // Rain counter: 100 mm, a shower of 6 mm from 19:20 to 20:20 the day
    // before, 2 mm from 07:00 to 07:20, then the counter falls to 0 (a
    // reset) and later jumps by 60 mm (a misreading): neither adds rain.
    m->set(kSelRainTotal, [](int64_t k) {
        double c = 100;
        if (k <= 1000)
            c += 0.1 * double(std::min<int64_t>(1000 - k, 60));
        if (k <= 300)
            c += 0.1 * double(std::min<int64_t>(300 - k, 20));
        if (k <= 200)
            c -= 108;
        if (k <= 100)
            c += 60;
        return c;
    });
    // Wind from 350 degrees, backing to 10 degrees at index 700.
    m->set(kSelWindDirection, [](int64_t k) { return k > 700 ? 350.0 : 10.0; });
    m->set(kSelWindspeed, [](int64_t k) { return 5.0 + double(k % 60) / 10; });
    m->set(kSelWindGust, [](int64_t k) { return 12.0 + double(k % 60) / 10; });
    m->set(kSelSolarRadiation, [](int64_t) { return 0.0; });
    // No data at all from index 400 to 460; the station sent a "no reading"
    // mark as temperature from 200 to 220.
    m->setValidity(400, 460, SampleValidation::Empty);
    for (int selector : {kSelTemperature, kSelDewpoint, kSelRainTotal, kSelWindDirection, kSelWindspeed})
        m->setValue(selector, 400, 460, 0); // what an empty record holds
    m->setValue(kSelTemperature, 200, 220, -10000);
    return m;
}

double xOf(int64_t k) { return 26 + double(1439 - k); }
int qtY(double specY) { return int(std::lround(kH - specY)); }

bool isLine(const QColor& c) { return c.blue() > 200 && c.red() < 140 && c.green() < 140; }

// A line pixel within `r` pixels of (x, y).
bool lineNear(const QImage& img, double x, int y, int r = 2)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int px = int(std::lround(x)) + dx;
            const int py = y + dy;
            if (img.rect().contains(px, py) && isLine(img.pixelColor(px, py)))
                return true;
        }
    return false;
}

// No line pixel in the plot area of a column.
bool columnClear(const QImage& img, double x)
{
    const int px = int(std::lround(x));
    for (int y = 20; y <= kH - 13; ++y)
        if (isLine(img.pixelColor(px, y)))
            return false;
    return true;
}

// The first and last rows of line pixels in a column, (-1, -1) for none.
std::pair<int, int> lineRows(const QImage& img, int x)
{
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        if (isLine(img.pixelColor(x, y))) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

class FixedPosition : public HistoryPosition
{
public:
    FixedPosition(int64_t span, int64_t index) : m_span(span), m_index(index) {}
    int64_t spanMinutes() const override { return m_span; }
    int64_t scrollIndex() const override { return m_index; }

private:
    int64_t m_span;
    int64_t m_index;
};

} // namespace

class HistoryGraphTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        TestEnvironment::setTimeZone("Europe/London");
        Defaults::sharedInstance().setInteger(1, QStringLiteral("Scale"));
        Defaults::sharedInstance().setBool(false, QStringLiteral("GraphShadowsCB"));
    }

    QImage render(int selector, std::shared_ptr<HistoryGraphSource> source = fixture(), QSize size = {kW, kH})
    {
        graph.setSource(std::move(source));
        graph.setDataType(selector);
        graph.set_display_length();
        return graph.renderImage(size);
    }

    BasicGraph graph;
};

TEST_F(HistoryGraphTest, TemperatureLineFollowsTheDayAndLeavesGapsForMissingMinutes)
{
    const QImage img = render(kSelTemperature);
    // 2 to 18 degrees: the axis runs from 0 to 20, 20 points per degree.
    ASSERT_EQ(graph.lastDrawing()->limits().lower, 0);
    ASSERT_EQ(graph.lastDrawing()->limits().upper, 20);
    for (int64_t k : {5, 150, 360, 700, 720, 1000, 1300}) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(lineNear(img, xOf(k), qtY(temperatureAt(k) * 20 + 13)));
    }
    // Empty minutes and the "no reading" mark leave the columns empty: no
    // line at zero, none at the bottom, none anywhere.
    EXPECT_TRUE(columnClear(img, xOf(430)));
    EXPECT_TRUE(columnClear(img, xOf(210)));
    EXPECT_TRUE(lineNear(img, xOf(395), qtY(temperatureAt(395) * 20 + 13)));
    EXPECT_TRUE(lineNear(img, xOf(465), qtY(temperatureAt(465) * 20 + 13)));
}

TEST_F(HistoryGraphTest, QuantityTheStationLacksDrawsNoLine)
{
    auto minutes = fixture();
    minutes->removeQuantity(kSelSolarRadiation);
    const QImage img = render(kSelSolarRadiation, minutes);
    for (int64_t k = 1; k < 1439; k += 37)
        EXPECT_TRUE(columnClear(img, xOf(k))) << k;
    // The same graph of a station that has the sensor draws its zeros.
    const QImage withSensor = render(kSelSolarRadiation);
    EXPECT_TRUE(lineNear(withSensor, xOf(100), qtY(13)));
}

TEST_F(HistoryGraphTest, CumulativeRainRestartsAtMidnightAndIgnoresResetsAndJumps)
{
    const QImage img = render(kSelRainTotal);
    // The day's most is 6 mm: an axis of 0 to 10 mm, 40 points per mm.
    ASSERT_EQ(graph.lastDrawing()->limits().upper, 10);
    struct Probe
    {
        int64_t k;
        double mm;
    };
    const Probe probes[] = {
        {1100, 0}, // before the shower
        {970, 3},  // half-way through it
        {800, 6},  // after it, until midnight
        {600, 0},  // the new day
        {250, 2},  // after the morning's 2 mm
        {150, 2},  // the counter reset added nothing
        {50, 2},   // nor did the jump
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.k);
        EXPECT_TRUE(lineNear(img, xOf(p.k), qtY(p.mm * 40 + 13)));
    }
    EXPECT_TRUE(columnClear(img, xOf(430)));
}

// A day of 23 hours (clocks forward) and one of 25 (clocks back) in London:
// a shower late in the day counts until the real midnight and no longer.
TEST_F(HistoryGraphTest, CumulativeRainRestartsAtTheRealMidnightOfDaylightSavingDays)
{
    const struct
    {
        QDate day;  // of the clock change
        double before, after;  // mm shown at 23:30 and at 00:30 the next day
    } cases[] = {
        {QDate(2026, 3, 29), 3, 0},
        {QDate(2026, 10, 25), 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString().toStdString());
        const QDateTime newest(c.day.addDays(1), QTime(12, 0));
        const auto indexOf = [&](QTime t, int dayOffset) {
            return QDateTime(c.day.addDays(dayOffset), t).secsTo(newest) / 60;
        };
        // 3 mm from 22:00 to 22:30 on the day of the change.
        const int64_t showerStart = indexOf(QTime(22, 0), 0);
        const int64_t showerEnd = indexOf(QTime(22, 30), 0);
        auto minutes = std::make_shared<GeneratedMinutes>(kMinutes, newest);
        minutes->set(kSelRainTotal, [&](int64_t k) {
            return 100 + 0.1 * double(std::clamp<int64_t>(showerStart - k, 0, showerStart - showerEnd));
        });
        const QImage img = render(kSelRainTotal, minutes);
        const double perMm = (kH - 33) / graph.lastDrawing()->limits().upper;
        EXPECT_TRUE(lineNear(img, xOf(indexOf(QTime(23, 30), 0)), qtY(c.before * perMm + 13)));
        EXPECT_TRUE(lineNear(img, xOf(indexOf(QTime(0, 30), 1)), qtY(c.after * perMm + 13)));
    }
}

// Wind speed and gust share one scale: gusts far above the speed still fit
// under its top, on the graph of either.
TEST_F(HistoryGraphTest, WindSpeedAndGustShareAScaleThatFitsTheGusts)
{
    for (int selector : {kSelWindspeed, kSelWindGust}) {
        SCOPED_TRACE(selector);
        auto minutes = fixture();
        minutes->set(kSelWindspeed, [](int64_t k) { return 2.0 + double(k % 60) / 60; });
        minutes->set(kSelWindGust, [](int64_t k) { return k == 500 ? 37.0 : 4.0; });
        render(selector, minutes);
        EXPECT_EQ(graph.lastDrawing()->limits().lower, 0);
        EXPECT_GE(graph.lastDrawing()->limits().upper, 37);
    }
}

TEST_F(HistoryGraphTest, WindDirectionWrapsThroughNorthAtTheEdges)
{
    const QImage img = render(kSelWindDirection);
    // North at the top, 360 degrees at the bottom.
    const auto yOfDegrees = [](double d) { return qtY((d - 360) * (kH - 33) / -360.0 + 13); };
    EXPECT_TRUE(lineNear(img, xOf(300), yOfDegrees(10)));
    EXPECT_TRUE(lineNear(img, xOf(1000), yOfDegrees(350)));
    // At the change the line leaves through the top and comes back through
    // the bottom; it does not cross the plot.
    const double x = xOf(701);
    EXPECT_TRUE(lineNear(img, x, 21));
    EXPECT_TRUE(lineNear(img, x, kH - 14));
    for (int y = 60; y < kH - 60; y += 10)
        EXPECT_FALSE(lineNear(img, x, y, 1)) << y;
}

TEST_F(HistoryGraphTest, DrawingFollowsTheHistoryPosition)
{
    FixedPosition position(1439, 600);
    graph.setHistoryPosition(&position);
    const QImage img = render(kSelTemperature);
    EXPECT_EQ(graph.scrollIndex(), 600);
    // The right edge shows minute 600, the left edge minute 2039.
    EXPECT_TRUE(lineNear(img, kW - 2, qtY(temperatureAt(600) * 20 + 13)));
    EXPECT_TRUE(lineNear(img, 27, qtY(temperatureAt(2038) * 20 + 13)));
}

// Spans from the settings and positions from outside are held to what the
// minutes and the preferences allow; none of these divides by zero, loops
// without end or asks for memory without bound.
TEST_F(HistoryGraphTest, WildSpansAndPositionsAreHeldToTheirRanges)
{
    struct Case
    {
        QVariant scale;
        int64_t span, index;
        int64_t wantLength, wantIndex;
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        {0, 0, 0, 1439, 0},
        {-7, -5, -5, 1439, 0},
        {1000000, kMax, kMax, 71999, kMinutes - 1},
        {QStringLiteral("fifty"), 1439, -kMax, 1439, 0},
        {28, std::numeric_limits<int64_t>::min(), 2000, 40319, 2000},
        {51, 71999, 100, 71999, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale.toString().toStdString());
        Defaults::sharedInstance().setObject(c.scale, QStringLiteral("Scale"));
        graph.setHistoryPosition(nullptr);
        graph.setSource(fixture());
        graph.set_display_length();
        EXPECT_EQ(graph.displayLength(), c.wantLength);
        FixedPosition position(c.span, c.index);
        graph.setHistoryPosition(&position);
        const QImage img = graph.renderImage({300, 120});
        EXPECT_FALSE(img.isNull());
        EXPECT_EQ(graph.scrollIndex(), c.wantIndex);
        const int64_t days = HistoryGraphSettings::fromDefaults().scaleDays;
        EXPECT_TRUE(days >= 1 && days <= 50);
    }
    graph.setHistoryPosition(nullptr);
}

TEST_F(HistoryGraphTest, SampleStepBySpanAndUse)
{
    struct Case
    {
        int64_t length;
        int selector;
        bool web, highRes;
        int64_t step;
    };
    const Case cases[] = {
        {1439, kSelTemperature, false, false, 1},
        {10079, kSelTemperature, false, false, 40},
        {40319, kSelTemperature, false, false, 140},
        {71999, kSelTemperature, false, false, 240},
        {71999, kSelTemperature, false, true, 1},
        {71999, kSelTemperature, true, false, 1},
        {71999, kSelRainRate, false, false, 1},
        {2879, kSelTemperature, false, false, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryGraphDrawing::sampleStep(c.length, c.selector, c.web, c.highRes), c.step) << c.length;
}

TEST_F(HistoryGraphTest, TextColourContrastsWithTheBackground)
{
    struct Case
    {
        float r, g, b;
        QColor text;
    };
    const Case cases[] = {
        {1, 1, 1, Qt::black}, {0.8f, 0.8f, 0.8f, Qt::white}, {0.81f, 0, 0, Qt::black}, {0, 0, 0.9f, Qt::black},
        {0.2f, 0.3f, 0.4f, Qt::white},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryGraphDrawing::textColourFor(QColor::fromRgbF(c.r, c.g, c.b)), c.text);
}

TEST_F(HistoryGraphTest, KeyLabelsTitleAndLockedTemperatureAxes)
{
    auto labels = [&](int selector, int height) {
        render(selector, fixture(), {600, height});
        QStringList out;
        for (const auto& t : graph.lastDrawing()->texts())
            if (t.at.x() == 4)
                out << t.text;
        return out;
    };
    EXPECT_EQ(labels(kSelTemperature, 150), QStringList({"0", "4", "8", "12", "16", "20"}));
    EXPECT_EQ(labels(kSelTemperature, 300).size(), 11);
    bool titled = false;
    for (const auto& t : graph.lastDrawing()->texts())
        titled = titled || t.text == Strings::get(QStringLiteral("Temperature C"));
    EXPECT_TRUE(titled);
    // Dew point (-2 to 14) has its own axis until the two are locked.
    EXPECT_NE(labels(kSelDewpoint, 300), labels(kSelTemperature, 300));
    Defaults::sharedInstance().setBool(true, QStringLiteral("lockTempDew"));
    EXPECT_EQ(labels(kSelDewpoint, 300), labels(kSelTemperature, 300));
}

TEST_F(HistoryGraphTest, DayLabelsThinOutOnNarrowGraphs)
{
    auto dayLabels = [&](int days, int width) {
        Defaults::sharedInstance().setInteger(days, QStringLiteral("Scale"));
        render(kSelTemperature, fixture(), {width, 200});
        int n = 0;
        for (const auto& t : graph.lastDrawing()->texts())
            n += t.at.y() == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(dayLabels(28, 500), 7); // days 1, 5, 9 ... 25
    EXPECT_EQ(dayLabels(7, 30), 0);
    EXPECT_EQ(dayLabels(7, 800), 7);
}

// Hour labels on a wide one-day graph and date labels on a 50-day graph are
// left out where they would run into their neighbour.
TEST_F(HistoryGraphTest, TimeLabelsNeverRunTogether)
{
    struct Case
    {
        int days, width, timeUnits;
    };
    const Case cases[] = {{1, 1250, 0}, {1, 1250, 1}, {1, 690, 0}, {50, 900, 0}, {50, 1400, 0}, {28, 500, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.days << " days, " << c.width << " wide");
        Defaults::sharedInstance().setInteger(c.days, QStringLiteral("Scale"));
        Defaults::sharedInstance().setInteger(c.timeUnits, QStringLiteral("timeUnitsMenu"));
        render(kSelTemperature, fixture(), {c.width, 200});
        const HistoryGraphDrawing& d = *graph.lastDrawing();
        std::vector<std::pair<double, double>> spans;
        for (const auto& t : d.texts())
            if (t.at.y() == 0)
                spans.push_back({t.at.x(), t.at.x() + d.textWidth(t.text)});
        ASSERT_GE(spans.size(), 2u);
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i)
            EXPECT_LT(spans[i - 1].second, spans[i].first) << i;
        EXPECT_LE(spans.back().second, c.width);  // the newest label is not cut off
    }
}

// On a one-day graph the hour labels name round times, placed where those
// times fall, even when the newest sample is at an odd minute.
TEST_F(HistoryGraphTest, OneDayLabelsStandAtWholeHours)
{
    auto odd = std::make_shared<GeneratedMinutes>(kMinutes, QDateTime(QDate(2026, 6, 15), QTime(11, 42)));
    odd->set(kSelTemperature, temperatureAt);
    Defaults::sharedInstance().setInteger(1, QStringLiteral("Scale"));
    for (int timeUnits : {0, 1}) {
        Defaults::sharedInstance().setInteger(timeUnits, QStringLiteral("timeUnitsMenu"));
        render(kSelTemperature, odd, {1250, 200});
        const HistoryGraphDrawing& d = *graph.lastDrawing();
        std::vector<std::pair<double, QString>> labels;
        for (const auto& t : d.texts())
            if (t.at.y() == 0)
                labels.push_back({t.at.x(), t.text});
        ASSERT_GE(labels.size(), 6u) << timeUnits;
        const QRegularExpression round(QStringLiteral("^\\d{1,2}:00( [AP]M)?$"));
        for (const auto& [x, text] : labels)
            EXPECT_TRUE(round.match(text).hasMatch()) << text.toStdString();
        // The newest whole hour, 11:00, is 42 minutes left of the right end of the axis.
        const double spacing = (1250.0 - 26) / 24;
        const QString eleven = timeUnits == 1 ? QStringLiteral("11:00") : QStringLiteral("11:00 AM");
        const auto it = std::find_if(labels.begin(), labels.end(), [&](const auto& l) { return l.second == eleven; });
        ASSERT_NE(it, labels.end()) << timeUnits;
        const double tick = (24.0 - 42.0 / 60.0) * spacing;
        EXPECT_NEAR(it->first, timeUnits == 1 ? tick : tick - 18, 0.5);
    }
}

// A graph drawn on a picture (the vector path a printer takes: stroked
// lines) and on an image (the lines laid as spans of pixel columns) shows
// the same line: in every column the line reaches the same rows.
TEST_F(HistoryGraphTest, PixelColumnLinesMatchTheStrokedLines)
{
    Defaults::sharedInstance().setBool(true, QStringLiteral("GraphShadowsCB"));
    const struct
    {
        int selector;
        int days;
    } cases[] = {{kSelTemperature, 1}, {kSelWindDirection, 1}, {kSelRainTotal, 1}, {kSelTemperature, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector << ", " << c.days << " days");
        Defaults::sharedInstance().setInteger(c.days, QStringLiteral("Scale"));
        const QImage spans = render(c.selector);
        QPicture picture;
        {
            QPainter p(&picture);
            graph.drawRect(p, QRectF(0, 0, kW, kH));
        }
        QImage stroked(kW, kH, QImage::Format_ARGB32_Premultiplied);
        stroked.fill(Qt::white);
        {
            QPainter p(&stroked);
            picture.play(&p);
        }
        int differing = 0;
        for (int x = 28; x < kW - 2; ++x) {
            const auto a = lineRows(spans, x);
            const auto b = lineRows(stroked, x);
            if (a.first < 0 || b.first < 0) {
                differing += a.first != b.first ? 1 : 0;
                continue;
            }
            if (std::abs(a.first - b.first) > 2 || std::abs(a.second - b.second) > 2)
                ++differing;
        }
        // Antialiasing at a few column edges aside (one column in a hundred).
        EXPECT_LE(differing, (kW - 30) / 100);
    }
}

// At 50 days a column holds about 80 minutes; a one-minute spike or dip is
// drawn in its own column at its full height, also at twice the pixels.
TEST_F(HistoryGraphTest, OneMinuteSpikeIsDrawnInItsColumnAtFiftyDays)
{
    Defaults::sharedInstance().setInteger(50, QStringLiteral("Scale"));
    Defaults::sharedInstance().setBool(true, QStringLiteral("GraphShadowsCB"));
    constexpr int64_t kSpan = 71999;
    constexpr int kWidth = 900, kHeight = 300;
    const struct
    {
        int64_t index;
        double value;
        qreal dpr;
    } cases[] = {{30001, 30, 1}, {50017, -10, 1}, {777, 30, 2}, {40003, -10, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " at " << c.value << ", " << c.dpr << "x");
        auto minutes = std::make_shared<GeneratedMinutes>(kSpan + 10, QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        minutes->set(kSelTemperature, [](int64_t) { return 10.0; });
        minutes->setValue(kSelTemperature, c.index, c.index, c.value);
        graph.setSource(minutes);
        graph.setDataType(kSelTemperature);
        graph.set_display_length();
        const QImage img = graph.renderImage({kWidth, kHeight}, c.dpr);
        const HistoryGraphLimits l = graph.lastDrawing()->limits();
        const double x = 26 + (kWidth - 26) / double(kSpan) * double(kSpan - c.index);
        auto yAt = [&](double v) { return (kHeight - ((v - l.lower) * (kHeight - 33) / (l.upper - l.lower) + 13)); };
        const int column = int(std::floor(x * c.dpr));
        const auto rows = lineRows(img, column);
        ASSERT_GE(rows.first, 0);
        // The column reaches from the flat line to the spike's value.
        const double tip = yAt(c.value) * c.dpr;
        const double flat = yAt(10) * c.dpr;
        EXPECT_NEAR(c.value > 10 ? rows.first : rows.second, tip, 2 * c.dpr);
        EXPECT_NEAR(c.value > 10 ? rows.second : rows.first, flat, 2 * c.dpr);
        // Columns a few pixels away hold only the flat line.
        for (int dx : {-4, 4}) {
            const auto beside = lineRows(img, column + int(dx * c.dpr));
            EXPECT_NEAR(beside.first, flat, 2 * c.dpr) << dx;
            EXPECT_NEAR(beside.second, flat, 2 * c.dpr) << dx;
        }
    }
}

TEST_F(HistoryGraphTest, WebGraphOfALocationNotInUseShowsTheMessageAndNoKey)
{
    Defaults::sharedInstance().setBool(false, QStringLiteral("Location2InUse"));
    graph.setWebGraph(1);
    render(kSelTemperature);
    QStringList texts;
    for (const auto& t : graph.lastDrawing()->texts())
        texts << t.text;
    EXPECT_TRUE(texts.contains(Strings::get(QStringLiteral("This location not in use"))));
    EXPECT_FALSE(texts.contains(Strings::get(QStringLiteral("Temperature C"))));
    EXPECT_EQ(graph.scrollIndex(), 0);
}

TEST_F(HistoryGraphTest, JpegHasTheViewsSize)
{
    graph.resize(500, 200);
    graph.setSource(fixture());
    const QImage img = QImage::fromData(graph.getAsJPEG(), "JPG");
    EXPECT_EQ(img.size(), QSize(500, 200));
}

TEST(Screenshots, HistoryGraphs)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    TestEnvironment::setTimeZone("Europe/London");
    Defaults::sharedInstance().setInteger(1, QStringLiteral("Scale"));
    const struct
    {
        int selector;
        const char* name;
        int days;
    } shots[] = {
        {kSelTemperature, "HistoryGraph-Temperature", 1},
        {kSelRainTotal, "HistoryGraph-RainTotal", 1},
        {kSelWindDirection, "HistoryGraph-WindDirection", 1},
        {kSelWindspeed, "HistoryGraph-WindSpeed", 1},
        {kSelTemperature, "HistoryGraph-Temperature7Days", 7},
    };
    for (const auto& s : shots) {
        Defaults::sharedInstance().setInteger(s.days, QStringLiteral("Scale"));
        BasicGraph window;
        window.resize(900, 300);
        window.setSource(fixture());
        window.setDataType(s.selector);
        window.set_display_length();
        EXPECT_FALSE(Screenshots::saveWidget(window, QString::fromLatin1(s.name)).isEmpty());
    }
    // Fifty days of a daily swing with minute-to-minute noise and one
    // one-minute spike, with the gusts under the wind speed.
    Defaults::sharedInstance().setInteger(50, QStringLiteral("Scale"));
    auto fifty = std::make_shared<GeneratedMinutes>(72010, QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    fifty->set(kSelTemperature, [](int64_t k) {
        return temperatureAt(k) + 2 * std::sin(double(k) / 9000.0) + double((k * 7919) % 13) / 10.0
            + (k == 30000 ? 12 : 0);
    });
    fifty->set(kSelWindspeed, [](int64_t k) { return 8 + 6 * std::sin(double(k) / 3000.0) + double(k % 7); });
    fifty->set(kSelWindGust, [](int64_t k) { return 14 + 6 * std::sin(double(k) / 3000.0) + double(k % 11); });
    for (const auto& [selector, name] : {std::pair{kSelTemperature, "HistoryGraph-Temperature50Days"},
                                         std::pair{kSelWindspeed, "HistoryGraph-WindSpeed50Days"}}) {
        BasicGraph window;
        window.resize(900, 300);
        window.setSource(fifty);
        window.setDataType(selector);
        window.set_display_length();
        EXPECT_FALSE(Screenshots::saveWidget(window, QString::fromLatin1(name)).isEmpty());
    }
}
