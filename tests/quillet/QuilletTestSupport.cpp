#include "QuilletTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace QuilletTest {

QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(SKYLOOM_TEST_FIXTURES "/quillet/") + name);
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
    for (auto it = changes.begin(); it != changes.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

} // namespace QuilletTest

FakeWeatherLinkLive::FakeWeatherLinkLive() = default;

FakeWeatherLinkLive::~FakeWeatherLinkLive()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool FakeWeatherLinkLive::start()
{
    if (!m_state.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments({QStringLiteral(SKYLOOM_TEST_PEERS "/fake_weatherlink_live.py"),
                            QStringLiteral("--fixtures"), QStringLiteral(SKYLOOM_TEST_FIXTURES "/quillet"),
                            QStringLiteral("--state"), m_state.path()});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_problem = QStringLiteral("python3 did not start");
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(60000);   // python starts slowly on a busy machine
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += m_process.readAllStandardOutput();
    }
    const QString line = QString::fromUtf8(out).trimmed();
    if (!line.startsWith(QLatin1String("READY "))) {
        m_problem = line.isEmpty() ? QString::fromUtf8(m_process.readAllStandardError()) : line;
        return false;
    }
    m_address = line.mid(6).trimmed();
    return true;
}

void FakeWeatherLinkLive::setReply(const QString& spec)
{
    QFile f(m_state.filePath(QStringLiteral("reply")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(spec.toUtf8() + '\n');
}

QString FakeWeatherLinkLive::requestLog() const
{
    QFile f(m_state.filePath(QStringLiteral("requests.log")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QStringList FakeWeatherLinkLive::requestLines() const
{
    QStringList out;
    const QStringList lines = requestLog().split(u'\n');
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("GET ")) || l.startsWith(QLatin1String("POST ")))
            out.append(l);
    return out;
}
