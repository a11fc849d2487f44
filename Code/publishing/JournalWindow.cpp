/*
 * Edits the shared journal through one list and one text editor, with theEntry as the link between
 * them: it is both the list row and the position in the Journal, and -1 while no entry is open.
 * Opening an entry saves pending edits, loads its text and selects its row; typing then flows back
 * through textDidChange into the Journal and refreshes the labels. Two flags keep changes made by
 * the program from looking like the user's: m_settingText for the editor, m_refreshing for the
 * list. Adding or removing an entry shifts positions, so theEntry is set again before the list is
 * refilled.
 */
#include "publishing/JournalWindow.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

#include <QCloseEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Answers true for the Yes button alone. Enter presses Yes, the default button, while Escape
// counts as No because that is the one button with the No role.
bool JournalWindowHost::confirmDelete(const QString& time, QWidget* window) const
{
    QMessageBox box(QMessageBox::Critical, Strings::get(QStringLiteral("Delete Journal Entry Check")),
                    Strings::fill(Strings::get(QStringLiteral("Sure you want to delete the journal entry for "
                                                              "'%@'?")),
                                  {time}),
                    QMessageBox::NoButton, window);
    QPushButton* yes = box.addButton(Strings::get(QStringLiteral("Yes")), QMessageBox::YesRole);
    box.addButton(Strings::get(QStringLiteral("No")), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

QDateTime JournalWindowHost::now() const { return Clock::current().nowAsDate(); }

bool JournalWindowHost::twentyFourHour() const
{
    // Menu value 1 selects the 24-hour form; every other value answers false.
    return Settings::timeUnitsMenu.get() == 1;
}

// Builds the widgets, connects them, then fills the list with no entry open. A null host is
// replaced here, so the other methods use m_host without a check.
JournalWindow::JournalWindow(std::shared_ptr<Journal> journal, const QString& locationName,
                             std::unique_ptr<JournalWindowHost> host, QWidget* parent)
    : QWidget(parent), m_journal(std::move(journal)), m_host(host ? std::move(host) : std::make_unique<JournalWindowHost>())
{
    setWindowTitle(Strings::get(QStringLiteral("Weather Journal")));
    setObjectName(QStringLiteral("SkyloomJournal"));
    journalTitle = new QLabel(Strings::fill(Strings::get(QStringLiteral("Journal For %@")), {locationName}));
    QFont heading = journalTitle->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    journalTitle->setFont(heading);

    entryBrowser = new QListWidget;
    entryBrowser->setMinimumWidth(200);
    journalText = new QPlainTextEdit;
    newEntryButton = new QPushButton(Strings::get(QStringLiteral("New Entry")));
    retroEntryButton = new QPushButton(Strings::get(QStringLiteral("Earlier Entry...")));
    deleteButton = new QPushButton(Strings::get(QStringLiteral("Delete")));
    showEntryButton = new QPushButton(Strings::get(QStringLiteral("Show in Graphs")));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newEntryButton);
    buttons->addWidget(retroEntryButton);
    buttons->addStretch();
    buttons->addWidget(showEntryButton);
    buttons->addWidget(deleteButton);
    auto* panes = new QHBoxLayout;
    panes->addWidget(entryBrowser, 2);
    panes->addWidget(journalText, 5);
    // The widgets were made without a parent; this layout makes them children of the window, which
    // then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(journalTitle);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);
    resize(720, 460);

    connect(newEntryButton, &QPushButton::clicked, this, &JournalWindow::newEntry);
    connect(retroEntryButton, &QPushButton::clicked, this, &JournalWindow::retroEntry);
    connect(deleteButton, &QPushButton::clicked, this, &JournalWindow::deleteEntry);
    connect(showEntryButton, &QPushButton::clicked, this, &JournalWindow::showEntry);
    connect(entryBrowser, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { editJournal(entryBrowser->row(item)); });
    // Choosing an entry in the list opens it, so the editor always shows the
    // text of the entry that is selected, and Delete acts on that entry.
    connect(entryBrowser, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the list reports row -1, and editJournal sets theEntry before it selects the
        // row, so neither is taken for a choice of the user.
        if (!m_refreshing && row >= 0 && row != theEntry)
            editJournal(row);
    });
    connect(journalText, &QPlainTextEdit::textChanged, this, &JournalWindow::textDidChange);

    enableEntryButtons(false);
    kickBrowser();
}

void JournalWindow::enableEntryButtons(bool on)
{
    deleteButton->setEnabled(on);
    showEntryButton->setEnabled(on);
}

QStringList JournalWindow::entryLabels(const QVector<Journal::Entry>& entries)
{
    // An entry's time, then the first words of its text on a line of their
    // own: entries made in the same minute read apart. Entries still alike (no text yet) are numbered
    // from the oldest.
    constexpr qsizetype kWords = 30;
    QStringList out;
    out.reserve(entries.size());
    for (const Journal::Entry& e : entries) {
        QString first;
        // Leading blank lines are passed over, and simplified() folds runs of blanks so that they
        // do not use up the 30 characters.
        for (const QString& line : e.text.value_or(QString()).split(QLatin1Char('\n'))) {
            first = line.simplified();
            if (!first.isEmpty())
                break;
        }
        if (first.size() > kWords) {
            // The cut falls on the last space at or before position 30 if it lies past 15. "Heavy
            // thunderstorm with large hail today" has one at 29 and becomes "Heavy thunderstorm
            // with large" and an ellipsis; without such a space the text is cut at 30 characters,
            // even inside a word.
            const qsizetype space = first.lastIndexOf(QLatin1Char(' '), kWords);
            first = first.left(space > kWords / 2 ? space : kWords) + QChar(0x2026);
        }
        out << (first.isEmpty() ? e.time : e.time + QLatin1Char('\n') + first);
    }
    // Counting ends before any label is changed, so each is looked up in its unnumbered form. With
    // three alike at rows 0, 1 and 2, the walk from the end gives row 2 " (1)", row 1 " (2)" and
    // row 0 " (3)".
    QHash<QString, int> count, seen;
    for (const QString& label : out)
        ++count[label];
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (count.value(out[i]) < 2)
            continue;
        const int n = ++seen[out[i]];
        out[i] += QStringLiteral(" (%1)").arg(n);
    }
    return out;
}

// Refills the list from the Journal and selects theEntry again. The editor is left alone, which
// lets textDidChange call this in the middle of typing.
void JournalWindow::kickBrowser()
{
    m_refreshing = true;
    entryBrowser->clear();
    entryBrowser->addItems(entryLabels(m_journal->entries()));
    if (theEntry >= 0)
        entryBrowser->setCurrentRow(theEntry);
    m_refreshing = false;
    enableEntryButtons(theEntry >= 0);
}

// Shared end of newEntry and retroDate, called once theEntry is the new position. The emptied
// editor is not stored, so the entry stays without text until the user types.
void JournalWindow::editNewEntry()
{
    setEditorText(QString());
    kickBrowser();
    // The cursor goes into the new entry's text: typing must not land on the
    // button (a space would press it again).
    journalText->setFocus(Qt::OtherFocusReason);
}

// setPlainText emits textChanged just as typing does. Without the flag, loading a text would store
// it again, and emptying the editor after a delete, with theEntry at -1, would start a new entry.
void JournalWindow::setEditorText(const QString& text)
{
    m_settingText = true;
    journalText->setPlainText(text);
    m_settingText = false;
}

void JournalWindow::newEntry()
{
    m_journal->save();
    theEntry = m_journal->newEntry(m_host->now(), m_host->twentyFourHour());
    editNewEntry();
}

void JournalWindow::textDidChange()
{
    if (m_settingText)
        return;
    if (theEntry < 0) {
        // Typing with no entry open starts one now, keeping what was typed.
        theEntry = m_journal->newEntry(m_host->now(), m_host->twentyFourHour());
        kickBrowser();
    }
    // Stored first, so the labels below are made from the new text.
    m_journal->setText(theEntry, journalText->toPlainText());
    // One edit can change several labels, because entries that were alike lose or gain their
    // numbers, so all are compared. They are changed in place, which keeps the selection; if the
    // list and the Journal differ in length, labels and rows cannot be paired and the list stays
    // as it is.
    const QStringList labels = entryLabels(m_journal->entries());
    if (labels.size() == entryBrowser->count())
        for (int i = 0; i < entryBrowser->count(); ++i)
            if (entryBrowser->item(i)->text() != labels[i])
                entryBrowser->item(i)->setText(labels[i]);
}

void JournalWindow::retroEntry()
{
    bool ok = false;
    const QString typed = QInputDialog::getText(this, Strings::get(QStringLiteral("Earlier Entry")),
                                                Strings::get(QStringLiteral("Date and time of the entry "
                                                                            "(yyyy-mm-dd hh:mm):")),
                                                QLineEdit::Normal, QString(), &ok);
    if (ok)
        retroDate(typed);
}

// The date is checked before anything is saved or changed, so an unreadable one leaves the
// journal, the editor and the open entry as they were.
bool JournalWindow::retroDate(const QString& typed)
{
    const QDateTime when = Journal::readTime(typed);
    if (!when.isValid())
        return false;
    m_journal->save();
    theEntry = m_journal->retroEntry(when);
    editNewEntry();
    return true;
}

void JournalWindow::deleteEntry()
{
    if (theEntry < 0)
        return;
    // The Journal is shared, so the position is checked against its present entries before use.
    const QVector<Journal::Entry> entries = m_journal->entries();
    if (theEntry >= entries.size())
        return;
    if (!m_host->confirmDelete(entries[theEntry].time, this))
        return;
    m_journal->remove(theEntry);
    m_journal->save();
    // Reset before the refill: the next entry has moved into this position and would be selected
    // beside an empty editor.
    theEntry = -1;
    setEditorText(QString());
    kickBrowser();
    enableEntryButtons(false);
}

// Hands the host the entry's label as text, not as a date; the default host ignores it.
void JournalWindow::showEntry()
{
    const QVector<Journal::Entry> entries = m_journal->entries();
    if (theEntry >= 0 && theEntry < entries.size())
        m_host->viewDate(entries[theEntry].time);
}

// Serves a choice in the list, a double click and a direct call alike. A row out of range is
// ignored and the open entry stays.
void JournalWindow::editJournal(int row)
{
    const QVector<Journal::Entry> entries = m_journal->entries();
    if (row < 0 || row >= entries.size())
        return;
    m_journal->save();
    theEntry = row;
    setEditorText(entries[row].text.value_or(QString()));
    m_refreshing = true;
    entryBrowser->setCurrentRow(row);
    m_refreshing = false;
    enableEntryButtons(true);
}

void JournalWindow::closeEvent(QCloseEvent* event)
{
    Settings::JournalWinOpen.setStored(QStringLiteral("NO"));
    m_journal->save();
    QWidget::closeEvent(event);
}
