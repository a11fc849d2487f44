// The controller's built-in graph windows and the redraw hub: opening and
// closing the fifteen windows, the window layouts, the web pictures of the
// graphs, the hub that brings every display up to date, and the span and
// smoothing sliders of the preferences.
#include "app/FrameKeeper.h"
#include "app/HistoryAdapters.h"
#include "app/SkyloomController.h"
#include "app/StartUpStepsAdapter.h"
#include "prefs/MyPrefsController.h"

#include "history/BasicGraph.h"
#include "history/GraphControl.h"
#include "history/GraphWindow.h"
#include "history/GraphWindows.h"
#include "history/WebGraphPictures.h"
#include "app/LogWindow.h"
#include "synthetic/SynthChannelWindow.h"
#include "platform/Settings.h"

#include <QString>

#include <algorithm>

// Opens, closes and lays out the built-in graph windows, and passes redraw, unit, statistics and
// rule-count news on to m_redrawTargets. The graph windows object is made by the first call of
// graphWindows(): show, close and layout calls create it, while the redraw and slider paths test
// m_graphWindows and leave it unmade. The pictures made here and the windows both read
// m_historyAdapters, so installHistory() has to run first. The span slider writes the Scale
// setting and then tells the graph control and the windows; the smoothing slider writes filter1
// and asks for a redraw.
void SkyloomController::installGraphs()
{
    m_webGraphPictures = std::make_unique<WebGraphPictures>(m_historyAdapters->graphViews);
}

void StartUpStepsAdapter::checkIfNeedSaveDefaultWindowSet()
{
    m_c.checkIfNeedSaveDefaultWindowSet();
}

GraphWindows& SkyloomController::graphWindows()
{
    if (!m_graphWindows)
        m_graphWindows = std::make_unique<GraphWindows>(m_historyAdapters->graphViews);
    return *m_graphWindows;
}

void SkyloomController::showGraphWindow(int layoutOrder)
{
    graphWindows().showGraph(layoutOrder);
}

void SkyloomController::closeGraphWindow(int layoutOrder)
{
    graphWindows().closeGraph(layoutOrder);
}

bool SkyloomController::windowShouldClose(QWidget* window)
{
    if (m_graphWindows) {
        // An order of 0 means the window is not a graph window and falls through to the tests
        // below; this is why layout orders count from 1.
        if (const int order = m_graphWindows->orderOf(window))
            return m_graphWindows->windowShouldClose(order);
    }
    if (window && window == m_logWindow.get()) {
        Settings::logWinOpen.setStored(QStringLiteral("NO"));
        return true;
    }
    if (window && window->objectName() == QLatin1String("CCWin")) {
        // hideCC() deals with this window itself, so the answer is false and the caller leaves the
        // close undone.
        m_startUpSteps->hideCC();
        return false;
    }
    return true;
}

// A user layout holds, beside the graph windows, the frame of every other
// window that keeps one (statistics, the control panel, the log ...).
void SkyloomController::saveWindowPositions(int tag)
{
    graphWindows().saveWindowPositions(tag);
    if (tag < 1 || tag > 5)
        return;
    // Read back only after the graph windows have saved, so the other frames are merged into the
    // new layout; a copy taken earlier would put the old graph positions back.
    QVariantMap layout = Settings::windowPositionsN.get(tag);
    layout.insert(frameKeeper().layoutFrames());
    Settings::windowPositionsN.set(tag, layout);
}

void SkyloomController::restoreWindowPositions(int tag)
{
    graphWindows().restoreWindowPositions(tag);
    // Tags 1 to 5 are the user layouts. For another tag, such as 0, the other windows stay where
    // they are.
    if (tag >= 1 && tag <= 5)
        frameKeeper().applyLayout(Settings::windowPositionsN.get(tag));
}

void SkyloomController::checkIfNeedSaveDefaultWindowSet()
{
    graphWindows().checkIfNeedSaveDefaultWindowSet();
}

void SkyloomController::restoreDefaultWindowPositions()
{
    graphWindows().restoreDefaultWindowPositions();
}

QByteArray SkyloomController::webGraphViewDraw(int dataSelector, int location, int limitMs)
{
    // The location is forced into 0 to 2: -1 is drawn as 0 and 7 as 2. The selector and the time
    // limit go on as given.
    return m_webGraphPictures->webGraphViewDraw(dataSelector, std::clamp(location, 0, 2), limitMs);
}

void SkyloomController::force_redraw(bool stats, bool gauges)
{
    m_redrawTargets->forceRedraw(stats, gauges);
}

void SkyloomController::redrawGraphDisplays()
{
    if (m_graphWindows)
        m_graphWindows->forceRedrawAll();
    m_redrawTargets->customGraphsForceRedraw();
    m_redrawTargets->imageryForceRedraw();
}

void SkyloomController::force_redraw_of_basic_graphs()
{
    if (m_graphWindows)
        m_graphWindows->forceRedrawAll();
}

void SkyloomController::updateRainEdits()
{
    force_redraw(true, false);
}

void SkyloomController::unitsChanged()
{
    m_redrawTargets->noaaUnitsChanged();
}

void SkyloomController::updateStats()
{
    m_redrawTargets->statsDoStats();
    updateNOAA();
}

void SkyloomController::updateNOAA()
{
    m_redrawTargets->noaaDoStatsOnUpdate();
}

void SkyloomController::setNumberOfRules()
{
    m_redrawTargets->alertsSetNumberOfRules(m_redrawTargets->getRulesArrayCount());
}

namespace {

// Slider positions 0..4 and the spans they stand for (the other way:
// MyPrefsController::scalePosition).

const char* scaleForPosition(int position)
{
    // Position 2 gives "14". The default serves position 4 and also any value outside the slider's
    // range, so the answer is never null.
    switch (position) {
    case 0: return "50";
    case 1: return "28";
    case 2: return "14";
    case 3: return "7";
    default: return "1";
    }
}

} // namespace

void SkyloomController::set_graph_scale()
{
    // The way from the stored setting to the slider, the reverse of scaleSliderIn(). It sets the
    // display lengths but asks for no redraw.
    m_redrawTargets->scaleSliderOut(
        MyPrefsController::scalePosition(Settings::Scale.get()));
    if (myGraphControl)
        myGraphControl->set_display_length();
    if (m_graphWindows)
        m_graphWindows->setDisplayLengthAll();
}

void SkyloomController::scaleSliderIn(int value)
{
    // Stored before the calls below, which take no span as argument and so depend on the setting
    // being up to date.
    Settings::Scale.setStored(QString::fromLatin1(scaleForPosition(value)));
    if (myGraphControl)
        myGraphControl->set_display_length();
    // Custom graphs keep their own periods.
    if (m_graphWindows) {
        m_graphWindows->setDisplayLengthAll();
        m_graphWindows->forceRedrawAll();
    }
}

void SkyloomController::setUpFilterSlider()
{
    const double f = Settings::filter1.get();
    // The outlet takes the value twice, plain and times ten: 0.5 goes out as 0.5 and 5.
    m_redrawTargets->filterOutlet(f, f * 10);
}

void SkyloomController::externalFilterAction(double value)
{
    m_redrawTargets->filterOutlet(value, value * 10);
    // The new value is stored before the redraw, so the graphs are not drawn with the old one.
    Settings::filter1.set(value);
    force_redraw_of_basic_graphs();
}
