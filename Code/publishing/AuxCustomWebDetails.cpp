/*
 * Two dialogs over the controller's list of extra files. The list window shows one row per entry,
 * in list order, so a row number is also an index into the controller's list. It sets
 * rule_being_edited and then opens the details sheet, which works on a copy of the entry. OK
 * passes that copy to the controller, which stores it at the noted place and calls back to have
 * the rows redrawn.
 */
#include "publishing/AuxCustomWebDetails.h"

#include "platform/AlertBox.h"
#include "platform/Strings.h"
#include "publishing/Sheet.h"
#include "publishing/AuxCustomWebController.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

AuxCustomWebDetails::AuxCustomWebDetails(AuxCustomWebController& controller, QWidget* parent)
    : QDialog(parent), myController(controller)
{
    setObjectName(QStringLiteral("AuxCustomWebDetails"));
    setWindowTitle(Strings::get(QStringLiteral("Extra Web File")));
    path = new QLineEdit(this);
    path->setMinimumWidth(340);
    auto* choose = new QPushButton(Strings::get(QStringLiteral("Choose...")), this);
    connect(choose, &QPushButton::clicked, this, [this] { setFilePath(); });
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path, 1);
    pathRow->addWidget(choose);
    enabledCB = new QCheckBox(Strings::get(QStringLiteral("Enabled")), this);
    FTPCB = new QCheckBox(Strings::get(QStringLiteral("Upload by FTP")), this);
    period = new QLineEdit(this);
    // The validator, showDetails and saveValues all use the C locale, so "1.5" is written and read
    // with a point whatever the user's own locale is.
    auto* validator = new QDoubleValidator(0, 100000, 2, period);
    validator->setLocale(QLocale::c());
    period->setValidator(validator);
    auto* form = new QFormLayout;
    form->addRow(Strings::get(QStringLiteral("Template file:")), pathRow);
    form->addRow(QString(), enabledCB);
    form->addRow(QString(), FTPCB);
    form->addRow(Strings::get(QStringLiteral("Period (minutes):")), period);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons go to the handlers and not to accept and reject, so the values are saved before
    // the sheet closes.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { handleOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { handleCancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void AuxCustomWebDetails::showDetails(QWidget* window, const QVariantMap& entry)
{
    // The whole map is kept, so keys the sheet has no field for survive the edit.
    myDetails = entry;
    path->setText(entry.value(QStringLiteral("path")).toString());
    enabledCB->setChecked(AuxCustomWebController::isOn(entry.value(QStringLiteral("enabled"))));
    FTPCB->setChecked(AuxCustomWebController::isOn(entry.value(QStringLiteral("FTP"))));
    period->setText(QLocale::c().toString(entry.value(QStringLiteral("periodMins")).toDouble()));
    placeOver(this, window);
    // open() returns at once; the outcome arrives later through handleOK or handleCancel.
    open();
}

void AuxCustomWebDetails::handleOK()
{
    // A path the controller drops as too short still closes the sheet, and the list stays as it
    // was.
    saveValues();
    // The sheet is hidden, not destroyed; the list window keeps one and showDetails fills it anew
    // each time.
    hide();
    setResult(QDialog::Accepted);
}

// Nothing reaches the controller. Values left in the fields or in myDetails are overwritten by the
// next showDetails.
void AuxCustomWebDetails::handleCancel()
{
    hide();
    setResult(QDialog::Rejected);
}

void AuxCustomWebDetails::setFilePath()
{
    auto* chooser = new QFileDialog(this, Strings::get(QStringLiteral("Choose the template file")));
    // The chooser runs without blocking and outlives this method, so it deletes itself when it
    // closes.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& file) {
        myDetails.insert(QStringLiteral("path"), file);
        // saveValues takes the path from the field, so text typed after choosing a file wins over
        // the chosen one.
        path->setText(file);
    });
    chooser->open();
}

void AuxCustomWebDetails::saveValues()
{
    bool ok = false;
    const double minutes = QLocale::c().toDouble(period->text(), &ok);
    // An empty or half-typed number leaves the period the entry came with, for example the 10
    // minutes of a new entry.
    if (ok)
        myDetails.insert(QStringLiteral("periodMins"), minutes);
    myDetails.insert(QStringLiteral("enabled"), enabledCB->isChecked());
    myDetails.insert(QStringLiteral("FTP"), FTPCB->isChecked());
    myDetails.insert(QStringLiteral("path"), path->text());
    myController.ruleFinishedBeingEdited(myDetails);
}

// ---------------------------------------------------------------------------

AuxCustomWebListWindow::AuxCustomWebListWindow(AuxCustomWebController& controller, QWidget* parent)
    : QDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("AuxCustomWebList"));
    setWindowTitle(Strings::get(QStringLiteral("Extra Web Files")));
    m_list = new QListWidget(this);
    m_list->setMinimumSize(460, 160);
    // The sheet is a child of this window and uses the same controller, so rule_being_edited set
    // here is what its OK acts on.
    m_details = new AuxCustomWebDetails(controller, this);
    auto* add = new QPushButton(Strings::get(QStringLiteral("Add...")), this);
    auto* edit = new QPushButton(Strings::get(QStringLiteral("Edit...")), this);
    auto* remove = new QPushButton(Strings::get(QStringLiteral("Delete")), this);
    auto* done = new QPushButton(Strings::get(QStringLiteral("Done")), this);
    connect(add, &QPushButton::clicked, this, [this] { newFile(); });
    connect(edit, &QPushButton::clicked, this, [this] { editSelectedRule(m_list->currentRow()); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { editSelectedRule(m_list->currentRow()); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteCustomWebFile(); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    // The controller holds a single callback, so the list window made last is the one told of
    // changes.
    m_controller.kickCustomWebAuxBrowser = [this] { kickCustomWebAuxBrowser(); };
    kickCustomWebAuxBrowser();
}

void AuxCustomWebListWindow::kickCustomWebAuxBrowser()
{
    // Noted before clear(), which drops the selection.
    const int row = m_list->currentRow();
    m_list->clear();
    for (const QVariant& entry : m_controller.getRulesArray())
        m_list->addItem(AuxCustomWebController::rowText(entry.toMap()));
    // Keeps the selection near its old place: with the last of three rows deleted, row 2 becomes
    // min(2, 1) = 1. An empty list gives -1, which selects nothing.
    m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

void AuxCustomWebListWindow::newFile()
{
    // Without this a row number left by an earlier edit would make OK overwrite that entry instead
    // of adding one.
    m_controller.rule_being_edited = -1;
    m_details->showDetails(this, AuxCustomWebController::newEntry());
}

void AuxCustomWebListWindow::editSelectedRule(int row)
{
    // The current row is -1 when nothing is selected.
    if (row < 0 || row >= m_controller.getRulesArray().size())
        return;
    m_controller.rule_being_edited = row;
    m_details->showDetails(this, m_controller.getRulesArray()[row].toMap());
}

void AuxCustomWebListWindow::deleteCustomWebFile()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    const QVariantList& rules = m_controller.getRulesArray();
    // The path is needed for the question only; the deletion goes by row number.
    const QString path = row < rules.size() ? rules.at(row).toMap().value(QStringLiteral("path")).toString() : QString();
    AlertBox::show(AlertBox::Style::Critical, Strings::get(QStringLiteral("Delete Custom Web File Check")),
                   Strings::get(QStringLiteral("Sure you want to delete the custom web file '%@'?")).replace(QStringLiteral("%@"), path),
                   {QStringLiteral("Yes"), QStringLiteral("No")},
                   [this, row](int button) {
                       // Button 0 is "Yes", the first in the list above. The row was captured when
                       // the question was asked, so deleteRow checks its range again.
                       if (button == 0)
                           deleteRow(row);
                   },
                   1, this);
}

void AuxCustomWebListWindow::deleteRow(int row)
{
    // A reference to the controller's own list, so removeAt changes it directly.
    QVariantList& rules = m_controller.getRulesArray();
    if (row < 0 || row >= rules.size())
        return;
    rules.removeAt(row);
    kickCustomWebAuxBrowser();
    // Besides writing the file this rebuilds the due times, which must again match the shortened
    // list index by index.
    m_controller.saveRulesArray();
}
