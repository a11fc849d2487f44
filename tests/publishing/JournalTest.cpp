// The weather journal: labels, the file, its HTML, and the window.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>

#include "PublishingTestSupport.h"
#include "platform/PropertyList.h"
#include "publishing/Journal.h"
#include "publishing/JournalWindow.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <algorithm>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace {

// The texts carry no zone, so they are read as local time. A malformed one gives an invalid date
// rather than an error.
QDateTime local(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// A clock from 1 July 2024 08:00 that moves `step` minutes at each reading,
// 24-hour times, and a delete question answered with `yes`, its entry noted.
class Desk : public JournalWindowHost
{
public:
    explicit Desk(int step) : step(step) {}
    bool confirmDelete(const QString& entryTime, QWidget*) const override
    {
        // Noted before the answer is given, so a refused deletion can be checked too.
        asked = entryTime;
        return yes;
    }
    // The count goes up after use: the first reading is 08:00 and, with a step of 1, the second is
    // 08:01. A step of 0 stops the clock. Each call counts, including those the window makes for
    // itself.
    QDateTime now() const override { return local("2024-07-01T08:00:00").addSecs(60 * step * readings++); }
    bool twentyFourHour() const override { return true; }

    bool yes = true;
    // Mutable, like the reading count below, because the host's methods are const.
    mutable QString asked;

private:
    const int step;
    mutable int readings = 0;
};

class JournalTest : public PublishingTest
{
protected:
    QString path() const { return work.path() + QStringLiteral("/Journal.xml"); }
    // A journal of `texts`, the first the newest.
    std::shared_ptr<Journal> journalOf(const QStringList& texts)
    {
        auto j = std::make_shared<Journal>(path());
        // newEntry() puts a later entry at index 0, so the texts are added from last to first and
        // texts[i] ends up at index i. Three texts get 30 May, 31 May and 1 June. Nothing is saved
        // here; the entries are still pending when the journal is returned.
        for (qsizetype i = texts.size() - 1; i >= 0; --i) {
            j->newEntry(local("2024-06-01T10:00:00").addDays(-i), true);
            j->setText(0, texts[i]);
        }
        return j;
    }
};

TEST_F(JournalTest, LabelsUseTheCalendarYearAndHoursFromZero)
{
    const struct
    {
        const char* time;
        bool h24;
        const char* label;
    } cases[] = {
        {"2024-12-30T23:59:00", true, "30-Dec-2024 23:59:00"},   // a week-year would say 2025
        {"2024-12-31T00:01:05", true, "31-Dec-2024 00:01:05"},   // not 24:01
        {"2024-12-30T23:59:00", false, "30-Dec-2024 11:59 PM"},
        {"2024-06-16T14:05:00", false, "16-Jun-2024 2:05 PM"},
    };
    // The 24-hour form has seconds, the 12-hour form does not. readTime() further down has to
    // understand both.
    for (const auto& c : cases)
        EXPECT_EQ(Journal::timeText(local(c.time), c.h24), QString::fromLatin1(c.label)) << c.time;
    // An entry added for an earlier time has its own form, with a comma and no seconds.
    EXPECT_EQ(Journal::retroTimeText(local("2024-01-05T07:30:00")), QStringLiteral("05-Jan-2024, 07:30"));
    for (const auto& c : cases)
        EXPECT_EQ(Journal::readTime(QString::fromLatin1(c.label)).date(), local(c.time).date()) << c.label;
}

TEST_F(JournalTest, HtmlIsNewestFirstEscapedAndCounted)
{
    auto j = journalOf({QStringLiteral("newest\nsecond line"), QStringLiteral("<script>alert(1)</script> & <?php x ?>"),
                        QStringLiteral("oldest")});
    j->newEntry(local("2024-07-01T08:00:00"), true);  // never given a text
    const QString all = j->generateHTMLForLocation(0);
    // The pair <BR><B> occurs once per entry, in front of its time, so counting it counts entries.
    // A line break within a text gives a <BR> with no <B> after it.
    EXPECT_EQ(all.count(u"<BR><B>"), 4);
    // The entry without a text still appears, with nothing but the space between its breaks.
    EXPECT_TRUE(all.startsWith(u"<BR><B>01-Jul-2024 08:00:00</B><BR> <BR><BR><BR><B>01-Jun-2024 10:00:00</B><BR>"
                               u"newest<BR>second line <BR><BR>"));
    EXPECT_TRUE(all.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;?php x ?&gt;"));
    EXPECT_FALSE(all.contains(u"<script>"));
    // An unescaped PHP tag would be run by a server that treats the page as PHP.
    EXPECT_FALSE(all.contains(u"<?php"));
    EXPECT_TRUE(all.endsWith(u"oldest <BR><BR>"));
    // The count takes entries from the newest on; 99 exceeds the four present and gives them all,
    // 0 gives an empty text.
    EXPECT_EQ(j->generateHTMLForLocation(0, 2).count(u"<BR><B>"), 2);
    EXPECT_EQ(j->generateHTMLForLocation(0, 99), all);
    EXPECT_EQ(j->generateHTMLForLocation(0, 0), QString());
    EXPECT_EQ(Journal(path()).generateHTMLForLocation(0), QString());  // nothing loaded: empty
}

TEST_F(JournalTest, TheFileKeepsEveryEntryAndTheHtmlSavesPendingEdits)
{
    auto j = journalOf({QStringLiteral("b"), QStringLiteral("a")});
    j->newEntry(local("2024-07-01T08:00:00"), true);
    j->generateHTMLForLocation(0);  // writes the pending entries
    Journal again(path());
    again.load();
    ASSERT_EQ(again.count(), 3);
    // An entry without a text has no journalEntry key in the file and loads as no value, not as an
    // empty text.
    EXPECT_FALSE(again.entries()[0].text.has_value());
    EXPECT_EQ(again.entries()[1].text, QStringLiteral("b"));
    const QVariantList raw = PropertyList::readFile(path()).toList();
    ASSERT_EQ(raw.size(), 3);
    EXPECT_FALSE(raw[0].toMap().contains(QStringLiteral("journalEntry")));
    // The file keeps the order newest first, so index 2 is "a", dated one day before 1 June by
    // journalOf().
    EXPECT_EQ(raw[2].toMap().value(QStringLiteral("journalTime")).toString(), QStringLiteral("31-May-2024 10:00:00"));
}

TEST_F(JournalTest, AnUnreadableFileIsMovedAsideNotOverwritten)
{
    // The first file breaks off and cannot be parsed. The second is a valid property list, but its
    // root is a string and not a list of entries.
    for (const QByteArray& bad : {QByteArray("<plist><array><dict>broken"),
                                  QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>")}) {
        // Removes the copy from the previous round, so the checks below see this round's file.
        QFile::remove(path() + QStringLiteral(".bad"));
        write(path(), bad);
        log.clear();
        Journal j(path());
        j.load();
        EXPECT_EQ(j.count(), 0);
        EXPECT_EQ(read(path() + QStringLiteral(".bad")), bad);
        EXPECT_EQ(logged(QStringLiteral("Journal.xml.bad")), 1);
        // Saving a new entry writes Journal.xml again and must leave the moved copy as it was.
        j.newEntry(local("2024-07-01T08:00:00"), true);
        ASSERT_TRUE(j.save());
        EXPECT_EQ(read(path() + QStringLiteral(".bad")), bad);
    }
    log.clear();
    QFile::remove(path());
    Journal missing(path());
    missing.load();  // a missing file is simply an empty journal
    EXPECT_EQ(missing.count(), 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(JournalTest, EarlierEntriesFindTheirPlace)
{
    Journal j(path());
    j.newEntry(local("2024-03-01T12:00:00"), true);
    j.newEntry(local("2024-05-01T12:00:00"), true);
    // retroEntry() returns the index where the entry went. April lands between May (0) and March,
    // January at the end, and June at 0, which moves April from 1 to 2 for the last check.
    EXPECT_EQ(j.retroEntry(local("2024-04-01T09:00:00")), 1);  // between
    EXPECT_EQ(j.retroEntry(local("2024-01-01T09:00:00")), 3);  // older than all
    EXPECT_EQ(j.retroEntry(local("2024-06-01T09:00:00")), 0);  // newer than all
    EXPECT_EQ(j.entries()[2].time, QStringLiteral("01-Apr-2024, 09:00"));
}

TEST_F(JournalTest, TheWindowEditsDeletesAndWrites)
{
    auto j = journalOf({QStringLiteral("first")});
    auto owned = std::make_unique<Desk>(0);
    // The window takes over the host below, so this reference is kept to change the answer later.
    // It is valid as long as the window lives.
    Desk& desk = *owned;
    JournalWindow w(j, QStringLiteral("Home"), std::move(owned));
    // Typing with no entry open starts one and keeps the text.
    w.editor()->setPlainText(QStringLiteral("typed"));
    ASSERT_EQ(j->count(), 2);
    EXPECT_EQ(j->entries()[0].text, QStringLiteral("typed"));
    EXPECT_EQ(w.browser()->item(0)->text(), QStringLiteral("01-Jul-2024 08:00:00\ntyped"));

    w.editJournal(1);
    EXPECT_EQ(w.editor()->toPlainText(), QStringLiteral("first"));
    desk.yes = false;
    w.deleteEntry();
    EXPECT_EQ(j->count(), 2);
    EXPECT_EQ(desk.asked, QStringLiteral("01-Jun-2024 10:00:00"));
    desk.yes = true;
    w.deleteEntry();
    // -1 means that no entry is open, as is the case right after a deletion.
    EXPECT_EQ(w.currentEntry(), -1);
    EXPECT_EQ(PropertyList::readFile(path()).toList().size(), 1);  // written at once
    EXPECT_FALSE(w.retroDate(QStringLiteral("not a date")));
    EXPECT_TRUE(w.retroDate(QStringLiteral("2024-01-02 03:04")));
    // The "first" entry is gone, so January follows "typed" at index 1.
    EXPECT_EQ(j->entries()[1].time, QStringLiteral("02-Jan-2024, 03:04"));
}

// What a user does: New Entry, type, New Entry, type, pick the first entry in
// the list, Delete. The keys go to whatever has the keyboard focus.
TEST_F(JournalTest, TypingAfterNewEntryFillsThatEntry)
{
    auto j = std::make_shared<Journal>(path());
    // A step of 1 gives the two entries different minutes.
    JournalWindow w(j, QStringLiteral("Home"), std::make_unique<Desk>(1));
    w.show();
    // Without an active window focusWidget() may be null and the key clicks would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QPushButton* newButton = nullptr;
    QPushButton* deleteButton = nullptr;
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("New Entry"))
            newButton = b;
        if (b->text() == QStringLiteral("Delete"))
            deleteButton = b;
    }
    ASSERT_TRUE(newButton && deleteButton);

    QTest::mouseClick(newButton, Qt::LeftButton);
    // No click into the editor comes before this: New Entry itself has to move the focus there, or
    // the keys would go elsewhere and the entry would stay empty.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Frost until ten"));
    QTest::mouseClick(newButton, Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Thunder at four"));
    ASSERT_EQ(j->count(), 2);
    EXPECT_EQ(j->entries()[0].text, QStringLiteral("Thunder at four"));
    EXPECT_EQ(j->entries()[1].text, QStringLiteral("Frost until ten"));

    // Choosing the older entry shows its own text and lets Delete remove it.
    const QRect older = w.browser()->visualItemRect(w.browser()->item(1));
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list widget.
    QTest::mouseClick(w.browser()->viewport(), Qt::LeftButton, {}, older.center());
    EXPECT_EQ(w.editor()->toPlainText(), QStringLiteral("Frost until ten"));
    ASSERT_TRUE(deleteButton->isEnabled());
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    ASSERT_EQ(j->count(), 1);
    EXPECT_EQ(j->entries()[0].text, QStringLiteral("Thunder at four"));
    // Deleting leaves no entry open, so the button has nothing to act on even though one entry
    // remains.
    EXPECT_FALSE(deleteButton->isEnabled());
}

// Entries of one minute read apart in the list: by their first words, and
// by a number while they have no text.
TEST_F(JournalTest, EntriesOfOneMinuteAreToldApartInTheList)
{
    auto j = std::make_shared<Journal>(path());
    JournalWindow w(j, QStringLiteral("Home"), std::make_unique<Desk>(0));
    w.newEntry();
    w.newEntry();
    w.newEntry();
    // Numbers follow age: the oldest of the three is (1) and the newest, at the top, is (3).
    EXPECT_EQ(w.browser()->item(0)->text(), QStringLiteral("01-Jul-2024 08:00:00 (3)"));
    EXPECT_EQ(w.browser()->item(2)->text(), QStringLiteral("01-Jul-2024 08:00:00 (1)"));
    // Goes into the newest entry, which the last newEntry() left open. The label skips the blank
    // line, reduces runs of spaces to one, cuts at a word with an ellipsis and leaves out the
    // second line.
    w.editor()->setPlainText(QStringLiteral("\n  Hail   at noon, the size of peas, for nearly ten minutes\nthen sun"));
    w.editJournal(1);
    w.editor()->setPlainText(QStringLiteral("Wind dropped"));
    EXPECT_EQ(w.browser()->item(0)->text(), QStringLiteral("01-Jul-2024 08:00:00\nHail at noon, the size of\u2026"));
    EXPECT_EQ(w.browser()->item(1)->text(), QStringLiteral("01-Jul-2024 08:00:00\nWind dropped"));
    // The other two now have words, so this one is unique without a number.
    EXPECT_EQ(w.browser()->item(2)->text(), QStringLiteral("01-Jul-2024 08:00:00"));
    const QStringList labels = JournalWindow::entryLabels(j->entries());
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), 3);
}

TEST(Screenshots, JournalWindow)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    QTemporaryDir dir;
    auto j = std::make_shared<Journal>(dir.path() + QStringLiteral("/Journal.xml"));
    const char* texts[] = {"Clear and cold; frost on the lawn until ten.",
                           "Thunder in the afternoon, 12 mm in twenty minutes.\nThe gauge overflowed the funnel.",
                           "Hail after the thunder."};
    // The last two in the same minute.
    for (int i = 0; i < 3; ++i) {
        // std::min(i, 1) gives 1 May 08:15 for the first text and 8 May 09:15 for the other two.
        // The last text added is at the top of the list.
        j->newEntry(QDateTime(QDate(2024, 5, 1 + 7 * std::min(i, 1)), QTime(8 + std::min(i, 1), 15)), true);
        j->setText(0, QString::fromLatin1(texts[i]));
    }
    JournalWindow w(j, QStringLiteral("Hilltop Station"));
    w.editJournal(0);
    EXPECT_FALSE(Screenshots::saveWidget(w, QStringLiteral("journal")).isEmpty());
}

} // namespace
