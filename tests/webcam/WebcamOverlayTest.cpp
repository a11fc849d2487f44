/*
 * Checks the webcam overlay's texts and positions, and the rules for when the webcam counts as
 * dark. For the overlay, record() lays the texts out and paints them on a device whose engine
 * stores text instead of pixels, checks the black and white pairs, and returns the black texts
 * with y counted from the bottom. The missing-value test reads the weather lines without painting.
 * The night tests call WebcamNight with fixed times, and those that follow its flags feed one
 * object successive times, because its log lines depend on what it decided before.
 */
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

#include "webcam/WebcamNight.h"
#include "webcam/WebcamOverlay.h"

namespace {

// A paint device that records every text drawn on it, with its baseline
// position and font.
class RecordingDevice : public QPaintDevice
{
public:
    struct Drawn
    {
        QString text;
        // In device coordinates, with y growing downwards; blackTexts() turns it round.
        QPointF baseline;
        QFont font;
        QColor colour;
    };

    RecordingDevice(int w, int h) : m_w(w), m_h(h), m_engine(this) {}
    // Qt asks for the engine through a const method but wants a pointer it can change, hence the
    // cast.
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }
    std::vector<Drawn> drawn;

    // The texts drawn in black (the first of each pair), with y counted
    // upwards from the bottom to the bottom of the line box.
    std::vector<std::pair<QString, QPoint>> blackTexts() const
    {
        std::vector<std::pair<QString, QPoint>> out;
        for (const Drawn& d : drawn) {
            if (d.colour != QColor(Qt::black))
                continue;
            // The baseline lies one descent above the bottom of the line box. On a device 480
            // high, a baseline at 469 with a descent of 3 gives 480 - 469 - 3 = 8.
            const int descent = QFontMetrics(d.font).descent();
            out.push_back({d.text, QPoint(int(d.baseline.x()), int(m_h - d.baseline.y() - descent))});
        }
        return out;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_w;
        case PdmHeight: return m_h;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 72;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this metric by the same scale, so returning the scale itself means a ratio of
        // exactly 1.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming all features keeps QPainter from emulating what an engine lacks, so the text
        // arrives as text items.
        explicit Engine(RecordingDevice* d) : QPaintEngine(AllFeatures), m_d(d) {}
        // A false here would make QPainter refuse to start, and nothing would be recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            // The pen is read only when it is marked as changed, so the last colour is kept for
            // the texts that follow.
            if (state.state() & DirtyPen)
                m_colour = state.pen().color();
        }
        // Pure virtual in QPaintEngine, so it must exist; pictures do not matter here.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            m_d->drawn.push_back({item.text(), p, item.font(), m_colour});
        }
        Type type() const override { return User; }

    private:
        RecordingDevice* m_d;
        QColor m_colour = Qt::black;  // the painter's first pen
    };
    int m_w, m_h;
    Engine m_engine;
};

std::vector<std::pair<QString, QPoint>> record(int w, int h, const OverlaySettings& s, const OverlayWeather& weather,
                                               int* fontPixels = nullptr)
{
    RecordingDevice device(w, h);
    const WebcamOverlay::Layout layout = WebcamOverlay::layout(w, h, s, weather, QStringLiteral("16 Jun 2024 14:00"));
    {
        // The painter has its own scope so that it has finished with the device before the
        // recorded texts are read.
        QPainter painter(&device);
        WebcamOverlay::draw(painter, h, layout);
    }
    // With nothing drawn, the caller's number is left as it was.
    if (fontPixels && !device.drawn.empty())
        *fontPixels = device.drawn.front().font.pixelSize();
    // Every text is drawn twice, the white copy one pixel left and down.
    EXPECT_EQ(device.drawn.size(), 2 * layout.texts.size());
    // The size check above does not stop the test, so the bound also keeps an odd number of texts
    // from being read past the end.
    for (size_t i = 0; i + 1 < device.drawn.size(); i += 2) {
        EXPECT_EQ(device.drawn[i + 1].colour, QColor(Qt::white));
        EXPECT_EQ(device.drawn[i + 1].baseline, device.drawn[i].baseline + QPointF(-1, 1));
    }
    return device.blackTexts();
}

} // namespace

TEST(WebcamOverlay, LinesStepDownToTheBaseWithTheDateOnTheLowestLine)
{
    OverlaySettings s;
    s.header = QStringLiteral("Roof camera");
    OverlayWeather weather;
    // In the order of the lines: temperature, dew point, humidity, pressure, average wind, gust,
    // direction, rain rate, daily rain, solar radiation.
    weather.values = {21.5, 12.25, 64, 1013.2, 8.5, 22, 270, 0, 1.2, 455};
    weather.hasSolar = true;

    int font = 0;
    auto texts = record(640, 480, s, weather, &font);
    EXPECT_EQ(font, 12);
    ASSERT_EQ(texts.size(), 12u);  // header, ten lines, date
    EXPECT_EQ(texts[0].first, QStringLiteral("Roof camera"));
    EXPECT_EQ(texts[0].second.y(), 480 - 18);
    for (int k = 0; k < 10; ++k) {
        // Steps of 14 from 134 end at 134 - 14 * 9 = 8, the height at which the date is expected
        // as well.
        EXPECT_EQ(texts[size_t(1 + k)].second, QPoint(10, 134 - 14 * k)) << k;
    }
    EXPECT_EQ(texts[1].first, QStringLiteral("Temperature:21.5"));
    EXPECT_EQ(texts[10].first, QStringLiteral("Solar Radiation: 455"));
    const auto& date = texts[11];
    EXPECT_EQ(date.second.y(), 8);
    // The width depends on the fonts installed, so the date is measured with the layout's own
    // font; it ends 2 pixels from the right edge.
    const QFontMetrics metrics(WebcamOverlay::layout(640, 480, s, weather, date.first).font);
    EXPECT_EQ(date.second.x(), 640 - (metrics.horizontalAdvance(date.first) + 2));

    // Without solar radiation the lines run from 120 down to 8.
    weather.hasSolar = false;
    // One line fewer lowers the top by one step, 134 to 120, and leaves the base at 8.
    texts = record(640, 480, s, weather);
    ASSERT_EQ(texts.size(), 11u);
    EXPECT_EQ(texts[1].second, QPoint(10, 120));
    EXPECT_EQ(texts[9].second, QPoint(10, 8));

    // 320 x 240: 9 pixels, the header at 240 - 15.
    texts = record(320, 240, s, weather, &font);
    EXPECT_EQ(font, 9);
    EXPECT_EQ(texts[0].second.y(), 225);
    // Nine lines in steps of 11: the lowest is at 95 - 88 = 7.
    EXPECT_EQ(texts[9].second.y(), 95 - 8 * 11);
}

TEST(WebcamOverlay, ChangesCompassAndErrorTexts)
{
    OverlaySettings s;
    // Without header and date only the nine weather lines remain, so the indexes below start at
    // the temperature.
    s.header.clear();
    s.time = false;
    s.deltas = true;
    s.windUnits = 1;
    OverlayWeather weather;
    weather.values[0] = 5.0;
    weather.deltas[0] = -1.5;
    weather.compass = QStringLiteral("West North West");
    auto texts = record(1280, 960, s, weather);
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0].first, QStringLiteral("Temperature:5.0 (-1.5)"));
    // In this wind unit the direction line shows the compass text and carries no change, although
    // changes are switched on.
    EXPECT_EQ(texts[6].first, QStringLiteral("Wind Direction:West North West"));
    EXPECT_EQ(texts[8].second, QPoint(10, 16));

    // An error replaces everything with one centred text.
    s.sourceError = 3;
    texts = record(640, 480, s, weather);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].first, QStringLiteral("Couldn't Read Remote File"));
    // Half the height less 14, so 226 from the bottom.
    EXPECT_EQ(texts[0].second.y(), 240 - 14);
    // The source error is still set: being disabled takes precedence over it.
    s.disabled = true;
    EXPECT_EQ(WebcamOverlay::errorText(s), QStringLiteral("Webcam is disabled"));
    // Nothing while the window is being resized.
    s.resizing = true;
    // Resizing wins over both the error and the disabled state, which are still set.
    EXPECT_TRUE(WebcamOverlay::layout(640, 480, s, weather, QString()).texts.empty());
}

// With no station data every value reads "N/A", never 32.0 or 0 or North; a
// missing change alone leaves the value and marks the change.
TEST(WebcamOverlay, AMissingValueOrChangeIsShownAsNA)
{
    // NaN marks a missing number, since 0 is a valid reading.
    const double missing = std::numeric_limits<double>::quiet_NaN();
    OverlaySettings s;
    OverlayWeather weather;
    weather.values.fill(missing);
    weather.deltas.fill(missing);
    weather.hasSolar = true;
    const std::vector<QString> lines = WebcamOverlay::weatherLines(s, weather);
    const QString expected[] = {"Temperature:N/A", "Dew Point:N/A",   "Humidity:N/A",   "Pressure:N/A",
                                "Av. Wind Speed:N/A", "10 Min Gust:N/A", "Wind Direction:N/A", "Rain Rate:N/A",
                                "Daily Rain:N/A",  "Solar Radiation:N/A"};
    // Stops the test on a wrong count, before the loop could index past the expected texts.
    ASSERT_EQ(lines.size(), 10u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]);

    s.deltas = true;
    // Pressure is shown with two decimals, so 1024.006 rounds to 1024.01.
    weather.values[3] = 1024.006;
    EXPECT_EQ(WebcamOverlay::weatherLines(s, weather)[3], QStringLiteral("Pressure:1024.01 (N/A)"));
    EXPECT_EQ(WebcamOverlay::weatherLines(s, weather)[0], QStringLiteral("Temperature:N/A (N/A)"));
}

// ---------------------------------------------------------------------------
// Night

namespace {

// A named zone keeps the times independent of the machine's own zone.
QDateTime at(int day, int h, int m)
{
    return QDateTime(QDate(2024, 6, day), QTime(h, m), QTimeZone("Europe/London"));
}

} // namespace

TEST(WebcamNight, DarkFromAnHourAfterSunsetWithOneLogLine)
{
    WebcamNight night;
    QStringList log;
    // Sunset at 20:10 makes the plain night flag true at 20:11. The video flag follows an hour
    // later and strictly after it: 21:10 is still light, 21:11 is dark.
    const WebcamNight::SunTimes sun{at(16, 4, 40), at(16, 20, 10), WebcamNight::Sun::Normal};
    auto tick = [&](int h, int m) {
        night.process(at(16, h, m), sun, 2, true, [&](const QString& t) { log << t; });
    };
    tick(20, 11);
    EXPECT_TRUE(night.nightTime());
    EXPECT_FALSE(night.nightTimeForVideo());
    tick(21, 10);
    EXPECT_FALSE(night.nightTimeForVideo());
    tick(21, 11);
    EXPECT_TRUE(night.nightTimeForVideo());
    // A further tick in the dark must not log a second time.
    tick(21, 12);
    EXPECT_EQ(log, QStringList{QStringLiteral("Sun has set - disabling webcam for the night.")});

    // Switched off at night: re-enabled once.
    log.clear();
    // The false is the switch for disabling at night. The first call clears the video flag and
    // logs, the second finds nothing to change.
    night.process(at(16, 22, 0), sun, 2, false, [&](const QString& t) { log << t; });
    night.process(at(16, 22, 1), sun, 2, false, [&](const QString& t) { log << t; });
    EXPECT_FALSE(night.nightTimeForVideo());
    EXPECT_EQ(log, QStringList{QStringLiteral("Webcam re-enabled at night-time.")});

    // A failed or disabled webcam keeps its video flag; the plain flag moves.
    WebcamNight failed;
    failed.process(at(16, 23, 0), sun, 0, true, {});
    EXPECT_TRUE(failed.nightTime());
    EXPECT_FALSE(failed.nightTimeForVideo());
}

TEST(WebcamNight, LateSunsetDoesNotWrapRound)
{
    // Sunset 23:40 and sunrise 03:00: dark only from 00:00 to 02:00.
    const WebcamNight::SunTimes sun{at(16, 3, 0), at(16, 23, 40), WebcamNight::Sun::Normal};
    struct Case
    {
        int h, m;
        bool dark;
    };
    // 02:00, exactly an hour before sunrise, already counts as light. After 23:40 the added hour
    // runs past midnight, so the rest of that evening stays light instead of wrapping to 00:40.
    const Case cases[] = {{0, 0, true},  {1, 59, true},  {2, 0, false}, {2, 1, false}, {12, 0, false},
                          {23, 41, false}, {23, 59, false}};
    for (const Case& c : cases)
        EXPECT_EQ(WebcamNight::isVideoNight(at(16, c.h, c.m), sun), c.dark) << c.h << ":" << c.m;

    // A sunrise at 00:30 does not make the whole day dark either.
    const WebcamNight::SunTimes early{at(16, 0, 30), at(16, 22, 0), WebcamNight::Sun::Normal};
    // An hour before this sunrise is 23:30 the day before; taken as a time of day it would make
    // noon dark. The evening limit of 23:00 still holds, as 23:01 shows.
    EXPECT_FALSE(WebcamNight::isVideoNight(at(16, 12, 0), early));
    EXPECT_TRUE(WebcamNight::isVideoNight(at(16, 23, 1), early));

    // Polar day never dark, polar night always.
    EXPECT_FALSE(WebcamNight::isVideoNight(at(16, 1, 0), {{}, {}, WebcamNight::Sun::PolarDay}));
    // Sunrise and sunset are null for both polar kinds, so the kind alone must decide.
    EXPECT_TRUE(WebcamNight::isVideoNight(at(16, 12, 0), {{}, {}, WebcamNight::Sun::PolarNight}));
}
