/*
 * Builds the rule window in code and moves one custom alert rule between its controls and the
 * rules controller. Opening a rule refills the quantity menus first, since a condition stores its
 * quantity as a row number in them, and then sets the controls, the enabled state and the units. A
 * user's menu choice goes through ruleAction, which keeps quantity, operator, enabled state and
 * units in step. OK checks the controls, builds a fresh record from them and stores it as a new
 * rule or over the one with the remembered uid. The position and uid of the open rule are shared
 * state: forget clears them, and must run only after the rule is stored.
 */
#include "alerts/RuleEditor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "alerts/AlertLiveData.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/TestRuleController.h"
#include "platform/AlertBox.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

QString str(const char* key) { return Strings::get(QString::fromUtf8(key)); }

// Rules saved by earlier versions hold the field's prompt as their path;
// it is no path, so the field shows it as the empty field's prompt.
QString shownPath(const QString& stored)
{
    // The prompt is compared both as the plain key and as its translation, because a stored path
    // may hold either form.
    return stored == QLatin1String("Launch Path") || stored == str("Launch Path") ? QString() : stored;
}

// The position in this list is the stored varConditionMenu, so the order must not change. Indexes
// 0-3 compare text and 4-7 compare numbers; of these, 6 and 7 look at a change. handleVarMenu,
// handleConditionMenu and setUnits rely on these ranges.
const char* const kOperators[8] = {"contains the word", "does not contain the word", "is",          "is not",
                                   "is above",          "is below",                  "rose by more than", "fell by more than"};

QComboBox* menu(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

// Sets a stored row that may not fit the menu as it is now. A row outside the menu, such as -1 or
// row 20 of a menu with 15 rows, selects row 0 instead.
void select(QComboBox* box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

} // namespace

// Creates the controls once; their contents come later from newRule or editSelectedRule. The
// parent widgets own the controls, so the member pointers are plain and nothing is deleted by
// hand.
RuleEditor::RuleEditor(SkyloomRulesController& rules, RuleEditorHost& host, QWidget* parent)
    : QDialog(parent), m_rules(rules), m_host(host)
{
    setObjectName(QStringLiteral("Skyloom_Rule"));
    setModal(false);
    auto* top = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(new QLabel(str("Rule name:"), this));
    ruleName = new QLineEdit(this);
    ruleName->setObjectName(QStringLiteral("ruleName"));
    nameRow->addWidget(ruleName, 1);
    top->addLayout(nameRow);

    auto* when = new QGroupBox(str("Alert when"), this);
    auto* grid = new QGridLayout(when);
    QStringList operators;
    for (const char* op : kOperators)
        operators << str(op);
    // Index 0 ends the rule at this point, so the code below tests a join with "not 0" to learn
    // whether another condition follows.
    const QStringList joins{str("(no more conditions)"), str("AND"), str("OR")};
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        Condition& c = m_conditions[i];
        // The quantity menu starts empty, because its rows depend on the station's channels;
        // initChannelMenus fills it each time a rule is opened.
        c.varMenu = menu(when, QStringLiteral("var%1Menu").arg(n), {});
        c.conditionMenu = menu(when, QStringLiteral("var%1ConditionMenu").arg(n), operators);
        c.variable = new QLineEdit(when);
        c.variable->setObjectName(QStringLiteral("var%1ConditionVariable").arg(n));
        c.variable->setMinimumWidth(110);
        c.units = new QLabel(when);
        c.units->setObjectName(QStringLiteral("var%1Units").arg(n));
        c.units->setMinimumWidth(70);
        // Conditions take the even grid rows 0, 2 and 4, which leaves rows 1 and 3 for the two
        // join menus between them.
        const int row = i * 2;
        grid->addWidget(c.varMenu, row, 0);
        grid->addWidget(c.conditionMenu, row, 1);
        grid->addWidget(c.variable, row, 2);
        grid->addWidget(c.units, row, 3);
        if (i < 2) {
            QComboBox* join = menu(when, QStringLiteral("logical%1Menu").arg(n), joins);
            (i == 0 ? logical1Menu : logical2Menu) = join;
            grid->addWidget(join, row + 1, 0);
        }
    }
    grid->setColumnStretch(2, 1);
    top->addWidget(when);

    // Builds one action group and is run twice, for the trigger and for the clear side. The
    // control pointers are references to the members, so each run sets its own four members. Only
    // the clear run creates alertClearMinutes.
    auto actions = [this, top](bool clear, QCheckBox*& mail, QPlainTextEdit*& text, QCheckBox*& launch, QLineEdit*& path) {
        auto* box = new QGroupBox(clear ? str("When the alert clears") : str("When the alert triggers"), this);
        auto* v = new QVBoxLayout(box);
        const QString prefix = clear ? QStringLiteral("Clear") : QString();
        mail = new QCheckBox(str("Send this e-mail:"), box);
        mail->setObjectName(QStringLiteral("email%1CheckBox").arg(prefix));
        text = new QPlainTextEdit(box);
        text->setObjectName(QStringLiteral("email%1TextView").arg(prefix));
        text->setMinimumHeight(70);
        launch = new QCheckBox(str("Open:"), box);
        launch->setObjectName(QStringLiteral("launch%1CheckBox").arg(prefix));
        path = new QLineEdit(box);
        path->setObjectName(clear ? QStringLiteral("launchClearPath") : QStringLiteral("launchPath"));
        path->setPlaceholderText(str("Launch Path"));
        auto* choose = new QPushButton(str("Choose..."), box);
        choose->setObjectName(clear ? QStringLiteral("ruleCLearSelectPathToLaunch")
                                    : QStringLiteral("ruleSelectPathToLaunch"));
        connect(choose, &QPushButton::clicked, this,
                [this, clear] { clear ? ruleCLearSelectPathToLaunch() : ruleSelectPathToLaunch(); });
        auto* launchRow = new QHBoxLayout();
        launchRow->addWidget(launch);
        launchRow->addWidget(path, 1);
        launchRow->addWidget(choose);
        v->addWidget(mail);
        v->addWidget(text, 1);
        v->addLayout(launchRow);
        if (clear) {
            auto* minutesRow = new QHBoxLayout();
            minutesRow->addWidget(new QLabel(str("Clear after the rule has been false for"), box));
            alertClearMinutes = new QLineEdit(box);
            alertClearMinutes->setObjectName(QStringLiteral("alertClearMinutes"));
            alertClearMinutes->setMaximumWidth(70);
            minutesRow->addWidget(alertClearMinutes);
            minutesRow->addWidget(new QLabel(str("minutes"), box));
            minutesRow->addStretch(1);
            // The mail and launch controls are already in the layout, so index 0 puts the minutes
            // above them.
            v->insertLayout(0, minutesRow);
        }
        top->addWidget(box, 1);
    };
    actions(false, emailCheckBox, emailTextView, launchCheckBox, launchPath);
    actions(true, emailClearCheckBox, emailClearTextView, launchClearCheckBox, launchClearPath);

    auto* buttons = new QHBoxLayout();
    auto* test = new QPushButton(str("Test..."), this);
    test->setObjectName(QStringLiteral("ruleTest"));
    auto* cancel = new QPushButton(str("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ruleCancel"));
    auto* ok = new QPushButton(str("OK"), this);
    ok->setObjectName(QStringLiteral("ruleOK"));
    ok->setDefault(true);
    buttons->addWidget(test);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    top->addLayout(buttons);
    connect(test, &QPushButton::clicked, this, &RuleEditor::ruleTest);
    connect(cancel, &QPushButton::clicked, this, &RuleEditor::ruleCancel);
    connect(ok, &QPushButton::clicked, this, &RuleEditor::ruleOK);

    // The join menus and the conditions' menus must exist by now, as their pointers are copied
    // into this list.
    QList<QComboBox*> menus{logical1Menu, logical2Menu};
    for (const Condition& c : m_conditions)
        menus << c.varMenu << c.conditionMenu;
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. Filling
    // the controls in code therefore never runs ruleAction, and the setup methods must update the
    // enabled state and the units themselves.
    for (QComboBox* box : menus)
        connect(box, &QComboBox::activated, this, [this, box] { ruleAction(box); });
    resize(620, 640);
}

RuleEditor::~RuleEditor() = default;

// Reads the mail text from a resource file, at most 64 KiB of it (65536 bytes), as UTF-8. A file
// that can't be opened gives an empty mail text.
QString RuleEditor::defaultMail(bool clear)
{
    QFile f(Paths::resource(clear ? QStringLiteral("SL_rules_default_mail_clear.txt")
                                  : QStringLiteral("SL_rules_default_mail.txt")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.read(64 * 1024)) : QString();
}

// Takes m_rows and the menu entries from the same list, so a menu index is also an index into
// m_rows; selectorOfRow depends on that. Clearing the menus loses their selection, so callers must
// select the rows afterwards.
void RuleEditor::initChannelMenus()
{
    m_rules.initChannelMenus();
    m_rows = m_rules.quantityMenu();
    for (Condition& c : m_conditions) {
        const QSignalBlocker block(c.varMenu);
        c.varMenu->clear();
        for (const QuantityRow& row : m_rows)
            c.varMenu->addItem(row.name);
    }
}

// Clears the remembered uid before the controls are filled, so OK adds a rule instead of replacing
// the one edited before. The units come last, because they depend on the selected quantity and
// operator.
void RuleEditor::newRule()
{
    setWindowTitle(str("New Custom Alert"));
    forget();
    show();
    raise();
    setUpWidgetsForNew();
    setRuleUnits();
}

// A position outside the list leaves the window as it was. The position serves the deletion check
// and the controller, while the uid is what OK uses to find the rule again.
void RuleEditor::editSelectedRule(int position)
{
    const QVector<AlertRule> rules = m_rules.getRulesArray();
    if (position < 0 || position >= rules.size())
        return;
    const AlertRule& rule = rules[position];
    setWindowTitle(Strings::format(QStringLiteral("Edit Custom Alert '%@'"), rule.ruleName));
    rule_being_edited = position;
    m_editedUid = rule.uid;
    m_rules.setRuleBeingEdited(position);
    setUpWidgetsForEdit(rule);
    show();
    raise();
    setRuleUnits();
}

// Fills the controls with a new rule's starting values. The entry of condition 1 starts empty, so
// checkRuleMessage refuses the rule until the user types something there.
void RuleEditor::setUpWidgetsForNew()
{
    initChannelMenus();
    ruleName->setText(str("New Custom Alert"));
    for (Condition& c : m_conditions) {
        const QSignalBlocker b1(c.varMenu), b2(c.conditionMenu);
        select(c.varMenu, 0);
        select(c.conditionMenu, 0);
        c.variable->clear();
    }
    for (QComboBox* box : {logical1Menu, logical2Menu}) {
        const QSignalBlocker block(box);
        select(box, 0);
    }
    // Both mails start switched on with the default texts, both launch items start off.
    emailCheckBox->setChecked(true);
    alertClearMinutes->setText(QStringLiteral("120"));
    launchCheckBox->setChecked(false);
    launchPath->clear();
    emailTextView->setPlainText(defaultMail(false));
    emailClearCheckBox->setChecked(true);
    launchClearCheckBox->setChecked(false);
    launchClearPath->clear();
    emailClearTextView->setPlainText(defaultMail(true));
    disableClauseMenus();
}

// Copies a stored rule into the controls. The menus have to be rebuilt first: select checks each
// stored row against the number of entries present.
void RuleEditor::setUpWidgetsForEdit(const AlertRule& rule)
{
    initChannelMenus();
    ruleName->setText(rule.ruleName);
    for (int i = 0; i < 3; ++i) {
        Condition& c = m_conditions[i];
        const AlertClause& clause = rule.condition(i + 1);
        const QSignalBlocker b1(c.varMenu), b2(c.conditionMenu);
        select(c.varMenu, clause.varmenu);
        select(c.conditionMenu, clause.varConditionMenu);
        c.variable->setText(clause.varConditionVariable);
    }
    {
        const QSignalBlocker b1(logical1Menu), b2(logical2Menu);
        select(logical1Menu, rule.logical1Menu);
        select(logical2Menu, rule.logical2Menu);
    }
    emailCheckBox->setChecked(rule.emailCheckBox);
    if (rule.emailTextView)
        emailTextView->setPlainText(*rule.emailTextView);
    launchCheckBox->setChecked(rule.launchCheckBox);
    launchPath->setText(shownPath(rule.launchPath));
    emailClearCheckBox->setChecked(rule.emailClearCheckBox);
    // A rule without a clear mail text shows the default one, and OK then stores that text with
    // the rule.
    emailClearTextView->setPlainText(rule.emailClearTextView ? *rule.emailClearTextView : defaultMail(true));
    launchClearCheckBox->setChecked(rule.launchClearCheckBox);
    launchClearPath->setText(shownPath(rule.launchClearPath));
    alertClearMinutes->setText(QString::number(rule.alertClearMinutes.value_or(AlertRule::kDefaultClearMinutes)));
    disableClauseMenus();
}

// The argument counts conditions from the end: 2 stands for conditions 2 and 3, 1 for condition 3
// alone. The lambda's n is the condition's own number, from 1, so level(3) uses m_conditions[2].
void RuleEditor::enableLevels(int which)
{
    auto level = [this](int n, bool on) {
        const Condition& c = m_conditions[n - 1];
        for (QWidget* w : {static_cast<QWidget*>(c.varMenu), static_cast<QWidget*>(c.conditionMenu),
                           static_cast<QWidget*>(c.variable)})
            w->setEnabled(on);
        // The second join belongs to condition 2: it can be chosen only while that condition is in
        // use.
        if (n == 2)
            logical2Menu->setEnabled(on);
    };
    switch (which) {
    case 2:
        level(2, true);
        // Condition 3 follows only when the second join is set. With the first join on AND and the
        // second at 0, condition 2 is enabled and condition 3 keeps its state.
        if (logical2Menu->currentIndex() != 0)
            level(3, true);
        break;
    case 1: level(3, true); break;
    default:
        SL_DIAG(QStringLiteral(
            "SkyloomRulesController:enableLevels - hit default in switch - internal error, please report this to Ostrel"));
        break;
    }
}

// Takes the same argument as enableLevels, but 2 always switches off both conditions. Only the
// enabled state changes; the entries stay, so they are back when the user chooses the join again.
void RuleEditor::disableLevels(int which)
{
    auto level = [this](int n) {
        const Condition& c = m_conditions[n - 1];
        c.varMenu->setEnabled(false);
        c.conditionMenu->setEnabled(false);
        c.variable->setEnabled(false);
        if (n == 2)
            logical2Menu->setEnabled(false);
    };
    switch (which) {
    case 2:
        level(2);
        level(3);
        break;
    case 1: level(3); break;
    default:
        SL_DIAG(QStringLiteral(
            "SkyloomRulesController:disableLevels - hit default in switch - internal error, please report this to Ostrel"));
        break;
    }
}

// Brings the enabled state in line with both joins after the controls were filled in code.
void RuleEditor::disableClauseMenus()
{
    if (logical1Menu->currentIndex() != 0)
        enableLevels(2);
    else
        disableLevels(2);
    if (logical2Menu->currentIndex() != 0)
        enableLevels(1);
    else
        disableLevels(1);
}

// Keeps the operator fitting to a newly chosen quantity. With a quantity row, a text operator
// becomes 4 ("is above"), while a numeric one stays: 2 turns into 4, but 6 remains 6. Row 0, the
// conditions text, sets operator 0.
void RuleEditor::handleVarMenu(QComboBox* varMenu, QComboBox* conditionMenu)
{
    const QSignalBlocker block(conditionMenu);
    if (varMenu->currentIndex() != 0) {
        if (conditionMenu->currentIndex() < 4)
            conditionMenu->setCurrentIndex(4);
    } else {
        conditionMenu->setCurrentIndex(0);
    }
}

// The reverse of handleVarMenu: the operator was chosen and the quantity follows. A numeric
// operator moves the conditions text to the first quantity, row 1, and leaves another quantity
// alone; a text operator selects row 0.
void RuleEditor::handleConditionMenu(QComboBox* conditionMenu, QComboBox* varMenu)
{
    const QSignalBlocker block(varMenu);
    if (conditionMenu->currentIndex() > 3) {
        // With the conditions text as the only row there is no quantity to move to, and an index
        // past the end would leave the menu without a selection.
        if (varMenu->currentIndex() == 0 && varMenu->count() > 1)
            varMenu->setCurrentIndex(1);
    } else {
        varMenu->setCurrentIndex(0);
    }
}

// The sender is compared with the known menus; one that is none of them only refreshes the units.
void RuleEditor::ruleAction(QObject* sender)
{
    if (sender == logical1Menu) {
        if (logical1Menu->currentIndex() != 0)
            enableLevels(2);
        else
            disableLevels(2);
    } else if (sender == logical2Menu) {
        if (logical2Menu->currentIndex() != 0)
            enableLevels(1);
        else
            disableLevels(1);
    }
    for (Condition& c : m_conditions) {
        if (sender == c.varMenu)
            handleVarMenu(c.varMenu, c.conditionMenu);
        else if (sender == c.conditionMenu)
            handleConditionMenu(c.conditionMenu, c.varMenu);
    }
    // Refreshed after the pairing above, since that may have changed the other menu of the
    // condition as well.
    setRuleUnits();
}

// Turns a menu row into the selector of its quantity. Row 0, no selection (-1) and a row past the
// list all give the conditions text.
qint64 RuleEditor::selectorOfRow(int row) const
{
    return row > 0 && row < m_rows.size() ? m_rows[row].selector : QuantityMenu::kConditionsText;
}

// Here n counts from 0. The way goes from row to selector to DataSelector, and the label is
// emptied when that gives none: for the conditions text, without channels, or for a selector that
// is no channel.
void RuleEditor::setUnits(int n)
{
    const Condition& c = m_conditions[n];
    const qint64 selector = selectorOfRow(c.varMenu->currentIndex());
    int dataSel = -1;
    if (selector != QuantityMenu::kConditionsText)
        if (const AlertChannels* channels = m_rules.channels())
            dataSel = QuantityMenu::dataSelectorOf(selector, *channels);
    if (dataSel < 0) {
        c.units->clear();
        return;
    }
    const int op = c.conditionMenu->currentIndex();
    // "Rose by" and "fell by" compare a difference, which can need other units than a level does,
    // so the host is asked for the delta text.
    if (op == 6 || op == 7)
        c.units->setText(m_host.deltaUnits(dataSel));
    else
        c.units->setText(m_host.units(dataSel));
}

void RuleEditor::setRuleUnits()
{
    for (int n = 0; n < 3; ++n)
        setUnits(n);
}

// Checks the name first, then the conditions in order, and stops at the first message. Conditions
// 2 and 3 are checked only when the join before them is set, so leftover entries behind an unused
// join don't block OK.
QString RuleEditor::checkRuleMessage() const
{
    if (ruleName->text().isEmpty())
        return str("Please give this rule a name");
    auto part = [this](int n) -> QString {
        const Condition& c = m_conditions[n - 1];
        if (c.variable->text().isEmpty())
            return Strings::get(QStringLiteral("Need an entry for part %1").arg(n));
        // Row 0 compares words, so any text will do there; the other rows need an entry that
        // leadingNumber can read.
        if (c.varMenu->currentIndex() != 0 && !leadingNumber(c.variable->text()))
            return Strings::get(QStringLiteral("Please enter a numerical value for part %1").arg(n));
        return QString();
    };
    QString message = part(1);
    if (message.isEmpty() && logical1Menu->currentIndex() != 0)
        message = part(2);
    if (message.isEmpty() && logical2Menu->currentIndex() != 0)
        message = part(3);
    return message;
}

bool RuleEditor::checkRule()
{
    const QString message = checkRuleMessage();
    if (message.isEmpty())
        return true;
    do_sheet(message);
    return false;
}

void RuleEditor::do_sheet(const QString& message)
{
    m_lastError = message;
    QMessageBox* box = AlertBox::show(AlertBox::Style::Critical, str("Rule Error"), message, {QStringLiteral("OK")},
                                      {}, -1, this);
    box->setObjectName(QStringLiteral("RuleError"));
    box->setWindowModality(Qt::WindowModal);
}

// Starts from a new AlertRule and fills in what the controls show, without checking it. It doesn't
// set the uid; addRuleToRules passes the remembered one separately. All three conditions are
// stored, also those behind an unused join.
AlertRule RuleEditor::createRuleDictionary() const
{
    AlertRule r;
    r.ruleName = ruleName->text();
    for (int i = 0; i < 3; ++i) {
        const Condition& c = m_conditions[i];
        AlertClause& clause = i == 0 ? r.condition1 : i == 1 ? r.condition2 : r.condition3;
        clause.varmenu = c.varMenu->currentIndex();
        clause.varConditionMenu = c.conditionMenu->currentIndex();
        clause.varConditionVariable = c.variable->text();
        // Must come after the three fields are set, as it works on the clause just filled.
        clause.compile();
    }
    r.logical1Menu = logical1Menu->currentIndex();
    r.logical2Menu = logical2Menu->currentIndex();
    r.emailCheckBox = emailCheckBox->isChecked();
    r.emailTextView = emailTextView->toPlainText();
    r.launchCheckBox = launchCheckBox->isChecked();
    r.launchPath = launchPath->text();
    r.emailClearCheckBox = emailClearCheckBox->isChecked();
    r.emailClearTextView = emailClearTextView->toPlainText();
    r.launchClearCheckBox = launchClearCheckBox->isChecked();
    r.launchClearPath = launchClearPath->text();
    // The limits keep the value in the range of qint64, and the cast drops the fraction: -5 is
    // stored as 0 and 2.7 as 2. Without a readable number the field keeps the new record's own
    // value.
    if (const std::optional<double> minutes = leadingNumber(alertClearMinutes->text()))
        r.alertClearMinutes = qint64(qBound(0.0, *minutes, 1e12));
    return r;
}

// A new rule starts with its three trigger flags off. The lock-out is requested before the list is
// saved and set up again.
void RuleEditor::saveAsNew(AlertRule rule)
{
    rule.alertIsTriggered1 = rule.alertIsTriggered2 = rule.alertIsTriggered3 = false;
    m_rules.appendRule(rule);
    m_host.lockOutCustomAlertsProcessingTemporarily();
    m_rules.saveRulesArray();
    m_rules.initRulesArray();
}

// Uid 0 marks a new rule. Otherwise the rule is replaced in place, and a negative answer means
// that the uid is no longer in the list. The rule is passed to replaceEditedRule without a move,
// because the last branch still needs it.
void RuleEditor::addRuleToRules(AlertRule rule)
{
    if (m_editedUid == 0) {
        saveAsNew(std::move(rule));
    } else if (m_rules.replaceEditedRule(m_editedUid, rule) >= 0) {
        m_rules.saveRulesArrayNoCountChange();
    } else {
        SL_DIAG(QStringLiteral("The custom alert '%1' was deleted while it was edited; saved as a new rule")
                    .arg(rule.ruleName));
        saveAsNew(std::move(rule));
    }
    m_host.kickBrowser();
}

// Resets the position, the uid and the controller's copy of the position together, so that none of
// them still points to a rule after the window is done with it.
void RuleEditor::forget()
{
    rule_being_edited = -1;
    m_editedUid = 0;
    m_rules.setRuleBeingEdited(-1);
}

// A failed check leaves the window open with its entries and the remembered rule. On success,
// forget has to follow the storing: with the uid already 0, an edited rule would be added a second
// time.
void RuleEditor::ruleOK()
{
    if (!checkRule())
        return;
    addRuleToRules(createRuleDictionary());
    forget();
    hide();
}

void RuleEditor::ruleCancel()
{
    forget();
    hide();
}

// Closing the window by its frame drops the edit as Cancel does; nothing is stored.
void RuleEditor::closeEvent(QCloseEvent* event)
{
    forget();
    QDialog::closeEvent(event);
}

// Keeps the remembered position right when the list shrinks. With rule 4 open, deleting rule 2
// makes it 3, and deleting rule 6 changes nothing. A new rule has position -1 and is not affected.
void RuleEditor::ruleDeletedCheckWindow(int position)
{
    if (rule_being_edited < 0)
        return;
    if (position == rule_being_edited) {
        forget();
        hide();
    } else if (position < rule_being_edited) {
        --rule_being_edited;
        m_rules.setRuleBeingEdited(rule_being_edited);
    }
}

// Hands the tester the rule as the controls show it now, unchecked and unsaved. The selectors go
// along because the record itself holds only menu rows.
void RuleEditor::requestUpdateCurrentRuleSettingsForTest()
{
    if (!m_tester)
        return;
    m_tester->testRule(createRuleDictionary(), selectorOfRow(m_conditions[0].varMenu->currentIndex()),
                       selectorOfRow(m_conditions[1].varMenu->currentIndex()),
                       selectorOfRow(m_conditions[2].varMenu->currentIndex()));
}

void RuleEditor::ruleTest() { requestUpdateCurrentRuleSettingsForTest(); }

// The dialog opens without blocking, so the path arrives later through the signal. The dialog is a
// child of this window, like the target field, and deletes itself on closing. Cancelling it sends
// no file, so the field keeps its text.
void RuleEditor::choosePath(QLineEdit* target)
{
    auto chosen = [target](const QString& path) {
        if (!path.isEmpty())
            target->setText(path);
    };
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, chosen);
    dialog->open();
}

void RuleEditor::ruleSelectPathToLaunch() { choosePath(launchPath); }

void RuleEditor::ruleCLearSelectPathToLaunch() { choosePath(launchClearPath); }
