/*
 * Looks once a minute whether the stored maintenance day has come, mails the schedule text when it
 * has, and moves the date on. The setting is the record of what is due: runMaintenance reads it
 * through parseStartDate, compares UTC days, and writes back what nextStartDate picks through
 * formatStartDate. The two text functions must therefore agree on one form. Storing a day after
 * today is what keeps the next tick from mailing again.
 */
#include "upkeep/MaintenanceRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include "platform/UserLog.h"
#include "mail/MailManager.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

MaintenanceRun::MaintenanceRun(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(60000);
    connect(&m_timer, &QTimer::timeout, this, &MaintenanceRun::runMaintenance);
}

void MaintenanceRun::start()
{
    m_timer.start();
}

void MaintenanceRun::log(const QString& text) const
{
    if (m_host)
        m_host->userLog(text);
    else
        UserLog::post(text);
}

QDateTime MaintenanceRun::parseStartDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) ([+-])(\\d{2}):?(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only, so 2026-02-30 gets this far and is refused here with an
    // invalid QDateTime, which callers test with isValid().
    if (!date.isValid() || !time.isValid())
        return {};
    // Seconds east of UTC: -0330 gives 3 * 3600 + 30 * 60 = 12600, then -12600, so 09:15 becomes
    // 12:45 UTC.
    int offset = m.captured(8).toInt() * 3600 + m.captured(9).toInt() * 60;
    if (m.captured(7) == QLatin1String("-"))
        offset = -offset;
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

QString MaintenanceRun::formatStartDate(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QDateTime MaintenanceRun::nextStartDate(const QDateTime& start, int months, const QDate& todayUtc)
{
    // A period of 0 or less would never carry the date past today.
    if (months < 1)
        months = 1;
    // Adding months in local time keeps the wall-clock hour across summer time changes.
    const QDateTime local = start.toLocalTime();
    QDateTime next;
    // Months are counted from the stored date each time, so a day that a short
    // month cut (31 January -> 28 February) comes back in longer months.
    for (int k = 1; k < 100000; ++k) {
        next = local.addMonths(k * months);
        // From 10 January, with 3 months and today 1 August, 10 April and 10 July are passed over
        // and 10 October is taken.
        if (next.toUTC().date() > todayUtc)
            break;
    }
    return next.toUTC();
}

void MaintenanceRun::runMaintenance()
{
    const QString stored = Settings::MaintenanceStartDate.get();
    if (stored.isEmpty())
        return;
    const QDateTime start = parseStartDate(stored);
    if (!start.isValid())
        return;
    const QDate today = Clock::current().nowAsDate().toUTC().date();
    const QDate startDay = start.toUTC().date();
    // The hour of the start plays no part: on the day itself the first tick passes.
    if (startDay > today)
        return;

    if (m_host)
        m_host->ensureDataFolder();
    else
        QDir().mkpath(Paths::dataFolder());

    QFile file(Paths::dataFolder() + QStringLiteral("/SL_Maintenance_schedule1.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString message = QString::fromUtf8(file.readAll());
        const bool queued = MailManager::sharedInstance().sendEmail(
            MailManager::localized(QStringLiteral("Skyloom Maintenance Message")), message,
            Settings::Email1.get());
        log(MailManager::localized(queued ? QStringLiteral("Sent maintenance email to Email1.")
                                          : QStringLiteral("***Failed*** to send maintenance email.")));
    } else {
        log(MailManager::localized(QStringLiteral("Did not sent maintenance email, maintenance not set up.")));
    }

    // Reached whether the mail was queued, refused or had no file, so a due day gets one attempt.
    const QDateTime next = nextStartDate(start, int(Settings::MaintenancePeriod.get()), today);
    if (startDay < today)
        SL_DIAG(QStringLiteral("Maintenance day %1 was missed; the reminder went out late. Next maintenance day: %2")
                    .arg(startDay.toString(Qt::ISODate), next.date().toString(Qt::ISODate)));
    Settings::MaintenanceStartDate.set(formatStartDate(next));
}
