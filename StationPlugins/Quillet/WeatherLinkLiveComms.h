#pragma once
#include <QMutex>
#include <QString>

class WLLHost;

// The driver's comms object: the probe that checks that a WeatherLink Live
// answers at an address, and the TCP connection opened when the machine wakes,
// which only proves that the device accepts connections at its port.
class WeatherLinkLiveComms
{
public:
    explicit WeatherLinkLiveComms(WLLHost& host);
    ~WeatherLinkLiveComms();
    WeatherLinkLiveComms(const WeatherLinkLiveComms&) = delete;
    WeatherLinkLiveComms& operator=(const WeatherLinkLiveComms&) = delete;

    // True when the device at `address` answered its current conditions with a
    // "data" object within `waitMs`. Blocks the calling thread meanwhile.
    bool testForStation(const QString& address, int waitMs);

    // Opens a TCP connection to the address (default port 22222), waiting up to
    // `waitMs` for it. Returns the socket descriptor (kept in sockfd) or -1.
    int connectTcp(const QString& address, int waitMs = 10000);
    // Closes the socket of connectTcp(), when there is one.
    void closeSocket();

    int sockfd() const;
    bool portIsOpen() const;

private:
    WLLHost& m_host;
    mutable QMutex m_lock;
    int m_sockfd = -1;
    bool m_portIsOpen = false;
};
