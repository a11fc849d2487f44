#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>

class QTableView;
class QStyledItemDelegate;
class WLLChannelNames;
class WLLDriverControls;

// The table model over the driver's channel names: one editable column, one
// row per stored name. An edit renames the channel and saves the names file.
class WLLChannelNamesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit WLLChannelNamesModel(WLLChannelNames& names, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    void rowEdited(int row);

private:
    WLLChannelNames& m_names;
};

// The sheet in which the user renames the driver's channels. It edits the
// driver's own names list: every committed edit is saved at once, so Cancel
// keeps what was already renamed.
class ChannelNamesSheetWLL : public QDialog
{
    Q_OBJECT
public:
    explicit ChannelNamesSheetWLL(QWidget* parentWindow = nullptr);

    void setController(WLLDriverControls* controller);
    // Shows the sheet, modal for `parentWindow`.
    void showSheet(QWidget* parentWindow);

    QTableView* myDataBrowserOutlet() const { return m_table; }
    int rowBeingEdited() const { return m_rowBeingEdited; }

public Q_SLOTS:
    void OK();
    void Cancel();

private:
    void endSheet();

    QTableView* m_table = nullptr;
    QStyledItemDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_editor;
    WLLDriverControls* myController = nullptr;
    WLLChannelNamesModel* m_model = nullptr;
    QPointer<QWidget> parentWindow;
    int m_rowBeingEdited = -1;
};
