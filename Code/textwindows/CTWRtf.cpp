#include "textwindows/CTWRtf.h"

#include "platform/HexDigit.h"
#include "platform/RtfText.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <array>
#include <limits>

namespace CTWRtf {

namespace {

// ---------------------------------------------------------------------------
// Reading

// Windows-1252 at 0x80-0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up keep their number as the code point. The 32 between go through
// the table: 0x92 is entry 18, U+2019.
char16_t fromCp1252(int byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kCp1252High[size_t(byte - 0x80)];
    return char16_t(byte);
}

enum class Dest { Text, FontTable, ColourTable, Skip };

// Holds table numbers, not resolved fonts or colours. The defaults mean no font chosen, 24
// half-points (12 points) and colour 0, which sets no foreground; \plain returns to them.
struct Format
{
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    int colour = 0;
    bool operator==(const Format&) const = default;
};

struct State
{
    Format format;
    int uc = 1;
    Dest dest = Dest::Text;
};

struct Run
{
    Format format;
    QString text;
};

// Destinations whose text must stay out of the document even when they come without the \* mark.
// For a field only the instruction is listed, so its visible result still comes through as text.
bool isSkippedDestination(const QByteArray& word)
{
    static const QSet<QByteArray> skipped = {
        "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "listtable", "listoverridetable", "rsidtbl", "generator",
        "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "object", "fldinst",
        "bkmkstart", "bkmkend", "expandedcolortbl", "filetbl", "revtbl", "pgdsctbl", "annotation"};
    return skipped.contains(word);
}

// Call read() first, and fill() only if it returned true. The reader keeps a reference to the
// bytes, so they must outlive it.
class Reader
{
public:
    explicit Reader(const QByteArray& in) : m_in(in) {}

    bool read()
    {
        if (!m_in.startsWith("{\\rtf"))
            return false;
        std::vector<State> stack;
        State state;
        qsizetype i = 0;
        const qsizetype n = m_in.size();
        while (i < n) {
            const char c = m_in.at(i);
            if (c == '{') {
                // Too deep a nesting refuses the whole input instead of cutting it short, and
                // bounds the stack.
                if (int(stack.size()) >= kMaxDepth)
                    return false;
                stack.push_back(state);
                ++i;
                // "{\*\word" is a destination a reader may skip.
                if (i + 1 < n && m_in.at(i) == '\\' && m_in.at(i + 1) == '*') {
                    // The word after \* is still read next, so \fonttbl or \colortbl can replace
                    // Skip with its own destination. Groups nested inside start with a copy of
                    // Skip.
                    state.dest = Dest::Skip;
                    i += 2;
                }
            } else if (c == '}') {
                if (stack.empty())
                    break; // the end of the document; anything after is ignored
                // Must come before the state is restored, because it looks at the destination of
                // the group that is closing.
                endGroupOf(state);
                state = stack.back();
                stack.pop_back();
                ++i;
            } else if (c == '\\') {
                i = controlAt(i + 1, state);
            } else if (c == '\r' || c == '\n') {
                // Raw line ends only wrap the RTF source. Line breaks in the text come from \par,
                // \line or a backslash before the line end.
                ++i;
            } else {
                textChar(char16_t(uchar(c)) < 0x80 ? char16_t(uchar(c)) : fromCp1252(uchar(c)), state);
                ++i;
            }
        }
        return true;
    }

    void fill(QTextDocument* document) const
    {
        QTextCursor cursor(document);
        for (const Run& run : m_runs)
            cursor.insertText(run.text, charFormat(run.format));
        if (m_runs.isEmpty())
            cursor.setBlockCharFormat(charFormat(m_lastFormat));
    }

private:
    QTextCharFormat charFormat(const Format& f) const
    {
        QTextCharFormat format;
        if (f.font >= 0) {
            // A number missing from the font table sets no family, which leaves the document's
            // default font in force.
            const auto it = m_fonts.constFind(f.font);
            if (it != m_fonts.constEnd() && !it->isEmpty())
                format.setFontFamilies(QStringList{*it});
        }
        format.setFontPointSize(f.halfPoints / 2.0);
        format.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(f.italic);
        // Colour 0, numbers past the table and entries without components leave the foreground
        // unset, so the text takes the default colour.
        if (f.colour > 0 && f.colour < m_colours.size() && m_colours.at(f.colour).isValid())
            format.setForeground(m_colours.at(f.colour));
        return format;
    }

    // The group of a font table entry ends: an entry without its ";" counts.
    void endGroupOf(const State& state)
    {
        if (state.dest == Dest::FontTable)
            endFontEntry();
    }

    // Stores the open entry if it has a number and a name; the first definition of a number wins.
    // Clearing both afterwards makes a second call harmless: in "{\f0 Arial;}" the semicolon
    // stores the entry and the brace finds nothing left to store.
    void endFontEntry()
    {
        if (m_fontNumber >= 0 && !m_fontName.trimmed().isEmpty() && m_fonts.size() < kMaxTableEntries
            && !m_fonts.contains(m_fontNumber))
            m_fonts.insert(m_fontNumber, m_fontName.trimmed());
        m_fontName.clear();
        m_fontNumber = -1;
    }

    void textChar(char16_t u, State& state)
    {
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        switch (state.dest) {
        case Dest::Skip:
            return;
        case Dest::FontTable:
            if (u == ';')
                endFontEntry();
            else if (m_fontName.size() < 256)
                m_fontName += QChar(u);
            return;
        case Dest::ColourTable:
            if (u == ';') {
                // An empty entry is appended too, as an invalid colour, to keep the numbering
                // right: in "{\colortbl;\red255\green0\blue0;}" the first semicolon makes entry 0
                // and red becomes entry 1.
                if (m_colours.size() < kMaxTableEntries)
                    m_colours.append(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colourSet = false;
            }
            return;
        case Dest::Text:
            break;
        }
        // Text past the limit is dropped without failing the read.
        if (m_length >= kMaxText)
            return;
        ++m_length;
        m_lastFormat = state.format;
        // A new run starts only when the format differs from the last one, so a group that changes
        // nothing does not split the text.
        if (m_runs.isEmpty() || !(m_runs.last().format == state.format))
            m_runs.append(Run{state.format, QString()});
        m_runs.last().text += QChar(u);
    }

    // Reads the control word or symbol that starts at `i` (after the
    // backslash); answers the position after it.
    qsizetype controlAt(qsizetype i, State& state)
    {
        const qsizetype n = m_in.size();
        if (i >= n)
            return i;
        const char c = m_in.at(i);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            // A control symbol.
            if (c == '\'') {
                const int hi = i + 1 < n ? hexDigitValue(m_in.at(i + 1)) : -1;
                const int lo = i + 2 < n ? hexDigitValue(m_in.at(i + 2)) : -1;
                // Without two hex digits only the apostrophe is passed over, and what follows is
                // read as ordinary input. A complete \'e9 gives 14 * 16 + 9 = 233, U+00E9.
                if (hi < 0 || lo < 0)
                    return i + 1;
                textChar(fromCp1252(hi * 16 + lo), state);
                return i + 3;
            }
            if (c == '\\' || c == '{' || c == '}')
                textChar(char16_t(c), state);
            else if (c == '~')
                textChar(0x00A0, state);
            else if (c == '\n' || c == '\r')
                textChar('\n', state);
            return i + 1;
        }
        qsizetype start = i;
        while (i < n && i - start < 32 && ((m_in.at(i) >= 'a' && m_in.at(i) <= 'z') || (m_in.at(i) >= 'A' && m_in.at(i) <= 'Z')))
            ++i;
        const QByteArray word = m_in.mid(start, i - start);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (i < n && m_in.at(i) == '-') {
            negative = true;
            ++i;
        }
        start = i;
        // Only the first ten digits count, which keeps `param` far from overflow; later ones are
        // consumed so that they do not turn into text. The clamp below then fits the number into
        // an int.
        while (i < n && m_in.at(i) >= '0' && m_in.at(i) <= '9') {
            if (i - start < 10)
                param = param * 10 + (m_in.at(i) - '0');
            hasParam = true;
            ++i;
        }
        if (negative)
            param = -param;
        // One space after a control word is its delimiter and not text; a second space would be
        // text.
        if (i < n && m_in.at(i) == ' ')
            ++i;
        word_(word, hasParam, int(std::clamp<qint64>(param, -2147483647, 2147483647)), state);
        return i;
    }

    void word_(const QByteArray& word, bool hasParam, int param, State& state)
    {
        // Destinations.
        if (word == "fonttbl") {
            state.dest = Dest::FontTable;
            return;
        }
        if (word == "colortbl") {
            state.dest = Dest::ColourTable;
            m_red = m_green = m_blue = 0;
            m_colourSet = false;
            return;
        }
        if (isSkippedDestination(word)) {
            state.dest = Dest::Skip;
            return;
        }
        // Both tables return before the formatting words below, so \f inside the font table opens
        // an entry and does not select a font.
        if (state.dest == Dest::ColourTable) {
            const int v = qBound(0, param, 255);
            if (word == "red")
                m_red = v, m_colourSet = true;
            else if (word == "green")
                m_green = v, m_colourSet = true;
            else if (word == "blue")
                m_blue = v, m_colourSet = true;
            return;
        }
        if (state.dest == Dest::FontTable) {
            if (word == "f" && hasParam) {
                // A new \f also ends an entry that had no semicolon.
                if (m_fontNumber >= 0)
                    endFontEntry();
                m_fontNumber = param;
            }
            return;
        }
        if (state.dest == Dest::Skip)
            return;
        if (word == "u" && hasParam) {
            // RTF writes the 16-bit unit as a signed number: -10179 + 65536 = 55357, or 0xD83D,
            // the first half of a surrogate pair. The skip count is set after the call, otherwise
            // textChar would drop this very character.
            textChar(char16_t(param < 0 ? param + 65536 : param), state);
            m_skipChars = state.uc;
            return;
        }
        // A control word in the place of the characters after \u counts as one.
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        // \b and \b1 switch on, \b0 switches off, and likewise for \i. \fs is held between 2 and
        // 3276 half-points, 1 to 1638 points. The line feed from \par starts a new block when
        // inserted, while the U+2028 from \line stays inside its block.
        if (word == "uc")
            state.uc = qBound(0, param, 8);
        else if (word == "plain")
            state.format = Format{};
        else if (word == "f" && hasParam)
            state.format.font = param;
        else if (word == "fs" && hasParam)
            state.format.halfPoints = qBound(2, param, 3276);
        else if (word == "b")
            state.format.bold = !hasParam || param != 0;
        else if (word == "i")
            state.format.italic = !hasParam || param != 0;
        else if (word == "cf" && hasParam)
            state.format.colour = qMax(0, param);
        else if (word == "par")
            textChar('\n', state);
        else if (word == "line")
            textChar(0x2028, state);
        else if (word == "tab")
            textChar('\t', state);
        else if (word == "emdash")
            textChar(0x2014, state);
        else if (word == "endash")
            textChar(0x2013, state);
        else if (word == "bullet")
            textChar(0x2022, state);
        else if (word == "lquote")
            textChar(0x2018, state);
        else if (word == "rquote")
            textChar(0x2019, state);
        else if (word == "ldblquote")
            textChar(0x201C, state);
        else if (word == "rdblquote")
            textChar(0x201D, state);
    }

    const QByteArray& m_in;
    QList<Run> m_runs;
    Format m_lastFormat;
    qsizetype m_length = 0;
    int m_skipChars = 0;
    QHash<int, QString> m_fonts;
    // -1 while no font entry is open.
    int m_fontNumber = -1;
    QString m_fontName;
    QList<QColor> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourSet = false;
};

} // namespace

QByteArray fromDocument(const QTextDocument& document)
{
    RtfText::Writer rtf(true);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break goes before every block but the first, so three blocks give two breaks and no
        // empty paragraph is added at the end.
        if (block != document.begin())
            rtf.paragraphBreak();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                rtf.run(fragment.charFormat(), fragment.text());
        }
    }
    // An empty text keeps the font it is typed in.
    if (!rtf.hasFonts())
        rtf.fontNumber(RtfText::familyOf(firstCharFormat(document)));
    return rtf.document();
}

bool toDocument(const QByteArray& rtf, QTextDocument* document)
{
    // Cleared before any check, so the document is empty, not unchanged, when this returns false.
    document->clear();
    if (rtf.size() > kMaxInput)
        return false;
    Reader reader(rtf);
    if (!reader.read())
        return false;
    reader.fill(document);
    return true;
}

QTextCharFormat firstCharFormat(const QTextDocument& document)
{
    // A cursor needs a non-const document, but nothing is changed through it.
    // QTextCursor::charFormat describes the character before the cursor, hence position 1 for the
    // first one. An empty document still counts one character, its final paragraph separator, and
    // the cursor then stays at 0.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    if (document.characterCount() > 1)
        cursor.setPosition(1);
    return cursor.charFormat();
}

} // namespace CTWRtf
