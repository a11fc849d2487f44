// The one write path of new minutes, the synthetic repeat, the rain rate from
// the conditions text, and imagery filed beside the month data.
#include "store/SkyloomDataManager.h"

#include "store/LocalTime.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

constexpr double kNoExtraValue = -10000;

double now() { return Clock::current().now(); }

bool keepsDailyRainCounter(qint64 hardwareCode) { return hardwareCode == 31 || hardwareCode == 1001; }

void setIfPresent(SampleSlot& d, int key, const WeatherSample::Value& v)
{
    if (v)
        d.set(key, float(*v));
}

} // namespace

double SkyloomDataManager::calc_precipitation(const QString& text)
{
    auto has = [&text](const char* word) { return text.contains(QLatin1String(word), Qt::CaseInsensitive); };
    const bool light = has("light");
    const bool heavy = has("heavy");
    const bool shower = has("shower"); // also finds "showers"
    if (!has("snow")) {
        if (has("drizzle"))
            return 0.4;
        if (shower)
            return light ? 0.65 : heavy ? 1.5 : 0.85;
        if (has("rain"))
            return light ? 1.2 : heavy ? 2.8 : 2.2;
        if (has("hail"))
            return 10;
        return has("blizzard") ? 3.5 : 0;
    }
    if (shower)
        return light ? 0.5 : heavy ? 1.0 : 0.7;
    return light ? 0.8 : heavy ? 2.5 : 1.6;
}

// The total rain to store. A missing total (negative) takes the newest
// positive total of the 19 minutes before the newest one. Stations with a
// daily counter (hardware codes 31 and 1001) restart it at midnight: the
// first minutes of the day store 0, and during the day a total below the
// last accepted one is a misreading and the last accepted one is kept.
void SkyloomDataManager::repairRain(double t, double given, double* total)
{
    *total = given < 0 ? newestTotalRain(1) : given;
    if (!keepsDailyRainCounter(m_values->stationTypeCode()))
        return;
    const auto p = LocalTime::split(t);
    double passed = given;
    if (p.hour == 0 && p.minute <= 11)
        *total = passed = 0;
    if (p.hour == 0 || p.hour == 23) {
        old_rain = passed;
    } else if (m_firstCacheWriteToCome) {
        old_rain = passed;
    } else if (passed < old_rain) {
        *total = old_rain;
        SL_DIAG(QStringLiteral("Rain dropped??? Using last good value."));
    } else {
        old_rain = passed;
    }
}

// The first positive total rain of the minutes at indexes from..19, else 0.
double SkyloomDataManager::newestTotalRain(int64_t from)
{
    for (int64_t k = from; k <= 19; ++k) {
        const double r = getSampleByIndex(k).total_rain_in_mm;
        if (r > 0)
            return r;
    }
    return 0;
}

// The month-data entry of the new minute, from the current values.
SampleSlot SkyloomDataManager::buildEntry(double t, const QString& conditions, int validation,
                                          const WeatherSample* record)
{
    SampleSlot d;
    d.validation = validation;
    d.setTime(t);
    d.set(SampleKey::Temperature, float(current_raw_temperature));
    d.set(SampleKey::Dewpoint, float(current_raw_dewpoint));
    d.set(SampleKey::Windchill, float(current_raw_windchill));
    d.set(SampleKey::RH, float(current_raw_rh));
    d.set(SampleKey::Pressure, float(current_raw_pressure));
    d.set(SampleKey::Windspeed, float(current_raw_windspeed));
    d.set(SampleKey::Winddirection, float(current_raw_winddirection));
    d.set(SampleKey::Precipitation, float(current_raw_precipitation));
    d.set(SampleKey::TotalRain, float(current_raw_total_rain_in_mm));
    d.set(SampleKey::Windgust, float(current_raw_windgust));
    // A quantity the sample lacks leaves its key out: the line then holds the
    // file's value for a missing key, which is what a re-read gives too.
    setIfPresent(d, SampleKey::IntTemperature, current_raw_int_temp);
    setIfPresent(d, SampleKey::IntRH, current_raw_int_hum);
    setIfPresent(d, SampleKey::Solar, current_raw_solar_radiation);
    setIfPresent(d, SampleKey::UV, current_raw_uv_index);
    if (!conditions.isNull())
        d.setConditions(conditions);
    if (!record)
        return d;
    const WeatherSample& sample = *record;
    // Extra temperatures and humidities repeat their last valid value while
    // the sensor is silent; one that was never valid is left out.
    for (int n = 0; n < 8; ++n) {
        const WeatherSample::Value* readings[2] = {&sample.extraTemperature_C[size_t(n)], &sample.extraRh[size_t(n)]};
        double* remembered[2] = {&previous_aux_temperature[n], &previous_aux_rh[n]};
        const int keys[2] = {SampleKey::T1 + n, SampleKey::H1 + n};
        for (int g = 0; g < 2; ++g) {
            if (*readings[g])
                *remembered[g] = **readings[g];
            if (*readings[g] || *remembered[g] != kNoExtraValue)
                d.set(keys[g], float(*remembered[g]));
        }
    }
    for (size_t n = 0; n < 4; ++n) {
        const int k = int(n);
        setIfPresent(d, SampleKey::Lw1 + k, sample.leafWetness[n]);
        setIfPresent(d, SampleKey::Lt1 + k, sample.leafTemperature_C[n]);
        setIfPresent(d, SampleKey::Sm1 + k, sample.soilMoisture[n]);
        setIfPresent(d, SampleKey::St1 + k, sample.soilTemperature_C[n]);
        setIfPresent(d, SampleKey::CO21 + k, sample.co2[n]);
    }
    for (size_t n = 0; n < 5; ++n)
        setIfPresent(d, SampleKey::Sy1 + int(n), sample.synthetic[n]);
    setIfPresent(d, SampleKey::MonthlyRain, sample.monthlyRain_mm);
    setIfPresent(d, SampleKey::YearlyRain, sample.yearlyRain_mm);
    setIfPresent(d, SampleKey::DailyET, sample.dailyET_mm);
    setIfPresent(d, SampleKey::MonthlyET, sample.monthlyET_mm);
    setIfPresent(d, SampleKey::YearlyET, sample.yearlyET_mm);
    return d;
}

void SkyloomDataManager::insertSample(const WeatherSample& sample, int validation, bool save_data)
{
    writeSample(sample, validation, save_data, true);
}

void SkyloomDataManager::writeSample(const WeatherSample& s, int validation, bool save_data, bool extraSensors)
{
    const double t = now();
    // No text at all is not the same as an empty one (the month line writes
    // "N/A" for the first only).
    QString conditionsString;
    if (s.conditions)
        conditionsString = s.conditions->empty() ? QString(QLatin1String("")) : QString::fromStdString(*s.conditions);
    int64_t index = 0;
    bool keepFirstPass = false;
    {
        QMutexLocker locker(&m_lock);
        m_host->pausePolling();
        loadCurrentMonthData();

        current_raw_windchill = s.windchill_C.value_or(s.temperature_C.value_or(current_raw_windchill));
        current_raw_temperature = s.temperature_C.value_or(current_raw_temperature);
        current_raw_dewpoint = s.dewpoint_C.value_or(current_raw_dewpoint);
        current_raw_rh = s.rh.value_or(current_raw_rh);
        current_raw_pressure = s.pressure_mB.value_or(current_raw_pressure);
        current_raw_windspeed = s.averageWindspeed_kmh.value_or(0);
        current_raw_winddirection = s.averageWinddirection_degrees.value_or(current_raw_winddirection);
        current_raw_windgust = s.highestWind_kmh.value_or(0);
        current_raw_int_temp = s.insideTemperature_C;
        current_raw_int_hum = s.insideRh;
        current_raw_solar_radiation = s.solar_WM2;
        current_raw_uv_index = s.uvIndex;
        const double precipitation = s.rainRate_mmh.value_or(-1);
        current_raw_precipitation = precipitation < 0 ? calc_precipitation(conditionsString) : precipitation;
        repairRain(t, s.rainTotal_mm.value_or(-1), &current_raw_total_rain_in_mm);
        m_currentValidity = validation;

        index = getCurrentSampleIndex();
        if (!m_month || index >= m_month->number_of_samples || index >= int64_t(m_month->sampleArray.size())) {
            SL_DIAG(QStringLiteral("index error in insertSample(1)"));
            locker.unlock();
            m_host->resumePolling();
            return;
        }
        setTimeOfLastGoodSample(t);
        if (validation == SampleValidation::Real)
            m_month->date_of_last_sample = t;

        // In the hour the clocks repeat, a minute keeps its first pass: a
        // sample of the second pass goes only into a minute that holds none
        // (whatever restarts happened, the file and the cache then agree).
        const SampleSlot& held = m_month->sampleArray[size_t(index)];
        keepFirstPass = SampleValidation::isValid(held.validation) && LocalTime::repeatsEarlierMinute(t);
        const SampleSlot entry =
            keepFirstPass ? held : buildEntry(t, conditionsString, validation, extraSensors ? &s : nullptr);
        if (!keepFirstPass) {
            m_month->sampleArray[size_t(index)] = entry;
            m_dirty = true;
        }
        last_known_historical_sample = getLastKnownGoodSampleIndex();
        sampleCacheWrite(entry, index);
        first_interp_dict_index = index;
    }
    // Gap filling takes the lock itself, and lets it go while it reads the
    // station's archive.
    const bool rewritten = validation == SampleValidation::Real && interpolateSamples();
    if (save_data && !rewritten && !keepFirstPass) {
        QMutexLocker locker(&m_lock);
        updateDataSet(first_interp_dict_index, index);
    }
    m_host->resumePolling();
    initAnnualMinMax();
    if (m_firstCacheWriteToCome) {
        m_firstCacheWriteToCome = false;
        m_host->firstSampleStored();
    }
    QMutexLocker locker(&m_lock);
    m_firstWriteComplete = true;
    daily_windrun_valid_flag = false;
    daily_max_windspeed_valid_flag = false;
}

// A repeat of the newest reading while the station's data are suspect. It
// repeats the rain total of the newest stored minute as it is, 0 included: a
// total taken from further back would count again, as rain, whatever fell
// before a counter reset. That minute is index 0, except right after a build
// of the cache, when index 0 is the minute of the build and may hold nothing.
void SkyloomDataManager::insert_synth_data(bool save_data)
{
    double temperature = 10, dewpoint = 10, windchill = 10, rh = 50, windspeed = 0, direction = 180;
    double pressure = 1000, gust = 0;
    // Inside values, solar and UV repeat only when the newest sample had them.
    WeatherSample::Value intTemperature, intHumidity, solar, uv;
    if (isCurrentEntryValid() != 0) {
        temperature = current_raw_temperature;
        dewpoint = current_raw_dewpoint;
        windchill = current_raw_windchill;
        rh = current_raw_rh;
        windspeed = current_raw_windspeed;
        direction = current_raw_winddirection;
        pressure = current_raw_pressure;
        gust = current_raw_windgust;
        intTemperature = current_raw_int_temp;
        intHumidity = current_raw_int_hum;
        solar = current_raw_solar_radiation;
        uv = current_raw_uv_index;
        userLog(Strings::get(QStringLiteral("Suspect data, using last known data!")));
    } else {
        userLog(Strings::get(QStringLiteral("Suspect data, no previous data, setting to defaults!")));
    }
    const int64_t newest = firstSampleWhere(0, INT64_MAX, [](const MinuteSample& s) {
        return s.validation == SampleValidation::Real || s.validation == SampleValidation::Synthetic
            || s.validation == SampleValidation::Filled;
    });
    double totalRain = 0;
    if (newest >= 0) {
        QMutexLocker locker(&m_lock);
        totalRain = getSampleByIndex(newest).total_rain_in_mm;
    }
    WeatherSample repeat;
    repeat.temperature_C = temperature;
    repeat.dewpoint_C = dewpoint;
    repeat.windchill_C = windchill;
    repeat.rh = rh;
    repeat.pressure_mB = pressure;
    repeat.averageWindspeed_kmh = windspeed;
    repeat.averageWinddirection_degrees = direction;
    repeat.rainTotal_mm = totalRain;
    repeat.highestWind_kmh = gust;
    repeat.insideTemperature_C = intTemperature;
    repeat.insideRh = intHumidity;
    repeat.solar_WM2 = solar;
    repeat.uvIndex = uv;
    repeat.conditions = Strings::get(QStringLiteral("N/A")).toStdString();
    writeSample(repeat, SampleValidation::Synthetic, save_data, false);
}

bool SkyloomDataManager::insertImage(const QByteArray& picture, const QDateTime& date)
{
    const QString folder = getCorePath() + QStringLiteral("/Imagery/Channel1/");
    if (!QDir().mkpath(folder)) {
        userLog(Strings::format(
            QStringLiteral("Imagery: ***Error*** Couldn't make directory for imagery files. Path was: %@"), folder));
        return false;
    }
    const auto p = LocalTime::split(double(date.toMSecsSinceEpoch()) / 1000.0);
    const QString path = folder
        + QString::asprintf("Imagery_%02d_%02d_%02d_%02d_%02d_.jpg", p.hour, p.minute, p.day, p.month, p.year % 100);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit()) {
        userLog(Strings::get(QStringLiteral("Couldn't save satellite imagery to disk.")));
        return false;
    }
    QFile written(path);
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(date, QFileDevice::FileModificationTime);
    return true;
}
