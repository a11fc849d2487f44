#pragma once
// Shared set-up for the station host tests: a private plug-in folder holding
// copies of the test drivers, fixtures written as JSON, and waiting for a
// condition while the event loop runs.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include "support/RecordingStationContext.h"

namespace StationTest {

inline QString driverFile(const QString& target)
{
    return QStringLiteral(SKYLOOM_TEST_DRIVER_DIR "/lib%1.so").arg(target);
}

// Copies the named test drivers into `folder` (made owner-only).
inline bool installDrivers(const QString& folder, const QStringList& targets)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& t : targets) {
        const QString to = folder + QStringLiteral("/lib%1.so").arg(t);
        QFile::remove(to);
        if (!QFile::copy(driverFile(t), to))
            return false;
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return true;
}

inline void writeJson(const QString& path, const QJsonObject& o)
{
    QFile f(path + QStringLiteral(".tmp"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(o).toJson());
    f.close();
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".tmp"), path);
}

// Channels of the given types, with readings {value, valid, errors}.
inline QJsonObject fixture(const QList<int>& types, const QList<double>& values = {})
{
    QJsonArray channels, readings;
    for (int i = 0; i < types.size(); ++i) {
        channels.append(QJsonObject{{"type", types[i]}, {"name", QStringLiteral("Channel %1").arg(i)}});
        readings.append(QJsonObject{{"value", i < values.size() ? values[i] : 0.0}, {"valid", true}, {"errors", 0}});
    }
    return QJsonObject{{"channels", channels}, {"readings", readings}, {"updateRate", 3600.0}};
}

inline void setReading(QJsonObject& fx, int channel, double value, bool valid = true, int errors = 0)
{
    QJsonArray r = fx.value("readings").toArray();
    r[channel] = QJsonObject{{"value", value}, {"valid", valid}, {"errors", errors}};
    fx["readings"] = r;
}

// Runs the event loop until `done` holds; false after `seconds`.
inline bool waitFor(const std::function<bool()>& done, int seconds = 20)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The channel types of the WeatherLink Live driver, in its order.
inline QList<int> quilletTypes()
{
    QList<int> t = {1, 12, 14, 13, 2, 4, 9, 10, 11, 5, 7, 8, 3, 6, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (int k = 25; k <= 31; ++k) t << k;
    for (int k = 33; k <= 39; ++k) t << k;
    for (int k = 45; k <= 48; ++k) t << k;
    for (int k = 41; k <= 44; ++k) t << k;
    for (int k = 53; k <= 56; ++k) t << k;
    for (int k = 49; k <= 52; ++k) t << k;
    t << 57 << 58 << 59 << 60 << 61 << 1000 << 1001 << 1002 << 1003;
    return t;
}

} // namespace StationTest
