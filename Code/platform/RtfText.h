#pragma once
// What the program's RTF writers share: characters as RTF text, and the
// font family and size a run of rich text is written with.
#include <QByteArray>
#include <QString>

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

} // namespace RtfText
