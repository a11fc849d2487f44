#include "stats/StatsRtf.h"

#include "platform/RtfText.h"

#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <vector>

namespace {

// Tab positions of a document are in its layout's pixels (96 per inch);
// RTF counts twips (1440 per inch).
constexpr double kTwipsPerPixel = 1440.0 / 96.0;

} // namespace

QByteArray StatsRtf::fromDocument(const QTextDocument& document)
{
    RtfText::Writer rtf;
    // Only an estimate that saves regrowing the buffer; it does not limit the output.
    rtf.body().reserve(document.characterCount() * 2 + 256);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Breaks go between blocks, so three blocks give two breaks and no empty paragraph is
        // added at the end.
        if (block != document.begin())
            rtf.paragraphBreak();
        QByteArray& body = rtf.body();
        // Tab stops carry over from paragraph to paragraph in RTF, so each block first clears
        // those of the one before.
        body += "\\pard";
        for (const QTextOption::Tab& tab : block.blockFormat().tabPositions()) {
            // The alignment word has to precede the \tx it applies to; a tab without one is a left
            // tab.
            if (tab.type == QTextOption::RightTab)
                body += "\\tqr";
            else if (tab.type == QTextOption::CenterTab)
                body += "\\tqc";
            body += "\\tx";
            // A tab at 96 pixels becomes \tx1440.
            body += QByteArray::number(qRound64(tab.position * kTwipsPerPixel));
        }
        // The space ends the last control word; without it a following digit would be read as part
        // of the tab position.
        body += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                rtf.run(fragment.charFormat(), fragment.text());
        }
    }
    return rtf.document() + '\n';
}

namespace {

// The properties that belong to an RTF group: copied when a brace opens and put back when it
// closes, so a change made inside a group ends with it.
struct GroupState
{
    int font = 0;
    double size = 12.0;
    bool bold = false, italic = false;
    int ucSkip = 1;
    bool skip = false;       // an ignored destination
    bool fontTable = false;  // inside {\fonttbl ...}
};

bool isIgnoredDestination(const QByteArray& word)
{
    // Text in these groups is not part of the report's body. Only the instruction of a field is
    // listed, so the text of its result is kept.
    static const char* const kIgnored[] = {
        "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "fldinst", "themedata", "listtable", "listoverridetable", "rsidtbl",
        "generator", "xmlnstbl", "datastore", "latentstyles", "object", "filetbl", "revtbl", "pn", "nonshppict",
    };
    for (const char* w : kIgnored)
        if (word == w)
            return true;
    return false;
}

// A single pass over one input. Nothing resets the members, so each input needs a Reader of its
// own.
class Reader
{
public:
    Reader(const QByteArray& in, QTextDocument* doc) : m_in(in), m_cursor(doc) {}

    bool run()
    {
        const qsizetype n = m_in.size();
        qsizetype i = 0;
        std::vector<GroupState> stack;
        GroupState state;
        bool started = false;
        while (i < n) {
            const char c = m_in.at(i);
            if (c == '{') {
                // The check comes before the push, so 100 open groups are accepted and the 101st
                // fails the whole read.
                if (int(stack.size()) >= StatsRtf::kMaxDepth)
                    return false;
                stack.push_back(state);
                started = true;
                ++i;
                continue;
            }
            if (c == '}') {
                if (stack.empty())
                    return false;
                flushText(state);
                // A font name may end with its group instead of a semicolon. This has to look at
                // the inner state, before the outer one is restored.
                if (state.fontTable && !m_fontName.isEmpty())
                    endFontName();
                state = stack.back();
                stack.pop_back();
                ++i;
                // The outermost group is closed: whatever follows it, such as the newline
                // fromDocument appends, is not read.
                if (stack.empty())
                    break;
                continue;
            }
            if (!started)
                return false;
            if (c == '\\') {
                ++i;
                if (i >= n)
                    break;
                const char d = m_in.at(i);
                if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                    const qsizetype start = i;
                    while (i < n && i - start < 32 && ((m_in.at(i) >= 'a' && m_in.at(i) <= 'z') ||
                                                       (m_in.at(i) >= 'A' && m_in.at(i) <= 'Z')))
                        ++i;
                    const QByteArray word = m_in.mid(start, i - start);
                    bool hasParam = false;
                    long long param = 0;
                    bool negative = false;
                    if (i < n && m_in.at(i) == '-') {
                        negative = true;
                        ++i;
                    }
                    int digits = 0;
                    while (i < n && m_in.at(i) >= '0' && m_in.at(i) <= '9') {
                        // Ten digits at most are added up, which a long long holds easily; further
                        // digits are consumed but ignored.
                        if (digits < 10)
                            param = param * 10 + (m_in.at(i) - '0');
                        ++digits;
                        ++i;
                        hasParam = true;
                    }
                    if (negative)
                        param = -param;
                    // One space after a control word is its delimiter and not text.
                    if (i < n && m_in.at(i) == ' ')
                        ++i;
                    if (!controlWord(word, hasParam, param, state, i))
                        return false;
                } else {
                    ++i;
                    switch (d) {
                    case '\\':
                    case '{':
                    case '}': text(state, QChar(QLatin1Char(d))); break;
                    case '~': text(state, QChar(0x00A0)); break;
                    case '_': text(state, QChar(QLatin1Char('-'))); break;
                    // Marks the rest of the group as skipped; the closing brace brings back the
                    // outer state and ends it.
                    case '*': state.skip = true; break;
                    case '\'':
                        if (i + 2 <= n) {
                            bool ok = false;
                            // The byte value is used directly as the code point: \'e9 gives
                            // U+00E9.
                            const int byte = m_in.mid(i, 2).toInt(&ok, 16);
                            i += 2;
                            if (ok)
                                text(state, QChar(char16_t(byte)));
                        }
                        break;
                    case '\n':
                    case '\r': paragraph(state); break;
                    default: break;  // \- and other symbols
                    }
                }
                continue;
            }
            ++i;
            // Raw line ends only lay out the RTF source; paragraphs come from \par or an escaped
            // line end.
            if (c == '\n' || c == '\r')
                continue;
            // Without the uchar step a byte such as 0xE9 could be negative as a char and turn into
            // U+FFE9.
            text(state, QChar(char16_t(uchar(c))));
        }
        flushText(state);
        // flushText returns early when no text is pending, so the tab stops of an empty last
        // paragraph are set here.
        applyBlockFormat();
        return started;
    }

private:
    // Applies one control word to the group state or the document. Destinations come first, then
    // the font table, which takes nothing but \f, then skipped groups; unknown words fall through
    // and change nothing.
    bool controlWord(const QByteArray& w, bool hasParam, long long p, GroupState& s, qsizetype& i)
    {
        if (w == "fonttbl") {
            s.fontTable = true;
            return true;
        }
        if (isIgnoredDestination(w)) {
            s.skip = true;
            return true;
        }
        if (s.fontTable) {
            if (w == "f" && hasParam) {
                m_fontNumber = int(p);
                m_fontName.clear();
            }
            return true;
        }
        if (s.skip)
            return true;
        if (w == "par") {
            paragraph(s);
        } else if (w == "line") {
            text(s, QChar(0x2028));
        } else if (w == "tab") {
            text(s, QChar(QLatin1Char('\t')));
        } else if (w == "pard") {
            // Flushed before the tabs are cleared, because flushing may still have to apply them
            // to the current paragraph.
            flushText(s);
            m_tabs.clear();
            m_blockDirty = true;
            m_nextTab = QTextOption::LeftTab;
        } else if (w == "tqr") {
            m_nextTab = QTextOption::RightTab;
        } else if (w == "tqc") {
            m_nextTab = QTextOption::CenterTab;
        } else if (w == "tx" && hasParam) {
            // Twips back to pixels: \tx1440 gives 96. Negative positions become 0, and tabs beyond
            // 1000 are dropped.
            if (m_tabs.size() < 1000)
                m_tabs.append(QTextOption::Tab(std::max(0.0, double(p) / kTwipsPerPixel), m_nextTab));
            // An alignment counts for one tab: \tqr\tx1440\tx2880 is a right tab at 96 pixels and
            // a left tab at 192.
            m_nextTab = QTextOption::LeftTab;
            m_blockDirty = true;
        } else if (w == "plain") {
            flushText(s);
            s.font = 0;
            s.size = 12.0;
            s.bold = s.italic = false;
        } else if (w == "f" && hasParam) {
            flushText(s);
            s.font = int(p);
        } else if (w == "fs" && hasParam) {
            flushText(s);
            // The size is given in half points: \fs25 is 12.5 points.
            s.size = std::clamp(double(p) / 2.0, 1.0, 1000.0);
        } else if (w == "b") {
            flushText(s);
            // \b alone or with a non-zero number turns bold on, \b0 turns it off.
            s.bold = !hasParam || p != 0;
        } else if (w == "i") {
            flushText(s);
            s.italic = !hasParam || p != 0;
        } else if (w == "uc" && hasParam) {
            s.ucSkip = int(std::clamp<long long>(p, 0, 10));
        } else if (w == "u" && hasParam) {
            long long u = p;
            if (u < 0)
                u += 65536;
            if (u >= 0 && u <= 0xFFFF)
                text(s, QChar(char16_t(u)));
            skipFallback(s.ucSkip, i);
        }
        return true;
    }

    // Skips the fallback characters that follow a \u.
    void skipFallback(int count, qsizetype& i)
    {
        const qsizetype n = m_in.size();
        while (count > 0 && i < n) {
            const char c = m_in.at(i);
            // Braces end the skipping early, so that the main loop still sees them and the groups
            // stay balanced.
            if (c == '{' || c == '}')
                return;
            if (c == '\\') {
                // An escaped byte, a backslash, a quote and two hex digits, counts as one fallback
                // character.
                if (i + 1 < n && m_in.at(i + 1) == '\'')
                    i += 4;
                else
                    return;
            } else {
                ++i;
            }
            --count;
        }
    }

    void text(const GroupState& s, QChar c)
    {
        if (s.skip)
            return;
        // Inside the font table characters build a font name, which a semicolon ends.
        if (s.fontTable) {
            if (c == QLatin1Char(';'))
                endFontName();
            else if (m_fontName.size() < 256)
                m_fontName += c;
            return;
        }
        // Pending text has a single format; a character in another one first sends off what was
        // gathered.
        if (m_pendingFormatFor != formatKey(s))
            flushText(s);
        m_pendingFormatFor = formatKey(s);
        m_pending += c;
    }

    void endFontName()
    {
        // Without a font number the name is dropped, as are names once the table is full.
        if (m_fonts.size() < StatsRtf::kMaxFonts && m_fontNumber >= 0)
            m_fonts.insert(m_fontNumber, m_fontName.trimmed());
        m_fontName.clear();
        m_fontNumber = -1;
    }

    static QByteArray formatKey(const GroupState& s)
    {
        // Font 0 at 12 points, bold but not italic, gives "0:12:10"; flushText splits this at the
        // colons again.
        return QByteArray::number(s.font) + ':' + QByteArray::number(s.size) + ':' + char('0' + s.bold) +
               char('0' + s.italic);
    }

    void flushText(const GroupState& s)
    {
        // The format comes from the key stored with the text, since the group state may have
        // changed by now.
        Q_UNUSED(s);
        if (m_pending.isEmpty())
            return;
        applyBlockFormat();
        QTextCharFormat format;
        const QList<QByteArray> parts = m_pendingFormatFor.split(':');
        const int font = parts.value(0).toInt();
        QFont f(m_fonts.value(font));
        // A number the font table did not define falls back to the application's default font.
        if (m_fonts.value(font).isEmpty())
            f = QFont();
        f.setPointSizeF(parts.value(1).toDouble());
        const QByteArray flags = parts.value(2);
        f.setBold(flags.size() > 0 && flags.at(0) == '1');
        f.setItalic(flags.size() > 1 && flags.at(1) == '1');
        format.setFont(f);
        m_cursor.insertText(m_pending, format);
        m_pending.clear();
    }

    void paragraph(const GroupState& s)
    {
        if (s.skip || s.fontTable)
            return;
        flushText(s);
        applyBlockFormat();
        m_cursor.insertBlock();
        // The new block needs the tab stops set again, as they hold until the next \pard.
        m_blockDirty = true;
    }

    void applyBlockFormat()
    {
        if (!m_blockDirty)
            return;
        QTextBlockFormat block;
        block.setTabPositions(m_tabs);
        m_cursor.setBlockFormat(block);
        m_blockDirty = false;
    }

    // A reference, so the caller's bytes must outlive the reader.
    const QByteArray& m_in;
    QTextCursor m_cursor;
    QHash<int, QString> m_fonts;
    int m_fontNumber = -1;
    QString m_fontName;
    QString m_pending;
    QByteArray m_pendingFormatFor;
    QList<QTextOption::Tab> m_tabs;
    QTextOption::TabType m_nextTab = QTextOption::LeftTab;
    // True from the start, so that the first block gets its format too.
    bool m_blockDirty = true;
};

} // namespace

bool StatsRtf::toDocument(const QByteArray& rtf, QTextDocument* document)
{
    if (!document)
        return false;
    // Cleared before the checks, so refused input leaves an empty document as well.
    document->clear();
    if (rtf.size() > kMaxInput || !rtf.startsWith("{\\rtf"))
        return false;
    Reader reader(rtf, document);
    if (!reader.run()) {
        // The reader may have inserted text before it failed.
        document->clear();
        return false;
    }
    return true;
}
