// The hourly statistics cache: loading, parsing, re-reading the current month,
// the mapping of sample indexes to cached hours, and the hour and day lookups.
#include "stats/StatsManagerThread.h"

#include "stats/HourlyStatsCacheFile.h"
#include "stats/HourlyStatsText.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/ParallelEach.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Keeps up to 600 months of hourly weather statistics in memory and answers lookups by sample
// index, a count of minutes back from the store's latest sample. `load` fills an immutable table
// from the cache file, the hourly files or a rebuild through the store, and `update` replaces it
// with a copy that has a fresh current month. A lookup takes the table pointer and the clock's
// month, turns the index into a month and minute with `locate`, then finds the block with
// `blockAt`. A month can be outside the table, cached without data, or cached with a block, and
// the lookups keep these three cases apart. `init` must run first, since it supplies the store and
// starts the load.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

QDateTime fromSeconds(double t) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000.0))); }

// `months` counts year x 12 + month - 1, the form used throughout: 24289 gives month 2 of 2024, so
// 29 days.
int daysOfMonths(int months) { return LocalTime::daysInMonth(months % 12 + 1, months / 12); }

// Moves a file aside as <path>.bad (numbered when that exists) and answers the new name.
QString moveAside(const QString& path)
{
    QString target = path + QStringLiteral(".bad");
    // The first choice is .bad, then .bad1, .bad2 and so on up to .bad999. QFile::rename does not
    // overwrite, so a name still taken after that makes the move fail and the answer is an empty
    // string.
    for (int n = 1; QFileInfo::exists(target) && n < 1000; ++n)
        target = path + QStringLiteral(".bad%1").arg(n);
    return QFile::rename(path, target) ? target : QString();
}

} // namespace

// ------------------------------------------------------------------ blocks

void StatsManagerThread::MonthBlock::summarise()
{
    // Each figure is reset before it is summed, so a second call on the same block does not add
    // the totals twice. All 31 days are walked whatever the month's length; days without readings
    // keep -1 for the times of their extremes.
    for (int d = 0; d < 31; ++d) {
        dayHasData[d] = false;
        for (double& t : dayTotals[d])
            t = 0;
        for (Extreme& e : dayExtremes[d])
            e = Extreme{};
        // Newest hour first, so that a tie keeps the newer hour.
        for (int h = d * 24 + 23; h >= d * 24; --h) {
            const HourlyStatsItem* it = hours[h];
            if (!HourlyStatsFile::holdsReading(it))
                continue;
            dayHasData[d] = true;
            dayTotals[d][0] += it[StatsItem::kRain].max;
            dayTotals[d][1] += it[StatsItem::kWindRun].max;
            // Only positive sunshine is added, so a negative hour cannot lower the day's total.
            if (it[StatsItem::kSunshine].max > 0)
                dayTotals[d][2] += it[StatsItem::kSunshine].max;
            for (int j = 0; j < 52; ++j) {
                Extreme& e = dayExtremes[d][j];
                // The test on hiAt lets the first reading in whatever its value, because the
                // initial 0 in `hi` is no reading. After that only a strictly higher value
                // replaces it, which together with the hour order makes ties keep the newer hour.
                if (it[j].minute_of_max != -1 && (e.hiAt < 0 || it[j].max > e.hi)) {
                    e.hi = it[j].max;
                    // Minutes count from the start of the month: 06:15 on day 2 is hour 30, so 30
                    // x 60 + 15 = 1815.
                    e.hiAt = h * 60 + it[j].minute_of_max;
                }
                if (it[j].minute_of_min != -1 && (e.loAt < 0 || it[j].min < e.lo)) {
                    e.lo = it[j].min;
                    e.loAt = h * 60 + it[j].minute_of_min;
                }
            }
        }
    }
    for (int j = 0; j < 52; ++j) {
        Extreme m;
        // Days run newest first for the same reason as the hours above: with strict comparisons, a
        // value reached on both day 3 and day 20 keeps day 20.
        for (int d = 30; d >= 0; --d) {
            const Extreme& e = dayExtremes[d][j];
            if (e.hiAt >= 0 && (m.hiAt < 0 || e.hi > m.hi)) {
                m.hi = e.hi;
                m.hiAt = e.hiAt;
            }
            if (e.loAt >= 0 && (m.loAt < 0 || e.lo < m.lo)) {
                m.lo = e.lo;
                m.loAt = e.loAt;
            }
        }
        monthExtremes[j] = m;
    }
}

std::unique_ptr<StatsManagerThread::MonthBlock> StatsManagerThread::readData(const char* bytes, int64_t size)
{
    if (!bytes || size < 3)
        return nullptr;
    // Allocation does not throw here, so a block that cannot be had is reported as a failed read,
    // like text that does not parse.
    std::unique_ptr<MonthBlock> block(new (std::nothrow) MonthBlock);
    if (!block)
        return nullptr;
    static_assert(StatsItem::kCount == HourlyStatsFile::kItems);
    if (!HourlyStatsText::parseHours(bytes, size, block->hours, &block->dayCount))
        return nullptr;
    // The derived extremes and totals must follow the parse: `dayHoldsReading` reads them and not
    // the hours. A block filled by another route, such as the cache file in `load`, needs this
    // call too.
    block->summarise();
    return block;
}

std::unique_ptr<StatsManagerThread::MonthBlock> StatsManagerThread::parseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // Only what the file holds is allocated (a read of the whole limit would
    // reserve 20 MB for each month).
    const QByteArray bytes = file.read(std::min<qint64>(file.size(), kReadLimit));
    return readData(bytes.constData(), bytes.size());
}

// ------------------------------------------------------------------ life

StatsManagerThread::StatsManagerThread() : m_table(std::make_shared<Table>())
{
    // The direct connection runs the lambda on the thread that changes the setting, while lookups
    // may run on others; the two references are atomic for that reason.
    m_settingsLink = SettingsChanges::follow(
        SettingsGroup::Reports, &SettingsChanges::instance(),
        [this] {
            m_heatingReference.store(StatsSettings::number(Settings::HdegreeDaysRefTemperature));
            m_coolingReference.store(StatsSettings::number(Settings::CdegreeDaysRefTemperature));
        },
        Qt::DirectConnection);
}

StatsManagerThread::~StatsManagerThread()
{
    // First: a write on another thread must not reach a cache being destroyed.
    QObject::disconnect(m_settingsLink);
    // A cache write still running works on its own table pointer and path, so it can finish
    // normally; waiting keeps it from outliving this object.
    m_cacheWrite.waitForFinished();
}

void StatsManagerThread::init(int location, StatsEnvironment environment)
{
    m_location = location;
    m_env = std::move(environment);
    // Other locations, and an environment without a store, keep the empty table made by the
    // constructor. Its depth is 0, so their lookups find no cached month.
    if (m_location == 0 && m_env.store)
        load();
}

std::shared_ptr<const StatsManagerThread::Table> StatsManagerThread::table() const
{
    // The lock covers just the pointer copy. The caller's shared pointer keeps that table and its
    // blocks alive even if another table is swapped in while it reads.
    QReadLocker locker(&m_lock);
    return m_table;
}

int StatsManagerThread::cachedMonths() const
{
    const auto t = table();
    int n = 0;
    // Slots that stand for a month without data have no block and are not counted, so the result
    // can be lower than the table's depth.
    for (int k = 0; k < t->depth; ++k)
        n += t->entries[k].block ? 1 : 0;
    return n;
}

std::shared_ptr<const StatsManagerThread::MonthBlock> StatsManagerThread::readMonth(int year, int month,
                                                                                     bool rebuildOnFailure)
{
    SkyloomDataManager* store = m_env.store;
    const QString path = store->getNewPathForYear(year, month, false);
    if (path.isEmpty())
        return nullptr;
    const QString hrs = path + QStringLiteral(".hrs");
    auto parse = [&hrs] { return parseFile(hrs); };
    std::unique_ptr<MonthBlock> block = parse();
    // A missing hourly file counts as a failure just like a damaged one, so with
    // `rebuildOnFailure` set both go on to the rebuild below.
    if (block || !rebuildOnFailure)
        return block;
    const bool haveData = QFileInfo::exists(path);
    // An unreadable file is renamed before the rebuild, so its contents are kept for inspection
    // and the rebuilt file can take the original name.
    if (QFileInfo::exists(hrs)) {
        const QString aside = moveAside(hrs);
        SL_DIAG(QStringLiteral("Stats: could not read %1, moved aside to %2").arg(hrs, aside));
        host().userLog(Strings::format(QStringLiteral("The statistics file '%@' could not be read; it was kept as "
                                                      "'%@' and is being rebuilt."),
                                       hrs, aside));
    }
    // The rebuild works from the month data file. Without one the month stays without a block,
    // even when its hourly file has just been moved aside.
    if (!haveData)
        return nullptr;
    if (store->rebuildHourlyStats(year, month))
        block = parse();
    if (!block)
        host().userLog(Strings::format(QStringLiteral("The month data file '%@' could not be read; its statistics are "
                                                      "left out."),
                                       path));
    return block;
}

QString StatsManagerThread::cacheFilePath() const
{
    return Paths::locationFolder() + QStringLiteral("/HourlyStats.cache");
}

// The older months of the table with the size and time of their hourly
// files as they were read. A month read from a file that changed meanwhile
// is found stale at the next load.
void StatsManagerThread::writeCacheFile(const QString& path, const Table& t, int baseMonths,
                                        const std::vector<HourlyStatsCacheFile::Month>& noted)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // interrupted write leaves the previous cache file in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    const int end = std::min(t.depth, int(noted.size()));
    uint32_t count = 0;
    // The header with this count is written before the months, so the test here must match the one
    // that skips months in the loop below. Slot 0 is left out because the current month's file
    // keeps changing; a size of -1 marks a month that had no hourly file when it was noted.
    for (int k = 1; k < end; ++k)
        count += t.entries[k].block && noted[size_t(k)].fileSize >= 0 ? 1 : 0;
    const std::string head = HourlyStatsCacheFile::header(count);
    bool ok = out.write(head.data(), qint64(head.size())) == qint64(head.size());
    for (int k = 1; ok && k < end; ++k) {
        const MonthBlock* b = t.entries[k].block.get();
        if (!b || noted[size_t(k)].fileSize < 0)
            continue;
        HourlyStatsCacheFile::Month m = noted[size_t(k)];
        // With a base of 24290 (March 2024) and k = 3 this is 24287, which gives year 2023 and
        // month 11 + 1 = 12, December 2023.
        const int months = baseMonths - k;
        m.year = months / 12;
        m.month = months % 12 + 1;
        m.dayCount = int32_t(std::clamp<int64_t>(b->dayCount, 1, 31));
        m.hours = kHoursPerBlock;
        const std::string bytes = HourlyStatsCacheFile::month(m, b->hours);
        ok = out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    }
    if (ok)
        out.commit();
    else
        out.cancelWriting();
}

void StatsManagerThread::load()
{
    QElapsedTimer timer;
    timer.start();
    SkyloomDataManager* store = m_env.store;
    const Now n = now();
    auto table = std::make_shared<Table>();
    table->baseMonths = n.months;

    // Every month that has a month data file or an hourly statistics file; a
    // missing month between two stored ones is a month without data.
    std::vector<QString> paths(kSlots);
    // `last` ends as the greatest k with a file, so the table reaches back to the oldest stored
    // month and no further; it stays -1 when there are none, and the vectors below are then empty.
    int last = -1;
    for (int k = 0; k < kSlots; ++k) {
        const int months = n.months - k;
        const QString path = store->getNewPathForYear(months / 12, months % 12 + 1, false);
        if (path.isEmpty())
            continue;
        paths[size_t(k)] = path;
        if (QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".hrs")))
            last = k;
    }

    // The older months come from the cache file where their hourly files are
    // as it noted them; the rest are parsed side by side, and a file that
    // fails is rebuilt afterwards, one at a time, through the store.
    std::vector<std::shared_ptr<const MonthBlock>> blocks(size_t(last + 1));
    std::vector<HourlyStatsCacheFile::Month> noted(size_t(last + 1));
    bool cacheStale = false;
    {
        QFile cache(cacheFilePath());
        const int64_t size = cache.open(QIODevice::ReadOnly) ? cache.size() : 0;
        // The mapping lives as long as `cache` is open, so every read from `bytes` has to happen
        // inside this block.
        const uchar* mapped = size > 0 ? cache.map(0, size) : nullptr;
        const char* bytes = reinterpret_cast<const char*>(mapped);
        std::vector<HourlyStatsCacheFile::Month> months;
        HourlyStatsCacheFile::readIndex(bytes, size, months, kSlots);
        // These pointers refer to elements of `months`, which must not grow or be reordered while
        // they are in use.
        std::vector<const HourlyStatsCacheFile::Month*> byK(size_t(last + 1), nullptr);
        for (const HourlyStatsCacheFile::Month& m : months) {
            const int k = n.months - (m.year * 12 + m.month - 1);
            if (k >= 1 && k <= last)
                byK[size_t(k)] = &m;
        }
        size_t used = 0;
        std::vector<int> toParse;
        for (int k = 0; k <= last; ++k) {
            if (paths[size_t(k)].isEmpty())
                continue;
            const QFileInfo info(paths[size_t(k)] + QStringLiteral(".hrs"));
            HourlyStatsCacheFile::Month& note = noted[size_t(k)];
            // Size and time are noted before the file is parsed. If it changes during the read,
            // the older note is what gets stored, and the next load sees the difference and parses
            // it again.
            note.fileSize = info.exists() ? info.size() : -1;
            note.fileModifiedMs = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
            const HourlyStatsCacheFile::Month* m = byK[size_t(k)];
            if (k >= 1 && m && note.fileSize >= 0 && m->fileSize == note.fileSize
                && m->fileModifiedMs == note.fileModifiedMs) {
                std::unique_ptr<MonthBlock> block(new (std::nothrow) MonthBlock);
                // When the allocation or the read fails, control falls through to `toParse`, so a
                // damaged entry costs a parse but not the month.
                if (block && HourlyStatsCacheFile::readHours(bytes, *m, block->hours)) {
                    block->dayCount = m->dayCount;
                    block->summarise();
                    blocks[size_t(k)] = std::move(block);
                    ++used;
                    continue;
                }
            }
            toParse.push_back(k);
            // An older month's hourly file that the cache does not hold as it is now.
            cacheStale = cacheStale || (k >= 1 && note.fileSize >= 0);
        }
        // Months the cache holds that are gone, or no longer older months.
        cacheStale = cacheStale || used != months.size();
        // Each k occurs once in `toParse`, so the parallel calls write to different elements of
        // `blocks` and need no lock.
        parallelEach(toParse.size(), [&](size_t i) {
            const int k = toParse[i];
            blocks[size_t(k)] = parseFile(paths[size_t(k)] + QStringLiteral(".hrs"));
        });
    }
    // This pass runs on one thread because `readMonth` may have the store rebuild files. It also
    // gives months without data a slot marked present, so that a walk does not end at a gap.
    for (int k = 0; k <= last; ++k) {
        const int months = n.months - k;
        if (!blocks[size_t(k)] && !paths[size_t(k)].isEmpty())
            blocks[size_t(k)] = readMonth(months / 12, months % 12 + 1, true);
        table->entries[k].block = blocks[size_t(k)];
        table->entries[k].present = true;
    }
    table->depth = last + 1;
    if (cacheStale) {
        // Written beside the rest of the start; the destructor waits for it.
        m_cacheWrite.waitForFinished();
        // The job gets its own shared pointer here, before `table` is moved into the member below.
        // `noted` is moved into the job and is empty from here on.
        m_cacheWrite = QtConcurrent::run([path = cacheFilePath(), t = std::shared_ptr<const Table>(table),
                                          base = n.months, noted = std::move(noted)] {
            writeCacheFile(path, *t, base, noted);
        });
    }
    // Declared outside the locked block so that the old table, if this was its last owner, is
    // freed after both locks are released. `update` takes the locks in the same order, m_swapping
    // before m_lock.
    std::shared_ptr<const Table> previous;
    {
        QMutexLocker swapping(&m_swapping);
        QWriteLocker locker(&m_lock);
        previous = std::exchange(m_table, std::move(table));
    }
    m_loadSeconds = double(timer.nsecsElapsed()) / 1e9;
    SL_DIAG(Strings::format(QStringLiteral("Stats(%i) took %f seconds to parse"), m_location, m_loadSeconds));
}

void StatsManagerThread::update()
{
    if (m_location != 0 || !m_env.store)
        return;
    const Now n = now();
    const int months = n.months;
    // The slow file read comes before any lock. If it gives no block, the current table stays as
    // it is.
    std::shared_ptr<const MonthBlock> block = readMonth(months / 12, months % 12 + 1, true);
    if (!block)
        return;
    // The new table is made beside the current one; the lock is taken only to
    // swap the two, and the old table goes (when no reader keeps it) after.
    QMutexLocker swapping(&m_swapping);
    const std::shared_ptr<const Table> old = table();
    auto t = std::make_shared<Table>();
    // The shift is the number of months the clock has moved since the table was made. At 1, the
    // old slot 0 becomes slot 1; at 0, the slots stay and slot 0 is replaced below.
    const int shift = months - old->baseMonths;
    t->baseMonths = months;
    if (shift >= 0) {
        for (int k = 0; k + shift < kSlots && k < old->depth; ++k)
            t->entries[k + shift] = old->entries[k];
        // Months skipped between the old current month and the new one are cached without data:
        // with a shift of 3 the old slot 0 lands in slot 3, and slots 1 and 2 are filled here.
        for (int k = 1; k < shift && k < kSlots; ++k)
            t->entries[k].present = true;
        t->depth = std::min(kSlots, std::max(old->depth + shift, 1));
    } else {
        // The clock has gone back to an earlier month, so the old slots no longer count back from
        // it; only the month just read is kept.
        t->depth = 1;
    }
    t->entries[0].block = std::move(block);
    t->entries[0].present = true;

    std::shared_ptr<const Table> previous;
    QElapsedTimer timer;
    timer.start();
    int64_t waited = 0, held = 0;
    {
        QWriteLocker locker(&m_lock);
        waited = timer.nsecsElapsed();
        previous = std::exchange(m_table, std::move(t));
        // Unlocked explicitly so that the hold time is measured after the release, and still
        // before the old table is freed.
        locker.unlock();
        held = timer.nsecsElapsed() - waited;
    }
    auto keepLongest = [](std::atomic<int64_t>& longest, int64_t ns) {
        int64_t seen = longest.load();
        // On failure the exchange reloads `seen`, so the loop ends either when this time is stored
        // or when another thread has recorded one at least as long.
        while (ns > seen && !longest.compare_exchange_weak(seen, ns)) {
        }
    };
    keepLongest(m_longestHoldNs, held);
    keepLongest(m_longestWaitNs, waited);
}

// ------------------------------------------------------------------ mapping

StatsManagerThread::Now StatsManagerThread::now() const
{
    const double t = Clock::current().now();
    const LocalTime::Parts p = LocalTime::split(t);
    Now n;
    n.months = p.year * 12 + p.month - 1;
    // The minute counts from 00:00 on day 1: day 3 at 05:20 is 2 x 1440 + 320 = 3200.
    n.minuteOfMonth = int64_t(p.day - 1) * 1440 + p.hour * 60 + p.minute;
    // The store counts index 0 from its latest sample.
    n.index = m_env.store ? m_env.store->minuteIndex() : LocalTime::MinuteIndex(p);
    return n;
}

int StatsManagerThread::daysBack(const Now& now, int back) { return daysOfMonths(now.months - back); }

// The store's sample index (LocalTime::MinuteIndex) as a month of the cache,
// counted back from the clock's month, and a minute of it.
std::optional<StatsManagerThread::Pos> StatsManagerThread::locate(int64_t index, const Now& now) const
{
    // A negative index is treated as the latest sample.
    if (index < 0)
        index = 0;
    // The bound is 601 months of 31 days, 26,828,640 minutes. It turns away indexes far beyond the
    // slots before any calendar arithmetic; the exact limit is the check on `back` below.
    if (index > int64_t(kSlots + 1) * 44640)
        return std::nullopt;
    const LocalTime::Parts p = now.index.partsOf(index);
    const int back = now.months - (p.year * 12 + p.month - 1);
    if (back < 0 || back >= kSlots)
        return std::nullopt;
    return Pos{back, int64_t(p.day - 1) * 1440 + p.hour * 60 + p.minute};
}

int64_t StatsManagerThread::indexOf(const Pos& pos, const Now& now) const
{
    // The reverse of `locate`: minute 3200 becomes day 3, hour 5, minute 20. A place later than
    // the latest sample gives 0.
    const int months = now.months - pos.back;
    LocalTime::Parts p;
    p.year = months / 12;
    p.month = months % 12 + 1;
    p.day = int(pos.minute / 1440) + 1;
    p.hour = int(pos.minute % 1440 / 60);
    p.minute = int(pos.minute % 60);
    return std::max<int64_t>(0, now.index.indexOf(p));
}

QDateTime StatsManagerThread::dateOf(const Now& now, int back, int64_t minute) const
{
    const int months = now.months - back;
    const int day = int(minute / 1440) + 1;
    const int hour = int(minute % 1440) / 60;
    return fromSeconds(LocalTime::join(months / 12, months % 12 + 1, day, hour, int(minute % 60), 0));
}

QDateTime StatsManagerThread::dateOfIndex(int64_t index) const
{
    if (m_env.store)
        return m_env.store->getDateFromIndex(index);
    const double t = Clock::current().now();
    // The start of the current minute less `index` minutes of elapsed time. It goes along with the
    // local parts because local time alone can name two moments when the clocks go back.
    const double near = t - std::fmod(t, 60.0) - 60.0 * double(std::max<int64_t>(index, 0));
    return fromSeconds(LocalTime::momentNear(now().index.partsOf(index), near));
}

int64_t StatsManagerThread::indexOfDate(const QDateTime& date) const
{
    if (m_env.store)
        return m_env.store->getIndexFromDate(date);
    const LocalTime::Parts p = LocalTime::split(double(date.toMSecsSinceEpoch()) / 1000.0);
    return std::max<int64_t>(0, now().index.indexOf(p));
}

QDateTime StatsManagerThread::convertEntryToDate(int64_t index, int minutes) const
{
    const Now n = now();
    const auto p = locate(index, n);
    if (!p)
        return QDateTime();
    // The index supplies only the hour; its own minute is replaced by `minutes`, held to 0-59 so
    // that the result stays within that hour.
    return dateOf(n, p->back, int64_t(p->hour()) * 60 + std::clamp(minutes, 0, 59));
}

const StatsManagerThread::MonthBlock* StatsManagerThread::blockAt(const Table& t, const Now& now, int back,
                                                                  bool* present) const
{
    // `back` counts from the clock's month but slots count from the table's. Just after a month
    // change, before `update` has run, the difference is 1: back 1 is slot 0, while back 0 gives
    // slot -1 and counts as not cached.
    const int slot = back - (now.months - t.baseMonths);
    if (slot < 0 || slot >= t.depth || !t.entries[slot].present) {
        *present = false;
        return nullptr;
    }
    *present = true;
    // Null here with `present` true means a cached month without data; callers must test both.
    return t.entries[slot].block.get();
}

int64_t StatsManagerThread::oldestCachedIndex() const
{
    const auto t = table();
    const Now n = now();
    const int back = t->depth - 1 + (n.months - t->baseMonths);
    if (t->depth == 0 || back < 0)
        return 0;
    // The answer is the first minute of the oldest cached month, whether or not that minute holds
    // a reading.
    return indexOf(Pos{back, 0}, n);
}

bool StatsManagerThread::span(const Table& t, const Now& now, int64_t newer, int64_t older, Pos* from,
                              Pos* to) const
{
    newer = std::max<int64_t>(newer, 0);
    if (older < newer)
        return false;
    const auto f = locate(newer, now);
    bool present = false;
    if (!f)
        return false;
    blockAt(t, now, f->back, &present);
    if (!present)
        return false;
    const int oldestBack = t.depth - 1 + (now.months - t.baseMonths);
    // The newer end must lie in a cached month, but the older end is cut to the first minute of
    // the oldest one, so a period reaching too far back is shortened and not refused.
    auto o = locate(older, now);
    if (!o || o->back > oldestBack)
        o = Pos{oldestBack, 0};
    *from = *f;
    *to = *o;
    return true;
}

// ------------------------------------------------------------------ lookups

bool StatsManagerThread::hold(int64_t index, Held* held) const
{
    // `block` is a bare pointer into this table, so `held->table` must live as long as the block
    // is used.
    held->table = table();
    held->now = now();
    const auto p = locate(index, held->now);
    if (!p)
        return false;
    held->pos = *p;
    bool present = false;
    held->block = blockAt(*held->table, held->now, p->back, &present);
    return present;
}

bool StatsManagerThread::getHourlyStatsAtIndex(int64_t index, DailyStatsRecord* stats) const
{
    Held held;
    if (!hold(index, &held))
        return false;
    const MonthBlock* b = held.block;
    const Pos* p = &held.pos;
    // A month without data still answers true, with an empty record; false is kept for an index
    // outside the cached months.
    if (!b)
        stats->resetEmpty();
    else
        std::memcpy(stats->items, b->hours[p->hour()], sizeof stats->items);
    return true;
}

bool StatsManagerThread::dayRecord(int64_t index, DailyStatsRecord* stats, bool upToIndex) const
{
    Held held;
    if (!hold(index, &held))
        return false;
    const MonthBlock* b = held.block;
    const Pos* p = &held.pos;
    const Now& n = held.now;
    stats->resetForDay();
    if (!b)
        return true;
    const int day = int(p->minute / 1440);
    // For a day so far the walk ends at the index's own hour; otherwise it takes all 24. Day 3 at
    // 05:20 gives hours 48 to 53, or 48 to 71 for the whole day.
    const int last = upToIndex ? p->hour() : day * 24 + 23;
    double validFrom[5] = {0, 0, 0, 0, 0};
    if (!upToIndex)
        for (int c = 0; c < 5; ++c)
            validFrom[c] = host().synthValidFrom(c);
    // The day so far takes the index's own hour up to the index, from the
    // store's minutes: the file's hour holds the minutes after it too.
    HourlyStatsItem soFar[HourlyStatsFile::kItems];
    const bool haveSoFar = upToIndex && m_env.store && m_env.store->hourSoFar(index, soFar);
    // The day so far averages its readings from the store's minutes: the
    // hours' averages say nothing of how many readings each stands for.
    HourlyStatsItem daySoFar[HourlyStatsFile::kItems];
    const bool haveDaySoFar = upToIndex && m_env.store && m_env.store->daySoFar(index, daySoFar);
    // Otherwise each quantity's average is the mean over the hours that hold readings of it.
    double sums[52] = {};
    int counted[52] = {};
    for (int h = day * 24; h <= last; ++h) {
        const HourlyStatsItem* it = haveSoFar && h == last ? soFar : b->hours[h];
        if (!HourlyStatsFile::holdsReading(it))
            continue;
        double hourStart2001 = 0;
        bool haveStart = false;
        for (int j = 0; j < StatsItem::kCount; ++j) {
            // The start times of the synthetic channels are asked for only for whole days; in a
            // day so far they stay 0 and this test never skips an hour.
            if (j >= StatsItem::kSynthetic1 && j <= StatsItem::kSynthetic5 && validFrom[j - 47] > 0) {
                if (!haveStart) {
                    hourStart2001 = double(dateOf(n, p->back, int64_t(h) * 60).toMSecsSinceEpoch()) / 1000.0
                                    - kSecondsFrom1970To2001;
                    haveStart = true;
                }
                // An hour counts only if it begins at or after the channel's start: with a start
                // at 09:30 the hour from 09:00 is skipped and the one from 10:00 is taken. Both
                // sides are seconds since 2001.
                if (validFrom[j - 47] > hourStart2001)
                    continue;
            }
            DailyStatsItem& out = stats->items[j];
            if (j >= StatsItem::kRain) {
                // Items from kRain on are amounts per hour, held in `max`, so the day adds them
                // up; they have no average or time of an extreme.
                out.max += it[j].max;
                continue;
            }
            if (it[j].minute_of_max != -1) {
                sums[j] += it[j].average;
                ++counted[j];
            }
            const int hourOfDay = h - day * 24;
            // Hours run oldest first here, so a value reached twice keeps the earlier hour, unlike
            // the extremes made by `summarise`. Times are set only for whole days and count from
            // the day's 00:00.
            if (it[j].minute_of_max != -1 && it[j].max > out.max) {
                out.max = it[j].max;
                if (!upToIndex)
                    out.minute_of_max = int16_t(hourOfDay * 60 + it[j].minute_of_max);
            }
            if (it[j].minute_of_min != -1 && it[j].min < out.min) {
                out.min = it[j].min;
                if (!upToIndex)
                    out.minute_of_min = int16_t(hourOfDay * 60 + it[j].minute_of_min);
            }
        }
    }
    for (int j = 0; j < 52; ++j) {
        // The store's average wins when it has a reading of the item. Otherwise each hour weighs
        // the same: hourly averages of 10 and 20 give 15. With neither, the value left by the
        // reset stays.
        if (haveDaySoFar && daySoFar[j].minute_of_max != -1)
            stats->items[j].average = daySoFar[j].average;
        else if (counted[j] > 0)
            stats->items[j].average = float(sums[j] / counted[j]);
    }
    return true;
}

bool StatsManagerThread::dayTotal(int64_t index, Total which, double* total, bool* read) const
{
    Held held;
    if (!hold(index, &held))
        return false;
    const MonthBlock* b = held.block;
    const Pos* p = &held.pos;
    // Summed in float like the day record, so both give the same figure.
    float sum = 0;
    *read = false;
    if (b) {
        const int day = int(p->minute / 1440);
        // The values of `Total` are offsets from kRain, so their order must match that of the
        // items.
        const int item = StatsItem::kRain + int(which);
        const int source = sourceItem(which);
        for (int h = day * 24; h <= day * 24 + 23; ++h) {
            const HourlyStatsItem* it = b->hours[h];
            if (!HourlyStatsFile::holdsReading(it))
                continue;
            sum += it[item].max;
            *read = *read || it[source].minute_of_max != -1;
        }
    }
    *total = sum;
    // True says only that the day is cached. A total of 0 with `read` false means that nothing was
    // measured, which callers can tell from a measured zero.
    return true;
}

bool StatsManagerThread::dayHoldsReading(int64_t index, int item) const
{
    Held held;
    if (item < 0 || item >= 52 || !hold(index, &held) || !held.block)
        return false;
    // The day's extreme has a time only if some hour held a reading, so one look at the summary
    // replaces a walk over 24 hours. The range test on `item` comes first because the summaries
    // cover items 0-51 only.
    return held.block->dayExtremes[held.pos.minute / 1440][item].hiAt >= 0;
}

bool StatsManagerThread::getDailyStatsAtIndex(int64_t index, DailyStatsRecord* stats) const
{
    return dayRecord(index, stats, false);
}

bool StatsManagerThread::getDailyStatsUpToIndex(int64_t index, DailyStatsRecord* stats) const
{
    return dayRecord(index, stats, true);
}
