#pragma once
// A tour of the program's windows for scripts/screenshots.sh. When the
// environment names a folder in SKYLOOM_SCREENSHOT_TOUR, the program, once
// booted and once its first sample is stored (or after a time limit), opens
// each window of the tour in turn, saves a picture of it as
// <folder>/<name>@<scale>x.png, and quits. A new window joins the tour with
// one line in the table of ScreenshotTour.cpp.
#include <QString>
#include <QWidget>

#include <functional>

class SkyloomController;

namespace ScreenshotTour {

// Opens a window and answers it (null when it cannot be opened now).
using Opener = std::function<QWidget*(SkyloomController& controller)>;

struct Stop
{
    const char* name;
    Opener open;
};

// The folder of the tour, or empty when no tour is asked for.
QString folder();
// Starts the tour when one is asked for (main thread, once booted).
void startIfAsked(SkyloomController& controller);

} // namespace ScreenshotTour
