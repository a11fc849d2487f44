/*
 * Answers the mail service's questions from the controller's store, station host and records.
 * Stored readings go from selector to channel type to the store, and are converted there for the
 * selector; live values come from the station host. A missing reading is told in two ways: an
 * empty optional for stored data, and -10000.0 for live numbers, which callers must test for
 * before printing.
 */
#include "app/MailHostAdapter.h"

#include "app/SkyloomController.h"
#include "app/SkyloomControllerPrivate.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

MailHostAdapter::~MailHostAdapter()
{
    // Only the host now registered is cleared, so one that has taken this one's place stays.
    if (&MailManager::host() == this)
        MailManager::setHost(nullptr);
}

void MailHostAdapter::setEmailFail(bool failed)
{
    m_c.email_fail = failed;
}

namespace {

// The station channel type whose stored reading a mail's DataSelector reads;
// 0 for a selector the mails have no stored reading for.
int channelTypeOfSelector(int selector)
{
    switch (selector) {
    case kSelTemperature: return 1;
    case kSelDewpoint: return 2;
    case kSelWindchill: return 3;
    case kSelPressure: return 4;
    case kSelWindspeed: return 6;
    case kSelRainRate: return 9;
    case kSelHumidity: return 12;
    case kSelInsideHumidity: return 13;
    case kSelInsideTemperature: return 14;
    case kSelWindGust: return 18;
    case kSelSolarRadiation: return 23;
    case kSelUVIndex: return 24;
    default: return 0;
    }
}

}  // namespace

std::optional<double> MailHostAdapter::dataConvertedAtIndex(int selector, qint64 index)
{
    SkyloomDataManager* store = m_c.SLDataManager1.get();
    const int type = channelTypeOfSelector(selector);
    // Type 0 marks a selector without a stored channel, so it ends here and never reaches the
    // store as a channel number.
    if (!store || type == 0)
        return std::nullopt;
    // The reading comes back unconverted; convert() below needs the selector, not the channel
    // type, to pick the conversion.
    const std::optional<double> reading = store->getStoredChannelValue(type, index);
    if (!reading)
        return std::nullopt;
    return store->convert(*reading, selector);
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
    // The temperature is missing when there is no station host or its newest sample holds none;
    // both give the same mark as realTimeDataConverted() without a host.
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
    // With no station host the forecast is an empty string, as is the short one below.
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
