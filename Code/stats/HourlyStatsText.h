#pragma once
// The text of an hourly statistics file as the statistics cache reads it:
// the version line, then hour lines of a day, an hour and five fields for
// each item. Kept apart from the cache so that it can be fuzzed on its own.
#include "store/HourlyStatsFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace HourlyStatsText {

// The tokens of an hourly statistics file: integers end at a blank, tab or
// newline and hold only digits and '-' (a '-' anywhere makes them negative);
// numbers end at a blank or tab and are read from their leading numeric part.
struct Scanner
{
    const char* p;
    const char* end;

    static constexpr double kPowers[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                           1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

    static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

    void next()
    {
        while (p < end && !isSeparator(*p))
            ++p;
        while (p < end && isSeparator(*p))
            ++p;
    }

    bool integer(int& out)
    {
        // The common form, "-12" ended by a separator, in one pass.
        {
            const char* d = p;
            const bool negative = d < end && *d == '-';
            d += negative ? 1 : 0;
            int v = 0, digits = 0;
            while (d < end && unsigned(*d - '0') < 10u && digits < 9) {
                v = v * 10 + (*d - '0');
                ++digits;
                ++d;
            }
            if (digits > 0 && d < end && isSeparator(*d)) {
                out = negative ? -v : v;
                p = d;
                return true;
            }
        }
        int64_t v = 0;
        bool negative = false;
        const char* q = p;
        for (;; ++q) {
            if (q >= end)
                return false;
            const char c = *q;
            if (isSeparator(c))
                break;
            if (c == '-')
                negative = true;
            else if (c >= '0' && c <= '9') {
                if (v < 100000000)
                    v = v * 10 + (c - '0');
            } else
                return false;
        }
        p = q;
        out = int(negative ? -v : v);
        return true;
    }

    bool number(float& out)
    {
        // The common form, "-12.345" ended by a tab or blank, in one pass;
        // anything else is read by the general rules below.
        {
            const char* d = p;
            const bool negative = d < end && *d == '-';
            d += negative ? 1 : 0;
            uint64_t mantissa = 0;
            int digits = 0, fraction = 0;
            while (d < end && unsigned(*d - '0') < 10u) {
                mantissa = mantissa * 10 + uint64_t(*d - '0');
                ++digits;
                ++d;
            }
            if (d < end && *d == '.') {
                ++d;
                while (d < end && unsigned(*d - '0') < 10u) {
                    mantissa = mantissa * 10 + uint64_t(*d - '0');
                    ++digits;
                    ++fraction;
                    ++d;
                }
            }
            if (digits > 0 && digits <= 18 && d < end && (*d == '\t' || *d == ' ')) {
                const double v = double(mantissa) / kPowers[fraction];
                out = float(negative ? -v : v);
                p = d;
                return true;
            }
        }
        const char* q = p;
        while (q < end && *q != ' ' && *q != '\t')
            ++q;
        if (q >= end || q - p >= 1024)
            return false;
        double v = 0;
        if (!leading(p, q, v) || !std::isfinite(v) || std::fabs(v) > 3.0e38)
            return false;
        out = float(v);
        p = q;
        return true;
    }

    // The leading numeric part of [b, e) (0 when there is none); plain
    // decimals are read directly, anything else by the library.
    static bool leading(const char* b, const char* e, double& v)
    {
        const char* s = b;
        bool negative = false;
        if (s < e && (*s == '-' || *s == '+')) {
            negative = *s == '-';
            ++s;
        }
        uint64_t mantissa = 0;
        int digits = 0, fraction = 0;
        const char* d = s;
        while (d < e && *d >= '0' && *d <= '9') {
            mantissa = mantissa * 10 + uint64_t(*d - '0');
            ++digits;
            ++d;
        }
        if (d < e && *d == '.') {
            ++d;
            while (d < e && *d >= '0' && *d <= '9') {
                mantissa = mantissa * 10 + uint64_t(*d - '0');
                ++digits;
                ++fraction;
                ++d;
            }
        }
        const bool plain = digits <= 18 && (d == e || (*d != 'e' && *d != 'E' && *d != 'x' && *d != 'X'))
                           && !(digits == 0 && d < e);
        if (plain) {
            v = double(mantissa) / kPowers[fraction];
            if (negative)
                v = -v;
            return true;
        }
        const auto r = std::from_chars(s, e, v, std::chars_format::general);
        if (r.ec != std::errc()) {
            v = 0;
            return true;
        }
        if (negative)
            v = -v;
        return true;
    }
};

// Reads the hour lines of `bytes` into `hours` (every hour not in the text
// is left empty) and the day of the last line into `dayCount`. False when the
// version is not the current one or a line cannot be read; nothing outside
// `hours` is ever written.
inline bool parseHours(const char* bytes, int64_t size, HourlyStatsItem (*hours)[HourlyStatsFile::kItems],
                       int64_t* dayCount)
{
    constexpr int kHours = 31 * 24;
    if (!bytes || size < 3 || bytes[0] != 'V' || bytes[1] != ':')
        return false;
    Scanner s{bytes + 2, bytes + size};
    int version = 0;
    if (!s.integer(version) || version != HourlyStatsFile::kVersion)
        return false;
    // The first day number follows within 20 characters.
    int skipped = 0;
    while (s.p < s.end && !(*s.p >= '1' && *s.p <= '9') && skipped < 20) {
        ++s.p;
        ++skipped;
    }
    if (s.p >= s.end || !(*s.p >= '1' && *s.p <= '9'))
        return false;

    for (int h = 0; h < kHours; ++h)
        for (int i = 0; i < HourlyStatsFile::kItems; ++i)
            hours[h][i] = HourlyStatsItem{0, 0, 0, -1, -1};

    for (;;) {
        int day = 0, hour = 0;
        if (!s.integer(day))
            return false;
        s.next();
        if (!s.integer(hour))
            return false;
        s.next();
        if (day < 1 || day > 31 || hour < 0 || hour > 23)
            return false;
        HourlyStatsItem* items = hours[(day - 1) * 24 + hour];
        for (int i = 0; i < HourlyStatsFile::kItems; ++i) {
            HourlyStatsItem it;
            int mmax = 0, mmin = 0;
            if (!s.number(it.max))
                return false;
            s.next();
            if (!s.integer(mmax))
                return false;
            s.next();
            if (!s.number(it.min))
                return false;
            s.next();
            if (!s.integer(mmin))
                return false;
            s.next();
            if (!s.number(it.average))
                return false;
            s.next();
            if (mmax < -1 || mmax > 59 || mmin < -1 || mmin > 59)
                return false;
            it.minute_of_max = int16_t(mmax);
            it.minute_of_min = int16_t(mmin);
            items[i] = it;
            if (s.end - s.p < 2)
                break;
        }
        if (s.p >= s.end || s.end - s.p < 2) {
            *dayCount = day;
            return true;
        }
    }
}

} // namespace HourlyStatsText
