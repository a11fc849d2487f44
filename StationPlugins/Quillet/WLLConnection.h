#pragma once
#include <QMutex>
#include <QString>

#include "WLLStation.h"
#include "WeatherLinkLiveComms.h"

class WLLHost;

// The driver's connection to the device: the address the polls use, the last
// address given (which a reset probes again), and the connection handle:
// -1 closed, 0 usable after a successful probe, above 0 the socket opened on
// wake. Polls fetch only while the handle is not -1.
//
// The handle and the addresses change on the main thread (connect, sleep,
// wake) and on the polling thread (recovery); one lock serialises those
// changes, and no network wait happens while it is held.
class WLLConnection : public WLLLink
{
public:
    explicit WLLConnection(WLLHost& host);

    // Probes `address` and makes it the polling address when the device answers
    // (0); otherwise -1. No address: -1 at once, the last address unchanged.
    int initialiseComms(const QString& address);
    bool testForStation(const QString& address);

    // WLLLink
    bool isOpen() override;
    bool fetch(QJsonObject* data) override;
    void sleep() override;
    void pause() override;
    void awake() override;
    bool resetSLABS() override;

    int handle() const;
    QString commsPath() const;
    QString savedCommsPath() const;
    WeatherLinkLiveComms& comms() { return m_comms; }

    // Waits (milliseconds); the defaults are the device's: 30 s for an answer,
    // 10 s for a connection, 2 s between closing and reopening.
    void setWaits(int answerMs, int connectMs, int pauseMs);

private:
    WLLHost& m_host;
    WeatherLinkLiveComms m_comms;
    mutable QMutex m_lock;
    int m_handle = -1;
    QString mCommsPath;
    QString mSavedCommsPath;
    int m_answerWaitMs = 30000;
    int m_connectWaitMs = 10000;
    int m_pauseMs = 2000;
};
