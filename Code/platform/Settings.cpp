/*
 * Gives typed access to settings, each of them a key in the shared Defaults store.
 * SettingsList.inc is included twice here with different macros, once to collect the single
 * settings and once the numbered families, and the lookups by key search those two tables. Reads
 * and writes keep no copy here but go straight to Defaults. SettingsChanges is the one object
 * through which code learns that a group of settings has changed.
 */
#include "platform/Settings.h"

#include "platform/Defaults.h"

#include <QHash>

#include <algorithm>

namespace {

// Each inclusion defines both macros and leaves one empty, so a single list can hold both kinds of
// entry. The undefs let the next inclusion define them anew.
constexpr const SettingKey* kAll[] = {
#define SKYLOOM_SETTING(name, type, key, factory, group) &Settings::name,
#define SKYLOOM_SETTING_FAMILY(name, type, pattern, group)
#include "platform/SettingsList.inc"
#undef SKYLOOM_SETTING
#undef SKYLOOM_SETTING_FAMILY
};

constexpr const SettingFamilyBase* kFamilies[] = {
#define SKYLOOM_SETTING(name, type, key, factory, group)
#define SKYLOOM_SETTING_FAMILY(name, type, pattern, group) &Settings::name,
#include "platform/SettingsList.inc"
#undef SKYLOOM_SETTING
#undef SKYLOOM_SETTING_FAMILY
};

// The family whose pattern makes `key`, or nullptr.
const SettingFamilyBase* familyOf(const QString& key)
{
    for (const SettingFamilyBase* f : kFamilies) {
        const QString pattern = QString::fromLatin1(f->pattern());
        // Each pattern needs a "%1". "Abc%1x", for example, splits into the head "Abc" and the
        // tail "x", and the key "Abc12x" then has the index "12".
        const qsizetype at = pattern.indexOf(QLatin1String("%1"));
        const QStringView head = QStringView(pattern).left(at);
        const QStringView tail = QStringView(pattern).mid(at + 2);
        // With <= a key without an index fails, and head and tail cannot overlap in a short key.
        if (key.size() <= head.size() + tail.size() || !key.startsWith(head) || !key.endsWith(tail))
            continue;
        const QStringView index = QStringView(key).mid(head.size(), key.size() - head.size() - tail.size());
        // Digits only, so a key made with a negative index belongs to no family. If two patterns
        // fit, the one listed first wins.
        if (std::all_of(index.begin(), index.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return f;
    }
    return nullptr;
}

const QHash<QString, const SettingKey*>& byKey()
{
    // Filled by the first caller, while other threads wait, and only read after that.
    static const QHash<QString, const SettingKey*> table = [] {
        QHash<QString, const SettingKey*> t;
        t.reserve(qsizetype(std::size(kAll)));
        for (const SettingKey* s : kAll)
            t.insert(s->key(), s);
        return t;
    }();
    return table;
}

} // namespace

QVariant SettingKey::value() const { return Defaults::sharedInstance().objectForKey(key()); }
QVariant SettingKey::valueOrFactory() const
{
    const QVariant v = value();
    if (v.isValid() || !m_factory)
        return v;
    // The factory value comes back as text whatever the type of the setting; factoryValue gives it
    // converted.
    return QString::fromUtf8(m_factory);
}
void SettingKey::reset() const { Defaults::sharedInstance().removeObjectForKey(key()); }
void SettingKey::setStored(const QVariant& value) const { Defaults::sharedInstance().setObject(value, key()); }

// Each type goes to the Defaults reader for that type, so converting a stored value of another
// type is left to Defaults.
template <> QString SettingKey::as<QString>() const { return Defaults::sharedInstance().stringForKey(key()); }
template <> bool SettingKey::as<bool>() const { return Defaults::sharedInstance().boolForKey(key()); }
template <> qint64 SettingKey::as<qint64>() const { return Defaults::sharedInstance().integerForKey(key()); }
template <> double SettingKey::as<double>() const { return Defaults::sharedInstance().doubleForKey(key()); }
template <> float SettingKey::as<float>() const { return Defaults::sharedInstance().floatForKey(key()); }
template <> QVariantList SettingKey::as<QVariantList>() const { return Defaults::sharedInstance().arrayForKey(key()); }
template <> QVariantMap SettingKey::as<QVariantMap>() const { return Defaults::sharedInstance().dictionaryForKey(key()); }
template <> QByteArray SettingKey::as<QByteArray>() const { return Defaults::sharedInstance().dataForKey(key()); }

// The pattern "Abc%1" with index 3 gives "Abc3"; familyOf matches keys the other way round.
QString SettingFamilyBase::key(qint64 index) const { return QString::fromLatin1(m_pattern).arg(index); }
QVariant SettingFamilyBase::value(qint64 index) const { return Defaults::sharedInstance().objectForKey(key(index)); }
void SettingFamilyBase::setStored(qint64 index, const QVariant& value) const { Defaults::sharedInstance().setObject(value, key(index)); }
void SettingFamilyBase::reset(qint64 index) const { Defaults::sharedInstance().removeObjectForKey(key(index)); }

template <> QString SettingFamilyBase::as<QString>(qint64 index) const { return Defaults::sharedInstance().stringForKey(key(index)); }
template <> bool SettingFamilyBase::as<bool>(qint64 index) const { return Defaults::sharedInstance().boolForKey(key(index)); }
template <> qint64 SettingFamilyBase::as<qint64>(qint64 index) const { return Defaults::sharedInstance().integerForKey(key(index)); }
template <> double SettingFamilyBase::as<double>(qint64 index) const { return Defaults::sharedInstance().doubleForKey(key(index)); }
template <> QVariantMap SettingFamilyBase::as<QVariantMap>(qint64 index) const { return Defaults::sharedInstance().dictionaryForKey(key(index)); }

namespace {
// Without a factory text the QVariant is invalid, which keeps "none" apart from an empty text.
QVariant factoryText(const SettingKey& s)
{
    return s.factory() ? QVariant(QString::fromUtf8(s.factory())) : QVariant();
}
} // namespace

template <> QString Setting<QString>::factoryValue() const { return Defaults::toText(factoryText(*this)); }
template <> bool Setting<bool>::factoryValue() const { return Defaults::toBool(factoryText(*this)); }
template <> qint64 Setting<qint64>::factoryValue() const { return Defaults::toInteger(factoryText(*this)); }
template <> double Setting<double>::factoryValue() const { return Defaults::toReal(factoryText(*this)); }

std::span<const SettingKey* const> Settings::all() { return kAll; }

// Null for an unknown key and also for the keys of a family, which the table does not hold;
// groupOf covers those.
const SettingKey* Settings::find(const QString& key) { return byKey().value(key, nullptr); }

QString Settings::stationName()
{
    // The location pane shows and edits Location1search, and storing the pane
    // writes Location1 too: the two differ while the factory names stand
    // ("Local" shown, "My Station" behind it), and then the name the user
    // sees is the one to print. A name given to Location1 alone (by an older
    // settings file) counts when the pane's own is still the factory one.
    const QString shown = Location1search.get();
    const QString stored = Location1.get();
    // Spaces alone count as no name. The stored name is then returned as it is, even when empty.
    if (shown.trimmed().isEmpty())
        return stored;
    // With "Local" shown and "Harbour" stored, the result is "Harbour"; with "Garden" shown, it is
    // "Garden" whatever is stored.
    if (shown == Location1search.factoryValue() && stored != Location1.factoryValue() && !stored.trimmed().isEmpty())
        return stored;
    return shown;
}

SettingsGroup Settings::groupOf(const QString& key)
{
    // Single settings come first, so a key that also fits a family's pattern keeps its own group.
    if (const SettingKey* s = find(key))
        return s->group();
    const SettingFamilyBase* f = familyOf(key);
    return f ? f->group() : SettingsGroup::Other;
}

QMetaObject::Connection SettingsChanges::follow(SettingsGroup group, QObject* context, std::function<void()> refresh,
                                                Qt::ConnectionType type)
{
    // This first refresh runs directly in the caller, whatever `type` says. It has to come before
    // the connect, which moves `refresh` into the lambda.
    refresh();
    // With `context` as the receiver, Qt drops the connection when that object is destroyed, and a
    // queued call runs in its thread.
    return connect(
        &instance(), &SettingsChanges::changed, context,
        [group, refresh = std::move(refresh)](SettingsGroup g) {
            if (g == group)
                refresh();
        },
        type);
}

SettingsChanges& SettingsChanges::instance()
{
    // Made on first use and never destroyed: writers on any thread may
    // announce a change while the program ends.
    static SettingsChanges* changes = new SettingsChanges;
    return *changes;
}
