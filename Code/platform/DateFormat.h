#pragma once
#include <QDateTime>
#include <QString>

// Dates as text through Unicode date patterns ("d MMM y h:mm a",
// "HH:mm:ss dd-MMM-yyyy"), formatted by ICU in a given locale and in the
// system time zone (TZ when set, else the host's zone, read at each call).
//
// Formatters are cached per pattern and locale; every member is safe on any
// thread. Patterns should use "yyyy" (calendar year) and "HH"/"h": "YYYY" is
// the week-based year, which differs from the calendar year around New Year.
class DateFormat
{
public:
    // `localeId` is an ICU/BCP 47 locale id ("en", "de_DE"); empty means the
    // program's language (the string table's "ISO_639-1Language_code").
    explicit DateFormat(QString pattern, QString localeId = QString());

    QString format(double secondsSince1970) const;
    QString format(const QDateTime& time) const;

    const QString& pattern() const { return m_pattern; }
    QString localeId() const;

    // One-off forms of the above.
    static QString format(double secondsSince1970, const QString& pattern,
                          const QString& localeId = QString());
    static QString format(const QDateTime& time, const QString& pattern,
                          const QString& localeId = QString());

    // The program's language: the string table's "ISO_639-1Language_code",
    // "en" when the table has no entry.
    static QString defaultLocaleId();

private:
    QString m_pattern;
    QString m_localeId;
};
