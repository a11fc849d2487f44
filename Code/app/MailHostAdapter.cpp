#include "app/MailHostAdapter.h"

#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

MailHostAdapter::~MailHostAdapter()
{
    if (&MailManager::host() == this)
        MailManager::setHost(nullptr);
}

void MailHostAdapter::setEmailFail(bool failed)
{
    m_c.email_fail = failed;
}

double MailHostAdapter::dataConvertedAtIndex(int selector, qint64 index)
{
    return m_c.SLDataManager1 ? m_c.SLDataManager1->get_data_converted_at_index(selector, index) : -10000.0;
}

int MailHostAdapter::units(int selector)
{
    return Units::get_units(selector);
}

double MailHostAdapter::currentTemperatureInUnits(bool fahrenheit)
{
    // The newest sample's, a copy taken under the station host's lock.
    const WeatherSample::Value t =
        m_c.m_stationHost ? m_c.m_stationHost->immediateSample().temperature_C : std::nullopt;
    if (!t)
        return -10000.0;
    return fahrenheit ? Units::convert(*t, kSelTemperature) : *t;
}

double MailHostAdapter::realTimeDataConverted(int selector)
{
    return m_c.m_stationHost ? m_c.m_stationHost->getRealTimeDataConverted(selector) : -10000.0;
}

QString MailHostAdapter::unitsString(int selector)
{
    return UnitsLabels::getUnitsString(selector);
}

QString MailHostAdapter::currentConditions(int location)
{
    return m_c.get_current_str(location);
}

QString MailHostAdapter::currentForecast()
{
    return m_c.m_stationHost ? m_c.m_stationHost->getForecastString() : QString();
}

QString MailHostAdapter::currentShortForecast()
{
    return m_c.m_stationHost ? m_c.m_stationHost->getShortForecastString() : QString();
}

QString MailHostAdapter::dailyRecordsAttachmentPath()
{
    return m_c.m_answers->dailyRecordsAttachmentPath();
}

QString MailHostAdapter::monthlyRecordsAttachmentPath()
{
    return m_c.m_answers->monthlyRecordsAttachmentPath();
}
