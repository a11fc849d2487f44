/*
 * Writes a capture time into an archive file name and reads it back as a moment. Both directions
 * use local time, so a name stands for the same moment only while the time zone stays the same.
 * Parsing checks the fields first; the conversion to seconds is then done per name or through a
 * per-day cache that must give the same answer.
 */
#include "imagery/ImageryArchiveName.h"

#include <QTimeZone>

namespace ImageryArchiveName {

namespace {

// Two decimal digits at `at`, or -1.
int twoDigits(const QString& name, qsizetype at)
{
    if (at < 0 || at + 2 > name.size())
        return -1;
    const QChar a = name.at(at), b = name.at(at + 1);
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
        return -1;
    return (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
}

QDateTime localMoment(const Fields& f)
{
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute), Qt::LocalTime);
}

} // namespace

QString fileNameFor(const QDateTime& captureTime)
{
    const QDateTime t = captureTime.toLocalTime();
    const QDate d = t.date();
    const QTime c = t.time();
    return QString::asprintf("Imagery_%02d_%02d_%02d_%02d_%02d_.jpg", c.hour(), c.minute(), d.day(), d.month(),
                             d.year() % 100);
}

std::optional<Fields> parse(const QString& name)
{
    if (!name.contains(QLatin1String("Imagery_")))
        return std::nullopt;
    // With the first underscore at 7, Imagery_14_07_05_03_24_.jpg has its fields at 8, 11, 14, 17
    // and 20; the separators between them are not compared.
    const qsizetype p = name.indexOf(u'_');
    Fields f;
    f.hour = twoDigits(name, p + 1);
    f.minute = twoDigits(name, p + 4);
    f.day = twoDigits(name, p + 7);
    f.month = twoDigits(name, p + 10);
    const int year = twoDigits(name, p + 13);
    if (f.hour < 0 || f.minute < 0 || f.day < 0 || f.month < 0 || year < 0)
        return std::nullopt;
    f.year = 2000 + year;
    if (f.hour > 23 || f.minute > 59 || !QDate::isValid(f.year, f.month, f.day))
        return std::nullopt;
    return f;
}

std::optional<qint64> getDateFromName(const QString& name)
{
    const std::optional<Fields> f = parse(name);
    if (!f)
        return std::nullopt;
    const QDateTime t = localMoment(*f);
    if (!t.isValid())
        return std::nullopt;
    return t.toSecsSinceEpoch();
}

std::optional<qint64> DateReader::read(const QString& name)
{
    const std::optional<Fields> f = parse(name);
    if (!f)
        return std::nullopt;
    // 5 March 2024 becomes key 20240305.
    const int key = (f->year * 100 + f->month) * 100 + f->day;
    auto it = m_days.constFind(key);
    if (it == m_days.cend()) {
        Day day;
        const QDate date(f->year, f->month, f->day);
        const QDateTime start = date.startOfDay();
        const QDateTime next = date.addDays(1).startOfDay();
        day.midnight = start.toSecsSinceEpoch();
        // Adding the clock time to midnight is right only on a day that starts at 00:00 and lasts
        // 86400 seconds; other days go through getDateFromName name by name.
        day.uniform = start.time() == QTime(0, 0) && start.offsetFromUtc() == next.offsetFromUtc()
                      && next.toSecsSinceEpoch() - day.midnight == 86400;
        it = m_days.insert(key, day);
    }
    if (!it->uniform)
        return getDateFromName(name);
    // 14:07 adds 50400 + 420 seconds.
    return it->midnight + f->hour * 3600 + f->minute * 60;
}

} // namespace ImageryArchiveName
