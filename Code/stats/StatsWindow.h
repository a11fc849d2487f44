#pragma once
// The statistics window: a selector of the display types 0-7, the report
// text, a spinner while a report is being built, and the Query and Print
// buttons. It never builds a report itself: each change asks the statistics
// worker thread (through the controller) and shows the RTF that comes back.
#include "stats/StatsReportRequests.h"

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QTextEdit;
class QTimer;
class StatsSpinner;

// What the statistics window asks of the program. The defaults answer as a
// program without that part: no worker, no query sheet, no printing, no
// user log; diagnostics go to the diagnostics log.
class StatsWindowHost
{
public:
    virtual ~StatsWindowHost() = default;
    // Sends the request 810 + type; false when no worker took it.
    virtual bool requestStatsString(int) { return false; }
    // Opens the query sheet on this window.
    virtual void query(QWidget*) {}
    virtual void printDailyReport() {}
    virtual void printMonthlyReport() {}
    // The user log (a request that stayed unanswered).
    virtual void log(const QString&) {}
    virtual void diagnostics(const QString& text);
};

class StatsWindow : public QWidget
{
    Q_OBJECT
public:
    // `host` is not owned and outlives the window.
    explicit StatsWindow(StatsWindowHost& host, QWidget* parent = nullptr);
    ~StatsWindow() override;

    // Asks for the report of the current display type and starts the spinner.
    void doStats();
    // Shows a report (RTF) in place of the whole text and stops the spinner.
    // Empty data keeps the old text.
    void displayStatsString(const QByteArray& rtf);
    // A statistics worker said hello.
    void workerReady();
    // The selector: the display type of a segment (0-7).
    void changeType(int displayType);
    void query();
    void doPrint();
    // Logs a request that has waited too long (also run by a timer).
    void checkRequests();

    int64_t displayType() const { return display_type; }
    bool spinning() const;
    QTextEdit* textView() const { return statsTextField; }
    QButtonGroup* typeButtons() const { return statsTypeButtons; }
    QPushButton* queryButton() const { return m_query; }
    QPushButton* printButton() const { return m_print; }
    const StatsReportRequests& requests() const { return m_requests; }

    static QString segmentTitle(int displayType);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void awakeFromNib();
    void diag(const QString& text) const;

    StatsWindowHost& m_host;
    StatsReportRequests m_requests;
    int64_t display_type = 0;
    QTextEdit* statsTextField = nullptr;
    QButtonGroup* statsTypeButtons = nullptr;
    StatsSpinner* spinner = nullptr;
    QPushButton* m_query = nullptr;
    QPushButton* m_print = nullptr;
    QTimer* m_checkTimer = nullptr;
};
