#pragma once
// The text of one statistics report as it is being written.
//
// A builder appends its pieces to a StatsReportText; the same pieces become
// rich text in a QTextDocument (the statistics window, PDFs, printing) and
// plain text (web tags). Numbers are written by one formatter in two forms:
// `Numbers::Local` follows the user's locale (decimal separator) for text a
// person reads in the window; `Numbers::C` is locale-free for files and web
// tags. Values that are absent (not a number, infinite, or one of the
// statistics' "no value" markers) are written as the empty-value text, never
// as the marker itself.
//
// Every literal is looked up in the string table with the literal as its key;
// a translation whose placeholders differ from the literal's is ignored.
//
// A StatsReportText is used by one thread at a time; the formatting functions
// are safe on any thread.
#include <QFont>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QVariant>
#include <QVariantList>

class QTextDocument;

class StatsReportText
{
public:
    enum class Numbers { Local, C };

    // Rich text appended to `document` (none: plain text only).
    explicit StatsReportText(QTextDocument* document = nullptr, Numbers numbers = Numbers::Local);
    // Plain text with locale-free numbers: what the web tags ask for.
    static StatsReportText plain() { return StatsReportText(nullptr, Numbers::C); }
    ~StatsReportText();
    StatsReportText(StatsReportText&&) = default;
    StatsReportText(const StatsReportText&) = delete;
    StatsReportText& operator=(const StatsReportText&) = delete;

    Numbers numbers() const { return m_numbers; }
    QTextDocument* document() const { return m_document; }

    // The body font of every report: the user's fixed-pitch font at the
    // setting statsFontSize, or 9 points for a PDF.
    static QFont bodyFont(bool doingPdf);
    // The font of the headings over a report: the standard font at 14 points.
    static QFont headingFont();

    // The font that following body text is set in.
    void setBodyFont(const QFont& font);
    // Appends text as it stands (no lookup) in the body font.
    void append(const QString& text);
    // Looks `literal` up and appends it (a literal with no placeholders).
    void appendLiteral(const QString& literal);
    // Looks the format up, fills it (see fill) and appends it.
    void appendFormat(const QString& format, const QVariantList& args);
    template <typename... Args>
    void add(const QString& format, const Args&... args)
    {
        appendFormat(format, QVariantList{toArg(args)...});
    }
    // A heading line in the heading font.
    void appendHeading(const QString& text);

    // Right-aligned tab stops (in points from the line start) over the whole
    // document, text that was there before included; a stop moves on where the
    // document's text, measured in its fonts, would run into the text before
    // it. Plain text has none.
    void setRightTabStops(const QList<double>& points);
    // Writes pending text into the document (also done by setRightTabStops
    // and the destructor).
    void flush();

    // Everything appended so far, as plain text.
    const QString& plainText() const { return m_plain; }

    // --- the number formatter (also used on its own)
    // The text of an absent value.
    static QString emptyValueText();
    // True for values that must never be printed: NaN, infinities and the
    // "no value" markers (-10000, -1000000 and anything at or below -9999.5).
    static bool isAbsent(double value);
    // Fixed-point with `decimals` places; absent values give emptyValueText().
    static QString number(double value, int decimals, Numbers numbers);
    // Looks `format` up in the string table (the built-in text when the
    // translation's placeholders differ) and fills its printf-style
    // placeholders: %@ %s (text), %d %i %ld %lld (whole numbers), %f with
    // flags, width and precision (reals, through number()), %% and n$
    // positions. An absent real is the empty-value text, padded to the width.
    static QString fill(const QString& format, const QVariantList& args, Numbers numbers);
    template <typename... Args>
    static QString format(Numbers numbers, const QString& format, const Args&... args)
    {
        return fill(format, QVariantList{toArg(args)...}, numbers);
    }

private:
    static QVariant toArg(const QString& s) { return s; }
    static QVariant toArg(const char* s) { return QString::fromUtf8(s); }
    template <typename T>
    static QVariant toArg(const T& v)
    {
        return QVariant::fromValue(v);
    }

    QTextDocument* m_document = nullptr;
    Numbers m_numbers = Numbers::Local;
    QTextCharFormat m_body;
    QString m_pending;
    QString m_plain;
    bool m_afterHeading = false;  // the document ends in a heading's line
};
