#include "store/MonthFile.h"
#include "store/MonthFileTail.h"

#include "platform/Diagnostics.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

const std::string kHeader = std::string(
    "Skyloom data file ***If you modify this file, be sure to delete the relevent .hrs file***.\n"
    "t and V are not optional, all other fields are. \n"
    "t is the day, hour and minute (2 digits each), T is outside temperature, Ti is internal temperature,")
    + std::string(31, ' ') + "T1 to T8 is auxiliary temperatures, D is dew point," + std::string(31, ' ')
    + "Pr is barometric pressure, W is wind speed, \n"
      "Wd is wind direction, Wc is wind chill, Wg is wind gust, Ph is hourly precipitation, P is total precipitation,\n"
    + std::string(30, ' ')
    + "H is outside humidity, Hi is internal humidity, H1 to H8 are auxiliary humidity sensors, S is solar, CO21 to CO24 is CO2\n"
      "Sm1 to Sm4 is soil moisture, Lw1 to Lw4 is leaf wetness, St1 to St4 is soil temperature,\n"
    + std::string(30, ' ')
    + "Lt1 to Lt4 is leaf temperature, U is UV, Pm is monthly precipitation, Py is annual precipitation, "
      "Ed is daily ET, Em is monthly ET, Ey is yearly ET, C is current conditions (delimited by double quotes), "
      "V is validation.\n"
      "\n";

const std::string_view kVersionLine = "VERS:3\n\n";

// The station's own quantities in the order the line writer puts them, with
// their decimals. Each is written only when the minute holds a reading of it:
// every field but t and V is optional.
struct FieldFormat
{
    int key;
    int decimals;
};

const FieldFormat kMainFields[] = {
    {SampleKey::Temperature, 2},
    {SampleKey::IntTemperature, 2},
    {SampleKey::Dewpoint, 2},
    {SampleKey::Pressure, 4},
    {SampleKey::Windspeed, 2},
    {SampleKey::Winddirection, 0},
    {SampleKey::Windchill, 2},
    {SampleKey::Windgust, 2},
    {SampleKey::Precipitation, 2},
    {SampleKey::TotalRain, 2},
    {SampleKey::RH, 0},
    {SampleKey::IntRH, 0},
    {SampleKey::Solar, 0},
    {SampleKey::UV, 1},
};

struct OptionalGroup
{
    int first;
    int count;
    int decimals;
};

const OptionalGroup kOptional[] = {
    {SampleKey::T1, 8, 1},  {SampleKey::H1, 8, 1},          {SampleKey::Lw1, 4, 1}, {SampleKey::Sm1, 4, 1},
    {SampleKey::St1, 4, 1}, {SampleKey::CO21, 4, 0},        {SampleKey::Lt1, 4, 1}, {SampleKey::MonthlyRain, 5, 2},
    {SampleKey::Sy1, 5, 2},
};

// "%.Nf" of a value that came from a float. A float times 10^N (N <= 4) is
// exact in a double, so the rounding below is printf's: to nearest, ties to
// even. Anything else goes the general way.
void appendFixed(std::string& out, double v, int decimals)
{
    static const double kScale[5] = {1, 10, 100, 1000, 10000};
    if (decimals >= 0 && decimals <= 4 && std::isfinite(v) && std::fabs(v) < 1e9 && double(float(v)) == v) {
        const double x = std::fabs(v) * kScale[decimals];
        double whole = std::floor(x);
        const double frac = x - whole;
        if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0))
            whole += 1;
        uint64_t n = uint64_t(whole);
        char buf[32];
        char* p = buf + sizeof buf;
        for (int d = 0; d < decimals; ++d) {
            *--p = char('0' + n % 10);
            n /= 10;
        }
        if (decimals > 0)
            *--p = '.';
        do {
            *--p = char('0' + n % 10);
            n /= 10;
        } while (n);
        if (std::signbit(v))
            *--p = '-';
        out.append(p, buf + sizeof buf);
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void appendInt(std::string& out, int64_t v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendTwoDigits(std::string& out, int v)
{
    out += char('0' + (v / 10) % 10);
    out += char('0' + v % 10);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isTokenEnd(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return unsigned(c - '0') < 10; }
const char* tokenEnd(const char* p, const char* e)
{
    while (p < e && !isTokenEnd(*p))
        ++p;
    return p;
}

// Makes `s` an empty minute again (its values count only where present).
void clearSlot(SampleSlot& s)
{
    s.present = 0;
    s.time_of_sample = 0;
    s.hasTime = false;
    s.validation = 0;
    s.clearConditions();
}

bool isAscii(std::string_view t)
{
    unsigned char any = 0;
    for (const char c : t)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Codes of the file keys that are not sample values.
constexpr int kKeyValidation = SampleKey::Count;
constexpr int kKeyNone = -1;

// The sample key of a file key ("T", "Ti", "CO23" ...), kKeyValidation for
// "V", kKeyNone for anything else ("t" and "C" are handled by the caller).
int fileKeyOf(const char* k, size_t n)
{
    using namespace SampleKey;
    switch (n) {
    case 1:
        switch (k[0]) {
        case 'T': return Temperature;
        case 'D': return Dewpoint;
        case 'W': return Windspeed;
        case 'P': return TotalRain;
        case 'H': return RH;
        case 'S': return Solar;
        case 'U': return UV;
        case 'V': return kKeyValidation;
        default: return kKeyNone;
        }
    case 2: {
        const char a = k[0], b = k[1];
        if (b >= '1' && b <= '8') {
            if (a == 'T')
                return T1 + (b - '1');
            if (a == 'H')
                return H1 + (b - '1');
            return kKeyNone;
        }
        switch (a) {
        case 'T': return b == 'i' ? IntTemperature : kKeyNone;
        case 'H': return b == 'i' ? IntRH : kKeyNone;
        case 'P':
            switch (b) {
            case 'r': return Pressure;
            case 'h': return Precipitation;
            case 'm': return MonthlyRain;
            case 'y': return YearlyRain;
            default: return kKeyNone;
            }
        case 'W':
            switch (b) {
            case 'd': return Winddirection;
            case 'c': return Windchill;
            case 'g': return Windgust;
            default: return kKeyNone;
            }
        case 'E':
            switch (b) {
            case 'd': return DailyET;
            case 'm': return MonthlyET;
            case 'y': return YearlyET;
            default: return kKeyNone;
            }
        default: return kKeyNone;
        }
    }
    case 3: {
        const int i = k[2] - '1';
        if (i < 0 || i > 4)
            return kKeyNone;
        const char a = k[0], b = k[1];
        if (a == 'S' && b == 'y')
            return Sy1 + i;
        if (i > 3)
            return kKeyNone;
        if (a == 'L' && b == 'w')
            return Lw1 + i;
        if (a == 'L' && b == 't')
            return Lt1 + i;
        if (a == 'S' && b == 'm')
            return Sm1 + i;
        if (a == 'S' && b == 't')
            return St1 + i;
        return kKeyNone;
    }
    case 4:
        if (k[0] == 'C' && k[1] == 'O' && k[2] == '2' && k[3] >= '1' && k[3] <= '4')
            return CO21 + (k[3] - '1');
        return kKeyNone;
    default:
        return kKeyNone;
    }
}

// A decimal number that fills [p, e) exactly, read into a float. Plain
// numbers of up to eight digits (what the writer makes) are converted
// directly: an integer up to 2^24 and a power of ten up to 10^9 are exact
// floats, so one division rounds exactly as a full decimal conversion would.
// Anything else goes through std::from_chars. Empty, partial, hexadecimal
// and non-finite tokens ("nan", "inf", "abc", "-", "0x1p4") give false.
bool parseNumber(const char* p, const char* e, float* out)
{
    static const float kPow10[10] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
    const char* s = p;
    bool negative = false;
    if (s < e && (*s == '-' || *s == '+')) {
        negative = *s == '-';
        ++s;
    }
    uint32_t m = 0;
    int digits = 0, decimals = 0;
    const char* d = s;
    while (d < e && isDigit(*d) && digits < 9) {
        m = m * 10 + uint32_t(*d - '0');
        ++digits;
        ++d;
    }
    if (d < e && *d == '.') {
        ++d;
        while (d < e && isDigit(*d) && digits < 9) {
            m = m * 10 + uint32_t(*d - '0');
            ++digits;
            ++decimals;
            ++d;
        }
    }
    if (d == e && digits > 0 && m <= (uint32_t(1) << 24)) {
        const float f = float(m) / kPow10[decimals];
        *out = negative ? -f : f;
        return true;
    }
    if (e - p >= 1024 || s >= e || *s == '-' || *s == '+')
        return false;
    float f = 0;
    const auto r = std::from_chars(s, e, f);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(f))
        return false;
    *out = negative ? -f : f;
    return true;
}

// Reads the number token that starts at `p` (up to the next blank or `e`)
// and returns its end; `ok` tells whether it was a finite number.
inline const char* readNumberToken(const char* p, const char* e, float* out, bool* ok)
{
    static const float kPow10[10] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
    const char* d = p;
    const bool negative = d < e && *d == '-';
    d += negative;
    uint32_t m = 0;
    int digits = 0;
    while (d < e && isDigit(*d) && digits < 9) {
        m = m * 10 + uint32_t(*d - '0');
        ++digits;
        ++d;
    }
    int decimals = 0;
    if (d < e && *d == '.') {
        ++d;
        while (d < e && isDigit(*d) && digits < 9) {
            m = m * 10 + uint32_t(*d - '0');
            ++digits;
            ++decimals;
            ++d;
        }
    }
    if ((d == e || isTokenEnd(*d)) && digits > 0 && m <= (uint32_t(1) << 24)) {
        const float f = float(m) / kPow10[decimals];
        *out = negative ? -f : f;
        *ok = true;
        return d;
    }
    const char* const end = tokenEnd(d, e);
    *ok = parseNumber(p, end, out);
    return end;
}

// Digits only (no sign), at most 18 of them, into `value`.
bool parseUnsigned(const char* p, const char* e, int64_t* value)
{
    if (p >= e || e - p > 18)
        return false;
    int64_t v = 0;
    for (; p < e; ++p) {
        if (!isDigit(*p))
            return false;
        v = v * 10 + (*p - '0');
    }
    *value = v;
    return true;
}

// Where the data lines begin, and the version: the first colon of the text
// must close "VERS" (whose line, and the text before it, are header), or be
// the "t:" of a first data line (a file of lines only).
MonthFile::Status findDataStart(std::string_view text, int* version, const char** dataStart)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* colon = static_cast<const char*>(std::memchr(begin, ':', text.size()));
    if (!colon)
        return MonthFile::Status::NoVersion;
    if (colon - begin >= 4 && std::memcmp(colon - 4, "VERS", 4) == 0) {
        int64_t v = 0;
        if (!parseUnsigned(colon + 1, tokenEnd(colon + 1, end), &v) || v > INT32_MAX)
            return MonthFile::Status::NoVersion;
        *version = int(v);
        const char* nl = static_cast<const char*>(std::memchr(colon, '\n', size_t(end - colon)));
        *dataStart = nl ? nl + 1 : end;
        return MonthFile::Status::Ok;
    }
    if (colon > begin && colon[-1] == 't' && (colon - 1 == begin || isTokenEnd(colon[-2]))) {
        *version = 3;
        *dataStart = begin;
        return MonthFile::Status::Ok;
    }
    return MonthFile::Status::NoVersion;
}

} // namespace

std::string_view MonthFile::header() { return kHeader; }
std::string_view MonthFile::versionLine() { return kVersionLine; }

bool MonthFile::readIntFromPointer(const char* p, const char* end, int64_t* value, const char** next)
{
    const char* q = tokenEnd(p, end);
    if (q >= end)
        return false;
    const char* digits = p;
    bool negative = false;
    if (digits < q && *digits == '-') {
        negative = true;
        ++digits;
    }
    int64_t v = 0;
    if (digits < q && !parseUnsigned(digits, q, &v))
        return false;
    *value = negative ? -v : v;
    if (next)
        *next = q;
    return true;
}

bool MonthFile::readFloatFromPointer(const char* p, const char* end, double* value, const char** next)
{
    const char* q = tokenEnd(p, end);
    float f = 0;
    if (!parseNumber(p, q, &f))
        return false;
    *value = f;
    if (next)
        *next = q;
    return true;
}

bool MonthFile::readStringFromPointer(const char* p, const char* end, std::string* value, const char** next)
{
    if (p >= end || *p != '"')
        return false;
    const char* q = p + 1;
    while (q < end && *q != '"' && *q != '\n' && *q != '\r') {
        if (q - (p + 1) >= 1023)
            return false;
        ++q;
    }
    if (q >= end || *q != '"')
        return false;
    value->assign(p + 1, q);
    if (next)
        *next = q + 1;
    return true;
}

void MonthFile::ParseReport::note(int64_t line, Damage why)
{
    if (line == lastLine)
        return;
    lastLine = line;
    ++damagedCount;
    if (damagedLines.size() < kListed)
        damagedLines.emplace_back(line, why);
}

QString MonthFile::ParseReport::describe() const
{
    static const char* const kWhy[] = {
        "no valid day, hour and minute", "minute outside the month", "no valid validation code",
        "a value that is not a number", "a conditions text that could not be read", "no t: field",
    };
    QStringList parts;
    for (const auto& [line, why] : damagedLines)
        parts << QStringLiteral("line %1 (%2)").arg(line).arg(QLatin1String(kWhy[int(why)]));
    QString text = parts.join(QStringLiteral(", "));
    if (damagedCount > int64_t(damagedLines.size()))
        text += QStringLiteral(" and %1 more").arg(damagedCount - int64_t(damagedLines.size()));
    return text;
}

namespace {

// Moments of minute 0 of the local hours of a month, worked out when an hour
// is first met. An hour that the clocks enter or leave part way (a change of
// 30 minutes, or one at midnight) is marked kUneven and each of its minutes
// is converted on its own.
class HourMoments
{
public:
    HourMoments(int month, int year) : m_month(month), m_year(year), m_hours(size_t(31 * 24), kUnknown) {}

    double momentOf(int day, int hour, int minute)
    {
        int64_t& h = m_hours[size_t((day - 1) * 24 + hour)];
        if (h == kUnknown) {
            const auto start = int64_t(LocalTime::join(m_year, m_month, day, hour, 0, 0));
            const LocalTime::Parts a = LocalTime::split(double(start));
            const LocalTime::Parts b = LocalTime::split(double(start + 3599));
            const bool even = a.day == day && a.hour == hour && a.minute == 0 && a.second == 0 && b.day == day
                && b.hour == hour && b.minute == 59 && b.second == 59;
            h = even ? start : kUneven;
        }
        if (h != kUneven)
            return double(h + minute * 60);
        return LocalTime::join(m_year, m_month, day, hour, minute, 0);
    }

private:
    static constexpr int64_t kUnknown = INT64_MIN, kUneven = INT64_MAX;
    int m_month, m_year;
    std::vector<int64_t> m_hours;
};

// The slot of the month a "t:" value names (day, hour and minute, two digits
// each); -1 for a value that names no minute.
int64_t slotOfStamp(const char* v, const char* e)
{
    int day = 0, hour = 0, minute = 0;
    auto pair = [](const char* d) { return (d[0] - '0') * 10 + (d[1] - '0'); };
    if (e - v == 6 && std::all_of(v, e, isDigit)) {
        // The writer's six digits, read without dividing.
        day = pair(v);
        hour = pair(v + 2);
        minute = pair(v + 4);
    } else {
        int64_t stamp = 0;
        if (!parseUnsigned(v, e, &stamp))
            return -1;
        day = int(stamp / 10000);
        hour = int((stamp % 10000) / 100);
        minute = int(stamp % 100);
    }
    if (day < 1 || day > 31 || hour > 23 || minute > 59)
        return -1;
    return int64_t(day - 1) * 1440 + hour * 60 + minute;
}

// Reads the records of data lines: the fields after one "t:" up to the next
// "t:" or the end of the line. A line cut short by a crash and continued by
// the next append thus never lends its neighbour's fields to itself. Each
// record goes into the slot that `slotOf` gives for its minute (nullptr: the
// record is passed over). The first record of a minute is read straight into
// its slot; a later one replaces it once it is read whole with a validation
// code; one without a validation code leaves the slot as it was, or empty
// when it was the first.
template <typename SlotOf>
class RecordReader
{
public:
    RecordReader(int64_t slotCount, HourMoments& moments, MonthFile::ParseReport& damage, const QString& pathForLog,
                 SlotOf slotOf, uint64_t keys = MonthFile::kAllKeys)
        : m_slotCount(slotCount),
          m_moments(moments),
          m_damage(damage),
          m_pathForLog(pathForLog),
          m_slotOf(slotOf),
          m_keys(keys)
    {
        // A few quantities asked for are told by their names, without
        // working out every field's key.
        if (keys != MonthFile::kAllKeys)
            for (int k = 0; k < SampleKey::Count; ++k)
                if (keys >> k & 1 && SampleKey::fileKey(k))
                    m_wanted.push_back({std::string_view(SampleKey::fileKey(k)), k});
    }

    // The line [p, le), number `lineNumber` of its file.
    void readLine(const char* p, const char* le, int64_t lineNumber)
    {
        m_lineNumber = lineNumber;
        bool lineHasText = false;
        bool lineHasRecord = false;
        const char* q = p;
        while (q < le) {
            while (q < le && isBlank(*q))
                ++q;
            if (q >= le)
                break;
            lineHasText = true;
            const char* const keyBegin = q;
            while (q < le && *q != ':' && !isBlank(*q))
                ++q;
            if (q >= le || *q != ':')
                continue; // a word without a colon (the slot column)
            const size_t keyLength = size_t(q - keyBegin);
            const char* const value = q + 1;

            if (keyLength == 1 && *keyBegin == 'C' && value < le && *value == '"') {
                // A conditions text runs to its closing quote, blanks and
                // colons included; one that is too long or not UTF-8 is
                // left out and the fields after it are still read.
                const char* close = static_cast<const char*>(std::memchr(value + 1, '"', size_t(le - value - 1)));
                const char* const textEnd = close ? close : le;
                if (m_rec.open && m_rec.placed && m_keys == MonthFile::kAllKeys) {
                    const std::string_view t(value + 1, size_t(textEnd - value - 1));
                    if (!close || t.size() >= 1024 || !(isAscii(t) || isValidUtf8(t)))
                        m_damage.note(m_lineNumber, MonthFile::Damage::BadConditions);
                    else if (!m_rec.target->hasConditions)
                        m_rec.target->setConditionsUtf8(t);
                }
                q = close ? close + 1 : le;
                continue;
            }
            const int key = keyLength == 1 && *keyBegin == 't' ? kKeyNone
                : m_keys == MonthFile::kAllKeys                  ? fileKeyOf(keyBegin, keyLength)
                                                                 : wantedKeyOf(keyBegin, keyLength);
            if (key >= 0 && key < kKeyValidation && !(m_keys >> key & 1)) {
                q = tokenEnd(value, le);  // a quantity not asked for
                continue;
            }
            if (key >= 0 && key < kKeyValidation && m_rec.open && m_rec.placed) {
                // The common case, a plain number, is read in the same pass
                // that finds its end.
                float v = 0;
                bool ok = false;
                q = readNumberToken(value, le, &v, &ok);
                if (m_rec.target->has(key))
                    continue; // the first occurrence of a key wins
                if (ok)
                    m_rec.target->set(key, v);
                else
                    m_damage.note(m_lineNumber, MonthFile::Damage::BadValue);
                continue;
            }
            const char* const valueEnd = tokenEnd(value, le);
            q = valueEnd;
            if (keyLength == 1 && *keyBegin == 't') {
                lineHasRecord = true;
                startRecord(value, valueEnd);
                continue;
            }
            if (!m_rec.open || !m_rec.placed)
                continue;
            if (key == kKeyValidation) {
                int64_t v = 0;
                if (!parseUnsigned(value, valueEnd, &v) || v > INT32_MAX)
                    m_damage.note(m_lineNumber, MonthFile::Damage::NoValidation);
                else if (!m_rec.haveValidation) {
                    m_rec.target->validation = int32_t(v);
                    m_rec.haveValidation = true;
                }
            }
        }
        finishRecord();
        if (lineHasText && !lineHasRecord)
            m_damage.note(m_lineNumber, MonthFile::Damage::NoTime);
    }

    int64_t largestSlot() const { return m_largestSlot; }
    const std::optional<double>& lastTime() const { return m_lastTime; }

private:
    struct Record
    {
        bool open = false;
        bool placed = false;  // has a slot of the month
        bool direct = false;  // read straight into its slot (which was empty)
        bool haveValidation = false;
        int64_t slot = 0;
        double time = 0;
        SampleSlot* inPlace = nullptr;
        SampleSlot* target = nullptr;
    };

    // The key of a name among those asked for, kKeyValidation for "V",
    // kKeyNone for any other.
    int wantedKeyOf(const char* k, size_t n) const
    {
        if (n == 1 && *k == 'V')
            return kKeyValidation;
        for (const auto& [name, key] : m_wanted) {
            if (name.size() != n)
                continue;
            size_t i = 0;
            while (i < n && k[i] == name[i])
                ++i;
            if (i == n)
                return key;
        }
        return kKeyNone;
    }

    void finishRecord()
    {
        if (!m_rec.open)
            return;
        m_rec.open = false;
        if (!m_rec.placed)
            return;
        if (!m_rec.haveValidation) {
            m_damage.note(m_lineNumber, MonthFile::Damage::NoValidation);
            if (m_rec.direct)
                clearSlot(*m_rec.target);
            return;
        }
        if (!m_rec.direct)
            *m_rec.inPlace = std::move(m_scratch);
        m_largestSlot = std::max(m_largestSlot, m_rec.slot);
        m_lastTime = m_rec.time;
    }

    void startRecord(const char* v, const char* e)
    {
        finishRecord();
        m_rec = Record();
        m_rec.open = true;
        ++m_recordNumber;
        const int64_t slotIndex = slotOfStamp(v, e);
        if (slotIndex < 0) {
            m_damage.note(m_lineNumber, MonthFile::Damage::BadTime);
            return;
        }
        if (slotIndex >= m_slotCount) {
            SL_DIAG(QStringLiteral("Out of bounds index in %1 at index %2").arg(m_pathForLog).arg(m_recordNumber));
            m_damage.note(m_lineNumber, MonthFile::Damage::OutsideMonth);
            return;
        }
        SampleSlot* const inPlace = m_slotOf(slotIndex);
        if (!inPlace)
            return;
        const int64_t minuteOfDay = slotIndex % 1440;
        m_rec.placed = true;
        m_rec.slot = slotIndex;
        m_rec.time = m_moments.momentOf(int(slotIndex / 1440) + 1, int(minuteOfDay / 60), int(minuteOfDay % 60));
        m_rec.inPlace = inPlace;
        m_rec.direct = !inPlace->hasTime;
        if (m_rec.direct) {
            m_rec.target = inPlace;
        } else {
            clearSlot(m_scratch);
            m_rec.target = &m_scratch;
        }
        m_rec.target->setTime(m_rec.time);
    }

    const int64_t m_slotCount;
    HourMoments& m_moments;
    MonthFile::ParseReport& m_damage;
    const QString& m_pathForLog;
    SlotOf m_slotOf;
    const uint64_t m_keys;  // the quantities read (bits 1 << key)
    std::vector<std::pair<std::string_view, int>> m_wanted;  // their file names, unless all are read
    Record m_rec;
    SampleSlot m_scratch;
    int64_t m_lineNumber = 0;
    int64_t m_recordNumber = 0;
    int64_t m_largestSlot = -1;
    std::optional<double> m_lastTime;
};

// The version and where the data lines begin, for a text with `month`'s
// minutes; anything but Ok stops the reading.
MonthFile::Status dataOf(std::string_view text, const QString& pathForLog, int* versionOut, const char** dataStart)
{
    if (text.empty())
        return MonthFile::Status::Unreadable;
    int version = 0;
    const MonthFile::Status versionStatus = findDataStart(text, &version, dataStart);
    if (versionStatus != MonthFile::Status::Ok)
        return versionStatus;
    if (*dataStart == text.data())
        SL_DIAG(QStringLiteral("Month file without version line, read as version 3: %1").arg(pathForLog));
    if (versionOut)
        *versionOut = version;
    if (version > MonthFile::kHighestReadableVersion)
        return MonthFile::Status::LaterVersion;
    return MonthFile::Status::Ok;
}

}  // namespace

MonthFile::Status MonthFile::parse(std::string_view text, int month, int year, MonthData& out,
                                   const QString& pathForLog, int* versionOut, ParseReport* report)
{
    // The slots' storage is kept: a caller that reads month after month into
    // one MonthData touches no fresh memory for each.
    std::vector<SampleSlot> storage = std::move(out.sampleArray);
    storage.clear();
    out = MonthData();
    out.sampleArray = std::move(storage);
    out.data_version = 3;
    out.month_start_date = LocalTime::join(year, month, 1);
    const int days = LocalTime::daysInMonth(month, year);
    out.number_of_samples = int64_t(days) * 1440;
    if (report)
        *report = ParseReport();

    const char* dataStart = nullptr;
    const Status status = dataOf(text, pathForLog, versionOut, &dataStart);
    if (status != Status::Ok)
        return status;

    const char* const begin = text.data();
    const char* const end = begin + text.size();
    out.sampleArray.resize(size_t(out.number_of_samples));
    const int64_t slotCount = out.number_of_samples;
    HourMoments moments(month, year);
    ParseReport scratchReport;
    ParseReport& damage = report ? *report : scratchReport;
    SampleSlot* const records = out.sampleArray.data();
    RecordReader reader(slotCount, moments, damage, pathForLog, [records](int64_t i) { return records + i; });

    int64_t lineNumber = 1 + std::count(begin, dataStart, '\n');
    const char* p = dataStart;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* const le = nl ? nl : end;
        reader.readLine(p, le, lineNumber);
        p = nl ? nl + 1 : end;
        ++lineNumber;
    }

    // Minutes between the first real or synthetic minute and the newest line
    // carry a copy of the minute before them, marked filled.
    const int64_t fillEnd = std::min(reader.largestSlot(), slotCount);
    bool haveCopy = false;
    SampleSlot filled;
    for (int64_t i = 0; i < fillEnd; ++i) {
        SampleSlot& s = out.sampleArray[size_t(i)];
        if (SampleValidation::holdsSample(s.validation)) {
            haveCopy = true;
            filled = s;
            filled.validation = SampleValidation::Filled;
        } else if (s.validation == SampleValidation::Empty && haveCopy) {
            s = filled;
        }
    }
    if (reader.lastTime())
        out.date_of_last_sample = reader.lastTime();
    if (damage.damagedCount > 0)
        SL_DIAG(QStringLiteral("Month file %1: lines not read in full: %2").arg(pathForLog, damage.describe()));
    return Status::Ok;
}

MonthFile::Status MonthFile::parseMinutes(std::string_view text, int month, int year,
                                          const std::vector<int64_t>& minutes, std::vector<SampleSlot>& out,
                                          uint64_t keys)
{
    out.assign(minutes.size(), SampleSlot());
    const char* dataStart = nullptr;
    const Status status = dataOf(text, QString(), nullptr, &dataStart);
    if (status != Status::Ok)
        return status;
    const int64_t slotCount = int64_t(LocalTime::daysInMonth(month, year)) * 1440;
    // The slot of each wanted minute in `out`; -1 for the others.
    std::vector<int32_t> wanted(size_t(slotCount), -1);
    for (size_t i = 0; i < minutes.size(); ++i)
        if (minutes[i] >= 0 && minutes[i] < slotCount)
            wanted[size_t(minutes[i])] = int32_t(i);
    HourMoments moments(month, year);
    ParseReport damage;
    const QString noPath;
    SampleSlot* const records = out.data();
    RecordReader reader(
        slotCount, moments, damage, noPath,
        [&](int64_t i) -> SampleSlot* {
            const int32_t at = wanted[size_t(i)];
            return at < 0 ? nullptr : records + at;
        },
        keys);

    // Every record begins with a "t:", so a line without one that names a
    // wanted minute has nothing for this reader. Each such "t:" is found
    // without reading the lines in between (a "t:" inside a conditions text
    // only costs its line being read); its line is then read whole, as the
    // full parse reads it.
    const char* const end = text.data() + text.size();
    const char* p = dataStart;
    while (p < end) {
        const char* t = static_cast<const char*>(std::memchr(p, 't', size_t(end - p)));
        if (!t)
            break;
        p = t + 1;
        if (p >= end || *p != ':')
            continue;
        const int64_t slot = slotOfStamp(t + 2, tokenEnd(t + 2, end));
        if (slot < 0 || slot >= slotCount || wanted[size_t(slot)] < 0)
            continue;
        const char* lineStart = t;
        while (lineStart > dataStart && lineStart[-1] != '\n')
            --lineStart;
        const char* nl = static_cast<const char*>(std::memchr(t, '\n', size_t(end - t)));
        const char* const le = nl ? nl : end;
        reader.readLine(lineStart, le, 0);
        p = nl ? nl + 1 : end;
    }
    // A minute asked for more than once was read into its last place.
    for (size_t i = 0; i < minutes.size(); ++i)
        if (minutes[i] >= 0 && minutes[i] < slotCount && wanted[size_t(minutes[i])] != int32_t(i))
            out[i] = out[size_t(wanted[size_t(minutes[i])])];
    return Status::Ok;
}

MonthFile::Status MonthFile::readMinutes(const QString& path, int month, int year, const std::vector<int64_t>& minutes,
                                         std::vector<SampleSlot>& out, std::vector<char>& buffer, uint64_t keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.assign(minutes.size(), SampleSlot());
        return Status::Missing;
    }
    // The buffer keeps its size from month to month: no fresh pages to touch
    // for every file.
    const qint64 size = std::min<qint64>(file.size(), kReadLimit);
    if (qint64(buffer.size()) < size)
        buffer.resize(size_t(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(buffer.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    return parseMinutes(std::string_view(buffer.data(), size_t(got)), month, year, minutes, out, keys);
}

// ---------------------------------------------------------------- one minute at a time

struct MonthFile::Minutes::Impl
{
    // The reader's place for its records: the minute being read, no other.
    struct OneSlot
    {
        Impl* d;
        SampleSlot* operator()(int64_t i) const { return i == d->wanted ? d->target : nullptr; }
    };

    Impl(std::string_view text, const char* dataStart, int month, int year, uint64_t keys)
        : text(text),
          dataStart(dataStart),
          month(month),
          year(year),
          slotCount(int64_t(LocalTime::daysInMonth(month, year)) * 1440),
          moments(month, year),
          reader(slotCount, moments, damage, noPath, OneSlot{this}, keys)
    {}

    static constexpr int32_t kUnread = INT32_MIN;
    static constexpr int64_t kUnknown = -2;

    void index();
    void decode(int64_t slot);
    int32_t validationOf(int64_t slot);
    bool filled(int64_t slot);

    std::string_view text;
    const char* dataStart;
    int month, year;
    int64_t slotCount;
    // Where each minute's records may be: the offset of the first line with
    // a "t:" naming it (-1: none), and (minute, offset) of any further such
    // line, by minute and then in the file's order.
    std::vector<int32_t> firstLine;
    std::vector<std::pair<int32_t, int32_t>> moreLines;
    std::vector<int32_t> validations;  // as read, kUnread before
    // The bounds of parse()'s filled minutes: the first real or repeated
    // minute, and the newest minute with a record.
    int64_t firstValid = kUnknown;
    int64_t newest = kUnknown;
    std::unique_ptr<MonthData> whole;  // a text parsed whole
    SampleSlot slot;                   // the minute read last
    int64_t slotRead = -1;
    HourMoments moments;
    MonthFile::ParseReport damage;
    const QString noPath;
    int64_t wanted = -1;
    SampleSlot* target = nullptr;
    RecordReader<OneSlot> reader;
};

// Every "t:" followed by a minute of the month marks a line that may hold
// that minute's records: it is a superset (a "t:" in a conditions text is
// found too), and the reader of the line sorts it out, as parseMinutes does.
void MonthFile::Minutes::Impl::index()
{
    firstLine.assign(size_t(slotCount), -1);
    // Until the index is made, the line that named each minute last: a
    // minute named again on the same line is found at once, however many
    // minutes the line names.
    std::vector<int32_t>& namedOn = validations;
    namedOn.assign(size_t(slotCount), -1);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    int64_t readAgain = 0;  // bytes of lines read once more for a further minute they hold
    // One pass over the text finds the "t:"s; the line of each is found by
    // looking back from it for a line feed, no further than the "t:" before
    // it, so that no byte is looked at twice for where its line starts.
    const char* ls = dataStart;    // the line of the last "t:" that named a minute
    const char* seen = dataStart;  // no line feed lies in [ls, seen)
    int64_t minutes = 0;           // the minutes named on that line
    auto endLine = [&] {
        if (minutes > 1) {
            const char* const nl = static_cast<const char*>(std::memchr(seen, '\n', size_t(end - seen)));
            readAgain += (minutes - 1) * int64_t((nl ? nl : end) - ls);
        }
        minutes = 0;
    };
    for (const char* t = dataStart;
         readAgain <= int64_t(text.size()) && (t = static_cast<const char*>(std::memchr(t, 't', size_t(end - t))));) {
        const char* const hit = t++;
        if (t >= end || *t != ':')
            continue;
        const int64_t s = slotOfStamp(t + 1, tokenEnd(t + 1, end));
        if (s < 0 || s >= slotCount)
            continue;
        const char* q = hit;
        while (q > seen && q[-1] != '\n')
            --q;
        if (q > seen) {
            endLine();
            ls = q;
        }
        seen = hit;
        const auto at = int32_t(ls - begin);
        if (namedOn[size_t(s)] == at)
            continue;
        namedOn[size_t(s)] = at;
        int32_t& first = firstLine[size_t(s)];
        if (first < 0)
            first = at;
        else
            moreLines.emplace_back(int32_t(s), at);
        ++minutes;
    }
    endLine();
    validations.assign(size_t(slotCount), kUnread);
    if (readAgain > int64_t(text.size())) {
        whole = std::make_unique<MonthData>();
        parse(text, month, year, *whole);
        firstLine.clear();
        moreLines.clear();
        return;
    }
    std::stable_sort(moreLines.begin(), moreLines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The minute's own records into `slot`, as parse() reads them before it fills.
void MonthFile::Minutes::Impl::decode(int64_t s)
{
    slotRead = s;
    clearSlot(slot);
    if (whole) {
        if (s >= 0 && s < int64_t(whole->sampleArray.size())
            && whole->sampleArray[size_t(s)].validation != SampleValidation::Filled)
            slot = whole->sampleArray[size_t(s)];
        return;
    }
    if (s < 0 || s >= slotCount || firstLine[size_t(s)] < 0)
        return;
    wanted = s;
    target = &slot;
    const char* const end = text.data() + text.size();
    auto readLine = [&](int32_t offset) {
        const char* const ls = text.data() + offset;
        const char* const nl = static_cast<const char*>(std::memchr(ls, '\n', size_t(end - ls)));
        reader.readLine(ls, nl ? nl : end, 0);
    };
    readLine(firstLine[size_t(s)]);
    auto more =
        std::lower_bound(moreLines.begin(), moreLines.end(), std::pair<int32_t, int32_t>(int32_t(s), INT32_MIN));
    for (; more != moreLines.end() && more->first == s; ++more)
        readLine(more->second);
    wanted = -1;
    target = nullptr;
}

bool MonthFile::Minutes::Impl::filled(int64_t s)
{
    if (newest == kUnknown) {
        newest = -1;
        for (int64_t i = slotCount - 1; i >= 0 && newest < 0; --i)
            if (firstLine[size_t(i)] >= 0) {
                decode(i);
                if (slot.hasTime)
                    newest = i;
            }
        firstValid = -1;
        for (int64_t i = 0; i < newest && firstValid < 0; ++i)
            if (firstLine[size_t(i)] >= 0 && SampleValidation::holdsSample(validationOf(i)))
                firstValid = i;
    }
    return firstValid >= 0 && firstValid < s && s < newest;
}

int32_t MonthFile::Minutes::Impl::validationOf(int64_t s)
{
    if (s < 0 || s >= slotCount)
        return SampleValidation::Empty;
    if (whole)
        return s < int64_t(whole->sampleArray.size()) ? whole->sampleArray[size_t(s)].validation
                                                      : SampleValidation::Empty;
    int32_t& v = validations[size_t(s)];
    if (v == kUnread) {
        decode(s);
        v = slot.validation;
        if (v == SampleValidation::Empty && filled(s))
            v = SampleValidation::Filled;
    }
    return v;
}

MonthFile::Minutes::Minutes() = default;
MonthFile::Minutes::~Minutes() = default;

MonthFile::Status MonthFile::Minutes::open(std::string_view text, int month, int year, uint64_t keys)
{
    d.reset();
    const char* dataStart = nullptr;
    const Status status = dataOf(text, QString(), nullptr, &dataStart);
    if (status != Status::Ok)
        return status;
    d = std::make_unique<Impl>(text, dataStart, month, year, keys);
    d->index();
    return Status::Ok;
}

int32_t MonthFile::Minutes::validation(int64_t s)
{
    return d ? d->validationOf(s) : SampleValidation::Empty;
}

const SampleSlot& MonthFile::Minutes::read(int64_t s)
{
    static const SampleSlot kEmpty;
    if (!d)
        return kEmpty;
    const int32_t v = d->validationOf(s);
    if (d->slotRead != s)
        d->decode(s);
    if (v == SampleValidation::Filled)
        d->slot.validation = v;
    return d->slot;
}

MonthFile::Status MonthFile::read(const QString& path, int month, int year, MonthData& out, int* version,
                                  ParseReport* report)
{
    if (report)
        *report = ParseReport();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out = MonthData();
        return Status::Missing;
    }
    // Only what the file holds is allocated, not the whole limit.
    const QByteArray bytes = file.read(std::min<qint64>(file.size(), kReadLimit));
    if (bytes.isEmpty()) {
        out = MonthData();
        return Status::Unreadable;
    }
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())), month, year, out, path, version,
                 report);
}

int64_t MonthFile::countEntries(std::string_view text)
{
    // The "t:" fields outside conditions texts, by the reader's own rules.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    int version = 0;
    const char* p = begin;
    if (findDataStart(text, &version, &p) != Status::Ok)
        p = begin;
    int64_t n = 0;
    while (p < end) {
        while (p < end && isTokenEnd(*p))
            ++p;
        const char* const keyBegin = p;
        while (p < end && *p != ':' && !isTokenEnd(*p))
            ++p;
        if (p >= end || *p != ':')
            continue;
        const char* const value = p + 1;
        if (p - keyBegin == 1 && *keyBegin == 'C' && value < end && *value == '"') {
            p = value + 1;
            while (p < end && *p != '"' && *p != '\n')
                ++p;
            if (p < end && *p == '"')
                ++p;
            continue;
        }
        if (p - keyBegin == 1 && *keyBegin == 't')
            ++n;
        p = tokenEnd(value, end);
    }
    return n;
}

int64_t MonthFile::countEntriesInFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Only what the file holds is allocated, not the whole limit.
    const QByteArray bytes = file.read(std::min<qint64>(file.size(), kReadLimit));
    return countEntries(std::string_view(bytes.constData(), size_t(bytes.size())));
}

int64_t MonthFileTail::newestMinute(std::string_view tail)
{
    // Each line the writer makes starts with its slot column and then
    // "t:DDHHMM"; the reader takes the minute from the "t:". The tail may
    // begin in the middle of a line, which is passed over.
    const char* const begin = tail.data();
    const char* const end = begin + tail.size();
    const char* p = static_cast<const char*>(std::memchr(begin, '\n', tail.size()));
    int64_t newest = -1;
    while (p && p < end) {
        const char* line = p + 1;
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        const char* const le = nl ? nl : end;
        const char* q = line;
        while (q < le && isBlank(*q))
            ++q;
        while (q < le && isDigit(*q))
            ++q;
        while (q < le && isBlank(*q))
            ++q;
        int64_t stamp = 0;
        if (le - q > 2 && q[0] == 't' && q[1] == ':' && parseUnsigned(q + 2, tokenEnd(q + 2, le), &stamp)) {
            const int64_t day = stamp / 10000, hour = (stamp % 10000) / 100, minute = stamp % 100;
            if (day >= 1 && day <= 31 && hour <= 23 && minute <= 59)
                newest = std::max(newest, (day - 1) * 1440 + hour * 60 + minute);
        }
        p = nl;
    }
    return newest;
}

int64_t MonthFileTail::newestMinuteInFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 size = file.size();
    const qint64 from = std::max<qint64>(0, size - kTailBytes);
    file.seek(from);
    // From the start of the file the first line counts too.
    QByteArray bytes = from == 0 ? QByteArray("\n") : QByteArray();
    bytes += file.read(size - from);
    return newestMinute(std::string_view(bytes.constData(), size_t(bytes.size())));
}

bool MonthFile::writeSample(std::string& out, const SampleSlot& slot, int64_t slotColumn, double now,
                            LocalTime::Splitter& splitter, bool withConditions)
{
    if (slot.validation == SampleValidation::Filled)
        return false;
    const int64_t t = slot.hasTime ? int64_t(slot.time_of_sample) : 0;
    const LocalTime::Parts parts = splitter.split(t);
    if (double(t) > now + 3720) {
        SL_DIAG(QStringLiteral("***Warning*** Future date detected when writing data, data skipped. "
                               "Day=%1, Hour=%2, Minute=%3")
                    .arg(parts.day).arg(parts.hour).arg(parts.minute));
        return false;
    }

    // slot column, "%5i "
    char col[24];
    const auto r = std::to_chars(col, col + sizeof col, slotColumn);
    const size_t width = size_t(r.ptr - col);
    if (width < 5)
        out.append(5 - width, ' ');
    out.append(col, r.ptr);
    out += " t:";
    appendTwoDigits(out, parts.day);
    appendTwoDigits(out, parts.hour);
    appendTwoDigits(out, parts.minute);
    out += ' ';

    for (const FieldFormat& f : kMainFields) {
        if (!slot.holds(f.key))
            continue;
        out += SampleKey::fileKey(f.key);
        out += ':';
        appendFixed(out, double(slot.values[f.key]), f.decimals);
        out += ' ';
    }
    for (const OptionalGroup& g : kOptional) {
        for (int k = g.first; k < g.first + g.count; ++k) {
            if (!slot.has(k) || !std::isfinite(slot.values[k]))
                continue;
            out += SampleKey::fileKey(k);
            out += ':';
            appendFixed(out, double(slot.values[k]), g.decimals);
            out += ' ';
        }
    }
    if (withConditions) {
        const std::string text = slot.hasConditions
            ? sanitiseConditions(slot.conditions, kMaxConditionsBytes)
            : std::string("N/A");
        if (!text.empty()) {
            out += "C:\"";
            out += text;
            out += "\" ";
        }
    }
    out += "V:";
    appendInt(out, slot.validation);
    out += " \n";
    return true;
}

namespace {
// A line costs at most this much without its conditions text.
constexpr size_t kLineWithoutText = 1200;

void composeRange(std::string& out, const MonthData& month, int64_t first, int64_t last, double now,
                  bool skipEmpty)
{
    LocalTime::Splitter splitter;
    const int64_t n = int64_t(month.sampleArray.size());
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, n - 1);
    for (int64_t i = first; i <= last; ++i) {
        const SampleSlot& s = month.sampleArray[size_t(i)];
        if (skipEmpty && s.validation == SampleValidation::Empty)
            continue;
        // Never compose past what a reader takes in: near the limit the
        // conditions texts are left out, and at the limit the line is dropped.
        const size_t budget = size_t(MonthFile::kReadLimit);
        const bool roomForText = out.size() + kLineWithoutText + MonthFile::kMaxConditionsBytes + 8 <= budget;
        if (!roomForText && out.size() + kLineWithoutText > budget) {
            SL_DIAG(QStringLiteral("***Error*** Month text too long, minute %1 left out").arg(i));
            continue;
        }
        MonthFile::writeSample(out, s, i, now, splitter, roomForText);
    }
}
} // namespace

std::string MonthFile::composeWhole(const MonthData& month, double now)
{
    std::string out;
    size_t stored = 0;
    for (const SampleSlot& s : month.sampleArray)
        stored += s.validation != SampleValidation::Empty;
    out.reserve(kHeader.size() + kVersionLine.size() + 256 * stored);
    out += kHeader;
    out += kVersionLine;
    const int64_t n = std::min<int64_t>(month.number_of_samples, int64_t(month.sampleArray.size()));
    composeRange(out, month, 0, n - 1, now, true);
    return out;
}

std::string MonthFile::composeLines(const MonthData& month, int64_t first, int64_t last, double now,
                                    bool withHeader)
{
    std::string out;
    if (withHeader) {
        out += kHeader;
        out += kVersionLine;
    }
    composeRange(out, month, first, last, now, false);
    return out;
}

bool MonthFile::replaceFile(const QString& path, std::string_view bytes, bool* created, QString* error)
{
    if (created)
        *created = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool MonthFile::appendToFile(const QString& path, const MonthData& month, int64_t first, int64_t last,
                             double now, bool* created, QString* error)
{
    if (!QFileInfo::exists(path)) {
        // A new file gets the whole month, so that it starts with its header
        // and version and holds every minute the month already has.
        if (created)
            *created = true;
        return replaceFile(path, composeWhole(month, now), nullptr, error);
    }
    if (created)
        *created = false;
    const std::string lines = composeLines(month, first, last, now, false);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A line cut short by a crash during an earlier append is closed first, so
    // the new line starts on a line of its own.
    const qint64 size = file.size();
    std::string text;
    if (size > 0) {
        file.seek(size - 1);
        char lastByte = 0;
        if (file.read(&lastByte, 1) == 1 && lastByte != '\n')
            text += '\n';
    }
    text += lines;
    file.seek(size);
    const bool ok = file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.flush();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

namespace SampleKey {

int fileDecimals(int key)
{
    // Every reader of a stored value asks this: a table by key, made once
    // from the line's field formats.
    struct Table
    {
        int decimals[Count];
        Table()
        {
            for (int& d : decimals)
                d = -1;
            for (const FieldFormat& f : kMainFields)
                if (decimals[f.key] < 0)
                    decimals[f.key] = f.decimals;
            for (const OptionalGroup& g : kOptional)
                for (int k = g.first; k < g.first + g.count; ++k)
                    if (decimals[k] < 0)
                        decimals[k] = g.decimals;
        }
    };
    static const Table table;
    return key >= 0 && key < Count ? table.decimals[key] : -1;
}

double widen(int key, float value) { return fileDigits(key, double(value)); }

double fileDigits(int key, double v)
{
    static const double kScale[5] = {1, 10, 100, 1000, 10000};
    const int decimals = fileDecimals(key);
    if (decimals < 0 || decimals > 4 || !std::isfinite(v) || std::fabs(v) >= 1e9)
        return v;
    // Ties to even, as the line writer rounds.
    return std::nearbyint(v * kScale[decimals]) / kScale[decimals];
}

} // namespace SampleKey
