#pragma once
// One custom graph's settings: the dictionary kept per graph in
// SkyloomCustomGraphs.plist, read into fixed fields. Every number read from
// the file is held to the range the program can draw with, so a damaged or
// hand-edited file never selects a menu row, a style or a size that does not
// exist (see fromMap).
#include <QColor>
#include <QString>
#include <QVariantMap>

#include <array>
#include <cstdint>

struct CustomGraphDefinition
{
    // The graph types (CustomGraphType), the rows of the menus and the sizes
    // the program accepts.
    static constexpr int64_t kTypeCount = 11;           // types 0-10
    static constexpr int64_t kRollingPeriods = 10;      // types 0-3: "1 Hour" .. "56 Days"
    static constexpr int64_t kAnchoredPeriods = 4;      // types 4-10: day, week, month, year
    static constexpr int64_t kStyleCount = 4;           // solid, dashed, dotted, filled (or bars)
    static constexpr int64_t kMaxSeriesRow = 255;       // beyond every series menu
    static constexpr double kMaxLineWidth = 20.0;
    static constexpr double kMaxLightDistance = 100.0;
    static constexpr int64_t kMinPictureSide = 1;       // web pictures and remote requests
    static constexpr int64_t kMaxPictureSide = 4096;
    static constexpr double kDefaultWindowWidth = 840;
    static constexpr double kDefaultWindowHeight = 659;
    static constexpr double kMinWindowSide = 100;
    static constexpr double kMaxWindowSide = 16384;
    static constexpr int64_t kDefaultWebWidth = 314;
    static constexpr int64_t kDefaultWebHeight = 232;

    QString graph_name;
    int64_t unique_id = 0;
    int64_t period_menu = 0;
    int64_t type_menu = 0;
    std::array<int64_t, 3> series_menu{1, 0, 0};          // series1_menu .. series3_menu
    std::array<int64_t, 3> drawing_style_menu{0, 0, 0};   // drawing_style_menu1 .. 3
    bool disclosure_open = true;
    bool window_open = true;
    std::array<QColor, 3> series_colour{QColor::fromRgbF(0, 0, 0.8f, 1), QColor::fromRgbF(0, 0.8f, 0, 1),
                                        QColor::fromRgbF(0.8f, 0, 0, 1)};
    QColor background_colour = QColor::fromRgbF(1, 1, 1, 1);
    std::array<double, 3> drawing_width{0.6, 0.6, 0.6};   // drawing_width1 .. 3
    std::array<bool, 3> drawing_shadow{false, false, false};
    bool use_gradients = false;
    int64_t web_width = kDefaultWebWidth;
    int64_t web_height = kDefaultWebHeight;
    double shadow_angle = 0.3;
    double light_distance = 3.0;
    double window_orig_x = 70;
    double window_orig_y = 100;
    double window_width = kDefaultWindowWidth;
    double window_height = kDefaultWindowHeight;
    QString web_tag;

    // The values a new graph receives (name, id and tag are the manager's).
    static CustomGraphDefinition newGraph(const QString& name, int64_t id, const QString& tag);

    // Reads a stored dictionary. A missing key reads as 0, NO or an empty
    // text, except the window size (840 x 659) and the web size (314 x 232),
    // for which 0 stands for "not set". Every menu row, style and size is
    // clamped to its range; a number that is not finite reads as 0.
    static CustomGraphDefinition fromMap(const QVariantMap& map);
    // Whether a definition read from the file can be used: no number in it
    // is infinite or not a number, and its id is a whole number from 0 to
    // 2^53. Other values out of range are held to their limits by fromMap.
    static bool readable(const QVariantMap& map);
    // The dictionary with every key, integers as integers, reals as reals and
    // flags as booleans.
    QVariantMap toMap() const;

    // The number of rows of the period menu of a graph type.
    static int64_t periodCount(int64_t type);
    static int64_t clampType(int64_t type);
    static int64_t clampPeriod(int64_t period, int64_t type);
    static int64_t clampSeriesRow(int64_t row);
    static int64_t clampStyle(int64_t style);
    static double clampLineWidth(double width);
    // A picture side asked from the file or from outside, held to 1..4096.
    static int64_t clampPictureSide(int64_t side);
    static bool pictureSideAllowed(int64_t side) { return side >= kMinPictureSide && side <= kMaxPictureSide; }

    // Key names.
    static const QString kGraphName, kUniqueId, kPeriodMenu, kTypeMenu, kDisclosureOpen, kWindowOpen,
        kUseGradients, kWebWidth, kWebHeight, kShadowAngle, kLightDistance, kWindowOrigX, kWindowOrigY,
        kWindowWidth, kWindowHeight, kWebTag;
    static QString seriesMenuKey(int n);        // n = 1..3
    static QString drawingStyleKey(int n);
    static QString drawingWidthKey(int n);
    static QString drawingShadowKey(int n);
    // Colour component keys: stem "series1colour" .. "series3colour" or "background_colour".
    static QString seriesColourStem(int n);
    static QString backgroundColourStem();
};
