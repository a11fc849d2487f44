#pragma once
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The string table: every user-visible text is looked up by a key that is, as
// a rule, its English wording. A key the table does not hold shows as itself.
//
// The table is Resources/strings/Localizable.plist, a property-list dictionary
// of key -> text, read once on first use. Every member is safe on any thread.
namespace Strings {

// The table's text for `key`, or `key` itself when the table has none.
QString get(const QString& key);

// Looks `key` up and fills the placeholders of the text with `args`.
// Placeholders are printf-style as the texts use them: %@ (any value as text),
// %s, %d %i %u %ld %lld %lu %x %c (whole numbers), %f %.1f %e %g (reals),
// optional flags, width, precision and n$ positions, and %% for a percent
// sign. When the table's text does not have the same placeholders as the key
// (the built-in text), the key is filled instead, so a faulty translation can
// never misread an argument. Numbers are formatted without the locale.
QString formatList(const QString& key, const QVariantList& args);

namespace detail {
inline QVariant toArg(const QString& s) { return s; }
inline QVariant toArg(const char* s) { return QString::fromUtf8(s); }
template <typename T>
QVariant toArg(const T& v) { return QVariant::fromValue(v); }
} // namespace detail

template <typename... Args>
QString format(const QString& key, const Args&... args)
{
    return formatList(key, QVariantList{detail::toArg(args)...});
}

// Fills the placeholders of `text` with `args` (no lookup, no check).
QString fill(const QString& text, const QVariantList& args);
// True when both texts have the same placeholders (kind of value at each
// argument position).
bool placeholdersMatch(const QString& a, const QString& b);

// Reads a table file (a dictionary property list) in place of the current
// table. Returns false and keeps the current table when it cannot be read.
bool load(const QString& path);
// Replaces the table (tests, and tables built in memory).
void setTable(const QHash<QString, QString>& table);

} // namespace Strings
