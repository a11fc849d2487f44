#include "platform/Settings.h"

#include "platform/Defaults.h"

#include <QHash>

namespace {

constexpr const SettingKey* kAll[] = {
#define SKYLOOM_SETTING(name, type, key, factory, group) &Settings::name,
#include "platform/SettingsList.inc"
#undef SKYLOOM_SETTING
};

const QHash<QString, const SettingKey*>& byKey()
{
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
void SettingKey::reset() const { Defaults::sharedInstance().removeObjectForKey(key()); }
void SettingKey::store(const QVariant& value) const { Defaults::sharedInstance().setObject(value, key()); }

template <> QString Setting<QString>::get() const { return Defaults::sharedInstance().stringForKey(key()); }
template <> bool Setting<bool>::get() const { return Defaults::sharedInstance().boolForKey(key()); }
template <> qint64 Setting<qint64>::get() const { return Defaults::sharedInstance().integerForKey(key()); }
template <> double Setting<double>::get() const { return Defaults::sharedInstance().doubleForKey(key()); }

namespace {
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

const SettingKey* Settings::find(const QString& key) { return byKey().value(key, nullptr); }

SettingsGroup Settings::groupOf(const QString& key)
{
    const SettingKey* s = find(key);
    return s ? s->group() : SettingsGroup::Other;
}

SettingsChanges& SettingsChanges::instance()
{
    // Made on first use and never destroyed: writers on any thread may
    // announce a change while the program ends.
    static SettingsChanges* changes = new SettingsChanges;
    return *changes;
}
