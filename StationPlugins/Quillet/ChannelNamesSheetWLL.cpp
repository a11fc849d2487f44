/*
 * Lets the user rename the driver's channels in a one-column table, where each committed edit goes
 * through the model into the driver's shared names list. The sheet needs setController before
 * showSheet, since the controller supplies the list that the model reads. While a cell is being
 * edited, the delegate records its editor and row in the sheet's own fields. OK and Cancel look at
 * that editor to commit or drop an unfinished edit, then end the sheet in the same way.
 */
#include "ChannelNamesSheetWLL.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "WLLChannelNames.h"
#include "WLLDriverControls.h"
#include "WLLText.h"

using WLLText::localized;

WLLChannelNamesModel::WLLChannelNamesModel(WLLChannelNames& names, QObject* parent)
    : QAbstractTableModel(parent)
    , m_names(names)
{
}

int WLLChannelNamesModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children, so rows are reported
    // for the root alone.
    return parent.isValid() ? 0 : m_names.count();
}

int WLLChannelNamesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant WLLChannelNamesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // Takes one copy of the list and checks the row against that same copy, so a change made on
    // another thread in between cannot put the index out of range.
    const QStringList names = m_names.getChannelNamesArray();
    if (index.row() < 0 || index.row() >= names.size())
        return QVariant();
    return names.at(index.row());
}

bool WLLChannelNamesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_names.count())
        return false;
    m_names.setChannelName(index.row(), value.toString());
    Q_EMIT dataChanged(index, index);
    // Sent once the list has been updated; the sheet answers by setting its edited row back to -1.
    Q_EMIT rowEdited(index.row());
    return true;
}

Qt::ItemFlags WLLChannelNamesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant WLLChannelNamesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return localized(QStringLiteral("Channel name"));
    // Rows are numbered from 1 on screen, so channel 0 is headed 1.
    return section + 1;
}

namespace {

// Remembers the editor it opened, so that OK can commit an edit in progress.
class TrackingDelegate : public QStyledItemDelegate
{
public:
    TrackingDelegate(QObject* parent, QPointer<QWidget>* editor, int* row)
        : QStyledItemDelegate(parent), m_editor(editor), m_row(row) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        *m_editor = w;
        *m_row = index.row();
        return w;
    }

private:
    // Both point at fields of the owning sheet, because createEditor is const and could not change
    // plain members. The QPointer becomes null by itself when the editor is destroyed.
    QPointer<QWidget>* m_editor;
    int* m_row;
};

} // namespace

ChannelNamesSheetWLL::ChannelNamesSheetWLL(QWidget* parentWindow)
    : QDialog(parentWindow)
{
    setObjectName(QStringLiteral("ChannelNamesSheetWLL"));
    setWindowTitle(localized(QStringLiteral("Channel Names")));
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(localized(QStringLiteral(
        "Double-click a name to change it. Names are saved as soon as they are changed.")), this));
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("myDataBrowserOutlet"));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::SelectedClicked);
    m_delegate = new TrackingDelegate(m_table, &m_editor, &m_rowBeingEdited);
    m_table->setItemDelegate(m_delegate);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(localized(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(localized(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("OK"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ChannelNamesSheetWLL::OK);
    connect(cancel, &QPushButton::clicked, this, &ChannelNamesSheetWLL::Cancel);
    layout->addWidget(buttons);
    resize(360, 480);
}

void ChannelNamesSheetWLL::setController(WLLDriverControls* controller)
{
    myController = controller;
    // The model holds a reference to one controller's list and cannot be pointed at another, so a
    // new controller needs a new model.
    delete m_model;
    m_model = nullptr;
    if (!controller)
        return;
    m_model = new WLLChannelNamesModel(controller->channelNames(), this);
    connect(m_model, &WLLChannelNamesModel::rowEdited, this, [this] { m_rowBeingEdited = -1; });
    m_table->setModel(m_model);
}

void ChannelNamesSheetWLL::showSheet(QWidget* parent)
{
    parentWindow = parent;
    // The window flags are passed on because setParent without them would turn the dialog into a
    // plain child widget inside the parent.
    if (parent && parentWidget() != parent)
        setParent(parent, windowFlags());
    m_rowBeingEdited = -1;
    // Returns at once without waiting for the user; the sheet is ended later by OK or Cancel.
    open();
}

void ChannelNamesSheetWLL::OK()
{
    if (m_editor) {
        QWidget* editor = m_editor;
        // Makes the view write the editor's text through setData, so it has to come before the
        // editor is closed.
        Q_EMIT m_delegate->commitData(editor);
        Q_EMIT m_delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    endSheet();
}

void ChannelNamesSheetWLL::Cancel()
{
    if (m_editor) {
        QWidget* editor = m_editor;
        // No commit is sent, so the text being typed is dropped.
        Q_EMIT m_delegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    endSheet();
}

void ChannelNamesSheetWLL::endSheet()
{
    m_rowBeingEdited = -1;
    // Both buttons end with Accepted, so the dialog's result does not tell OK from Cancel.
    done(QDialog::Accepted);
    hide();
}
