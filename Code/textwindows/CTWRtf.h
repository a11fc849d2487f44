#pragma once
// The stored text of a custom text window item: its characters with their
// fonts, sizes, bold and italic, and colours, as an RTF document.
//
// The writer emits a font table, a colour table and one run per change of
// format, characters outside ASCII as \uN. The reader takes RTF from any
// writer but keeps only that subset (\f with the font table, \fs, \b, \i,
// \cf with the colour table, \plain, \par, \line, \tab, \uN with \ucN, \'hh
// in Windows-1252, escaped characters); every other control word and every
// other destination is skipped. It is bounded in input size, group depth,
// table sizes and text length, so a hostile file costs little.
#include <QByteArray>

class QTextCharFormat;
class QTextDocument;

namespace CTWRtf {

constexpr qsizetype kMaxInput = 4 * 1024 * 1024;
constexpr int kMaxDepth = 64;
constexpr int kMaxTableEntries = 256;
constexpr qsizetype kMaxText = 256 * 1024;

QByteArray fromDocument(const QTextDocument& document);
// Replaces the content of `document`. False (and an empty document) when the
// data is not RTF, is too large or nests too deeply.
bool toDocument(const QByteArray& rtf, QTextDocument* document);
// The format of the first character of `document` (that of the empty text
// when there is none).
QTextCharFormat firstCharFormat(const QTextDocument& document);

} // namespace CTWRtf
