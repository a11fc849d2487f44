#pragma once
#include <QObject>
#include <QVariant>

// Lets code loaded into the process without linking the program (station
// driver plug-ins) read and write the program's settings through the one
// settings store, so nothing rewrites the settings file behind its back.
// install() publishes the bridge as the application property
// "com.ostrel.skyloom.defaults"; callers use its invokable members with a
// direct connection from any thread.
class DefaultsBridge : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kPropertyName = "com.ostrel.skyloom.defaults";

    // Publishes the bridge on the application object (once).
    static void install();

    Q_INVOKABLE QVariant objectForKey(const QString& key) const;
    Q_INVOKABLE void setObject(const QVariant& value, const QString& key);

private:
    using QObject::QObject;
};
