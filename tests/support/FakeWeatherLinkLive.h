#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The fake WeatherLink Live (tests/peers/fake_weatherlink_live.py) on a
// loopback address of its own.
class FakeWeatherLinkLive
{
public:
    FakeWeatherLinkLive();
    ~FakeWeatherLinkLive();

    // False when the peer could not start (for example port 80 not
    // available); `problem()` says why.
    bool start();
    QString problem() const { return m_problem; }
    // The loopback address the device answers on.
    QString address() const { return m_address; }
    // What the next requests get (see the peer's description).
    void setReply(const QString& spec);
    // Request lines received so far ("GET /v1/current_conditions HTTP/1.1" ...).
    QStringList requestLines() const;
    // The full request log.
    QString requestLog() const;

private:
    QTemporaryDir m_state;
    QProcess m_process;
    QString m_address;
    QString m_problem;
};

// Starts the fake device `device` in a test, which fails with the reason
// when the device cannot start.
#define START_FAKE_WEATHERLINK(device)                                                                                 \
    if (!(device).start()) {                                                                                           \
        FAIL() << (device).problem().toStdString();                                                                    \
    }
