/*
 * Runs a Python peer as a child process and exchanges files with it in a temporary folder. start()
 * hands that folder over as --state and takes the address from the peer's first output line;
 * setReply() then writes the file "reply" there, and requestLog() reads "requests.log". address()
 * stays empty until start() has succeeded.
 */
#include "TestPaths.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/PeerStart.h"

#include <QFile>

FakeWeatherLinkLive::FakeWeatherLinkLive() = default;

FakeWeatherLinkLive::~FakeWeatherLinkLive()
{
    // kill() does not wait for the end, so the wait lets the peer go before m_state removes its
    // folder.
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
    if (!PeerStart::startAndWaitForLine(m_process, &m_problem))
        return false;
    // "READY <address>", or "UNAVAILABLE <reason>" when port 80 cannot be had.
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    if (!line.startsWith(QLatin1String("READY "))) {
        m_problem = QStringLiteral("the fake WeatherLink Live said \"%1\"").arg(line.left(300));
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
    // A log that cannot be opened, as before the peer has written one, reads as empty, and
    // requestLines() then gives an empty list.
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
