#include "DataToolsTestSupport.h"

#include "datatools/CsvRowWriter.h"
#include "datatools/ExportPeriods.h"
#include "store/HourlyStatsFile.h"
#include "TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// 15 June 2024, 10:00:30 in London; the store holds every minute from
// 14 June 00:00 to now.
class Export : public DataToolsTest
{
protected:
    void SetUp() override
    {
        DataToolsTest::SetUp();
        writeMinutes(local(2024, 6, 14), local(2024, 6, 15, 10, 0));
        clock.set(local(2024, 6, 15, 10, 0, 30));
        dm.init(0);
    }
    ExportPeriods::Range period(const char* keyword)
    {
        ExportPeriods::Range r;
        EXPECT_TRUE(ExportPeriods::populateQueryTimes(QString::fromLatin1(keyword), dm, &r)) << keyword;
        return r;
    }
    ExportSpec yesterday(bool raw, int step = 10)
    {
        const ExportPeriods::Range r = period("YESTERDAY");
        ExportSpec s = spec({{1, "Temperature"}, {4, "Pressure"}, {11, "Rain Total"}, {12, "Humidity"}}, r.older,
                            r.newer);
        s.raw = raw;
        s.period = step;
        return s;
    }
    // The golden file's text; SKYLOOM_UPDATE_GOLDEN=1 writes `text` there first.
    static QString golden(const char* name, const std::string& text)
    {
        QFile f(QStringLiteral(SKYLOOM_TEST_FIXTURES "/datatools/") + QString::fromLatin1(name));
        if (qEnvironmentVariableIntValue("SKYLOOM_UPDATE_GOLDEN") == 1 && f.open(QIODevice::WriteOnly)) {
            f.write(text.data(), qint64(text.size()));
            f.close();
        }
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("missing %1").arg(name);
    }

    SkyloomDataManager dm;
};

} // namespace

TEST_F(Export, YesterdayRawEveryTenMinutesMatchesItsGoldenFile)
{
    const std::string text = run(dm, yesterday(true));
    QString header;
    const QStringList rows = rowsOf(text, &header);
    ASSERT_EQ(rows.size(), 144);
    EXPECT_TRUE(rows.first().startsWith("2024-06-14T00:01:00,"));
    EXPECT_TRUE(rows.last().startsWith("2024-06-14T23:51:00,"));
    EXPECT_TRUE(header.startsWith("Date, Conditions, "));
    EXPECT_TRUE(header.endsWith(','));  // as every row: the header has as many fields
    for (const QString& r : rows)
        ASSERT_TRUE(r.endsWith(',')) << r.toStdString();
    EXPECT_EQ(QString::fromStdString(text), golden("yesterday-raw.csv", text));
}

TEST_F(Export, YesterdayHourlyGivesOneRowAnHourAndDashesForAnHourWithoutStatistics)
{
    // The hourly statistics of 05:00 go missing; its minutes stay.
    const QString hrs = monthPath(2024, 6) + ".hrs";
    QFile f(hrs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    f.close();
    const qsizetype before = lines.size();
    lines.removeIf([](const QString& l) { return l.startsWith("14\t5\t"); });
    ASSERT_EQ(lines.size(), before - 1);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join('\n').toUtf8());
    f.close();

    const std::string text = run(dm, yesterday(false));
    QString header;
    const QStringList rows = rowsOf(text, &header);
    ASSERT_EQ(rows.size(), 24);
    for (int h = 0; h < 24; ++h)
        EXPECT_TRUE(rows[h].startsWith(QStringLiteral("2024-06-14T%1, ").arg(h, 2, 10, QChar('0')))) << rows[h].toStdString();
    // Each column heading carries the units of its figures.
    EXPECT_EQ(header, "Date, Temperature (°C) (Max.), Temperature (°C) (Min.), Temperature (°C) (Av.), "
                      "Pressure (mb) (Max.), Pressure (mb) (Min.), Pressure (mb) (Av.), Rain Total (mm) (This hour), "
                      "Humidity (%) (Max.), Humidity (%) (Min.), Humidity (%) (Av.), ");
    EXPECT_EQ(rows[5], "2024-06-14T05, -,-,-,-,-,-,-,-,-,-,");
    EXPECT_EQ(QString::fromStdString(text), golden("yesterday-hourly.csv", text));
}

TEST_F(Export, PressureInInchesOfMercuryHasThreeDecimals)
{
    setting("pressureUnitsMenu", 1);
    ASSERT_EQ(Units::get_units(kSelPressure), 1);
    ExportSpec s = yesterday(true, 60);
    s.units = Units::current();
    const QStringList rows = rowsOf(run(dm, s));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0].section(',', 4, 4), "29.921");  // 1013.25 mB (after the quoted "Rain, heavy")
    s.raw = false;
    const QStringList hourly = rowsOf(run(dm, s));
    EXPECT_TRUE(hourly[0].contains("29.921, 29.921, 29.921,")) << hourly[0].toStdString();
}

TEST_F(Export, CommaModeWritesFullStopsAndTabModeTheLocalesSeparator)
{
    ExportSpec s = yesterday(true, 60);
    s.locale = QLocale(QLocale::German, QLocale::Germany);
    const QString commaRow = rowsOf(run(dm, s))[0];
    EXPECT_EQ(commaRow, "2024-06-14T00:01:00,\"Rain, heavy\",10.1,1013.25,100.01,70,");
    s.comma = false;
    const QString tabRow = rowsOf(run(dm, s))[0];
    EXPECT_EQ(tabRow, "2024-06-14T00:01:00\tRain, heavy\t10,1\t1013.25\t100,01\t70\t");
    // The preview separates the fields with commas: then "." again.
    s.forFile = false;
    EXPECT_EQ(rowsOf(run(dm, s))[0], commaRow);
}

TEST_F(Export, AStrictCsvReaderFindsTheSameFieldsOnEveryRow)
{
    QTemporaryDir dir;
    struct Mode
    {
        bool comma;
        bool raw;
        const char* file;
    };
    for (const Mode& m : {Mode{true, true, "raw.csv"}, Mode{false, true, "raw-tabs.csv"},
                          Mode{true, false, "hourly.csv"}, Mode{false, false, "hourly-tabs.csv"}}) {
        ExportSpec s = yesterday(m.raw, 30);
        s.columns[0].name = QStringLiteral("Temp \"out\", north\nside");
        s.comma = m.comma;
        s.locale = QLocale(QLocale::German, QLocale::Germany);
        std::string text = run(dm, s);
        if (m.raw) {
            // A minute whose conditions came from a station as they were.
            MinuteSample crafted = dm.getSampleByIndex(60);
            std::snprintf(crafted.conditions, sizeof crafted.conditions, "Hail, \"big\"\nstones");
            CsvRowWriter w(m.comma ? ',' : '\t', s.locale);
            ExportWriter(dm, s).rawRow(w, crafted, LocalTime::split(crafted.time_of_sample));
            text += w.buffer();
        }
        const QString path = dir.filePath(m.file);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        f.close();

        // Python's csv module: every data row has as many fields as the
        // header, and the texts read back as they were.
        const char* script = R"(
import csv, json, sys
rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter=sys.argv[2]))
start = next(i for i, r in enumerate(rows) if r and r[0].startswith('Date'))
header, data = rows[start], [r for r in rows[start + 1:] if r]
print(json.dumps({'header': len(header), 'counts': sorted(set(len(r) for r in data)), 'rows': len(data),
                  'name': header[2 if sys.argv[3] == 'raw' else 1].strip(), 'conditions': data[0][1],
                  'last': data[-1][1]}))
)";
        QProcess py;
        py.start("python3", {"-c", script, path, m.comma ? "," : "\t", m.raw ? "raw" : "hourly"});
        ASSERT_TRUE(py.waitForFinished(30000));
        const QByteArray out = py.readAllStandardOutput();
        SCOPED_TRACE(std::string(m.file) + ": " + out.toStdString() + py.readAllStandardError().toStdString());
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        ASSERT_FALSE(o.isEmpty());
        EXPECT_EQ(o["counts"].toArray(), QJsonArray({o["header"].toInt()}));
        EXPECT_EQ(o["rows"].toInt(), m.raw ? 49 : 24);
        EXPECT_EQ(o["name"].toString(),
                  m.raw ? "Temp \"out\", north\nside (°C)" : "Temp \"out\", north\nside (°C) (Max.)");
        if (m.raw) {
            EXPECT_EQ(o["conditions"].toString(), "Rain, heavy");
            EXPECT_EQ(o["last"].toString(), "Hail, \"big\"\nstones");
        }
    }
}

TEST_F(Export, AStartOlderThanTheOldestMinuteStartsAtIt)
{
    ExportSpec s = yesterday(true, 10);
    s.fromIndex = dm.getOldestIndex();
    const std::string fromOldest = run(dm, s);
    s.fromIndex = dm.getOldestIndex() + 7;
    EXPECT_EQ(run(dm, s), fromOldest);
    s.fromIndex = dm.getOldestIndex() + 1000000;
    EXPECT_EQ(run(dm, s), fromOldest);
    const QStringList rows = rowsOf(fromOldest);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows[0].startsWith("2024-06-14T00:")) << rows[0].toStdString();
}

TEST_F(Export, NoLocationInUseGivesThePreambleAlone)
{
    ExportSpec s = yesterday(true);
    s.locationInUse = false;
    EXPECT_EQ(run(dm, s), "Skyloom Data Export created at 10:00:00 15-Jun-24\n\n");
}

// The station's name is the user's text: the preamble's line with it reads
// as one field, whatever the name holds.
TEST_F(Export, TheStationNameLineIsOneCsvField)
{
    const struct
    {
        const char* name;
        bool comma;
        const char* line;
    } cases[] = {
        {"\u00dcn\u00ef <b>& Station", true, "Data for \u00dcn\u00ef <b>& Station follows."},
        {"Hill, \"Top\" farm", true, "\"Data for Hill, \"\"Top\"\" farm follows.\""},
        {"Hill, farm", false, "Data for Hill, farm follows."},
        {"Hill\tfarm", false, "\"Data for Hill\tfarm follows.\""},
        {"Two\nlines", true, "Data for Two lines follows."},
    };
    for (const auto& c : cases) {
        ExportSpec s = yesterday(true);
        s.locationName = QString::fromUtf8(c.name);
        s.comma = c.comma;
        s.toIndex = s.fromIndex;  // no rows
        const std::string text = run(dm, s);
        EXPECT_NE(text.find(std::string("\n\n\n\n") + c.line + "\n\n"), std::string::npos) << text;
    }
}

// The columns are the quantities yesterday's minutes hold, in channel type
// order: a channel the station has but whose quantity those minutes lack
// (wind chill, extra temperature 1) has none, one it lacks whose quantity
// they hold has its column under its standard name, and one without hourly
// statistics of its own (leaf temperature 1) has its column while the
// station has the channel.
TEST_F(Export, TheColumnsAreThoseThePeriodsMinutesHold)
{
    const QList<int> station = {1, 3, 25, 49};
    ExportSpec s = yesterday(true);
    s.columns = ExportFormat::columns([&](int ct) { return station.contains(ct); },
                                      [](int ct) { return QStringLiteral("ch%1").arg(ct); });
    for (bool raw : {true, false}) {
        s.raw = raw;
        QString header;
        rowsOf(run(dm, s), &header);
        QStringList names;
        for (const QString& field : header.split(QLatin1Char(',')).mid(raw ? 2 : 1)) {
            const QString name = field.trimmed().section(QStringLiteral(" ("), 0, 0);
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
        EXPECT_EQ(names.join(u'|').toStdString(),
                  "ch1|Dew Point|Pressure|Wind Speed|Wind Direction|Rain Rate|Rain Total|Humidity|Inside Humidity|"
                  "Inside Temperature|Wind Gust|Solar Radiation|UV Index|ch49|CO2 1")
            << (raw ? "raw" : "hourly");
    }
}

// Periods at other moments of the calendar.
class ExportPeriodsTest : public DataToolsTest
{
protected:
    QStringList rows(const char* keyword, int step, double now, double dataFrom)
    {
        writeMinutes(dataFrom, now - 30);
        clock.set(now);
        dm = std::make_unique<SkyloomDataManager>();
        dm->init(0);
        ExportPeriods::Range r;
        EXPECT_TRUE(ExportPeriods::populateQueryTimes(QString::fromLatin1(keyword), *dm, &r));
        ExportSpec s = spec({{1, "Temperature"}}, r.older, r.newer);
        s.period = step;
        return rowsOf(run(*dm, s));
    }
    std::unique_ptr<SkyloomDataManager> dm;
};

TEST_F(ExportPeriodsTest, LastMonthInJanuaryIsDecemberOfTheYearBefore)
{
    const QStringList r = rows("LASTMONTH", 60, local(2025, 1, 10, 12, 0, 30), local(2024, 11, 30, 22, 0));
    ASSERT_EQ(r.size(), 31 * 24);
    EXPECT_TRUE(r.first().startsWith("2024-12-01T00:01:00"));
    EXPECT_TRUE(r.last().startsWith("2024-12-31T23:01:00"));
}

TEST_F(ExportPeriodsTest, TodaySinceNineBeforeNineStartsYesterdayMorning)
{
    const QStringList r = rows("TODAYSINCE9", 60, local(2024, 6, 15, 8, 0, 30), local(2024, 6, 14));
    ASSERT_FALSE(r.isEmpty());
    EXPECT_TRUE(r.first().startsWith("2024-06-14T09:06:00")) << r.first().toStdString();
    EXPECT_TRUE(r.last().startsWith("2024-06-15T07:06:00")) << r.last().toStdString();
    EXPECT_EQ(r.size(), 23);
}

TEST_F(ExportPeriodsTest, DaylightSavingDaysInLondonHaveTheirOwnLength)
{
    // 31 March 2024 has 23 hours: the hour the clock skips has no row, also
    // where the store filled its minutes with a copy of 00:59.
    const QStringList spring = rows("YESTERDAY", 60, local(2024, 4, 1, 12, 0, 30), local(2024, 3, 30));
    ASSERT_EQ(spring.size(), 23) << spring.join('\n').toStdString();
    EXPECT_TRUE(spring[0].startsWith("2024-03-31T00:01:00"));
    EXPECT_TRUE(spring[1].startsWith("2024-03-31T02:01:00"));
    EXPECT_TRUE(spring.last().startsWith("2024-03-31T23:01:00"));
    const QStringList springMinutes = rows("YESTERDAY", 1, local(2024, 4, 1, 12, 0, 30), local(2024, 3, 30));
    EXPECT_EQ(springMinutes.size(), 23 * 60 - 4);
    EXPECT_FALSE(springMinutes.join('\n').contains("2024-03-31T01:"));

    // 27 October 2024: the month data file holds a minute of the local clock
    // once, so the hour the clock repeats is one hour of rows.
    const QStringList autumn = rows("YESTERDAY", 60, local(2024, 10, 28, 12, 0, 30), local(2024, 10, 26));
    ASSERT_EQ(autumn.size(), 24) << autumn.join('\n').toStdString();
    for (int h = 0; h < 24; ++h)
        EXPECT_TRUE(autumn[h].startsWith(QStringLiteral("2024-10-27T%1:01:00").arg(h, 2, 10, QChar('0'))));
}

// The store reads an older month's first minute at two indexes (the extra
// one before it too): a minute-by-minute export over a month's start gives
// every minute once, one minute apart.
TEST_F(ExportPeriodsTest, AMonthsFirstMinuteIsExportedOnce)
{
    writeMinutes(local(2024, 4, 30, 23, 0), local(2024, 6, 15, 10, 0));
    clock.set(local(2024, 6, 15, 10, 0, 30));
    dm = std::make_unique<SkyloomDataManager>();
    dm->init(0);
    ExportSpec s = spec({{1, "Temperature"}}, dm->getIndexFromDate(date(local(2024, 4, 30, 23, 50))),
                        dm->getIndexFromDate(date(local(2024, 5, 1, 0, 10))));
    s.period = 1;
    const QStringList r = rowsOf(run(*dm, s));
    ASSERT_EQ(r.size(), 20) << r.join('\n').toStdString();
    EXPECT_TRUE(r.first().startsWith("2024-04-30T23:50:00,")) << r.first().toStdString();
    EXPECT_EQ(r.filter("2024-05-01T00:00:00,").size(), 1);
    for (qsizetype i = 1; i < r.size(); ++i)
        EXPECT_EQ(QDateTime::fromString(r[i - 1].section(',', 0, 0), Qt::ISODate)
                      .secsTo(QDateTime::fromString(r[i].section(',', 0, 0), Qt::ISODate)),
                  60)
            << r[i].toStdString();
}

// The program was off from 19:41 to 20:12: the month file has no lines
// between, and the minutes the reader fills there with copies of 19:41 are
// no readings, so they have no rows.
TEST_F(ExportPeriodsTest, MinutesFilledAcrossAGapHaveNoRows)
{
    std::string text;
    for (double t = local(2024, 6, 15, 19, 1); t <= local(2024, 6, 15, 20, 31); t += 60) {
        if (t > local(2024, 6, 15, 19, 41) && t < local(2024, 6, 15, 20, 12))
            continue;
        const LocalTime::Parts p = LocalTime::split(t);
        text += line(p.day, p.hour, p.minute, standardFields(t), 4);
    }
    writeMonth(2024, 6, text);
    clock.set(local(2024, 6, 15, 20, 31, 30));
    dm = std::make_unique<SkyloomDataManager>();
    dm->init(0);
    const ExportSpec s = spec({{1, "Temperature"}}, dm->getIndexFromDate(date(local(2024, 6, 15, 19, 1))),
                              dm->getIndexFromDate(date(local(2024, 6, 15, 20, 31))));
    QStringList times;
    for (const QString& r : rowsOf(run(*dm, s)))
        times << r.section(u'T', 1, 1).left(5);
    EXPECT_EQ(times, (QStringList{"19:01", "19:11", "19:21", "19:31", "19:41", "20:21"}));
}

// The store holds 30 April from 22:30, nothing of May (no file), and 1 June
// from 00:00 to 01:30, whose minutes after that are filled copies up to now.
// An hour whose minute at the step was never stored has no hourly row; an
// hour the store holds has one, also where it holds filled copies.
TEST_F(ExportPeriodsTest, AnHourWhoseMinuteWasNeverStoredHasNoHourlyRow)
{
    writeMinutes(local(2024, 4, 30, 22, 30), local(2024, 4, 30, 23, 59));
    std::string june;
    for (double t = local(2024, 6, 1); t <= local(2024, 6, 1, 1, 30); t += 60)
        june += lineAt(t, standardFields(t));
    june += lineAt(local(2024, 6, 15, 10, 0), standardFields(local(2024, 6, 15, 10, 0)));
    writeMonth(2024, 6, june);
    clock.set(local(2024, 6, 15, 10, 0, 30));
    dm = std::make_unique<SkyloomDataManager>();
    dm->init(0);
    ExportSpec s = spec({{1, "Temperature"}}, dm->getIndexFromDate(date(local(2024, 4, 30, 20, 0))),
                        dm->getIndexFromDate(date(local(2024, 6, 1, 3, 0))));
    s.raw = false;
    QStringList hours;
    for (const QString& r : rowsOf(run(*dm, s)))
        hours << r.section(',', 0, 0);
    EXPECT_EQ(hours.join(' ').toStdString(), "2024-04-30T23 2024-06-01T00 2024-06-01T01 2024-06-01T02");
}

// The month file as the program leaves it: an archive read every 5 minutes
// (08:00-08:55), then its own samples every 2 minutes on even minutes
// (10:00-10:58), a stop, samples again from 11:30 to 11:58, a 15-minute
// logger's records filling a gap (12:15-12:45) and samples from 13:01. The
// minutes between are filled copies when the month is read. Each step's row
// is the newest reading at or before it within the sampling period of that
// reading (the minutes since the reading before it, or for the first after a
// stop until the one after it: 2, or the 5 and 15 the archive's and the
// logger's readings lie apart), under that reading's minute and with its
// values; a step after a stop has none, nor has one whose reading lies
// before the period's start, and no reading comes twice. A reading exactly 15
// minutes before a step still stands for it.
TEST_F(ExportPeriodsTest, EachStepHasTheRowOfTheReadingItStandsFor)
{
    std::string text;
    auto add = [&](int hour, int from, int to, int every) {
        for (int m = from; m <= to; m += every) {
            const double t = local(2024, 6, 15, hour, m);
            text += lineAt(t, standardFields(t));
        }
    };
    add(8, 0, 55, 5);
    add(10, 0, 58, 2);
    add(11, 30, 58, 2);
    add(12, 15, 45, 15);
    add(13, 1, 3, 2);
    writeMonth(2024, 6, text);
    clock.set(local(2024, 6, 15, 13, 3, 30));
    dm = std::make_unique<SkyloomDataManager>();
    dm->init(0);
    const struct
    {
        int step;
        int fromHour, fromMinute, toHour, toMinute;
        const char* rows;  // the readings' minutes, as HH:mm
    } cases[] = {
        {10, 10, 1, 12, 0, "10:10 10:20 10:30 10:40 10:50 11:30 11:40 11:50"},
        {5, 10, 31, 11, 45, "10:36 10:40 10:46 10:50 10:56 11:30 11:36 11:40"},
        {5, 10, 53, 11, 5, "10:58"},
        {1, 10, 53, 11, 3, "10:54 10:56 10:58"},
        {10, 8, 8, 9, 0, "08:15 08:25 08:35 08:45 08:55"},
        {10, 8, 59, 9, 30, ""},
        {14, 12, 14, 13, 4, "12:15 12:30 12:45"},
        {16, 12, 44, 13, 3, "12:45"},
    };
    for (const auto& c : cases) {
        ExportSpec s =
            spec({{1, "Temperature"}}, dm->getIndexFromDate(date(local(2024, 6, 15, c.fromHour, c.fromMinute))),
                 dm->getIndexFromDate(date(local(2024, 6, 15, c.toHour, c.toMinute))));
        s.period = c.step;
        QStringList times;
        for (const QString& r : rowsOf(run(*dm, s))) {
            const QDateTime at = QDateTime::fromString(r.section(',', 0, 0), Qt::ISODate);
            times << at.toString("HH:mm");
            // The temperature the reading of that minute holds.
            const QString fields = QString::fromStdString(standardFields(double(at.toSecsSinceEpoch())));
            EXPECT_EQ(r.section(',', -2, -2), fields.section(' ', 0, 0).mid(2)) << r.toStdString();
        }
        EXPECT_EQ(times.join(' ').toStdString(), c.rows)
            << "step " << c.step << " from " << c.fromHour << ":" << c.fromMinute;
    }
}

// A station without a rain gauge for most of 14 June (its counter read from
// 06:00 to 07:59 only): an hour without a reading of the counter has no rain
// figure, never 0.00, and a period without any has no rain column.
TEST_F(ExportPeriodsTest, AnHourWithoutARainReadingHasNoRainFigure)
{
    writeMinutes(local(2024, 6, 14), local(2024, 6, 15, 10, 0), [](double t) {
        const int hour = LocalTime::split(t).hour;
        return std::string(hour == 6 || hour == 7 ? "T:10.0 P:100.50 " : "T:10.0 ");
    });
    clock.set(local(2024, 6, 15, 10, 0, 30));
    dm = std::make_unique<SkyloomDataManager>();
    dm->init(0);
    auto hourly = [&](int fromHour, int toHour) {
        ExportSpec s =
            spec({{1, "Temperature"}, {11, "Rain Total"}}, dm->getIndexFromDate(date(local(2024, 6, 14, fromHour, 0))),
                 dm->getIndexFromDate(date(local(2024, 6, 14, toHour, 0))));
        s.raw = false;
        QString header;
        const QStringList rows = rowsOf(run(*dm, s), &header);
        return header + "\n" + rows.join('\n');
    };
    EXPECT_EQ(hourly(5, 9).toStdString(),
              "Date, Temperature (°C) (Max.), Temperature (°C) (Min.), Temperature (°C) (Av.), "
              "Rain Total (mm) (This hour), \n"
              "2024-06-14T05, 10.0, 10.0, 10.0,-,\n"
              "2024-06-14T06, 10.0, 10.0, 10.0,0.00,\n"
              "2024-06-14T07, 10.0, 10.0, 10.0,0.00,\n"
              "2024-06-14T08, 10.0, 10.0, 10.0,-,");
    EXPECT_EQ(hourly(10, 12).toStdString(),
              "Date, Temperature (°C) (Max.), Temperature (°C) (Min.), Temperature (°C) (Av.), \n"
              "2024-06-14T10, 10.0, 10.0, 10.0,\n"
              "2024-06-14T11, 10.0, 10.0, 10.0,");
}

// The keywords' local days in London, in zones far from UTC either way, and
// with no TZ at all (the system's zone).
class ExportPeriodsInZones : public ExportPeriodsTest, public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ExportPeriodsTest::SetUp();
        TestEnvironment::restoreTimeZone(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Zones, ExportPeriodsInZones,
                         testing::Values("Europe/London", "Pacific/Kiritimati", "Pacific/Pago_Pago", ""));

TEST_P(ExportPeriodsInZones, KeywordsOfTheCurrentMonth)
{
    // Saturday 15 June 2024, 10:00:30; weeks begin on Sunday.
    writeMinutes(local(2024, 6, 1), local(2024, 6, 15, 10, 0));
    clock.set(local(2024, 6, 15, 10, 0, 30));
    dm = std::make_unique<SkyloomDataManager>();
    dm->init(0);
    struct Case
    {
        const char* keyword;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"TODAY", "2024-06-15T00:01:00", "2024-06-15T10:00:00"},
        {"TODAYSINCE9", "2024-06-15T09:06:00", "2024-06-15T10:00:00"},
        {"SINCE9AM", "2024-06-15T09:06:00", "2024-06-15T10:00:00"},
        {"YESTERDAY", "2024-06-14T00:01:00", "2024-06-14T23:57:00"},
        {"THISWEEK", "2024-06-09T00:01:00", "2024-06-15T10:00:00"},
        {"LASTWEEK", "2024-06-02T00:03:00", "2024-06-08T23:57:00"},
        {"THISMONTH", "2024-06-01T00:01:00", "2024-06-15T10:00:00"},
    };
    for (const Case& c : cases) {
        ExportPeriods::Range r;
        ASSERT_TRUE(ExportPeriods::populateQueryTimes(c.keyword, *dm, &r)) << c.keyword;
        EXPECT_EQ(dm->getDateFromIndex(r.older).toLocalTime().toString(Qt::ISODate), c.start) << c.keyword;
        EXPECT_EQ(dm->getDateFromIndex(r.newer).toLocalTime().toString(Qt::ISODate), c.end) << c.keyword;
    }
    ExportPeriods::Range r{7, 3};
    EXPECT_FALSE(ExportPeriods::populateQueryTimes("NEXTWEEK", *dm, &r));
    EXPECT_EQ(r.older, 7);
    // All time: from the first stored minute, beyond the oldest usable index.
    ASSERT_TRUE(ExportPeriods::populateQueryTimes("ALLTIME", *dm, &r));
    EXPECT_EQ(r.older, dm->firstStoredIndex());
    EXPECT_GT(r.older, dm->getOldestIndex());
    EXPECT_EQ(r.newer, 0);
}
