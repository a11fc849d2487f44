#pragma once
#include <QString>
#include <QUrl>

// The device address the user typed: a host name or IP address, optionally
// followed by a colon and a port ("host" or "host:port"; an IPv6 address with
// a port is written "[address]:port"). The HTTP interface is always reached on
// port 80; the port only serves the TCP check made when the machine wakes.
class WLLAddress
{
public:
    static constexpr quint16 kHttpPort = 80;
    static constexpr quint16 kDefaultTcpPort = 22222;

    // Parses `text`. An address whose host part is not a valid host name or
    // IP address, or whose port is not a number from 1 to 65535, is invalid.
    static WLLAddress parse(const QString& text);

    bool isValid() const { return m_valid; }
    QString host() const { return m_host; }
    // The port after the colon, or kDefaultTcpPort when none was given.
    quint16 tcpPort() const { return m_port; }
    // http://<host>:80/v1/current_conditions
    QUrl conditionsUrl() const;

    static bool isValidHostName(const QString& name);

private:
    bool m_valid = false;
    QString m_host;
    quint16 m_port = kDefaultTcpPort;
};
