/*
 * Turns typed text into a checked host and port and builds the URL for the device's current
 * conditions. The parser tells three forms apart: an IPv6 address in brackets, a bare IPv6
 * address, and a name or IPv4 address with an optional port. The result is marked valid only at
 * the very end, so each early return hands back an invalid address with an empty host.
 */
#include "WLLAddress.h"

#include <QHostAddress>
#include <QStringList>

namespace {

bool parsePort(const QString& text, quint16* port)
{
    // The port is left untouched here, so the caller keeps its default of 22222.
    if (text.isEmpty())
        return true;  // "host:" - no port given
    if (text.size() > 5)
        return false;
    // Checked by hand because toInt would also accept a sign or spaces, as in "+80". Five digits
    // at most always fit an int.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

} // namespace

bool WLLAddress::isValidHostName(const QString& name)
{
    QString n = name;
    // One trailing dot, the mark of a fully qualified name, is ignored. A second one leaves an
    // empty label, which fails below.
    if (n.endsWith(u'.'))
        n.chop(1);
    if (n.isEmpty() || n.size() > 253)
        return false;
    const QStringList labels = n.split(u'.');
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63)
            return false;
        if (label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label) {
            const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                || (c >= u'0' && c <= u'9') || c == u'-';
            if (!ok)
                return false;
        }
    }
    // A name made of digits and dots only must be a proper dotted address.
    bool allNumeric = true;
    for (QChar c : n)
        if (c != u'.' && (c < u'0' || c > u'9'))
            allNumeric = false;
    if (allNumeric) {
        if (labels.size() != 4)
            return false;
        for (const QString& label : labels)
            if (label.size() > 3 || label.toInt() > 255)
                return false;
    }
    return true;
}

WLLAddress WLLAddress::parse(const QString& text)
{
    WLLAddress out;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return out;

    QString host;
    QString port;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close < 0)
            return out;
        // For "[::1]:8080" the bracket closes at 4, so the host is the 3 characters "::1" and the
        // rest is ":8080".
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return out;
            port = rest.mid(1);
        }
        QHostAddress a;
        if (!a.setAddress(host) || a.protocol() != QAbstractSocket::IPv6Protocol)
            return out;
    } else if (t.count(u':') > 1) {
        // A bare IPv6 address; it carries no port.
        QHostAddress a;
        if (!a.setAddress(t) || a.protocol() != QAbstractSocket::IPv6Protocol)
            return out;
        host = t;
    } else {
        const qsizetype colon = t.indexOf(u':');
        host = colon < 0 ? t : t.left(colon);
        if (colon >= 0)
            port = t.mid(colon + 1);
        if (!isValidHostName(host))
            return out;
    }
    if (!parsePort(port, &out.m_port))
        return out;
    out.m_host = host;
    out.m_valid = true;
    return out;
}

QUrl WLLAddress::conditionsUrl() const
{
    QUrl url;
    if (!m_valid)
        return url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_host);
    // The typed port is not used here: "host:8080" still gives a URL on port 80.
    url.setPort(kHttpPort);
    url.setPath(QStringLiteral("/v1/current_conditions"));
    return url;
}
