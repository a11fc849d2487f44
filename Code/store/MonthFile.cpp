#include "store/MonthFile.h"

#include "platform/Diagnostics.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <charconv>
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

// Keys of the file in the order the line writer puts them, with their decimals.
struct FieldFormat
{
    int key;
    int decimals;
    float missing; // written for an always-written key the minute lacks
};

const FieldFormat kAlwaysWritten[] = {
    {SampleKey::Temperature, 2, 0},   {SampleKey::IntTemperature, 2, 10}, {SampleKey::Dewpoint, 2, 0},
    {SampleKey::Pressure, 4, 0},      {SampleKey::Windspeed, 2, 0},       {SampleKey::Winddirection, 0, 180},
    {SampleKey::Windchill, 2, 10},    {SampleKey::Windgust, 2, 0},        {SampleKey::Precipitation, 2, 0},
    {SampleKey::TotalRain, 2, 0},     {SampleKey::RH, 0, 0},              {SampleKey::IntRH, 0, 50},
    {SampleKey::Solar, 0, 0},         {SampleKey::UV, 1, 0},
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

uint32_t packKey(const char* p, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v | (uint32_t(n) << 29);
}

// File key -> sample key, for keys of one to four bytes.
class KeyTable
{
public:
    KeyTable()
    {
        m_slots.fill({0, -1});
        for (int k = 0; k < SampleKey::Count; ++k) {
            const char* name = SampleKey::fileKey(k);
            if (!name)
                continue;
            insert(packKey(name, std::strlen(name)), k);
        }
        insert(packKey("V", 1), kValidation);
        insert(packKey("C", 1), kConditions);
        insert(packKey("t", 1), kTime);
    }
    int find(const char* p, size_t n) const
    {
        if (n == 0 || n > 4)
            return -1;
        const uint32_t packed = packKey(p, n);
        for (size_t i = hash(packed);; i = (i + 1) & (kSize - 1)) {
            if (m_slots[i].second == -1)
                return -1;
            if (m_slots[i].first == packed)
                return m_slots[i].second;
        }
    }
    static constexpr int kValidation = 100;
    static constexpr int kConditions = 101;
    static constexpr int kTime = 102;

private:
    static constexpr size_t kSize = 256;
    static size_t hash(uint32_t v) { return (v * 2654435761u) >> 24; }
    void insert(uint32_t packed, int key)
    {
        size_t i = hash(packed);
        while (m_slots[i].second != -1)
            i = (i + 1) & (kSize - 1);
        m_slots[i] = {packed, key};
    }
    std::array<std::pair<uint32_t, int>, kSize> m_slots;
};

const KeyTable& keyTable()
{
    static const KeyTable table;
    return table;
}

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

// Walks the text and calls `onLine(position after "t:")` for every "t:" pair
// that is not inside a quoted conditions text. A conditions text opens with
// `C:"` and closes at the next double quote or line end, so a "t:" that a
// station's text happens to hold never starts a line.
template <typename F>
void forEachDataLine(std::string_view text, F&& onLine)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* q = begin;
    while (q < end) {
        const char* colon = static_cast<const char*>(std::memchr(q, ':', size_t(end - q)));
        if (!colon)
            return;
        q = colon + 1;
        if (colon == begin)
            continue;
        if (colon[-1] == 'C' && q < end && *q == '"') {
            // a conditions text: skip to its closing quote or the line end
            ++q;
            while (q < end && *q != '"' && *q != '\n' && *q != '\r')
                ++q;
            if (q < end && *q == '"')
                ++q;
        } else if (colon[-1] == 't') {
            onLine(q);
        }
    }
}

bool isTokenEnd(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

} // namespace

std::string_view MonthFile::header() { return kHeader; }
std::string_view MonthFile::versionLine() { return kVersionLine; }

bool MonthFile::readIntFromPointer(const char* p, const char* end, int64_t* value, const char** next)
{
    const char* q = p;
    while (q < end && !isTokenEnd(*q))
        ++q;
    if (q >= end)
        return false;
    int64_t v = 0;
    bool negative = false;
    for (const char* r = p; r < q; ++r) {
        if (*r == '-')
            negative = true;
        else if (*r >= '0' && *r <= '9')
            v = v * 10 + (*r - '0');
        else
            return false;
        if (v > (int64_t(1) << 53))
            return false;
    }
    *value = negative ? -v : v;
    if (next)
        *next = q;
    return true;
}

bool MonthFile::readFloatFromPointer(const char* p, const char* end, double* value, const char** next)
{
    const char* q = p;
    while (q < end && !isTokenEnd(*q))
        ++q;
    if (q - p >= 1024)
        return false;
    const char* s = p;
    if (s < q && *s == '+')
        ++s;
    double v = 0;
    float f = 0;
    const auto r = std::from_chars(s, q, f);
    if (r.ec == std::errc())
        v = f;
    else if (r.ec == std::errc::result_out_of_range)
        return false;
    *value = v;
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

MonthFile::Status MonthFile::parse(std::string_view text, int month, int year, MonthData& out,
                                   const QString& pathForLog, int* versionOut)
{
    out = MonthData();
    out.data_version = 3;
    out.month_start_date = LocalTime::join(year, month, 1);
    const int days = LocalTime::daysInMonth(month, year);
    out.number_of_samples = int64_t(days) * 1440;

    if (text.empty())
        return Status::Unreadable;

    // Version: the first colon of the file must close "VERS".
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* colon = static_cast<const char*>(std::memchr(begin, ':', text.size()));
    if (!colon)
        return Status::NoVersion;
    int version = 0;
    if (colon - begin >= 4 && std::memcmp(colon - 4, "VERS", 4) == 0) {
        int64_t v = 0;
        if (!readIntFromPointer(colon + 1, end, &v))
            return Status::NoVersion;
        version = int(v);
    } else if (colon > begin && colon[-1] == 't') {
        // Lines without header and version: what an append to a missing file
        // used to leave. The lines themselves are version 3.
        version = 3;
        SL_DIAG(QStringLiteral("Month file without version line, read as version 3: %1").arg(pathForLog));
    } else {
        return Status::NoVersion;
    }
    if (versionOut)
        *versionOut = version;
    if (version > kHighestReadableVersion)
        return Status::LaterVersion;

    out.sampleArray.resize(size_t(out.number_of_samples));
    const int64_t slotCount = out.number_of_samples;

    // Moments of the whole local hours of the month, computed when first met.
    std::array<int64_t, 31 * 24> hourMoments;
    hourMoments.fill(INT64_MIN);

    const KeyTable& keys = keyTable();
    int64_t largestSlot = -1;
    int64_t lineNumber = 0;
    std::optional<double> lastTime;

    forEachDataLine(text, [&](const char* p) {
        ++lineNumber;
        int64_t stamp = 0;
        const char* q = nullptr;
        if (!readIntFromPointer(p, end, &stamp, &q))
            return;
        const int day = int(stamp / 10000);
        const int hour = int((stamp % 10000) / 100);
        const int minute = int(stamp % 100);
        if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return;
        const int64_t slotIndex = int64_t(day - 1) * 1440 + hour * 60 + minute;

        int64_t& hourMoment = hourMoments[size_t((day - 1) * 24 + hour)];
        if (hourMoment == INT64_MIN)
            hourMoment = int64_t(LocalTime::join(year, month, day, hour, 0, 0));
        const double t = double(hourMoment + minute * 60);
        lastTime = t;

        // The line replaces its minute (a later line for a minute wins); one
        // outside the month is parsed into a scratch slot and dropped.
        const bool inside = slotIndex >= 0 && slotIndex < slotCount;
        SampleSlot scratch;
        SampleSlot& slot = inside ? out.sampleArray[size_t(slotIndex)] : scratch;
        if (inside)
            slot = SampleSlot();
        slot.setTime(t);
        bool haveValidation = false;

        // The fields of the line: KEY:value tokens up to the line end. The
        // first occurrence of a key wins; a conditions text is one token.
        const char* lineEnd = q;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        const char* r = q;
        while (r < lineEnd) {
            while (r < lineEnd && (*r == ' ' || *r == '\t'))
                ++r;
            const char* keyStart = r;
            while (r < lineEnd && *r != ':' && *r != ' ' && *r != '\t')
                ++r;
            if (r >= lineEnd)
                break;
            if (*r != ':')
                continue;
            const int key = keys.find(keyStart, size_t(r - keyStart));
            const char* value = r + 1;
            const char* after = value;
            if (key == KeyTable::kConditions && value < lineEnd && *value == '"') {
                std::string textValue;
                if (!readStringFromPointer(value, end, &textValue, &after))
                    break; // unterminated text: nothing after it can be trusted
                if (!slot.hasConditions && isValidUtf8(textValue))
                    slot.setConditionsUtf8(textValue);
                r = after;
                continue;
            }
            while (after < lineEnd && !isTokenEnd(*after))
                ++after;
            if (key == KeyTable::kValidation) {
                int64_t v = 0;
                if (!haveValidation && readIntFromPointer(value, end, &v)) {
                    slot.validation = int32_t(v);
                    haveValidation = true;
                }
            } else if (key >= 0 && key < SampleKey::Count && !slot.has(key)) {
                double v = 0;
                if (readFloatFromPointer(value, lineEnd, &v))
                    slot.set(key, float(v));
            }
            r = after;
        }

        if (!inside) {
            SL_DIAG(QStringLiteral("Out of bounds index in %1 at index %2").arg(pathForLog).arg(lineNumber));
            return;
        }
        largestSlot = std::max(largestSlot, slotIndex);
    });

    // Minutes between the first real or synthetic minute and the newest line
    // carry a copy of the minute before them, marked filled.
    const int64_t fillEnd = std::min(largestSlot, slotCount);
    const SampleSlot* last = nullptr;
    SampleSlot filled;
    for (int64_t i = 0; i < fillEnd; ++i) {
        SampleSlot& s = out.sampleArray[size_t(i)];
        if (SampleValidation::isValid(s.validation)) {
            last = &s;
            filled = s;
            filled.validation = SampleValidation::Filled;
        } else if (s.validation == SampleValidation::Empty && last) {
            s = filled;
        }
    }
    if (lastTime)
        out.date_of_last_sample = lastTime;
    return Status::Ok;
}

MonthFile::Status MonthFile::read(const QString& path, int month, int year, MonthData& out, int* version)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out = MonthData();
        return Status::Missing;
    }
    const QByteArray bytes = file.read(kReadLimit);
    if (bytes.isEmpty()) {
        out = MonthData();
        return Status::Unreadable;
    }
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())), month, year, out, path, version);
}

int64_t MonthFile::countEntries(std::string_view text)
{
    int64_t n = 0;
    forEachDataLine(text, [&](const char*) { ++n; });
    return n;
}

int64_t MonthFile::countEntriesInFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.read(kReadLimit);
    return countEntries(std::string_view(bytes.constData(), size_t(bytes.size())));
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

    for (const FieldFormat& f : kAlwaysWritten) {
        out += SampleKey::fileKey(f.key);
        out += ':';
        appendFixed(out, double(slot.value(f.key, f.missing)), f.decimals);
        out += ' ';
    }
    for (const OptionalGroup& g : kOptional) {
        for (int k = g.first; k < g.first + g.count; ++k) {
            if (!slot.has(k))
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
