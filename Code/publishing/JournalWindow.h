#pragma once
// The journal window: the entries newest first, the editor of the current
// entry, and buttons to add an entry now or for an earlier date, delete one
// and show its day in the history graphs. Every change of the editor's text
// goes straight into the Journal, which the autosave and the web pages write.
#include <QWidget>

#include <functional>
#include <memory>

#include "publishing/Journal.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// What the window asks outside itself. The default bodies: a Yes/No alert,
// no history graphs, the program's clock and the time units setting.
class JournalWindowHost
{
public:
    virtual ~JournalWindowHost() = default;
    // Asks before an entry is deleted; `window` is the alert's parent.
    virtual bool confirmDelete(const QString& entryTime, QWidget* window) const;
    // Scrolls the history graphs to the day of an entry's time text.
    virtual void viewDate(const QString& entryTime) const { Q_UNUSED(entryTime); }
    // The clock of new entries and its form.
    virtual QDateTime now() const;
    virtual bool twentyFourHour() const;
};

class JournalWindow : public QWidget
{
    Q_OBJECT
public:
    // Owns `host` (null: the default host).
    JournalWindow(std::shared_ptr<Journal> journal, const QString& locationName,
                  std::unique_ptr<JournalWindowHost> host = nullptr, QWidget* parent = nullptr);

    // The buttons and the date sheet.
    void newEntry();
    void retroEntry();                     // asks for the date
    bool retroDate(const QString& typed);  // false when the text is no date
    void deleteEntry();
    void showEntry();
    void editJournal(int row);  // opens an entry (double click)

    // The list's text of each entry: its time and its first words.
    static QStringList entryLabels(const QVector<Journal::Entry>& entries);

    int currentEntry() const { return theEntry; }
    QPlainTextEdit* editor() const { return journalText; }
    QListWidget* browser() const { return entryBrowser; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void textDidChange();
    void kickBrowser();
    void setEditorText(const QString& text);
    void editNewEntry();   // empties the editor for a just-made entry
    void enableEntryButtons(bool on);

    std::shared_ptr<Journal> m_journal;
    std::unique_ptr<JournalWindowHost> m_host;
    QLabel* journalTitle = nullptr;
    QListWidget* entryBrowser = nullptr;
    QPlainTextEdit* journalText = nullptr;
    QPushButton* newEntryButton = nullptr;
    QPushButton* retroEntryButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* showEntryButton = nullptr;
    int theEntry = -1;
    bool m_settingText = false;
    bool m_refreshing = false;  // the list is being refilled: no selection follows
};
