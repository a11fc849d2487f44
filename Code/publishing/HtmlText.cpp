/*
 * Turns page text into plain ASCII HTML. A text from outside goes through escape() first and the
 * finished page through toAscii() last; the other way round, escape() would turn the "&" of each
 * numeric entity into "&amp;" and the entity would show as text.
 */
#include "publishing/HtmlText.h"

namespace HtmlText {

namespace {

void appendCodePoint(QString& out, char32_t c)
{
    switch (c) {
    case 0x2191: out += QLatin1String("&#8657;"); return;
    case 0x2197: out += QLatin1String("&#8663;"); return;
    case 0x2192: out += QLatin1String("&#8658;"); return;
    case 0x2198: out += QLatin1String("&#8664;"); return;
    case 0x2193: out += QLatin1String("&#8659;"); return;
    default: break;
    }
    out += QLatin1String("&#");
    out += QString::number(uint(c));
    out += QLatin1Char(';');
}

} // namespace

QString processInternationalCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch.unicode() < 0x80) {
            out += ch;
            continue;
        }
        char32_t c = ch.unicode();
        // Both halves of a pair become one entity: D83D DE00 is U+1F600 and gives "&#128512;". The
        // second half is skipped, or it would be written again as a lone one.
        if (ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(ch, text.at(i + 1));
            ++i;
        } else if (ch.isSurrogate()) {
            c = 0xFFFD;  // a lone half of a pair
        }
        appendCodePoint(out, c);
    }
    return out;
}

QByteArray toAscii(const QString& text)
{
    const QString converted = processInternationalCharacters(text);
    QByteArray bytes;
    // Each converted character is one ASCII code, so the byte count equals the character count.
    bytes.resize(converted.size());
    char* out = bytes.data();
    for (const QChar ch : converted)
        *out++ = char(ch.unicode());  // ASCII only after the conversion
    return bytes;
}

QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Each source character is looked at once, so an "&" that was just written is not escaped
    // again.
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += ch;
        }
    }
    return out;
}

} // namespace HtmlText
