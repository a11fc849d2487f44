// The rule editor and tester offscreen, over a rules controller with a fake
// station and the rule engine's counters.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "AlertsTestSupport.h"
#include "alerts/RuleEditor.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/TestRuleController.h"
#include "alerts/customAlert.h"
#include "platform/Paths.h"
#include "station/ChannelInterface.h"
#include "platform/PropertyList.h"
#include "support/Screenshots.h"
#include "weather/UnitsLabels.h"

using namespace alertstest;

namespace {

// Drives the real editor and tester windows by object name, with a real rules controller and rule
// engine behind them and fakes for the live data and the hosts. A test fills in the editor,
// presses OK or Test through the matching method, and then compares the controller's rule list,
// the saved file, the engine's counters and the host's counts. SetUp wires the objects to one
// another in a fixed order, and TearDown takes the windows down before the controller they refer
// to. The screenshot tests at the end reuse the same fixture with the program's own units.
class RuleEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied before the controller is initialised, so that nothing saved by an earlier test
        // is there for it; the tests compare whole rule lists.
        QDir(Paths::dataFolder()).removeRecursively();
        engine.setLiveData(&live);
        // Engine and controller need each other: the host gets the engine before the controller is
        // built on it, and the engine gets the controller once that is initialised.
        rulesHost.engine = &engine;
        rules = std::make_unique<SkyloomRulesController>(rulesHost);
        rules->initWithController();
        engine.setRulesController(rules.get());
        editor = std::make_unique<RuleEditor>(*rules, host);
        tester = std::make_unique<TestRuleController>(*rules, host);
        editor->setTester(tester.get());
    }
    void TearDown() override
    {
        // The editor goes first because it was given a plain pointer to the tester. Left to the
        // members' reverse order of destruction, the tester would go before it.
        editor.reset();
        tester.reset();
    }

    // Looks a child up by both type and object name. A failed lookup is reported with the name and
    // gives null; the ASSERT macros cannot be used here, as they need a function returning void.
    template <typename T>
    T* w(QWidget* window, const char* name)
    {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QComboBox* menu(const char* name) { return w<QComboBox>(editor.get(), name); }
    QLineEdit* field(const char* name) { return w<QLineEdit>(editor.get(), name); }
    // Chooses a menu item as the user does.
    void choose(const char* name, int index)
    {
        QComboBox* box = menu(name);
        box->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the editor's
        // handler is called directly.
        editor->ruleAction(box);
    }
    // Each rule gets the same condition, current conditions containing "storm", whatever its name,
    // so one checkRules("storm") makes them all true. They bypass the editor, which leaves
    // lockOuts and kicks at 0.
    void addRules(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            rules->appendRule(rule(QString::fromLatin1(name), 0, 0, QStringLiteral("storm")));
        rules->saveRulesArray();
    }
    // A new rule "Warming" (outside temperature rose by more than 2) in the tester.
    void testWarming()
    {
        editor->newRule();
        field("ruleName")->setText(QStringLiteral("Warming"));
        // Choosing the temperature moves the operator off "contains" to item 4; the next line then
        // picks the rise, item 6.
        choose("var1Menu", 1);
        choose("var1ConditionMenu", 6);
        field("var1ConditionVariable")->setText(QStringLiteral("2"));
        editor->ruleTest();
    }
    // Names in the controller's order, so a comparison checks the rules' positions as well as
    // which ones are left.
    QStringList names()
    {
        QStringList out;
        for (const AlertRule& r : rules->getRulesArray())
            out << r.ruleName;
        return out;
    }

    // Counts the lock-outs and list reloads, shows marked units (or the
    // program's own, for the pictures) and takes the tester's requests to
    // the editor.
    class Host final : public RuleEditorHost, public RuleTesterHost
    {
    public:
        explicit Host(RuleEditorTest& test) : t(test) {}
        void lockOutCustomAlertsProcessingTemporarily() override { ++t.lockOuts; }
        void kickBrowser() override { ++t.kicks; }
        QString units(int s) const override
        {
            // The selector is part of the text, and changes get "/h": selector 1 gives "u1" or
            // "u1/h". A label thus shows which unit was asked for and by which of the two methods.
            return t.realUnits ? UnitsLabels::getUnitsString(s) : QStringLiteral("u%1").arg(s);
        }
        QString deltaUnits(int s) const override
        {
            return t.realUnits ? UnitsLabels::getUnitsDeltaString(s) : QStringLiteral("u%1/h").arg(s);
        }
        // Goes through the fixture at the time of the call, because SetUp creates the editor long
        // after this host is constructed.
        void requestUpdateCurrentRuleSettingsForTest() override { t.editor->requestUpdateCurrentRuleSettingsForTest(); }

    private:
        RuleEditorTest& t;
    };

    // Members are declared before those built on them: engine takes engineHost, rulesHost takes
    // live, and the controller made in SetUp takes rulesHost. Destruction in reverse order then
    // keeps each reference valid for as long as its holder exists.
    FakeLive live;
    // Receives the fixture while later members are not yet constructed, which works because the
    // constructor only stores the reference.
    Host host{*this};
    CustomAlertHost engineHost;
    customAlert engine{0, engineHost};
    FakeRulesHost rulesHost{&live};
    std::unique_ptr<SkyloomRulesController> rules;
    std::unique_ptr<RuleEditor> editor;
    std::unique_ptr<TestRuleController> tester;
    int lockOuts = 0, kicks = 0;
    bool realUnits = false;
};

} // namespace

TEST_F(RuleEditorTest, NewRuleDefaults)
{
    editor->newRule();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("New Custom Alert"));
    EXPECT_EQ(field("ruleName")->text(), QStringLiteral("New Custom Alert"));
    EXPECT_TRUE(w<QCheckBox>(editor.get(), "emailCheckBox")->isChecked());
    EXPECT_TRUE(w<QCheckBox>(editor.get(), "emailClearCheckBox")->isChecked());
    EXPECT_FALSE(w<QCheckBox>(editor.get(), "launchCheckBox")->isChecked());
    EXPECT_EQ(field("alertClearMinutes")->text(), QStringLiteral("120"));
    for (const char* name : {"launchPath", "launchClearPath"}) {
        // The prompt is the empty field's placeholder, never its value.
        EXPECT_EQ(field(name)->text(), QString()) << name;
        EXPECT_EQ(field(name)->placeholderText(), QStringLiteral("Launch Path")) << name;
    }
    EXPECT_TRUE(w<QPlainTextEdit>(editor.get(), "emailTextView")->toPlainText().contains(QStringLiteral("N$")));
    EXPECT_EQ(menu("var1Menu")->itemText(0), QStringLiteral("Current Conditions"));
    EXPECT_EQ(menu("var1Menu")->count(), 11);
    for (const char* m : {"var1Menu", "var1ConditionMenu", "logical1Menu", "logical2Menu"})
        EXPECT_EQ(menu(m)->currentIndex(), 0) << m;
    // Parts 2 and 3 are off because both logical menus stand at their first item.
    EXPECT_FALSE(menu("var2Menu")->isEnabled());
    EXPECT_FALSE(menu("var3Menu")->isEnabled());
    // -1 stands for a rule that has no row in the list yet; OK appends such a rule instead of
    // replacing one.
    EXPECT_EQ(editor->ruleBeingEdited(), -1);
}

TEST_F(RuleEditorTest, RuleErrorMessages)
{
    struct Case
    {
        // The rows are indexes in the three var menus. logical1 decides whether part 2 is checked
        // and logical2 whether part 3 is, each on its own; 0 leaves the part unchecked.
        const char* name;
        int row1;
        const char* operand1;
        int logical1, row2;
        const char* operand2;
        int logical2, row3;
        const char* operand3;
        const char* message;   // "" accepted
    };
    // The operators keep the default from newRule, so the var menu's row alone decides whether a
    // number is needed. Row 0 takes any text that is not empty, such as "12abc". Other rows need a
    // number at the start: " 12abc" passes despite the space and the letters after it, "abc" does
    // not.
    const Case cases[] = {
        {"", 0, "rain", 0, 0, "", 0, 0, "", "Please give this rule a name"},
        {"R", 0, "", 0, 0, "", 0, 0, "", "Need an entry for part 1"},
        {"R", 1, "abc", 0, 0, "", 0, 0, "", "Please enter a numerical value for part 1"},
        {"R", 1, " 12abc", 0, 0, "", 0, 0, "", ""},
        {"R", 0, "12abc", 0, 0, "", 0, 0, "", ""},
        {"R", 0, "rain", 1, 0, "", 0, 0, "", "Need an entry for part 2"},
        {"R", 0, "rain", 2, 2, "x", 0, 0, "", "Please enter a numerical value for part 2"},
        {"R", 0, "rain", 0, 0, "", 1, 0, "", "Need an entry for part 3"},   // whatever logical1Menu says
        {"R", 0, "rain", 1, 0, "fog", 2, 3, "n/a", "Please enter a numerical value for part 3"},
    };
    for (const Case& c : cases) {
        // Starting a new rule on each pass puts the entries back to their defaults, so nothing is
        // left over from the case before.
        editor->newRule();
        field("ruleName")->setText(QString::fromLatin1(c.name));
        const int rows[3] = {c.row1, c.row2, c.row3};
        const char* operands[3] = {c.operand1, c.operand2, c.operand3};
        for (int i = 0; i < 3; ++i) {
            // Set without ruleAction, unlike choose(), so the way menus react to a user's choice
            // plays no part in the check.
            menu(QStringLiteral("var%1Menu").arg(i + 1).toLatin1())->setCurrentIndex(rows[i]);
            field(QStringLiteral("var%1ConditionVariable").arg(i + 1).toLatin1())->setText(QString::fromLatin1(operands[i]));
        }
        menu("logical1Menu")->setCurrentIndex(c.logical1);
        menu("logical2Menu")->setCurrentIndex(c.logical2);
        EXPECT_EQ(editor->checkRuleMessage(), QString::fromLatin1(c.message)) << c.operand1 << c.message;
    }

    // OK shows the message and keeps the editor open with the entries.
    const int before = rules->getRulesArrayCount();
    editor->newRule();
    // newRule has already filled in a name, so the operand is the only thing wrong here.
    menu("var1Menu")->setCurrentIndex(1);
    field("var1ConditionVariable")->setText(QStringLiteral("abc"));
    editor->ruleOK();
    EXPECT_EQ(editor->lastError(), QStringLiteral("Please enter a numerical value for part 1"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(field("var1ConditionVariable")->text(), QStringLiteral("abc"));
    EXPECT_EQ(rules->getRulesArrayCount(), before);
}

TEST_F(RuleEditorTest, OKOnANewRuleRestartsTheCountersWithTheLockOut)
{
    addRules({"Storm"});
    engine.checkRules(QStringLiteral("storm"));   // true: its counter goes to 0
    ASSERT_EQ(engine.counters(), QVector<qint64>{0});
    editor->newRule();
    field("ruleName")->setText(QStringLiteral("Rain"));
    field("var1ConditionVariable")->setText(QStringLiteral("rain"));
    editor->ruleOK();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Storm"), QStringLiteral("Rain")}));
    // Storm's counter stood at 0 before, so 720 in both places shows that adding a rule restarts
    // the counters of the old rules too, not just its own.
    EXPECT_EQ(engine.counters(), (QVector<qint64>{720, 720}));
    EXPECT_EQ(lockOuts, 1);
    EXPECT_EQ(kicks, 1);
    const QVariantList file = PropertyList::readFile(SkyloomRulesController::rulesFilePath()).toList();
    ASSERT_EQ(file.size(), 2);
    const QVariantMap saved = file[1].toMap();
    EXPECT_EQ(saved.value(QStringLiteral("ruleName")).toString(), QStringLiteral("Rain"));
    // The path field was left alone, so its "Launch Path" prompt must not end up in the file.
    EXPECT_EQ(saved.value(QStringLiteral("launchPath")).toString(), QString());
    // A missing flag counts as not triggered; only a stored true fails.
    EXPECT_FALSE(saved.contains(QStringLiteral("alertIsTriggered1")) && saved.value(QStringLiteral("alertIsTriggered1")).toBool());
}

TEST_F(RuleEditorTest, OKOnAnEditKeepsTheTriggeredFlagsAndTheCounters)
{
    addRules({"Storm", "Fog"});
    // Makes both rules true, as they share the operand. The next check makes sure there is a flag
    // to lose, without which the test would prove nothing.
    engine.checkRules(QStringLiteral("storm"));
    ASSERT_TRUE(rules->getRulesArray()[0].alertIsTriggered1);
    const QVector<qint64> counters = engine.counters();
    editor->editSelectedRule(0);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Custom Alert 'Storm'"));
    EXPECT_EQ(field("var1ConditionVariable")->text(), QStringLiteral("storm"));
    field("ruleName")->setText(QStringLiteral("Gale"));
    editor->ruleOK();
    const QVector<AlertRule> after = rules->getRulesArray();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Gale"), QStringLiteral("Fog")}));
    EXPECT_TRUE(after[0].alertIsTriggered1);
    EXPECT_EQ(engine.counters(), counters);
    // Unlike a new rule, an edit leaves the list's length alone, and neither the counters nor the
    // lock-out are touched.
    EXPECT_EQ(lockOuts, 0);
    EXPECT_EQ(PropertyList::readFile(SkyloomRulesController::rulesFilePath()).toList()[0].toMap().value(
                  QStringLiteral("ruleName")),
              QStringLiteral("Gale"));
}

TEST_F(RuleEditorTest, ARuleSavedWithThePromptAsItsPathShowsAnEmptyField)
{
    AlertRule old = rule(QStringLiteral("Storm"), 0, 0, QStringLiteral("storm"));
    // A stored path equal to the prompt is shown as no path. The clear path beside it is a real
    // one and must come through unchanged.
    old.launchPath = QStringLiteral("Launch Path");
    old.launchClearPath = QStringLiteral("/home/user/clear.sh");
    rules->appendRule(old);
    editor->editSelectedRule(0);
    EXPECT_EQ(field("launchPath")->text(), QString());
    EXPECT_EQ(field("launchClearPath")->text(), QStringLiteral("/home/user/clear.sh"));
}

TEST_F(RuleEditorTest, OKAfterAnEarlierRuleWasDeletedWritesTheEditedRule)
{
    addRules({"A", "B", "C"});
    editor->editSelectedRule(1);
    field("ruleName")->setText(QStringLiteral("B2"));
    ASSERT_TRUE(rules->removeRule(0));
    rules->saveRulesArray();
    // Called after the removal, with the row the deleted rule had. Row 0 lies before the open
    // rule's row 1, so the editor moves to 0, where B now is; row 1 has become C's.
    editor->ruleDeletedCheckWindow(0);
    EXPECT_EQ(editor->ruleBeingEdited(), 0) << "the open rule moved up";
    editor->ruleOK();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("B2"), QStringLiteral("C")}));
}

TEST_F(RuleEditorTest, OKAfterTheEditedRuleWentAwaySavesItAsNew)
{
    addRules({"A", "B", "C"});
    editor->editSelectedRule(1);
    field("ruleName")->setText(QStringLiteral("B2"));
    // Row 1 still exists afterwards but holds C, so a range check on the row would not be enough
    // to protect C. The edit is appended at the end instead, with the lock-out of a new rule.
    ASSERT_TRUE(rules->removeRule(1));   // nobody told the editor
    editor->ruleOK();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B2")}));
    EXPECT_EQ(lockOuts, 1);
}

TEST_F(RuleEditorTest, DeletingTheOpenRuleClosesTheEditor)
{
    addRules({"A", "B"});
    editor->editSelectedRule(1);
    field("ruleName")->setText(QStringLiteral("changed"));
    ASSERT_TRUE(rules->removeRule(1));
    // The deleted row is the open one, so the window closes and the unsaved name "changed" is
    // dropped rather than written to another rule.
    editor->ruleDeletedCheckWindow(1);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->ruleBeingEdited(), -1);
    EXPECT_EQ(names(), QStringList{QStringLiteral("A")});
}

TEST_F(RuleEditorTest, MenusFollowEachOtherAndTheUnits)
{
    editor->newRule();
    choose("var1Menu", 1);   // outside temperature while the operator is "contains"
    // "Contains" does not suit a number, so the operator jumps to item 4.
    EXPECT_EQ(menu("var1ConditionMenu")->currentIndex(), 4);
    EXPECT_EQ(w<QLabel>(editor.get(), "var1Units")->text(), QStringLiteral("u1"));
    // Item 6 compares a change over time, so the label switches to the unit for changes.
    choose("var1ConditionMenu", 6);
    EXPECT_EQ(w<QLabel>(editor.get(), "var1Units")->text(), QStringLiteral("u1/h"));
    // A text operator pulls the var menu back to Current Conditions, which has no unit; the
    // numeric operator chosen next moves it to row 1 again.
    choose("var1ConditionMenu", 2);
    EXPECT_EQ(menu("var1Menu")->currentIndex(), 0);
    EXPECT_EQ(w<QLabel>(editor.get(), "var1Units")->text(), QString());
    choose("var1ConditionMenu", 5);
    EXPECT_EQ(menu("var1Menu")->currentIndex(), 1);
    // Menu rows, channel types and unit selectors are numbered separately: row 9 is channel type
    // 10, and the unit follows from that type, not from the row.
    choose("var1Menu", 9);   // Rain/day: daily rain
    EXPECT_EQ(w<QLabel>(editor.get(), "var1Units")->text(),
              QStringLiteral("u%1").arg(ChannelInterface::convertFromChannelTypeToDataSel(10)));

    choose("logical1Menu", 1);
    EXPECT_TRUE(menu("var2Menu")->isEnabled());
    EXPECT_FALSE(menu("var3Menu")->isEnabled());
    choose("logical2Menu", 2);
    EXPECT_TRUE(menu("var3Menu")->isEnabled());
    // logical2Menu still stands at 2, yet part 3 goes off along with part 2: it is enabled only
    // while both logical menus are set.
    choose("logical1Menu", 0);
    EXPECT_FALSE(menu("var2Menu")->isEnabled());
    EXPECT_FALSE(menu("var3Menu")->isEnabled());
}

TEST_F(RuleEditorTest, TesterSaysTheResultAndChangesNothing)
{
    addRules({"Storm"});
    // Keeps the file's raw bytes, so that the comparison at the end notices even a rewrite with
    // different content but the same rule names.
    const QByteArray fileBefore = [] {
        QFile f(SkyloomRulesController::rulesFilePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QVector<qint64> counters = engine.counters();
    testWarming();
    ASSERT_TRUE(tester->isVisible());
    EXPECT_EQ(tester->windowTitle(), QStringLiteral("Test Custom Alert 'Warming'"));
    EXPECT_EQ(w<QLabel>(tester.get(), "var1Units")->text(), QStringLiteral("u1"));
    EXPECT_EQ(w<QLabel>(tester.get(), "var1dUnits")->text(), QStringLiteral("u1/h"));
    // Part 2 is not in use in this rule, so its label stays empty.
    EXPECT_EQ(w<QLabel>(tester.get(), "var2Units")->text(), QString());

    struct Case
    {
        const char* change;
        const char* shown;
        const char* result;
    };
    // The rule asks for a rise of more than 2, so 2.5 triggers and exactly 2 does not. "up" is no
    // number: it is taken as 0, and the field is rewritten to show the value used.
    for (const Case c : {Case{"2.5", "2.5", "Result: Alert Triggered"}, Case{"2", "2", "Result: Alert Not Triggered"},
                         Case{"up", "0", "Result: Alert Not Triggered"}}) {
        w<QLineEdit>(tester.get(), "currentVar1EditBox")->setText(QStringLiteral("20"));
        w<QLineEdit>(tester.get(), "var1ChangeEditBox")->setText(QString::fromLatin1(c.change));
        tester->testButton();
        EXPECT_EQ(w<QLabel>(tester.get(), "resultTextField")->text(), QString::fromLatin1(c.result)) << c.change;
        EXPECT_EQ(w<QLineEdit>(tester.get(), "var1ChangeEditBox")->text(), QString::fromLatin1(c.shown));
    }

    // The tester re-reads the editor: the rule as now shown, saved or not.
    field("var1ConditionVariable")->setText(QStringLiteral("1"));
    // 1.5 lies between the old limit of 2 and the new one of 1, so only a tester that has re-read
    // the editor reports a trigger.
    w<QLineEdit>(tester.get(), "var1ChangeEditBox")->setText(QStringLiteral("1.5"));
    tester->testButton();
    EXPECT_EQ(w<QLabel>(tester.get(), "resultTextField")->text(), QStringLiteral("Result: Alert Triggered"));

    EXPECT_EQ(names(), QStringList{QStringLiteral("Storm")});
    EXPECT_EQ(engine.counters(), counters);
    EXPECT_EQ(lockOuts, 0);
    QFile f(SkyloomRulesController::rulesFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), fileBefore);
}

TEST_F(RuleEditorTest, ConditionsTextInTheTester)
{
    editor->newRule();
    field("var1ConditionVariable")->setText(QStringLiteral("rain"));
    editor->ruleTest();
    // "rain" is found inside "Light Rain Showers", so the match ignores case and needs only part
    // of the text.
    w<QLineEdit>(tester.get(), "currentConditionsEditBox")->setText(QStringLiteral("Light Rain Showers"));
    tester->testButton();
    EXPECT_EQ(w<QLabel>(tester.get(), "resultTextField")->text(), QStringLiteral("Result: Alert Triggered"));
}

namespace {

class ScreenshotsRules : public RuleEditorTest
{
protected:
    // Runs after the fixture's members are initialised and before SetUp, so the windows have the
    // real units from the moment they are created.
    ScreenshotsRules() { realUnits = true; }
};

} // namespace

TEST_F(ScreenshotsRules, RuleEditor)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    addRules({"Frost"});
    editor->editSelectedRule(0);
    // Part 2 is disabled until logical1Menu is set, so this comes before its menu and field are
    // filled.
    choose("logical1Menu", 1);
    choose("var2Menu", 7);
    field("var2ConditionVariable")->setText(QStringLiteral("90"));
    EXPECT_FALSE(Screenshots::saveWidget(*editor, QStringLiteral("rule-editor")).isEmpty());
}

TEST_F(ScreenshotsRules, RuleTester)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    testWarming();
    w<QLineEdit>(tester.get(), "currentVar1EditBox")->setText(QStringLiteral("20"));
    // 2.5 exceeds the rule's limit of 2, so the picture shows a triggered result.
    w<QLineEdit>(tester.get(), "var1ChangeEditBox")->setText(QStringLiteral("2.5"));
    tester->testButton();
    EXPECT_FALSE(Screenshots::saveWidget(*tester, QStringLiteral("rule-tester")).isEmpty());
}
