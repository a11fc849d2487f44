/*
 * Turns times into text with ICU formatters. The public overloads reduce to seconds since 1970 and
 * end in formatWith, which finds or builds the formatter for the pattern and locale, gives it the
 * current zone and runs it. Since setting the zone changes a shared formatter, the one cache mutex
 * is held until the text is made, not just during the lookup.
 */
#include "platform/DateFormat.h"

#include "platform/Strings.h"

#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QHash>
#include <QMutex>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

namespace {

icu::UnicodeString toIcu(const QString& s)
{
    // Both libraries hold UTF-16, so the units are copied as they are; the length counts units,
    // not characters.
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// The system's zone as TZ names it ("" when TZ is not set: the host's zone).
QString currentZoneId()
{
    const char* tz = std::getenv("TZ");
    if (!tz || !*tz)
        return QString();
    QString id = QString::fromLocal8Bit(tz);
    // POSIX lets a colon stand before a zone name; ICU's ids have none, so ":Europe/Berlin" is
    // looked up as "Europe/Berlin".
    if (id.startsWith(QLatin1Char(':')))
        id.remove(0, 1);
    return id;
}

// A zone with the C library's offset at `seconds`, for TZ values that ICU does
// not know (POSIX rules such as "GMT0BST,M3.5.0/1,M10.5.0").
std::unique_ptr<icu::TimeZone> fixedZoneAt(double seconds)
{
    // Rounding down keeps times before 1970 in their own second: -0.5 becomes -1, where a plain
    // cast would give 0.
    const time_t t = static_cast<time_t>(std::floor(seconds));
    struct tm local {};
    localtime_r(&t, &local);
    const long offset = local.tm_gmtoff;
    // The C library counts the offset in seconds east of UTC and ICU in milliseconds, so 3600
    // becomes 3600000.
    return std::make_unique<icu::SimpleTimeZone>(int32_t(offset * 1000), icu::UnicodeString("GMT"));
}

struct Cache
{
    QMutex mutex;
    std::map<std::pair<QString, QString>, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    QHash<QString, std::shared_ptr<icu::TimeZone>> zones; // by TZ id; null: unknown to ICU
};

Cache& cache()
{
    static Cache c;
    return c;
}

// Called with the cache locked.
std::shared_ptr<icu::TimeZone> zoneFor(Cache& c, const QString& id)
{
    auto it = c.zones.constFind(id);
    if (it != c.zones.cend())
        return it.value();
    std::shared_ptr<icu::TimeZone> zone;
    if (id.isEmpty()) {
        zone.reset(icu::TimeZone::detectHostTimeZone());
    } else {
        zone.reset(icu::TimeZone::createTimeZone(toIcu(id)));
        // For an id it does not know ICU returns its "unknown" zone, which acts like GMT. Turning
        // that into null sends formatWith to fixedZoneAt instead, and caching the null saves
        // asking ICU again.
        if (!zone || *zone == icu::TimeZone::getUnknown())
            zone.reset();
    }
    c.zones.insert(id, zone);
    return zone;
}

QString formatWith(double seconds, const QString& pattern, const QString& localeId)
{
    if (!std::isfinite(seconds))
        return QString();
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    // This makes an empty slot for a new pair. If ICU refuses the pattern the slot stays null, and
    // the next call tries again.
    auto& slot = c.formatters[{pattern, localeId}];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(
            toIcu(pattern), icu::Locale::createCanonical(localeId.toUtf8().constData()), status);
        if (U_FAILURE(status))
            return QString();
        slot = std::move(formatter);
    }
    const std::shared_ptr<icu::TimeZone> zone = zoneFor(c, currentZoneId());
    if (zone) {
        // The cached formatter still has the zone of its last call, so a change of TZ has to be
        // applied here.
        if (slot->getTimeZone() != *zone)
            slot->setTimeZone(*zone);
    } else {
        // The fixed offset holds only for this moment, as summer time may change it, so it is made
        // anew each time. The formatter takes ownership, hence release().
        slot->adoptTimeZone(fixedZoneAt(seconds).release());
    }
    icu::UnicodeString out;
    slot->format(UDate(seconds * 1000.0), out);
    return fromIcu(out);
}

} // namespace

DateFormat::DateFormat(QString pattern, QString localeId)
    : m_pattern(std::move(pattern)), m_localeId(std::move(localeId))
{
}

QString DateFormat::localeId() const
{
    return m_localeId.isEmpty() ? defaultLocaleId() : m_localeId;
}

QString DateFormat::format(double secondsSince1970) const
{
    return formatWith(secondsSince1970, m_pattern, localeId());
}

QString DateFormat::format(const QDateTime& time) const
{
    if (!time.isValid())
        return QString();
    return format(double(time.toMSecsSinceEpoch()) / 1000.0);
}

QString DateFormat::format(double secondsSince1970, const QString& pattern, const QString& localeId)
{
    return DateFormat(pattern, localeId).format(secondsSince1970);
}

QString DateFormat::format(const QDateTime& time, const QString& pattern, const QString& localeId)
{
    return DateFormat(pattern, localeId).format(time);
}

QString DateFormat::defaultLocaleId()
{
    // A result equal to the key itself counts as a missing entry.
    static const QString key = QStringLiteral("ISO_639-1Language_code");
    const QString id = Strings::get(key);
    return (id.isEmpty() || id == key) ? QStringLiteral("en") : id;
}
