#include "remote/RequestPath.h"

#include <QUrl>

RequestPath RequestPath::split(const QString& sent)
{
    // Clients write "$" as "%24": the escapes are undone once, before the
    // split, so an escaped "/" separates components too.
    const QString target = QUrl::fromPercentEncoding(sent.toUtf8());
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

int scanInteger(const std::optional<QString>& text)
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
    // Unsigned arithmetic wraps, which keeps exactly the low bits we want.
    quint64 value = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        value = value * 10 + quint64(s[i].unicode() - u'0');
    if (negative)
        value = ~value + 1;
    return int(quint32(value & 0xffffffffu));
}
