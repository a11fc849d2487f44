// The statistics query sheet: its controls become the query, and the answer
// is shown as one sentence.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "stats/QueryDialog.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>

#include <cmath>

namespace {

// Sample index k is k minutes before "now" (14 March 2026 09:30).
class QueryDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The zone is fixed before any date is built, because the QDateTime values in these tests
        // are local times.
        TestEnvironment::setTimeZone("Europe/London");
        // Twenty seconds past the minute, so that minute rounding is exercised: a sheet date of
        // 09:30 lies 20 seconds back and must still be index 0.
        clock.set(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 20)).toSecsSinceEpoch());
        Clock::setCurrent(&clock);
        dialog = std::make_unique<QueryDialog>(host);
    }
    void TearDown() override
    {
        // The dialog goes first, while the clock it was used with is still current. The clock
        // pointer is then cleared because it points at a member that dies with the fixture.
        dialog.reset();
        Clock::setCurrent(nullptr);
    }
    QDateTime now() const { return QDateTime::fromSecsSinceEpoch(qint64(clock.now())); }

    FakeClock clock;
    // Sample index k is k minutes before now; every query is kept and answered alike.
    struct Host final : QueryDialogHost
    {
        explicit Host(const QueryDialogTest& test) : test(test) {}
        QDateTime dateFromIndex(int64_t index) const override { return test.now().addSecs(-60 * index); }
        int64_t indexFromDate(const QDateTime& d) const override
        {
            // Rounding down drops the seconds of now: 12:00 on 13 March is 77420 seconds back,
            // 1290.33 minutes, so index 1290. A date after now gives a negative index.
            return int64_t(std::floor(d.secsTo(test.now()) / 60.0));
        }
        QString answer(const StatsQuery& q) const override
        {
            // The method is const, hence the mutable list. Each call appends, so the size of the
            // list tells how often the dialog asked.
            asked.append(q);
            return QStringLiteral("The answer.");
        }
        const QueryDialogTest& test;
        mutable QList<StatsQuery> asked;
    } host{*this};
    // Declared after host, because members are initialised in order and this reference binds to a
    // list inside it.
    QList<StatsQuery>& asked = host.asked;
    std::unique_ptr<QueryDialog> dialog;
};

} // namespace

TEST_F(QueryDialogTest, UntouchedSheetAsksForTheHighestTemperatureOfTheLastDay)
{
    dialog->find();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].query_type, 1);
    EXPECT_EQ(asked[0].data_selector, 1);
    EXPECT_EQ(asked[0].location, 0);
    // 1440 minutes is one day; the older end of the period has the larger index.
    EXPECT_EQ(asked[0].older_index, 1440);
    EXPECT_EQ(asked[0].newer_index, 0);
    EXPECT_EQ(dialog->resultsTextField()->toPlainText(), QStringLiteral("The answer."));
    EXPECT_EQ(dialog->resultsTextField()->document()->defaultFont().pointSize(), 12);
}

TEST_F(QueryDialogTest, TabsAndMenusBecomeTheQuery)
{
    struct Case
    {
        int tab, item;
        int64_t type, selector;
    };
    // The type is the tab plus one. The selector does not simply follow the item: item 4 gives 7
    // and item 5 gives 6, so the two must not be swapped.
    const Case cases[] = {
        {0, 0, 1, 1}, {0, 2, 1, 4}, {1, 1, 2, 2}, {1, 3, 2, 5}, {2, 4, 3, 7}, {2, 5, 3, 6},
        // The total tab asks for the rain total whatever a menu shows.
        {3, 2, 4, 7},
    };
    for (const Case& c : cases) {
        asked.clear();
        dialog->tabs()->setCurrentIndex(c.tab);
        // All three menus take the item, so a row needs no column for the menu that belongs to its
        // tab. In the last row they show item 2, which would be selector 4 on the maximum tab, yet
        // 7 is expected.
        for (QComboBox* menu : {dialog->maximumMenu(), dialog->minimumMenu(), dialog->averageMenu()})
            menu->setCurrentIndex(c.item);
        dialog->find();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].query_type, c.type) << c.tab << "/" << c.item;
        EXPECT_EQ(asked[0].data_selector, c.selector) << c.tab << "/" << c.item;
    }
    EXPECT_EQ(QueryDialog::selectorOfItem(8), 9);
}

TEST_F(QueryDialogTest, PeriodMenuSetsBothDatesOrLetsTheUserTypeThem)
{
    // Items 0 to 3 are fixed periods ending now, and the start field is locked for them. Item 4
    // opens both fields for typing.
    for (int item = 0; item <= 3; ++item) {
        dialog->dateMenuAction(item);
        EXPECT_FALSE(dialog->fromDate()->isEnabled());
        EXPECT_EQ(dialog->toDate()->text(), QueryDialog::dateText(now()));
        EXPECT_EQ(dialog->fromDate()->text(), QueryDialog::dateText(now().addSecs(-60 * QueryDialog::kPeriodStart[item])));
        EXPECT_EQ(dialog->fromIndex(), QueryDialog::kPeriodStart[item]);
        EXPECT_EQ(dialog->toIndex(), 0);
    }
    // The loop ended on item 3, so this is its start: 525600 minutes, or 365 days, before now. The
    // literal also pins the shown form, time first and then month/day/year.
    EXPECT_EQ(dialog->fromDate()->text(), QStringLiteral("09:30 03/14/25"));
    dialog->dateMenuAction(4);
    EXPECT_TRUE(dialog->fromDate()->isEnabled());
    EXPECT_TRUE(dialog->toDate()->isEnabled());
}

TEST_F(QueryDialogTest, TypedDatesAreReadAtFindAndTheWrongOrderIsRefused)
{
    dialog->dateMenuAction(4);
    // The two fields use different notations on purpose; both have to be understood. From 12:00 to
    // 09:30 the next day is 21 h 30 min, and from 06:00 it is 3 h 30 min.
    dialog->fromDate()->setText(QStringLiteral("12:00 03/13/26"));
    dialog->toDate()->setText(QStringLiteral("2026-03-14 06:00"));
    dialog->find();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].older_index, 21 * 60 + 30);
    EXPECT_EQ(asked[0].newer_index, 3 * 60 + 30);

    // Start after end, and start equal to end: no query.
    for (const char* from : {"08:00 03/14/26", "06:00 03/14/26"}) {
        // The end still stands at 06:00 from the query above, so only the start changes here.
        asked.clear();
        dialog->fromDate()->setText(QString::fromLatin1(from));
        dialog->find();
        EXPECT_TRUE(asked.isEmpty()) << from;
        EXPECT_EQ(dialog->resultsTextField()->toPlainText(), QStringLiteral("Invalid query (date order).")) << from;
        // A refused query leaves the typed start in place for the user to correct.
        EXPECT_EQ(dialog->fromDate()->text(), QString::fromLatin1(from));
    }
}

TEST_F(QueryDialogTest, TextThatIsNoDateBecomesNow)
{
    dialog->dateMenuAction(4);
    dialog->toDate()->setText(QStringLiteral("next blue moon; rm -rf /"));
    dialog->find();
    // The field itself is rewritten too, so the user sees which time was used.
    EXPECT_EQ(dialog->toDate()->text(), QueryDialog::dateText(now()));
    EXPECT_EQ(dialog->toIndex(), 0);
}

TEST(QueryDialogDates, ShownDatesReadBackToTheSameMinute)
{
    TestEnvironment::setTimeZone("Europe/London");
    // No seconds here, as the shown text stops at the minute. 1999 checks that a two-digit year
    // finds its century, and on 25 October 2026 the clocks go back, so 01:15 happens twice in
    // London.
    for (const QDateTime& d : {QDateTime(QDate(2026, 3, 14), QTime(9, 30)), QDateTime(QDate(1999, 12, 31), QTime(23, 59)),
                               QDateTime(QDate(2026, 10, 25), QTime(1, 15))}) {
        const QString shown = QueryDialog::dateText(d);
        EXPECT_EQ(QueryDialog::parseDate(shown), d) << shown.toStdString();
    }
    // Neither an impossible month nor an overlong run of digits may yield a date.
    EXPECT_FALSE(QueryDialog::parseDate(QStringLiteral("31/31/31")).isValid());
    EXPECT_FALSE(QueryDialog::parseDate(QString(5000, QLatin1Char('1'))).isValid());
}
