/*
 * Checks at most once an hour whether yesterday's raw and hourly CSV files are still to be
 * written, and writes those switched on in the settings. start sets the time of the last check,
 * manageScheduledExport compares the clock with it, and writeOne settles folder, name and
 * ExportSpec for one of the two files and streams the bytes of ExportWriter into it. Which days
 * are done is known only from the files on disk; the time of the last check is the one thing kept
 * in memory.
 */
#include "datatools/ScheduledExport.h"

#include "datatools/ExportJob.h"
#include "datatools/ExportPeriods.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"
#include "store/SkyloomDataManager.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {
constexpr double kCheckInterval = 3600;

// The raw step of the scheduled export (the export takes 0 or less as 10).
int rawPeriod()
{
    const qint64 p = Settings::exportRawDataPeriod.get();
    // Clamped while still 64 bits wide, so the cast to int cannot overflow: a stored 600000
    // becomes 527040.
    return int(std::clamp<qint64>(p, -1, 1440 * 366));
}

} // namespace

QString ScheduledExport::exportsFolder()
{
    const QString path = Settings::SkyloomExportsPath.get();
    return Paths::expand(path.isEmpty() ? QStringLiteral("~/Documents/SkyloomExports") : path);
}

ScheduledExport::ScheduledExport(DataToolsHost& host) : m_host(host) {}

// 3480 is 120 short of kCheckInterval, which is what lets the first check through after two
// minutes.
void ScheduledExport::start() { old_run_time = Clock::current().now() - 3480; }

// Year and month come from `now`, not from the exported day: on 1 March the file for the last day
// of February goes under March.
QString ScheduledExport::folderFor(double now, bool raw)
{
    return exportsFolder() + QLatin1Char('/') + DateFormat::format(now, QStringLiteral("y")) + QLatin1Char('/')
        + DateFormat::format(now, QStringLiteral("MMM")) + QLatin1Char('/')
        + (raw ? QStringLiteral("WeatherData") : QStringLiteral("HourlyData"));
}

QString ScheduledExport::fileName(const QDate& day, bool raw)
{
    // yyyy-MM-dd: a date form without "/", as it names a file.
    return (raw ? QStringLiteral("SkyloomDailyExport-") : QStringLiteral("SkyloomDailyHourlyExport-"))
        + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
}

void ScheduledExport::manageScheduledExport()
{
    const double now = Clock::current().now();
    if (now - old_run_time < kCheckInterval)
        return;
    // Set before any writing, so a check that fails also waits an hour for the next try.
    old_run_time = now;
    const int period = rawPeriod();
    // A raw folder that cannot be made ends the check, so the hourly export does not go on to post
    // a second error of that kind.
    if (Settings::exportDailyRDCB.get() && writeOne(true, period, now) == Outcome::FolderFailed)
        return;
    if (Settings::exportDailyHDCB.get())
        writeOne(false, period, now);
}

ScheduledExport::Outcome ScheduledExport::writeOne(bool raw, int period, double now)
{
    SkyloomDataManager* store = m_host.store();
    if (!store)
        return Outcome::Skipped;
    ExportPeriods::Range range;
    ExportPeriods::populateQueryTimes(QStringLiteral("YESTERDAY"), *store, &range);
    // The day the period's first minute belongs to, as the store dates it.
    const LocalTime::Parts first = store->partsOfIndex(range.older);
    const QDate day(first.year, first.month, first.day);

    const QString folder = folderFor(now, raw);
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        UserLog::post(Strings::format(
            QStringLiteral("***Error*** Couldn't make directory for auto-exports. Disk full or write protected? "
                           "Path was: %@"),
            folder));
        return Outcome::FolderFailed;
    }
    const QString path = folder + QLatin1Char('/') + fileName(day, raw);
    // An existing file marks the day as done. The QSaveFile below puts its file under this name
    // only at commit, so a broken export leaves none and a later check on the same day tries
    // again.
    if (QFileInfo::exists(path))
        return Outcome::Skipped;

    ExportSpec spec;
    spec.raw = raw;
    spec.period = period;
    spec.comma = !Settings::exportUseTabs.get();
    spec.forFile = true;
    spec.locationInUse = Settings::Location1InUse.get();
    spec.locationName = Settings::stationName();
    spec.columns = m_host.columns();
    spec.fromIndex = range.older;
    spec.toIndex = range.newer;
    spec.createdAt = now;
    spec.units = Units::current();

    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        ExportWriter writer(*store, spec);
        // A short write returns false to the writer, and any result but Finished keeps commit from
        // running.
        ok = writer.run([&file](const std::string& bytes) {
            return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
        }) == ExportWriter::Result::Finished;
        ok = ok && file.commit();
    }
    if (!ok) {
        file.cancelWriting();
        UserLog::post(Strings::get(QStringLiteral("***ERROR*** Couldn't export data to disk. Path was:")));
        UserLog::post(path);
    }
    return Outcome::Written;
}
