#pragma once
// The keys of one custom gauge's dictionary in SkyloomCustomGauges.plist and
// the values a window uses when a key is missing.
#include <QString>
#include <QVariantMap>

namespace CustomGaugeDefinition {

inline const QString kName = QStringLiteral("gauge_name");
inline const QString kUniqueId = QStringLiteral("unique_id");
inline const QString kWebTag = QStringLiteral("web_tag");
inline const QString kWindowOpen = QStringLiteral("window_open");
inline const QString kDisclosureOpen = QStringLiteral("disclosure_open");
inline const QString kTransparent = QStringLiteral("transparent");
inline const QString kOrigX = QStringLiteral("window_orig_x");
inline const QString kOrigY = QStringLiteral("window_orig_y");
inline const QString kWidth = QStringLiteral("window_width");
inline const QString kHeight = QStringLiteral("window_height");
inline const QString kWebSize = QStringLiteral("web_size");
inline const QString kTitleFont = QStringLiteral("title_font");
inline const QString kFontName = QStringLiteral("NSFontNameAttribute");
inline const QString kFontSize = QStringLiteral("NSFontSizeAttribute");
inline const QString kMainChannel = QStringLiteral("mainChannel");
inline const QString kNeedle1Style = QStringLiteral("needle1Style");
inline const QString kBaseType = QStringLiteral("base_type");
inline const QString kGlassType = QStringLiteral("glass_type");
inline const QString kGlassOpacity = QStringLiteral("glassOpacity");
inline const QString kMinMaxEnabled = QStringLiteral("minmaxEnabled");
inline const QString kMinMaxMax = QStringLiteral("minmaxMax");
inline const QString kMinMaxMin = QStringLiteral("minmaxMin");

// Auxiliary pointer n (1-3): its menu row and its style row.
inline QString auxPtrKey(int n) { return QStringLiteral("aux%1Ptr").arg(n); }
inline QString auxBugKey(int n) { return QStringLiteral("aux%1PtrIsBug").arg(n); }
// Pointer 0 (main) to 3: opacity and width.
inline QString ptrOpacityKey(int ptr)
{
    return ptr == 0 ? QStringLiteral("mainPtrOpacity") : QStringLiteral("ptr%1Opacity").arg(ptr);
}
inline QString ptrWidthKey(int ptr)
{
    return ptr == 0 ? QStringLiteral("mainPtrWidth") : QStringLiteral("ptr%1Width").arg(ptr);
}
// The key stem of a colour item (0 main pointer, 1 and 2 pointers 1 and 2,
// 6 pointer 3, 3 scale numerals, 4 scale, 5 labels); empty for another item.
inline QString colourStem(int item)
{
    switch (item) {
    case 0: return QStringLiteral("mainPtr");
    case 1: return QStringLiteral("aux1Ptr");
    case 2: return QStringLiteral("aux2Ptr");
    case 3: return QStringLiteral("scaleText");
    case 4: return QStringLiteral("scale");
    case 5: return QStringLiteral("label");
    case 6: return QStringLiteral("aux3Ptr");
    default: return {};
    }
}

// Sizes: a window that has no stored frame, the smallest and largest frame
// side, the web picture's side when none is stored and its bounds.
constexpr int kDefaultWidth = 700;
constexpr int kDefaultHeight = 722;
constexpr int kMinSide = 50;
constexpr int kMaxSide = 2000;
constexpr int kDefaultWebSize = 300;

// Whether a definition read from the file can be used: every number in it
// (nested dictionaries included) is finite and within what a window's
// coordinates and sizes can hold, and its id is a whole number from 0 to
// 2^53. Rows outside their menus are read as the first row by the window.
bool readable(const QVariantMap& definition);

} // namespace CustomGaugeDefinition
