#pragma once
// Typed, declared settings over the one settings store (Defaults).
//
// Each setting is declared once, in platform/SettingsList.inc, with the type
// its readers take, its key in the settings file, its factory value in the
// form the file holds it and its group:
//     Settings::SampleTime.get()        // qint64, 120 unless the user changed it
//     Settings::SampleTime.set(300)
// A change to any key of a group is announced once by SettingsChanges::changed
// (on the thread that made it; connect with a queued connection to read it
// elsewhere), so a reader connects to its group instead of reading the store
// on every tick.
#include <QObject>
#include <QString>
#include <QVariant>

#include <span>

enum class SettingsGroup : quint8 {
    Program,
    Station,
    CommsFailure,
    Locations,
    Units,
    Reports,
    Windows,
    Graphs,
    DockIcon,
    Gauges,
    Mail,
    Alerts,
    Speech,
    Web,
    Uploads,
    Webcam,
    Imagery,
    Maintenance,
    Folders,
    Other,  // a key not declared
};

// One declared key. The typed Setting<T> below reads and writes it.
class SettingKey
{
public:
    constexpr SettingKey(const char* key, const char* factory, SettingsGroup group)
        : m_key(key), m_factory(factory), m_group(group)
    {
    }
    QString key() const { return QString::fromLatin1(m_key); }
    const char* name() const { return m_key; }
    // The factory value as the settings file holds it; nullptr when the
    // program makes it at start-up or there is none.
    const char* factory() const { return m_factory; }
    SettingsGroup group() const { return m_group; }
    // The value as stored (the user's, else the factory's; invalid: none).
    QVariant value() const;
    // Drops the user's value: the factory value holds again.
    void reset() const;

protected:
    void store(const QVariant& value) const;

private:
    const char* m_key;
    const char* m_factory;
    SettingsGroup m_group;
};

template <typename T>
class Setting : public SettingKey
{
public:
    using SettingKey::SettingKey;
    // In the store's conversions (see Defaults): a text is true only for
    // "YES" or "1", an integer of a text is its leading integer, and so on.
    T get() const;
    // The factory value in the readers' type (what get() answers when the
    // user has set nothing); the type's zero when there is no fixed one.
    T factoryValue() const;
    // Stores the value in its own type.
    void set(const T& value) const { store(QVariant::fromValue(value)); }
};

template <> QString Setting<QString>::get() const;
template <> bool Setting<bool>::get() const;
template <> qint64 Setting<qint64>::get() const;
template <> double Setting<double>::get() const;
template <> QString Setting<QString>::factoryValue() const;
template <> bool Setting<bool>::factoryValue() const;
template <> qint64 Setting<qint64>::factoryValue() const;
template <> double Setting<double>::factoryValue() const;

namespace Settings {

#define SKYLOOM_SETTING(name, type, key, factory, group) \
    inline constexpr Setting<type> name{key, factory, SettingsGroup::group};
#include "platform/SettingsList.inc"
#undef SKYLOOM_SETTING

// Every declared setting, in the order of the list.
std::span<const SettingKey* const> all();
// The declaration of a key; nullptr when the key is not declared.
const SettingKey* find(const QString& key);
// The group of a key (Other when it is not declared).
SettingsGroup groupOf(const QString& key);

} // namespace Settings

// Announces changes to the settings, one signal per group touched by a write.
class SettingsChanges : public QObject
{
    Q_OBJECT
public:
    static SettingsChanges& instance();

Q_SIGNALS:
    void changed(SettingsGroup group);

private:
    SettingsChanges() = default;
};
