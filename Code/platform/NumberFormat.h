#pragma once
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// Numbers and dates for files and protocols: always in the C locale, whatever
// the user's locale is.
namespace NumberFormat {

// Fixed-point with `decimals` places (0 to 20), as "%.*f" in the C locale:
// formatFixed(3.14159, 2) is "3.14"; no grouping; NaN is "nan".
QString formatFixed(double value, int decimals);
QString formatInteger(qint64 value);
// 0.0 for a value that shows as zero with `decimals` places (-0.04 with one
// place, -0.0), so that no number prints as "-0.0"; other values as they are.
double withoutNegativeZero(double value, int decimals);

// The whole text as a number: blanks around it and a leading '+' are allowed,
// nothing else. Infinities and NaN are not numbers here.
std::optional<double> parseDouble(QStringView text);
std::optional<qint64> parseInteger(QStringView text);

// Formats a strftime-style pattern ("%H:%M:%S %d-%b-%y") in the C locale,
// with the date, time, offset and zone of `when` as they are.
QString strftimeC(const QString& pattern, const QDateTime& when);

} // namespace NumberFormat
