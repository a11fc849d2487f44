#pragma once
// The weather journal: the station owner's dated diary entries, newest first,
// kept whole in "Journal.xml" (a property list: an array of dictionaries with
// `journalTime` and `journalEntry`) in the location folder, and published as
// HTML by the journal tags, the simple web site and the remote service.
//
// Every member is safe on any thread: the window edits it on the main thread
// while the page thread and the remote service read its HTML.
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVector>

#include <optional>

class Journal
{
public:
    struct Entry
    {
        QString time;                // the label, as text
        std::optional<QString> text; // none until its text is first stored
    };

    explicit Journal(QString path);

    const QString& path() const { return m_path; }

    // Reads the file. A missing file is an empty journal; a file that cannot
    // be read is moved aside to "<path>.bad" (logged) and the journal starts
    // empty, so the next save does not overwrite the diary.
    void load();
    // Writes the whole list atomically when something changed since the last
    // write (`force`: in any case). False when the write failed.
    bool save(bool force = false);

    int count() const;
    QVector<Entry> entries() const;

    // A new entry labelled with `now` at the top; returns its position (0).
    int newEntry(const QDateTime& now, bool twentyFourHour);
    // An entry for an earlier (or later) date, placed before the first entry
    // whose time is earlier; returns its position.
    int retroEntry(const QDateTime& when);
    // Stores the text of the entry at `index` (marks the journal changed).
    void setText(int index, const QString& text);
    void remove(int index);

    // HTML of the first `count` entries (all when negative), newest first.
    // Pending edits are saved first. `location` is accepted for the callers;
    // the journal is that of the store's location folder.
    QString generateHTMLForLocation(int location, int count = -1);

    // The label of an entry made at `time`.
    static QString timeText(const QDateTime& time, bool twentyFourHour);
    static QString retroTimeText(const QDateTime& time);
    // A label (or a typed date) read back as a time; invalid when unreadable.
    static QDateTime readTime(const QString& text);

private:
    mutable QMutex m_lock;
    const QString m_path;
    QVector<Entry> m_entries;
    bool m_changed = false;
};
