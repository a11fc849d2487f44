/*
 * Moves one channel's entry between the manager and a set of widgets. showDetails records which
 * channel is edited, fills the widgets and the per-input arrays, and runs a first test; later
 * actions update those arrays and go through updateDictionary, which writes them to the manager.
 * The manager runs its stored entry and not the widgets, so storing has to come before running.
 * position(), derived from m_ourChannelType, addresses the entry in all of this. OK and Cancel
 * both end in endSheet and then tell the manager that the edit is over.
 */
#include "synthetic/SynthChannelsEditDetailsWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "synthetic/SyntheticChannelManager.h"
#include "platform/Clock.h"
#include "platform/QuantityChoices.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

namespace {

// Makes the entry key of one input: inputKey(0, "channel") is "variableA_channel" and inputKey(4,
// "data_source") is "variableE_data_source". The manager builds the same keys with its own copy of
// this function, so the two have to stay alike.
QString inputKey(int input, const char* ending)
{
    return QStringLiteral("variable%1_%2").arg(QChar(u'A' + input)).arg(QLatin1String(ending));
}

} // namespace

SynthChannelsEditDetailsWindowController::SynthChannelsEditDetailsWindowController(
    SyntheticChannelManager* controller, QWidget* parent)
    : QDialog(parent), m_controller(controller)
{
    setWindowTitle(Strings::get(QStringLiteral("Synthetic Channel")));
    setWindowModality(Qt::WindowModal);

    m_name = new QLineEdit(this);
    m_enabledCB = new QCheckBox(Strings::get(QStringLiteral("Enabled")), this);
    m_channelTypeMenu = new QComboBox(this);
    // An item's index is what gets stored as channel_type_menuID, and the manager picks units and
    // number format by it, so the order is part of the saved data. "Speed" is index 2, for which
    // getUnits returns 5.
    for (const char* kind : {"Temperature", "Pressure", "Speed", "Direction", "Rain", "Humidity", "Height",
                             "Custom Units 1", "Custom Units 2", "Custom Units 3", "Custom Units 4"})
        m_channelTypeMenu->addItem(Strings::get(QString::fromLatin1(kind)));
    m_formulaTextBox = new QPlainTextEdit(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(12);
    m_formulaTextBox->setFont(font);
    m_formulaTextBox->setMinimumSize(420, 160);
    m_resultText = new QLabel(this);
    m_resultText->setWordWrap(true);
    m_resultText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* inputs = new QGridLayout;
    for (int tag = 0; tag < kInputs; ++tag) {
        inputs->addWidget(new QLabel(Strings::format(QStringLiteral("Input %@ (Param%i)"),
                                                     QString(QChar(u'A' + tag)), tag + 1),
                                     this),
                          tag, 0);
        m_variableMenu[tag] = new QComboBox(this);
        m_variableDataSourceMenu[tag] = new QComboBox(this);
        // The item data 0 to 3 is the stored data source. runFormula takes 0 as the current value
        // and passes 1 to 3 on to todayStatistic.
        const char* sources[] = {"Current", "Today's Maximum", "Today's Minimum", "Today's Average"};
        for (int s = 0; s < 4; ++s)
            m_variableDataSourceMenu[tag]->addItem(Strings::get(QString::fromLatin1(sources[s])), s);
        inputs->addWidget(m_variableMenu[tag], tag, 1);
        inputs->addWidget(m_variableDataSourceMenu[tag], tag, 2);
        // activated fires when the user picks an item and not on setCurrentIndex, so filling the
        // menus in showDetails does not write a half-loaded sheet back to the entry. The clicked
        // signal of the Enabled box is used for the same reason.
        connect(m_variableMenu[tag], &QComboBox::activated, this, [this, tag] { handleChannelIDMenuAction(tag); });
        connect(m_variableDataSourceMenu[tag], &QComboBox::activated, this,
                [this, tag] { handleChannelDataSourceMenuAction(tag); });
    }

    auto* test = new QPushButton(Strings::get(QStringLiteral("Test")), this);
    m_forgetButton = new QPushButton(Strings::get(QStringLiteral("Forget Previous Data...")), this);
    auto* cancel = new QPushButton(Strings::get(QStringLiteral("Cancel")), this);
    auto* ok = new QPushButton(Strings::get(QStringLiteral("OK")), this);
    ok->setDefault(true);

    auto* form = new QFormLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_enabledCB);
    form->addRow(Strings::get(QStringLiteral("Name:")), nameRow);
    form->addRow(Strings::get(QStringLiteral("Kind of quantity:")), m_channelTypeMenu);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_forgetButton);
    buttons->addStretch(1);
    buttons->addWidget(test);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(Strings::get(QStringLiteral("Formula:")), this));
    layout->addWidget(m_formulaTextBox, 1);
    layout->addLayout(inputs);
    layout->addWidget(m_resultText);
    layout->addLayout(buttons);

    connect(m_enabledCB, &QCheckBox::clicked, this, &SynthChannelsEditDetailsWindowController::handleEnabled);
    connect(m_channelTypeMenu, &QComboBox::activated, this,
            &SynthChannelsEditDetailsWindowController::handleChannelTypeMenuAction);
    connect(test, &QPushButton::clicked, this, &SynthChannelsEditDetailsWindowController::handleTestAction);
    connect(m_forgetButton, &QPushButton::clicked, this,
            &SynthChannelsEditDetailsWindowController::handleForgetPrevious);
    connect(cancel, &QPushButton::clicked, this, &SynthChannelsEditDetailsWindowController::handleCancel);
    connect(ok, &QPushButton::clicked, this, &SynthChannelsEditDetailsWindowController::handleOK);
}

SynthChannelsEditDetailsWindowController::~SynthChannelsEditDetailsWindowController() = default;

void SynthChannelsEditDetailsWindowController::showDetails(QWidget* window, const QVariantMap& dictionary,
                                                           bool editting, ChannelType channel_type)
{
    Q_UNUSED(editting);
    // setParent without flags would turn the dialog into an embedded child widget, so the present
    // window flags are passed along.
    if (window && parentWidget() != window)
        setParent(window, windowFlags());
    // This has to be set first: position() depends on it, and the menus below use position() to
    // leave out the edited channel.
    m_ourChannelType = channel_type;
    m_details = dictionary;
    m_name->setText(m_details.value(QStringLiteral("channel_name")).toString());
    m_enabledCB->setChecked(m_details.value(QStringLiteral("enabled")).toBool());

    // The menus are built before the stored inputs are read, because m_menuSelectors is what turns
    // a stored menu position into a channel.
    for (int tag = 0; tag < kInputs; ++tag)
        setupAuxPointerMenu(m_variableMenu[tag], m_menuSelectors[tag], m_menuSelectorStrings[tag], position());

    const qint64 n = m_controller->getNumberOfChannels();
    for (int tag = 0; tag < kInputs; ++tag) {
        // An absent key reads as 0, which is the "None" item.
        qint64 menuID = m_details.value(inputKey(tag, "channel_menuID")).toLongLong();
        m_dataSource[tag] = int(m_details.value(inputKey(tag, "data_source")).toLongLong());
        QComboBox* sources = m_variableDataSourceMenu[tag];
        sources->setCurrentIndex(std::max(0, sources->findData(m_dataSource[tag])));
        // The stored position decides, not the stored channel: a position
        // that the channel list no longer has falls back to "None".
        if (menuID > n || menuID < 0)
            menuID = 0;
        // The menu may be shorter than the channel list, so the position is checked against it as
        // well. With 20 channels and 12 menu items, a stored 15 passes the test above and becomes
        // 0 here.
        if (menuID >= m_menuSelectors[tag].size())
            menuID = 0;
        m_menuID[tag] = int(menuID);
        m_variableMenu[tag]->setCurrentIndex(m_menuID[tag]);
        // The channel is taken afresh from the menu just built, and the test below writes it to
        // the entry, so opening the sheet can already change the stored channel.
        m_channel[tag] = m_menuSelectors[tag].value(m_menuID[tag], SyntheticChannelManager::kInputUnused);
        disableItemsInMenus(tag, m_channel[tag]);
    }

    m_channelChannelType = int(m_details.value(QStringLiteral("channel_type_menuID")).toLongLong());
    // A kind past the end of the menu shows no selection, while m_channelChannelType keeps the
    // stored number and writes it back unchanged until the user picks another.
    m_channelTypeMenu->setCurrentIndex(m_channelChannelType < m_channelTypeMenu->count() ? m_channelChannelType
                                                                                        : -1);
    m_formulaTextBox->clear();
    m_formulaTextBox->setPlainText(m_details.value(QStringLiteral("formula")).toString());

    // Runs after all widgets and arrays are filled, as it stores them in the manager first. The
    // sheet therefore opens with a result already on it.
    handleTestAction();
    const QByteArray frame = Settings::SynthChannelsEditDetailsFrame.get();
    if (!frame.isEmpty())
        restoreGeometry(frame);
    // open() shows a window-modal dialog and returns at once; the outcome arrives later through
    // the button handlers.
    open();
}

// Rebuilds the menu together with the lists of channels and titles, so that one index means the
// same choice in all three. Index 0 is "None", and the later ones depend on which channels exist
// now.
void SynthChannelsEditDetailsWindowController::setupAuxPointerMenu(QComboBox* menu, QVector<qint64>& selectors,
                                                                   QStringList& strings, int this_channel)
{
    menu->clear();
    selectors.clear();
    strings.clear();
    // Adding through this one helper keeps the three lists at equal length, on which the lookups
    // by menu position rely.
    auto add = [&](const QString& title, qint64 channel) {
        menu->addItem(title);
        selectors.append(channel);
        strings.append(title);
    };
    // The index in this list is the channel number, so a row's q.channel can be passed straight to
    // channelNameAt.
    QVector<ChannelType> types;
    for (qint64 i = 0; i < m_controller->getNumberOfChannels(); ++i)
        types.append(m_controller->channelTypeAt(i));

    add(Strings::get(QStringLiteral("None")), SyntheticChannelManager::kInputUnused);
    for (const QuantityChoice& q : QuantityChoices::rows(types, this_channel)) {
        // A row backed by a channel carries that channel's number and name. Daily rain without a
        // channel goes in as kInputDailyRain, on which runFormula asks the host for the day's
        // rain. A row with neither a channel nor a fallback title is left out.
        if (q.channel >= 0)
            add(m_controller->channelNameAt(q.channel), q.channel);
        else if (!q.fallback.isEmpty())
            add(q.fallback, q.type == kChannelDailyRain ? SyntheticChannelManager::kInputDailyRain : qint64(q.type));
    }
}

// Allows a choice of data source where the input's type has one and otherwise holds the menu at
// "Current". Called on load and after each change of channel.
void SynthChannelsEditDetailsWindowController::disableItemsInMenus(int tag, qint64 channel)
{
    ChannelType k;
    // kInputDailyRain is a marker and not a channel number, so it is told apart first and does not
    // reach channelTypeAt.
    if (channel == SyntheticChannelManager::kInputDailyRain)
        k = kChannelDailyRain;
    else if (channel < 0)
        k = -1;
    else
        k = m_controller->channelTypeAt(channel);
    QComboBox* sources = m_variableDataSourceMenu[tag];
    // Both the menu and m_dataSource go back to 0, since updateDictionary writes the array and not
    // the widget. An input switched from a temperature with source 2 to "None" is thus stored with
    // source 0.
    if (k == kChannelDailyRain || k == kChannelCloudBase || k == -1) {
        sources->setCurrentIndex(std::max(0, sources->findData(0)));
        m_dataSource[tag] = 0;
        sources->setEnabled(false);
    } else {
        sources->setEnabled(true);
    }
}

// Writes just the fields that the sheet edits. The entry's other fields, such as validFromDate and
// the last computed values, survive because both copies are merged into and not replaced. The
// change is in memory; the file is not written here.
void SynthChannelsEditDetailsWindowController::updateDictionary()
{
    QVariantMap fields;
    fields.insert(QStringLiteral("formula"), m_formulaTextBox->toPlainText());
    fields.insert(QStringLiteral("channel_name"), m_name->text());
    fields.insert(QStringLiteral("enabled"), m_enabledCB->isChecked());
    for (int tag = 0; tag < kInputs; ++tag) {
        // The menu position and the channel are stored side by side because they have different
        // readers: showDetails restores the menu from the position, while runFormula takes its
        // input from the channel.
        fields.insert(inputKey(tag, "channel_menuID"), qint64(m_menuID[tag]));
        fields.insert(inputKey(tag, "channel"), m_channel[tag]);
        fields.insert(inputKey(tag, "data_source"), qint64(m_dataSource[tag]));
    }
    fields.insert(QStringLiteral("channel_type_menuID"), qint64(m_channelChannelType));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        m_details.insert(it.key(), it.value());
    m_controller->setEntryFields(position(), fields);
}

// Stores the sheet, runs the stored entry and shows the text. The last argument makes a disabled
// channel run too, so a formula can be tried before it is enabled. The entry is read back
// afterwards because the run updates its valid flag, and this fresh copy is also what handleCancel
// compares the formula with.
void SynthChannelsEditDetailsWindowController::handleTestAction()
{
    updateDictionary();
    m_resultText->setText(m_controller->runAndGetResultStringAt(position(), m_channelChannelType, true));
    m_details = m_controller->entry(position());
}

void SynthChannelsEditDetailsWindowController::redraw()
{
    m_controller->forceRedraw();
}

void SynthChannelsEditDetailsWindowController::handleChannelIDMenuAction(int tag)
{
    const int pos = m_variableMenu[tag]->currentIndex();
    m_menuID[tag] = std::max(0, pos);
    m_channel[tag] = m_menuSelectors[tag].value(m_menuID[tag], SyntheticChannelManager::kInputUnused);
    // Comes before the test because it may force the data source to 0, which the run must already
    // see.
    disableItemsInMenus(tag, m_channel[tag]);
    handleTestAction();
    redraw();
}

void SynthChannelsEditDetailsWindowController::handleChannelDataSourceMenuAction(int tag)
{
    m_dataSource[tag] = m_variableDataSourceMenu[tag]->currentData().toInt();
    handleTestAction();
    redraw();
}

void SynthChannelsEditDetailsWindowController::handleChannelTypeMenuAction()
{
    m_channelChannelType = m_channelTypeMenu->currentIndex();
    handleTestAction();
    redraw();
}

// Stores without running: the test ignores the enabled flag, so the result on show would be the
// same.
void SynthChannelsEditDetailsWindowController::handleEnabled()
{
    updateDictionary();
}

// Compares names without regard to case, so "wind" clashes with "Wind". The edited channel is
// skipped by its type, as it would otherwise clash with its own name on every OK.
bool SynthChannelsEditDetailsWindowController::checkChannelNameIsUnique() const
{
    const QString name = m_name->text();
    const qint64 n = m_controller->getNumberOfChannels();
    for (qint64 i = 0; i < n; ++i) {
        if (m_controller->channelTypeAt(i) == m_ourChannelType)
            continue;
        const QString other = m_controller->channelNameAt(i);
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    // The translated "Heat Index" is refused even when no channel in the list bears it.
    return name.compare(Strings::get(QStringLiteral("Heat Index")), Qt::CaseInsensitive) != 0;
}

// Opens a message box and returns while it is still on show, so callers connect to its finished
// signal for the answer. The first button gets AcceptRole and the others RejectRole, and callers
// test that role, not the translated caption. The box deletes itself on closing, which also clears
// m_alert, a QPointer.
QMessageBox* SynthChannelsEditDetailsWindowController::alertSheet(const QString& title, const QString& message,
                                                                  const QStringList& buttons)
{
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("Skyloom"));
    // A message without a title becomes the main text; with one it moves to the smaller
    // informative text.
    box->setText(title.isEmpty() ? message : title);
    if (!title.isEmpty())
        box->setInformativeText(message);
    for (int i = 0; i < buttons.size(); ++i)
        box->addButton(Strings::get(buttons[i]), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    m_alert = box;
    box->open();
    return box;
}

void SynthChannelsEditDetailsWindowController::handleOK()
{
    if (!checkChannelNameIsUnique()) {
        alertSheet(Strings::get(QStringLiteral("Channel name is not unique")),
                   Strings::format(QStringLiteral("A channel with this name already exists."),
                                   Strings::get(QStringLiteral("Please change the synthetic channel name."))),
                   {QStringLiteral("OK")});
        // The sheet stays open, and the entry stays as the last test or menu change left it.
        return;
    }
    // Typing a name or a formula stores nothing by itself, so the latest text is picked up here.
    updateDictionary();
    endSheet();
    // The entry is read back from the manager so that what gets saved also has the fields that the
    // sheet does not show.
    m_controller->ruleFinishedBeingEdited(m_controller->entry(position()));
    redraw();
}

void SynthChannelsEditDetailsWindowController::handleForgetPrevious()
{
    QMessageBox* box = alertSheet(QString(),
                                  Strings::get(QStringLiteral(
                                      "Are you sure you want to forget previous data for this channel?")),
                                  {QStringLiteral("Yes"), QStringLiteral("No")});
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->buttonRole(box->clickedButton()) != QMessageBox::AcceptRole)
            return;
        // The clock counts seconds from 1970 and validFromDate from 2001, hence the subtraction.
        const double since2001 = Clock::current().now() - SyntheticChannelManager::kSecondsTo2001;
        m_details.insert(QStringLiteral("validFromDate"), since2001);
        m_controller->setEntryFields(position(), {{QStringLiteral("validFromDate"), since2001}});
        // Stores the rest of the sheet too; the date reaches the file at the next save of the
        // rules.
        updateDictionary();
        redraw();
    });
}

void SynthChannelsEditDetailsWindowController::handleCancel()
{
    // The formula alone is compared, and with m_details, which each test refreshes. Typing a new
    // formula and pressing Cancel asks first; typing it, pressing Test and then Cancel closes at
    // once.
    if (m_formulaTextBox->toPlainText() == m_details.value(QStringLiteral("formula")).toString()) {
        endSheet();
        m_controller->ruleFinishedBeingEditedCancelled();
        redraw();
        return;
    }
    QMessageBox* box =
        alertSheet(QString(),
                   Strings::get(QStringLiteral("Function has been edited. Are you sure you want to cancel the edit?")),
                   {QStringLiteral("Yes"), QStringLiteral("No")});
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->buttonRole(box->clickedButton()) != QMessageBox::AcceptRole)
            return;
        endSheet();
        m_controller->ruleFinishedBeingEditedCancelled();
    });
}

// QDialog::reject is not called, so the sheet can stay up while the question is open. A call on a
// hidden sheet does nothing.
void SynthChannelsEditDetailsWindowController::reject()
{
    if (isVisible())
        handleCancel();
}

void SynthChannelsEditDetailsWindowController::endSheet()
{
    Settings::SynthChannelsEditDetailsFrame.setStored(saveGeometry());
    // Calls done directly, since going through reject would start handleCancel again. OK and
    // Cancel both report Accepted, so the dialog's result code does not tell them apart.
    QDialog::done(QDialog::Accepted);
}
