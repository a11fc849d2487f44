#pragma once
#include <QReadWriteLock>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The settings store of the application domain com.ostrel.skyloom.
//
// Two layers are looked up in order: the user's values (kept in a property
// list file, saved atomically and owner-only after each change) and the
// registered factory values (in memory, registered once per launch). Readers
// ask in the type they need and the store converts:
//   text    - a string as it is, a number as its decimal text, else null
//   bool    - a number: not 0; a string: "YES" or "1" only; else false
//   integer - a number: its whole part; a string: its leading integer (0 when
//             none); a bool: 1 or 0; else 0
//   real    - as integer, keeping the fraction
// Every member is safe to call from any thread.
class Defaults
{
public:
    static Defaults& sharedInstance();

    QVariant objectForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    float floatForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;

    // setObject:forKey: - sets the user's value and saves. A value of a type
    // the settings file cannot hold is refused (logged, nothing changes); an
    // invalid QVariant removes the key.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void removeObjectForKey(const QString& key);
    // Sets several of the user's values and saves once, so a group of keys
    // reaches the file whole. Values are taken as setObject() takes them (an
    // invalid QVariant removes its key; a value the file cannot hold is
    // refused and logged, the others are set). False when the file could not
    // be written (the values stay in memory).
    bool setObjects(const QVariantMap& values);

    // Replaces the factory layer by `table` in one operation.
    void registerDefaults(const QVariantMap& table);
    QVariantMap registeredDefaults() const;
    // The user's layer as stored.
    QVariantMap userValues() const;

    // Writes the user's values to disk now; false when the file could not be
    // written (the values stay in memory).
    bool synchronize();

    // Re-reads the user's values from the settings file (Paths::preferencesFile()).
    // A file that cannot be read or is not a dictionary is moved aside with a
    // ".bad" ending, logged, and the user layer starts empty.
    void reload();
    QString storagePath() const;
    // How many times the settings file has been written by this process.
    quint64 saveCount() const;

    // The shared conversions, usable on any QVariant.
    static QString toText(const QVariant& v);
    static bool toBool(const QVariant& v);
    static qint64 toInteger(const QVariant& v);
    static double toReal(const QVariant& v);

private:
    Defaults();
    bool saveLocked();
    void reloadIfNeeded();
    void loadLocked();
    QVariant lookupLocked(const QString& key) const;

    mutable QReadWriteLock m_lock;
    QVariantMap m_user;
    QVariantMap m_registered;
    QString m_path;
    bool m_loaded = false;
    quint64 m_saves = 0;
};
