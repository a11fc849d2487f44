#pragma once
#include <QDialog>

class QComboBox;
class QDateEdit;
class QTextEdit;

// The sheet that edits the maintenance schedule: the text mailed on the
// maintenance day (SL_Maintenance_schedule1.txt in the data folder), the start
// date and the period in months. It is filled anew at every opening and stores
// nothing until OK; the mailing is MaintenanceRun's.
class PeriodicMaintenancePane : public QDialog
{
    Q_OBJECT
public:
    explicit PeriodicMaintenancePane(QWidget* parent = nullptr);

    static QString schedulePath();
    // The period menu's entries, in months.
    static const QList<int>& periods();

    // Fills the sheet from the settings and the schedule file and opens it over
    // `parent` (a window of its own when there is none).
    void showDetails(QWidget* parent);
    void fill();
    void MaintenanceDetailsOK();
    void MaintenanceDetailsCancel();

    QTextEdit* messageText() const { return m_messageText; }
    QDateEdit* calendar() const { return m_calendar; }
    QComboBox* timeMenu() const { return m_timeMenu; }

private:
    QTextEdit* m_messageText;
    QDateEdit* m_calendar;
    QComboBox* m_timeMenu;
};
