#include "TestPaths.h"
#include "support/FakeWeatherLinkLive.h"

#include <QDeadlineTimer>
#include <QFile>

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
