/*
 * Keeps a list of dictionaries in memory and mirrors it to one property-list file in the data
 * folder. Start-up goes through initRulesArray, which loads the file, or moves an unreadable one
 * aside and writes an empty list. An edit or a deletion takes the write lock, alters m_rules, lets
 * rulesChanged rebuild derived data, and only then saves with the lock released and tells the
 * host. Reads hand out copies taken under the read lock. The ReferenceDate helpers convert between
 * list dates, counted from 2001, and QDateTime or the 1970 count.
 */
#include "stats/StatsEditList.h"

#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"
#include "store/LocalTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace ReferenceDate {

QDateTime toDate(double secondsSince2001)
{
    // Rounds to the nearest millisecond, because the product can land just below a whole number
    // and a plain cast would drop one. 0 gives 978307200000 ms, the start of 2001 in UTC.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((secondsSince2001 + kFrom1970) * 1000.0)));
}

double fromDate(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0 - kFrom1970; }

double localDayAt(const QDateTime& date, int hour, int minute, int second)
{
    const LocalTime::Parts p = LocalTime::split(double(date.toMSecsSinceEpoch()) / 1000.0);
    return LocalTime::join(p.year, p.month, p.day, hour, minute, second);
}

bool storable(double secondsSince2001)
{
    // 1900-01-01 00:00:00 and 10000-01-01 00:00:00 UTC, in seconds since 1970.
    constexpr double kFirst = -2208988800.0;
    constexpr double kEnd = 253402300800.0;
    if (!std::isfinite(secondsSince2001))
        return false;
    const double t = secondsSince2001 + kFrom1970;
    // The end is exclusive: the last moment of year 9999 passes and the first of 10000 does not.
    // Counted from 2001, the accepted range is -3187296000 up to, but not including, 252423993600.
    return t >= kFirst && t < kEnd;
}

} // namespace ReferenceDate

StatsEditList::StatsEditList(QString fileName, QString createErrorKey)
    : m_fileName(std::move(fileName)), m_createErrorKey(std::move(createErrorKey))
{
}

StatsEditList::~StatsEditList() = default;

QString StatsEditList::path() const { return Paths::dataFolder() + QLatin1Char('/') + m_fileName; }

void StatsEditList::log(const QString& text) const
{
    SL_DIAG(text);
    if (m_host)
        m_host->userLog(text);
}

std::optional<QVariantList> StatsEditList::loadRulesArray(int* skipped) const
{
    return readableEntries(PropertyList::readFile(path()), skipped);
}

std::optional<QVariantList> StatsEditList::readableEntries(const QVariant& content, int* skipped) const
{
    if (!content.isValid() || content.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    // Only dictionaries are entries; anything else in the array is left out,
    // and so is an entry whose values cannot be used.
    QVariantList rules;
    // Counts only refused dictionaries. An array of a good entry, a refused one and a string gives
    // one rule and a count of 1.
    int left = 0;
    for (const QVariant& v : content.toList()) {
        if (v.typeId() == QMetaType::QVariantMap && readable(v.toMap()))
            rules.append(v);
        else if (v.typeId() == QMetaType::QVariantMap)
            ++left;
    }
    if (skipped)
        *skipped = left;
    return rules;
}

bool StatsEditList::useContent(const QVariant& content)
{
    std::optional<QVariantList> rules = readableEntries(content);
    if (!rules)
        return false;
    replaceRules(std::move(*rules));
    return true;
}

void StatsEditList::replaceRules(QVariantList rules)
{
    QWriteLocker locker(&m_lock);
    m_rules = std::move(rules);
    // Overrides run with the write lock held, so they must work on m_rules directly: count(),
    // rule() or rulesArray() would wait for the same lock forever.
    rulesChanged();
}

void StatsEditList::initRulesArray()
{
    QDir().mkpath(Paths::dataFolder());
    rule_being_edited = -1;
    int skipped = 0;
    if (std::optional<QVariantList> rules = loadRulesArray(&skipped)) {
        if (skipped > 0)
            log(Strings::format(QStringLiteral("%@ entries of the list file '%@' could not be read and were left out."),
                                QString::number(skipped), path()));
        replaceRules(std::move(*rules));
        return;
    }
    const QString file = path();
    if (QFileInfo::exists(file)) {
        QString aside = file + QStringLiteral(".bad");
        // Tries .bad, then .bad1 up to .bad999. If all are taken the rename fails, since
        // QFile::rename does not replace an existing file, and the list file stays where it is.
        for (int n = 1; QFileInfo::exists(aside) && n < 1000; ++n)
            aside = file + QStringLiteral(".bad%1").arg(n);
        if (!QFile::rename(file, aside)) {
            // Never write over a list that could not be read.
            log(Strings::format(QStringLiteral("The list file '%@' could not be read or moved aside; it is left "
                                               "as it is and not changed."),
                                file));
            // The empty list lives in memory only: saveRulesArray refuses while the unreadable
            // file is there.
            replaceRules({});
            return;
        }
        log(Strings::format(QStringLiteral("The list file '%@' could not be read; it was kept as '%@'."), file,
                            aside));
    }
    replaceRules({});
    if (!saveRulesArray())
        log(Strings::get(m_createErrorKey));
}

bool StatsEditList::saveRulesArray()
{
    QDir().mkpath(Paths::dataFolder());
    QVariantList copy = rulesArray();
    const QString file = path();
    // A file that exists but cannot be read is not replaced.
    if (QFileInfo::exists(file) && !loadRulesArray())
        return false;
    return PropertyList::writeFile(file, copy);
}

QVariantList StatsEditList::rulesArray() const
{
    QReadLocker locker(&m_lock);
    return m_rules;
}

int StatsEditList::count() const
{
    QReadLocker locker(&m_lock);
    return int(m_rules.size());
}

QVariantMap StatsEditList::rule(int row) const
{
    QReadLocker locker(&m_lock);
    return row >= 0 && row < m_rules.size() ? m_rules.at(row).toMap() : QVariantMap();
}

void StatsEditList::ruleFinishedBeingEdited(const QVariantMap& rule, int64_t row)
{
    {
        QWriteLocker locker(&m_lock);
        if (row < 0) {
            m_rules.append(rule);
            sortRules(m_rules);
        } else if (row < m_rules.size()) {
            m_rules[int(row)] = rule;
        }
        rulesChanged();
    }
    // The lock has to be released by now, because saveRulesArray takes it again for reading.
    const bool saved = saveRulesArray();
    if (row < 0) {
        // Read back: an addition that could not be saved is not kept.
        if (std::optional<QVariantList> rules = loadRulesArray())
            replaceRules(std::move(*rules));
        else if (!saved)
            replaceRules({});
    }
    rule_being_edited = -1;
    if (m_host)
        m_host->listsChanged();
}

bool StatsEditList::deleteRule(int64_t row)
{
    {
        QWriteLocker locker(&m_lock);
        if (row < 0 || row >= m_rules.size())
            return false;
        m_rules.removeAt(int(row));
        rulesChanged();
    }
    saveRulesArray();
    if (m_host)
        m_host->listsChanged();
    return true;
}
