#pragma once
// The program's RTF writing: characters as RTF text, the font family and
// size a run of rich text is written with, and a writer that gathers the
// font (and colour) table of a document run by run.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QTextCharFormat;

namespace RtfText {

// Appends `text` escaped for RTF: \ { } escaped, tabs and line breaks as
// control words, characters outside ASCII as \uN? (Unicode, one replacement
// character), other control characters dropped.
void escapeInto(QByteArray& out, const QString& text);
// The first font family of a format (the font's family when none is set).
QString familyOf(const QTextCharFormat& format);
// The size in points (12 when the format says none).
double pointSizeOf(const QTextCharFormat& format);

// Writes an RTF document: the body is written run by run, and document()
// puts the header and the font table (numbered in the order the runs first
// use the fonts) before it. With colours, a run with a foreground brush
// names it (\cfN) and the document carries a colour table, empty or not.
class Writer
{
public:
    explicit Writer(bool colours = false) : m_colours(colours) {}

    // The body so far, for paragraph control words around the runs.
    QByteArray& body() { return m_body; }
    // Ends the paragraph before the next one (\par and a line break).
    void paragraphBreak() { m_body += "\\par\n"; }
    // One run: \plain, font, size in half points, bold, italic (and the
    // colour), then the escaped text.
    void run(const QTextCharFormat& format, const QString& text);
    // The number of `family` in the font table, adding it when new.
    int fontNumber(const QString& family);
    bool hasFonts() const { return !m_fonts.isEmpty(); }
    // Header, font table, colour table (with colours), the body and the
    // closing brace.
    QByteArray document() const;

private:
    int colourNumber(const QColor& colour);

    bool m_colours;
    QStringList m_fonts;
    QList<QColor> m_colourTable;
    QByteArray m_body;
};

} // namespace RtfText
