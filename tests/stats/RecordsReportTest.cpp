// The records, year-over-year and month overview reports: their text against
// golden files, key figures worked out from the fixture's own minutes, and
// stores without data.
#include "StatsFixture.h"
#include "RecordTestSupport.h"

#include "TestPaths.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "stats/StatsReportText.h"

#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

namespace {

using namespace StatsFixture;

// Compares with tests/fixtures/stats_records/<name>; SKYLOOM_UPDATE_GOLDEN=1
// rewrites the file instead.
void expectGolden(const QString& text, const char* name)
{
    const QString path = QStringLiteral(SKYLOOM_TEST_FIXTURES "/stats_records/") + QString::fromLatin1(name);
    // In this mode nothing is compared, so a rewritten file has to be read through before it is
    // kept.
    if (qEnvironmentVariableIntValue("SKYLOOM_UPDATE_GOLDEN") == 1) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return;
    }
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(text.toStdString(), QString::fromUtf8(f.readAll()).toStdString()) << name;
}

// No report text ever shows the statistics' internal markers.
void expectNoMarkers(const QString& text)
{
    // These are plain substring searches that ignore case, so a report label containing "inf" or
    // "nan" would fail here as well.
    for (const char* marker : {"-10000", "10000.0", "-1000000", "nan", "inf"})
        EXPECT_FALSE(text.contains(QLatin1String(marker), Qt::CaseInsensitive)) << marker << "\n"
                                                                                << text.toStdString();
}

// Each helper writes its report into a fresh plain StatsReportText and returns the text, so two
// calls do not run together.
class RecordsReportTest : public StatsTest
{
protected:
    void SetUp() override
    {
        StatsTest::SetUp();
        // Off for the golden texts; the test of the optional sections turns it on itself.
        Defaults::sharedInstance().setBool(false, QStringLiteral("degreeDaysShowOnStatsCB"));
    }
    QString records()
    {
        StatsReportText out = StatsReportText::plain();
        manager.showRecords(0, out);
        return out.plainText();
    }
    QString yearOverYear(bool forNOAA = false)
    {
        StatsReportText out = StatsReportText::plain();
        manager.doYearOverYearStatsString(out, forNOAA);
        return out.plainText();
    }
};

TEST_F(RecordsReportTest, RecordsReportMatchesGoldenAndTheMinutes)
{
    const QString text = records();
    expectGolden(text, "records.txt");
    expectNoMarkers(text);

    // The all-time high and its day, found here from the minutes themselves.
    float high = -1000;
    QDate highDay;
    for (const auto& [key, month] : months())
        for (int64_t i = 0; i < month.number_of_samples; ++i) {
            const SampleSlot& s = month.sampleArray[size_t(i)];
            // Only minutes with validation 4 count as readings. The strict comparison keeps the
            // first of equal highs, and so the earliest day.
            if (s.validation == 4 && s.value(SampleKey::Temperature, 0) > high) {
                high = s.value(SampleKey::Temperature, 0);
                // The key is year * 100 + month, so 202510 is October 2025. Minute i falls on day
                // i / 1440 counted from 0: minute 1440 is the first of the 2nd.
                highDay = QDate(key / 100, key % 100, 1).addDays(i / 1440);
            }
        }
    const QString line = QStringLiteral("Highest recorded temperature: %1 %2 on %3")
                             .arg(QString::number(double(high), 'f', 1), manager.temp_units_string,
                                  manager.date_formatter.format(QDateTime(highDay, QTime(12, 0))));
    EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();

    // The window form is rich text in the report font, with the same words
    // as the plain text of the same (locale) number form.
    QTextDocument document;
    StatsReportText local(nullptr, StatsReportText::Numbers::Local);
    {
        StatsReportText out(&document);
        manager.showRecords(0, out);
        // The same report again without a document but with local numbers. The plain() form would
        // not do here, as its number form may differ from the window's.
        manager.showRecords(0, local);
    }
    EXPECT_EQ(document.toPlainText().toStdString(), local.plainText().toStdString());
    QTextCursor end(&document);
    // At the end of the document the cursor gives the format of the last text written, so this
    // checks the font there.
    end.movePosition(QTextCursor::End);
    EXPECT_EQ(end.charFormat().font().family(), manager.reportFont().family());
}

TEST_F(RecordsReportTest, YearByMonthTablesMatchGoldenAndTheMinutes)
{
    const QString text = yearOverYear();
    expectGolden(text, "year_over_year.txt");
    expectNoMarkers(text);

    // The highest temperature of each stored month, worked out from the
    // minutes, and the 2025 annual cell: their mean.
    const QString table = manager.getRecordsString(0, 1, 1, 0);
    double sum = 0;
    // The months of 2025 that the fixture holds. Row 1 of the arrays is 2025, row 0 is 2026, and
    // months count from 0, so October is [1][9].
    for (int month : {10, 11, 12}) {
        float high = -1000;
        const MonthData& m = months().at(2025 * 100 + month);
        for (const SampleSlot& s : m.sampleArray)
            if (s.validation == 4)
                high = std::max(high, s.value(SampleKey::Temperature, 0));
        // The hourly statistics file keeps three decimals.
        EXPECT_NEAR(manager.monthly_average[1][month - 1], high, 1e-3) << month;
        sum += high;
    }
    // The annual figure is divided by the three months with data, not by twelve.
    EXPECT_NEAR(manager.year_total_for_average[1], sum / 3, 1e-3);
    const QStringList lines = table.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    // After the year come cells nine characters wide; January and February 2025 hold no data and
    // show a dash. The mean stands in the last cell, padded to the same width.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2025  -        -        "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QString::number(sum / 3, 'f', 2).leftJustified(9))) << lines[2].toStdString();

    // The average temperature table leaves each month's mean as its norm.
    manager.getRecordsString(0, 1, 3, 0);
    // The argument counts months from 0. November exists only in 2025 and so comes from row 1,
    // while January comes from row 0, the 2026 row.
    EXPECT_DOUBLE_EQ(manager.getMonthlyAvTemperature(10), manager.monthly_average[1][10]);
    EXPECT_DOUBLE_EQ(manager.getMonthlyAvTemperature(0), manager.monthly_average[0][0]);
}

TEST_F(RecordsReportTest, RainTotalTakesTheAnnualOffsetInTheCurrentYearOnly)
{
    Defaults::sharedInstance().setDouble(120, QStringLiteral("rainAnnualOffset"));
    // Cleared just before the table is built, as the offset has to be added during this very call.
    manager.done_first_year_offset = false;
    manager.getRecordsString(0, 7, 4, 0);
    double months2026 = 0, months2025 = 0;
    for (int m = 0; m < 12; ++m) {
        // A month without data holds a marker number, which would ruin the sum if it were added.
        if (!StatsReportText::isAbsent(manager.monthly_average[0][m]))
            months2026 += manager.monthly_average[0][m];
        if (!StatsReportText::isAbsent(manager.monthly_average[1][m]))
            months2025 += manager.monthly_average[1][m];
    }
    // With an offset of 120, the 2026 total is the sum of its months plus 120; 2025 stays the bare
    // sum.
    EXPECT_NEAR(manager.year_total_for_average[0], months2026 + 120, 1e-9);
    EXPECT_NEAR(manager.year_total_for_average[1], months2025, 1e-9);
    // The settings object is shared, so the offset is taken back for whatever runs next.
    Defaults::sharedInstance().setDouble(0, QStringLiteral("rainAnnualOffset"));
}

TEST_F(RecordsReportTest, ReportsOverEmptyAndOneSampleStoresShowNoMarkers)
{
    struct Case
    {
        const char* name;
        int samples;
    };
    for (const Case c : {Case{"empty", 0}, Case{"one sample", 1}}) {
        SCOPED_TRACE(c.name);
        // The fixture's own months are removed first, otherwise the new store would find them.
        QDir(Paths::dataFolder()).removeRecursively();
        // The same time as first and last writes exactly one minute; without this call the folder
        // stays empty.
        if (c.samples)
            RecordData::write(at(2026, 1, 1, 10, 0), at(2026, 1, 1, 10, 0));
        // The cache is dropped before the store it was made over is replaced, and is made again
        // once the new store is open.
        cache.reset();
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        makeCache();
        const QString text = records() + yearOverYear();
        expectNoMarkers(text);
        StatsReportText overview = StatsReportText::plain();
        // One January alone has no earlier year to be compared with, so both cases give the same
        // sentence.
        manager.doMonthOverview(overview, at(2026, 1, 1));
        EXPECT_EQ(overview.plainText(),
                  QStringLiteral("Not enough data to analyse - this tag needs at least three years of data."));
        if (!c.samples)
            expectGolden(records(), "records_empty.txt");
    }
}

// Two Marches: 2024 whole, 2025 up to the 20th; 3 mm of rain in the first,
// 5 mm so far in the second.
class MonthOverviewTest : public RecordStoreTest
{
};

TEST_F(MonthOverviewTest, ComparesTheMonthWithEarlierYears)
{
    using RecordData::local;
    // The counter stands at 50 in every other minute, so these single minutes amount to 53 - 50 =
    // 3 mm and 55 - 50 = 5 mm.
    const std::vector<RecordData::Spike> rain{{local(2024, 3, 10, 8, 0), SampleKey::TotalRain, 53},
                                              {local(2025, 3, 12, 8, 0), SampleKey::TotalRain, 55}};
    auto twoSpells = [](const QDateTime& gapFrom, const QDateTime& gapTo) {
        // Captured by value, because the returned function is used after the parameters of
        // twoSpells are gone. The minutes at both edges of the gap are kept.
        return [=](double t) { return t <= double(gapFrom.toSecsSinceEpoch()) || t >= double(gapTo.toSecsSinceEpoch()); };
    };
    setNow(local(2025, 3, 20, 12, 0));
    // The stored spells run from 25 February to 5 April 2024 and from 25 February 2025 to now, so
    // March 2024 is whole and has stored days on either side.
    RecordData::write(local(2024, 2, 25), local(2025, 3, 20, 12, 0), rain,
                      twoSpells(local(2024, 4, 5), local(2025, 2, 25)));
    open(local(2025, 3, 20, 12, 0));

    StatsReportText thisMonth = StatsReportText::plain();
    manager->doMonthOverview(thisMonth, local(2025, 3, 20, 12, 0));
    StatsReportText lastMonth = StatsReportText::plain();
    // A date in February, while the clock stands in March, asks for a month that is already over.
    // Both texts go into one golden file with a line of dashes between them.
    manager->doMonthOverview(lastMonth, local(2025, 2, 15, 12, 0));
    expectGolden(thisMonth.plainText() + QStringLiteral("\n--\n") + lastMonth.plainText(), "month_overview.txt");
    // There is only one earlier March, so the average is simply its 3.0.
    EXPECT_TRUE(thisMonth.plainText().contains(QStringLiteral("Wetter than average (5.0 mm versus an average total of 3.0)")))
        << thisMonth.plainText().toStdString();
    // In the statistics window the header stands on a line of its own.
    StatsReportText window = StatsReportText::plain();
    manager->getStatsString(window, 7);
    EXPECT_TRUE(window.plainText().contains(QStringLiteral("\n\nMarch so far has been")))
        << window.plainText().toStdString();

    // A store that begins after March 2024 has no earlier March to compare with.
    QDir(Paths::dataFolder()).removeRecursively();
    setNow(local(2025, 3, 10, 12, 0));
    // Neither rain minute is written this time: 10 March 2024 lies before the first minute and 12
    // March 2025 after the last. write() leaves out what is not between the two.
    RecordData::write(local(2024, 4, 1), local(2025, 3, 10, 12, 0), rain,
                      twoSpells(local(2024, 4, 5), local(2025, 2, 25)));
    open(local(2025, 3, 10, 12, 0));
    StatsReportText none = StatsReportText::plain();
    manager->doMonthOverview(none, local(2025, 3, 10, 12, 0));
    EXPECT_EQ(none.plainText(),
              QStringLiteral("Not enough data to analyse - this tag needs at least three years of data."));
}

// Three Marches, the station off in the middle one: a month without a reading
// of what a total is made of has no total (not 0), and the average of the
// same month over earlier years leaves that year out rather than counting it
// as a dry, calm and dark month.
TEST_F(MonthOverviewTest, AMonthWithoutReadingsHasNoTotalAndLeavesTheEarlierYearsAverage)
{
    using RecordData::local;
    const std::vector<RecordData::Spike> rain{{local(2023, 3, 10, 8, 0), SampleKey::TotalRain, 53},
                                              {local(2025, 3, 12, 8, 0), SampleKey::TotalRain, 55}};
    setNow(local(2025, 3, 20, 12, 0));
    // Files are still written for the months in between, though without minutes, so the store
    // reaches back to 2023.
    RecordData::write(local(2023, 3, 1), local(2025, 3, 20, 12, 0), rain, [](double t) {
        const QDate d = QDateTime::fromSecsSinceEpoch(qint64(t)).toLocalTime().date();
        return d.month() == 3 && d.year() != 2024;
    });
    open(local(2025, 3, 20, 12, 0));

    const struct
    {
        const char* quantity;
        int item;
    } totals[] = {{"rain", 8}, {"wind run", 13}, {"sunshine", 50}};
    for (const auto& c : totals) {
        SCOPED_TRACE(c.quantity);
        // They start at 0, so the marker expected for March 2024 can only come from the call
        // itself; a result left untouched would read as a dry month.
        double march2023 = 0, march2024 = 0, earlierYears = 0;
        // The day within the month does not matter here, the 15th merely names it.
        manager->findAverageMonthlyTotalItemRecordForMonthForThisMonth(&march2023, c.item, local(2023, 3, 15, 12));
        manager->findAverageMonthlyTotalItemRecordForMonthForThisMonth(&march2024, c.item, local(2024, 3, 15, 12));
        manager->findAverageMonthlyTotalItemRecordForMonth(&earlierYears, c.item, local(2025, 3, 15, 12));
        // Checked first, because the average below is measured against this total.
        ASSERT_NE(march2023, StatsValue::kMissing);
        EXPECT_GT(march2023, 0);
        EXPECT_EQ(march2024, StatsValue::kMissing);
        // Counting the silent 2024 as zero would halve the result: for rain (3 + 0) / 2 = 1.5
        // instead of 3.
        EXPECT_NEAR(earlierYears, march2023, 1e-6);
    }
}

} // namespace

namespace {

TEST_F(RecordsReportTest, YearOverYearShowsTheSectionsTheStationHas)
{
    struct Case
    {
        bool solar, uv, snow, degreeDays;
        qint64 stationCode;
        QStringList shown, hidden;
    };
    // The middle case has the solar channel but a station code of 1000, for which sunshine hours
    // appear and solar radiation does not. The last one has the same channel with code 0 and shows
    // both.
    const Case cases[] = {
        {false, false, false, false, 0, {},
         {QStringLiteral("Solar"), QStringLiteral("Sunshine"), QStringLiteral("U.V."), QStringLiteral("Snow"),
          QStringLiteral("Degree Days"), QStringLiteral("Windy days")}},
        {true, false, false, false, 1000, {QStringLiteral("Sunshine hours (Total)")},
         {QStringLiteral("Solar Radiation")}},
        {true, true, true, true, 0,
         {QStringLiteral("Heating Degree Days"), QStringLiteral("Cooling Degree Days"),
          QStringLiteral("Solar Radiation(W/m^2) (Maximum)"), QStringLiteral("Sunshine hours (Total)"),
          QStringLiteral("U.V. Index (Average)"), QStringLiteral("Snow(mm) (Total)"), QStringLiteral("Snow Days"),
          QStringLiteral("Windy days"), QStringLiteral("Wet days")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.join(',').toStdString());
        Defaults::sharedInstance().setBool(c.degreeDays, QStringLiteral("degreeDaysShowOnStatsCB"));
        // The lists live as long as the fixture, so the entries of the previous case are removed
        // one by one from the front.
        while (snow.count())
            snow.deleteRule(0);
        while (dayTypes.count())
            dayTypes.deleteRule(0);
        if (c.snow)
            snow.ruleFinishedBeingEdited(SnowEditList::makeEntry(at(2025, 12, 10), 30), -1);
        if (c.degreeDays) {
            // The list is empty at this point, so both rules are added, in the order in which they
            // must later appear.
            dayTypes.ruleFinishedBeingEdited(DayTypeList::makeRule(-101, 0, 100, QStringLiteral("Windy days")), -1);
            dayTypes.ruleFinishedBeingEdited(DayTypeList::makeRule(-100, 0, 1, QStringLiteral("Wet days")), -1);
        }
        // Starting from the manager's present context keeps its other parts; only the snow list
        // and the host are set anew before init.
        StatsManagerContext context = manager.context();
        context.snow = &snow;
        // The channels of the last case go first. Channel 23 brings the solar sections and 24 the
        // U.V. ones.
        host.channels.clear();
        if (c.solar)
            host.channels.insert(23);
        if (c.uv)
            host.channels.insert(24);
        host.stationCode = c.stationCode;
        context.host = &host;
        manager.init(context);
        const QString text = yearOverYear();
        for (const QString& s : c.shown)
            EXPECT_TRUE(text.contains(s)) << s.toStdString();
        for (const QString& s : c.hidden)
            EXPECT_FALSE(text.contains(s)) << s.toStdString();
        // Day types come last, in list order.
        if (c.degreeDays) {
            // indexOf gives -1 for a missing text, which would pass as "earlier"; the loop above
            // has already made sure that all three are there.
            EXPECT_LT(text.indexOf(QStringLiteral("U.V. Index (Average)")), text.indexOf(QStringLiteral("Windy days")));
            EXPECT_LT(text.indexOf(QStringLiteral("Windy days")), text.indexOf(QStringLiteral("Wet days")));
        }
        expectNoMarkers(text);
    }
    // Shared settings again: degree days are switched off once the last case is done.
    Defaults::sharedInstance().setBool(false, QStringLiteral("degreeDaysShowOnStatsCB"));
}

} // namespace
