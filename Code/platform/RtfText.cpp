/*
 * Turns formatted runs of text into an RTF document. Writer::run appends each run to the body and
 * enters its font and, if wanted, its colour in tables; document() then puts the header and those
 * tables in front. The body refers to table entries by position, so entries may be added but never
 * moved or removed.
 */
#include "platform/RtfText.h"

#include <QBrush>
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
                // RTF takes a signed 16-bit number: U+20AC gives 8364, but U+FFFD, which is 65533,
                // gives -3. A character beyond U+FFFF comes as two surrogates and is written as
                // two such words.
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
    // At 96 pixels and 72 points to the inch, 16 pixels are 12 points.
    if (font.pixelSize() > 0)
        return font.pixelSize() * 0.75;
    return 12.0;
}

int Writer::fontNumber(const QString& family)
{
    qsizetype i = m_fonts.indexOf(family);
    if (i < 0) {
        m_fonts.append(family);
        i = m_fonts.size() - 1;
    }
    return int(i);
}

int Writer::colourNumber(const QColor& colour)
{
    // Number 0 is the default colour the table starts with.
    const QColor rgb = colour.toRgb();
    for (qsizetype i = 0; i < m_colourTable.size(); ++i)
        if (m_colourTable.at(i).rgb() == rgb.rgb())
            return int(i + 1);
    m_colourTable.append(rgb);
    return int(m_colourTable.size());
}

void Writer::run(const QTextCharFormat& format, const QString& text)
{
    m_body += "\\plain\\f";
    m_body += QByteArray::number(fontNumber(familyOf(format)));
    m_body += "\\fs";
    // A size of 10.5 points is written as 21.
    m_body += QByteArray::number(qRound(pointSizeOf(format) * 2));
    if (format.fontWeight() >= QFont::Bold)
        m_body += "\\b";
    if (format.fontItalic())
        m_body += "\\i";
    if (m_colours && format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
        m_body += "\\cf";
        m_body += QByteArray::number(colourNumber(format.foreground().color()));
    }
    // The space ends the last control word; without it, text starting with a digit would be read
    // as part of the number before it.
    m_body += ' ';
    escapeInto(m_body, text);
}

QByteArray Writer::document() const
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f";
        out += QByteArray::number(i);
        out += "\\fnil ";
        QString name = m_fonts.at(i);
        // A semicolon ends an entry of the font table, so a name must not contain one.
        name.remove(QLatin1Char(';'));
        escapeInto(out, name);
        out += ";}";
    }
    out += "}\n";
    if (m_colours) {
        // The lone semicolon is entry 0, the default colour, which is why colourNumber counts from
        // 1.
        out += "{\\colortbl;";
        for (const QColor& c : m_colourTable) {
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
                + QByteArray::number(c.blue()) + ";";
        }
        out += "}\n";
    }
    out.reserve(out.size() + m_body.size() + 1);
    out += m_body;
    out += '}';
    return out;
}

} // namespace RtfText
