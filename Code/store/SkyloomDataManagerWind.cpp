// Wind run by bearing, the dominant wind direction, the wind rose texts, the
// direction range of the last ten minutes and the compass names of bearings.
#include "store/SkyloomDataManager.h"

#include "platform/NumberFormat.h"
#include "platform/Strings.h"
#include "weather/DataSelector.h"
#include "store/WindRunData.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A bearing cut to whole degrees toward zero; -1 for one that is not a number
// or far out of range (so that it takes no bucket).
int64_t wholeDegrees(double bearing)
{
    if (!(bearing > -1e9 && bearing < 1e9))
        return -1;
    return int64_t(bearing);
}

struct Band
{
    double below;
    const char* name;
};

// 16 points: "N" for x <= 11 or x >= 350, then each band up to its bound.
constexpr Band k16Points[] = {
    {34, "NNE"}, {56, "NE"},  {79, "ENE"},  {101, "E"},  {124, "ESE"}, {146, "SE"}, {169, "SSE"}, {191, "S"},
    {214, "SSW"}, {236, "SW"}, {256, "WSW"}, {281, "W"}, {304, "WNW"}, {326, "NW"}, {350, "NNW"},
};

// 32 points from 0; "N by W" for 349 and above and for negative bearings.
constexpr Band k32Points[] = {
    {11, "North"},   {22, "N by E"},  {34, "NNE"},     {45, "NE by N"},  {56, "NE"},      {67, "NE by E"},
    {78, "ENE"},     {90, "E by N"},  {101, "East"},   {112, "E by S"},  {124, "ESE"},    {135, "SE by E"},
    {146, "SE"},     {157, "SE by S"}, {169, "SSE"},   {180, "S by E"},  {191, "South"},  {202, "S by W"},
    {214, "SSW"},    {225, "SW by S"}, {236, "SW"},    {247, "SW by W"}, {259, "WSW"},    {270, "W by S"},
    {281, "West"},   {292, "W by N"}, {303, "WNW"},    {315, "NW by W"}, {326, "NW"},     {337, "NW by N"},
    {349, "NNW"},
};

const char* fromBands(const Band* first, const Band* last, double x, const char* otherwise)
{
    for (const Band* b = first; b != last; ++b)
        if (x < b->below)
            return b->name;
    return otherwise;
}

const char* name16(double x)
{
    if (!(x > 11 && x < 350))
        return "N";
    return fromBands(std::begin(k16Points), std::end(k16Points), x, "N");
}

const char* name32(double x)
{
    if (!(x >= 0))
        return "N by W";
    return fromBands(std::begin(k32Points), std::end(k32Points), x, "N by W");
}

const char* name4(double x, const char* north)
{
    if (x >= 45 && x < 135)
        return "East";
    if (x >= 135 && x < 225)
        return "South";
    if (x >= 225 && x < 315)
        return "West";
    return north;
}

QString localised(const char* key) { return Strings::get(QString::fromLatin1(key)); }

} // namespace

// Cuts a range of sample indexes to the stored minutes: the oldest index to
// the cached span, the newest to 0. False when nothing of it is left.
bool SkyloomDataManager::clampWalk(int64_t& oldest, int64_t& newest) const
{
    oldest = std::min(oldest, m_cache.start_index - 1);
    newest = std::max<int64_t>(newest, 0);
    return oldest >= newest;
}

// Adds the wind run of each minute from `oldest` down to `newest`, as the
// wind run of the period counts it (walkCredited), to the bucket of its
// bearing (`width` degrees per bucket, 360 / width buckets).
// `largest` and `largestBucket` follow the first bucket to reach the largest
// total; `lastBearing` (when given) receives the bearing of the newest minute
// read and is left alone when none was read.
void SkyloomDataManager::accumulateWindRun(int64_t oldest, int64_t newest, double* buckets, int width,
                                           double& largest, int64_t& largestBucket, double* lastBearing)
{
    {
        QMutexLocker locker(&m_lock);
        if (!clampWalk(oldest, newest))
            return;
    }
    // Month by month, so that a long period keeps within the cache's budget.
    walkCredited(oldest, newest, [&](int64_t, const MinuteSample& s, int minutes) {
        const double run = s.windspeed_kmh * minutes / 60.0;
        const int64_t degrees = wholeDegrees(s.winddirection_degrees);
        if (degrees >= 0 && degrees <= 359 && run > 0) {
            const int64_t b = degrees / width;
            buckets[b] += run;
            if (buckets[b] > largest) {
                largest = buckets[b];
                largestBucket = b;
            }
        }
        if (lastBearing && !std::isnan(s.winddirection_degrees))
            *lastBearing = s.winddirection_degrees;
    });
}

void SkyloomDataManager::getWindRunData(WindRunData& data, int64_t oldest, int64_t newest, bool includeLive)
{
    std::fill(std::begin(data.windrun_buckets), std::end(data.windrun_buckets), 0.0);
    double largest = 0;
    int64_t best = 0;
    double bearing = std::nan("");
    accumulateWindRun(oldest, newest, data.windrun_buckets, 1, largest, best, &bearing);
    if (includeLive && m_liveWindVector.load()) {
        double speed = 0, direction = 0;
        if (m_values->liveWind(speed, direction)) {
            data.live_windrun = speed;
            if (speed > largest)
                largest = speed;
            bearing = direction;
        }
    }
    data.windrun_max = largest;
    data.max_bearing = best;
    data.live_bucket = std::isnan(bearing) ? 0 : wholeDegrees(bearing);
}

int SkyloomDataManager::getWindRunMaxBearing5DegreeSectors(int64_t oldest, int64_t newest)
{
    double sectors[36] = {};
    double largest = 0;
    int64_t best = 0;
    accumulateWindRun(oldest, newest, sectors, 10, largest, best, nullptr);
    return int(best * 10);
}

int SkyloomDataManager::getWindRunMaxBearing5DegreeSectorsHrs(int64_t oldest, int64_t newest)
{
    if (!clampWalk(oldest, newest))
        return 0;
    double sectors[36] = {};
    double largest = 0;
    int64_t best = 0;
    for (int64_t i = oldest; i >= newest; i -= 60) {
        double speed = 0, direction = 0;
        if (!m_values->hourlyWindStats(i, speed, direction))
            continue;
        const int64_t degrees = wholeDegrees(direction);
        if (degrees < 0 || degrees > 359 || !(speed > 0))
            continue;
        double& sector = sectors[degrees / 10];
        sector += speed;
        if (sector > largest) {
            largest = sector;
            best = degrees / 10;
        }
    }
    return int(best * 10);
}

int SkyloomDataManager::getDomWindDirectionTodayDegrees()
{
    return getWindRunMaxBearing5DegreeSectors(getStartIndexOfToday(), 0);
}
int SkyloomDataManager::getDomWindDirectionDegrees(int64_t oldest, int64_t newest)
{
    return getWindRunMaxBearing5DegreeSectors(oldest, newest);
}
int SkyloomDataManager::getDomWindDirectionDegreesHrs(int64_t oldest, int64_t newest)
{
    return getWindRunMaxBearing5DegreeSectorsHrs(oldest, newest);
}
QString SkyloomDataManager::getDomWindDirectionToday16ShortString()
{
    return getWindDirectionFromParam(getDomWindDirectionTodayDegrees());
}

QString SkyloomDataManager::getWindRoseData(double sectors)
{
    return getWindRoseDataFromTo(sectors, getStartIndexOfToday(), 0);
}

// Sector widths that do not divide 360 cut the last sector at 359; commas
// separate the sectors, and the first one always carries one.
QString SkyloomDataManager::getWindRoseDataFromTo(double sectors, int64_t oldest, int64_t newest)
{
    if (!(sectors >= 1 && sectors <= 360))
        return QStringLiteral("Error in wind rose interval (1 to 360 allowed)");
    WindRunData data;
    getWindRunData(data, oldest, newest, false);
    const int width = int(360.0 / sectors);
    QString out;
    out.reserve(360 * 6);
    for (int s = 0; s < 360; s += width) {
        const int end = std::min(s + width, 360);
        double run = 0;
        for (int b = s; b < end; ++b)
            run += data.windrun_buckets[b];
        out += NumberFormat::formatFixed(convert(run, kSelWindRun), 1);
        if (s == 0 || end < 360)
            out += QLatin1Char(',');
    }
    return out;
}

namespace {
// The bearing of a sample of the last ten minutes as the range counts it.
int64_t rangeDegrees(const MinuteSample& s)
{
    const int64_t d = wholeDegrees(s.winddirection_degrees);
    return d > 359 ? 0 : d;
}

// The smallest and the largest bearing of the samples at indexes 0-9, each
// rounded down to a multiple of 10.
std::pair<int, int> bearingRange10(SkyloomDataManager& dm)
{
    QMutexLocker locker(&dm.lock());
    int64_t lo = rangeDegrees(dm.getSampleByIndex(0)), hi = lo;
    for (int64_t i = 1; i < 10; ++i) {
        const int64_t d = rangeDegrees(dm.getSampleByIndex(i));
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return {int(lo - lo % 10), int(hi - hi % 10)};
}
} // namespace

int SkyloomDataManager::BearingRangeFrom10() { return bearingRange10(*this).first; }
int SkyloomDataManager::BearingRangeTo10() { return bearingRange10(*this).second; }

std::optional<double> SkyloomDataManager::currentAverageWindDirection() const
{
    return m_values->averageWindDirection();
}

QString SkyloomDataManager::getWindDirectionFromParam(double bearing) { return localised(name16(bearing)); }

QString SkyloomDataManager::getWindDirection16ShortString()
{
    const std::optional<double> bearing = currentAverageWindDirection();
    return bearing ? getWindDirectionFromParam(*bearing) : Strings::get(QStringLiteral("N/A"));
}

QString SkyloomDataManager::getDirectionAsCompass(double bearing, int units)
{
    return localised(units == UnitsCode::kCompass32 ? name32(bearing) : name4(bearing, "North"));
}

QString SkyloomDataManager::getDirectionAsCompassFullyExpanded(double bearing, int units)
{
    return getDirectionAsCompass(bearing, units);
}

QString SkyloomDataManager::getDirectionAsCompassMoreEnglish(double bearing, int units)
{
    return localised(units == UnitsCode::kCompass32 ? name32(bearing) : name4(bearing, "MENorth"));
}
