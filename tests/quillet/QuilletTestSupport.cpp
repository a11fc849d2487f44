/*
 * Supplies the JSON that tests feed to the driver, read from fixture files or built in code.
 * dataWith wraps condition records in the object the station is polled with, and mainRecord makes
 * one such record.
 */
#include "TestPaths.h"
#include "QuilletTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace QuilletTest {

QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(SKYLOOM_TEST_FIXTURES "/quillet/") + name);
    // A missing file gives empty bytes, which fixtureData turns into an empty object, and
    // ScriptedLink treats that as a failed fetch.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QJsonObject fixtureData(const QString& name)
{
    return QJsonDocument::fromJson(fixture(name)).object().value(QLatin1String("data")).toObject();
}

QJsonObject dataWith(const QList<QJsonObject>& records)
{
    QJsonArray conditions;
    for (const QJsonObject& r : records)
        conditions.append(r);
    return QJsonObject{{QStringLiteral("conditions"), conditions}};
}

QJsonObject mainRecord(const QJsonObject& changes)
{
    QJsonObject r{
        {"data_structure_type", 1}, {"txid", 1}, {"temp", 68.0}, {"hum", 50.0},
        {"wind_chill", 68.0}, {"wind_speed_last", 5.0}, {"wind_dir_last", 180},
        {"wind_speed_avg_last_10_min", 4.0}, {"rain_size", 1}, {"rain_rate_last", 0},
        {"rainfall_daily", 0}, {"rain_storm_last", QJsonValue::Null},
        {"rain_storm_last_start_at", QJsonValue::Null}, {"solar_rad", 100},
        {"uv_index", 1.0}, {"trans_battery_flag", 0}};
    // insert() replaces an existing member, so a change to null keeps the member present with a
    // null value.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

} // namespace QuilletTest
