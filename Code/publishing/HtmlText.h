#pragma once
// The characters of a finished page: HTML entities for everything outside
// ASCII, and HTML escaping for texts that come from outside the program.
#include <QByteArray>
#include <QString>

namespace HtmlText {

// The five trend arrows of the statistics answers become five distinct
// double arrows (U+2191 "&#8657;", U+2197 "&#8663;", U+2192 "&#8658;",
// U+2198 "&#8664;", U+2193 "&#8659;"); every other character outside ASCII
// becomes "&#N;" with its code point, so the page is plain ASCII and nothing
// is lost.
QString processInternationalCharacters(const QString& text);

// The page as bytes: ASCII after processInternationalCharacters.
QByteArray toAscii(const QString& text);

// `&`, `<`, `>`, `"` and `'` as entities.
QString escape(const QString& text);

} // namespace HtmlText
