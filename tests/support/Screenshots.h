#pragma once
#include <QImage>
#include <QString>

class QWidget;

// Pictures for scripts/screenshots.sh. Tests named Screenshots.* save what a
// window or a renderer shows when SKYLOOM_SCREENSHOT_DIR is set, and skip
// otherwise. The script runs them at 100% and at 200% scale.
namespace Screenshots {
bool wanted();
// Shows the widget, lets it lay out and paint, and saves it as
// <dir>/<name>@<scale>x.png. Returns the saved path (empty on failure).
QString saveWidget(QWidget& widget, const QString& name);
QString saveImage(const QImage& image, const QString& name);
}

#define SKIP_UNLESS_SCREENSHOTS_WANTED() \
    do { if (!Screenshots::wanted()) GTEST_SKIP() << "SKYLOOM_SCREENSHOT_DIR not set"; } while (0)
