#pragma once
#include "datatools/DataToolsHost.h"
#include "datatools/DataViewerModel.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TimeBaseTimer;

// The data browser: the real minutes of one day in a table, most values
// editable. An edit is saved to the month data file at once; the weather
// processes then pause for a moment while the month is saved again and the
// statistics and displays are refreshed, without holding up the main thread.
class DataViewer : public QWidget
{
    Q_OBJECT
public:
    explicit DataViewer(DataToolsHost& host, QWidget* parent = nullptr);
    ~DataViewer() override;

    void enable();
    void disable();
    void forceUpdate();
    // Shows the day of `date` (the picker follows).
    void setDayStartIndex(const QDateTime& date);
    void dateAction();
    void exportAction();
    void gridAction();
    void alternatingRowsAction();

    DataViewerModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QDateEdit* datePicker() const { return m_date; }
    QString statusText() const;

protected:
    bool event(QEvent* e) override;

private:
    void afterEdit(DataViewerModel::EditResult result);
    void finishSave();
    void setStatus(const QString& text, bool busy);
    void setDisabled(bool disabled);
    // The local date and time of the store's newest minute (index 0); the
    // clock's without a store.
    QDateTime newestDate() const;

    DataToolsHost& m_host;   // the caller's; outlives this
    DataViewerModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QDateEdit* m_date = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_grid = nullptr;
    QCheckBox* m_alternating = nullptr;
    QPushButton* m_export = nullptr;
    std::unique_ptr<TimeBaseTimer> m_saveTimer;
    // A sample or a pause came while the window was hidden: the day is read
    // again when it shows.
    bool m_stale = false;
};
