/*
 * Compares the month of the last recorded run with the present one and, when they differ, records
 * the new run and clears the rain offsets due in that month. The record is a small property list,
 * recreated when it can't be read. Everything outside goes through the hooks, each of which may be
 * left unset.
 */
#include "app/DailyProcessing.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QVariantMap>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

namespace {

const QString kLastRunTime = QStringLiteral("lastRunTime");

QString runFolder()
{
    return Paths::expand(QStringLiteral("~/Library/Application Support/SkyloomTemp"));
}

int utcMonth(const QDateTime& date)
{
    // Both months are taken in UTC, so the change may come hours away from local midnight: 00:30
    // on 1 February at UTC+1 is still 23:30 on 31 January, month 1.
    return date.toTimeZone(QTimeZone::utc()).date().month();
}

} // namespace

QString DailyProcessing::runFilePath()
{
    return runFolder() + QStringLiteral("/SkyloomDaily.plist");
}

void DailyProcessing::initWithController(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

bool DailyProcessing::sendLogMessage(const QString& text)
{
    if (m_hooks.logEntry)
        m_hooks.logEntry(text);
    return true;
}

void DailyProcessing::ensureFolder()
{
    if (m_hooks.checkDataDirectory)
        m_hooks.checkDataDirectory();
    const QString folder = runFolder();
    if (QFileInfo::exists(folder))
        return;
    // Its parent must exist already: no parents are made.
    if (!QDir().mkdir(folder))
        sendLogMessage(Strings::format(
            QStringLiteral("***Error*** Couldn't make directory for temporary files. Path was: %@"), folder));
}

bool DailyProcessing::setLastRunDate()
{
    ensureFolder();
    const QVariantMap file{{kLastRunTime, Clock::current().now()}};
    return PropertyList::writeFile(runFilePath(), file);
}

QDateTime DailyProcessing::getLastRunDate()
{
    ensureFolder();
    const QVariant file = PropertyList::readFile(runFilePath());
    const QVariant last = file.toMap().value(kLastRunTime);
    bool ok = false;
    const double seconds = last.toDouble(&ok);
    // Covers a missing file, a wrong shape and a value that is no number. On a first start the
    // present time is recorded and returned, so run() sees no month change and clears nothing.
    if (file.typeId() != QMetaType::QVariantMap || !ok || !last.isValid()) {
        setLastRunDate();
        return Clock::current().nowAsDate();
    }
    // Seconds with a fraction become whole milliseconds: 1700000000.5 gives 1700000000500.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), QTimeZone::utc());
}

void DailyProcessing::clearOffset(const Setting<double>& offset)
{
    // Stored before the preferences are refreshed, so that the reloaded controls show zero and not
    // the old offset.
    offset.setStored(0.0);
    Defaults::sharedInstance().synchronize();
    if (m_hooks.refreshPreferences)
        m_hooks.refreshPreferences();
}

void DailyProcessing::run()
{
    const int lastMonth = utcMonth(getLastRunDate());
    const int month = utcMonth(Clock::current().nowAsDate());
    if (lastMonth == month)
        return;
    // Moves the record to the new month, so the next minute's call finds equal months and returns
    // early.
    setLastRunDate();
    if (month == 1)
        clearOffset(Settings::rainAnnualOffset);
    if (month == Settings::rainSeasonStartMonth.get() + 1)
        clearOffset(Settings::rainSeasonOffset);
}
