// The fifteen built-in graph windows: their open state in the settings, their
// frames across a restart, the user and factory layouts, and the frames that
// are written once a move has settled and put back on a screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QtTest/QTest>

#include "app/threads/ThreadsTestSupport.h"
#include "history/BasicGraph.h"
#include "history/GraphWindow.h"
#include "history/GraphWindows.h"
#include "history/WindowFrame.h"
#include "support/FreshSettingsTest.h"

namespace {

QString key(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

QString setting(const char* k)
{
    return Defaults::sharedInstance().stringForKey(key(k));
}

// Runs events until `done` holds; false after `ms`.
bool waitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

struct GraphWindowsTest : FreshSettingsTest, GraphWindows::Host
{
    std::unique_ptr<GraphWindows> windows;
    std::vector<std::pair<int, int>> configured;  // (layout order, selector) in the order views were wired

    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        windows = makeWindows();
    }
    void TearDown() override
    {
        windows.reset();
        FreshSettingsTest::TearDown();
    }
    void configureView(BasicGraph* view, int selector) override
    {
        configured.emplace_back(windows->orderOf(view->window()), selector);
    }
    std::unique_ptr<GraphWindows> makeWindows() { return std::make_unique<GraphWindows>(*this); }
    bool shown(int order) const { return windows->window(order)->isVisible(); }
    // Where the window is, as the settings store a frame.
    QRect frame(int order) const { return windows->window(order)->geometry(); }
};

} // namespace

TEST_F(GraphWindowsTest, OpeningRecordsYesTheCloseButtonNoAndACloseActionNothing)
{
    for (const GraphWindowRow& r : kGraphWindowRows) {
        SCOPED_TRACE(r.open->name());
        configured.clear();
        windows->showGraph(r.order);
        EXPECT_TRUE(shown(r.order));
        EXPECT_EQ(setting(r.open->name()), QStringLiteral("YES"));
        // The view is wired to the row's own quantity.
        EXPECT_EQ(configured, (std::vector<std::pair<int, int>>{{r.order, r.selector}}));
        EXPECT_EQ(windows->window(r.order)->objectName(), key(r.window));

        windows->closeGraph(r.order);  // a close action: the window goes, the state stays
        EXPECT_FALSE(shown(r.order));
        EXPECT_EQ(setting(r.open->name()), QStringLiteral("YES"));

        windows->showGraph(r.order);
        EXPECT_TRUE(windows->window(r.order)->close());  // the close button
        EXPECT_FALSE(shown(r.order));
        EXPECT_EQ(setting(r.open->name()), QStringLiteral("NO"));
    }
}

TEST_F(GraphWindowsTest, AFrameIsWrittenOnceTheMoveHasSettled)
{
    GraphWindow* w = windows->window(1);
    windows->showGraph(1);
    w->setGeometry(100, 90, 400, 250);
    ASSERT_TRUE(waitUntil([] { return !setting("tempWinPos").isEmpty(); }));
    const QString before = setting("tempWinPos");
    EXPECT_EQ(WindowFrame::parse(before), QRect(100, 90, 400, 250));
    for (int step = 1; step <= 5; ++step) {
        w->setGeometry(100 + 10 * step, 90 + 5 * step, 400 + step, 250);
        QCoreApplication::processEvents();
        // Still moving: nothing written yet.
        EXPECT_EQ(setting("tempWinPos"), before) << step;
    }
    EXPECT_TRUE(waitUntil([] { return WindowFrame::parse(setting("tempWinPos")) == QRect(150, 115, 405, 250); }));
}

TEST(WindowFrame, ASavedFrameComesBackWhollyOnAScreen)
{
    const QRect primary(0, 0, 1920, 1050);
    const QList<QRect> screens{primary, QRect(1920, 0, 1280, 1024)};
    struct Case
    {
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 100, 500, 300}, {100, 100, 500, 300}},      // on the first screen
        {{2500, 200, 500, 300}, {2500, 200, 500, 300}},    // on the second
        {{3170, 200, 500, 300}, {2700, 200, 500, 300}},    // partly off the second: pulled back onto it
        {{1500, 200, 500, 300}, {1420, 200, 500, 300}},    // mostly on the first, across the seam
        {{-5000, 40, 500, 300}, {0, 40, 500, 300}},        // a screen that is gone
        {{100, 3000, 500, 300}, {100, 750, 500, 300}},     // below the bottom
        {{100, 0, 500, 300}, {100, 0, 500, 300}},          // at the top edge: stays
        {{100, -10, 500, 300}, {100, 28, 500, 300}},       // partly above the top: below a title bar
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFrame::fitOnScreens(c.frame, screens, primary), c.expected) << c.frame.x();
    // A frame larger than the primary area is cut to it.
    EXPECT_EQ(WindowFrame::fitOnScreens(QRect(5000, 5000, 4000, 3000), screens, primary), primary);

    for (const char* junk : {"", "1 2 3", "a b c d", "10 10 0 100", "10 10 100 -5", "1 2 3 4 5",
                             "999999999 0 100 100"})
        EXPECT_FALSE(WindowFrame::parse(QString::fromLatin1(junk)).isValid()) << junk;

    // Applied to a window, from settings written on a larger desktop.
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    ASSERT_TRUE(WindowFrame::setFrameFromString(window, QStringLiteral("30000 30000 400 250 0 0 40000 40000")));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.geometry())) << window.geometry().x();
    EXPECT_EQ(window.geometry().size(), QSize(400, 250));
    EXPECT_FALSE(WindowFrame::setFrameFromString(window, QStringLiteral("not a frame")));
    EXPECT_EQ(window.geometry().size(), QSize(400, 250));
}

TEST_F(GraphWindowsTest, AUserLayoutGivesBackItsFramesAndOpenStates)
{
    windows->showGraph(1);
    windows->showGraph(6);
    windows->showGraph(14);
    windows->closeGraph(14);  // off screen, but its setting still says YES
    windows->window(1)->setGeometry(40, 50, 300, 200);
    windows->window(6)->setGeometry(70, 80, 320, 210);
    windows->saveWindowPositions(2);

    const QVariantMap slot = Defaults::sharedInstance().dictionaryForKey(QStringLiteral("windowPositions2"));
    EXPECT_EQ(slot.value(QStringLiteral("TempGraphWinOpen")).toString(), QStringLiteral("YES"));
    EXPECT_EQ(slot.value(QStringLiteral("SolarRadiationGraphWinOpen")).toString(), QStringLiteral("YES"));
    EXPECT_EQ(slot.value(QStringLiteral("DewGraphWinOpen")).toString(), QStringLiteral("NO"));
    EXPECT_EQ(WindowFrame::parse(slot.value(QStringLiteral("pressureWinPos")).toString()), QRect(70, 80, 320, 210));

    // Everything moves and changes; the layout puts it back.
    windows->window(1)->setGeometry(200, 200, 250, 150);
    windows->window(6)->setGeometry(210, 210, 250, 150);
    windows->closeGraph(1);
    windows->showGraph(2);
    windows->restoreWindowPositions(2);
    EXPECT_EQ(frame(1), QRect(40, 50, 300, 200));
    EXPECT_EQ(frame(6), QRect(70, 80, 320, 210));
    for (int order = 1; order <= kGraphWindowCount; ++order)
        EXPECT_EQ(shown(order), order == 1 || order == 6 || order == 14) << order;

    // A layout entry "NO" closes the window but leaves a YES setting alone.
    QVariantMap edited = slot;
    edited.insert(QStringLiteral("TempGraphWinOpen"), QStringLiteral("NO"));
    Defaults::sharedInstance().setObject(edited, QStringLiteral("windowPositions3"));
    windows->restoreWindowPositions(3);
    EXPECT_FALSE(shown(1));
    EXPECT_EQ(setting("TempGraphWinOpen"), QStringLiteral("YES"));

    // Slots outside 1-5, and empty slots, change nothing.
    windows->saveWindowPositions(6);
    EXPECT_TRUE(Defaults::sharedInstance().dictionaryForKey(QStringLiteral("windowPositions6")).isEmpty());
    windows->restoreWindowPositions(4);
    EXPECT_TRUE(shown(6));
}

TEST_F(GraphWindowsTest, TheFactoryLayoutIsCapturedOnceAndOpensAllButSolarRadiation)
{
    windows->window(3)->setGeometry(33, 44, 300, 200);
    windows->checkIfNeedSaveDefaultWindowSet();
    const QVariantMap factory = Defaults::sharedInstance().dictionaryForKey(QStringLiteral("factoryWindowPositions1"));
    for (int tag = 1; tag <= 5; ++tag)
        EXPECT_EQ(Defaults::sharedInstance().dictionaryForKey(QStringLiteral("windowPositions%1").arg(tag)), factory);

    // Once captured, never again: the user slots keep what the user saved.
    windows->showGraph(1);
    windows->saveWindowPositions(1);
    const QVariantMap saved = Defaults::sharedInstance().dictionaryForKey(QStringLiteral("windowPositions1"));
    windows->window(3)->setGeometry(300, 300, 300, 200);
    windows->checkIfNeedSaveDefaultWindowSet();
    EXPECT_EQ(Defaults::sharedInstance().dictionaryForKey(QStringLiteral("windowPositions1")), saved);
    EXPECT_EQ(Defaults::sharedInstance().dictionaryForKey(QStringLiteral("factoryWindowPositions1")), factory);

    // A slot filled only by the capture holds no open states: all close.
    windows->restoreWindowPositions(2);
    EXPECT_EQ(frame(3), QRect(33, 44, 300, 200));
    for (int order = 1; order <= kGraphWindowCount; ++order)
        EXPECT_FALSE(shown(order)) << order;

    // The factory layout opens fourteen; solar radiation stays as it was.
    for (bool solarOpen : {false, true}) {
        if (solarOpen)
            windows->showGraph(14);
        else
            windows->closeGraph(14);
        windows->window(3)->setGeometry(300, 300, 300, 200);
        windows->restoreDefaultWindowPositions();
        EXPECT_EQ(frame(3), QRect(33, 44, 300, 200));
        for (int order = 1; order <= kGraphWindowCount; ++order)
            EXPECT_EQ(shown(order), order != 14 || solarOpen) << order << " solar open " << solarOpen;
    }
}

namespace {

struct GraphWindowsRestart : FreshSettingsTest, ControllerFixture
{
    // What the start-up does for every graph window whose setting says YES.
    void reopen()
    {
        for (const GraphWindowRow& r : kGraphWindowRows)
            if (Defaults::sharedInstance().boolForKey(key(r.open->name())))
                controller->startUpSteps().reopenWindow(key(r.open->name()));
    }
};

} // namespace

TEST_F(GraphWindowsRestart, TheSameSettingsReopenTheSameWindowsAtTheSameFrames)
{
    const std::map<int, QRect> open{{2, QRect(120, 90, 360, 220)}, {7, QRect(30, 300, 500, 240)},
                                    {15, QRect(400, 60, 280, 180)}};
    for (const auto& [order, frame] : open) {
        controller->showGraphWindow(order);
        controller->graphWindows().window(order)->setGeometry(frame);
    }
    controller->showGraphWindow(4);
    ASSERT_TRUE(controller->graphWindows().window(4)->close());  // closed by the user
    dropController();
    ASSERT_TRUE(Defaults::sharedInstance().synchronize());
    Defaults::sharedInstance().reload();

    makeController();
    reopen();
    GraphWindows& windows = controller->graphWindows();
    for (int order = 1; order <= kGraphWindowCount; ++order) {
        SCOPED_TRACE(order);
        EXPECT_EQ(windows.window(order)->isVisible(), open.count(order) == 1);
        if (open.count(order)) {
            EXPECT_EQ(windows.window(order)->geometry(), open.at(order));
        }
    }
    // Reopened views follow the controller's history position and their quantity.
    EXPECT_EQ(windows.view(7)->dataType(), 5);
    EXPECT_EQ(windows.view(7)->webLocation(), -1);
}

#include "GeneratedMinutes.h"
#include "history/HistoryPosition.h"
#include "history/WebGraphPictures.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"
#include "weather/DataSelector.h"

#include <cmath>
#include <tuple>

TEST(Screenshots, GraphWindows)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    TestEnvironment::setTimeZone("Europe/London");
    Defaults::sharedInstance().setInteger(1, QStringLiteral("Scale"));
    auto minutes = std::make_shared<GeneratedMinutes>(3 * 1440, QDateTime(QDate(2026, 6, 15), QTime(16, 40)));
    auto wave = [](double mean, double swing, double phase = 0) {
        return [=](int64_t k) { return mean + swing * std::cos(2 * M_PI * (double(k) - 200 + phase) / 1440.0); };
    };
    minutes->set(kSelTemperature, wave(16, 6));
    minutes->set(kSelDewpoint, wave(9, 2));
    minutes->set(kSelWindchill, wave(14, 7));
    minutes->set(kSelHeatIndex, wave(17, 7));
    minutes->set(kSelCloudBase, wave(900, 400));
    minutes->set(kSelPressure, [](int64_t k) { return 1012 + 4 * std::sin(double(k) / 900.0); });
    minutes->set(kSelWindspeed, [](int64_t k) { return 12 + 6 * std::sin(double(k) / 37.0) * std::sin(double(k) / 400.0); });
    minutes->set(kSelWindGust, [](int64_t k) { return 20 + 8 * std::fabs(std::sin(double(k) / 23.0)); });
    minutes->set(kSelWindDirection, [](int64_t k) { return std::fmod(200 + 60 * std::sin(double(k) / 300.0) + 360, 360); });
    minutes->set(kSelRainRate, [](int64_t k) { return (k % 1440) > 300 && (k % 1440) < 420 ? 4 + 3 * std::sin(double(k) / 9.0) : 0; });
    minutes->set(kSelRainTotal, [](int64_t k) { return 100 + 0.02 * double(std::max<int64_t>(0, 3 * 1440 - k) / 40); });
    minutes->set(kSelHumidity, wave(70, -20));
    minutes->set(kSelInsideTemperature, wave(21, 1));
    minutes->set(kSelInsideHumidity, wave(45, 3));
    minutes->set(kSelSolarRadiation, [](int64_t k) {
        const double s = std::cos(2 * M_PI * (double(k) - 220) / 1440.0);
        return s > 0 ? 800 * s : 0;
    });
    minutes->set(kSelUVIndex, [](int64_t k) {
        const double s = std::cos(2 * M_PI * (double(k) - 220) / 1440.0);
        return s > 0 ? 6 * s : 0;
    });

    FixedHistoryPosition position(1, 0);
    // The generated minutes in every view.
    struct Wiring : GraphWindows::Host, WebGraphPictures::Host
    {
        Wiring(std::shared_ptr<GeneratedMinutes> minutes, FixedHistoryPosition& position)
            : minutes(std::move(minutes)), position(position)
        {
        }
        void configureView(BasicGraph* view, int selector) override
        {
            view->setSource(minutes);
            view->setDataType(selector);
            view->setHistoryPosition(&position);
        }
        std::shared_ptr<HistoryGraphSource> webSource(int) override { return minutes; }
        std::shared_ptr<GeneratedMinutes> minutes;
        FixedHistoryPosition& position;
    } wiring(minutes, position);
    GraphWindows windows(wiring);
    for (const GraphWindowRow& r : kGraphWindowRows) {
        windows.showGraph(r.order);
        EXPECT_FALSE(Screenshots::saveWidget(*windows.window(r.order),
                                             QStringLiteral("GraphWindow-%1").arg(QString::fromLatin1(r.window)))
                         .isEmpty());
        windows.closeGraph(r.order);
    }
    WebGraphPictures pictures(wiring);
    const QImage web = QImage::fromData(pictures.webGraphViewDraw(kSelTemperature, 0), "JPEG");
    EXPECT_FALSE(Screenshots::saveImage(web, QStringLiteral("WebGraph-Temperature")).isEmpty());
}

// A wide one-day graph (hour labels) and a 50-day graph (date labels): no
// label runs into another.
TEST(Screenshots, GraphLabelsWideAndLong)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    TestEnvironment::setTimeZone("Europe/London");
    auto minutes = std::make_shared<GeneratedMinutes>(51 * 1440, QDateTime(QDate(2026, 6, 15), QTime(16, 40)));
    minutes->set(kSelTemperature, [](int64_t k) { return 14 + 6 * std::cos(2 * M_PI * (double(k) - 200) / 1440.0); });
    for (const auto& [days, width, name] : {std::tuple{1, 1250, "GraphWindow-Wide1Day"},
                                            std::tuple{50, 900, "GraphWindow-50Days"}}) {
        Defaults::sharedInstance().setInteger(days, QStringLiteral("Scale"));
        Defaults::sharedInstance().setInteger(0, QStringLiteral("timeUnitsMenu"));  // 12-hour labels, the widest
        FixedHistoryPosition position(days, 0);
        BasicGraph view;
        view.setSource(minutes);
        view.setDataType(kSelTemperature);
        view.setHistoryPosition(&position);
        view.resize(width, 300);
        EXPECT_FALSE(Screenshots::saveWidget(view, QString::fromLatin1(name)).isEmpty());
    }
}
