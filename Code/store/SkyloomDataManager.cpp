#include "store/SkyloomDataManager.h"

#include "store/HourlyStatsFile.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/MonthFileTail.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/PropertyList.h"
#include "platform/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr double kSecondsFrom1970To2001 = 978307200.0;

double now() { return Clock::current().now(); }

double toSeconds(const QDateTime& d) { return double(d.toMSecsSinceEpoch()) / 1000.0; }

QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

int64_t minuteOfMonth(const LocalTime::Parts& p) { return int64_t(p.day - 1) * 1440 + p.hour * 60 + p.minute; }

// For each store, the month file this run has written and the first minute of
// it that this run wrote (0 after a whole rewrite): the minutes the file holds
// from there on are this run's own.
struct Written
{
    QString path;
    int64_t from = 0;
};
std::mutex& writtenLock()
{
    static std::mutex lock;
    return lock;
}
std::unordered_map<const SkyloomDataManager*, Written>& writtenFiles()
{
    static std::unordered_map<const SkyloomDataManager*, Written> files;
    return files;
}
void noteWritten(const SkyloomDataManager* store, const QString& path, int64_t from, bool whole)
{
    std::lock_guard<std::mutex> lock(writtenLock());
    Written& w = writtenFiles()[store];
    if (whole || w.path != path)
        w = Written{path, from};
}
bool wroteFrom(const SkyloomDataManager* store, const QString& path, int64_t minute)
{
    std::lock_guard<std::mutex> lock(writtenLock());
    const auto it = writtenFiles().find(store);
    return it != writtenFiles().end() && it->second.path == path && minute >= it->second.from;
}

} // namespace

namespace {
// The answers of a store with nothing around it.
StoreHost g_noHost;
StoreValueSource g_noValues;
} // namespace

SkyloomDataManager::SkyloomDataManager() : m_host(&g_noHost), m_values(&g_noValues)
{
    for (int i = 0; i < 8; ++i)
        previous_aux_temperature[i] = previous_aux_rh[i] = -10000;
    resetVoidSample();
    m_lock.setLastUnlockTask([this] { trimMonthArrays(); });
    m_settingsLink = SettingsChanges::follow(
        SettingsGroup::Graphs, &SettingsChanges::instance(),
        [this] { m_liveWindVector.store(Settings::LiveWindVectorCB.get()); }, Qt::DirectConnection);
}

SkyloomDataManager::~SkyloomDataManager()
{
    // First: a write on another thread must not reach a store being destroyed.
    QObject::disconnect(m_settingsLink);
    std::lock_guard<std::mutex> lock(writtenLock());
    writtenFiles().erase(this);
}

void SkyloomDataManager::setHost(StoreHost* host, StoreValueSource* values)
{
    QMutexLocker locker(&m_lock);
    m_host = host ? host : &g_noHost;
    m_values = values ? values : &g_noValues;
}

void SkyloomDataManager::setMyController(SkyloomController* controller) { m_controller = controller; }

void SkyloomDataManager::userLog(const QString& text)
{
    SL_DIAG(text);
    m_host->userLog(text);
}

void SkyloomDataManager::fatal(const QString& diagnostic, StoreProblem::Kind kind)
{
    SL_DIAG(diagnostic);
    m_host->problem({kind, QString()});
}

void SkyloomDataManager::moveAside(const QString& path, const QString& why)
{
    QString target = path + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".bad%1").arg(n);
    if (QFile::rename(path, target))
        userLog(QStringLiteral("%1 The file was moved to %2.").arg(why, target));
    else
        userLog(QStringLiteral("%1 The file could not be moved aside.").arg(why));
}

void SkyloomDataManager::resetVoidSample()
{
    std::memset(&m_void, 0, sizeof m_void);
    m_void.temperature_C = 10;
    m_void.dewpoint_C = 10;
    m_void.windchill_C = 10;
    m_void.pressure_mB = 1000;
    m_void.windspeed_kmh = 0;
    m_void.winddirection_degrees = 180;
    m_void.precipitation_mm = 0;
    m_void.total_rain_in_mm = 0;
    m_void.rh = 0;
    m_void.visibility_km = 100;
    m_void.validation = SampleValidation::Void;
}

// ---------------------------------------------------------------- set-up

bool SkyloomDataManager::init(int location)
{
    QMutexLocker locker(&m_lock);
    m_location = location;
    m_timeZoneAlertAllowed = true;
    m_firstCacheWriteToCome = true;
    m_firstWriteComplete = false;
    SL_DIAG(QStringLiteral("DM %1: ***Hello!***").arg(location));
    m_loadedMonth = m_loadedYear = 0;
    m_dirty = false;
    m_madeDataFolder = false;
    m_oldestIndex = kOldestIndexUnset;
    initLocation();
    return true;
}

void SkyloomDataManager::initLocation()
{
    QMutexLocker locker(&m_lock);
    m_timeOfLatestUpdate = 0;
    resetVoidSample();
    if (m_location != 0)
        return;
    check_Skyloom_data_directory();
    fixUpHoles();
    sampleCacheInit();
    setTimeOfLastGoodSample(now());
    set_units();
    if (m_month && m_month->date_of_last_sample) {
        m_currentValidity = getSample(fromSeconds(*m_month->date_of_last_sample)).validation;
    }
    for (int i = 0; i < 8; ++i)
        previous_aux_temperature[i] = previous_aux_rh[i] = -10000;
    m_dailyRainStartFixed = false;
}

void SkyloomDataManager::check_Skyloom_data_directory()
{
    const QString folder = Paths::dataFolder();
    if (QFileInfo::exists(folder))
        return;
    if (QDir().mkpath(folder)) {
        m_madeDataFolder = true;
        userLog(Strings::get(QStringLiteral("Made data directory in ~/Library")));
    }
}

QString SkyloomDataManager::getCorePath() const { return Paths::locationFolder(); }

QString SkyloomDataManager::pathFor(int year, int month, const char* ending, bool write)
{
    const QString location = getCorePath();
    if (!QFileInfo::exists(location)) {
        if (!write)
            return QString();
        QDir().mkpath(location);
    }
    const QString yearFolder = location + QLatin1Char('/') + QString::number(year);
    if (!QFileInfo::exists(yearFolder)) {
        if (!write)
            return QString();
        QDir().mkdir(yearFolder);
        userLog(QStringLiteral("Made directory for year %1. Path: %2").arg(year).arg(yearFolder));
    }
    return yearFolder + QLatin1Char('/') + QString::number(month) + QLatin1String(ending);
}

QString SkyloomDataManager::getNewPathForYear(int year, int month, bool write)
{
    return pathFor(year, month, "_SkyloomData.slm", write);
}

QString SkyloomDataManager::getNewPathForDate(const QDateTime& date, bool write)
{
    const auto p = LocalTime::split(toSeconds(date));
    return getNewPathForYear(p.year, p.month, write);
}

QString SkyloomDataManager::getV2PathForDate(const QDateTime& date, bool write)
{
    const auto p = LocalTime::split(toSeconds(date));
    return pathFor(p.year, p.month, "_PVX_Data.pvx", write);
}

QString SkyloomDataManager::getXMLPathForDate(const QDateTime& date, bool write)
{
    const auto p = LocalTime::split(toSeconds(date));
    return pathFor(p.year, p.month, "_PVX_Data.xml", write);
}

void SkyloomDataManager::createLocation()
{
    QMutexLocker locker(&m_lock);
    check_Skyloom_data_directory();
    if (!getNewPathForDate(Clock::current().nowAsDate(), false).isEmpty())
        return;
    SL_DIAG(QStringLiteral("SkyloomDataManager:createLocation - No path to data. Will initialise path."));
    if (!initialiseMonth(firstSecondOfMonth(Clock::current().nowAsDate()), false)) {
        fatal(QStringLiteral("Fatal error in SkyloomDataManager createLocation - (no path) Couldn't create data "
                             "set. Skyloom terminating..."),
              StoreProblem::Kind::WriteFailed);
        return;
    }
    saveDataSet();
    SL_DIAG(QStringLiteral("SkyloomDataManager:createLocation - Data Initialised."));
}

void SkyloomDataManager::eraseLocation()
{
    QMutexLocker locker(&m_lock);
    releaseMonth();
    QDir(getCorePath()).removeRecursively();
    QFile::remove(Paths::dataFolder() + QStringLiteral("/SnowEditList.plist"));
    QFile::remove(Paths::dataFolder() + QStringLiteral("/RainEditList.plist"));
}

void SkyloomDataManager::fixUpHoles()
{
    QMutexLocker locker(&m_lock);
    const auto today = LocalTime::split(now());
    auto exists = [this](int y, int m) {
        const QString p = getNewPathForYear(y, m, false);
        return !p.isEmpty() && QFileInfo::exists(p);
    };
    auto make = [this](int y, int m) {
        if (initialiseMonth(fromSeconds(LocalTime::join(y, m, 1, 0, 1, 0)), false))
            saveDataSet();
    };
    if (!exists(today.year, today.month))
        make(today.year, today.month);

    int y = today.year, m = today.month, steps = 0;
    bool found = false;
    for (int step = 0; step < 12; ++step) {
        if (--m == 0) {
            m = 12;
            --y;
        }
        if (exists(y, m)) {
            found = true;
            break;
        }
        ++steps;
    }
    if (!found || steps == 0)
        return;
    for (int k = 0; k < steps; ++k) {
        if (++m == 13) {
            m = 1;
            ++y;
        }
        make(y, m);
    }
}

bool SkyloomDataManager::initialiseMonth(const QDateTime& firstDate, bool genDebugData)
{
    QMutexLocker locker(&m_lock);
    if (m_location != 0)
        return false;
    releaseMonth();
    const double d = toSeconds(firstDate);
    const auto p = LocalTime::split(d);
    auto month = std::make_unique<MonthData>();
    month->data_version = 3;
    month->month_start_date = d;
    month->date_of_last_sample = now();
    month->number_of_samples = getNumberOfSamplesInMonth(p.month, p.year);
    month->sampleArray.assign(size_t(month->number_of_samples), SampleSlot::newMonthEmpty());
    if (genDebugData)
        fillWithTestData(*month, p.year, p.month);
    m_month = std::move(month);
    m_loadedMonth = p.month;
    m_loadedYear = p.year;
    m_dirty = true;
    return true;
}

// The path the loaded month is saved to, or "" when the month was made in
// another time zone (its start is not the first minute of its month here):
// such a month is never written, and the user is told once. The first
// minute is local midnight, or the end of the skipped hour where the clocks
// go forward at midnight (America/Asuncion on 1 October 2023).
QString SkyloomDataManager::writableMonthPath()
{
    const auto start = LocalTime::split(m_month->month_start_date);
    const double firstMoment = LocalTime::join(start.year, start.month, 1, 0, 0, 0);
    const double into = m_month->month_start_date - firstMoment;
    if (start.day != 1 || into < 0 || into > 60) {
        if (m_timeZoneAlertAllowed) {
            const int offset = start.hour <= 12 ? start.hour : start.hour - 24;
            SL_DIAG(QStringLiteral("Month of another time zone (%1 hours) not written.").arg(offset));
            m_host->problem({StoreProblem::Kind::ForeignTimeZone, QString(), offset});
            m_timeZoneAlertAllowed = false;
        }
        return QString();
    }
    return getNewPathForYear(start.year, start.month, true);
}

void SkyloomDataManager::saveDataSet()
{
    QMutexLocker locker(&m_lock);
    if (!m_month || !m_dirty)
        return;
    const QString path = writableMonthPath();
    if (path.isEmpty())
        return;
    if (create_pv2_file_from_dict(path))
        m_dirty = false;
}

void SkyloomDataManager::updateDataSet(int64_t first, int64_t last)
{
    QMutexLocker locker(&m_lock);
    if (!m_month || !m_dirty)
        return;
    const QString path = writableMonthPath();
    if (path.isEmpty())
        return;
    if (update_pv2_file_from_dict(path, first, last))
        m_dirty = false;
}

void SkyloomDataManager::releaseMonth()
{
    m_month.reset();
    m_loadedMonth = m_loadedYear = 0;
}

void SkyloomDataManager::loadCurrentMonthData()
{
    QMutexLocker locker(&m_lock);
    const auto today = LocalTime::split(now());
    if (m_month && m_loadedMonth == today.month && m_loadedYear == today.year)
        return;
    SL_DIAG(QStringLiteral("Loading current month..."));
    const QDateTime first = fromSeconds(LocalTime::join(today.year, today.month, 1, 0, 0, 1));
    QString path = getNewPathForYear(today.year, today.month, false);
    if (path.isEmpty()) {
        SL_DIAG(QStringLiteral("SkyloomDataManager:loadCurrentMonthData - No path to data. Will initialise path."));
        if (!initialiseMonth(first, false)) {
            fatal(QStringLiteral("Fatal error in SkyloomDataManager loadCurrentMonthData - (no path) Couldn't "
                                 "create data set. Skyloom terminating..."),
                  StoreProblem::Kind::CurrentMonthNoPath);
            return;
        }
        saveDataSet();
        SL_DIAG(QStringLiteral("SkyloomDataManager:loadCurrentMonthData - Data Initialised."));
        path = getNewPathForYear(today.year, today.month, false);
    }
    if (m_month && m_loadedMonth == today.month && m_loadedYear == today.year)
        return;
    saveDataSet();
    releaseMonth();
    load_dict_from_pv2_file(path, today.month, today.year);
    if (!m_month) {
        SL_DIAG(QStringLiteral("SkyloomDataManager:loadCurrentMonthData - No data (path OK). Will initialise data."));
        if (!initialiseMonth(first, false)) {
            fatal(QStringLiteral("Fatal error in SkyloomDataManager loadCurrentMonthData - (no file) Couldn't "
                                 "create data set. Skyloom terminating..."),
                  StoreProblem::Kind::CurrentMonthNoFile);
            return;
        }
        saveDataSet();
        SL_DIAG(QStringLiteral("SkyloomDataManager:loadCurrentMonthData - Data Initialised."));
    }
}

int SkyloomDataManager::getDaysInMonth(const QDateTime& date)
{
    const auto p = LocalTime::split(toSeconds(date));
    return LocalTime::daysInMonth(p.month, p.year);
}
int SkyloomDataManager::getDaysInMonthYear(int month, int year) { return LocalTime::daysInMonth(month, year); }
int64_t SkyloomDataManager::getNumberOfSamplesInMonth(int month, int year)
{
    return int64_t(LocalTime::daysInMonth(month, year)) * 1440;
}
int SkyloomDataManager::getDaysInYear(const QDateTime& date)
{
    return LocalTime::daysInYear(LocalTime::split(toSeconds(date)).year);
}
int SkyloomDataManager::getDaysInScalarYear(int year) { return LocalTime::daysInYear(year); }

QDateTime SkyloomDataManager::firstSecondOfMonth(const QDateTime& date)
{
    const auto p = LocalTime::split(toSeconds(date));
    return fromSeconds(LocalTime::join(p.year, p.month, 1, 0, 0, 1));
}

// ---------------------------------------------------------------- files

void SkyloomDataManager::load_dict_from_pv2_file(const QString& path, int month, int year)
{
    QMutexLocker locker(&m_lock);
    auto md = std::make_unique<MonthData>();
    MonthFile::ParseReport report;
    const MonthFile::Status status = MonthFile::read(path, month, year, *md, nullptr, &report);
    m_month.reset();
    switch (status) {
    case MonthFile::Status::Ok:
        noteUnreadLines(path, report);
        m_month = std::move(md);
        m_dirty = false;
        m_loadedMonth = month;
        m_loadedYear = year;
        return;
    case MonthFile::Status::Missing:
        return;
    case MonthFile::Status::Unreadable:
        // Nothing in it can be lost: keep it aside and go on as with no file.
        moveAside(path, QStringLiteral("Skyloom has detected corruption in the file '%1' - couldn't read the "
                                       "file.")
                            .arg(path));
        return;
    case MonthFile::Status::NoVersion: {
        SL_DIAG(QStringLiteral("Month file without a readable version: %1").arg(path));
        if (m_host->problem({StoreProblem::Kind::UnversionedMonthFile, path}) == StoreAnswer::GoOn) {
            // A new file replaces it, but the old one is kept beside it.
            moveAside(path, QStringLiteral("Month file without a readable version: %1.").arg(path));
            return;
        }
        m_refusedPaths.insert(path);
        return;
    }
    case MonthFile::Status::LaterVersion:
        SL_DIAG(QStringLiteral("Month file of a later version: %1").arg(path));
        m_refusedPaths.insert(path);
        m_host->problem({StoreProblem::Kind::LaterVersionMonthFile, path});
        return;
    }
}

void SkyloomDataManager::noteUnreadLines(const QString& path, const MonthFile::ParseReport& report)
{
    if (report.damagedCount == 0)
        return;
    if (!m_unreadLines.contains(path))
        m_unreadLines.insert(path, report.describe());
}

// A month file read with lines that could not be read is copied to
// "<name>.orig" (once: an existing copy is the older original and stays)
// before its first whole rewrite, and the log names the lines.
void SkyloomDataManager::keepOriginalBeforeRewrite(const QString& path)
{
    const auto it = m_unreadLines.constFind(path);
    if (it == m_unreadLines.constEnd())
        return;
    const QString lines = it.value();
    m_unreadLines.erase(it);
    if (!QFileInfo::exists(path))
        return;
    const QString original = path + QStringLiteral(".orig");
    if (QFileInfo::exists(original)) {
        userLog(QStringLiteral("Rewriting %1 without the lines that could not be read: %2. An earlier original is "
                               "kept as %3.")
                    .arg(path, lines, original));
    } else if (QFile::copy(path, original)) {
        userLog(QStringLiteral("Rewriting %1 without the lines that could not be read: %2. The original is kept "
                               "as %3.")
                    .arg(path, lines, original));
    } else {
        userLog(QStringLiteral("Rewriting %1 without the lines that could not be read: %2. The original could "
                               "not be kept.")
                    .arg(path, lines));
    }
}

void SkyloomDataManager::load_dict_from_pv2_file_no_path(int month, int year)
{
    QMutexLocker locker(&m_lock);
    const QString path = getNewPathForYear(year, month, false);
    if (path.isEmpty()) {
        m_month.reset();
        return;
    }
    load_dict_from_pv2_file(path, month, year);
}

int64_t SkyloomDataManager::get_number_of_entries_from_pv2_file(const QString& path, int, int)
{
    return MonthFile::countEntriesInFile(path);
}

bool SkyloomDataManager::create_pv2_file_from_dict(const QString& path)
{
    QMutexLocker locker(&m_lock);
    if (!m_month)
        return false;
    if (m_refusedPaths.contains(path)) {
        SL_DIAG(QStringLiteral("Not writing %1: this run could not read it.").arg(path));
        return false;
    }
    const std::string text = MonthFile::composeWhole(*m_month, now());
    keepOriginalBeforeRewrite(path);
    bool created = false;
    QString error;
    if (!MonthFile::replaceFile(path, text, &created, &error)) {
        SL_DIAG(QStringLiteral("Could not write %1: %2").arg(path, error));
        fatal(QStringLiteral("Fatal error in SkyloomDataManager createLocation - (no path) Couldn't create data "
                             "set. Skyloom terminating..."),
              StoreProblem::Kind::WriteFailed);
        return false;
    }
    noteWritten(this, path, 0, true);
    calcStats(path + QStringLiteral(".hrs"));
    if (created)
        m_host->monthFileCreated(m_location);
    return true;
}

bool SkyloomDataManager::update_pv2_file_from_dict(const QString& path, int64_t fromSample, int64_t toSample)
{
    QMutexLocker locker(&m_lock);
    if (!m_month)
        return false;
    if (m_refusedPaths.contains(path)) {
        SL_DIAG(QStringLiteral("Not writing %1: this run could not read it.").arg(path));
        return false;
    }
    // A minute the file already holds is never appended again, so that the
    // file keeps one line per minute. When this run wrote it (two samples in
    // one minute) the file keeps the line it has; a line of an earlier run (a
    // restart within the minute) is replaced by a whole rewrite.
    const int64_t inFile = MonthFileTail::newestMinuteInFile(path);
    if (fromSample <= inFile) {
        if (!wroteFrom(this, path, fromSample))
            return create_pv2_file_from_dict(path);
        fromSample = inFile + 1;
        if (fromSample > toSample)
            return true;
    }
    bool created = false;
    QString error;
    if (!MonthFile::appendToFile(path, *m_month, fromSample, toSample, now(), &created, &error)) {
        SL_DIAG(QStringLiteral("Could not write %1: %2").arg(path, error));
        fatal(QStringLiteral("Fatal error in SkyloomDataManager createLocation - (no path) Couldn't create data "
                             "set. Skyloom terminating..."),
              StoreProblem::Kind::WriteFailed);
        return false;
    }
    noteWritten(this, path, created ? 0 : fromSample, false);
    calcStats(path + QStringLiteral(".hrs"));
    if (created)
        m_host->monthFileCreated(m_location);
    return true;
}

bool SkyloomDataManager::calcStats(const QString& path)
{
    QMutexLocker locker(&m_lock);
    if (!m_month)
        return false;
    // The store's months run back without a hole to its oldest: a month
    // without a month before it holds the station's first sample.
    const bool january = m_loadedMonth == 1;
    const bool storeBegins =
        !monthFileExists(january ? m_loadedYear - 1 : m_loadedYear, january ? 12 : m_loadedMonth - 1);
    const std::string text = HourlyStatsFile::compose(*m_month, storeBegins);
    QString error;
    if (!MonthFile::replaceFile(path, text, nullptr, &error)) {
        SL_DIAG(QStringLiteral("Could not write %1: %2").arg(path, error));
        fatal(QStringLiteral("Fatal error in SkyloomDataManager createLocation - (no path) Couldn't create data "
                             "set (stats). Skyloom terminating..."),
              StoreProblem::Kind::WriteFailed);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- month cache

void SkyloomDataManager::checkHourlyStats(int year, int month, const QString& path)
{
    const QString hrs = path + QStringLiteral(".hrs");
    const HourlyStatsFile::Check check = HourlyStatsFile::check(hrs);
    if (check == HourlyStatsFile::Check::Current)
        return;
    releaseMonth();
    load_dict_from_pv2_file(path, month, year);
    if (!m_month)
        return;
    userLog((check == HourlyStatsFile::Check::Missing ? QStringLiteral("Preparing statistics file: %1")
                                                      : QStringLiteral("Updating statistics file: %1"))
                .arg(hrs));
    calcStats(hrs);
    releaseMonth();
}

int64_t SkyloomDataManager::convertPredecessorMonth(int year, int month, const QString& v2Path,
                                                    const QString& xmlPath, const QString& path)
{
    userLog(QStringLiteral("Updating data at %1").arg(v2Path));
    if (!m_host->updateQuestionPut()
        && m_host->problem({StoreProblem::Kind::DataUpdateNeeded, v2Path}) == StoreAnswer::Stop)
        return -1;

    QString error;
    const QVariantMap plist = PropertyList::readFile(v2Path, &error).toMap();
    if (plist.isEmpty()) {
        SL_DIAG(QStringLiteral("sampleCache: could not read %1: %2").arg(v2Path, error));
        return -1;
    }
    const int64_t n = plist.value(QStringLiteral("number_of_samples")).toLongLong();
    const QVariantList entries = plist.value(QStringLiteral("sampleArray")).toList();

    auto converted = std::make_unique<MonthData>();
    converted->data_version = 3;
    converted->month_start_date = LocalTime::join(year, month, 1);
    converted->number_of_samples = std::max<int64_t>(n, 0);
    converted->sampleArray.resize(size_t(converted->number_of_samples));
    double clock = converted->month_start_date;
    for (int64_t k = 0; k < n; ++k) {
        if (k >= entries.size()) {
            SL_DIAG(QStringLiteral("index error in sampleCacheInit (1)"));
            continue;
        }
        QVariantMap entry = entries.at(k).toMap();
        const QVariant picture = entry.take(QStringLiteral("imagery_sat"));
        if (picture.isValid())
            insertImage(picture.toByteArray(), fromSeconds(clock + 1));
        SampleSlot slot = SampleSlot::fromVariantMap(entry);
        const QVariant t = entry.value(QStringLiteral("time_of_sample"));
        if (t.isValid())
            slot.setTime(std::floor(t.toDouble() + kSecondsFrom1970To2001));
        converted->sampleArray[size_t(k)] = std::move(slot);
        clock += 900;
    }

    // A month file that already holds minutes keeps them; the predecessor's
    // entries fill only the minutes it lacks.
    std::unique_ptr<MonthData> result;
    if (QFileInfo::exists(path)) {
        auto existing = std::make_unique<MonthData>();
        MonthFile::ParseReport report;
        if (MonthFile::read(path, month, year, *existing, nullptr, &report) == MonthFile::Status::Ok) {
            noteUnreadLines(path, report);
            for (SampleSlot& s : existing->sampleArray)
                if (s.validation == SampleValidation::Filled)
                    s = SampleSlot();
            const double start = existing->month_start_date;
            for (const SampleSlot& s : converted->sampleArray) {
                if (!s.hasTime || s.validation == SampleValidation::Empty)
                    continue;
                const auto p = LocalTime::split(s.time_of_sample);
                if (p.year != year || p.month != month || s.time_of_sample < start)
                    continue;
                SampleSlot& target = existing->sampleArray[size_t(minuteOfMonth(p))];
                if (target.validation == SampleValidation::Empty)
                    target = s;
            }
            result = std::move(existing);
        }
    }
    if (!result)
        result = std::move(converted);

    SL_DIAG(QStringLiteral("sampleCache: Updating Data at %1").arg(path));
    m_month = std::move(result);
    m_loadedMonth = month;
    m_loadedYear = year;
    const bool written = create_pv2_file_from_dict(path);
    releaseMonth();
    if (!written)
        return -1;
    // Only now that the converted month is safely on disk do the
    // predecessor's files go.
    QFile::remove(v2Path);
    QFile::remove(xmlPath);
    return get_number_of_entries_from_pv2_file(path, month, year);
}

void SkyloomDataManager::sampleCacheInit()
{
    QMutexLocker locker(&m_lock);
    QElapsedTimer timer;
    timer.start();
    const double t0 = now();
    const auto today = LocalTime::split(t0);
    m_lastHour = today.hour;
    m_host->cacheRebuildStarting();
    SL_DIAG(QStringLiteral("DM %1: Initialising sample cache").arg(m_location));

    ++m_storeGeneration;
    m_cache.initted = 1;
    for (YearCacheSlot& y : m_cache.years) {
        y.start_index = y.end_index = -1;
        for (MonthCacheSlot& m : y.months) {
            m.start_index = m.end_index = -1;
            m.samples.reset();
        }
    }
    m_monthArrays = 0;
    m_cache.start_index = m_cache.end_index = 0;
    m_cacheYear = today.year;

    int year = today.year, month = today.month, ys = 0, ms = today.month - 1;
    int64_t next = 0, lastStart = 0;
    bool first = true, savedThisBuild = false;
    m_cache.years[0].end_index = 0;

    for (;;) {
        m_host->stillWorking();
        const QDateTime date = fromSeconds(LocalTime::join(year, month, 1, 0, 1, 0));
        const QString v2 = getV2PathForDate(date, false);
        if (v2.isEmpty())
            break;
        const QString xml = getXMLPathForDate(date, false);
        const QString path = getNewPathForYear(year, month, false);
        if (m_month) {
            if (!savedThisBuild && m_dirty) {
                saveDataSet();
                savedThisBuild = true;
            }
            releaseMonth();
        }
        if (!QFileInfo::exists(v2) && QFileInfo::exists(xml)) {
            const QVariant content = PropertyList::readFile(xml);
            if (content.isValid())
                PropertyList::writeFile(v2, content, PropertyList::Format::Binary);
        }
        int64_t count;
        if (QFileInfo::exists(v2)) {
            if (convertPredecessorMonth(year, month, v2, xml, path) < 0)
                count = -1;
            else
                // The converted month spans its whole calendar, like every month.
                count = getNumberOfSamplesInMonth(month, year);
        } else if (QFileInfo::exists(path)) {
            count = getNumberOfSamplesInMonth(month, year);
        } else {
            break;
        }
        if (count != -1)
            checkHourlyStats(year, month, path);
        if (count == -1) {
            SL_DIAG(QStringLiteral("sampleCache: File not found, did not load"));
            break;
        }
        if (ys < kYearSlots) {
            MonthCacheSlot& slot = m_cache.years[ys].months[ms];
            slot.end_index = next;
            if (first)
                next = minuteOfMonth(today);
            else
                next += count;
            slot.start_index = next;
            m_cache.years[ys].start_index = next;
        } else {
            next += count;
        }
        first = false;
        lastStart = next;
        next += 1;
        if (--ms < 0) {
            ms = 11;
            --month;
            if (ys < kYearSlots)
                m_cache.years[ys].start_index = lastStart;
            ++ys;
            if (ys < kYearSlots)
                m_cache.years[ys].end_index = next;
            month = 12;
            --year;
        } else {
            --month;
        }
    }

    m_cache.start_index = lastStart;
    m_oldestIndex = next - 100;
    SL_DIAG(QStringLiteral("DM %1: Sample cache initialised. Took %2 seconds")
                .arg(m_location)
                .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 2));
    m_dstAtBuild = today.dst;
    noteIndexReference();
    loadCurrentMonthData();
}

void SkyloomDataManager::initCacheData(int64_t yearSlot, int64_t monthSlot)
{
    QMutexLocker locker(&m_lock);
    if (yearSlot < 0 || yearSlot >= kYearSlots || monthSlot < 0 || monthSlot >= 12)
        return;
    MonthCacheSlot& slot = m_cache.years[yearSlot].months[monthSlot];
    slot.lastUse = ++m_monthUses;
    slot.hold = m_lock.hold();
    if (slot.samples)
        return;
    slot.samples = newMonthArray();
    if (!slot.samples) {
        fatal(QStringLiteral("Out of memory for a month of the sample cache"),
              StoreProblem::Kind::CacheOutOfMemory);
        return;
    }
    if (m_month) {
        if (m_dirty)
            saveDataSet();
        releaseMonth();
    }
    const int year = m_cacheYear - int(yearSlot);
    const int month = int(monthSlot) + 1;
    load_dict_from_pv2_file_no_path(month, year);
    fillMonthRecords(m_month.get(), slot.samples.get());
    if (!m_month) {
        // The file went missing, or could not be read and was moved aside
        // (logged by the reader): the month reads as empty minutes.
        SL_DIAG(QStringLiteral("sampleCache: Trying to load Year: %1 Month: %2 but failed - file does not exist")
                    .arg(year)
                    .arg(month));
        userLog(QStringLiteral("The data of %1/%2 could not be read; that month is shown empty.")
                    .arg(month)
                    .arg(year));
        return;
    }
    if (int64_t(m_month->sampleArray.size()) < std::min<int64_t>(m_month->number_of_samples, kMonthRecords))
        SL_DIAG(QStringLiteral("Index error in initCacheData(1)"));
}

// Every record is written once: from the month's minute, or as an empty
// minute where the month has none (beyond a short month's end).
void SkyloomDataManager::fillMonthRecords(const MonthData* month, MinuteSample* records)
{
    const int64_t filled = month ? std::max<int64_t>(std::min<int64_t>({month->number_of_samples, kMonthRecords,
                                                                        int64_t(month->sampleArray.size())}),
                                                     0)
                                 : 0;
    for (int64_t i = 0; i < filled; ++i)
        month->sampleArray[size_t(i)].toMinuteSample(records[i]);
    std::fill(records + filled, records + kMonthRecords, MinuteSample{});
}

// An array for a month about to be read; one taken over from another month
// still holds that month's minutes (the reader overwrites or clears every
// record). At the budget, the least recently read month that may go gives up
// its array (re-read from its file when it is asked for again); when every
// other month is in use in this hold, the cache grows past the budget until
// the hold ends.
std::unique_ptr<MinuteSample[]> SkyloomDataManager::newMonthArray()
{
    std::unique_ptr<MinuteSample[]> array;
    if (m_monthArrays >= m_monthArrayBudget)
        array = releaseLeastRecentMonth(true);
    if (!array)
        array.reset(new (std::nothrow) MinuteSample[kMonthRecords]);
    if (array)
        ++m_monthArrays;
    if (m_monthArrays > m_monthArrayBudget)
        m_lock.atLastUnlock();
    return array;
}

// Takes the array of the least recently read month other than the current
// one (and, when `sparingThisHold`, other than those read in this hold).
std::unique_ptr<MinuteSample[]> SkyloomDataManager::releaseLeastRecentMonth(bool sparingThisHold)
{
    MonthCacheSlot* oldest = nullptr;
    for (YearCacheSlot& y : m_cache.years)
        for (MonthCacheSlot& m : y.months) {
            if (!m.samples || m.end_index == 0 || (sparingThisHold && m.hold == m_lock.hold()))
                continue;
            if (!oldest || m.lastUse < oldest->lastUse)
                oldest = &m;
        }
    if (!oldest)
        return nullptr;
    --m_monthArrays;
    return std::move(oldest->samples);
}

// At the end of a hold of the lock: back to the budget.
void SkyloomDataManager::trimMonthArrays()
{
    while (m_monthArrays > m_monthArrayBudget) {
        if (!releaseLeastRecentMonth(false))
            break;
    }
}

int SkyloomDataManager::monthArraysHeld() const
{
    QMutexLocker locker(&m_lock);
    return m_monthArrays;
}

void SkyloomDataManager::setMonthArrayBudget(int budget)
{
    QMutexLocker locker(&m_lock);
    m_monthArrayBudget = std::max(budget, 2);
    m_lock.atLastUnlock();
}

void SkyloomDataManager::sampleCacheWrite(const SampleSlot& d, int64_t a)
{
    QMutexLocker locker(&m_lock);
    const double t = now();
    const auto today = LocalTime::split(t);
    if (!m_cache.initted) {
        saveDataSet();
        sampleCacheInit();
    }
    const int ms = today.month - 1;
    // The first sample of a new year, or any sample in January while the cache
    // still holds last year as its current year: rebuild from the saved files.
    if (today.month == 1 && (a == 0 || m_cacheYear != today.year)) {
        saveDataSet();
        sampleCacheInit();
        return;
    }
    YearCacheSlot& y0 = m_cache.years[0];
    MonthCacheSlot& current = y0.months[ms];
    const bool newMonth = current.start_index == -1;
    int64_t delta;
    if (newMonth) {
        // The previous month was the current one until now: it becomes an
        // older month right behind the new one, and everything older moves
        // back by the minutes that passed.
        MonthCacheSlot& previous = y0.months[ms - 1];
        if (previous.end_index != 0) {
            saveDataSet();
            sampleCacheInit();
            return;
        }
        const int prevYear = today.year;
        const int64_t prevCount = getNumberOfSamplesInMonth(ms, prevYear);
        delta = a + 1 + prevCount - previous.start_index;
        for (int m = 0; m < ms - 1; ++m) {
            MonthCacheSlot& s = y0.months[m];
            if (s.start_index != -1) {
                s.start_index += delta;
                s.end_index += delta;
            }
        }
        previous.end_index = a + 1;
        previous.start_index = a + 1 + prevCount;
        current.start_index = a;
        current.end_index = 0;
    } else {
        initCacheData(0, ms);
        delta = a - current.start_index;
        for (int m = 0; m < ms; ++m) {
            MonthCacheSlot& s = y0.months[m];
            if (s.start_index != -1) {
                s.start_index += delta;
                s.end_index += delta;
            }
        }
        current.start_index += delta;
        current.end_index = 0;
    }
    for (int ys = 1; ys < kYearSlots; ++ys) {
        YearCacheSlot& y = m_cache.years[ys];
        if (y.start_index != -1) {
            y.start_index += delta;
            y.end_index += delta;
        }
        for (MonthCacheSlot& s : y.months) {
            if (s.start_index != -1) {
                s.start_index += delta;
                s.end_index += delta;
            }
        }
    }
    m_oldestIndex += delta;
    m_cache.start_index += delta;
    y0.start_index += delta;
    m_cache.end_index = 0;
    y0.end_index = 0;
    noteIndexReference();

    initCacheData(0, ms);
    if (!current.samples || a < 0 || a >= kMonthRecords)
        return;
    // Back-fill: the new sample also covers the empty minutes before it, up to
    // 62 of them, back to the nearest real or filled minute. Each copy keeps
    // the time of the reading it copies: it is no reading taken at its own
    // minute (a change over a period must not take it for one). The sample's
    // own minute gives way unless it holds a reading already (a second sample
    // in one minute keeps the first, as the file does): a copy standing in
    // for it (the second pass of the hour the clocks repeat) is no reading.
    for (int64_t k = a; k >= 0 && k > a - 63; --k) {
        MinuteSample& r = current.samples[k];
        if (kindOf(r) == MinuteKind::Real || (kindOf(r) == MinuteKind::Filled && k != a))
            break;
        // A quantity the minute lacks reads as missing, as it does when
        // the month is read back from its file.
        d.toMinuteSample(r);
        r.validation = k == a ? d.validation : SampleValidation::Filled;
        r.time_of_sample = d.time_of_sample;
    }
}

const MinuteSample* SkyloomDataManager::sampleCacheRead(const QDateTime& date)
{
    QMutexLocker locker(&m_lock);
    if (!m_cache.initted)
        sampleCacheInit();
    // The index of the date's own minute (with the month-boundary and
    // daylight-saving corrections), so that a date reads its minute.
    const double d = toSeconds(date);
    const double latest = m_timeOfLatestUpdate;
    if (d >= latest - std::fmod(latest, 60.0) + 60.0)
        return nullptr;
    return sampleCacheReadByIndex(getIndexFromDate(date));
}

// The year and month slot that hold index k: the first year slot whose range
// holds it, and in it the newest month slot whose range does.
bool SkyloomDataManager::findMonthSlot(int64_t k, int* yearSlot, int* monthSlot) const
{
    if (k < 0 || k > m_cache.start_index || k < m_cache.end_index)
        return false;
    for (int ys = 0; ys < kYearSlots; ++ys) {
        const YearCacheSlot& y = m_cache.years[ys];
        if (!(y.start_index >= k && k >= y.end_index))
            continue;
        for (int ms = 11; ms >= 0; --ms) {
            const MonthCacheSlot& m = y.months[ms];
            if (m.start_index >= k && k >= m.end_index) {
                *yearSlot = ys;
                *monthSlot = ms;
                return true;
            }
        }
        return false;
    }
    return false;
}

const MinuteSample* SkyloomDataManager::sampleCacheReadByIndex(int64_t k)
{
    QMutexLocker locker(&m_lock);
    int ys, ms;
    if (!findMonthSlot(k, &ys, &ms))
        return nullptr;
    MonthCacheSlot& m = m_cache.years[ys].months[ms];
    int64_t b = m.end_index == 0 ? m.start_index - k : m.start_index - 1 - k;
    if (b < 0)
        b = 0;
    if (b >= kMonthRecords)
        return nullptr;
    initCacheData(ys, ms);
    if (!m.samples)
        return nullptr;
    return &m.samples[b];
}

// ---------------------------------------------------------------- access

const MinuteSample& SkyloomDataManager::getSampleByIndex(int64_t k)
{
    QMutexLocker locker(&m_lock);
    if (const MinuteSample* r = sampleCacheReadByIndex(k))
        return *r;
    if (k >= kDirectReadIndex)
        return getSample(getDateFromIndex(k));
    return m_void;
}

int64_t SkyloomDataManager::sampleRunByIndex(int64_t k, const MinuteSample** first)
{
    QMutexLocker locker(&m_lock);
    int ys, ms;
    if (!first || !findMonthSlot(k, &ys, &ms))
        return 0;
    MonthCacheSlot& m = m_cache.years[ys].months[ms];
    // As in sampleCacheReadByIndex; older minutes sit lower in the array.
    const int64_t b = m.end_index == 0 ? m.start_index - k : m.start_index - 1 - k;
    if (b < 0 || b >= kMonthRecords)
        return 0;
    initCacheData(ys, ms);
    if (!m.samples)
        return 0;
    *first = &m.samples[b];
    return b + 1;
}

const MinuteSample* SkyloomDataManager::passingMonth(int ys, int ms, OwnMonth& own)
{
    const int year = m_cacheYear - ys;
    const int month = ms + 1;
    if (own.records && own.year == year && own.month == month && own.generation == m_storeGeneration)
        return own.records.get();
    if (!own.records)
        own.records.reset(new (std::nothrow) MinuteSample[kMonthRecords]);
    if (!own.records)
        return nullptr;
    // The month dictionary, when it holds this month, is newer than the
    // file; otherwise the file is read beside it, which stays loaded.
    if (m_month && m_loadedYear == year && m_loadedMonth == month) {
        fillMonthRecords(m_month.get(), own.records.get());
    } else {
        const QString path = getNewPathForYear(year, month, false);
        MonthData read;
        const bool ok = !path.isEmpty() && MonthFile::read(path, month, year, read) == MonthFile::Status::Ok;
        fillMonthRecords(ok ? &read : nullptr, own.records.get());
    }
    own.year = year;
    own.month = month;
    own.generation = m_storeGeneration;
    return own.records.get();
}

bool SkyloomDataManager::repeatsFirstMinute(int64_t k)
{
    QMutexLocker locker(&m_lock);
    int ys, ms;
    if (!findMonthSlot(k, &ys, &ms))
        return false;
    const MonthCacheSlot& m = m_cache.years[ys].months[ms];
    return m.end_index != 0 && k == m.start_index;
}

int64_t SkyloomDataManager::firstHeldIndex() { return firstHeldFrom(false); }

int64_t SkyloomDataManager::firstStoredIndex() { return firstHeldFrom(true); }

int64_t SkyloomDataManager::firstSampleIndex()
{
    constexpr int64_t kMinutesOfADay = 1440;
    double updated;
    int64_t generation;
    {
        QMutexLocker locker(&m_lock);
        // A first sample older than a day stays the first until the stored
        // minutes change; a younger one is looked for again with every new
        // sample (the station's archive may fill minutes before it).
        const int64_t k = m_firstSampleNone ? -1 : m_oldestIndex - m_firstSampleDepth;
        if (m_firstSampleGeneration == m_storeGeneration && m_oldestIndex != kOldestIndexUnset
            && (m_firstSampleUpdate == m_timeOfLatestUpdate || k > kMinutesOfADay))
            return k;
        updated = m_timeOfLatestUpdate;
        generation = m_storeGeneration;
    }
    const int64_t k = firstStoredIndex();
    QMutexLocker locker(&m_lock);
    const bool none = k == 0 && !SampleValidation::holdsSample(getSampleByIndex(0).validation);
    if (m_oldestIndex != kOldestIndexUnset && generation == m_storeGeneration && updated == m_timeOfLatestUpdate) {
        m_firstSampleNone = none;
        m_firstSampleDepth = m_oldestIndex - k;
        m_firstSampleGeneration = generation;
        m_firstSampleUpdate = updated;
    }
    return none ? -1 : k;
}

int64_t SkyloomDataManager::firstHeldFrom(bool wholeOldestMonth)
{
    // A day of minutes per hold of the lock: years of empty months are
    // passed within the cache's budget.
    constexpr int64_t kMinutesPerHold = 1440;
    QMutexLocker locker(&m_lock);
    int64_t k = m_oldestIndex == kOldestIndexUnset ? 0 : m_oldestIndex.load();
    // The oldest usable index keeps a margin inside the oldest month; its
    // first minutes lie up to the cache's start.
    if (wholeOldestMonth && k > 0)
        k = std::max(k, m_cache.start_index);
    int64_t lastOldest = m_oldestIndex;
    while (k > 0) {
        for (int64_t n = 0; k > 0 && n < kMinutesPerHold; ++n, --k) {
            if (SampleValidation::holdsSample(getSampleByIndex(k).validation))
                return k;
        }
        locker.unlock();
        locker.relock();
        // A sample stored meanwhile moved every index on.
        if (lastOldest != kOldestIndexUnset && m_oldestIndex != kOldestIndexUnset)
            k += m_oldestIndex - lastOldest;
        lastOldest = m_oldestIndex;
    }
    return 0;
}

MinuteKind SkyloomDataManager::kindAt(int64_t k)
{
    QMutexLocker locker(&m_lock);
    return kindOf(getSampleByIndex(k));
}

MinuteShown SkyloomDataManager::shownAt(int64_t k)
{
    QMutexLocker locker(&m_lock);
    return shownOf(getSampleByIndex(k));
}

int64_t SkyloomDataManager::getCurrentSampleIndex() { return minuteOfMonth(LocalTime::split(now())); }

// The one conversion between sample indexes and local dates: index 0 is the
// minute of the latest update as the month cache holds it (its current
// month's start), and every other index follows the local calendar from there.
LocalTime::MinuteIndex SkyloomDataManager::minuteIndex() const
{
    const int64_t r = m_indexReference.load();
    if (r >= 0) {
        const int64_t months = r / kMonthRecords;
        return LocalTime::MinuteIndex(int(months / 12), int(months % 12) + 1, r % kMonthRecords);
    }
    const double latest = m_timeOfLatestUpdate;
    return LocalTime::MinuteIndex(LocalTime::split(latest > 0 ? latest : now()));
}

// Under the lock, after the cache's ranges changed: its current month's
// start is the minute of index 0.
void SkyloomDataManager::noteIndexReference()
{
    for (int ms = 11; ms >= 0; --ms) {
        const MonthCacheSlot& m = m_cache.years[0].months[ms];
        if (m.end_index == 0 && m.start_index >= 0 && m.start_index < kMonthRecords) {
            m_indexReference = (int64_t(m_cacheYear) * 12 + ms) * kMonthRecords + m.start_index;
            return;
        }
    }
    m_indexReference = -1;
}

LocalTime::Parts SkyloomDataManager::partsOfIndex(int64_t index) const
{
    return minuteIndex().partsOf(index);
}

int64_t SkyloomDataManager::indexOfParts(const LocalTime::Parts& p) const
{
    return std::max<int64_t>(0, minuteIndex().indexOf(p));
}

int64_t SkyloomDataManager::indexMinutesBefore(int64_t index, int64_t minutes) const
{
    return std::max<int64_t>(0, minuteIndex().olderBy(index, minutes));
}

int64_t SkyloomDataManager::getIndexFromDate(const QDateTime& date) const
{
    return indexOfParts(LocalTime::split(toSeconds(date)));
}

int64_t SkyloomDataManager::getStartOfDayIndexFromdate(const QDateTime& date) const
{
    LocalTime::Parts p = LocalTime::split(toSeconds(date));
    p.hour = 0;
    p.minute = 1;
    return indexOfParts(p);
}

QDateTime SkyloomDataManager::getDateFromIndex(int64_t k) const
{
    return fromSeconds(momentOfIndex(k));
}

double SkyloomDataManager::momentOfIndex(int64_t k) const
{
    const double stored = m_timeOfLatestUpdate;
    const double latest = stored > 0 ? stored : now();
    // The moment nearest to the minutes counted back from the latest update:
    // in the repeated hour, the pass the index lies in seen from there.
    const double near = latest - std::fmod(latest, 60.0) - 60.0 * double(std::max<int64_t>(k, 0));
    return LocalTime::momentNear(partsOfIndex(k), near);
}

int SkyloomDataManager::getIndexModDay(int64_t k) const
{
    const auto p = partsOfIndex(k);
    return p.hour * 60 + p.minute;
}

bool SkyloomDataManager::ensureMonthLoaded(int year, int month)
{
    if (m_month && m_loadedMonth == month && m_loadedYear == year)
        return true;
    const QString path = getNewPathForYear(year, month, false);
    if (path.isEmpty())
        return false;
    if (m_month) {
        saveDataSet();
        releaseMonth();
    }
    load_dict_from_pv2_file(path, month, year);
    if (!m_month)
        return false;
    m_loadedMonth = month;
    m_loadedYear = year;
    return true;
}

const MinuteSample& SkyloomDataManager::getSample(const QDateTime& date)
{
    QMutexLocker locker(&m_lock);
    if (const MinuteSample* r = sampleCacheRead(date))
        return *r;
    const auto p = LocalTime::split(toSeconds(date));
    if (!ensureMonthLoaded(p.year, p.month))
        return m_void;
    const int64_t e = minuteOfMonth(p);
    if (e >= int64_t(m_month->sampleArray.size()))
        return m_void;
    m_month->sampleArray[size_t(e)].toMinuteSample(m_scratch);
    return m_scratch;
}

int64_t SkyloomDataManager::getSampleDictIndex(const QDateTime& date)
{
    QMutexLocker locker(&m_lock);
    const auto p = LocalTime::split(toSeconds(date));
    if (!ensureMonthLoaded(p.year, p.month))
        return 0;
    return minuteOfMonth(p);
}

bool SkyloomDataManager::setSampleByDate(const QDateTime& date, const SampleSlot& sample)
{
    QMutexLocker locker(&m_lock);
    const auto p = LocalTime::split(toSeconds(date));
    if (!ensureMonthLoaded(p.year, p.month))
        return false;
    const int64_t e = minuteOfMonth(p);
    if (e >= int64_t(m_month->sampleArray.size()))
        return false;
    m_month->sampleArray[size_t(e)] = sample;
    m_lastEditElement = e;
    m_dirty = true;
    ++m_storeGeneration;
    return true;
}

bool SkyloomDataManager::setSampleByDateSearch(double time, const SampleSlot& sample, int64_t index)
{
    QMutexLocker locker(&m_lock);
    if (index < 0)
        return false;
    const auto p = LocalTime::split(time);
    if (!ensureMonthLoaded(p.year, p.month))
        return false;
    const int64_t n = std::min<int64_t>(m_month->number_of_samples, int64_t(m_month->sampleArray.size()));
    for (int64_t i = 0; i < n; ++i) {
        SampleSlot& s = m_month->sampleArray[size_t(i)];
        if (s.hasTime && s.time_of_sample == time) {
            const SampleSlot before = s;
            const bool wasDirty = m_dirty;
            s = sample;
            m_dirty = true;
            saveDataSet();
            if (m_dirty) {
                // The month data file was not written: the edit is taken back,
                // so that memory and file keep agreeing.
                s = before;
                m_dirty = wasDirty;
                SL_DIAG(QStringLiteral("Sample %1 not replaced: the month could not be saved.").arg(i));
                return false;
            }
            SL_DIAG(QStringLiteral("Sample %1 replaced with edited value.").arg(i));
            ++m_storeGeneration;
            // The month cache holds its own record of the minute: it takes
            // the new values too, so that every reader sees the edit.
            const int yearSlot = m_cacheYear - p.year;
            if (yearSlot >= 0 && yearSlot < kYearSlots && i < kMonthRecords) {
                MonthCacheSlot& cached = m_cache.years[yearSlot].months[p.month - 1];
                if (cached.samples && cached.samples[i].time_of_sample == time)
                    s.toMinuteSample(cached.samples[i]);
            }
            return true;
        }
    }
    return false;
}

QDateTime SkyloomDataManager::get_date_of_last_sample() const { return fromSeconds(m_timeOfLatestUpdate); }

void SkyloomDataManager::setTimeOfLastGoodSample(double)
{
    QMutexLocker locker(&m_lock);
    m_timeOfLatestUpdate = now();
}
