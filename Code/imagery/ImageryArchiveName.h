#pragma once
// Names of the imagery archive's files: "Imagery_" + the capture time as
// "%H_%M_%d_%m_%y_" in local time + ".jpg", for example a picture of
// 5 March 2024 14:07 is Imagery_14_07_05_03_24_.jpg.
//
// Names are read back from the archive folder, where anything may lie, so the
// reader checks every character it uses.
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace ImageryArchiveName {

QString fileNameFor(const QDateTime& captureTime);

// The fields of a name: hour, minute, day, month and the two-digit year.
struct Fields
{
    int hour = 0, minute = 0, day = 0, month = 0, year = 0;  // year: 2000-2099
};

// The fields of a name, or nothing when it does not carry a valid date. The
// name must contain "Imagery_"; the fields follow the name's first "_".
std::optional<Fields> parse(const QString& name);

// getDateFromName: the local moment of a name with 0 seconds, in seconds
// since 1970, or nothing.
std::optional<qint64> getDateFromName(const QString& name);

// The same for many names at once (an archive index): the local time of each
// day is worked out once and kept.
class DateReader
{
public:
    std::optional<qint64> read(const QString& name);

private:
    struct Day
    {
        qint64 midnight = 0;
        bool uniform = false;  // no change of UTC offset within the day
    };
    QHash<int, Day> m_days;
};

} // namespace ImageryArchiveName
