/*
 * Opens custom graph windows through a real manager, fed by a generated data source and a small
 * fake station, and checks that settings, menus and stored frames stay in step. Each test reaches
 * its window through the manager, calls the window's handlers directly, and then reads the result
 * back from the manager's definition, the property list file, the views or the menus. The fixture
 * starts every test without a definitions file, so a test that needs a stored graph writes one and
 * builds a second manager over it. The last suite saves pictures instead and runs only when
 * screenshots are wanted.
 */
#include "customgraphs/CustomGraphTestSupport.h"
#include "customgraphs/CustomGraphManager.h"
#include "customgraphs/CustomGraphWebWindow.h"
#include "customgraphs/CustomGraphWindow.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>

using D = CustomGraphDefinition;

namespace {

// A station with outside temperature, dew point, pressure, wind, gust,
// humidity and a rain counter.
const CustomGaugeChannels& fakeChannels()
{
    // The map key serves both as channel type and as channel number, so type 17 is channel 17. One
    // static object serves every test, and the factories can keep a reference to it.
    static const class : public CustomGaugeChannels
    {
    public:
        qint64 numberOfChannels() const override { return qint64(names.size()); }
        // A type the station lacks gives -1, which no key in the map uses.
        qint64 firstChannelOfType(int type) const override { return names.count(type) ? type : -1; }
        // The count check comes first because at() throws for a missing key; an unknown channel
        // gets an empty name.
        QString channelName(qint64 channel) const override
        {
            return names.count(int(channel)) ? names.at(int(channel)) : QString();
        }

    private:
        const std::map<int, QString> names{{1, "Outside"}, {2, "Dew point"},  {4, "Barometer"},
                                           {5, "Wind"},    {17, "Gust"},      {12, "Humidity"},
                                           {10, "Rain"}};
    } channels;
    return channels;
}

// No run loop turns while the windows open.
class NoDrain : public CustomGraphManagerHost
{
public:
    void drainRunLoop() override {}
};

// Member order matters here: the manager is declared last and so destroyed first, while the host
// and the source it was given still exist.
class CustomGraphWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestEnvironment::setTimeZone("UTC");
        QDir().mkpath(Paths::dataFolder());
        // A file left by an earlier test would be read by initWithController() and add its graphs
        // to this one.
        QFile::remove(CustomGraphManager::filePath());
        Clock::setCurrent(&clock);
        // Three days of weather ending at noon.
        source.set(1, [](int64_t i) { return 12 + 6 * std::sin(double(i) / 229); });
        source.set(2, [](int64_t i) { return 6 + 3 * std::sin(double(i) / 300); });
        source.set(12, [](int64_t i) { return 8 + 6 * std::fabs(std::sin(double(i) / 37)); });
        // Index 0 is the newest minute, so the counter has to fall as the index rises: 186.4 at
        // index 0 and 100.02 at index 4319, the oldest.
        source.set(8, [](int64_t i) { return 100 + 0.02 * double(4320 - i); });
        // The other quantities keep the source's default bounds of 0 to 20, which hold their
        // curves: 6 to 18, 3 to 9 and 8 to 14.
        source.setBounds(8, 0, 40);
        // Both ends are included, so 61 minutes are empty, from 04:20 to 05:20 on the last day.
        source.setValidity(400, 460, SampleValidation::Empty);
        manager = std::make_unique<CustomGraphManager>(host, CustomGraphWindow::factory(&source, fakeChannels()));
        manager->initWithController();
    }
    void TearDown() override
    {
        // The manager goes while the fake clock is still installed, so nothing it does on the way
        // out sees the real time.
        manager.reset();
        Clock::setCurrent(nullptr);
    }

    // Relies on a new graph being appended to graphs(), so that back() is the one just made. The
    // cast gives null if the window is of another class, which callers must check.
    CustomGraphWindow* newWindow()
    {
        manager->createCustomGraph();
        return dynamic_cast<CustomGraphWindow*>(manager->window(manager->graphs().back().unique_id));
    }
    // Reads the file afresh on every call, so it shows what has been written and not what the
    // manager holds. An unknown id gives a default definition.
    D fromFile(int64_t id) const
    {
        for (const QVariant& d : PropertyList::readFile(CustomGraphManager::filePath()).toList())
            if (d.toMap().value(D::kUniqueId).toLongLong() == id)
                return D::fromMap(d.toMap());
        return D();
    }

    FakeClock clock{1765000000};
    NoDrain host;
    // 4320 minutes are three days of 1440, so the oldest sample is 12:01 on 7 June.
    FakeGraphSource source{4320, QDateTime(QDate(2026, 6, 10), QTime(12, 0))};
    std::unique_ptr<CustomGraphManager> manager;
};

} // namespace

TEST_F(CustomGraphWindowTest, ASettingChangeReachesTheDefinitionTheFileAndBothViews)
{
    CustomGraphWindow* w = newWindow();
    ASSERT_NE(w, nullptr);
    const int64_t id = w->unique_id();
    CustomGraphView& screen = *w->view();
    CustomGraphView& web = *w->webWindow()->view();
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<bool(const D&)> stored;
        std::function<bool(const CustomGraphView&)> shown;
    };
    // The cases run in order on one window and their effects add up. Handlers count series from 1
    // and the definition's arrays from 0, so series 2 is checked at index 1. The type case comes
    // last: it expects the period to return to 0, which means something only after the first case
    // has set it to 5.
    const Case cases[] = {
        {"period", [&] { w->periodMenuAction(5); }, [](const D& d) { return d.period_menu == 5; },
         [](const CustomGraphView& v) { return v.period() == 5; }},
        {"series", [&] { w->handleSeriesMenuAction(2, 3); }, [](const D& d) { return d.series_menu[1] == 3; },
         [](const CustomGraphView& v) { return v.series2() == 3; }},
        {"style", [&] { w->handleDrawingStyleMenuAction(1, 3); },
         [](const D& d) { return d.drawing_style_menu[0] == 3; },
         [](const CustomGraphView& v) { return v.drawingStyle1() == 3; }},
        {"width", [&] { w->handleWidthAction(3, 2.5); }, [](const D& d) { return d.drawing_width[2] == 2.5; },
         [](const CustomGraphView& v) { return v.series3LineWidth() == 2.5; }},
        {"shadow", [&] { w->handleShadowAction(2, true); }, [](const D& d) { return d.drawing_shadow[1]; },
         [](const CustomGraphView& v) { return v.series2Shadow(); }},
        {"colour", [&] { w->handleSeriesColorAction(2, red); },
         [&](const D& d) { return d.series_colour[1] == red; },
         [&](const CustomGraphView& v) { return v.series2Colour() == red; }},
        {"background", [&] { w->handleBackgroundColorAction(Qt::black); },
         [](const D& d) { return d.background_colour == QColor(Qt::black); },
         [](const CustomGraphView& v) { return v.backgroundColour() == QColor(Qt::black); }},
        {"gradients", [&] { w->handleGradientsCB(true); }, [](const D& d) { return d.use_gradients; },
         [](const CustomGraphView& v) { return v.useGradients(); }},
        {"angle", [&] { w->handleShadow(1.2); }, [](const D& d) { return d.shadow_angle == 1.2; },
         [](const CustomGraphView& v) { return v.shadowAngle() == 1.2; }},
        {"distance", [&] { w->handleLightDistance(6); }, [](const D& d) { return d.light_distance == 6; },
         [](const CustomGraphView& v) { return v.lightDistance() == 6; }},
        {"web width", [&] { w->handleWebWidth(400); }, [](const D& d) { return d.web_width == 400; },
         [](const CustomGraphView& v) { return v.webWidth() == 400; }},
        {"type", [&] { w->handleGraphType(4); }, [](const D& d) { return d.type_menu == 4 && d.period_menu == 0; },
         [](const CustomGraphView& v) { return v.Type() == 4 && v.period() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        D inMemory;
        ASSERT_TRUE(manager->definition(id, &inMemory));
        EXPECT_TRUE(c.stored(inMemory));
        // Numbers are compared exactly, so values such as 1.2 must come back from the file
        // unrounded.
        EXPECT_TRUE(c.stored(fromFile(id)));
        EXPECT_TRUE(c.shown(screen));
        EXPECT_TRUE(c.shown(web));
    }
    // The web copy is resized with the web width, so its next picture is that wide.
    QImage picture;
    // The picture is made from the state all the cases left behind, including the web width of
    // 400.
    ASSERT_TRUE(picture.loadFromData(manager->getAsData(id)));
    EXPECT_EQ(picture.size(), QSize(400, 232));

    // A name goes to the manager first, then to the window and its key.
    w->nameTextField->setText(QStringLiteral("Paddock"));
    // Setting the text from code does not emit editingFinished in Qt, so the action is called by
    // hand.
    w->nameTextFieldAction();
    EXPECT_EQ(fromFile(id).graph_name, QStringLiteral("Paddock"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Paddock"));
    EXPECT_EQ(w->name(), QStringLiteral("Paddock"));
}

TEST_F(CustomGraphWindowTest, SeriesMenusFollowTheStationAndTheTypeGroup)
{
    CustomGraphWindow* w = newWindow();
    ASSERT_NE(w, nullptr);
    // Real-time rows: None, the station's channels in table order, Heat Index,
    // Cloud Base; the rain counter keeps its channel name.
    QStringList rows;
    for (int i = 0; i < w->seriesMenu[0]->count(); ++i)
        rows << w->seriesMenu[0]->itemText(i);
    EXPECT_EQ(rows, (QStringList{"None", "Outside", "Dew point", "Heat Index", "Barometer", "Wind", "Gust",
                                 "Humidity", "Rain", "Cloud Base"}));
    // The ten rows are repeated for three menus, which makes 30 selectors in one list.
    EXPECT_EQ(w->rtMenuSelectors().size(), size_t(3 * rows.size())) << "one run per series menu";
    // Index 8 is the Rain row of the first run. Its selector is the rain quantity 8 of the source,
    // not the station's channel number 10.
    EXPECT_EQ(w->rtMenuSelectors()[8], 8);

    // Statistics types list fourteen fixed rows; a row above 14 is reset when
    // the type changes group, and kept within a group.
    w->handleSeriesMenuAction(1, 9);
    w->handleGraphType(1);
    // Rows 0 to 14 make 15 entries, so 14, used below, is the last row that exists.
    EXPECT_EQ(w->seriesMenu[0]->count(), 15);
    // Row 9 also exists in the statistics list, so it survives the change of group.
    EXPECT_EQ(w->view()->series1(), 9);
    w->handleSeriesMenuAction(2, 14);
    w->handleGraphType(5);
    EXPECT_EQ(w->view()->series2(), 14);
    D d;
    ASSERT_TRUE(manager->definition(w->unique_id(), &d));
    EXPECT_EQ(d.series_menu[1], 14);
    EXPECT_EQ(w->periodMenu->count(), 4);
}

TEST_F(CustomGraphWindowTest, ADefinitionWithTheSettingsBoxClosedOpensAtItsStoredFrame)
{
    D d = D::newGraph(QStringLiteral("Stored"), 77, QStringLiteral("CUSTOMGRAPH$1$"));
    d.disclosure_open = false;
    d.window_width = 0; // read as 840 x 659
    d.window_height = 0;
    d.window_orig_x = 120;
    d.window_orig_y = 140;
    // The file must be in place before the new manager starts, since initWithController() is what
    // reads it and opens window 77.
    ASSERT_TRUE(PropertyList::writeFile(CustomGraphManager::filePath(), QVariantList{d.toMap()}));
    CustomGraphManagerHost ownHost;
    manager = std::make_unique<CustomGraphManager>(ownHost, CustomGraphWindow::factory(&source, fakeChannels()));
    manager->initWithController();
    auto* w = dynamic_cast<CustomGraphWindow*>(manager->window(77));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry().size(), QSize(840, 659));
    EXPECT_FALSE(w->settingsShown());
    // The window is 840 x 659 by now, yet the file must still hold the 0 it was given.
    const QVariantMap stored = PropertyList::readFile(CustomGraphManager::filePath()).toList().value(0).toMap();
    EXPECT_EQ(stored.value(D::kWindowWidth).toDouble(), 0) << "placing the window at start is not a change";
    // Unlike the placing at start, opening the box is a change by the user and must reach the
    // file.
    w->disclosureButton(true);
    EXPECT_TRUE(w->settingsShown());
    EXPECT_TRUE(fromFile(77).disclosure_open);
}

// Pictures for scripts/screenshots.sh (its filter takes suites named Screenshots*).
class ScreenshotsCustomGraphs : public CustomGraphWindowTest
{
};

TEST_F(ScreenshotsCustomGraphs, EveryGraphType)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    source.setUnitsString(QString());  // each series its own units
    // The real-time types; the statistics types, which need a statistics
    // service with data, have their own pictures (ScreenshotsStatsGraphs).
    for (int64_t type : {0, 4}) {
        CustomGraphWindow* w = newWindow();
        ASSERT_NE(w, nullptr);
        // The type is set before the rows and the period, because changing it puts the period back
        // to 0 and can reset series rows.
        w->handleGraphType(int(type));
        w->handleSeriesMenuAction(1, 1);
        w->handleSeriesMenuAction(2, 2);
        w->handleSeriesMenuAction(3, type == 0 || type == 4 ? 8 : 7);
        w->handleDrawingStyleMenuAction(3, 3);
        w->periodMenuAction(type == 0 ? 5 : 0);
        w->resize(900, 760);
        w->endResize();
        EXPECT_FALSE(Screenshots::saveWidget(*w, QStringLiteral("CustomGraphType%1").arg(type)).isEmpty());
        w->close();
    }
}
