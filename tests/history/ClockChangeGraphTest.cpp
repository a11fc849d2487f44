// A one-day history graph over a store in Europe/Berlin that spans the
// morning the clocks go forward (29 March 2026, 02:00 -> 03:00): the axis
// counts the sample index, the minutes of the local clock, and its hour
// labels stand where the store puts those minutes.
#include "store/StoreTestSupport.h"

#include "history/BasicGraph.h"
#include "history/HistoryGraphDrawing.h"
#include "history/HistoryGraphSource.h"
#include "platform/Defaults.h"
#include "store/SkyloomDataManager.h"
#include "support/Screenshots.h"
#include "weather/DataSelector.h"

#include <cmath>
#include <map>

namespace {

class ClockChangeGraph : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_zone = TestEnvironment::timeZone();
        TestEnvironment::setTimeZone("Europe/Berlin");
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
        Defaults::sharedInstance().setInteger(1, QStringLiteral("Scale"));
        Defaults::sharedInstance().setInteger(1, QStringLiteral("timeUnitsMenu"));  // 24-hour labels
        Defaults::sharedInstance().setBool(false, QStringLiteral("GraphShadowsCB"));
        // Every minute from 28 March 00:00 to 29 March 12:00: a daily swing.
        std::string lines;
        for (double t = local(2026, 3, 28); t <= local(2026, 3, 29, 12); t += 60) {
            const LocalTime::Parts p = LocalTime::split(t);
            char fields[32];
            std::snprintf(fields, sizeof fields, "T:%.2f ", 10 + 6 * std::sin(t / 86400.0 * 2 * M_PI));
            lines += line(p.day, p.hour, p.minute, fields);
        }
        writeMonth(2026, 3, lines);
        clock.set(local(2026, 3, 29, 12, 0, 30));
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        graph.setSource(std::make_shared<StoreHistoryGraphSource>(store.get()));
        graph.setDataType(kSelTemperature);
        graph.set_display_length();
    }
    void TearDown() override
    {
        graph.setSource(nullptr);
        store.reset();
        Defaults::sharedInstance().registerDefaults({});
        Defaults::sharedInstance().reload();
        StoreTest::TearDown();
        TestEnvironment::restoreTimeZone(m_zone);
    }

    std::unique_ptr<SkyloomDataManager> store;
    BasicGraph graph;

private:
    QByteArray m_zone;
};

} // namespace

// 01:00 and 03:00 of the change day lie 120 indexes apart, two hours of the
// axis, with no 02:00 between them; the graph's right edge is the minute its
// index reads, also scrolled back to the day before.
TEST_F(ClockChangeGraph, HourLabelsStandAtTheirIndexes)
{
    const int width = 1465;
    graph.renderImage({width, 300});
    const HistoryGraphDrawing& d = *graph.lastDrawing();
    std::map<QString, double> at;
    for (const auto& t : d.texts())
        if (t.at.y() == 0)
            at[t.text] = t.at.x();
    const double spacing = (width - 26.0) / 24;
    QStringList drawn;
    for (const auto& [text, x] : at)
        drawn << QStringLiteral("%1@%2").arg(text).arg(x);
    ASSERT_TRUE(at.count("01:00") && at.count("03:00") && at.count("11:00")) << drawn.join(' ').toStdString();
    EXPECT_FALSE(at.count("02:00"));
    EXPECT_NEAR(at["03:00"] - at["01:00"], 2 * spacing, 0.5);
    EXPECT_NEAR(at["11:00"] - at["03:00"], 8 * spacing, 0.5);
    EXPECT_EQ(d.rightEdgeDate(), date(local(2026, 3, 29, 12, 0)));

    // 13 hours of index back from 12:00 is 23:00 on the day before (12 hours
    // before by the clock).
    graph.setScrollIndex(13 * 60, false);
    graph.renderImage({width, 300});
    EXPECT_EQ(graph.lastDrawing()->rightEdgeDate(), date(local(2026, 3, 28, 23, 0)));
}

using ScreenshotsClockChangeGraph = ClockChangeGraph;

TEST_F(ScreenshotsClockChangeGraph, OneDayAcrossTheSkippedHour)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    graph.resize(900, 300);
    EXPECT_FALSE(Screenshots::saveWidget(graph, QStringLiteral("HistoryGraph-ClockChangeDay")).isEmpty());
}
