#pragma once
#include "datatools/DataToolsHost.h"
#include "datatools/ExportPeriods.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ExportJob;
struct ExportSpec;
class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

// The CSV export window: a period (a keyword of the period matrix or the two
// date pickers), raw or hourly, commas or tabs; Export writes a file on a
// worker thread with progress and Cancel, Preview shows the first rows in a
// window of their own. Also holds the two check boxes of the daily export.
class DataExport : public QWidget
{
    Q_OBJECT
public:
    // The preview shows at most this many rows.
    static constexpr qint64 kPreviewRows = 10000;

    explicit DataExport(DataToolsHost& host, QWidget* parent = nullptr);
    ~DataExport() override;

    // Asks where to save (the default: a save dialog); empty: cancelled.
    void setPathChooser(std::function<QString(const QString& suggested)> chooser) { m_chooser = std::move(chooser); }

    void awakeFromNib();
    void calcPeriod(int code);
    void updateSummary();
    void myExportTypeAction(int row);
    void periodAction();
    void useTabsAction();
    void periodMatrixAction(int code);
    void myDatePickerAction();
    void scheduledExportTypeAction();
    void previewAction();
    void exportAction();
    void cancelAction();

    // Starts the export to a file at `path` (what Export does once a path is
    // chosen); false when nothing was started.
    bool exportTo(const QString& path);
    bool exportRunning() const;
    // Waits for a running export or preview to end and its results to arrive.
    void waitForExport();

    // State, for the window and tests.
    int period() const { return m_period; }
    bool exportRawData() const { return export_raw_data; }
    int savedPeriod() const { return saved_period; }
    QDateTime fromDate() const { return fromDate_; }
    QDateTime toDate() const { return toDate_; }
    QString defaultFileName() const;
    QString resultMessage() const { return m_resultMessage; }
    bool buttonsEnabled() const;
    QWidget* previewWindow() const { return m_previewWindow; }
    QString previewText() const;
    QString previewNote() const;

protected:
    // Each time the window opens, its period runs to now.
    void showEvent(QShowEvent* event) override;

private:
    // The export's settings, its period's indexes taken from `dm` now.
    ExportSpec makeSpec(SkyloomDataManager& dm) const;
    void setRunning(bool running);
    void finishExport(int result, const QString& path);
    void showPreview(const QString& text, bool truncated, qint64 rows);
    SkyloomDataManager* store() const;

    DataToolsHost& m_host;   // the caller's; outlives this
    std::function<QString(const QString&)> m_chooser;

    int m_period = 10;
    bool export_raw_data = true;
    bool doing_export = false;
    int saved_period = 0;
    // The chosen period. Its indexes are taken when an export starts: an
    // index counts back from the newest minute, so every sample stored
    // while the window stays open would move indexes taken earlier on.
    QDateTime fromDate_, toDate_;
    QString fromDateStr, toDateStr, fromDateStrH, toDateStrH;
    QString m_resultMessage;

    QButtonGroup* m_kind = nullptr;
    QSpinBox* m_periodField = nullptr;
    QButtonGroup* m_matrix = nullptr;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QCheckBox* m_tabs = nullptr;
    QCheckBox* m_dailyRaw = nullptr;
    QCheckBox* m_dailyHourly = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_previewWindow = nullptr;
    QPlainTextEdit* m_previewText = nullptr;
    QLabel* m_previewNote = nullptr;
    std::unique_ptr<ExportJob> m_job;
    bool m_running = false;
};
