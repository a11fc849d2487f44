// Days on which the clocks change, in zones that move them by an hour, by
// 30 minutes (Lord Howe), at 45 minutes past the hour (Chatham) or at a
// half-hour offset (St John's), and UTC, which never moves them: the daily
// exports, the day's statistics and the sample index follow the local
// calendar day, whatever its length.
#include "DataToolsTestSupport.h"

#include "datatools/ExportPeriods.h"
#include "datatools/ScheduledExport.h"
#include "stats/StatsManagerThread.h"
#include "support/ClockChangeDays.h"
#include "support/FakeStatsHost.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <set>

namespace {

// The files under `folder` (names only) and the contents of one of them.
QStringList filesUnder(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QFileInfo(it.next()).fileName();
    names.sort();
    return names;
}

QString fileNamed(const QString& folder, const QString& name)
{
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile f(it.next());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The data rows of an export: the lines that start with a date.
QStringList dataRows(const QString& text)
{
    static const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT"));
    QStringList rows;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (dated.match(l).hasMatch())
            rows << l;
    return rows;
}

// The date field of a row, and any text, as gtest prints them.
std::string dateField(const QString& row)
{
    return row.section(QLatin1Char(','), 0, 0).trimmed().toStdString();
}
std::string str(const QString& s) { return s.toStdString(); }

struct ChangeDay
{
    const char* zone;
    int year, month, day;
    double hours;  // the day's length
    int clockMinutes;  // minutes the local clock shows that day
    int rawRows, hourlyRows;  // exported at a step of 10 minutes, and hourly
};

// Every clock-change day of 2026 in these zones, and one day of UTC. A raw
// row stands at minute 1, 11, ... 51 of each hour, so the minutes the clocks
// skip take their rows with them; an hourly row stands for every hour the
// clock shows a minute of, also the part hours of Lord Howe (02:30-02:59) and
// Chatham (02:00-02:44 and 03:45-03:59).
const ChangeDay kDays[] = {
    {"Europe/Berlin", 2026, 3, 29, 23, 1380, 138, 23},
    {"Europe/Berlin", 2026, 10, 25, 25, 1440, 144, 24},
    {"Australia/Lord_Howe", 2026, 4, 5, 24.5, 1440, 144, 24},
    {"Australia/Lord_Howe", 2026, 10, 4, 23.5, 1410, 141, 24},
    {"Pacific/Chatham", 2026, 4, 5, 25, 1440, 144, 24},
    {"Pacific/Chatham", 2026, 9, 27, 23, 1380, 138, 24},
    {"America/St_Johns", 2026, 3, 8, 23, 1380, 138, 23},
    {"America/St_Johns", 2026, 11, 1, 25, 1440, 144, 24},
    {"UTC", 2026, 3, 29, 24, 1440, 144, 24},
};

class ClockChange : public DataToolsTest
{
protected:
    void SetUp() override
    {
        m_zone = TestEnvironment::timeZone();
        DataToolsTest::SetUp();
        exports = TestEnvironment::home() + QStringLiteral("/exports");
        setting("SkyloomExportsPath", exports);
        setting("exportDailyRDCB", "1");
        setting("exportDailyHDCB", "1");
        host.columnList = {{1, kSelTemperature, QStringLiteral("Temperature")}};
    }

    // A temperature that grows by 0.01 degrees with every minute since the
    // local day began: its highest is the day's length in minutes, less one.
    static std::string elapsedFields(double t)
    {
        const LocalTime::Parts p = LocalTime::split(t);
        const double minutes = std::floor((t - LocalTime::join(p.year, p.month, p.day)) / 60.0);
        char text[64];
        std::snprintf(text, sizeof text, "T:%.2f ", minutes / 100.0);
        return text;
    }

    // A day of its own: the zone, no stored data, no exports.
    void startIn(const char* zone)
    {
        TestEnvironment::setTimeZone(zone);
        QDir(Paths::locationFolder()).removeRecursively();
        QDir(exports).removeRecursively();
    }

    // The process's zone comes back for the tests after these.
    void TearDown() override
    {
        DataToolsTest::TearDown();
        TestEnvironment::restoreTimeZone(m_zone);
    }

    QString exports;
    FakeDataToolsHost host;

private:
    QByteArray m_zone;
};

}  // namespace

// Month files hold every minute of the day before, the day and the next
// day's first half hour; the scheduled export runs just after midnight.
TEST_F(ClockChange, DailyExportStatisticsAndIndexFollowTheLocalDay)
{
    for (const ChangeDay& c : kDays) {
        const QString day = QDate(c.year, c.month, c.day).toString(Qt::ISODate);
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.zone), day).toStdString());
        startIn(c.zone);
        const double start = local(c.year, c.month, c.day);
        const double next = LocalTime::join(c.year, c.month, c.day + 1);
        ASSERT_EQ(next - start, c.hours * 3600);
        writeMinutes(LocalTime::join(c.year, c.month, c.day - 1), next + 1800, elapsedFields);
        clock.set(next + 1830);
        SkyloomDataManager dm;
        dm.init(0);
        host.storeOf = &dm;

        // The daily export: named for the day, its rows from its first
        // minute to its last.
        ScheduledExport s(host);
        s.start();
        clock.advance(120);
        s.manageScheduledExport();
        const QString rawName = QStringLiteral("SkyloomDailyExport-%1.csv").arg(day);
        const QString hourlyName = QStringLiteral("SkyloomDailyHourlyExport-%1.csv").arg(day);
        const QString files = filesUnder(exports).join(' ');
        EXPECT_EQ(str(files), str(rawName + ' ' + hourlyName));
        if (files != rawName + ' ' + hourlyName)
            continue;
        const QStringList raw = dataRows(fileNamed(exports, rawName));
        ASSERT_FALSE(raw.isEmpty());
        EXPECT_EQ(raw.size(), c.rawRows);
        EXPECT_EQ(dateField(raw.first()), str(day + QStringLiteral("T00:01:00")));
        EXPECT_EQ(dateField(raw.last()), str(day + QStringLiteral("T23:51:00")));
        const QStringList hourly = dataRows(fileNamed(exports, hourlyName));
        ASSERT_FALSE(hourly.isEmpty());
        EXPECT_EQ(hourly.size(), c.hourlyRows);
        EXPECT_EQ(dateField(hourly.first()), str(day + QStringLiteral("T00")));
        EXPECT_EQ(dateField(hourly.last()), str(day + QStringLiteral("T23")));

        // The day's statistics: from 0.00 at midnight to the highest at
        // 23:59, the day's length in minutes less one, hundredths.
        FakeStatsHost statsHost;
        auto stats = std::make_shared<StatsManagerThread>();
        stats->init(0, StatsEnvironment{&dm, &statsHost});
        DailyStatsRecord r;
        ASSERT_TRUE(stats->getDailyStatsAtIndex(dm.getIndexFromDate(date(start + 6 * 3600)), &r));
        EXPECT_NEAR(r.items[0].max, (c.hours * 60 - 1) / 100.0, 1e-4);
        EXPECT_EQ(r.items[0].minute_of_max, 1439);
        EXPECT_NEAR(r.items[0].min, 0.0, 1e-4);
        EXPECT_EQ(r.items[0].minute_of_min, 0);

        // Index -> date -> index over the day's 1440 indexes: each minute the
        // clock shows comes back to its index, and its date names it.
        const int64_t first = dm.getIndexFromDate(date(start));
        EXPECT_EQ(first - dm.getIndexFromDate(date(next - 60)), 1439);
        int shown = 0;
        QStringList wrong;  // the minutes that do not come back
        for (int64_t k = first; k > first - 1440; --k) {
            const LocalTime::Parts want = dm.partsOfIndex(k);
            const QDateTime at = dm.getDateFromIndex(k);
            const LocalTime::Parts got = LocalTime::split(double(at.toSecsSinceEpoch()));
            if (QDate(want.year, want.month, want.day).toString(Qt::ISODate) != day)
                wrong << QStringLiteral("index %1 is not of the day").arg(k);
            else if (got.hour != want.hour || got.minute != want.minute)
                continue;  // a minute the clocks skipped
            else if (dm.getIndexFromDate(at) != k)
                wrong << QTime(want.hour, want.minute).toString(QStringLiteral("HH:mm"));
            ++shown;
        }
        EXPECT_EQ(str(wrong.mid(0, 5).join(' ')), "") << wrong.size() << " minutes";
        EXPECT_EQ(shown, c.clockMinutes);
        host.storeOf = nullptr;
    }
}

namespace {

struct StationRun
{
    const char* zone;
    int year, month, day;
    int rawRows;
};

// A station sampling every ten minutes, at minute 1, 11, ... 51 (the minutes
// of the export's rows), from 23:01 of the day before the change to 01:11
// after the midnight that ends the change day; the scheduled export is
// checked after every sample.
const StationRun kRuns[] = {
    {"Europe/Berlin", 2026, 3, 29, 138},
    {"Australia/Lord_Howe", 2026, 10, 4, 141},
    {"Europe/Berlin", 2026, 10, 25, 144},
};

}  // namespace

// The export of the change day is written on the next day under its own
// name. In the repeated hour each row is the minute as the month file holds
// it (its first pass, taken first): a store built afresh over the files
// exports the same rows.
TEST_F(ClockChange, AStationSamplingThroughTheChangeExportsTheDayUnderItsOwnName)
{
    setting("exportDailyHDCB", "0");
    for (const StationRun& c : kRuns) {
        const QString day = QDate(c.year, c.month, c.day).toString(Qt::ISODate);
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.zone), day).toStdString());
        startIn(c.zone);
        const double begin = local(c.year, c.month, c.day - 1, 23, 1);
        const double end = local(c.year, c.month, c.day + 1, 1, 11);
        clock.set(begin);
        auto dm = std::make_unique<SkyloomDataManager>();
        dm->init(0);
        host.storeOf = dm.get();
        ScheduledExport s(host);
        s.start();
        for (double t = begin; t <= end; t += 600) {
            clock.set(t);
            WeatherSample w;
            w.temperature_C = (t - begin) / 6000.0;  // 0.01 a minute since the start: the passes differ
            dm->insertSample(w, SampleValidation::Real, true);
            s.manageScheduledExport();
        }
        // The two days before it were exported on the way.
        const QDate changeDay(c.year, c.month, c.day);
        auto rawName = [](const QDate& d) {
            return QStringLiteral("SkyloomDailyExport-%1.csv").arg(d.toString(Qt::ISODate));
        };
        const QString name = rawName(changeDay);
        EXPECT_EQ(str(filesUnder(exports).join(' ')),
                  str(QStringList({rawName(changeDay.addDays(-2)), rawName(changeDay.addDays(-1)), name}).join(' ')));
        const QStringList rows = dataRows(fileNamed(exports, name));
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.size(), c.rawRows);
        EXPECT_EQ(dateField(rows.first()), str(day + QStringLiteral("T00:01:00")));
        EXPECT_EQ(dateField(rows.last()), str(day + QStringLiteral("T23:51:00")));

        // The same day exported by a store built from the files.
        const double exportedAt = clock.now();
        host.storeOf = nullptr;
        dm.reset();
        SkyloomDataManager rebuilt;
        rebuilt.init(0);
        ExportPeriods::Range r;
        ASSERT_TRUE(ExportPeriods::populateQueryTimes(QStringLiteral("YESTERDAY"), rebuilt, &r));
        ExportSpec again = spec({{1, "Temperature"}}, r.older, r.newer);
        again.createdAt = exportedAt;
        EXPECT_EQ(str(dataRows(QString::fromStdString(run(rebuilt, again))).join('\n')), str(rows.join('\n')));
    }
}

namespace {

// The readings of a station that samples every 5 minutes on the grid of a
// ClockChangeDay from 22:00 on the day before to 04:00 on the day, when it
// stops (seconds since 1970).
std::vector<qint64> readingsAround(const ClockChangeDay& c, const QTimeZone& zone)
{
    const QDate day(c.year, c.month, c.day);
    const QDateTime first(day.addDays(-1), QTime(22, 0), zone);
    const qint64 change = zone.nextTransition(first).atUtc.toSecsSinceEpoch();
    std::vector<qint64> readings;
    for (qint64 t = first.toSecsSinceEpoch(); t <= QDateTime(day, QTime(4, 0), zone).toSecsSinceEpoch(); t += 60)
        if (QDateTime::fromSecsSinceEpoch(t, zone).time().minute() % 5 == (t < change ? c.gridBefore : c.gridAfter))
            readings.push_back(t);
    return readings;
}

// The readings that stand for a step of the day's export, worked out in real
// time: for each moment at which the clock shows the step's minute, the
// newest reading at or before it, when it is no more than its sampling period
// (the minutes since the reading before it; for the first after a stop, until
// the next one) and 15 minutes old, and taken inside the export's period.
std::set<qint64> standingFor(const QTime& step, const ClockChangeDay& c, const QTimeZone& zone,
                             const std::vector<qint64>& readings)
{
    const QDate day(c.year, c.month, c.day);
    // The export's period begins at 00:01.
    auto inThePeriod = [&](qint64 t) {
        const QDateTime w = QDateTime::fromSecsSinceEpoch(t, zone);
        return w.date() == day && w.time() >= QTime(0, 1);
    };
    std::set<qint64> found;
    const qint64 start = QDateTime(day.addDays(-1), QTime(23, 0), zone).toSecsSinceEpoch();
    for (qint64 m = start; m < start + 27 * 3600; m += 60) {
        const QDateTime wall = QDateTime::fromSecsSinceEpoch(m, zone);
        // The store's minutes end at its newest reading.
        if (m >= readings.back() || wall.date() != day || wall.time().hour() != step.hour()
            || wall.time().minute() != step.minute())
            continue;
        auto at = std::upper_bound(readings.begin(), readings.end(), m);
        if (at == readings.begin())
            continue;
        --at;
        const qint64 r = *at;
        qint64 period = 0;
        if (at != readings.begin() && r - *(at - 1) <= 900)
            period = r - *(at - 1);
        else if (at + 1 != readings.end() && *(at + 1) - r <= 900)
            period = *(at + 1) - r;
        if (m - r <= std::min<qint64>(period, 900) && inThePeriod(r))
            found.insert(r);
    }
    return found;
}

}  // namespace

// The day is exported to a file at steps of 5 and 10 minutes, from 00:01. Each
// step the clock shows has a row when a reading of the day stands for it (in
// real time: the hour the clocks skip adds nothing to a reading's age, and in
// the hour they repeat the reading before is the one taken before), and that
// row is one of those readings, under its own minute; after the station
// stops there are none. Each temperature tells the reading's moment (a tenth
// of a degree a minute since 22:00 on the day before, counted modulo 100
// minutes), so that the two passes of a repeated minute differ.
TEST_F(ClockChange, EveryStepTheStationsReadingsStandForHasItsRow)
{
    for (const ClockChangeDay& c : kClockChangeDays) {
        const QDate day(c.year, c.month, c.day);
        SCOPED_TRACE(QStringLiteral("%1, %2 %3")
                         .arg(QLatin1String(c.what), QLatin1String(c.zone), day.toString(Qt::ISODate))
                         .toStdString());
        startIn(c.zone);
        const QTimeZone zone(c.zone);
        const std::vector<qint64> readings = readingsAround(c, zone);
        auto temperatureOf = [&](qint64 t) { return double((t - readings.front()) / 60 % 100) / 10.0; };
        clock.set(double(readings.front()));
        SkyloomDataManager dm;
        dm.init(0);
        for (const qint64 t : readings) {
            clock.set(double(t));
            WeatherSample w;
            w.temperature_C = temperatureOf(t);
            dm.insertSample(w, SampleValidation::Real, true);
        }
        // The day from 00:01 up to the store's newest minute, which has none.
        LocalTime::Parts first;
        first.year = c.year;
        first.month = c.month;
        first.day = c.day;
        first.minute = 1;
        const ExportPeriods::Range range{dm.indexOfParts(first), 0};

        for (const int step : {5, 10}) {
            SCOPED_TRACE(step);
            ExportSpec s = spec({{1, "Temperature"}}, range.older, range.newer);
            s.period = step;
            const QString path = exports + QStringLiteral("/day-%1.csv").arg(step);
            QDir().mkpath(exports);
            ExportJob job(dm, s);
            job.start(path);
            ASSERT_TRUE(job.wait());
            const QStringList rows = dataRows(fileNamed(exports, QFileInfo(path).fileName()));
            ASSERT_FALSE(rows.isEmpty());

            // The rows as the readings they name: wall-clock minute and temperature.
            QStringList got, want;
            for (const QString& row : rows)
                got << QStringLiteral("%1 %2").arg(row.section(',', 0, 0).trimmed().mid(11, 5),
                                                   row.section(',', -2, -2).trimmed());
            auto named = [&](qint64 r) {
                return QStringLiteral("%1 %2").arg(QDateTime::fromSecsSinceEpoch(r, zone).toString("HH:mm"),
                                                   QString::number(temperatureOf(r), 'f', 1));
            };
            int n = 0;
            for (QTime t(0, 1); t.isValid() && n < 1440; t = t.addSecs(60 * step), n += step) {
                const std::set<qint64> standing = standingFor(t, c, zone, readings);
                if (standing.empty())
                    continue;
                // The export's row where it is one of them, else the first.
                const int i = int(want.size());
                const bool match = i < got.size() && std::any_of(standing.begin(), standing.end(), [&](qint64 r) {
                                       return named(r) == got[i];
                                   });
                want << (match ? got[i] : named(*standing.begin()));
            }
            EXPECT_EQ(got.join('\n').toStdString(), want.join('\n').toStdString());
        }
    }
}
