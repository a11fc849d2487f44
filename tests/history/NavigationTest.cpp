// History navigation: the six buttons, the calendar and a typed date move the
// cursor by their steps and stop at both ends of the stored data.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QPushButton>

#include "history/GraphControl.h"
#include "history/SkyloomControlPanel.h"
#include "platform/Defaults.h"
#include "support/FreshSettingsTest.h"

namespace {

const QDateTime kNow(QDate(2026, 1, 1), QTime(10, 0));

// The fixture is the position's host: a store of `oldest` minutes up to
// kNow, and the buttons and calendar it was told of.
class NavigationTest : public FreshSettingsTest, public GraphControl::Host
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        wire();
    }
    void wire() { control.set_controller(this); }

    int64_t oldestIndex() const override { return oldest; }
    QDateTime lastSampleDate() const override { return kNow; }
    // Minutes back from now; a date after now gives a negative index.
    std::optional<int64_t> indexFromDate(const QDateTime& d) const override { return d.secsTo(kNow) / 60; }
    void changeBackButtonsStatus(bool on) override { backEnabled = on; }
    void changeFwdButtonsStatus(bool on) override { fwdEnabled = on; }
    void updateDateOfLastSample() override { ++calendarUpdates; }

    void setScale(const QVariant& days)
    {
        Defaults::sharedInstance().setObject(days, QStringLiteral("Scale"));
        control.set_display_length();
    }

    GraphControl control;
    int64_t oldest = 4999;
    bool backEnabled = false, fwdEnabled = false;
    int calendarUpdates = 0;
};

} // namespace

TEST_F(NavigationTest, ButtonsMoveByTheirStepsAndStopAtTheEnds)
{
    struct Case
    {
        const char* what;
        QVariant scale;
        int64_t oldest;
        std::vector<int> earlier;  // presses before the one checked
        int tag;
        bool control;
        int64_t index;
        bool back, fwd;
    };
    const Case cases[] = {
        {"one day: the big step is twice 10", 1, 4999, {}, 2, false, 20, true, true},
        {"with Control, ten times", 1, 4999, {}, 2, true, 200, true, true},
        {"one minute with Control", 1, 4999, {}, 1, true, 10, true, true},
        {"back one minute", 1, 4999, {}, 1, false, 1, true, true},
        {"fifty days", 50, 99999, {}, 2, false, 480, true, true},
        {"forward at the newest stays there", 1, 4999, {}, 4, false, 0, true, false},
        {"forward a step past now stops at now", 1, 4999, {1, 1, 1}, 5, false, 0, true, false},
        // The oldest button puts the oldest minute at the left edge of a one-day span.
        {"oldest as the first press", 1, 4999, {}, 3, false, 4999 - 1439, true, true},
        {"oldest after a step", 1, 4999, {1}, 3, false, 4999 - 1439, true, true},
        {"oldest with less than a span stored is now", 1, 1000, {2}, 3, false, 0, true, false},
        {"back past the oldest stops at it", 1, 150, {2, 2, 2, 2, 2, 2, 2}, 2, false, 150, false, true},
        {"back past the oldest with Control", 50, 300, {}, 2, true, 300, false, true},
        {"newest from anywhere", 1, 4999, {2, 2}, 6, false, 0, true, false},
        {"nothing stored: every move ends at 0", 1, 0, {1}, 3, false, 0, true, false},
        {"nothing stored, back a step", 1, 0, {}, 2, false, 0, true, false},
        {"a zero span counts as one day", 0, 4999, {}, 2, false, 20, true, true},
        {"a negative span counts as one day", -7, 4999, {}, 2, false, 20, true, true},
        {"a huge span counts as fifty days", "100000000000", 99999, {}, 2, false, 480, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control = GraphControl();
        wire();
        oldest = c.oldest;
        setScale(c.scale);
        for (int tag : c.earlier)
            control.do_scroll(tag, false);
        const int updates = calendarUpdates;
        control.do_scroll(c.tag, c.control);
        EXPECT_EQ(control.getScrollIndex(), c.index);
        EXPECT_EQ(backEnabled, c.back);
        EXPECT_EQ(fwdEnabled, c.fwd);
        EXPECT_EQ(calendarUpdates, updates + 1);
    }
}

// A store whose oldest month starts before the first reading: the oldest
// button opens on the first minute that holds one, not on the empty days.
TEST_F(NavigationTest, OldestButtonOpensOnTheFirstMinuteHoldingData)
{
    class Host : public GraphControl::Host
    {
    public:
        int64_t oldestIndex() const override { return 199999; }
        std::optional<int64_t> firstHeldIndex() const override { return 160000; }
    } host;
    control.set_controller(&host);
    for (int days : {1, 50}) {
        setScale(days);
        control.do_scroll(GraphControl::Oldest, false);
        // The left edge of the span (display length minutes before the
        // scroll index) is the first held minute.
        EXPECT_EQ(control.getScrollIndex() + control.get_display_length(), 160000) << days;
    }
}

TEST(GraphControlStep, StepOfEachSpan)
{
    const std::pair<int64_t, int64_t> cases[] = {
        {299, 1}, {300, 10}, {1439, 10}, {10079, 40}, {20159, 70}, {40319, 140}, {71999, 240}, {30000, 110},
    };
    for (const auto& [span, step] : cases)
        EXPECT_EQ(GraphControl::drawStepFor(span), step) << span;
}

TEST_F(NavigationTest, ATypedDateMovesToItsMinuteWithinTheStoredData)
{
    const std::pair<const char*, int64_t> cases[] = {
        {"2026-01-01 09:00", 60},
        {"1 Jan 2026 08:30", 90},
        {"31 December 2025 10:00", 1440},
        {"yesterday 10:00", -1},           // depends on today; checked for a move only
        {"2025-12-31", 1440 + 600},
        {"29 Dec 2025 12:00", 4200},
        {"1999-01-01 00:00", 4999},        // before the oldest minute: the oldest
        {"2030-06-01 12:00", 0},           // after now: the newest
    };
    for (const auto& [text, index] : cases) {
        control.setScrollIndex(17);
        EXPECT_TRUE(control.viewDate(QString::fromLatin1(text))) << text;
        if (index >= 0)
            EXPECT_EQ(control.getScrollIndex(), index) << text;
        else
            EXPECT_NE(control.getScrollIndex(), 17) << text;
    }
    for (const char* junk : {"", "not a date", "2026-13-45 99:99", "yesterday 25:00"}) {
        control.setScrollIndex(17);
        EXPECT_FALSE(control.viewDate(QString::fromLatin1(junk))) << junk;
        EXPECT_EQ(control.getScrollIndex(), 17) << junk;
    }
    EXPECT_FALSE(control.viewDate(QString(5000, u'1')));
}

TEST_F(NavigationTest, ThePanelsButtonsAndCalendarDriveTheCursor)
{
    class Actions : public SkyloomControlPanel::Actions
    {
    public:
        explicit Actions(GraphControl& control) : control(control) {}
        void scrollAction(int tag, bool ctrl) override { control.do_scroll(tag, ctrl); }
        void dateAction(const QDateTime& d) override { control.viewDate(d.toString(QStringLiteral("yyyy-MM-dd HH:mm"))); }

    private:
        GraphControl& control;
    } actions(control);
    SkyloomControlPanel panel;
    panel.setMyController(&actions, QString());

    const std::pair<int, int64_t> presses[] = {{2, 20}, {1, 21}, {5, 1}, {4, 0}, {3, 3560}, {2, 3580}, {6, 0}};
    for (const auto& [tag, index] : presses) {
        panel.historyButton(tag)->setEnabled(true);
        panel.historyButton(tag)->click();
        EXPECT_EQ(control.getScrollIndex(), index) << "tag " << tag;
    }

    // A date chosen in the calendar, seconds dropped.
    panel.calendarOutlet()->setDateTime(QDateTime(QDate(2026, 1, 1), QTime(7, 15, 42)));
    Q_EMIT panel.calendarOutlet()->editingFinished();
    EXPECT_EQ(control.getScrollIndex(), 165);
}

TEST_F(NavigationTest, PanelButtonsFollowTheirStatus)
{
    SkyloomControlPanel panel;
    panel.changeBackButtonsStatus(false);
    panel.changeFwdButtonsStatus(true);
    for (int tag = 1; tag <= 6; ++tag)
        EXPECT_EQ(panel.historyButton(tag)->isEnabled(), tag >= 4) << tag;
}
