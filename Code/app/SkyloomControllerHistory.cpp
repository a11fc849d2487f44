// The controller's history position and control panel: the cursor that the
// built-in graphs and the key panel follow, its moves by the history
// buttons, the calendar and date texts, the key panel's redraw with the day
// and night background, and the status line.
#include "app/SkyloomController.h"

#include "app/FrameKeeper.h"
#include "app/HistoryAdapters.h"
#include "app/MinuteWorkAdapter.h"
#include "app/StartUpStepsAdapter.h"
#include "app/TimeBaseTargetsAdapter.h"

#include <QDateTimeEdit>

#include <algorithm>
#include <limits>

#include "app/SettingsRegistry.h"
#include "app/SkyloomControllerPrivate.h"
#include "app/TimeBaseManager.h"
#include "history/GraphControl.h"
#include "history/GraphWindows.h"
#include "history/KeyView.h"
#include "history/SkyloomControlPanel.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "station/StationPlugInManager.h"
#include "stats/StatsManager.h"
#include "app/StatsService.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/WeatherAlgorithms.h"

using ControllerText::keyText;

namespace {
// The frame of the control panel window is saved under this name.
} // namespace

void SkyloomController::installHistory()
{
    // Both objects have to exist before setUpGraphs() and launchVControlPanel(), which use them
    // without a test.
    myGraphControl = std::make_unique<GraphControl>();
    m_historyAdapters = std::make_unique<HistoryAdapters>(*this);
}

// The graph control and the key view follow the history cursor.
void SkyloomController::setUpGraphs()
{
    // The graph control and the key view are handed addresses inside m_historyAdapters, so that
    // object must stay in place for as long as either uses them.
    myGraphControl->set_controller(&m_historyAdapters->graphControl);
    KeyView::register_controller(&m_historyAdapters->keyView);
    set_graph_scale();
}

void StartUpStepsAdapter::setUpGraphsAndDock()
{
    m_c.setUpGraphs();
    m_c.setUpDock();
}

// The menu bar comes with the control panel window.
void StartUpStepsAdapter::launchVControlPanel()
{
    m_c.launchVControlPanel();
    // buildMainMenuBar() returns without making a bar while there is no panel, so the panel comes
    // first.
    m_c.buildMainMenuBar();
}

void StartUpStepsAdapter::updateDateOfLastSample()
{
    m_c.updateDateOfLastSample();
}

void MinuteWorkAdapter::setStatusBarText(const QString& text, qint64 seconds)
{
    m_c.setStatusBarText(text, seconds);
}

void TimeBaseTargetsAdapter::showBuildText()
{
    // __TIME__ and __DATE__ are fixed when this source file is compiled, so the text gives that
    // moment.
    m_c.setStatusBarText(Strings::format(QStringLiteral("V%.2f  Build %i %@ %@"), SkyloomController::kVersion,
                                         SettingsRegistry::kBuildNumber, QStringLiteral(__TIME__),
                                         QStringLiteral(__DATE__)),
                         5000);
}

void MinuteWorkAdapter::lookupProgress(bool running)
{
    if (m_c.VControlPanel)
        m_c.VControlPanel->setFetching(running);
}

qint64 SkyloomController::getScrollIndex() const
{
    // Without a graph control the cursor counts as 0, which updateDateOfLastSample() reads as
    // "Today" when there is no store either.
    return myGraphControl ? myGraphControl->getScrollIndex() : 0;
}

SkyloomControlPanel* SkyloomController::controlPanel() const
{
    return VControlPanel.data();
}

void SkyloomController::launchVControlPanel()
{
    // Start-up and showVControlPanel() both come through here; the second call keeps the existing
    // panel.
    if (VControlPanel)
        return;
    VControlPanel = new SkyloomControlPanel;
    VControlPanel->setMyController(&m_historyAdapters->controlPanel, &Settings::SkyloomTodayWindow21);
    frameKeeper().watch(VControlPanel, Settings::SkyloomTodayWindow21);
}

void SkyloomController::showVControlPanel()
{
    // After this call the panel exists, so the lines below use it without a test. The span, the
    // date and the key view are then refreshed, because updates that came while there was no panel
    // were dropped.
    launchVControlPanel();
    Settings::controllerWinOpen.set(true);
    VControlPanel->show();
    set_graph_scale();
    updateDateOfLastSample();
    forceKeyRedraw();
    VControlPanel->raise();
    VControlPanel->activateWindow();
}

void SkyloomController::scrollAction(int tag, bool control)
{
    // The graph control owns the cursor and works out the new position. The windows, the custom
    // graphs and the key view are given its result, so they stay on the same minute.
    myGraphControl->do_scroll(tag, control);
    const int64_t index = myGraphControl->getScrollIndex();
    if (m_graphWindows)
        m_graphWindows->setScrollIndexAll(index);
    m_redrawTargets->customGraphsSetScrollIndex(index);
    forceKeyRedraw();
}

bool SkyloomController::viewDate(const QString& text)
{
    // When the control refuses the text nothing else is told, and the displays keep their
    // position.
    if (!myGraphControl->viewDate(text))
        return false;
    const int64_t index = myGraphControl->getScrollIndex();
    if (m_graphWindows)
        m_graphWindows->setScrollIndexAll(index);
    m_redrawTargets->customGraphsSetScrollIndex(index);
    forceKeyRedraw();
    // Back from the newest minute, the way forward is open again; the back
    // buttons follow the new position.
    myGraphControl->updateButtons();
    return true;
}

void SkyloomController::dateAction(const QDateTime& date)
{
    // Seconds are cut off, since the cursor moves by whole minutes here: 14:05:37 is passed on as
    // 14:05.
    const QDateTime minute(date.date(), QTime(date.time().hour(), date.time().minute()));
    viewDate(minute.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

void SkyloomController::changeBackButtonsStatus(bool enabled)
{
    if (VControlPanel)
        VControlPanel->changeBackButtonsStatus(enabled);
}

void SkyloomController::changeFwdButtonsStatus(bool enabled)
{
    if (VControlPanel)
        VControlPanel->changeFwdButtonsStatus(enabled);
}

void SkyloomController::updateDateOfLastSample()
{
    if (!VControlPanel)
        return;
    QDateTimeEdit* calendar = VControlPanel->calendarOutlet();
    // Setting the date and the minimum below would otherwise send the calendar's change signals,
    // as if the user had picked a date.
    const QSignalBlocker quiet(calendar);
    const QDateTime at = myGraphControl->getScrolledDateFromSampleDate();
    if (at.isValid())
        calendar->setDateTime(at.toLocalTime());
    // The oldest stored sample bounds the calendar. QDateTimeEdit moves a date that lies before a
    // new minimum up to that minimum.
    if (SLDataManager1)
        calendar->setMinimumDateTime(SLDataManager1->getDateFromIndex(SLDataManager1->getOldestIndex()).toLocalTime());
    const qint64 scrolled = getScrollIndex();
    // With a store the test goes by day, so a cursor moved back within today still reads "Today".
    // Without one, any position above 0 counts as historical.
    const bool historical = SLDataManager1 ? !SLDataManager1->isIndexToday(scrolled) : scrolled > 0;
    VControlPanel->setHistText(keyText(historical ? "Historical Conditions" : "Today"));
}

int SkyloomController::nightValue(int m, int sunrise, int sunset)
{
    // All three values are minutes of the day, and the answer runs from 0 by day to 100 by night
    // over the 100 minutes outside sunrise and sunset. With sunrise 400 and sunset 1100, minute
    // 350 gives 50, 1130 gives 30 and 250 gives 100.
    if (m < sunrise - 100 || m > sunset + 100)
        return 100;
    if (m < sunrise)
        return sunrise - m;
    if (m > sunset)
        return m - sunset;
    return 0;
}

void SkyloomController::forceKeyRedraw()
{
    if (!VControlPanel)
        return;
    // The background follows the minute under the cursor, not the present one; the clock is used
    // only when there is no store.
    const QDateTime at = SLDataManager1 ? SLDataManager1->getDateFromIndex(getScrollIndex()).toLocalTime()
                                        : QDateTime::fromMSecsSinceEpoch(qint64(Clock::current().now() * 1000.0));
    const int minute = at.time().hour() * 60 + at.time().minute();
    int rise = 0, set = 0;
    WeatherAlgorithms::sharedInstance().calcSunSetRiseTimesForDate(at, &rise, &set);
    const int night = nightValue(minute, rise, set);
    updateDateOfLastSample();
    // The key view knows just day or night and changes over once the cursor is more than 15
    // minutes outside daylight, while the background gets the full 0 to 100.
    VControlPanel->myKeyView()->force_redraw(night > 15);
    VControlPanel->updateBGImage(night);
}

void SkyloomController::setStatusBarText(const QString& text, qint64 seconds)
{
    if (VControlPanel)
        VControlPanel->setStatusText(text);
    // The timer is set even when no panel is there to show the text.
    TimeBaseManager::sharedInstance().setupStatusBarUpdateTimer(seconds);
}

double SkyloomController::PrecipitationDaily()
{
    // A live station comes before the store. With neither, the answer is NaN, which callers must
    // test for with std::isnan, as it compares unequal even to itself.
    if (m_stationHost && have_hw_wx == 1)
        return m_stationHost->getRealTimeDataConverted(kSelDailyRain);
    const std::optional<double> rain = SLDataManager1 ? SLDataManager1->getDailyRainConverted() : std::nullopt;
    return rain ? *rain : std::numeric_limits<double>::quiet_NaN();
}

// The rain of the last hour by the store's rule, from the station's rain
// counter now; the store's no-value answer without a reading at both ends.
double SkyloomController::PrecipitationDelta1()
{
    if (!SLDataManager1 || !m_stationHost)
        return SkyloomDataManager::kNoValue;
    return SLDataManager1
        ->changeOverPeriod(SampleKey::TotalRain, m_stationHost->immediateSample().rainTotal_mm, ChangePeriod::OneHour,
                           kSelRainRate)
        .value_or(SkyloomDataManager::kNoValue);
}

QString SkyloomController::getCurrentShortForecast()
{
    return m_stationHost ? m_stationHost->getShortForecastString() : QString();
}

bool SkyloomController::channelExists(int channelType)
{
    // The number is cast as it stands, so callers must pass a value that ChannelType has.
    return m_stationHost && m_stationHost->channelExists(ChannelType(channelType));
}
