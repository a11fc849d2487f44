#include "remote/RequestPath.h"
#include "platform/HexDigit.h"

#include <limits>

namespace {

// Every "%" and two hexadecimal digits becomes its byte, once; a "%" not
// followed by two such digits stays as it is. The bytes are read as UTF-8.
QString percentDecoded(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const int high = utf8[i] == '%' && i + 2 < utf8.size() ? hexDigitValue(utf8[i + 1]) : -1;
        const int low = high >= 0 ? hexDigitValue(utf8[i + 2]) : -1;
        if (low >= 0) {
            out.append(char(high * 16 + low));
            i += 2;
        } else {
            out.append(utf8[i]);
        }
    }
    return QString::fromUtf8(out);
}

} // namespace

RequestPath RequestPath::split(const QString& sent)
{
    // Clients write "$" as "%24": the escapes are undone once, before the
    // split, so an escaped "/" separates components too.
    const QString target = percentDecoded(sent);
    RequestPath path;
    qsizetype start = 0;
    while (path.components.size() < 6) {
        const qsizetype slash = target.indexOf(u'/', start);
        if (slash < 0) {
            path.components.append(target.mid(start));
            break;
        }
        path.components.append(target.mid(start, slash - start));
        start = slash + 1;
    }
    return path;
}

std::optional<QString> RequestPath::component(int i) const
{
    if (i < 0 || i >= components.size())
        return std::nullopt;
    return components.at(i);
}

std::optional<int> scanInteger(const std::optional<QString>& text)
{
    if (!text)
        return 0;
    const QString& s = *text;
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r' || s[i] == u'\v'
                            || s[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    // The magnitude is kept only as long as it can still fit.
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 value = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        value = value * 10 + qint64(s[i].unicode() - u'0');
        if (value > kLimit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}
