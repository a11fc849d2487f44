#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "upkeep/UpkeepHost.h"

// The maintenance reminder: on the maintenance day (setting
// MaintenanceStartDate, read in UTC) the message of SL_Maintenance_schedule1.txt
// in the data folder is mailed to Email1 and the date moves on by
// MaintenancePeriod calendar months. A maintenance day that passed while the
// program was not running is caught up at the next run: the reminder goes out
// once, late, and the date moves on to the first maintenance day after today.
class MaintenanceRun : public QObject
{
    Q_OBJECT
public:
    explicit MaintenanceRun(QObject* parent = nullptr);

    // The user log and the data folder's check; the run owns its host (none:
    // the defaults of UpkeepHost).
    void setHost(std::unique_ptr<UpkeepHost> host) { m_host = std::move(host); }

    // Starts the repeating 60-second timer that runs runMaintenance().
    void start();
    void runMaintenance();

    // The stored text form of a moment: "2026-03-01 09:15:00 +0000" (UTC).
    static QDateTime parseStartDate(const QString& text);
    static QString formatStartDate(const QDateTime& moment);
    // The first of start + k * months (k >= 1, calendar months in local time)
    // whose UTC day is after `todayUtc`.
    static QDateTime nextStartDate(const QDateTime& start, int months, const QDate& todayUtc);

private:
    void log(const QString& text) const;

    QTimer m_timer;
    std::unique_ptr<UpkeepHost> m_host;
};
