#pragma once
// The stored forms of the custom text windows: one definition per window
// (a dictionary in SkyloomCustomTextWindows.plist, in a set file or alone in
// a single window file) and one item record per text item of its canvas
// (the definition's `data`, also the undo snapshot and the clipboard file).
#include <QString>
#include <QVariantMap>

namespace CustomTextWindowDefinition {

inline const QString kName = QStringLiteral("ctw_name");
inline const QString kUniqueId = QStringLiteral("unique_id");
inline const QString kDisclosureOpen = QStringLiteral("disclosure_open");
inline const QString kWindowOpen = QStringLiteral("window_open");
inline const QString kTransparent = QStringLiteral("transparent");
inline const QString kData = QStringLiteral("data");
inline const QString kOrigX = QStringLiteral("window_orig_x");
inline const QString kOrigY = QStringLiteral("window_orig_y");
inline const QString kWidth = QStringLiteral("window_width");
inline const QString kHeight = QStringLiteral("window_height");
inline const QString kImage = QStringLiteral("image");

// Item record keys.
inline const QString kItemX = QStringLiteral("origin_x");
inline const QString kItemY = QStringLiteral("origin_y");
inline const QString kItemWidth = QStringLiteral("width");
inline const QString kItemHeight = QStringLiteral("height");
inline const QString kViewType = QStringLiteral("viewType");
inline const QString kQueryText = QStringLiteral("queryText");
inline const QString kTextData = QStringLiteral("textData");
inline const QString kToolTip = QStringLiteral("toolTip");

// Item codes (viewType).
constexpr int kCustomText = 0;
constexpr int kFirstMisc = 10000;
constexpr int kCurrentTime = 10000;
constexpr int kCurrentDate = 10001;
constexpr int kBarometricTrend = 10002;
constexpr int kCurrentConditions = 10003;
constexpr int kFirstQuery = 100000;

// Whether a definition read from a file can be used: its numbers are finite
// and of sane size, its id readable, its items an array.
bool readable(const QVariantMap& definition);

} // namespace CustomTextWindowDefinition
