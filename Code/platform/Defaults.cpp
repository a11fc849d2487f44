/*
 * Answers settings from two layers: the user's values, loaded from a property list at first need,
 * and the registered factory table behind them. Scalar getters fetch through objectForKey and
 * convert what they find, while the array, dictionary and data getters accept only their exact
 * type. Setters check that a value can be written, make sure the file has been loaded, then change
 * and save the user layer under the write lock. Change signals go out once that lock is released.
 * Methods ending in Locked expect the caller to hold m_lock.
 */
#include "platform/Defaults.h"

#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// One change signal per group the keys belong to, sent after the lock is let
// go (a receiver may read the store at once).
void announce(const QStringList& keys)
{
    // Each group is one bit, so several keys of one group give one signal: groups 1 and 3 make the
    // mask 1010, and the loop shifts it down while g counts up. Group numbers must stay below 32.
    quint32 groups = 0;
    for (const QString& key : keys)
        groups |= 1u << quint32(Settings::groupOf(key));
    for (quint32 g = 0; groups; ++g, groups >>= 1)
        if (groups & 1u)
            Q_EMIT SettingsChanges::instance().changed(SettingsGroup(g));
}

// After the factory table or the whole user layer is replaced any key may
// read otherwise: every group is announced.
void announceAll()
{
    // Other has to remain the highest group; one numbered above it would not be announced here.
    for (quint32 g = 0; g <= quint32(SettingsGroup::Other); ++g)
        Q_EMIT SettingsChanges::instance().changed(SettingsGroup(g));
}

// Bool is not counted as a number, so toBool, toInteger and toReal test for it first.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isIntegral(const QVariant& v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// The blanks and an optional '+' before a number; a sign after a '+' is not a number.
const char* numberStart(const char* p, const char* end)
{
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    // from_chars takes a leading '-' but no '+', so the '+' is skipped here. Returning end leaves
    // an empty range, which the callers read as 0: "+5" gives 5, "+-5" gives 0.
    if (p != end && *p == '+') {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            return end;
    }
    return p;
}

// The real number at the start of `s` (after blanks), 0 when there is none.
double leadingReal(const QString& s)
{
    const QByteArray b = s.toLatin1();
    const char* end = b.constData() + b.size();
    const char* p = numberStart(b.constData(), end);
    double out = 0.0;
    // Parsing stops at the first character that does not fit, so "12.5 km" gives 12.5, whatever
    // the system's decimal separator. The check below is needed because from_chars also accepts
    // "inf" and "nan"; a number too large for a double, such as "1e999", gives 0 as well.
    auto r = std::from_chars(p, end, out, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(out))
        return 0.0;
    return out;
}

qint64 leadingInteger(const QString& s)
{
    const QByteArray b = s.toLatin1();
    const char* end = b.constData() + b.size();
    const char* p = numberStart(b.constData(), end);
    long long out = 0;
    auto r = std::from_chars(p, end, out);
    // On overflow from_chars leaves `out` untouched, so the sign at p picks the limit:
    // "-99999999999999999999" gives LLONG_MIN.
    if (r.ec == std::errc::result_out_of_range)
        return (p != end && *p == '-') ? LLONG_MIN : LLONG_MAX;
    if (r.ec != std::errc())
        return 0;
    return out;
}

// The whole part of a real, held inside the integer range.
qint64 wholePart(double d)
{
    if (!std::isfinite(d))
        return 0;
    const double t = std::trunc(d);
    // As a double this limit rounds up to 2^63, one more than LLONG_MAX, so the test must be >=.
    // Casting a value outside the range would be undefined.
    if (t >= 9223372036854775807.0)
        return LLONG_MAX;
    if (t <= -9223372036854775808.0)
        return LLONG_MIN;
    return qint64(t);
}

} // namespace

Defaults& Defaults::sharedInstance()
{
    static Defaults instance;
    return instance;
}

Defaults::Defaults() = default;

QString Defaults::toText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (isIntegral(v))
        return QString::number(v.toLongLong());
    // The shortest form that reads back as the same double: 0.1 gives "0.1", without trailing
    // digits.
    if (isNumber(v))
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return QString();
}

bool Defaults::toBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    // Only these two exact spellings are true; "yes", "true" and "2" all read as false.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return s == QLatin1String("YES") || s == QLatin1String("1");
    }
    return false;
}

qint64 Defaults::toInteger(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isIntegral(v))
        return v.toLongLong();
    if (isNumber(v))
        return wholePart(v.toDouble());
    if (v.typeId() == QMetaType::QString)
        return leadingInteger(v.toString());
    return 0;
}

double Defaults::toReal(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString)
        return leadingReal(v.toString());
    return 0.0;
}

// A user value hides the factory one, and a key in neither layer gives an invalid QVariant, which
// the converters turn into an empty string, false or 0.
QVariant Defaults::lookupLocked(const QString& key) const
{
    auto it = m_user.constFind(key);
    if (it != m_user.constEnd())
        return *it;
    return m_registered.value(key);
}

QVariant Defaults::objectForKey(const QString& key) const
{
    // Even a read may have to load the file first, hence the cast. This must come before the read
    // lock, since loading takes the write lock.
    const_cast<Defaults*>(this)->reloadIfNeeded();
    QReadLocker l(&m_lock);
    return lookupLocked(key);
}

QString Defaults::stringForKey(const QString& key) const { return toText(objectForKey(key)); }
bool Defaults::boolForKey(const QString& key) const { return toBool(objectForKey(key)); }
qint64 Defaults::integerForKey(const QString& key) const { return toInteger(objectForKey(key)); }
double Defaults::doubleForKey(const QString& key) const { return toReal(objectForKey(key)); }
float Defaults::floatForKey(const QString& key) const { return float(toReal(objectForKey(key))); }

QVariantList Defaults::arrayForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap Defaults::dictionaryForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray Defaults::dataForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

namespace {

// One value the file cannot hold would stop every later save.
bool storable(const QVariant& value, const QString& key)
{
    // Tries the same XML format that saveLocked writes; an empty result means failure.
    QString error;
    if (!PropertyList::serialise(value, PropertyList::Format::Xml, &error).isEmpty())
        return true;
    SL_DIAG(QStringLiteral("The setting %1 was not changed: %2").arg(key, error));
    return false;
}

} // namespace

void Defaults::setObject(const QVariant& value, const QString& key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    if (!storable(value, key))
        return;
    // Loading must come before the change: a first load afterwards would clear m_user and lose the
    // new value.
    reloadIfNeeded();
    bool changed = false;
    {
        QWriteLocker l(&m_lock);
        // Compares with the user layer alone, so storing a value equal to the factory one counts
        // as a change when the user had none. The file is saved either way.
        changed = m_user.value(key) != value;
        m_user.insert(key, value);
        saveLocked();
    }
    if (changed)
        announce({key});
}

// Applies a batch with a single save. An invalid value removes its key, and a value that cannot be
// stored is left out while the rest go through. The answer tells whether the save worked, not
// whether every value was accepted.
bool Defaults::setObjects(const QVariantMap& values)
{
    QVariantMap accepted;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        if (!it->isValid() || storable(*it, it.key()))
            accepted.insert(it.key(), *it);
    reloadIfNeeded();
    QStringList changed;
    bool saved = false;
    {
        QWriteLocker l(&m_lock);
        for (auto it = accepted.constBegin(); it != accepted.constEnd(); ++it) {
            // An absent key reads as an invalid QVariant, so removing a key that is not there
            // announces nothing.
            if (m_user.value(it.key()) != *it)
                changed << it.key();
            if (it->isValid())
                m_user.insert(it.key(), *it);
            else
                m_user.remove(it.key());
        }
        saved = saveLocked();
    }
    announce(changed);
    return saved;
}

void Defaults::setBool(bool value, const QString& key) { setObject(QVariant(value), key); }
void Defaults::setInteger(qint64 value, const QString& key) { setObject(QVariant(value), key); }
void Defaults::setDouble(double value, const QString& key) { setObject(QVariant(value), key); }

void Defaults::removeObjectForKey(const QString& key)
{
    reloadIfNeeded();
    bool removed = false;
    {
        QWriteLocker l(&m_lock);
        removed = m_user.remove(key) > 0;
        // Without a user value there is nothing to remove, so neither a save nor a signal follows.
        if (removed)
            saveLocked();
    }
    if (removed)
        announce({key});
}


void Defaults::registerDefaults(const QVariantMap& table)
{
    {
        QWriteLocker l(&m_lock);
        // The table is replaced, not merged: a key missing from the new one loses its factory
        // value.
        m_registered = table;
    }
    announceAll();
}

QVariantMap Defaults::registeredDefaults() const
{
    QReadLocker l(&m_lock);
    return m_registered;
}

QVariantMap Defaults::userValues() const
{
    const_cast<Defaults*>(this)->reloadIfNeeded();
    QReadLocker l(&m_lock);
    return m_user;
}

bool Defaults::synchronize()
{
    // Saving before the first load would write a user layer that does not yet hold the file's
    // values.
    reloadIfNeeded();
    QWriteLocker l(&m_lock);
    return saveLocked();
}

QString Defaults::storagePath() const
{
    QReadLocker l(&m_lock);
    return m_path;
}

quint64 Defaults::saveCount() const
{
    QReadLocker l(&m_lock);
    return m_saves;
}

bool Defaults::saveLocked()
{
    // Counts attempts, including those that fail below.
    ++m_saves;
    QString error;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        SL_DIAG(QStringLiteral("Settings could not be saved: the folder %1 could not be made").arg(folder));
        return false;
    }
    if (!PropertyList::writeFile(m_path, m_user, PropertyList::Format::Xml, true, &error)) {
        SL_DIAG(QStringLiteral("Settings could not be saved to %1: %2").arg(m_path, error));
        return false;
    }
    return true;
}

void Defaults::reloadIfNeeded()
{
    {
        QReadLocker l(&m_lock);
        if (m_loaded)
            return;
    }
    QWriteLocker l(&m_lock);
    // The lock was free between the two checks, so another thread may have loaded meanwhile;
    // loading again would be repeated work and could drop a change that failed to save.
    if (!m_loaded)
        loadLocked();
}

// Replaces the user layer with what the file holds, so changes that could not be saved are lost.
void Defaults::reload()
{
    {
        QWriteLocker l(&m_lock);
        loadLocked();
    }
    announceAll();
}

void Defaults::loadLocked()
{
    // Set before reading, so that a missing or unreadable file is not tried again at each access.
    m_loaded = true;
    m_path = Paths::preferencesFile();
    m_user.clear();
    if (!QFileInfo::exists(m_path))
        return;
    QString error;
    const QVariant v = PropertyList::readFile(m_path, &error);
    if (v.typeId() == QMetaType::QVariantMap) {
        m_user = v.toMap();
        return;
    }
    // No error text here means the file was read but its root is something else, such as an array.
    if (error.isEmpty())
        error = QStringLiteral("not a dictionary");
    const QString aside = m_path + QStringLiteral(".bad");
    // QFile::rename does not overwrite, so an earlier .bad file has to go first. Moving the file
    // aside keeps its content from being overwritten by the next save.
    QFile::remove(aside);
    if (!QFile::rename(m_path, aside))
        SL_DIAG(QStringLiteral("The unreadable settings file %1 could not be moved aside").arg(m_path));
    SL_DIAG(QStringLiteral("The settings file %1 could not be read (%2); it was moved to %3 and the factory settings are in use.")
                .arg(m_path, error, aside));
}
