#include "store/HourlyStatsFile.h"

#include "weather/WeatherAlgorithms.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The sample key behind each of the first 52 items; -1 for the heat index.
int sourceKey(int item)
{
    using namespace SampleKey;
    static const int direct[15] = {Temperature, Dewpoint,      Windchill, -1,   Pressure,
                                   Windspeed,   Windgust,      Winddirection, Precipitation, TotalRain,
                                   RH,          IntRH,         IntTemperature, Solar, UV};
    if (item < 15)
        return direct[item];
    if (item < 23)
        return H1 + (item - 15);
    if (item < 31)
        return T1 + (item - 23);
    if (item < 35)
        return Lw1 + (item - 31);
    if (item < 39)
        return Sm1 + (item - 35);
    if (item < 43)
        return St1 + (item - 39);
    if (item < 47)
        return CO21 + (item - 43);
    return Sy1 + (item - 47);
}

// A minute's value of `key`, 0 when it is missing or not a finite number.
float finiteValue(const SampleSlot& s, int key)
{
    const float v = s.value(key, 0);
    return std::isfinite(v) ? v : 0;
}

void appendValue(std::string& out, float v, int decimals, const char* afterNonZero)
{
    if (v == 0.0f) {
        out += "0\t";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
    out += afterNonZero;
}

void appendInt(std::string& out, int v)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
    out += '\t';
}

void emitHour(std::string& out, int day, int hour, const HourlyStatsItem* items)
{
    appendInt(out, day + 1);
    appendInt(out, hour);
    for (int i = 0; i < HourlyStatsFile::kItems; ++i) {
        const HourlyStatsItem& it = items[i];
        // Most items of most hours have no reading (sensors a station lacks):
        // their fields written as below, at once.
        if (it.minute_of_max == -1 && it.minute_of_min == -1 && it.max == 0 && it.min == 0 && it.average == 0) {
            out += "0\t-1\t0\t-1\t0\t";
            continue;
        }
        appendValue(out, it.max, 3, "\t");
        appendInt(out, it.minute_of_max);
        appendValue(out, it.min, 3, "\t");
        appendInt(out, it.minute_of_min);
        appendValue(out, it.average, 4, "\t\t");
    }
    out += '\n';
}

} // namespace

void HourlyStatsFile::HourBuilder::add(const SampleSlot& s, int minuteOfHour)
{
    const bool valid = SampleValidation::holdsSample(s.validation);

    // The heat index needs a temperature, and above 80 F (where it is no
    // longer the temperature itself) a humidity too.
    float heatIndex = 0;
    bool heatIndexRead = false;
    if (valid && s.holds(SampleKey::Temperature)) {
        const double t = double(s.values[SampleKey::Temperature]);
        const bool rh = s.holds(SampleKey::RH);
        if (rh || t * 9.0 / 5.0 + 32.0 < 80.0) {
            heatIndex = float(WeatherAlgorithms::calcHeatIndexInC(t, rh ? double(s.values[SampleKey::RH]) : 0.0));
            heatIndexRead = true;
        }
    }
    const int weight = m_credit.add(valid);

    if (minuteOfHour == 0) {
        m_east = m_north = 0;
        m_windy = false;
    }
    // The hour's wind direction: the minutes' directions as unit vectors,
    // each weighted by its wind speed. Calm minutes (speed 0 or missing)
    // carry no direction.
    if (valid) {
        const float speed = finiteValue(s, SampleKey::Windspeed);
        const float degrees = s.value(SampleKey::Winddirection, 0);
        if (speed > 0 && s.has(SampleKey::Winddirection) && std::isfinite(degrees)) {
            const double r = double(degrees) * (M_PI / 180.0);
            m_east += double(speed) * std::sin(r);
            m_north += double(speed) * std::cos(r);
            m_windy = true;
        }
    }

    // A minute without a sample reads nothing: past the hour's first minute
    // (which starts every item afresh) it leaves the items as they are.
    const auto m = int16_t(minuteOfHour);
    for (int item = 0; item < RainOfHour && (valid || minuteOfHour == 0); ++item) {
        const int key = sourceKey(item);
        const float value = key < 0 ? heatIndex : (valid && s.holds(key) ? s.values[key] : 0);
        // A value that is not a finite number counts as missing, and so does
        // the file's stand-in for a missing reading.
        const bool present = (key < 0 ? heatIndexRead : valid && s.holds(key)) && std::isfinite(value);
        HourlyStatsItem& it = m_items[item];
        if (minuteOfHour == 0) {
            m_sum[item] = 0;
            m_count[item] = 0;
            it = {0, 0, 0, -1, -1};
        }
        if (present) {
            m_sum[item] += double(value);
            ++m_count[item];
            if (it.minute_of_max == -1) {
                it = {value, value, value, m, m};
            } else {
                if (value > it.max) {
                    it.max = value;
                    it.minute_of_max = m;
                }
                if (value < it.min) {
                    it.min = value;
                    it.minute_of_min = m;
                }
            }
        }
    }
    if (minuteOfHour == 0)
        for (int item = RainOfHour; item < kItems; ++item)
            m_items[item] = {0, 0, 0, 0, 0};

    // A minute without a reading of the rain counter neither adds rain nor
    // moves the counter's starting point.
    if (valid && s.holds(SampleKey::TotalRain) && std::isfinite(s.values[SampleKey::TotalRain])) {
        const float rain = s.values[SampleKey::TotalRain];
        if (!m_firstRain && rain >= m_lastRain) {
            const float d = rain - m_lastRain;
            if (d < 30)
                m_items[RainOfHour].max += d;
        }
        m_lastRain = rain;
        m_firstRain = false;
    }
    if (valid) {
        const float wind = finiteValue(s, SampleKey::Windspeed) * float(weight);
        if (wind > 0)
            m_items[WindRunOfHour].max += wind / 60;

        if (WeatherAlgorithms::isBrightSunshine(double(finiteValue(s, SampleKey::Solar)),
                                                double(finiteValue(s, SampleKey::RH))))
            m_items[SunshineOfHour].max += float(weight) / 60;
    }
}

void HourlyStatsFile::HourBuilder::items(HourlyStatsItem (&out)[kItems]) const
{
    std::copy(std::begin(m_items), std::end(m_items), std::begin(out));
    // The average of a quantity is the arithmetic mean of the hour's readings.
    for (int item = 0; item < RainOfHour; ++item)
        if (m_count[item] > 0)
            out[item].average = float(m_sum[item] / m_count[item]);
    // 0 up to (not including) 360, never a NaN; opposite winds of equal
    // strength give whatever bearing the rounding leaves. An hour without
    // any wind keeps the mean of the degrees read.
    HourlyStatsItem& direction = out[Winddirection];
    if (direction.minute_of_max == -1 || !m_windy)
        return;
    double d = std::atan2(m_east, m_north) * (180.0 / M_PI);
    if (d < 0)
        d += 360.0;
    // Written with four decimals: what would read 360.0000 is north.
    direction.average = d >= 359.99995 ? 0.0f : float(d);
}

std::string HourlyStatsFile::compose(const MonthData& month, bool storeBegins)
{
    std::string out;
    out.reserve(size_t(800) * 31 * 24);
    out += "V:" + std::to_string(kVersion) + "\n";

    const int64_t n = std::min<int64_t>(month.number_of_samples, int64_t(month.sampleArray.size()));
    const int per = n < 3000 ? 15 : 1;

    HourBuilder builder;
    if (storeBegins)
        builder.startStore();
    HourlyStatsItem items[kItems];
    int day = 0, hour = 0, minuteOfDay = 0, minuteOfHour = 0;
    for (int64_t i = 0; i < n; ++i) {
        const SampleSlot& s = month.sampleArray[size_t(i)];
        for (int rep = 0; rep < per; ++rep) {
            if (minuteOfDay == 1440 || minuteOfHour == 60) {
                builder.items(items);
                emitHour(out, day, hour, items);
                minuteOfHour = 0;
                ++hour;
                if (minuteOfDay == 1440) {
                    minuteOfDay = 0;
                    ++day;
                    hour = 0;
                    builder.startDay();
                }
            }
            builder.add(s, minuteOfHour);
            ++minuteOfDay;
            ++minuteOfHour;
        }
    }
    if (minuteOfHour == 60) {
        builder.items(items);
        emitHour(out, day, hour, items);
    }
    return out;
}

HourlyStatsFile::Check HourlyStatsFile::check(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Check::Missing;
    // The version is at the start: a few bytes tell it, with no buffer of
    // the whole limit for each month's file.
    constexpr qint64 kHead = 64;
    const QByteArray head = file.read(std::min<qint64>(kHead, kCheckLimit));
    if (head.size() <= 4 || !head.startsWith("V:"))
        return Check::OtherVersion;
    int version = 0;
    const char* p = head.constData() + 2;
    const auto r = std::from_chars(p, head.constData() + head.size(), version);
    if (r.ec != std::errc() || version != kVersion)
        return Check::OtherVersion;
    return Check::Current;
}

bool HourlyStatsFile::parse(std::string_view text, std::vector<HourlyStatsLine>& lines)
{
    lines.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    if (text.size() < 3 || std::memcmp(p, "V:", 2) != 0)
        return false;
    p += 2;
    int version = 0;
    auto r = std::from_chars(p, end, version);
    if (r.ec != std::errc() || version != kVersion)
        return false;
    p = r.ptr;

    auto skip = [&] {
        while (p < end && (*p == '\t' || *p == ' ' || *p == '\n' || *p == '\r'))
            ++p;
    };
    auto readInt = [&](int& v) {
        skip();
        // The writer's minutes ("-1", "37") are read here; anything longer
        // goes through from_chars.
        const char* d = p + (p < end && *p == '-');
        if (d < end && unsigned(*d - '0') < 10) {
            const char* q = d + 1;
            int n = *d - '0';
            if (q < end && unsigned(*q - '0') < 10)
                n = n * 10 + (*q++ - '0');
            if (q == end || unsigned(*q - '0') >= 10) {
                v = p < d ? -n : n;
                p = q;
                return true;
            }
        }
        const auto res = std::from_chars(p, end, v);
        if (res.ec != std::errc())
            return false;
        p = res.ptr;
        return true;
    };
    auto readFloat = [&](float& v) {
        skip();
        // The writer's plain decimals ("-12.346") of up to nine digits whose
        // digits make an integer up to 2^24: that integer and a power of ten
        // up to 10^9 are exact floats, so one division rounds as from_chars
        // does. Anything else (more digits, an exponent) goes through it.
        static const float kPow10[10] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
        const char* d = p + (p < end && *p == '-');
        const char* const digits = d;
        uint32_t m = 0;
        while (d < end && unsigned(*d - '0') < 10 && d - digits < 9)
            m = m * 10 + uint32_t(*d++ - '0');
        int decimals = 0;
        if (d > digits && d < end && *d == '.') {
            const char* const point = d++;
            while (d < end && unsigned(*d - '0') < 10 && d - digits < 10)
                m = m * 10 + uint32_t(*d++ - '0');
            decimals = int(d - point - 1);
            if (decimals == 0)
                d = digits;  // "5." is left to from_chars
        }
        const bool more = d < end && (unsigned(*d - '0') < 10 || *d == '.' || *d == 'e' || *d == 'E');
        if (d > digits && !more && m <= (uint32_t(1) << 24)) {
            const float f = float(m) / kPow10[decimals];
            v = p < digits ? -f : f;
            p = d;
            return true;
        }
        const auto res = std::from_chars(p, end, v);
        if (res.ec != std::errc() || !std::isfinite(v))
            return false;
        p = res.ptr;
        return true;
    };

    for (;;) {
        skip();
        if (p >= end)
            return true;
        // Read in place; a line that cannot be read whole is taken back.
        HourlyStatsLine& line = lines.emplace_back();
        bool whole = readInt(line.day) && readInt(line.hour);
        for (HourlyStatsItem& it : line.items) {
            int mmax = 0, mmin = 0;
            whole = whole && readFloat(it.max) && readInt(mmax) && readFloat(it.min) && readInt(mmin)
                && readFloat(it.average);
            if (!whole)
                break;
            it.minute_of_max = int16_t(mmax);
            it.minute_of_min = int16_t(mmin);
        }
        if (!whole) {
            lines.pop_back();
            return false;
        }
    }
}

bool HourlyStatsFile::read(const QString& path, std::vector<HourlyStatsLine>& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())), lines);
}
