/*
 * Answers the station driver host's calls by passing them to the controller, its workers, its
 * synthetic channels and its store, or to the static unit and weather functions. A new sample goes
 * through sampleMade into the minute work and then into adaptive sampling. The synthetic channels
 * and the store may not exist yet when a call comes in, so those methods test the pointer each
 * time and fall back to zero, false, a null date or an empty optional. No result is kept here, so
 * an answer can change as soon as the controller's parts do.
 */
#include "app/StationHostAdapter.h"

#include "app/CriticalAlert.h"
#include "app/SkyloomController.h"
#include "app/TimeBaseManager.h"
#include "app/watchdog.h"
#include "station/SamplePipeline.h"
#include "store/SkyloomDataManager.h"
#include "synthetic/SyntheticChannelManager.h"
#include "weather/Units.h"
#include "weather/WeatherAlgorithms.h"

void StationHostAdapter::logEntry(const QString& text) { m_c.do_log_entry(text); }

bool StationHostAdapter::sendEmail(const QString& subject, const QString& body, const QString& address)
{
    return m_c.sendEmail(subject, body, address);
}

double StationHostAdapter::currentTime()
{
    return TimeBaseManager::sharedInstance().getCoreCurrentTimeSinceReferenceDate();
}

QString StationHostAdapter::conditionsText(double rainRate, double humidity, double temperatureC, double solar)
{
    return WeatherAlgorithms::getCurrentConditionsString(rainRate, humidity, temperatureC, solar);
}

QString StationHostAdapter::scriptedConditions() { return m_c.getASCurrentConditions(); }

QString StationHostAdapter::pluginConditions() { return m_c.pluginConditions(); }

void StationHostAdapter::updateSyntheticChannels() { m_c.updateSyntheticChannels(); }

void StationHostAdapter::stopAllWeatherProcesses() { m_c.stopAll(true); }

void StationHostAdapter::runAllWeatherProcesses() { m_c.runAll(true); }

// Only sets the controller's flag; no process is stopped or started by this call itself.
void StationHostAdapter::setStopWeatherSamplingFlag(bool stop) { m_c.stop_weather_sampling = stop; }

void StationHostAdapter::criticalAlertWithQuit(const QString& title, const QString& message)
{
    performCriticalAlertWithQuit({title, message});
}

void StationHostAdapter::sampleMade(const WeatherSample& sample, const StationLinkCounters& counters)
{
    // The minute work takes in the sample before the sampling rate is looked at. m_minuteWork is
    // used without a test, so it must exist before the driver host delivers its first sample.
    m_c.m_minuteWork->updateCurrentWeather(sample, counters);
    m_c.handleAdaptiveSampling(sample);
}

void StationHostAdapter::downloadKick()
{
    // The cast gives null when there is no such worker or it is of another class, and the kick is
    // then dropped silently.
    if (auto* dog = qobject_cast<watchdog*>(m_c.worker(WorkerRole::Watchdog)))
        dog->downloadKick();
}

void StationHostAdapter::resetMinMaxGauges()
{
    m_c.m_portTargets->resetMinMaxGauges();
}

// The synthetic channels answer once they are made (launchSynthChannelEditController).
double StationHostAdapter::syntheticValue(ChannelType t) { return m_c.m_synth ? m_c.m_synth->getChannelValue(t) : 0.0; }

bool StationHostAdapter::syntheticValid(ChannelType t) { return m_c.m_synth && m_c.m_synth->getChannelValid(t); }

double StationHostAdapter::syntheticValueConverted(ChannelType t)
{
    return m_c.m_synth ? m_c.m_synth->getChannelValueConverted(t) : 0.0;
}

int StationHostAdapter::syntheticUnitsType(ChannelType t)
{
    return m_c.m_synth ? m_c.m_synth->getChannelUnitsType(t) : 0;
}

QString StationHostAdapter::syntheticName(ChannelType t)
{
    // The base class supplies the name until the manager exists. The explicit qualifier matters: a
    // plain syntheticName(t) would call this override again without end.
    return m_c.m_synth ? m_c.m_synth->getChannelName(t) : StationHostContext::syntheticName(t);
}

// Null until the synthetic channels are made, so callers must test it.
SyntheticChannelManager* StationHostAdapter::syntheticChannelManager() { return m_c.m_synth; }

double StationHostAdapter::convert(double value, int selector) { return Units::convert(value, selector); }

double StationHostAdapter::reverseConvert(double value, int selector) { return Units::reverseConvert(value, selector); }

double StationHostAdapter::convertSingleUnit(double value, int unitsType)
{
    return Units::convertSingleUnit(value, unitsType);
}

double StationHostAdapter::reverseConvertSingleUnit(double value, int unitsType)
{
    return Units::reverseConvertSingleUnit(value, unitsType);
}

std::optional<int> StationHostAdapter::getUnits(int selector) { return Units::get_units(selector); }

std::optional<double> StationHostAdapter::dailyRainWithCurrent(double totalRainMM)
{
    // The counter now counts on from the newest stored minute; without a
    // stored rain reading today there is no start to count from.
    return m_c.SLDataManager1 ? m_c.SLDataManager1->getDailyRainWithCurrentIfRead(totalRainMM) : std::nullopt;
}

std::optional<double> StationHostAdapter::dailyRainConverted()
{
    return m_c.SLDataManager1 ? m_c.SLDataManager1->getDailyRainConverted() : std::nullopt;
}

double StationHostAdapter::lastKnownRawRainInMM()
{
    // Without a store this gives 0.0, which looks the same as a stored reading of zero.
    return m_c.SLDataManager1 ? m_c.SLDataManager1->getLastKnownRawRainInMM() : 0.0;
}

QDateTime StationHostAdapter::lastKnownGoodDataDate()
{
    // The store keeps the last known sample as an index, so it is turned into a date here. Without
    // a store the result is a null QDateTime.
    return m_c.SLDataManager1
               ? m_c.SLDataManager1->getDateFromIndex(m_c.SLDataManager1->getLastKnownHistoricalSampleIndex())
               : QDateTime();
}

qint64 StationHostAdapter::oldestIndex() { return m_c.getOldestindex(); }

bool StationHostAdapter::sampleAtDate(const QDateTime& date, MinuteSample* sample)
{
    if (!m_c.SLDataManager1 || !sample)
        return false;
    SkyloomDataManager& store = *m_c.SLDataManager1;
    // Held across both store calls, so the sample and the verdict on it come from the same state
    // of the store.
    QMutexLocker lock(&store.lock());
    *sample = store.getSample(date);
    // The sample has already been written at this point, so on false the caller's object may be
    // changed and its contents must not be used. Only the early return above leaves it untouched.
    return store.readingStandsAt(store.getIndexFromDate(date));
}

// Lends the pointer without giving up ownership; callers must not delete it, and it is null when
// there is no store.
SkyloomDataManager* StationHostAdapter::dataManager() { return m_c.SLDataManager1.get(); }
