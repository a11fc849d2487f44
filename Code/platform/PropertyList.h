#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

// Property-list files (XML and binary) converted to and from QVariant.
//
// Dictionaries become QVariantMap, arrays QVariantList, strings QString,
// integers qint64 (values above the signed range wrap), reals double, booleans
// bool, data QByteArray and dates QDateTime (UTC). Numbers are read and
// written the same way whatever the process locale.
class PropertyList
{
public:
    enum class Format { Xml, Binary };

    // Parses XML or binary property-list bytes. On failure returns an invalid
    // QVariant and, when `error` is given, a short reason.
    static QVariant parse(const QByteArray& bytes, QString* error = nullptr);
    // Serialises `value` (any of the types above). An unsupported type in the
    // tree makes the whole conversion fail with an empty result.
    static QByteArray serialise(const QVariant& value, Format format = Format::Xml,
                                QString* error = nullptr);

    // Reads a whole file. A missing file gives an invalid QVariant with the
    // error "missing"; an unreadable or malformed one an error naming why.
    static QVariant readFile(const QString& path, QString* error = nullptr);
    // Writes atomically (temporary file then rename); `ownerOnly` gives the
    // file mode 0600. Returns false with `error` set on any failure.
    static bool writeFile(const QString& path, const QVariant& value,
                          Format format = Format::Xml, bool ownerOnly = false,
                          QString* error = nullptr);
};
