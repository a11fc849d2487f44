#include "publishing/WebPage.h"

#include <QHash>

WebPage::WebPage(QString text) : m_length(text.size())
{
    m_pieces.push_back({std::move(text), false});
}

bool WebPage::contains(QStringView tag) const
{
    if (tag.isEmpty())
        return false;
    for (const Piece& piece : m_pieces)
        if (!piece.literal && piece.text.contains(tag))
            return true;
    return false;
}

bool WebPage::allow(qsizetype growth)
{
    if (m_capped || m_replacements >= kMaxTags || m_length + growth > kMaxChars) {
        m_capped = true;
        return false;
    }
    return true;
}

int WebPage::replace(QStringView tag, const QString& value, Insert how)
{
    if (!contains(tag))
        return 0;
    const qsizetype growth = value.size() - tag.size();
    int count = 0;
    std::vector<Piece> out;
    out.reserve(m_pieces.size() + 4);
    for (Piece& piece : m_pieces) {
        if (piece.literal || !piece.text.contains(tag)) {
            out.push_back(std::move(piece));
            continue;
        }
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = piece.text.indexOf(tag, from);
            if (at < 0 || !allow(growth))
                break;
            if (at > from)
                out.push_back({piece.text.mid(from, at - from), false});
            out.push_back({value, how == Insert::Literal});
            m_length += growth;
            ++m_replacements;
            ++count;
            from = at + tag.size();
        }
        if (from < piece.text.size())
            out.push_back({piece.text.mid(from), false});
    }
    m_pieces = std::move(out);
    if (how == Insert::Template)
        mergeTemplatePieces();
    return count;
}

int WebPage::replaceWith(QStringView tag, const std::function<std::optional<QString>()>& value)
{
    if (!contains(tag))
        return 0;
    const std::optional<QString> v = value();
    return v ? replace(tag, *v) : 0;
}

int WebPage::replaceArgumented(QStringView opener, QStringView closer, const ArgumentAnswer& answer)
{
    if (opener.isEmpty() || closer.isEmpty() || !contains(opener))
        return 0;
    QHash<QString, QString> answered;
    int count = 0;
    bool stopped = false;
    std::vector<Piece> out;
    out.reserve(m_pieces.size() + 4);
    for (Piece& piece : m_pieces) {
        if (stopped || piece.literal || !piece.text.contains(opener)) {
            out.push_back(std::move(piece));
            continue;
        }
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = piece.text.indexOf(opener, from);
            if (at < 0)
                break;
            const qsizetype inside = at + opener.size();
            const qsizetype close = piece.text.indexOf(closer, inside);
            if (close < 0)
                break;
            const qsizetype end = close + closer.size();
            const QString argument = piece.text.mid(inside, close - inside);
            auto known = answered.constFind(argument);
            QString value;
            if (known != answered.constEnd()) {
                value = *known;
            } else {
                const std::optional<QString> v = answer(argument);
                if (!v) {
                    stopped = true;
                    break;
                }
                value = *v;
                answered.insert(argument, value);
            }
            if (!allow(value.size() - (end - at))) {
                stopped = true;
                break;
            }
            if (at > from)
                out.push_back({piece.text.mid(from, at - from), false});
            out.push_back({value, true});
            m_length += value.size() - (end - at);
            ++m_replacements;
            ++count;
            from = end;
        }
        if (from < piece.text.size())
            out.push_back({piece.text.mid(from), false});
    }
    m_pieces = std::move(out);
    return count;
}

void WebPage::mergeTemplatePieces()
{
    std::vector<Piece> out;
    out.reserve(m_pieces.size());
    for (Piece& piece : m_pieces) {
        if (piece.text.isEmpty())
            continue;
        if (!piece.literal && !out.empty() && !out.back().literal)
            out.back().text += piece.text;
        else
            out.push_back(std::move(piece));
    }
    m_pieces = std::move(out);
}

QString WebPage::text() const
{
    QString all;
    all.reserve(m_length);
    for (const Piece& piece : m_pieces)
        all += piece.text;
    return all;
}
