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
//
// A reader that needs the stored value in another type than the declared one
// asks for it with as<U>() (the store's conversions apply), and a writer that
// must keep a stored form other than the declared type's (a bool kept as the
// text "YES", a number kept as text) writes it with setStored(). Keys made of
// a pattern and an index ("Location%1") are declared as a family:
//     Settings::LocationN.get(2)        // the text of "Location2"
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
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
    // The value as stored, else the declared factory value as the file holds
    // it: what the store answers once the factory table is registered, and
    // the same before it is (invalid when the key has neither).
    QVariant valueOrFactory() const;
    // The value in the store's conversion to U (QString, bool, qint64,
    // double, float, QVariantList, QVariantMap, QByteArray).
    template <typename U> U as() const;
    // Stores the value as given, in its own type: the form the file keeps.
    void setStored(const QVariant& value) const;
    // Drops the user's value: the factory value holds again.
    void reset() const;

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
    T get() const { return as<T>(); }
    // The factory value in the readers' type (what get() answers when the
    // user has set nothing); the type's zero when there is no fixed one.
    T factoryValue() const;
    // Stores the value in its own type.
    void set(const T& value) const { setStored(QVariant::fromValue(value)); }
};

template <> QString SettingKey::as<QString>() const;
template <> bool SettingKey::as<bool>() const;
template <> qint64 SettingKey::as<qint64>() const;
template <> double SettingKey::as<double>() const;
template <> float SettingKey::as<float>() const;
template <> QVariantList SettingKey::as<QVariantList>() const;
template <> QVariantMap SettingKey::as<QVariantMap>() const;
template <> QByteArray SettingKey::as<QByteArray>() const;
template <> QString Setting<QString>::factoryValue() const;
template <> bool Setting<bool>::factoryValue() const;
template <> qint64 Setting<qint64>::factoryValue() const;
template <> double Setting<double>::factoryValue() const;

// Keys made of a pattern with one %1 and an index: "Location%1", "CWOPURL%1Port".
// Each member the program reads with a factory value is also declared on its
// own; the family reaches any index, as the key built by hand did.
class SettingFamilyBase
{
public:
    constexpr SettingFamilyBase(const char* pattern, SettingsGroup group) : m_pattern(pattern), m_group(group) {}
    const char* pattern() const { return m_pattern; }
    SettingsGroup group() const { return m_group; }
    QString key(qint64 index) const;
    QVariant value(qint64 index) const;
    template <typename U> U as(qint64 index) const;
    void setStored(qint64 index, const QVariant& value) const;
    void reset(qint64 index) const;

private:
    const char* m_pattern;
    SettingsGroup m_group;
};

template <> QString SettingFamilyBase::as<QString>(qint64) const;
template <> bool SettingFamilyBase::as<bool>(qint64) const;
template <> qint64 SettingFamilyBase::as<qint64>(qint64) const;
template <> double SettingFamilyBase::as<double>(qint64) const;
template <> QVariantMap SettingFamilyBase::as<QVariantMap>(qint64) const;

template <typename T>
class SettingFamily : public SettingFamilyBase
{
public:
    using SettingFamilyBase::SettingFamilyBase;
    T get(qint64 index) const { return as<T>(index); }
    void set(qint64 index, const T& value) const { setStored(index, QVariant::fromValue(value)); }
};

namespace Settings {

#define SKYLOOM_SETTING(name, type, key, factory, group) \
    inline constexpr Setting<type> name{key, factory, SettingsGroup::group};
#define SKYLOOM_SETTING_FAMILY(name, type, pattern, group) \
    inline constexpr SettingFamily<type> name{pattern, SettingsGroup::group};
#include "platform/SettingsList.inc"
#undef SKYLOOM_SETTING
#undef SKYLOOM_SETTING_FAMILY

// Every declared setting, in the order of the list.
std::span<const SettingKey* const> all();
// The declaration of a key; nullptr when the key is not declared.
const SettingKey* find(const QString& key);
// The group of a key, a family's member included (Other when it is not declared).
SettingsGroup groupOf(const QString& key);
// The station's name as the user gave it on the location pane, for every
// report, window and file that prints it.
QString stationName();

} // namespace Settings

// Announces changes to the settings, one signal per group touched by a write.
class SettingsChanges : public QObject
{
    Q_OBJECT
public:
    static SettingsChanges& instance();

    // Runs `refresh` now, and again after each change to `group`, on the
    // thread of `context` (queued when the write came from another thread;
    // with Qt::DirectConnection on the writer's thread, for values kept in
    // atomics); the link ends with `context`. A reader keeps the values it
    // needs in `refresh` instead of reading the store on every tick.
    static QMetaObject::Connection follow(SettingsGroup group, QObject* context, std::function<void()> refresh,
                                          Qt::ConnectionType type = Qt::AutoConnection);

Q_SIGNALS:
    void changed(SettingsGroup group);

private:
    SettingsChanges() = default;
};
