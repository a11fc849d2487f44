// Gap filling after a real sample: the minutes after it are pre-filled, and a
// long gap before it is rebuilt from the station's archive or interpolated.
#include "store/SkyloomDataManager.h"

#include "store/LocalTime.h"
#include "store/StationArchive.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int kPreFillMinutes = 40;
constexpr int64_t kGapThreshold = 39;
constexpr int kProbeAttempts = 5;
constexpr double kProbePause = 3.0;
constexpr int kReadAttempts = 4;

double now() { return Clock::current().now(); }
QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

// The float values of a stored minute in key order.
void valuesOf(const MinuteSample& s, float (&v)[SampleKey::Count]) { std::memcpy(v, &s, sizeof v); }

// A stored minute as a month-data entry holding every value.
SampleSlot slotOf(const MinuteSample& s)
{
    float v[SampleKey::Count];
    valuesOf(s, v);
    SampleSlot d;
    for (int k = 0; k < SampleKey::Count; ++k)
        if (k != SampleKey::Visibility)
            d.set(k, v[k]);
    d.validation = s.validation;
    d.setTime(s.time_of_sample);
    return d;
}

// The quantities that are interpolated across a gap.
constexpr int kMainKeys[] = {
    SampleKey::Temperature, SampleKey::Dewpoint, SampleKey::Windchill, SampleKey::RH, SampleKey::Pressure,
    SampleKey::Windspeed, SampleKey::Precipitation, SampleKey::Winddirection, SampleKey::Windgust,
    SampleKey::IntTemperature, SampleKey::IntRH, SampleKey::Solar, SampleKey::UV,
};
constexpr int kMainCount = int(std::size(kMainKeys));
constexpr int kExtraKeys[] = {
    SampleKey::T1, SampleKey::T1 + 1, SampleKey::T1 + 2, SampleKey::T1 + 3,
    SampleKey::H1, SampleKey::H1 + 1, SampleKey::H1 + 2, SampleKey::H1 + 3,
    SampleKey::CO21, SampleKey::CO21 + 1, SampleKey::CO21 + 2, SampleKey::CO21 + 3,
};
constexpr int kSynthKeys[] = {SampleKey::Sy1, SampleKey::Sy1 + 1, SampleKey::Sy1 + 2, SampleKey::Sy1 + 3,
                              SampleKey::Sy1 + 4};

// The archive record's groups of four sensors, by the key of the first.
const std::pair<int, FlaggedValue (HistoricalRecord::*)[4]> kArchiveGroups[] = {
    {SampleKey::T1, &HistoricalRecord::T1toT4},     {SampleKey::H1, &HistoricalRecord::H1toH4},
    {SampleKey::CO21, &HistoricalRecord::CO2_1toCO2_4}, {SampleKey::Sm1, &HistoricalRecord::Sm1toSm4},
    {SampleKey::St1, &HistoricalRecord::St1toSt4}, {SampleKey::Lw1, &HistoricalRecord::Lw1toLw4},
};

// What a rebuilt minute takes for a main quantity that the archive record lacks.
float archiveDefault(int key)
{
    switch (key) {
    case SampleKey::Temperature:
    case SampleKey::Dewpoint:
    case SampleKey::Windchill:
    case SampleKey::IntTemperature: return 10;
    case SampleKey::RH:
    case SampleKey::IntRH: return 50;
    case SampleKey::Pressure: return 1000;
    default: return 0;
    }
}

// The main quantities of an archive record: whether present, and the value.
bool archiveValue(const HistoricalRecord& r, int key, double* value)
{
    switch (key) {
    case SampleKey::Temperature: *value = r.ext_temperature_in_C; return r.got_ext_temperature;
    case SampleKey::Dewpoint: *value = r.dewpoint_in_C; return r.got_dewpoint;
    case SampleKey::Windchill: *value = r.windchill_in_C; return r.got_windchill;
    case SampleKey::RH: *value = double(r.ext_humidity); return r.got_ext_hum;
    case SampleKey::Pressure: *value = r.rel_pressure_in_MB; return r.got_rel_pressure;
    case SampleKey::Windspeed: *value = r.windspeed_in_KMH; return r.got_windspeed;
    case SampleKey::Precipitation: *value = r.precipitation_in_mm_per_hour; return r.got_precipitation_per_hour;
    case SampleKey::Winddirection: *value = r.winddirection_in_degrees; return r.got_winddirection;
    case SampleKey::Windgust: *value = r.windgust_in_KMH_15_mins; return r.got_windspeed;
    case SampleKey::IntTemperature: *value = r.int_temperature_in_C; return r.got_int_temperature;
    case SampleKey::IntRH: *value = double(r.int_humidity); return r.got_int_hum;
    case SampleKey::Solar: *value = r.solar_radiation_WM2; return r.got_solar_radiation;
    case SampleKey::UV: *value = r.uv_index; return r.got_uv_index;
    default: break;
    }
    for (const auto& [first, group] : kArchiveGroups) {
        if (key >= first && key < first + 4) {
            const FlaggedValue& f = (r.*group)[key - first];
            *value = f.value;
            return f.valid;
        }
    }
    return false;
}

// The calibration channel type of the quantities whose oldest archive value
// is corrected by an offset.
ChannelType calibrationTypeOf(int key)
{
    switch (key) {
    case SampleKey::Temperature: return kChannelOutsideTemperature;
    case SampleKey::RH: return kChannelOutsideHumidity;
    case SampleKey::Pressure: return kChannelPressure;
    case SampleKey::Winddirection: return kChannelWindDirection;
    case SampleKey::IntTemperature: return kChannelInsideTemperature;
    case SampleKey::IntRH: return kChannelInsideHumidity;
    default: return kChannelNone;
    }
}

} // namespace

void StationArchive::waitBeforeRetry(double seconds) { QThread::msleep(static_cast<unsigned long>(seconds * 1000)); }

void SkyloomDataManager::setStationArchive(StationArchive* archive)
{
    QMutexLocker locker(&m_lock);
    m_archive = archive;
}

// A gap to rebuild: its minutes 1 to `minutes` before the newest sample.
struct SkyloomDataManager::Gap
{
    int64_t minutes = 0;
    double latest = 0;  // the time of the newest sample
    MinuteSample before{};  // the sample before the gap
    MinuteSample newest{};
    qint64 hardware = 0;  // the station's type code
};

// What the station's archive holds for a gap.
struct SkyloomDataManager::GapArchive
{
    bool answers = false;  // the probe found a record
    bool hasOldest = false;
    HistoricalRecord oldest{};
    std::map<ChannelType, double> offsets;  // the calibration of the oldest record's values
    // The records found, by minutes before the newest sample, oldest first.
    std::vector<std::pair<int64_t, HistoricalRecord>> minutes;
};

bool SkyloomDataManager::interpolateSamples()
{
    std::optional<Gap> gap;
    {
        QMutexLocker locker(&m_lock);
        const double t = now();
        // The first sample after a change of daylight-saving time neither fills
        // nor rebuilds: the wall clock has jumped.
        const bool dst = LocalTime::isDst(t);
        if (dst != m_dstAtBuild) {
            m_dstAtBuild = dst;
            return false;
        }
        m_host->pausePolling();

        // Pre-fill: copies of the new sample stand in for the minutes up to the
        // next one, each with the new sample's time (the time of the reading it
        // copies). A minute that already holds a sample keeps it (after the
        // clock was set back, "later" minutes may hold real ones).
        const int64_t i = getSampleDictIndex(fromSeconds(t));
        const MinuteSample newest = getSampleByIndex(0);
        if (m_month) {
            SampleSlot copy = slotOf(newest);
            copy.validation = SampleValidation::Filled;
            const int64_t entries = std::min<int64_t>(m_month->number_of_samples, int64_t(m_month->sampleArray.size()));
            for (int k = 1; k <= kPreFillMinutes && i + k < entries; ++k) {
                SampleSlot& e = m_month->sampleArray[size_t(i + k)];
                if (SampleValidation::holdsSample(e.validation))
                    continue;
                e = copy;
            }
        }

        // The gap: the minutes back to the newest stored sample that is neither
        // empty, filled nor a synthetic repeat.
        int64_t g = firstSampleWhere(1, INT64_MAX, [](const MinuteSample& s) {
            return s.validation != SampleValidation::Empty && s.validation != SampleValidation::Filled
                   && s.validation != SampleValidation::Synthetic;
        });
        const bool noEarlierData = g < 0;
        if (noEarlierData)
            g = std::max<int64_t>(m_cache.start_index + 1, 1);

        logger_interval = m_archive ? m_archive->getLoggerTimeInMinutes() : 10;
        if (logger_interval < 1)
            logger_interval = 10;
        if (g > kGapThreshold)
            SL_DIAG(QStringLiteral("DM: Want %1 historical minutes.").arg(g));
        if (g < kGapThreshold || noEarlierData) {
            m_host->resumePolling();
            return false;
        }
        gap = gapBefore(g, newest);
    }

    // The station's logger may take seconds to answer (the probe waits 3 s
    // between tries): it is read without the lock, so that every reader of
    // the store goes on meanwhile. Only this thread writes to the store.
    const GapArchive archive = gap->minutes >= 1 ? readArchive(*gap) : GapArchive{};

    QMutexLocker locker(&m_lock);
    if (gap->minutes >= 1)
        rebuildGap(*gap, archive);
    m_host->resumePolling();
    userLog(Strings::get(QStringLiteral("Saving data set.")));
    saveDataSet();
    sampleCacheInit();
    m_host->archiveReadDone();
    return true;
}

// The gap between the sample at index g and the new sample `newest`.
// Rebuilt minutes are placed by the clock, so it counts the clock's minutes
// between the two samples: an index also counts one extra minute at each
// month boundary and the wall-clock hour of a daylight-saving change.
SkyloomDataManager::Gap SkyloomDataManager::gapBefore(int64_t g, const MinuteSample& newest)
{
    Gap gap;
    gap.before = getSampleByIndex(g);
    gap.newest = newest;
    gap.latest = getTIofLastSample();
    gap.minutes = g - 1;
    if (gap.before.time_of_sample > 0 && gap.before.time_of_sample < gap.latest)
        gap.minutes = int64_t(std::floor(gap.latest / 60.0) - std::floor(gap.before.time_of_sample / 60.0)) - 1;
    gap.hardware = m_values->stationTypeCode();
    return gap;
}

// What the archive holds for the gap's minutes. A station that keeps no
// archive is not asked, so its gap is filled at once.
SkyloomDataManager::GapArchive SkyloomDataManager::readArchive(const Gap& gap)
{
    GapArchive archive;
    if (!m_archive || !m_archive->keepsArchive())
        return archive;
    const double N = double(gap.minutes);
    m_archive->downloadHistoricalFromHW(fromSeconds(gap.latest - 60.0 * N));

    if (gap.hardware != 1001) {
        for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
            HistoricalRecord probe;
            std::memset(&probe, 0, sizeof probe);
            if (m_archive->getHistoricalFromHW(fromSeconds(now()), &probe)) {
                m_host->archiveAnswered();
                archive.answers = true;
                break;
            }
            m_archive->waitBeforeRetry(kProbePause);
        }
    }

    std::memset(&archive.oldest, 0, sizeof archive.oldest);
    if (archive.answers && m_archive->getOldestHistoricalFromHW(&archive.oldest)) {
        archive.hasOldest = true;
        for (int key : kMainKeys) {
            const ChannelType type = calibrationTypeOf(key);
            if (type != kChannelNone) {
                const qint64 channel = m_archive->findChannelOfType(type);
                archive.offsets[type] = channel < 0 ? 0 : m_archive->getCalibrationOffset(channel);
            }
        }
    }

    for (int64_t n = gap.minutes; n >= 1; --n) {
        HistoricalRecord record;
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            std::memset(&record, 0, sizeof record);
            if (m_archive->getHistoricalFromHW(fromSeconds(gap.latest - 60.0 * double(n)), &record)) {
                archive.minutes.emplace_back(n, record);
                break;
            }
        }
    }
    return archive;
}

// Rebuilds the minutes of a gap, oldest first: from the archive where it has
// a record, else on the straight line between the two samples. Every minute
// of the station's logging interval is stored as real and so reaches the
// month data file, its hourly statistics and the next start; the minutes
// between are filled ones, which the file never holds (the cache, rebuilt
// from the files afterwards, shows them as copies of the real minute before
// them).
void SkyloomDataManager::rebuildGap(const Gap& gap, const GapArchive& archive)
{
    const MinuteSample& before = gap.before;
    const MinuteSample& newest = gap.newest;
    const double latest = gap.latest;
    const int64_t n0 = gap.minutes;
    const double N = double(n0);
    const bool dailyCounter = gap.hardware == 31 || gap.hardware == 1001;

    // The two ends of the line.
    float newValues[SampleKey::Count], oldValues[SampleKey::Count];
    valuesOf(newest, newValues);
    valuesOf(before, oldValues);
    if (archive.hasOldest) {
        auto fromArchive = [&](int key) {
            double v;
            if (!archiveValue(archive.oldest, key, &v))
                return;
            const ChannelType type = calibrationTypeOf(key);
            if (type != kChannelNone)
                v += archive.offsets.at(type);
            newValues[key] = float(v);
        };
        for (int key : kMainKeys)
            fromArchive(key);
        for (int key : kExtraKeys)
            fromArchive(key);
        newValues[SampleKey::RH] = std::clamp(newValues[SampleKey::RH], 0.0f, 100.0f);
        float& direction = newValues[SampleKey::Winddirection];
        if (direction > 359)
            direction -= 360;
        else if (direction < 0)
            direction += 360;
    }

    // A quantity that either end lacks has no line to follow: the rebuilt
    // minutes leave it out rather than run from or towards a stand-in value.
    // The file's stand-in for a missing reading (Pr:0.0000) tells from any
    // minute; which other keys a minute holds only the month in memory
    // knows, and a minute outside it counts as holding them.
    auto holds = [this](const MinuteSample& s, int key) {
        float values[SampleKey::Count];
        valuesOf(s, values);
        if (SampleKey::standsInForMissing(key, double(values[key])))
            return false;
        if (!m_month || s.time_of_sample <= 0)
            return true;
        const int64_t at = getSampleDictIndex(fromSeconds(s.time_of_sample));
        if (at < 0 || at >= int64_t(m_month->sampleArray.size()))
            return true;
        const SampleSlot& slot = m_month->sampleArray[size_t(at)];
        return !SampleValidation::holdsSample(slot.validation) || slot.holds(key);
    };
    bool bothEnds[SampleKey::Count];
    for (int k = 0; k < SampleKey::Count; ++k)
        bothEnds[k] = holds(before, k) && holds(newest, k);

    double current[SampleKey::Count] = {};
    double step[SampleKey::Count] = {};
    auto prepare = [&](int key) {
        current[key] = oldValues[key];
        if (newValues[key] != oldValues[key])
            step[key] = (double(newValues[key]) - double(oldValues[key])) / N;
        if ((key == SampleKey::Windchill || key == SampleKey::RH) && oldValues[key] == 0)
            step[key] = 0;
    };
    for (int key : kMainKeys)
        prepare(key);
    for (int key : kExtraKeys)
        prepare(key);
    for (int key : kSynthKeys)
        prepare(key);

    // The station's running totals go on from those of the minute before the
    // gap, from 0 where it holds none.
    auto runningFrom = [](float v) { return std::isfinite(v) ? double(v) : 0.0; };
    double monthlyRain = runningFrom(before.monthly_rain), yearlyRain = runningFrom(before.yearly_rain);
    double dailyET = runningFrom(before.daily_et), monthlyET = runningFrom(before.monthly_et),
           yearlyET = runningFrom(before.yearly_et);
    double lastTotal = before.total_rain_in_mm, dailyCounterTotal = before.total_rain_in_mm;

    auto found = archive.minutes.begin();
    for (int64_t n = n0; n >= 1; --n) {
        const double tn = latest - 60.0 * double(n);
        for (int key : kMainKeys)
            current[key] += step[key];
        for (int key : kExtraKeys)
            current[key] += step[key];
        for (int key : kSynthKeys)
            current[key] += step[key];
        const auto p = LocalTime::split(tn);
        if (p.hour == 0 && old_sample_hour == 23) {
            monthlyET += dailyET;
            yearlyET += dailyET;
            dailyET = 0;
            // A running counter goes on through midnight; only a daily one restarts.
            if (dailyCounter)
                lastTotal = 0;
            dailyCounterTotal = 0;
            if (p.day == 1) {
                monthlyET = 0;
                monthlyRain = 0;
                if (p.month == 1) {
                    yearlyET = 0;
                    yearlyRain = 0;
                }
            }
        }
        old_sample_hour = p.hour;
        if (current[SampleKey::Winddirection] > 360)
            current[SampleKey::Winddirection] -= 360;

        while (found != archive.minutes.end() && found->first > n)
            ++found;
        const bool fromArchive = found != archive.minutes.end() && found->first == n;
        const HistoricalRecord& record = fromArchive ? found->second : archive.oldest;

        SampleSlot e;
        e.setTime(tn);
        e.validation = n % logger_interval == 0 ? SampleValidation::Real : SampleValidation::Filled;
        const float totalWithoutRecord = float(dailyCounter ? dailyCounterTotal : before.total_rain_in_mm);
        if (fromArchive) {
            for (int key : kMainKeys) {
                double v;
                e.set(key, archiveValue(record, key, &v) ? float(v) : archiveDefault(key));
            }
            for (const auto& group : kArchiveGroups) {
                for (int key = group.first; key < group.first + 4; ++key) {
                    double v;
                    if (archiveValue(record, key, &v))
                        e.set(key, float(v));
                }
            }
            if (record.et_in_mm > 0 && p.minute == 0)
                dailyET += record.et_in_mm;
            // A record without a rain total leaves the running rain alone and
            // stores the total it would have without a record.
            if (record.got_total_rain) {
                e.set(SampleKey::TotalRain, float(record.total_rain_in_mm));
                const double rise = record.total_rain_in_mm - lastTotal;
                if (rise > 0) {
                    monthlyRain += rise;
                    yearlyRain += rise;
                }
                lastTotal = record.total_rain_in_mm;
            } else {
                e.set(SampleKey::TotalRain, totalWithoutRecord);
            }
            e.set(SampleKey::MonthlyRain, float(monthlyRain));
            e.set(SampleKey::YearlyRain, float(yearlyRain));
            e.set(SampleKey::DailyET, float(dailyET));
            e.set(SampleKey::MonthlyET, float(monthlyET));
            e.set(SampleKey::YearlyET, float(yearlyET));
        } else {
            for (int key : kMainKeys)
                if (bothEnds[key])
                    e.set(key, float(current[key]));
            for (int key : kExtraKeys)
                if (bothEnds[key])
                    e.set(key, float(current[key]));
            e.set(SampleKey::TotalRain, totalWithoutRecord);
        }
        for (int key : kSynthKeys)
            if (bothEnds[key])
                e.set(key, float(current[key]));

        // Never over a stored real minute: the gap holds none, so one met here
        // lies outside it.
        const QDateTime date = fromSeconds(tn);
        const int64_t element = getSampleDictIndex(date);
        if (!m_month || element >= int64_t(m_month->sampleArray.size())
            || m_month->sampleArray[size_t(element)].validation == SampleValidation::Real)
            continue;
        setSampleByDate(date, e);
    }
}
