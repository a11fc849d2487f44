#pragma once
// Starting a test peer: a helper program run beside a test (a fake device or
// server, a message bus, a keyring) that says on its standard output when it
// is ready. The machine the README's commands set up has every peer, so a peer
// that cannot start fails its test with the reason, never skips it.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QtGlobal>

#include <algorithm>

namespace PeerStart {

// How long a peer may stay silent before its test gives up on it: only for a
// peer that never speaks. A busy machine starts an interpreter slowly, so the
// wait is for the peer's line, and this lies far beyond any start seen, within
// the tests' time limit.
constexpr int kSilenceLimitMs = 90000;

// What `process` left behind when it gave no line: how it ended and what it
// wrote to its standard error.
inline QString endOf(QProcess& process)
{
    QString why;
    if (process.state() != QProcess::NotRunning)
        why = QStringLiteral("said nothing for %1 s").arg(kSilenceLimitMs / 1000);
    else if (process.exitStatus() == QProcess::CrashExit)
        why = QStringLiteral("crashed (%1)").arg(process.errorString());
    else
        why = QStringLiteral("exited with status %1").arg(process.exitCode());
    const QByteArray error = process.readAllStandardError().trimmed().right(2000);
    if (!error.isEmpty())
        why += QStringLiteral("; it wrote: ") + QString::fromLocal8Bit(error);
    return why;
}

// The peer as a person reads it: the program and its first argument (the
// script of an interpreter).
inline QString nameOf(const QProcess& process)
{
    const QString program = process.program().isEmpty() ? QStringLiteral("(no program found)") : process.program();
    return process.arguments().isEmpty() ? program : program + QLatin1Char(' ') + process.arguments().first();
}

// Waits until the started `process` has a whole line on its standard output.
// False when it ended first or stayed silent for kSilenceLimitMs; `problem`
// then says why.
inline bool waitForLine(QProcess& process, QString* problem)
{
    QDeadlineTimer deadline(kSilenceLimitMs);
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            *problem = QStringLiteral("the peer %1 %2").arg(nameOf(process), endOf(process));
            return false;
        }
        process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)));
    }
    return true;
}

// Starts `process` (its program and arguments set) and waits for its first
// line, as waitForLine.
inline bool startAndWaitForLine(QProcess& process, QString* problem)
{
    process.start();
    if (!process.waitForStarted(kSilenceLimitMs)) {
        *problem = QStringLiteral("the peer %1 could not start: %2").arg(nameOf(process), process.errorString());
        return false;
    }
    return waitForLine(process, problem);
}

}  // namespace PeerStart
