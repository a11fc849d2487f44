/*
 * Replaces tags without moving text: each replacement is recorded as a claim over a range of
 * m_source, and text() splices the values in at the end. find accepts only ranges that touch no
 * claim, which keeps inserted values out of the search. Inserting template text is the exception:
 * mergeTemplateText then builds a new source, moves the claims to their new offsets and rebuilds
 * the '$' index. allow must be asked before each claim, since it checks the limits against the
 * m_length and m_replacements that claim updates.
 */
#include "publishing/WebPage.h"

#include <algorithm>

namespace {

constexpr char16_t kDollar = u'$';

} // namespace

WebPage::WebPage(QString text) : m_source(std::move(text)), m_length(m_source.size())
{
    index();
}

void WebPage::index()
{
    m_dollars.clear();
    const char16_t* chars = reinterpret_cast<const char16_t*>(m_source.constData());
    const qsizetype n = m_source.size();
    // Starts at 1 because places are filed under the preceding character. "CT$ CD$" files 2 under
    // 'T' and 6 under 'D'.
    for (qsizetype i = 1; i < n; ++i)
        if (chars[i] == kDollar)
            m_dollars[chars[i - 1]].push_back(i);
}

// Claims never overlap, so only two can collide with the range: the first one starting at or after
// start, and the one before it. Ends are exclusive: a claim on 5 to 9 leaves 9 to 12 free.
bool WebPage::isFree(qsizetype start, qsizetype end) const
{
    auto next = m_claims.lower_bound(start);
    if (next != m_claims.end() && next->first < end)
        return false;
    if (next != m_claims.begin() && std::prev(next)->second.end > start)
        return false;
    return true;
}

qsizetype WebPage::stretchEnd(qsizetype at) const
{
    auto next = m_claims.lower_bound(at);
    return next == m_claims.end() ? m_source.size() : next->first;
}

qsizetype WebPage::find(QStringView tag, qsizetype from) const
{
    const qsizetype length = tag.size();
    const QStringView source(m_source);
    if (length == 0 || from < 0 || from + length > source.size())
        return -1;
    const qsizetype dollar = tag.indexOf(kDollar);
    // A tag with no '$', or with one only in first place, has no preceding character to look up,
    // so the text is searched directly.
    if (dollar <= 0) {
        for (qsizetype at = source.indexOf(tag, from); at >= 0; at = source.indexOf(tag, at + 1))
            if (isFree(at, at + length))
                return at;
        return -1;
    }
    // Every occurrence has the tag's first '$' at one of the noted places
    // after the same character.
    const auto places = m_dollars.constFind(tag[dollar - 1].unicode());
    if (places == m_dollars.constEnd())
        return -1;
    const std::vector<qsizetype>& list = *places;
    // The list holds positions of '$', not of tag starts, so from is shifted by the '$' offset.
    // For "CT$" from 4, the first useful '$' is at 6 or later.
    for (auto it = std::lower_bound(list.begin(), list.end(), from + dollar); it != list.end(); ++it) {
        const qsizetype at = *it - dollar;
        if (at + length > source.size())
            break;
        // The index matches only the two characters ending at the '$'; "CT$" and "WDTEXT$" share
        // an entry, so the whole tag is compared.
        if (source.sliced(at, length) == tag && isFree(at, at + length))
            return at;
    }
    return -1;
}

bool WebPage::contains(QStringView tag) const
{
    return find(tag, 0) >= 0;
}

bool WebPage::allow(qsizetype growth)
{
    // Once set, m_capped refuses later replacements too, even ones that would shorten the page.
    if (m_capped || m_replacements >= kMaxTags || m_length + growth > kMaxChars) {
        m_capped = true;
        return false;
    }
    return true;
}

void WebPage::claim(qsizetype start, qsizetype end, const QString& value, bool literal)
{
    m_claims.emplace(start, Claim{end, value, literal});
    m_length += value.size() - (end - start);
    ++m_replacements;
}

int WebPage::replace(QStringView tag, const QString& value, Insert how)
{
    const qsizetype growth = value.size() - tag.size();
    int count = 0;
    // The search resumes behind the replaced tag, and template text is merged only after the loop,
    // so a value holding its own tag cannot keep this call running.
    for (qsizetype at = find(tag, 0); at >= 0; at = find(tag, at + tag.size())) {
        if (!allow(growth))
            break;
        claim(at, at + tag.size(), value, how == Insert::Literal);
        ++count;
    }
    if (count > 0 && how == Insert::Template)
        mergeTemplateText();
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
    if (opener.isEmpty() || closer.isEmpty())
        return 0;
    // This view stays valid through the loop because a claim leaves m_source unchanged.
    const QStringView source(m_source);
    QHash<QString, QString> answered;
    int count = 0;
    for (qsizetype at = find(opener, 0); at >= 0;) {
        // The closer belongs to the same stretch of template text; when that
        // stretch holds none after this opener, it holds no tag after it.
        const qsizetype inside = at + opener.size();
        const qsizetype end = stretchEnd(inside);
        const qsizetype close = source.sliced(inside, end - inside).indexOf(closer);
        if (close < 0) {
            // No closer lies before end, so another opener in this stretch could not be completed
            // either.
            at = find(opener, end);
            continue;
        }
        // For "STAT$a$" with opener "STAT$" and closer "$", inside is 5, close is 1 and after is
        // 7.
        const qsizetype after = inside + close + closer.size();
        const QString argument = source.sliced(inside, close).toString();
        auto known = answered.constFind(argument);
        QString value;
        if (known != answered.constEnd()) {
            value = *known;
        } else {
            const std::optional<QString> v = answer(argument);
            if (!v)
                break;
            value = *v;
            answered.insert(argument, value);
        }
        if (!allow(value.size() - (after - at)))
            break;
        claim(at, after, value, true);
        ++count;
        at = find(opener, after);
    }
    return count;
}

void WebPage::mergeTemplateText()
{
    // Inserted template text becomes template text; the values inserted
    // before stay values, and an empty one no longer divides the text
    // around it.
    QString merged;
    merged.reserve(m_length);
    std::map<qsizetype, Claim> claims;
    qsizetype from = 0;
    for (const auto& [start, c] : m_claims) {
        merged += QStringView(m_source).sliced(from, start - from);
        // The size of merged before the append is the value's new start. A three-character tag
        // claimed at 0 to 3 with the value "12.5" becomes a claim at 0 to 4.
        if (c.literal && !c.value.isEmpty())
            claims.emplace(merged.size(), Claim{merged.size() + c.value.size(), c.value, true});
        merged += c.value;
        from = c.end;
    }
    merged += QStringView(m_source).sliced(from);
    m_source = std::move(merged);
    m_claims = std::move(claims);
    index();
}

QString WebPage::text() const
{
    QString all;
    all.reserve(m_length);
    qsizetype from = 0;
    for (const auto& [start, c] : m_claims) {
        all += QStringView(m_source).sliced(from, start - from);
        all += c.value;
        from = c.end;
    }
    all += QStringView(m_source).sliced(from);
    return all;
}
