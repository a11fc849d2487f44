#pragma once
// The climate report window: report type (monthly or annual), month and year
// menus, the report in a fixed-pitch text view, and Save, Print and Save All.
//
// The window never builds a report itself: doStats() asks the worker for the
// shown report and displayResultString() swaps the answer in. Save All runs
// on a thread of its own and reports its progress here.
#include <QByteArray>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <thread>

class NOAAManager;
class QButtonGroup;
class QComboBox;
class QMessageBox;
class QPagedPaintDevice;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class NOAAWindow : public QWidget
{
    Q_OBJECT
public:
    explicit NOAAWindow(std::shared_ptr<NOAAManager> manager, QWidget* parent = nullptr);
    ~NOAAWindow() override;

    // Refills the menus for `date`'s month and year.
    void initDate(const QDateTime& date);
    // Asks for the shown report (nothing before the first sample).
    void doStats();
    // The worker's answer (UTF-8 text); a null answer is logged.
    void displayResultString(const QByteArray& text);

    // Actions.
    void changeType(int type);
    void handleMonth(int index);
    void handleYear(int index);
    void handlePrint();
    void handleSave();
    void handleSaveAll();
    // The save-all confirmation ended: OK starts the task.
    void saveAllConfirmed(bool ok);
    // Writes the shown text as the file of the displayed month (or year).
    bool saveCurrentReport();
    // Renders the shown text on a printer or PDF writer in the 9-point font,
    // one report line to a paper line; answers the scale it was drawn at
    // (below 1 where the paper is narrower than the widest line).
    double printCurrentReport(QPagedPaintDevice& device);
    // True while Save All runs.
    bool savingAll() const { return m_saveAllRunning; }

    // Controls, for the tests and the pictures.
    QPlainTextEdit* statsTextField = nullptr;
    QProgressBar* spinner = nullptr;
    QButtonGroup* statsTypeButtons = nullptr;
    QComboBox* monthPopup = nullptr;
    QComboBox* yearPopup = nullptr;
    QPushButton* printerButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* saveAllButton = nullptr;
    QProgressBar* saveAllProgress = nullptr;
    // The sheet shown last (confirmation or notice), or none.
    QMessageBox* sheet() const { return m_sheet; }

Q_SIGNALS:
    void saveAllFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setBusy(bool busy);
    void showSheet(const QString& message, const QString& informative, bool withNo,
                   std::function<void(bool)> done = {});
    void saveAllProgressed(int done, int total);
    void saveAllDone();

    std::shared_ptr<NOAAManager> m_manager;
    int64_t menu_months[12] = {};
    int m_menuCount = 0;
    QMessageBox* m_sheet = nullptr;
    QString m_savedPath;  // the file the last save wrote
    std::thread m_saveAllThread;
    bool m_saveAllRunning = false;
};
