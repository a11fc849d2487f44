// The application plug-in host as the controller makes it: the channel
// interface over the driver host and the store, the weather data, and the
// Tools menu.
#include "app/SkyloomController.h"

#include "plugins/AppPlugInManager.h"
#include "plugins/AppPlugInToolMenu.h"
#include "app/SkyloomControllerPrivate.h"
#include "weather/UnitsLabels.h"
#include "store/SkyloomDataManager.h"

namespace {

// The store's value of a quantity an hour ago, in user units, by DataSelector.
double oneHourAgoConverted(SkyloomDataManager& s, int selector)
{
    switch (selector) {
    case kSelTemperature: return s.getTemperature1HourAgoConverted();
    case kSelDewpoint: return s.getDewpoint1HourAgoConverted();
    case kSelWindchill: return s.getWindchill1HourAgoConverted();
    case kSelPressure: return s.getPressure1HourAgoConverted();
    case kSelWindspeed: return s.getWindspeed1HourAgoConverted();
    case kSelWindDirection: return s.getWindDirection1HourAgoConverted();
    case kSelRainRate: return s.getPrecipitation1HourAgoConverted();
    case kSelHumidity: return s.getRH1HourAgoConverted();
    case kSelInsideHumidity: return s.getInternalRH1HourAgoConverted();
    case kSelInsideTemperature: return s.getInternalTemperature1HourAgoConverted();
    case kSelWindGust: return s.getWindGust1HourAgoConverted();
    case kSelCloudBase: return s.getCloudBase1HourAgoConverted();
    case kSelSolarRadiation: return s.getSolarRadiation1HourAgoConverted();
    case kSelUVIndex: return s.getUV1HourAgoConverted();
    default: return 0.0;
    }
}

} // namespace

void SkyloomController::launchAppPlugInManager()
{
    if (m_appPlugIns)
        return;
    SkyloomDataManager* store = SLDataManager1.get();
    AppPlugInHostContext c;
    c.stationHost = m_stationHost.get();
    c.store = store;
    c.channels.getUnitsString = [](int selector) { return UnitsLabels::getUnitsString(selector); };
    c.channels.directionAsCompass = [](double degrees, int units) {
        return SkyloomDataManager::getDirectionAsCompass(degrees, units);
    };
    if (store) {
        c.channels.oneHourAgoConverted = [store](int selector) { return oneHourAgoConverted(*store, selector); };
        c.channels.sampleValueMinutesAgo = [store](SampleField field, int member, qint64 minutes) {
            return sampleFieldValue(store->getSampleInPastMinutes(minutes), field, member);
        };
        c.channels.cloudBaseAtIndex = [store](qint64 index) { return store->getCloudBaseAtIndex(index); };
        c.channels.heatIndexAtIndexInC = [store](qint64 index) { return store->getHeatIndexAtIndexInC(index); };
    }
    c.weather = m_hooks.plugInWeather;
    c.weather.hasFirstSampleBeenTaken = [this] { return hasFirstSampleBeenTaken(); };
    c.logEntry = [this](const QString& text) { do_log_entry(text); };
    c.shuttingDown = [this] { return shuttingDown(); };
    c.scriptedConditions = [this] { return getASCurrentConditions(); };
    c.currentTimeAsString = [this] { return getCurrentTimeAsString(); };
    c.currentDateAsString = [this] { return getCurrentDateAsString(); };
    c.ftpThis = m_hooks.ftpThis;
    c.quitLiveVideo = m_hooks.quitLiveVideo;
    c.terminate = [this] { terminate(); };
    m_toolMenu = new AppPlugInToolMenu;
    c.addToolToMenu = [menu = m_toolMenu](const QString& title) { menu->addToolToMenu(title); };
    c.addToCommsToolList = m_hooks.addToCommsToolList;
    m_appPlugIns = new AppPlugInManager(std::move(c), this);
    m_toolMenu->setRunner([plugIns = m_appPlugIns](const QString& name) { plugIns->runPlugIn(name); });
    m_appPlugIns->initWithController();
    // The one-second drive of the tools that asked for updates.
    m_appPlugIns->startUpdateTimer();
}

QString SkyloomController::pluginConditions()
{
    return m_appPlugIns ? m_appPlugIns->getCurrentConditionsString() : QString();
}
