/*
 * Keeps the weather journal in memory, newest entry first, and stores it as a property list.
 * load() replaces the entries from the file, the editing methods change them by index and mark the
 * journal changed, and save() writes only a changed journal unless forced. One mutex guards the
 * entries and the changed flag; the public methods take it themselves, so none of them may be
 * called with it held.
 */
#include "publishing/Journal.h"

#include "platform/DateFormat.h"
#include "platform/PropertyList.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"

#include <QFile>
#include <QLocale>
#include <QVariantList>
#include <QVariantMap>

namespace {

const QString kTime = QStringLiteral("journalTime");
const QString kText = QStringLiteral("journalEntry");

QString escaped(const QString& text)
{
    // Escaping comes first; otherwise the added "<BR>" would be escaped too.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<BR>"));
}

} // namespace

Journal::Journal(QString path) : m_path(std::move(path)) {}

// Reads and checks the file without the lock, then swaps the result in, so other threads see
// either the old journal or the new one.
void Journal::load()
{
    QString error;
    const QVariant root = PropertyList::readFile(m_path, &error);
    QVector<Entry> entries;
    bool bad = false;
    if (!root.isValid()) {
        // A missing file is a normal first start with an empty journal and is not reported.
        bad = error != QStringLiteral("missing");
    } else if (root.typeId() != QMetaType::QVariantList) {
        bad = true;
    } else {
        for (const QVariant& item : root.toList()) {
            if (item.typeId() != QMetaType::QVariantMap) {
                bad = true;
                break;
            }
            const QVariantMap map = item.toMap();
            Entry e;
            e.time = map.value(kTime).toString();
            if (map.contains(kText))
                e.text = map.value(kText).toString();
            entries.append(e);
        }
    }
    if (bad) {
        const QString aside = m_path + QStringLiteral(".bad");
        // QFile::rename() does not overwrite, so an earlier ".bad" file has to go first.
        QFile::remove(aside);
        const bool moved = QFile::rename(m_path, aside);
        UserLog::post(Strings::fill(
            Strings::get(moved ? QStringLiteral("The weather journal could not be read; it was moved to %@ and a new "
                                                "journal started.")
                               : QStringLiteral("The weather journal could not be read and could not be moved aside: "
                                                "%@")),
            {moved ? aside : m_path}));
        // Entries read before the bad item are dropped too; a journal is taken whole or not at
        // all.
        entries.clear();
    }
    QMutexLocker lock(&m_lock);
    m_entries = entries;
    m_changed = false;
}

bool Journal::save(bool force)
{
    // Held during the write, so no edit can slip in between writing the list and clearing the
    // flag. A failed write keeps the flag set, and the next save tries again.
    QMutexLocker lock(&m_lock);
    if (!m_changed && !force)
        return true;
    QVariantList list;
    for (const Entry& e : m_entries) {
        QVariantMap map;
        map.insert(kTime, e.time);
        // An entry without a text is stored without the key, so load() can tell it from one with
        // an empty text.
        if (e.text)
            map.insert(kText, *e.text);
        list.append(map);
    }
    if (!PropertyList::writeFile(m_path, list))
        return false;
    m_changed = false;
    return true;
}

int Journal::count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_entries.size());
}

QVector<Journal::Entry> Journal::entries() const
{
    QMutexLocker lock(&m_lock);
    return m_entries;
}

int Journal::newEntry(const QDateTime& now, bool twentyFourHour)
{
    QMutexLocker lock(&m_lock);
    m_entries.prepend(Entry{timeText(now, twentyFourHour), std::nullopt});
    m_changed = true;
    // The new entry is at the front, so its index is 0.
    return 0;
}

int Journal::retroEntry(const QDateTime& when)
{
    QMutexLocker lock(&m_lock);
    qsizetype at = 0;
    for (; at < m_entries.size(); ++at) {
        const QDateTime t = readTime(m_entries[at].time);
        // Stops at the first older entry, so an equal time goes behind the existing one: for 10:00
        // among 12:00, 10:00 and 08:00 the index is 2. An entry whose time cannot be read also
        // stops the search, and the new one goes before it.
        if (!t.isValid() || t < when)
            break;
    }
    m_entries.insert(at, Entry{retroTimeText(when), std::nullopt});
    m_changed = true;
    return int(at);
}

void Journal::setText(int index, const QString& text)
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries[index].text = text;
    m_changed = true;
}

void Journal::remove(int index)
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries.remove(index);
    m_changed = true;
}

QString Journal::generateHTMLForLocation(int location, int count)
{
    Q_UNUSED(location);
    // Runs even when no entries are asked for, so pending edits reach the file whenever a page is
    // made.
    save();
    if (count == 0)
        return QString();
    const QVector<Entry> all = entries();
    // A negative count means all entries.
    const qsizetype n = count < 0 ? all.size() : std::min<qsizetype>(count, all.size());
    QString html;
    // Both texts go into one arg() call, so a "%2" typed in an entry is not taken for a
    // placeholder.
    for (qsizetype i = 0; i < n; ++i)
        html += QStringLiteral("<BR><B>%1</B><BR>%2 <BR><BR>")
                    .arg(escaped(all[i].time), escaped(all[i].text.value_or(QString())));
    return html;
}

QString Journal::timeText(const QDateTime& time, bool twentyFourHour)
{
    return DateFormat::format(time, twentyFourHour ? QStringLiteral("dd-MMM-yyyy HH:mm:ss")
                                                   : QStringLiteral("dd-MMM-yyyy h:mm a"));
}

QString Journal::retroTimeText(const QDateTime& time)
{
    return DateFormat::format(time, QStringLiteral("dd-MMM-yyyy, HH:mm"));
}

// Tries each form in the program's locale and then in the C locale, so English month names are
// still read after a change of language. The forms cover what timeText() and retroTimeText()
// write; a bare ISO day becomes midnight, and an unreadable text gives an invalid time.
QDateTime Journal::readTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return QDateTime();
    static const char* const kForms[] = {"dd-MMM-yyyy HH:mm:ss", "dd-MMM-yyyy h:mm AP", "dd-MMM-yyyy, HH:mm",
                                         "d-MMM-yyyy HH:mm",     "yyyy-MM-dd HH:mm",    "yyyy-MM-dd HH:mm:ss",
                                         "yyyy-MM-ddTHH:mm:ss",  "d MMM yyyy HH:mm",    "d MMM yyyy"};
    const QLocale locales[] = {QLocale(DateFormat::defaultLocaleId()), QLocale::c()};
    for (const QLocale& locale : locales)
        for (const char* form : kForms) {
            QDateTime d = locale.toDateTime(t, QString::fromLatin1(form));
            if (d.isValid())
                return d;
        }
    const QDate day = QDate::fromString(t, Qt::ISODate);
    return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
}
