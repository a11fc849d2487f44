#pragma once
// The text of one page while its web tags are replaced.
//
// The page is kept as pieces: text of the template, which the tag stages
// search, and values inserted by earlier replacements, which no stage ever
// searches again. The page is read once, noting where its '$' characters
// stand; a tag is then looked up at those places rather than searched for
// through the whole page. So a value that happens to hold tag text (a journal entry
// with "CT$" in it, a conditions text from the station) is published as it
// is, and no value can bring its own tag back. Searching goes forward only.
//
// A page holds at most kMaxTags replacements and kMaxChars characters; once a
// limit is reached the remaining tags stay as written (capped()).
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class WebPage
{
public:
    static constexpr int kMaxTags = 10000;
    static constexpr qsizetype kMaxChars = 16 * 1024 * 1024;

    explicit WebPage(QString text = QString());

    // How an inserted value is treated by the later stages.
    enum class Insert {
        Literal,   // never searched again
        Template,  // the user's own template text (station notes): searched
    };

    // Whether the template text holds `tag`.
    bool contains(QStringView tag) const;
    // Replaces every occurrence of `tag` in the template text; returns how
    // many were replaced.
    int replace(QStringView tag, const QString& value, Insert how = Insert::Literal);
    // The same, with the value made only when the tag occurs; a value of none
    // leaves the tag as written (0 returned).
    int replaceWith(QStringView tag, const std::function<std::optional<QString>()>& value);

    // Tags with an argument: `opener` + argument + `closer` ("STAT$" ... "$",
    // "WINDROSE8(" ... ")$"). Each one found, searching forward, is handed to
    // `answer` with its argument (the same tag text is answered once). A
    // value replaces every later occurrence of that tag; none stops the
    // search, leaving that tag and the rest of the page as they are. An
    // opener without its closer in the same stretch of template text is not
    // a tag. Returns how many were replaced.
    using ArgumentAnswer = std::function<std::optional<QString>(const QString& argument)>;
    int replaceArgumented(QStringView opener, QStringView closer, const ArgumentAnswer& answer);

    QString text() const;
    qsizetype length() const { return m_length; }
    int replacements() const { return m_replacements; }
    bool capped() const { return m_capped; }

private:
    // The characters of the page's text that an occurrence may take: not
    // inside a replaced tag.
    bool isFree(qsizetype start, qsizetype end) const;
    // The first free occurrence of `tag` at or after `from`, or -1.
    qsizetype find(QStringView tag, qsizetype from) const;
    // Where the free stretch holding `at` ends (the next replaced tag).
    qsizetype stretchEnd(qsizetype at) const;
    // Room for one more replacement that changes the length by `growth`.
    bool allow(qsizetype growth);
    void claim(qsizetype start, qsizetype end, const QString& value, bool literal);
    // After template text was inserted: the inserted text joins the
    // template text around it and is searched like it.
    void mergeTemplateText();
    void index();

    // The text as of the last merge. A replaced tag's characters are
    // claimed by its value; the unclaimed stretches are the template text.
    QString m_source;
    struct Claim
    {
        qsizetype end = 0;
        QString value;
        bool literal = true;
    };
    std::map<qsizetype, Claim> m_claims;  // by start; never overlapping, never empty
    // Where each '$' of m_source after its first character stands, by the
    // character before it, in order: a tag holding a '$' after its first
    // character is looked up there instead of searched for.
    QHash<char16_t, std::vector<qsizetype>> m_dollars;
    qsizetype m_length = 0;
    int m_replacements = 0;
    bool m_capped = false;
};
