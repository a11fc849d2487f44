/*
 * Splits a page once into literal text and placeholder keys, then builds filled copies by joining
 * those pieces with the reply's values. load() hands a file's bytes to setText(), which rebuilds
 * the segment list; fill() only reads that list, so one page serves many replies. escapeHtml()
 * stands apart: fill() does not call it.
 */
#include "remote/TemplatePage.h"

#include <QFile>

namespace {

// A key's position here is its index into ReplyValues, so the order must match ReplyKey.
constexpr std::array<const char*, 5> kKeys = {"PROCESS_TIME", "RESULT", "TIME", "ERROR", "ERRORDESCRIPTION"};

int keyIndex(QByteArrayView key)
{
    for (size_t i = 0; i < kKeys.size(); ++i) {
        if (key == QByteArrayView(kKeys[i]))
            return int(i);
    }
    return -1;
}

} // namespace

QString escapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // One pass over the source, so the ampersand of an entity just added is not escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

bool TemplatePage::load(const QString& path)
{
    QFile file(path);
    // On failure the page set before, if there is one, stays in use.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    setText(file.readAll());
    return true;
}

void TemplatePage::setText(const QByteArray& page)
{
    m_segments.clear();
    m_literalSize = 0;
    QByteArray literal;
    qsizetype pos = 0;
    while (pos < page.size()) {
        const qsizetype open = page.indexOf("%%", pos);
        if (open < 0)
            break;
        const qsizetype close = page.indexOf("%%", open + 2);
        if (close < 0)
            break;
        // In "a%%x%%RESULT%%b" the key "x" is unknown: "a%%x" is kept, pos moves to 4, and the
        // next turn finds RESULT, index 1.
        const int key = keyIndex(QByteArrayView(page).sliced(open + 2, close - open - 2));
        if (key < 0) {
            // Not one of ours: the text stays, and the closing separator may
            // open the next placeholder.
            literal.append(QByteArrayView(page).sliced(pos, close - pos));
            pos = close;
            continue;
        }
        literal.append(QByteArrayView(page).sliced(pos, open - pos));
        m_literalSize += literal.size();
        m_segments.push_back({std::exchange(literal, {}), -1});
        m_segments.push_back({{}, key});
        pos = close + 2;
    }
    literal.append(QByteArrayView(page).sliced(pos));
    m_literalSize += literal.size();
    m_segments.push_back({literal, -1});
    m_loaded = true;
}

QByteArray TemplatePage::fill(const ReplyValues& values) const
{
    std::array<QByteArray, 5> utf8;
    qsizetype size = m_literalSize;
    for (size_t i = 0; i < values.size(); ++i)
        utf8[i] = values[i].toUtf8();
    // A key used twice on the page counts twice.
    for (const Segment& s : m_segments)
        if (s.key >= 0)
            size += utf8[size_t(s.key)].size();
    QByteArray out;
    out.reserve(size);
    for (const Segment& s : m_segments)
        out.append(s.key >= 0 ? utf8[size_t(s.key)] : s.literal);
    return out;
}
