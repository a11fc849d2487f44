// The controller's span and smoothing sliders, the statistics part of the
// redraw hub, and the history moves that reach the graph windows and the
// custom graphs.
#include <gtest/gtest.h>

#include "app/RedrawTargetsAdapter.h"
#include "app/threads/ThreadsTestSupport.h"
#include "history/BasicGraph.h"
#include "history/GraphControl.h"
#include "history/GraphWindow.h"
#include "history/GraphWindows.h"
#include "prefs/MyPrefsController.h"
#include "support/FreshSettingsTest.h"

#include <QSlider>
#include <QTest>

namespace {

// Runs a real controller whose redraw hub is replaced by one that writes down what it is told. The
// order of the entries in calls is part of what the tests check, so they clear the list between
// steps.
struct RedrawHub : FreshSettingsTest, ControllerFixture
{
    QStringList calls;
    // Points to a local variable of the test that sets it. While null, the position goes on to the
    // real slider, which the preferences test depends on.
    int* sliderAt = nullptr;                      // set: the span slider's position goes here
    std::pair<double, double>* shown = nullptr;   // set: the smoothing slider and its field

    // The hub's targets in other parts, noted in `calls`; the sliders are
    // caught when the test asks.
    struct NotedTargets final : RedrawTargetsAdapter
    {
        // The controller owns the hub, so the hub reaches the test's list and pointers through
        // this reference.
        RedrawHub& t;
        NotedTargets(SkyloomController& c, RedrawHub& test) : RedrawTargetsAdapter(c), t(test) {}
        void note(const char* what) { t.calls << QString::fromLatin1(what); }
        void customGraphsForceRedraw() override { note("custom graphs"); }
        void imageryForceRedraw() override { note("imagery"); }
        void statsDoStats() override { note("statistics"); }
        void rainEditKickBrowser() override { note("rain list"); }
        void snowEditKickBrowser() override { note("snow list"); }
        void noaaDoStatsOnUpdate() override { note("climate reports"); }
        void customGraphsSetScrollIndex(int64_t index) override
        {
            t.calls << QStringLiteral("custom cursor %1").arg(index);
        }
        void scaleSliderOut(int position) override
        {
            if (t.sliderAt)
                *t.sliderAt = position;
            else
                RedrawTargetsAdapter::scaleSliderOut(position);
        }
        void filterOutlet(double slider, double field) override
        {
            // Unlike the span slider, nothing is passed on when no test asks: the call ends here.
            if (t.shown)
                *t.shown = {slider, field};
        }
    };

    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // The hub is replaced after the settings are fresh and before the test body runs, so each
        // call made by a test is noted.
        controller->setRedrawTargets(std::make_unique<NotedTargets>(*controller, *this));
    }
};

} // namespace

TEST_F(RedrawHub, TheStatisticsFollowTheDisplaysOnlyWhenAskedFor)
{
    // With false for the statistics, the displays are redrawn and neither the statistics nor the
    // climate reports run.
    controller->force_redraw(false, true);
    EXPECT_EQ(calls, (QStringList{"custom graphs", "imagery"}));
    calls.clear();
    controller->updateRainEdits();
    // A rain edit runs the whole chain: displays first, then statistics, then the two lists and
    // the climate reports.
    EXPECT_EQ(calls, (QStringList{"custom graphs", "imagery", "statistics", "rain list", "snow list",
                                  "climate reports"}));
    calls.clear();
    controller->updateStats();
    EXPECT_EQ(calls, (QStringList{"statistics", "climate reports"}));
}

TEST_F(RedrawHub, TheSpanSliderWritesScaleAndEveryGraphFollows)
{
    // Starts at -1, which is no slider position, so a hub call that never comes cannot pass for
    // position 0.
    int sliderAt = -1;
    this->sliderAt = &sliderAt;
    GraphWindows& windows = controller->graphWindows();
    // Slider position -> Scale written; any other position writes "1".
    const std::pair<int, const char*> written[] = {{0, "50"}, {1, "28"}, {2, "14"}, {3, "7"}, {4, "1"}, {9, "1"},
                                                   {-1, "1"}};
    for (const auto& [position, scale] : written) {
        controller->scaleSliderIn(position);
        EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("Scale")), QString::fromLatin1(scale));
        // A span of whole days is one minute short, as its first and last minute both count: "7"
        // gives 7 * 1440 - 1 = 10079.
        const int64_t span = QByteArray(scale).toLongLong() * 1440 - 1;
        EXPECT_EQ(controller->getGraphControl()->spanMinutes(), span) << position;
        for (int order = 1; order <= kGraphWindowCount; ++order)
            EXPECT_EQ(windows.view(order)->displayLength(), span) << order;
    }
    // Scale -> slider position; a span the slider does not offer sits at 0
    // while the graphs keep it.
    const std::pair<const char*, int> read[] = {{"1", 4}, {"7", 3}, {"14", 2}, {"28", 1}, {"50", 0}, {"3", 0}};
    // Position 0 stands for 50 days and also for spans the slider lacks, so "3" reads as 0. It
    // comes last because the checks after the loop look at the span it leaves behind.
    for (const auto& [scale, position] : read) {
        Defaults::sharedInstance().setObject(QString::fromLatin1(scale), QStringLiteral("Scale"));
        controller->set_graph_scale();
        EXPECT_EQ(sliderAt, position) << scale;
    }
    // The graphs keep 4319 minutes, three days, although the slider sits at the 50-day position.
    EXPECT_EQ(windows.view(5)->displayLength(), 3 * 1440 - 1);
    EXPECT_EQ(controller->getGraphControl()->spanMinutes(), 3 * 1440 - 1);
}

// The slider the user moves, in the preferences window.
TEST_F(RedrawHub, ThePreferencesSpanSliderStoresScaleAndRedrawsTheGraphs)
{
    // Scale is stored before the window opens, so the slider must pick up 7 days, position 3, by
    // itself.
    Defaults::sharedInstance().setObject(QStringLiteral("7"), QStringLiteral("Scale"));
    controller->showPrefs();
    QSlider* slider = controller->prefsController()->scaleSliderOut();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 3);
    GraphWindows& windows = controller->graphWindows();
    windows.window(1)->show();
    // Paint events reach a window once it is exposed. Waiting here, before the filter is
    // installed, keeps the first painting mostly out of the count.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.window(1)));
    int paints = 0;
    struct PaintCounter : QObject
    {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            // Returning false passes the event on, so the graph still paints while it is being
            // counted.
            return false;
        }
    } counter(&paints);
    windows.view(1)->installEventFilter(&counter);
    QTest::keyClick(slider, Qt::Key_Home);  // to the widest span
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("Scale")), QStringLiteral("50"));
    EXPECT_EQ(windows.view(1)->displayLength(), 50 * 1440 - 1);
    EXPECT_GT(paints, 0);
    // Starting again from 0 makes the next check depend on the Right key, which moves the slider
    // from 0 to 1, 28 days.
    paints = 0;
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("Scale")), QStringLiteral("28"));
    // Window 9 is not shown by this test, so its graph proves that the span reaches hidden graphs
    // too.
    EXPECT_EQ(windows.view(9)->displayLength(), 28 * 1440 - 1);
    EXPECT_GT(paints, 0);
    // A Scale set elsewhere moves the slider and nothing else.
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("Scale"));
    controller->set_graph_scale();
    EXPECT_EQ(slider->value(), 4);
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("Scale")), QStringLiteral("1"));
    // The counter is a local variable while the graph belongs to the controller, so the filter
    // comes off before the test ends.
    windows.view(1)->removeEventFilter(&counter);
    windows.window(1)->hide();
    controller->prefsController()->hide();
}

TEST_F(RedrawHub, TheSmoothingSliderShowsTenTimesItsValue)
{
    std::pair<double, double> shown{-1, -1};
    this->shown = &shown;
    Defaults::sharedInstance().setObject(QStringLiteral("0.35"), QStringLiteral("filter1"));
    // Reads the stored "0.35" and sends 0.35 to the slider and 3.5 to the field.
    controller->setUpFilterSlider();
    EXPECT_DOUBLE_EQ(shown.first, 0.35);
    EXPECT_DOUBLE_EQ(shown.second, 3.5);
    // The other direction: 0.6 is stored in filter1 unscaled, and the field shows 6.0.
    controller->externalFilterAction(0.6);
    EXPECT_DOUBLE_EQ(shown.second, 6.0);
    EXPECT_DOUBLE_EQ(Defaults::sharedInstance().doubleForKey(QStringLiteral("filter1")), 0.6);
}

TEST_F(RedrawHub, MovingThroughHistoryMovesTheCustomGraphsCursorButNotTheirPeriod)
{
    // Static because the graph control keeps a pointer to its host, and the controller, a member
    // of the fixture, outlives the test body.
    static class : public GraphControl::Host
    {
    public:
        int64_t oldestIndex() const override { return 100000; }
        QDateTime lastSampleDate() const override { return QDateTime(QDate(2026, 6, 15), QTime(12, 0)); }
        std::optional<int64_t> indexFromDate(const QDateTime& date) const override
        {
            // An earlier date gives negative seconds, turned into minutes back by the -60: 10:00
            // is 7200 seconds before 12:00, so index 120.
            return QDateTime(QDate(2026, 6, 15), QTime(12, 0)).secsTo(date) / -60;
        }
    } store;
    controller->getGraphControl()->set_controller(&store);
    GraphWindows& windows = controller->graphWindows();
    ASSERT_TRUE(controller->viewDate(QStringLiteral("2026-06-15 10:00")));
    EXPECT_EQ(calls.last(), QStringLiteral("custom cursor 120"));
    EXPECT_EQ(windows.view(1)->scrollIndex(), 120);
    controller->scrollAction(GraphControl::Newest, false);
    EXPECT_EQ(calls.last(), QStringLiteral("custom cursor 0"));
    EXPECT_EQ(windows.view(9)->scrollIndex(), 0);
    // A move sends the custom graphs a new cursor but must not ask them for a redraw, which would
    // be noted under this name.
    EXPECT_FALSE(calls.contains(QStringLiteral("custom graphs")));  // no redraw of their own span
}
