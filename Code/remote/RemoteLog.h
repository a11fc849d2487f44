#pragma once
// The diagnostics lines of the remote servers. Remote clients decide how many
// requests arrive, so the lines they cause are limited: at most 20 in any
// one second; the rest are counted and one summary line says how many were
// left out, written with the next line allowed through.
#include <QMutex>
#include <QString>

#include <functional>

class RemoteLog
{
public:
    static constexpr int kLinesPerSecond = 20;

    // Lines go to `sink` (the diagnostics log when empty).
    explicit RemoteLog(std::function<void(const QString&)> sink = {});
    // The servers' shared log.
    static RemoteLog& shared();

    void write(const QString& text);
    // Test hook: replaces the sink.
    void setSink(std::function<void(const QString&)> sink);

private:
    void emitLine(const QString& text);

    QMutex m_mutex;
    std::function<void(const QString&)> m_sink;
    double m_windowStart = -1;
    int m_inWindow = 0;
    qint64 m_suppressed = 0;
};
