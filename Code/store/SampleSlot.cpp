/*
 * Moves one minute of readings between three forms: the slot with its presence bits, the fixed
 * cache record, and the dictionary that callers use. The table of names and defaults is indexed by
 * key number and serves the conversions in both directions. Text goes through one UTF-8 decoder,
 * which the validity check and the cleaning of conditions share. The setters of conditions store
 * text as given, so cleaning is a separate step, while the cache record checks length and encoding
 * itself.
 */
#include "store/SampleSlot.h"

#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>

// toMinuteSample copies all 61 floats over the head of the record at once, so the last one must
// sit at byte 240. Only that offset is checked; the order of the fields before it has to be kept
// in step with the enum by hand.
static_assert(offsetof(MinuteSample, yearly_et) == (SampleKey::Count - 1) * sizeof(float),
              "the float fields of MinuteSample follow the key order without gaps");

namespace {

struct KeyInfo
{
    const char* dict;
    const char* file;
    float cacheDefault;
};

// A cached record whose minute lacks a quantity reads NaN for it, the
// station's own, the extra sensors', the synthetic channels' and the
// station's totals alike: no number stands in for a reading that was not
// made. Visibility, which no file holds, reads 0.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Rows must stand in enum order, since the key is the index. A row left out would shift the later
// ones and leave a null dict at the end, which fromDictionaryKey cannot compare.
const KeyInfo kKeys[SampleKey::Count] = {
    {"temperature_C", "T", kNone},
    {"dewpoint_C", "D", kNone},
    {"windspeed_kph", "W", kNone},
    {"pressure_mB", "Pr", kNone},
    {"winddirection_degrees", "Wd", kNone},
    {"wind_chill_C", "Wc", kNone},
    {"rh", "H", kNone},
    {"visibility_km", nullptr, 0},
    {"precipitation_mm", "Ph", kNone},
    {"total_rain_in_mm", "P", kNone},
    {"windgust_kph", "Wg", kNone},
    {"int_temperature_C", "Ti", kNone},
    {"int_rh", "Hi", kNone},
    {"solar_radiation_WM2", "S", kNone},
    {"uv_index", "U", kNone},
    {"H1", "H1", kNone},
    {"H2", "H2", kNone},
    {"H3", "H3", kNone},
    {"H4", "H4", kNone},
    {"H5", "H5", kNone},
    {"H6", "H6", kNone},
    {"H7", "H7", kNone},
    {"H8", "H8", kNone},
    {"T1", "T1", kNone},
    {"T2", "T2", kNone},
    {"T3", "T3", kNone},
    {"T4", "T4", kNone},
    {"T5", "T5", kNone},
    {"T6", "T6", kNone},
    {"T7", "T7", kNone},
    {"T8", "T8", kNone},
    {"Lw1", "Lw1", kNone},
    {"Lw2", "Lw2", kNone},
    {"Lw3", "Lw3", kNone},
    {"Lw4", "Lw4", kNone},
    {"Sm1", "Sm1", kNone},
    {"Sm2", "Sm2", kNone},
    {"Sm3", "Sm3", kNone},
    {"Sm4", "Sm4", kNone},
    {"St1", "St1", kNone},
    {"St2", "St2", kNone},
    {"St3", "St3", kNone},
    {"St4", "St4", kNone},
    {"Lt1", "Lt1", kNone},
    {"Lt2", "Lt2", kNone},
    {"Lt3", "Lt3", kNone},
    {"Lt4", "Lt4", kNone},
    {"CO21", "CO21", kNone},
    {"CO22", "CO22", kNone},
    {"CO23", "CO23", kNone},
    {"CO24", "CO24", kNone},
    {"Sy1", "Sy1", kNone},
    {"Sy2", "Sy2", kNone},
    {"Sy3", "Sy3", kNone},
    {"Sy4", "Sy4", kNone},
    {"Sy5", "Sy5", kNone},
    {"monthly_rain_mm", "Pm", kNone},
    {"yearly_rain_mm", "Py", kNone},
    {"daily_et_mm", "Ed", kNone},
    {"monthly_et_mm", "Em", kNone},
    {"yearly_et_mm", "Ey", kNone},
};

// Length of the UTF-8 sequence starting at s[i], or 0 when it is malformed.
size_t utf8SequenceLength(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80)
        return 1;
    // Lead bytes C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so
    // both fall to the malformed case, as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past U+10FFFF. Two-byte forms need no test,
    // because the lowest lead, C2, already starts at U+0080.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

} // namespace

namespace SampleKey {
const char* dictionaryKey(int key) { return kKeys[key].dict; }
const char* fileKey(int key) { return kKeys[key].file; }
float cacheDefault(int key) { return kKeys[key].cacheDefault; }

bool standsInForMissing(int key, double value)
{
    return std::isnan(value) || (key == Pressure && value < 1);
}

int ofChannelType(int t)
{
    switch (t) {
    case 1: return Temperature;
    case 2: return Dewpoint;
    case 3: return Windchill;
    case 4: return Pressure;
    // Several channel types share one key here, so a key cannot be turned back into a single
    // channel type.
    case 5: case 6: case 15: case 16: return Windspeed;
    case 7: case 8: case 19: case 20: case 21: case 22: return Winddirection;
    case 9: return Precipitation;
    case 11: return TotalRain;
    case 12: return RH;
    case 13: return IntRH;
    case 14: return IntTemperature;
    case 17: case 18: return Windgust;
    case 23: return Solar;
    case 24: return UV;
    default: break;
    }
    // Numbered sensors map by offset, which needs their enum values to be consecutive: type 27
    // gives T1 + 2, that is T3.
    if (t >= 25 && t <= 32) return T1 + (t - 25);
    if (t >= 33 && t <= 40) return H1 + (t - 33);
    if (t >= 41 && t <= 44) return Lw1 + (t - 41);
    if (t >= 45 && t <= 48) return Sm1 + (t - 45);
    // Lt comes before St in the channel types but after it in the enum, so these two ranges cannot
    // be merged into one run.
    if (t >= 49 && t <= 52) return Lt1 + (t - 49);
    if (t >= 53 && t <= 56) return St1 + (t - 53);
    if (t >= 57 && t <= 61) return MonthlyRain + (t - 57);
    if (t >= 62 && t <= 65) return CO21 + (t - 62);
    if (t >= 503 && t <= 507) return Sy1 + (t - 503);
    return -1;
}

int fromDictionaryKey(std::string_view name)
{
    for (int k = 0; k < Count; ++k)
        if (name == kKeys[k].dict)
            return k;
    return -1;
}

int fromFileKey(std::string_view name)
{
    // Visibility has a null file key, which must be skipped before the comparison builds a string
    // view from it.
    for (int k = 0; k < Count; ++k)
        if (kKeys[k].file && name == kKeys[k].file)
            return k;
    return -1;
}
} // namespace SampleKey

bool isValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8SequenceLength(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

size_t utf8PrefixLength(std::string_view utf8, size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8.size();
    size_t cut = maxBytes;
    // The byte at the cut is the first one dropped; while it is a continuation byte, the cut lies
    // inside a character and moves back. For 61 C3 A9 and a limit of 2, the cut goes from 2 to 1
    // and leaves one letter.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

std::string sanitiseConditions(std::string_view utf8, size_t maxBytes)
{
    std::string out;
    out.reserve(std::min(utf8.size(), maxBytes));
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = utf8SequenceLength(utf8, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            // Only one byte is passed over, so a good character right after a broken lead
            // survives: C3 41 becomes U+FFFD and A.
            ++i;
            continue;
        }
        if (n == 1) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c == '"')
                out += '\'';
            else if (c < 0x20 || c == 0x7F)
                out += ' ';
            else
                out += char(c);
        } else if (n == 2 && static_cast<unsigned char>(utf8[i]) == 0xC2
                   && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            out += ' '; // C1 control characters (U+0080..U+009F), NEL among them
        } else if (n == 3 && utf8.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += ' '; // line separator
        } else if (n == 3 && utf8.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += ' '; // paragraph separator
        } else {
            out.append(utf8.data() + i, n);
        }
        i += n;
    }
    // The cut comes last because replacements change the length: a bad byte grows to three bytes,
    // a line separator shrinks from three to one.
    out.resize(utf8PrefixLength(out, maxBytes));
    return out;
}

void SampleSlot::setConditions(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    conditions.assign(bytes.constData(), size_t(bytes.size()));
    hasConditions = true;
}

void SampleSlot::setConditionsUtf8(std::string_view utf8)
{
    conditions.assign(utf8);
    hasConditions = true;
}

SampleSlot SampleSlot::newMonthEmpty()
{
    SampleSlot s;
    // The validation marks this minute as empty. The presence bits do not: has() and holds() are
    // true for the placeholder values set below.
    s.validation = SampleValidation::Empty;
    s.set(SampleKey::Temperature, 10);
    s.set(SampleKey::Dewpoint, 10);
    s.set(SampleKey::Windchill, 10);
    s.set(SampleKey::Pressure, 1000);
    s.set(SampleKey::Windspeed, 0);
    s.set(SampleKey::Precipitation, 0);
    s.set(SampleKey::TotalRain, 10000000);
    s.set(SampleKey::Winddirection, 180);
    s.set(SampleKey::Windgust, 0);
    s.set(SampleKey::IntTemperature, 10);
    s.set(SampleKey::IntRH, 50);
    s.setConditionsUtf8("N/A");
    s.setTime(0);
    return s;
}

void SampleSlot::toMinuteSample(MinuteSample& out) const
{
    float v[SampleKey::Count];
    // A value without its presence bit may never have been initialised, so the default is taken
    // instead of reading it.
    for (int k = 0; k < SampleKey::Count; ++k)
        v[k] = has(k) ? values[k] : kKeys[k].cacheDefault;
    std::memcpy(&out, v, sizeof v);
    out.time_of_sample = hasTime ? time_of_sample : 0;
    out.validation = validation;
    // Text that is too long is replaced whole, not cut. An empty text that is present stays empty
    // and does not become N/A.
    if (hasConditions && conditions.size() <= 126 && isValidUtf8(conditions)) {
        std::memcpy(out.conditions, conditions.data(), conditions.size());
        out.conditions[conditions.size()] = '\0';
    } else {
        // The four bytes include the terminating zero.
        std::memcpy(out.conditions, "N/A", 4);
    }
}

QVariantMap SampleSlot::toVariantMap() const
{
    QVariantMap m;
    // Absent keys are left out, so fromVariantMap restores the same presence bits.
    for (int k = 0; k < SampleKey::Count; ++k)
        if (has(k))
            m.insert(QString::fromLatin1(kKeys[k].dict), double(values[k]));
    if (hasTime)
        m.insert(QStringLiteral("time_of_sample"), time_of_sample);
    m.insert(QStringLiteral("validation"), validation);
    if (hasConditions)
        m.insert(QStringLiteral("current_conditions"),
                 QString::fromUtf8(conditions.data(), qsizetype(conditions.size())));
    return m;
}

SampleSlot SampleSlot::fromVariantMap(const QVariantMap& map, bool* suspectConditions)
{
    SampleSlot s;
    if (suspectConditions)
        *suspectConditions = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The view below points into this array, which must therefore outlive every comparison in
        // the loop.
        const QByteArray name = it.key().toLatin1();
        const std::string_view key(name.constData(), size_t(name.size()));
        if (key == "time_of_sample") {
            // A time that does not convert is stored as 0 and still counts as present.
            s.setTime(it.value().toDouble());
        } else if (key == "validation") {
            s.validation = it.value().toInt();
        } else if (key == "current_conditions") {
            if (it.value().typeId() == QMetaType::QString)
                s.setConditions(it.value().toString());
            else if (suspectConditions)
                *suspectConditions = true;
        } else {
            const int k = SampleKey::fromDictionaryKey(key);
            bool ok = false;
            const double d = it.value().toDouble(&ok);
            // Unknown names and values that are not numbers are dropped, so the key stays absent
            // instead of reading 0.
            if (k >= 0 && ok)
                s.set(k, float(d));
        }
    }
    return s;
}
