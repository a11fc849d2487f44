// The one write path of new minutes, the synthetic repeat, the rain rate from
// the conditions text, and imagery filed beside the month data.
#include "store/SkyloomDataManager.h"

#include "store/LocalTime.h"
#include "store/MonthFileTail.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cmath>

namespace {

constexpr double kNoExtraValue = -10000;

double now() { return Clock::current().now(); }

bool keepsDailyRainCounter(qint64 hardwareCode) { return hardwareCode == 31 || hardwareCode == 1001; }

void setIfPresent(SampleSlot& d, int key, const WeatherSample::Value& v)
{
    if (v && std::isfinite(*v))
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

// The total rain to store of a sample that has one. Stations with a
// daily counter (hardware codes 31 and 1001) restart it at midnight: the
// first minutes of the day store 0, and during the day a total below the
// last accepted one is a misreading and the last accepted one is kept.
void SkyloomDataManager::repairRain(double t, double given, double* total)
{
    *total = given;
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

// The month-data entry of the new minute: the quantities the sample holds,
// the rain rate and total as the write path settled them. A quantity the
// sample lacks is left out of the minute, and so out of its month line.
SampleSlot SkyloomDataManager::buildEntry(double t, const QString& conditions, int validation, const WeatherSample& s,
                                          const Rain& rain, bool extraSensors)
{
    SampleSlot d;
    d.validation = validation;
    d.setTime(t);
    setIfPresent(d, SampleKey::Temperature, s.temperature_C);
    setIfPresent(d, SampleKey::Dewpoint, s.dewpoint_C);
    setIfPresent(d, SampleKey::Windchill, s.windchill_C);
    setIfPresent(d, SampleKey::RH, s.rh);
    setIfPresent(d, SampleKey::Pressure, s.pressure_mB);
    setIfPresent(d, SampleKey::Windspeed, s.averageWindspeed_kmh);
    setIfPresent(d, SampleKey::Winddirection, s.averageWinddirection_degrees);
    setIfPresent(d, SampleKey::Precipitation, rain.rate);
    setIfPresent(d, SampleKey::TotalRain, rain.total);
    setIfPresent(d, SampleKey::Windgust, s.highestWind_kmh);
    setIfPresent(d, SampleKey::IntTemperature, s.insideTemperature_C);
    setIfPresent(d, SampleKey::IntRH, s.insideRh);
    setIfPresent(d, SampleKey::Solar, s.solar_WM2);
    setIfPresent(d, SampleKey::UV, s.uvIndex);
    if (!conditions.isNull())
        d.setConditions(conditions);
    if (!extraSensors)
        return d;
    const WeatherSample& sample = s;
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
    bool heldLine = false;  // the minute held a line of the month file before
    bool keepFirstPass = false;
    {
        QMutexLocker locker(&m_lock);
        m_host->pausePolling();
        loadCurrentMonthData();

        // A rain rate the station does not give is the one its conditions
        // text suggests, when the text names rain, snow or hail (a text that
        // names none is no reading of 0); a rain total it does not give
        // stays missing.
        Rain rain;
        if (s.rainRate_mmh && *s.rainRate_mmh >= 0)
            rain.rate = *s.rainRate_mmh;
        else if (extraSensors && !conditionsString.isEmpty()) {
            if (const double suggested = calc_precipitation(conditionsString); suggested > 0)
                rain.rate = suggested;
        }
        if (s.rainTotal_mm && *s.rainTotal_mm >= 0) {
            double total = 0;
            repairRain(t, *s.rainTotal_mm, &total);
            rain.total = total;
        }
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
        // (whatever restarts happened, the file and the cache then agree). A
        // filled copy of a neighbouring reading is none.
        const SampleSlot& held = m_month->sampleArray[size_t(index)];
        heldLine = SampleValidation::holdsSample(held.validation);
        keepFirstPass = heldLine && LocalTime::repeatsEarlierMinute(t);
        const SampleSlot entry =
            keepFirstPass ? held : buildEntry(t, conditionsString, validation, s, rain, extraSensors);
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
        // A new line for a minute before the file's newest one (the second
        // pass of the hour the clocks repeat, a clock set back) cannot be
        // appended in time order: the month is written whole.
        const QString path = m_month ? writableMonthPath() : QString();
        if (!heldLine && !path.isEmpty() && index <= MonthFileTail::newestMinuteInFile(path))
            saveDataSet();
        else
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

// A repeat of the newest stored minute while the station's data are suspect:
// the readings that minute holds, and no others. It repeats the rain total as
// it is, 0 included: a total taken from further back would count again, as
// rain, whatever fell before a counter reset. That minute is index 0, except
// right after a build of the cache, when index 0 is the minute of the build
// and may hold nothing.
void SkyloomDataManager::insert_synth_data(bool save_data)
{
    const int64_t newest =
        firstSampleWhere(0, INT64_MAX, [](const MinuteSample& s) { return kindOf(s) != MinuteKind::None; });
    WeatherSample repeat;
    if (newest >= 0) {
        QMutexLocker locker(&m_lock);
        const MinuteSample& m = getSampleByIndex(newest);
        const std::pair<int, WeatherSample::Value WeatherSample::*> fields[] = {
            {SampleKey::Temperature, &WeatherSample::temperature_C},
            {SampleKey::Dewpoint, &WeatherSample::dewpoint_C},
            {SampleKey::Windchill, &WeatherSample::windchill_C},
            {SampleKey::RH, &WeatherSample::rh},
            {SampleKey::Pressure, &WeatherSample::pressure_mB},
            {SampleKey::Windspeed, &WeatherSample::averageWindspeed_kmh},
            {SampleKey::Winddirection, &WeatherSample::averageWinddirection_degrees},
            {SampleKey::Precipitation, &WeatherSample::rainRate_mmh},
            {SampleKey::TotalRain, &WeatherSample::rainTotal_mm},
            {SampleKey::Windgust, &WeatherSample::highestWind_kmh},
            {SampleKey::IntTemperature, &WeatherSample::insideTemperature_C},
            {SampleKey::IntRH, &WeatherSample::insideRh},
            {SampleKey::Solar, &WeatherSample::solar_WM2},
            {SampleKey::UV, &WeatherSample::uvIndex},
        };
        for (const auto& [key, field] : fields)
            repeat.*field = carriedReading(m, key);
    }
    userLog(Strings::get(newest >= 0 ? QStringLiteral("Suspect data, using last known data!")
                                     : QStringLiteral("Suspect data, no previous data to repeat.")));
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
