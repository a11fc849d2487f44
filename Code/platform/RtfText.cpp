#include "platform/RtfText.h"

#include <QFont>
#include <QStringList>
#include <QTextCharFormat>

namespace RtfText {

void escapeInto(QByteArray& out, const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '\\': out += "\\\\"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '\t': out += "\\tab "; break;
        case '\n':
        case 0x2028: out += "\\line "; break;
        case 0x2029: out += "\\par\n"; break;
        case 0x00A0: out += "\\~"; break;
        default:
            if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u < 0x20) {
                // Other control characters have no place in a report.
            } else {
                out += "\\u";
                out += QByteArray::number(int(qint16(u)));
                out += '?';
            }
        }
    }
}

QString familyOf(const QTextCharFormat& format)
{
    const QStringList families = format.fontFamilies().toStringList();
    return families.isEmpty() ? format.font().family() : families.first();
}

double pointSizeOf(const QTextCharFormat& format)
{
    const QFont font = format.font();
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    if (font.pixelSize() > 0)
        return font.pixelSize() * 0.75;
    return 12.0;
}

} // namespace RtfText
