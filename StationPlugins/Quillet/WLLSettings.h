#pragma once
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariantMap>

// The program's settings as the driver sees them. Inside the program the driver
// goes through the program's settings store (published on the application
// object); elsewhere (a test, a file of its own) it reads the keys from the
// settings file (an XML property list) at the moment of use. Keys the user
// never changed fall back to the program's factory values.
class WLLSettings
{
public:
    // `path` empty: the program's settings file
    // ($XDG_CONFIG_HOME/com.ostrel.skyloom.plist).
    explicit WLLSettings(const QString& path = QString());

    static QString defaultPath();

    // YES/NO settings: a text is true only for "YES" or "1", a number when it
    // is not 0.
    bool boolForKey(const QString& key);
    QString stringForKey(const QString& key);
    // Writes a YES/NO setting into the settings file, keeping every other
    // entry as it is; false when the file could not be read or written.
    bool setBoolForKey(const QString& key, bool value);

    QString path() const { return m_path; }

private:
    QObject* hostStore() const;
    QVariant valueForKey(const QString& key);
    void reloadIfChanged();

    QMutex m_lock;
    QString m_path;
    QVariantMap m_values;
    QDateTime m_stamp;
    qint64 m_size = -1;
};
