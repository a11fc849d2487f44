/*
 * Checks how a graph definition converts to and from the map kept in a property list. The first
 * test sends a filled definition through a real file and back, the second compares the defaults of
 * a new graph with those of an empty map, and the third gives fromMap single values outside their
 * ranges. The tests share no state.
 */
#include "customgraphs/CustomGraphDefinition.h"

#include "platform/PropertyList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using D = CustomGraphDefinition;

TEST(CustomGraphDefinitionTest, EveryFieldSurvivesTheFileAndKeepsItsKind)
{
    D d = D::newGraph(QStringLiteral("Barn"), 1765000000, QStringLiteral("CUSTOMGRAPH$7$"));
    d.period_menu = 2;
    d.type_menu = 4;
    d.series_menu = {3, 17, 0};
    d.drawing_style_menu = {1, 2, 3};
    d.disclosure_open = false;
    d.window_open = false;
    // The four channels within each colour differ, so two of them swapped on the way through the
    // map would show.
    d.series_colour = {QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f), QColor::fromRgbF(0.5f, 0.6f, 0.7f, 0.8f),
                       QColor::fromRgbF(0.9f, 1.0f, 0.0f, 0.5f)};
    d.background_colour = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1);
    d.drawing_width = {1.5, 2.5, 3.5};
    d.drawing_shadow = {true, false, true};
    d.use_gradients = true;
    d.web_width = 640;
    d.web_height = 480;
    d.shadow_angle = -1.25;
    d.light_distance = 7.5;
    d.window_orig_x = 15;
    d.window_orig_y = 25;
    d.window_width = 900;
    d.window_height = 700;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("graphs.plist"));
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantList{d.toMap()}));
    const QVariantMap read = PropertyList::readFile(path).toList().value(0).toMap();
    const D back = D::fromMap(read);
    // Comparing maps covers the keys that toMap writes, but a field it left out would be absent on
    // both sides. The count of 44 guards against that.
    EXPECT_EQ(back.toMap(), d.toMap());
    EXPECT_EQ(read.size(), 44) << "every key of a definition is written";
    // QVariant compares numbers across types, so 1 would equal true in the comparison above. The
    // types are therefore checked separately, on the map as it came from the file.
    EXPECT_EQ(read.value(D::kUniqueId).typeId(), QMetaType::LongLong);
    EXPECT_EQ(read.value(D::drawingWidthKey(1)).typeId(), QMetaType::Double);
    EXPECT_EQ(read.value(D::kUseGradients).typeId(), QMetaType::Bool);
}

// The two sets of defaults differ: newGraph picks series row 1, a line width of 0.6 and an open
// window, while an empty map gives row 0, width 0 and a closed window. The web size, 314 by 232,
// is the same in both.
TEST(CustomGraphDefinitionTest, ANewGraphAndAnEmptyDictionaryReadTheirDefaults)
{
    const D fresh = D::newGraph(QStringLiteral("New Graph 1"), 5, QStringLiteral("CUSTOMGRAPH$1$"));
    EXPECT_EQ(fresh.series_menu, (std::array<int64_t, 3>{1, 0, 0}));
    EXPECT_EQ(fresh.series_colour[0], QColor::fromRgbF(0, 0, 0.8f, 1));
    EXPECT_EQ(fresh.series_colour[2], QColor::fromRgbF(0.8f, 0, 0, 1));
    EXPECT_DOUBLE_EQ(fresh.drawing_width[1], 0.6);
    EXPECT_EQ(fresh.web_width, 314);
    EXPECT_EQ(fresh.web_height, 232);
    EXPECT_DOUBLE_EQ(fresh.shadow_angle, 0.3);
    EXPECT_DOUBLE_EQ(fresh.light_distance, 3.0);
    EXPECT_TRUE(fresh.window_open && fresh.disclosure_open);

    // A missing key reads as 0 or NO; the window and web sizes have stand-ins.
    const D empty = D::fromMap({});
    EXPECT_EQ(empty.series_menu, (std::array<int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(empty.series_colour[0].alpha(), 0);
    EXPECT_FALSE(empty.window_open);
    EXPECT_DOUBLE_EQ(empty.drawing_width[0], 0);
    EXPECT_DOUBLE_EQ(empty.window_width, 840);
    EXPECT_DOUBLE_EQ(empty.window_height, 659);
    EXPECT_EQ(empty.web_width, 314);
    EXPECT_EQ(empty.web_height, 232);
    EXPECT_TRUE(empty.graph_name.isEmpty() && empty.web_tag.isEmpty());
}

TEST(CustomGraphDefinitionTest, DamagedValuesAreHeldToWhatCanBeDrawn)
{
    struct Case
    {
        // Spelled as in the file and not taken from the constants of D, so the table also depends
        // on the key names staying as they are.
        const char* key;
        QVariant stored;
        std::function<double(const D&)> read;
        double expected;
    };
    // Values beyond a range come back as its nearest end: type 99 becomes 10 and -3 becomes 0. A
    // web width of 1 << 40 must give 4096, so the limit has to apply before any narrowing to 32
    // bits, which would leave 0. The text nan parses as not a number, which plain comparisons with
    // the limits would let through, and must give 0.
    const Case cases[] = {
        {"type_menu", qint64(99), [](const D& d) { return double(d.type_menu); }, 10},
        {"type_menu", qint64(-3), [](const D& d) { return double(d.type_menu); }, 0},
        {"period_menu", qint64(12), [](const D& d) { return double(d.period_menu); }, 9},
        {"period_menu", qint64(-1), [](const D& d) { return double(d.period_menu); }, 0},
        {"series2_menu", qint64(100000), [](const D& d) { return double(d.series_menu[1]); }, 255},
        {"series3_menu", qint64(-7), [](const D& d) { return double(d.series_menu[2]); }, 0},
        {"drawing_style_menu1", qint64(42), [](const D& d) { return double(d.drawing_style_menu[0]); }, 3},
        {"drawing_style_menu2", qint64(-1), [](const D& d) { return double(d.drawing_style_menu[1]); }, 0},
        {"drawing_width3", -4.0, [](const D& d) { return d.drawing_width[2]; }, 0},
        {"drawing_width1", 1e9, [](const D& d) { return d.drawing_width[0]; }, 20},
        {"drawing_width2", QStringLiteral("nan"), [](const D& d) { return d.drawing_width[1]; }, 0},
        {"web_width", qint64(-20), [](const D& d) { return double(d.web_width); }, 1},
        {"web_width", qint64(1) << 40, [](const D& d) { return double(d.web_width); }, 4096},
        {"web_height", 5000.7, [](const D& d) { return double(d.web_height); }, 4096},
        {"window_width", -300.0, [](const D& d) { return d.window_width; }, 100},
        {"window_height", 1e12, [](const D& d) { return d.window_height; }, 16384},
        {"light_distance", -2.0, [](const D& d) { return d.light_distance; }, 0},
        {"series1colour_red", 7.0, [](const D& d) { return double(d.series_colour[0].redF()); }, 1},
        {"background_colour_blue", -1.0, [](const D& d) { return double(d.background_colour.blueF()); }, 0},
        {"unique_id", QStringLiteral("x"), [](const D& d) { return double(d.unique_id); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QVariantMap m{{QString::fromUtf8(c.key), c.stored}};
        // The period's range depends on the type: rolling types have ten rows.
        if (QByteArray(c.key) == "period_menu")
            m.insert(D::kTypeMenu, qint64(0));
        EXPECT_DOUBLE_EQ(c.read(D::fromMap(m)), c.expected);
    }
    // An anchored type has four period rows.
    EXPECT_EQ(D::fromMap({{D::kTypeMenu, qint64(4)}, {D::kPeriodMenu, qint64(9)}}).period_menu, 3);
}
