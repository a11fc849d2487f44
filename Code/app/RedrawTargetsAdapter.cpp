#include "app/RedrawTargetsAdapter.h"

#include <QSignalBlocker>
#include <QSlider>

#include "app/CurrentConditionsHost.h"
#include "app/CustomGaugesHost.h"
#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "customgraphs/CustomGraphManager.h"
#include "imagery/SkyloomImageViewer.h"
#include "prefs/MyPrefsController.h"
#include "stats/NOAAManager.h"
#include "stats/StatsWindow.h"
#include "synthetic/SynthChannelWindow.h"

// The key panel and the graphs first, then the statistics window, the
// climate reports, the current conditions and the custom gauges; with
// `stats`, the statistics lists last.
void RedrawTargetsAdapter::forceRedraw(bool stats, bool gauges)
{
    m_c.forceKeyRedraw();
    m_c.redrawGraphDisplays();
    if (stats && m_c.statsWindow())
        m_c.statsWindow()->doStats();
    // After each stored sample (and each change of the statistics lists)
    // this month's file is rewritten, this year's at a change of hour, and
    // the window's report rebuilt.
    if (stats && m_c.m_noaa)
        m_c.m_noaa->doStatsOnUpdate();
    if (m_c.m_currentConditions)
        m_c.m_currentConditions->forceRedraw();
    if (m_c.m_customGauges)
        m_c.m_customGauges->forceRedraw(gauges);
    if (!stats)
        return;
    statsDoStats();
    rainEditKickBrowser();
    snowEditKickBrowser();
    if (m_c.m_synthWindow)
        m_c.m_synthWindow->kickBrowser();
    noaaDoStatsOnUpdate();
}

void RedrawTargetsAdapter::customGraphsForceRedraw() { m_c.redrawCustomGraphs(); }

void RedrawTargetsAdapter::customGraphsSetScrollIndex(int64_t index)
{
    if (CustomGraphManager* manager = m_c.getCustomGraphManager())
        manager->setScrollIndex(index);
}

void RedrawTargetsAdapter::imageryForceRedraw()
{
    if (SkyloomImageViewer* viewer = m_c.getImageViewer())
        viewer->forceRedraw();
}

// The slider exists with the preferences window.
void RedrawTargetsAdapter::scaleSliderOut(int position)
{
    if (QSlider* slider = m_c.m_prefs ? m_c.m_prefs->scaleSliderOut() : nullptr) {
        const QSignalBlocker quiet(slider);
        slider->setValue(position);
    }
}
