#pragma once
// Rich text of the statistics reports as RTF, the form in which a report
// crosses from the statistics worker thread to the window.
//
// The reports carry one attribute, the font (family, size, bold, italic),
// and paragraphs with tab stops; that is what is written and read back. The
// reader takes RTF from any writer: it keeps the text, the fonts and the tab
// stops, skips every destination and control word it does not know, and is
// bounded in input size, group depth, font table size and paragraph count.
#include <QByteArray>

class QTextDocument;

class StatsRtf
{
public:
    // Input larger than this is refused by the reader.
    static constexpr qsizetype kMaxInput = 64 * 1024 * 1024;
    static constexpr int kMaxDepth = 100;
    static constexpr int kMaxFonts = 256;

    static QByteArray fromDocument(const QTextDocument& document);
    // Replaces the content of `document`. False (and an empty document) when
    // the data is not RTF, is too large or nests too deeply.
    static bool toDocument(const QByteArray& rtf, QTextDocument* document);
};
