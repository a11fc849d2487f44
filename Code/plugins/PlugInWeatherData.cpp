/*
 * Builds the dictionaries of weather values handed to application plug-ins and answers their
 * statistics queries. One table of quantities drives both dictionaries: the current one reads live
 * channels, the dated one reads the fields of a stored minute through sampleFieldValue. Numbers
 * become entries of raw value, converted value and valid flag. Monthly and yearly rain of the
 * current data, and the queries, go through the context, whose default bodies answer that nothing
 * is available. The store and the station host may be null, and the methods then do without them.
 */
#include "plugins/PlugInWeatherData.h"

#include <cmath>
#include <limits>

#include "plugins/AppPlugInManager.h"

#include "platform/Clock.h"

#include <QMutexLocker>

#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"

namespace {

constexpr qint64 kStatsNoData = 1000000;      // a statistics total with no data behind it
constexpr int kQueryTotal = 4;
constexpr int kRainSelector = 7;
// The closing dollar sign of a tag must lie before this position, counted from the start of the
// whole text and not from the tag.
constexpr qsizetype kTagSearchLimit = 4000000;
constexpr qint64 kStationCode31 = 31;         // keeps its own daily rain in the dated data

// No leaves the quantity out of the dated data. Always enters its key even when the minute has no
// reading, then as an invalid entry. IfChannel enters it only when the station has a channel of
// the row's datedConversion type.
enum class Dated { No, Always, IfChannel };

// One quantity of the dictionaries, or `count` numbered ones (types and array
// members then advance with the number).
struct Quantity {
    const char* key;              // the key, followed by the number when count > 1
    int count;
    ChannelType currentType;      // the channel of the current value; 0: not in the current data
    Dated dated;                  // presence in the dated data
    SampleField field;            // the dated value
    // An IfChannel row is also looked up by this type to decide whether it is present, so such a
    // row needs a type other than 0.
    ChannelType datedConversion;  // converted as the first channel of this type; 0: unconverted
};

// A numbered row covers consecutive types: aux_rh with count 8 and type 33 takes types 33 to 40,
// the keys aux_rh1 to aux_rh8 and the array members 0 to 7. The count must agree with the one in
// keyOfField, since a member beyond it has no stored key and would come out as an invalid entry.
// The keys are what plug-ins look up, so renaming one changes what they find.
const Quantity kQuantities[] = {
    {"external_temperature", 1, 1, Dated::Always, SampleField::temperature_C, 1},
    {"dewpoint", 1, 2, Dated::Always, SampleField::dewpoint_C, 2},
    {"windchill", 1, 3, Dated::Always, SampleField::windchill_C, 3},
    {"pressure", 1, 4, Dated::Always, SampleField::pressure_mB, 4},
    {"windspeed", 1, 5, Dated::No, SampleField::windspeed_kmh, 5},
    {"windspeed_average", 1, 6, Dated::Always, SampleField::windspeed_kmh, 5},
    {"windspeed_gust", 1, 0, Dated::Always, SampleField::windgust, 5},
    {"winddirection", 1, 7, Dated::No, SampleField::winddirection_degrees, 0},
    {"winddirection_average", 1, 8, Dated::Always, SampleField::winddirection_degrees, 0},
    {"rain_rate", 1, 9, Dated::Always, SampleField::precipitation_mm, 9},
    {"raw_rain", 1, 11, Dated::Always, SampleField::total_rain_in_mm, 9},
    {"external_rh", 1, 12, Dated::Always, SampleField::rh, 0},
    {"internal_rh", 1, 13, Dated::Always, SampleField::int_rh, 0},
    {"internal_temperature", 1, 14, Dated::Always, SampleField::int_temp, 14},
    {"solar_radiation", 1, 23, Dated::IfChannel, SampleField::solar_radiation_WM2, 23},
    {"uv", 1, 24, Dated::IfChannel, SampleField::uv_index, 24},
    {"aux_temperature", 8, 25, Dated::IfChannel, SampleField::aux_temperature_C, 25},
    {"aux_rh", 8, 33, Dated::IfChannel, SampleField::aux_rh, 33},
    {"leaf_wetness", 4, 41, Dated::IfChannel, SampleField::leaf_wetness, 41},
    {"soil_moisture", 4, 45, Dated::IfChannel, SampleField::soil_moisture, 45},
    {"leaf_temperature", 4, 49, Dated::IfChannel, SampleField::leaf_temperature, 49},
    {"soil_temperature", 4, 53, Dated::IfChannel, SampleField::soil_temperature, 53},
    {"CO2_", 4, 62, Dated::IfChannel, SampleField::CO2, 62},
    {"rain_monthly", 1, 0, Dated::IfChannel, SampleField::monthly_rain, 57},
    {"rain_yearly", 1, 0, Dated::IfChannel, SampleField::yearly_rain, 58},
    {"et_daily", 1, 59, Dated::IfChannel, SampleField::daily_et, 59},
    {"et_monthly", 1, 60, Dated::IfChannel, SampleField::monthly_et, 60},
    {"et_yearly", 1, 61, Dated::IfChannel, SampleField::yearly_et, 61},
};

// The number n starts at 1: the second soil_moisture gives soil_moisture2, while a row with count
// 1 keeps its bare key.
QString keyOf(const Quantity& q, int n)
{
    const QString key = QString::fromLatin1(q.key);
    return q.count > 1 ? key + QString::number(n) : key;
}

const QString kConditionsKey = QStringLiteral("current_conditions");
const QString kDailyRainKey = QStringLiteral("rain_daily");
const QString kRawRainKey = QStringLiteral("raw_rain");

} // namespace

namespace {

// The stored key of a field and array member; -1 for a member the field has not.
int keyOfField(SampleField field, int m)
{
    // Relies on the stored keys of an array being consecutive: member 2 of aux_temperature_C is T1
    // + 2, and member 8 gives -1 because the count is 8. Fields with a single value ignore m.
    const auto member = [m](int first, int count) { return m >= 0 && m < count ? first + m : -1; };
    switch (field) {
    case SampleField::temperature_C: return SampleKey::Temperature;
    case SampleField::dewpoint_C: return SampleKey::Dewpoint;
    case SampleField::windchill_C: return SampleKey::Windchill;
    case SampleField::pressure_mB: return SampleKey::Pressure;
    case SampleField::windgust: return SampleKey::Windgust;
    case SampleField::windspeed_kmh: return SampleKey::Windspeed;
    case SampleField::winddirection_degrees: return SampleKey::Winddirection;
    case SampleField::precipitation_mm: return SampleKey::Precipitation;
    case SampleField::total_rain_in_mm: return SampleKey::TotalRain;
    case SampleField::rh: return SampleKey::RH;
    case SampleField::int_rh: return SampleKey::IntRH;
    case SampleField::int_temp: return SampleKey::IntTemperature;
    case SampleField::solar_radiation_WM2: return SampleKey::Solar;
    case SampleField::uv_index: return SampleKey::UV;
    case SampleField::aux_temperature_C: return member(SampleKey::T1, 8);
    case SampleField::aux_rh: return member(SampleKey::H1, 8);
    case SampleField::leaf_wetness: return member(SampleKey::Lw1, 4);
    case SampleField::soil_moisture: return member(SampleKey::Sm1, 4);
    case SampleField::leaf_temperature: return member(SampleKey::Lt1, 4);
    case SampleField::soil_temperature: return member(SampleKey::St1, 4);
    case SampleField::monthly_rain: return SampleKey::MonthlyRain;
    case SampleField::yearly_rain: return SampleKey::YearlyRain;
    case SampleField::daily_et: return SampleKey::DailyET;
    case SampleField::monthly_et: return SampleKey::MonthlyET;
    case SampleField::yearly_et: return SampleKey::YearlyET;
    case SampleField::CO2: return member(SampleKey::CO21, 4);
    case SampleField::synthetic: return member(SampleKey::Sy1, 5);
    }
    return -1;
}

} // namespace

double sampleFieldValue(const MinuteSample& s, SampleField field, int m)
{
    // The reading the minute carries (a filled copy its neighbour's): none for
    // a minute not stored, a quantity it lacks or the month file's stand-in
    // for one.
    const int key = keyOfField(field, m);
    const std::optional<double> v = key < 0 ? std::nullopt : SkyloomDataManager::carriedReading(s, key);
    // NaN stands for no reading because 0 is a real value for many quantities. Callers must test
    // with isnan, as a comparison with NaN does not find it.
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

// With no answer, rainTotal returns an invalid entry and processQuery returns its reply as
// constructed.
std::optional<PlugInWeatherContext::StatsAnswer> PlugInWeatherContext::handleQuery(int, qint64, qint64, qint64)
{
    return std::nullopt;
}

std::optional<qint64> PlugInWeatherContext::monthlyStartIndex()
{
    return std::nullopt;
}

// Leaves both indexes untouched, so a caller has to set them beforehand and go by the returned
// flag.
bool PlugInWeatherContext::populateQueryTimes(const QString&, qint64*, qint64*)
{
    return false;
}

QString PlugInWeatherContext::getQueryResult(const QString&)
{
    return QString::fromLatin1(PlugInWeatherData::kSyntaxError);
}

// This answer keeps isDataValid false until a derived context overrides it.
bool PlugInWeatherContext::hasFirstSampleBeenTaken()
{
    return false;
}

// Nothing is copied or owned: the channels are held by reference as well and must outlive this
// object, like the context and the host.
PlugInWeatherData::PlugInWeatherData(const ChannelInterface& channels, StationPlugInManager* stationHost,
                                     SkyloomDataManager* store, PlugInWeatherContext& context,
                                     AppPlugInManager& host)
    : m_channels(channels), m_stationHost(stationHost), m_store(store), m_context(context), m_host(host)
{
}

QVariantMap PlugInWeatherData::entry(double value, double converted, bool valid)
{
    return QVariantMap{{QString::fromLatin1(kValue), value},
                       {QString::fromLatin1(kConvertedValue), converted},
                       {QString::fromLatin1(kValid), valid}};
}

// Walks the table for the channel values, then adds what has no row to read it from: daily,
// monthly and yearly rain and the conditions text. The rows with currentType 0 are skipped here;
// rain_monthly and rain_yearly are filled from statistics further down.
QVariantMap PlugInWeatherData::getCurrentWeatherData() const
{
    QVariantMap out;
    for (const Quantity& q : kQuantities) {
        if (q.currentType == 0)
            continue;
        for (int n = 1; n <= q.count; ++n) {
            // The type advances with the number: the third aux_temperature asks for type 25 + 3 -
            // 1 = 27.
            const qint64 channel = m_channels.getFirstChannelOfType(q.currentType + n - 1);
            if (channel < 0) {
                // A quantity without a channel still gets its key, so a plug-in tells it apart by
                // the valid flag and not by a missing key.
                out.insert(keyOf(q, n), entry(0, 0, false));
                continue;
            }
            const double value = m_channels.getChannelValue(channel);
            const double converted = m_channels.convertToUserUnits(m_channels.getChannelType(channel), value);
            out.insert(keyOf(q, n), entry(value, converted, m_channels.getChannelStatus(channel)));
        }
    }

    // Without a reading of the rain counter today's rain is none, not 0.
    const std::optional<double> daily = m_store ? m_store->getDailyRainUnconverted() : std::nullopt;
    out.insert(kDailyRainKey, daily ? entry(*daily, m_channels.convertToUserUnits(kChannelTotalRain, *daily), true)
                                    : entry(0, 0, false));

    const std::optional<qint64> monthStart = m_context.monthlyStartIndex();
    // The month runs from its first sample index to index 0 as the newer end. The 0 put in for a
    // missing start is not used, because rainTotal returns before the query when the flag is
    // false.
    out.insert(QStringLiteral("rain_monthly"), rainTotal(monthStart.value_or(0), 0, monthStart.has_value()));
    // Both start at 0 because the default populateQueryTimes does not write to them.
    qint64 older = 0, newer = 0;
    const bool haveYear = m_context.populateQueryTimes(QStringLiteral("THISYEAR"), &older, &newer);
    out.insert(QStringLiteral("rain_yearly"), rainTotal(older, newer, haveYear));

    const QString conditions = m_host.getCurrentConditionsString();
    // Without a text the key holds an empty dictionary, with no valid flag in it.
    out.insert(kConditionsKey,
               conditions.isEmpty()
                   ? QVariantMap()
                   : QVariantMap{{QString::fromLatin1(kValue), conditions},
                                 {QString::fromLatin1(kConvertedValue), conditions},
                                 {QString::fromLatin1(kValid), true}});
    return out;
}

// Asks the statistics service for the rain total between two sample indexes. The answer is already
// in user units, so the conversion runs the other way from the channel values: a.value becomes the
// converted value and the metric one is calculated back from it.
QVariantMap PlugInWeatherData::rainTotal(qint64 olderIndex, qint64 newerIndex, bool haveIndexes) const
{
    if (!haveIndexes)
        return entry(0, 0, false);
    const std::optional<PlugInWeatherContext::StatsAnswer> answer =
        m_context.handleQuery(kQueryTotal, kRainSelector, olderIndex, newerIndex);
    if (!answer)
        return entry(0, 0, false);
    const PlugInWeatherContext::StatsAnswer& a = *answer;
    // A total with no data behind it, or one the service itself marks as not
    // valid, is not passed on as a real amount.
    if (!a.valid || a.value == kStatsNoData || a.value == -kStatsNoData)
        return entry(0, 0, false);
    // Without a store there is nothing to convert back with, and both values of the entry are the
    // same.
    const double metric = m_store ? m_store->reverseConvert(a.value, kRainSelector) : a.value;
    return entry(metric, a.value, true);
}

// Copies what the store holds for the minute of the date, then builds the entries from that copy
// by the same table as the current data, leaving out rows marked No.
QVariantMap PlugInWeatherData::getWeatherDataAtDate(const QDateTime& date) const
{
    QVariantMap out;
    MinuteSample sample{};
    QString conditions = QStringLiteral("N/A");
    // Without a store the record is an empty minute.
    bool valid = false;
    if (m_store) {
        // Held across the index lookup and the three reads, so that sample, conditions and valid
        // flag belong to the same minute. It is released at the end of this block, before the
        // conversions.
        QMutexLocker locker(&m_store->lock());
        const int64_t index = m_store->getIndexFromDate(date);
        sample = m_store->getSampleByIndex(index);
        conditions = m_store->get_conditions_at_index(index);
        valid = m_store->readingStandsAt(index);
    }

    for (const Quantity& q : kQuantities) {
        if (q.dated == Dated::No)
            continue;
        for (int n = 1; n <= q.count; ++n) {
            // Type and array member advance together: the second soil_moisture converts as type 46
            // and reads member 1. A row with conversion 0 stays at 0 and passes its value on
            // unconverted.
            const ChannelType conversion = q.datedConversion ? q.datedConversion + n - 1 : 0;
            if (q.dated == Dated::IfChannel && m_channels.getFirstChannelOfType(conversion) < 0)
                continue;
            const double value = sampleFieldValue(sample, q.field, n - 1);
            // A quantity the minute holds no reading of is passed on as no reading.
            if (std::isnan(value)) {
                out.insert(keyOf(q, n), entry(0, 0, false));
                continue;
            }
            // Converted by the quantity's own type, whether or not the station
            // has such a channel, so that the value is always in the user's units.
            const double converted = conversion ? m_channels.convertToUserUnits(conversion, value) : value;
            // The valid flag belongs to the whole minute, so the quantities that have a reading
            // share it.
            out.insert(keyOf(q, n), entry(value, converted, valid));
        }
    }
    // Has to follow the loop, which enters raw_rain for every date. For other stations the dated
    // data have no rain_daily key at all.
    if (m_stationHost && m_stationHost->getWDHardwareCode() == kStationCode31)
        out.insert(kDailyRainKey, out.value(kRawRainKey));
    out.insert(kConditionsKey, QVariantMap{{QString::fromLatin1(kValue), conditions},
                                           {QString::fromLatin1(kConvertedValue), conditions},
                                           {QString::fromLatin1(kValid), true}});
    return out;
}

// Turns the two dates into sample indexes and passes them on with the query type and selector
// unchanged. An early return gives the reply as constructed. Only the start is compared with the
// clock, so a period that began in the past and ends in the future is still asked for.
PlugInStatsReply PlugInWeatherData::processQuery(const PlugInStatsQuery& query) const
{
    PlugInStatsReply reply;
    // A period without two real dates has no data (an invalid date would
    // otherwise count as the beginning of time).
    if (!query.from.isValid() || !query.to.isValid())
        return reply;
    // Nothing is stored for a period that begins after now.
    if (double(query.from.toMSecsSinceEpoch()) / 1000.0 > Clock::current().now())
        return reply;
    const qint64 older = m_store ? m_store->getIndexFromDate(query.from) : 0;
    const qint64 newer = m_store ? m_store->getIndexFromDate(query.to) : 0;
    const std::optional<PlugInWeatherContext::StatsAnswer> answer =
        m_context.handleQuery(query.queryType, query.selector, older, newer);
    if (!answer)
        return reply;
    const PlugInWeatherContext::StatsAnswer& a = *answer;
    reply.value = a.value;
    // The service gives seconds and Qt wants milliseconds: 1.5 becomes 1500. An answer that leaves
    // its time at 0 gives the start of 1970, so the date has a meaning only for highest and
    // lowest.
    reply.when = QDateTime::fromMSecsSinceEpoch(qint64(a.time * 1000.0));
    reply.valid = a.valid;
    return reply;
}

// Evaluates the first tag only and ignores the text before and after it. In "STAT$abc$" the tag
// starts at 0, the query at 5 and the closing sign is at 8, so "abc" is evaluated.
QString PlugInWeatherData::processStatStringQuery(const QString& text) const
{
    const QString syntaxError = QString::fromLatin1(kSyntaxError);
    static const QString kTag = QStringLiteral("STAT$");
    const qsizetype start = text.indexOf(kTag);
    if (start < 0)
        return syntaxError;
    const qsizetype from = start + kTag.size();
    const qsizetype end = text.indexOf(QLatin1Char('$'), from);
    // A closing sign directly after the tag is accepted, and the context then gets an empty query.
    if (end < 0 || end >= kTagSearchLimit)
        return syntaxError;
    return m_context.getQueryResult(text.mid(from, end - from));
}

// False while the station host reports a history download or stale communications, whatever has
// been stored; otherwise the context decides.
bool PlugInWeatherData::isDataValid() const
{
    if (m_stationHost && (m_stationHost->isHistoricalDLInProgress() || m_stationHost->getCommsStale()))
        return false;
    return m_context.hasFirstSampleBeenTaken();
}
