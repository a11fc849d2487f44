// The alerts tab and the test mails: the trigger menus against the built-in
// alerts' thresholds, the rain-bucket group, the item and sound panels, the
// test mail buttons, and the custom alert rules list with its delete question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include "app/MinuteWorkAdapter.h"
#include "alerts/RuleEditor.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/clearSkyAlert.h"
#include "alerts/rainAlert.h"
#include "app/SettingsRegistry.h"
#include "app/SkyloomController.h"
#include "platform/Defaults.h"
#include "prefs/MyPrefsController.h"
#include "support/FreshSettingsTest.h"

namespace {

// Starts each test from fresh settings with the factory table registered. The tests work the real
// preferences window through its widgets, found by object name, and then look in `d` for what was
// written.
class AlertsPane : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // Done before a window is built, so that its widgets can show factory values for keys the
        // user has not set.
        d.registerDefaults(SettingsRegistry::buildFactoryTable());
    }
    // Reports a missing widget by name and then returns null. It uses EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    template <typename T>
    static T* child(const QWidget& window, const char* name)
    {
        T* w = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Qt emits activated when the user picks an entry, not when code sets the index, so the signal
    // is sent by hand.
    static void choose(QComboBox* menu, int index)
    {
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
    }
    Defaults& d = Defaults::sharedInstance();
};

// Ties the wording of the menus to the behaviour of the alerts: the limit is read out of each
// title and tried on the alert itself, so changing one without the other fails.
TEST_F(AlertsPane, TriggerMenuTitlesNameWhatTheBuiltInAlertsCheck)
{
    PrefsHost none;
    MyPrefsController window{none};
    auto* rainMenu = child<QComboBox>(window, "rainAlertTriggerMenu");
    auto* skyMenu = child<QComboBox>(window, "skyAlertTriggerMenu");
    EXPECT_EQ(child<QComboBox>(window, "skyAlertTriggerTimeMenu")->currentText(), "At any hour");

    BuiltInAlertServices services;
    // Built once, before the choices are made, so the alert has to follow the setting as it
    // changes.
    const rainAlert rain(0, services);
    // Captures the number in the title, which is then used as the rain rate to try.
    const QRegularExpression threshold(QStringLiteral("Over ([0-9.]+) mm/h"));
    for (int i = 0; i < rainMenu->count(); ++i) {
        SCOPED_TRACE(rainMenu->itemText(i).toStdString());
        choose(rainMenu, i);
        // The stored setting is the row number, so reordering the menu would change the meaning of
        // settings already saved.
        EXPECT_EQ(d.userValues().value("rainAlertTriggerMenu").toLongLong(), i);
        const QRegularExpressionMatch m = threshold.match(rainMenu->itemText(i));
        ASSERT_TRUE(m.hasMatch());
        const double mmPerHour = m.captured(1).toDouble();
        // The limit itself does not trigger, a rate just above it does: with a title of "Over 5
        // mm/h", 5 gives false and 5.01 gives true.
        EXPECT_FALSE(rain.check_trigger(mmPerHour));
        EXPECT_TRUE(rain.check_trigger(mmPerHour + 0.01));
    }
    const clearSkyAlert sky(0, services);
    for (int i = 0; i < skyMenu->count(); ++i) {
        SCOPED_TRACE(skyMenu->itemText(i).toStdString());
        choose(skyMenu, i);
        EXPECT_TRUE(sky.check_trigger(QStringLiteral("Fair")));
        // "Fair" triggers in every row, while "Partly Cloudy" may do so just in the rows whose
        // title mentions it. The title is searched in lower case, so its spelling matters.
        EXPECT_EQ(sky.check_trigger(QStringLiteral("Partly Cloudy")), skyMenu->itemText(i).contains("partly cloudy"));
    }
}

TEST_F(AlertsPane, TheRainBucketGroupShowsStoredStringsAndWritesOnlyItsOwnKeys)
{
    // Stored as strings on purpose: the check box and the spin box have to read "1" and "900" as
    // numbers.
    d.setObjects({{"RBClearRainRateCB", "1"}, {"RBClearInSecs", "900"}});
    PrefsHost none;
    MyPrefsController window{none};
    EXPECT_TRUE(child<QCheckBox>(window, "RBClearRainRateCB")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(window, "RBEmailWhenClearedCB")->isChecked());
    EXPECT_EQ(child<QSpinBox>(window, "RBClearInSecs")->value(), 900);

    // One click writes the whole group, so the untouched seconds change from the string "900" to
    // the integer 900.
    child<QCheckBox>(window, "RBEmailWhenTriggeredCB")->click();
    const QVariantMap written = d.userValues();
    EXPECT_EQ(written.value("RBEmailWhenTriggeredCB").toLongLong(), 1);
    EXPECT_EQ(written.value("RBClearInSecs").typeId(), QMetaType::LongLong);
    EXPECT_EQ(written.value("RBClearInSecs").toLongLong(), 900);
    // These keys belong to other groups of the tab and must not be written along with this one.
    EXPECT_FALSE(written.contains("Email1"));
    EXPECT_FALSE(written.contains("CFSoundRepeatInSecs"));
}

TEST_F(AlertsPane, ItemAndSoundPanelsWriteTheirKeyOnlyWhenAFileIsChosen)
{
    // Both choosers return `next`. An empty string, not an empty optional, stands here for a panel
    // closed without a choice.
    struct Host : PrefsHost
    {
        QString next;
        QString soundFolder, soundFilter;
        std::optional<QString> chooseFile(QWidget*) override { return next; }
        std::optional<QString> chooseSoundFile(QWidget*, const QString& folder, const QString& filter) override
        {
            soundFolder = folder;
            soundFilter = filter;
            return next;
        }
    } host;
    // Short names for the host's members; writing to `next` sets what the panel will return at the
    // following click.
    QString& next = host.next;
    const QString& soundFolder = host.soundFolder;
    const QString& soundFilter = host.soundFilter;
    MyPrefsController window{host};
    // The second name of each pair serves twice, as the settings key and as the object name of the
    // field that shows the path.
    const std::pair<const char*, const char*> panels[] = {{"RBTriggeredChoose", "RBUserItemWhenTriggeredPath"},
                                                          {"RBClearedChoose", "RBUserItemWhenClearedPath"},
                                                          {"CFUserItemChoose", "CFUserItemPath"},
                                                          {"CFSoundChoose", "CFSoundFilePath"}};
    for (const auto& [button, key] : panels) {
        SCOPED_TRACE(key);
        // The path contains the key, so a button wired to the wrong setting shows up.
        next = QStringLiteral("/items/") + key;
        child<QPushButton>(window, button)->click();
        EXPECT_EQ(d.stringForKey(key), next);
        EXPECT_EQ(child<QLineEdit>(window, key)->text(), next);
        // The second click chooses nothing, and the path stored by the first has to survive it.
        next.clear();
        child<QPushButton>(window, button)->click();
        EXPECT_EQ(d.stringForKey(key), QStringLiteral("/items/") + key);
    }
    // The alarm's player plays these; the panel starts among the system's
    // sounds when there are any.
    EXPECT_TRUE(soundFilter.startsWith("Sounds (") && soundFilter.contains("*.wav")) << soundFilter.toStdString();
    // Depends on the machine running the test: without the system's sound folder the panel is
    // given no starting folder.
    if (QDir(QStringLiteral("/usr/share/sounds")).exists())
        EXPECT_TRUE(soundFolder.startsWith("/usr/share/sounds")) << soundFolder.toStdString();
    else
        EXPECT_TRUE(soundFolder.isEmpty()) << soundFolder.toStdString();
}

// A click has to store the account before the mail is sent, because the mail service reads it from
// the settings. The address is written once more afterwards, but not when sending failed.
TEST_F(AlertsPane, ATestMailWritesTheAccountFirstAndTheAddressAgainOnlyWhenSent)
{
    struct Case
    {
        const char* button;
        const char* field;
        const char* key;
        const char* address;
        bool sent;
    };
    const Case cases[] = {
        {"testEmail1", "emailText", "Email1", "me@example.test", true},
        {"testEmail1", "emailText", "Email1", "me@example.test", false},
        {"testEmail2", "emailText2", "Email2", "you@example.test", true},
        {"testEmail1", "emailText", "Email1", "", true},  // the mail service reports the empty address
    };
    // What the host saw during the call. It is kept because the progress bar is hidden again by
    // the time the click returns.
    struct Seen
    {
        QString address, server;
        QWidget* window = nullptr;
        bool spinning = false;
    };
    struct Host : PrefsHost
    {
        Seen seen;
        bool answer = false;
        const char* key = nullptr;
        // Stands in for the mail service. It notes the state at the moment of sending, then
        // changes the stored address, so that a second write by the window can be told from the
        // first.
        bool test_email(const QString& address, QWidget* window) override
        {
            Defaults& d = Defaults::sharedInstance();
            // Uses isHidden because the window is not shown here; isVisible would be false
            // whatever the bar's own state.
            seen = {address, d.stringForKey("emailSMTPServer"), window,
                    !window->findChild<QProgressBar*>("emailTestIndicator")->isHidden()};
            d.setObject(QStringLiteral("changed@elsewhere"), QString::fromLatin1(key));
            return answer;
        }
    } host;
    const Seen& seen = host.seen;
    bool& answer = host.answer;
    const char*& key = host.key;
    MyPrefsController window{host};
    int server = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.address + (c.sent ? " sent" : " failed"));
        answer = c.sent;
        key = c.key;
        child<QLineEdit>(window, c.field)->setText(QString::fromLatin1(c.address));
        // A new name for each case, smtp1 to smtp4, so a server left over from the case before
        // cannot pass for a fresh write.
        const QString serverName = QStringLiteral("smtp%1.example.test").arg(++server);
        // Setting the text from code does not emit editingFinished, so the click itself has to
        // pick up what is in the fields.
        child<QLineEdit>(window, "emailSMTPServer")->setText(serverName);
        child<QPushButton>(window, c.button)->click();
        EXPECT_EQ(seen.address, c.address);
        EXPECT_EQ(seen.server, serverName);
        EXPECT_EQ(seen.window, &window);
        EXPECT_TRUE(seen.spinning);
        EXPECT_TRUE(child<QProgressBar>(window, "emailTestIndicator")->isHidden());
        // After a success the address is back in place of the host's change; an empty address is
        // written back too. After a failure "changed@elsewhere" stays.
        EXPECT_EQ(d.stringForKey(c.key), c.sent ? c.address : "changed@elsewhere");
    }
}

// Adds a host that keeps the rules in a plain list of names and records the calls made to it. The
// window's part, with its questions and its order of calls, can thus be tested without the real
// rules controller.
class RulesList : public AlertsPane
{
protected:
    // The rules controller's side, over `rules`, noting each call in `calls`.
    struct RulesHost : PrefsHost
    {
        explicit RulesHost(RulesList& test) : t(test) {}
        QStringList customAlertNames() override { return t.rules; }
        void newRule() override { t.calls << "new"; }
        void editSelectedRule(int row) override { t.calls << QStringLiteral("edit %1").arg(row); }
        // The call is recorded even when the row is outside the list, so an attempt that removes
        // nothing still shows in `calls`.
        bool removeRule(int row) override
        {
            t.calls << QStringLiteral("remove %1").arg(row);
            if (row < 0 || row >= t.rules.size())
                return false;
            t.rules.removeAt(row);
            return true;
        }
        void ruleDeletedCheckWindow(int row) override { t.calls << QStringLiteral("checkWindow %1").arg(row); }
        void lockOutCustomAlertsProcessingTemporarily() override { t.calls << "lockOut"; }
        void saveRulesArray() override { t.calls << "save"; }
        RulesList& t;
    };
    PrefsHost& host() { return m_host; }
    static QStringList shown(const QListWidget* list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    // The delete questions open now, oldest first.
    static QList<QMessageBox*> questions(const QWidget& window)
    {
        // Lets pending window events run before looking. Answered boxes may still be children of
        // the window, so the visible ones alone are counted.
        QApplication::processEvents();
        QList<QMessageBox*> open;
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
            if (box->isVisible())
                open << box;
        return open;
    }
    // Finds the button by its exact text, clicks it and lets the events that follow run, so the
    // outcome can be checked on return.
    static void answer(QMessageBox* box, const char* button)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String(button))
                b->click();
        QApplication::processEvents();
    }

    QStringList rules{"Frost", "Gale", "Storm"};
    QStringList calls;
    RulesHost m_host{*this};
};

TEST_F(RulesList, IsBoundOnceTheRulesAreLoadedAndEditsTheSelectedRule)
{
    MyPrefsController window{host()};
    auto* list = child<QListWidget>(window, "alertBrowserOutlet");
    // The host could already supply three names, but the list stays empty and disabled until it is
    // bound.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->count(), 0);

    window.bindToRulesBrowser();
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(child<QPushButton>(window, "deleteRuleButton")->isEnabled());
    EXPECT_EQ(shown(list), rules);
    EXPECT_EQ(list->currentRow(), 0);

    child<QPushButton>(window, "addRuleButton")->click();
    list->setCurrentRow(2);
    child<QPushButton>(window, "editRuleButton")->click();
    list->setCurrentRow(1);
    // The double click is sent by hand, with the row selected beforehand so that selection and
    // clicked item agree.
    Q_EMIT list->itemDoubleClicked(list->item(1));
    EXPECT_EQ(calls, (QStringList{"new", "edit 2", "edit 1"}));

    // A rule added by the editor shows after the kick, and the first is selected.
    rules << "Heat";
    // Reads the names again from the host and moves the selection from row 1 back to the first
    // row.
    window.kickBrowser();
    EXPECT_EQ(shown(list), rules);
    EXPECT_EQ(list->currentRow(), 0);
}

TEST_F(RulesList, DeletingAsksFirstAndOnlyYesRemovesTheRule)
{
    MyPrefsController window{host()};
    window.bindToRulesBrowser();
    auto* list = child<QListWidget>(window, "alertBrowserOutlet");
    list->setCurrentRow(1);
    // "No" comes first and must leave all as it was, so the second round asks about the same
    // 'Gale'. Finding exactly one open question then also shows that the first was closed.
    for (const char* button : {"No", "Yes"}) {
        window.deleteRule();
        const QList<QMessageBox*> open = questions(window);
        ASSERT_EQ(open.size(), 1);
        EXPECT_EQ(open[0]->icon(), QMessageBox::Critical);
        EXPECT_EQ(open[0]->text(), "Delete Custom Alert Check");
        EXPECT_EQ(open[0]->informativeText(), "Sure you want to delete the custom alert 'Gale'?");
        answer(open[0], button);
        if (QLatin1String(button) == QLatin1String("No")) {
            EXPECT_TRUE(calls.isEmpty());
        }
    }
    // The order is part of the check: the rule is removed, the editor window is checked with the
    // same row, processing is locked out, and the shortened list is saved last.
    EXPECT_EQ(calls, (QStringList{"remove 1", "checkWindow 1", "lockOut", "save"}));
    EXPECT_EQ(rules, (QStringList{"Frost", "Storm"}));
    EXPECT_EQ(shown(list), rules);
    EXPECT_EQ(list->currentRow(), 0);
}

// Both questions are about 'Gale' in row 1. After the first Yes 'Storm' has moved into that row,
// so acting on the second by row number would delete the wrong rule. The single "remove 1" shows
// that the host is not even asked again.
TEST_F(RulesList, ASecondYesForTheSameRowDoesNotDeleteTheRuleThatMovedUp)
{
    MyPrefsController window{host()};
    window.bindToRulesBrowser();
    child<QListWidget>(window, "alertBrowserOutlet")->setCurrentRow(1);
    window.deleteRule();
    window.deleteRule();
    const QList<QMessageBox*> open = questions(window);
    ASSERT_EQ(open.size(), 2);
    answer(open[0], "Yes");
    answer(open[1], "Yes");
    EXPECT_EQ(rules, (QStringList{"Frost", "Storm"}));
    EXPECT_EQ(calls, (QStringList{"remove 1", "checkWindow 1", "lockOut", "save"}));
}

TEST_F(RulesList, AnEmptyListHasNothingToEditOrDelete)
{
    // Emptied before binding, so the list has no selected row. Both buttons must then do nothing,
    // without a call and without a question.
    rules.clear();
    MyPrefsController window{host()};
    window.bindToRulesBrowser();
    child<QPushButton>(window, "editRuleButton")->click();
    child<QPushButton>(window, "deleteRuleButton")->click();
    EXPECT_TRUE(questions(window).isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

// Runs the real controller, editor and rules file together, where the tests above use a recording
// host. One rule is added through the editor and deleted again, and the file is then read back.
TEST_F(AlertsPane, TheControllerBindsTheRulesListToTheRulesAndADeleteReachesTheRulesFile)
{
    SkyloomController controller;
    int lockOuts = 0;
    struct CountedLockOuts final : MinuteWorkAdapter
    {
        int& lockOuts;
        CountedLockOuts(SkyloomController& c, int& count) : MinuteWorkAdapter(c), lockOuts(count) {}
        void lockOutForSomeTime() override { ++lockOuts; }
    };
    // Installed before the windows are launched; from here on the controller owns the adapter,
    // which counts into the test's own variable.
    controller.setMinuteWork(std::make_unique<CountedLockOuts>(controller, lockOuts));
    controller.startUpSteps().launchPrefs();
    controller.startUpSteps().launchRules();
    MyPrefsController* prefs = controller.prefsController();
    SkyloomRulesController* rules = controller.getRulesController();
    ASSERT_TRUE(prefs && rules);
    auto* list = child<QListWidget>(*prefs, "alertBrowserOutlet");
    // Enabled but empty means bound to a list without rules; an unbound list would be disabled.
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->count(), 0);

    // A rule saved by the editor shows in the list at once.
    child<QPushButton>(*prefs, "addRuleButton")->click();
    RuleEditor* editor = nullptr;
    // The editor is a top-level window, not a child of the preferences, so it is looked for among
    // all of the application's windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<RuleEditor*>(w); e && e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    editor->findChild<QLineEdit*>(QStringLiteral("var1ConditionVariable"))->setText(QStringLiteral("snow"));
    editor->ruleOK();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), rules->getRulesArray().at(0).ruleName);

    prefs->deleteRule();
    QApplication::processEvents();
    QMessageBox* question = prefs->findChild<QMessageBox*>();
    ASSERT_NE(question, nullptr);
    for (QAbstractButton* b : question->buttons())
        if (b->text() == QLatin1String("Yes"))
            b->click();
    QApplication::processEvents();
    EXPECT_EQ(rules->getRulesArrayCount(), 0);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(lockOuts, 2);  // the editor's save, then the delete
    const std::optional<QVector<AlertRule>> saved = rules->loadRulesArray();
    // An empty list that loads differs from no list at all: the delete has to leave a readable
    // file with no rules in it.
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->isEmpty());
}

} // namespace
