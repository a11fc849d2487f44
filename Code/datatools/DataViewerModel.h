#pragma once
#include "datatools/DataToolsHost.h"
#include "store/DailyIndexList.h"
#include "store/MinuteSample.h"

#include <QAbstractTableModel>
#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

// The real minutes of one day of location 1, one row each, oldest first; the
// columns are the data browser's column identifiers (1 the time, 2 the
// outside temperature ...). Values show in the user's units. Editable cells
// take a number, which goes back to metric and replaces the stored minute
// through the store's setSampleByDateSearch; nothing in memory changes
// unless the store accepted and saved it.
class DataViewerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // What one column shows and how it is edited.
    struct ColumnInfo
    {
        int id = 0;
        const char* title = "";
        int display = 0;          // DataSelector of the shown value; 0 = as stored
        int decimals = 1;
        bool editable = false;
        int reverse = 0;          // DataSelector of the reverse conversion; 0 = none
        double smallest = 0;      // smallest change saved; 0 = every edit
    };
    static const std::vector<ColumnInfo>& allColumns();
    static const ColumnInfo* column(int id);

    enum class EditResult { Saved, Unchanged, NotANumber, Refused, Ignored };

    explicit DataViewerModel(DataToolsHost& host, QObject* parent = nullptr);

    // Loads the day of `date`; a date in the future changes nothing.
    void setDayStartIndex(const QDateTime& date);
    QDateTime viewingDate() const { return m_viewingDate; }
    // `announce`: the rows are told to redraw (a hidden browser's are not:
    // they are read again when it shows).
    void setDisabled(bool disabled, bool announce = true);
    bool isDisabled() const { return m_disabled; }
    // While an edit is being saved no other edit is taken.
    void setSaving(bool saving) { m_saving = saving; }
    bool isSaving() const { return m_saving; }
    // Reloads the rows of the day shown (after a save, a new sample, a units change).
    void reload();

    // The edit of one cell with the text typed; the reason of a refusal is
    // in lastError().
    EditResult edit(int row, int columnId, const QString& typed);
    QString lastError() const { return m_lastError; }

    int64_t indexOfRow(int row) const;
    const MinuteSample* sampleOfRow(int row) const;
    // The value a cell shows as a number (empty: the cell is empty).
    std::optional<double> value(int row, int columnId) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    // A replacement was written to the month data file (or refused).
    void edited(EditResult result);

private:
    bool rowShows(int row) const;
    SkyloomDataManager* store() const { return m_host.store(); }

    DataToolsHost& m_host;   // the caller's; outlives this
    std::unique_ptr<DailyIndexList> m_list;
    std::vector<MinuteSample> m_samples;
    mutable std::vector<std::optional<double>> m_dayRain, m_dayWindRun;
    QDateTime m_viewingDate;
    bool m_disabled = false;
    bool m_saving = false;
    QString m_lastError;
};
