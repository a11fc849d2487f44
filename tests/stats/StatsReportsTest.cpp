// The daily, recent and monthly reports on the generated fixture: each text
// against its golden file, and the key figures worked out here from the
// fixture's minutes.
#include "StatsFixture.h"

#include "platform/Strings.h"
#include "stats/StatsReportText.h"
#include "TestPaths.h"
#include "support/Screenshots.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace StatsFixture;
using Numbers = StatsReportText::Numbers;

// Compares a report with tests/fixtures/stats_reports/<name>.txt; with
// SKYLOOM_UPDATE_GOLDEN set the file is written instead.
void expectGolden(const QString& text, const QString& name)
{
    // The update branch writes the file and returns without comparing, so such a run proves
    // nothing about the text. An ASSERT in here leaves just this helper: the calling test goes on
    // with its other checks.
    const QString path = QStringLiteral(SKYLOOM_TEST_FIXTURES "/stats_reports/") + name + QStringLiteral(".txt");
    if (qEnvironmentVariableIsSet("SKYLOOM_UPDATE_GOLDEN")) {
        QSaveFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed
        // write leaves the old golden file in place.
        ASSERT_TRUE(out.commit());
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    // Both sides are compared as UTF-8 std::string, which lets the test framework print a readable
    // difference for a long report.
    EXPECT_EQ(text.toStdString(), QString::fromUtf8(in.readAll()).toStdString()) << name.toStdString();
}

// The cells of the line that starts with `label` (the label is cell 0).
QStringList cellsOf(const QString& text, const QString& label)
{
    // The first matching line wins. Labels of numbered rows therefore end in a tab: "2\t" finds
    // row 2, where "2" alone could also find row 20.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(label))
            return line.split(QLatin1Char('\t'));
    // An unknown label gives an empty list, so a caller that uses at() on the result relies on the
    // line being there.
    return {};
}

double cell(const QString& text, const QString& label, int i)
{
    const QStringList cells = cellsOf(text, label);
    if (i >= cells.size())
        return std::nan("");
    bool ok = false;
    const double v = cells.at(i).toDouble(&ok);
    return ok ? v : std::nan("");
}

// The highest and lowest outside temperature of a span of minutes.
struct Figures
{
    // The start values lie far outside any temperature, so the first reading replaces both. A span
    // without a reading keeps them, and callers must not average or print them in that case.
    double max = -1e9, min = 1e9;
    double sum = 0;
    int readings = 0;
    bool any = false;
};
// Works out the expected figures straight from the fixture's minutes, independently of the store
// and the statistics cache. The caller must keep count within the array that minutes points into.
Figures temperatureOf(const SampleSlot* minutes, int count)
{
    Figures f;
    for (int i = 0; i < count; ++i) {
        // Just slots with validation 4 count as readings; the others would bring in values that
        // the reports are expected to leave out.
        if (minutes[i].validation != 4)
            continue;
        const double t = minutes[i].value(SampleKey::Temperature, 0);
        f.max = std::max(f.max, t);
        f.min = std::min(f.min, t);
        f.sum += t;
        ++f.readings;
        f.any = true;
    }
    return f;
}

// Rain of a month from the fixture's rain events.
double rainOf(int year, int month)
{
    // Adds up the events themselves rather than the stored minutes, so rain edits made in a test
    // are not included and the caller adds their difference.
    double mm = 0;
    for (const RainEvent& r : kRain)
        if (r.year == year && r.month == month)
            mm += r.mm;
    return mm;
}

// Wind run (km) of a month: speed / 60 a minute.
double windRunOf(int year, int month)
{
    // A speed per hour held for one minute covers a sixtieth of it: 30 km/h adds 0.5 km. Months
    // are keyed as year * 100 + month, so November 2025 is 202511.
    double km = 0;
    for (const SampleSlot& s : months().at(year * 100 + month).sampleArray)
        if (s.validation == 4)
            km += s.value(SampleKey::Windspeed, 0) / 60.0;
    return km;
}

// The value after `label` in a line of the recent report ("24hrs: -6.5").
double recentValue(const QString& text, const QString& heading, const QString& line, const QString& label)
{
    // The same line names occur in several sections, so the search narrows in three steps: the
    // section heading, the first such line after it, then the label from there on. The value is
    // the next run of characters without a blank.
    const qsizetype at = text.indexOf(heading);
    const qsizetype from = text.indexOf(line, at);
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral("\\s*(\\S+)"));
    const auto m = re.match(text, from);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

// A report must never show a marker, a not-a-number or an infinity.
void expectNoMarkers(const QString& text)
{
    // Five digits in a row stand for a marker such as -10000 or -17968. This works as long as real
    // figures in the reports stay below 10000 and dates keep their digits apart.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d{5}")))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("nan"), Qt::CaseInsensitive)) << text.toStdString();
    // The search ignores case and word limits, so a report text with a word containing "inf" or
    // "nan" would fail here too.
    EXPECT_FALSE(text.contains(QLatin1String("inf"), Qt::CaseInsensitive)) << text.toStdString();
}

// Runs the reports on the generated fixture. The base class supplies the store, the cache and the
// clock; this class connects them to the manager and offers report() to get the plain text of any
// one builder.
class StatsReportsTest : public StatsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because useContext() passes on the store it finds at that
        // moment.
        StatsTest::SetUp();
        useContext();
    }
    // The context holds plain pointers into this fixture, so it has to be built again whenever the
    // store is replaced, as restartAt() does.
    void useContext()
    {
        host.cacheOf = &cache;
        host.solar = true;
        StatsManagerContext c;
        c.store = store.get();
        c.dayTypes = &dayTypes;
        c.snow = &snow;
        c.host = &host;
        manager.init(c);
    }
    // Moves "now" and reopens the store and the cache as a restart would.
    void restartAt(double now)
    {
        // The order matters: the cache goes before the store, the clock moves while neither
        // exists, and the new store then starts at the new time. The manager is connected last,
        // because until then it still points to the old store.
        cache.reset();
        store.reset();
        clock.set(now);
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        makeCache();
        useContext();
    }
    QString report(const std::function<void(StatsReportText&)>& build)
    {
        StatsReportText out = StatsReportText::plain();
        build(out);
        return out.plainText();
    }
};

} // namespace

// Checks the whole text against the golden file, then a few figures against the minutes, so that a
// golden file written from a wrong report does not pass unnoticed.
TEST_F(StatsReportsTest, DailyReportMatchesItsGoldenTextAndTheMinutes)
{
    const QString text = report([&](StatsReportText& t) { manager.doDayString3(t); });
    expectGolden(text, QStringLiteral("daily"));
    expectNoMarkers(text);
    // 1 January up to 10:00: the hours' highs and lows from the minutes.
    const SampleSlot* minutes = day(2026, 1, 1);
    // The expected average is the mean of the hourly highs, not of all readings, so the highs are
    // summed hour by hour.
    double highest = -1e9, lowest = 1e9, sumOfHighs = 0;
    int hours = 0;
    for (int h = 0; h * 60 < kJanuaryMinutes; ++h) {
        // The last hour is cut short: 10:00 is minute 600 of the 601 stored, so hour 10 has
        // min(60, 601 - 600) = 1 minute and still counts as a full hour in the mean.
        const Figures f = temperatureOf(minutes + h * 60, std::min(60, kJanuaryMinutes - h * 60));
        highest = std::max(highest, f.max);
        lowest = std::min(lowest, f.min);
        sumOfHighs += f.max;
        ++hours;
    }
    EXPECT_EQ(hours, 11);
    // The report prints one decimal, which may be off by 0.05 from the exact figure; the extra
    // 0.001 absorbs floating-point error. The other checks with 0.051 follow the same rule.
    EXPECT_NEAR(cell(text, QStringLiteral("Daily High"), 1), highest, 0.051);
    EXPECT_NEAR(cell(text, QStringLiteral("Daily Low"), 2), lowest, 0.051);
    EXPECT_NEAR(cell(text, QStringLiteral("Daily Average"), 1), sumOfHighs / hours, 0.051);
}

TEST_F(StatsReportsTest, RecentReportMatchesItsGoldenTextAndTheMinutes)
{
    const QString text = report([&](StatsReportText& t) { manager.doStatsString(0, t); });
    expectGolden(text, QStringLiteral("recent"));
    expectNoMarkers(text);
    // The last 24 hours: 31 December 10:01 to now; today: since midnight.
    const Figures lastDay = [] {
        // Starts at minute 601 (10:01) and takes 839 minutes, up to midnight. With the 601 minutes
        // of 1 January that makes 1440. Just max and min are merged below; sum and readings still
        // cover 31 December alone.
        Figures a = temperatureOf(day(2025, 12, 31) + 10 * 60 + 1, 14 * 60 - 1);
        const Figures b = temperatureOf(day(2026, 1, 1), kJanuaryMinutes);
        a.max = std::max(a.max, b.max);
        a.min = std::min(a.min, b.min);
        return a;
    }();
    const Figures today = temperatureOf(day(2026, 1, 1), kJanuaryMinutes);
    const QString heading = QStringLiteral("Temperature (");
    EXPECT_NEAR(recentValue(text, heading, QStringLiteral("Minimum:"), QStringLiteral("24hrs:")), lastDay.min, 0.051);
    // Their average: the mean of the means of their hours, the part of the
    // hour of 31 December 10:00 from 10:01 on one of them.
    {
        // The 59 minutes from 10:01 form the first span, followed by 13 full hours of 31 December
        // and 11 hours of 1 January: 25 spans in all, since the 10:00 hour is touched on both
        // days.
        std::vector<Figures> spans{temperatureOf(day(2025, 12, 31) + 10 * 60 + 1, 59)};
        for (int h = 11; h < 24; ++h)
            spans.push_back(temperatureOf(day(2025, 12, 31) + h * 60, 60));
        for (int h = 0; h * 60 < kJanuaryMinutes; ++h)
            spans.push_back(temperatureOf(day(2026, 1, 1) + h * 60, std::min(60, kJanuaryMinutes - h * 60)));
        double sum = 0;
        int counted = 0;
        for (const Figures& f : spans)
            if (f.readings) {
                // Each span weighs the same, so the single minute of 10:00 today counts as much as
                // a full hour. Spans without a reading are left out, which also avoids dividing by
                // zero.
                sum += f.sum / f.readings;
                ++counted;
            }
        ASSERT_GT(counted, 0);
        EXPECT_NEAR(recentValue(text, heading, QStringLiteral("Average:"), QStringLiteral("24hrs:")), sum / counted,
                    0.051);
    }
    EXPECT_NEAR(recentValue(text, heading, QStringLiteral("Maximum:"), QStringLiteral("Today:")), today.max, 0.051);
    // Today's average: the mean of its readings, the one of 10:00 weighing
    // no more than any other.
    EXPECT_NEAR(recentValue(text, heading, QStringLiteral("Average:"), QStringLiteral("Today:")),
                today.sum / today.readings, 0.051);
    // The rain of the period is 0.6 exactly as printed, so no rounding margin is needed here.
    EXPECT_NEAR(recentValue(text, QStringLiteral("Precipitation ("), QStringLiteral("Totals:"), QStringLiteral("24hrs:")),
                0.6, 1e-9);
    // Today's wind run: that of today's minutes.
    double km = 0;
    // km is not reset after today's check: the minutes of 31 December are added to it further down
    // for the 24-hour figure, so today has to be checked first.
    for (int m = 0; m < kJanuaryMinutes; ++m)
        km += day(2026, 1, 1)[m].value(SampleKey::Windspeed, 0) / 60.0;
    EXPECT_NEAR(recentValue(text, QStringLiteral("Wind Run ("), QStringLiteral("Total:"), QStringLiteral("Today:")), km,
                0.051);
    // The last 24 hours' wind run: that of their 1440 minutes.
    for (int m = 10 * 60 + 1; m < 1440; ++m)
        km += day(2025, 12, 31)[m].value(SampleKey::Windspeed, 0) / 60.0;
    EXPECT_NEAR(recentValue(text, QStringLiteral("Wind Run ("), QStringLiteral("Total:"), QStringLiteral("24hrs:")), km,
                0.051);
}

// Covers both halves of the monthly report. The first half uses December as stored; the second
// uses November after rain and snow entries, so it also shows that edits reach rows and totals.
TEST_F(StatsReportsTest, MonthlyReportsMatchTheirGoldenTextsAndTheMinutes)
{
    // December, temperatures: the month's extremes and the mean of the daily highs.
    const QString temperatures = report([&](StatsReportText& t) { manager.doMonthString1(t, at(2025, 12, 31)); });
    expectGolden(temperatures, QStringLiteral("month_temperatures"));
    // The mean divides by 31, which needs a valid reading on every day of December: a day without
    // one would add its start value of -1e9 to the sum.
    double highest = -1e9, lowest = 1e9, sumOfHighs = 0;
    for (int d = 1; d <= 31; ++d) {
        const Figures f = temperatureOf(day(2025, 12, d), 1440);
        highest = std::max(highest, f.max);
        lowest = std::min(lowest, f.min);
        sumOfHighs += f.max;
    }
    EXPECT_NEAR(cell(temperatures, QStringLiteral("Monthly High"), 1), highest, 0.051);
    EXPECT_NEAR(cell(temperatures, QStringLiteral("Monthly Low"), 2), lowest, 0.051);
    EXPECT_NEAR(cell(temperatures, QStringLiteral("Monthly Average"), 1), sumOfHighs / 31, 0.051);

    // November, rain and wind, with a rain edit and snow from the 3rd: the day
    // without data (10th) shows no rain, snow or wind run.
    rain.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 11, 12, 18), 4.6, 6.0), -1);
    // The two snow entries, 5 on the 3rd and 2 on the 4th, make the monthly total of 7.0 checked
    // below.
    snow.ruleFinishedBeingEdited(SnowEditList::makeEntry(at(2025, 11, 3, 8), 5), -1);
    snow.ruleFinishedBeingEdited(SnowEditList::makeEntry(at(2025, 11, 4, 7), 2), -1);
    const QString rainAndWind = report([&](StatsReportText& t) { manager.doMonthString2(t, at(2025, 11, 30)); });
    expectGolden(rainAndWind, QStringLiteral("month_rain_and_wind"));
    expectNoMarkers(rainAndWind);
    // The edit raises the 12th from 4.6 to 6.0, so the total exceeds the fixture's rain by 1.4. In
    // the total line the rain is cell 4 and the snow cell 5, one less than in the rows of the
    // days.
    EXPECT_NEAR(cell(rainAndWind, QStringLiteral("Monthly Total"), 4), rainOf(2025, 11) + 1.4, 0.051);
    EXPECT_NEAR(cell(rainAndWind, QStringLiteral("Monthly Total"), 5), 7.0, 1e-9);
    EXPECT_NEAR(cell(rainAndWind, QStringLiteral("Monthly Total"), 13), windRunOf(2025, 11), 0.5);
    EXPECT_NEAR(cell(rainAndWind, QStringLiteral("12\t"), 5), 6.0, 1e-9);
    // The 2nd lies before the first snow entry, so its snow cell must show the empty text and not
    // 0.0, while the 3rd shows its entry.
    EXPECT_EQ(cellsOf(rainAndWind, QStringLiteral("2\t")).at(6), StatsReportText::emptyValueText());
    EXPECT_EQ(cellsOf(rainAndWind, QStringLiteral("3\t")).at(6), QStringLiteral("5.0"));
}

TEST_F(StatsReportsTest, FullMonthlyReportMatchesItsGoldenTextAndTheMinutes)
{
    // At the last minute of December the full month covers 31 days.
    restartAt(LocalTime::join(2025, 12, 31, 23, 59, 30));
    // Raises the rain of 5 December from 2.2 to 3.0, which is the 0.8 added to the fixture's total
    // below.
    rain.ruleFinishedBeingEdited(RainEditList::makeEdit(at(2025, 12, 5, 12), 2.2, 3.0), -1);
    const QString text = report([&](StatsReportText& t) { manager.doMonthString3(t); });
    expectGolden(text, QStringLiteral("month_full"));
    expectNoMarkers(text);
    // The row of the 31st has to be there: it is the current day after the restart, and a report
    // that stopped at the last finished day would lack it.
    EXPECT_TRUE(text.contains(QStringLiteral("\n31\t\t")));
    const Figures december = [] {
        Figures f;
        for (int d = 1; d <= 31; ++d) {
            const Figures x = temperatureOf(day(2025, 12, d), 1440);
            f.max = std::max(f.max, x.max);
            f.min = std::min(f.min, x.min);
        }
        return f;
    }();
    EXPECT_NEAR(cell(text, QStringLiteral("Monthly High"), 1), december.max, 0.051);
    EXPECT_NEAR(cell(text, QStringLiteral("Monthly Low"), 2), december.min, 0.051);
    // The totals stand under the rain, snow and wind run columns.
    EXPECT_NEAR(cell(text, QStringLiteral("Monthly Total"), 22), rainOf(2025, 12) + 0.8, 0.051);
    // Compared as text because the column must read 0.0. Through cell() a dash would become
    // not-a-number and the failure would not show what was printed.
    EXPECT_EQ(cellsOf(text, QStringLiteral("Monthly Total")).at(23), QStringLiteral("0.0"));
    EXPECT_NEAR(cell(text, QStringLiteral("Monthly Total"), 31), windRunOf(2025, 12), 0.5);
}

// Builds each report twice, once into a document as the window does and once as plain text, and
// requires that the two differ in nothing but the decimal separator.
TEST_F(StatsReportsTest, WindowNumbersFollowTheLocaleAndWebNumbersStayC)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    using Build = std::function<void(StatsReportText&)>;
    const Build builds[] = {
        [&](StatsReportText& t) { manager.doDayString3(t); },
        [&](StatsReportText& t) { manager.doStatsString(0, t); },
        [&](StatsReportText& t) { manager.doMonthString1(t, at(2025, 12, 31)); },
        [&](StatsReportText& t) { manager.doMonthString2(t, at(2025, 11, 30)); },
        [&](StatsReportText& t) { manager.doMonthString3(t); },
    };
    for (const Build& build : builds) {
        QTextDocument doc;
        {
            // The inner block ends the writer's life before the document is read, so the checks
            // see what remains in the document afterwards.
            StatsReportText window(&doc);
            build(window);
        }
        const QString web = report(build);
        const QString local = doc.toPlainText();
        EXPECT_TRUE(local.contains(QRegularExpression(QStringLiteral("\\d,\\d"))));
        EXPECT_FALSE(local.contains(QRegularExpression(QStringLiteral("\\d\\.\\d"))));
        // The plain text may hold no comma at all, not even in its words. That is what makes the
        // comparison below exact: turning each comma of the window text into a point must give the
        // same string.
        EXPECT_FALSE(web.contains(QLatin1Char(',')));
        // Every number of the window's text is the web text's number with a decimal comma.
        EXPECT_EQ(QString(local).replace(QLatin1Char(','), QLatin1Char('.')).toStdString(), web.toStdString());
    }
    // Restored by hand, without a scope object. The EXPECT checks above do not leave the test, but
    // an ASSERT added there would skip this line and pass the German locale on to later tests.
    QLocale::setDefault(saved);
}

// Checks the layout of the four tabular reports for the window and for PDF output. The number in
// each case is the count of tab stops the report sets, so a new column changes it.
TEST_F(StatsReportsTest, RichTextHasTheReportFontAndTabStopsOverTheCallersText)
{
    struct Case
    {
        std::function<void(StatsReportText&)> build;
        int stops;
    };
    const Case cases[] = {{[&](StatsReportText& t) { manager.doDayString3(t); }, 28},
                          {[&](StatsReportText& t) { manager.doMonthString1(t, at(2025, 12, 31)); }, 24},
                          {[&](StatsReportText& t) { manager.doMonthString2(t, at(2025, 12, 31)); }, 20},
                          {[&](StatsReportText& t) { manager.doMonthString3(t); }, 39}};
    for (bool pdf : {false, true}) {
        manager.doing_pdf = pdf;
        for (const Case& c : cases) {
            QTextDocument doc;
            // Set to true beforehand so that the check after the build shows that the report
            // itself resets the flag.
            manager.done_first_year_offset = true;
            {
                StatsReportText out(&doc);
                out.appendHeading(QStringLiteral("Heading\n"));
                c.build(out);
            }
            EXPECT_FALSE(manager.done_first_year_offset);
            EXPECT_EQ(doc.begin().blockFormat().tabPositions().size(), c.stops);
            // The report ends in a line break, which leaves an empty last block without a
            // fragment; the block before it holds the last text.
            const QTextBlock last = doc.lastBlock().previous();
            EXPECT_EQ(last.blockFormat().tabPositions().size(), c.stops);
            EXPECT_EQ(last.begin().fragment().charFormat().font().pointSize(), pdf ? 9 : 10);
            EXPECT_EQ(last.begin().fragment().charFormat().font().family(), StatsReportText::bodyFont(pdf).family());
        }
    }
    manager.doing_pdf = false;
}

TEST_F(StatsReportsTest, ReportsBuiltOnSeveralThreadsAtOnceAreTheSame)
{
    // Built on one thread first, as the reference for the others, and before any thread starts to
    // use the manager.
    const QString expected = report([&](StatsReportText& t) { manager.doMonthString3(t); });
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            // Four threads build the report 20 times each, 80 in all. Each build has its own text
            // object and they share just the manager. Mismatches are counted in an atomic and
            // checked after the join, so no thread has to report a failure itself.
            for (int i = 0; i < 20; ++i) {
                StatsReportText out = StatsReportText::plain();
                manager.doMonthString3(out);
                if (out.plainText() != expected)
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A store with no data, and one with a single minute.
class StatsReportsSparseTest : public ::testing::Test
{
protected:
    // Writes January 2026's month file holding the one minute `s` at 10:00.
    static void storeJanuaryMinute(const SampleSlot& s)
    {
        // A separate store object writes the file and is gone when the function returns, so the
        // store made by open() finds the month on disk. Call this before open().
        SkyloomDataManager writer;
        writer.initialiseMonth(at(2026, 1, 1, 0, 1), false);
        MonthData m;
        m.month_start_date = LocalTime::join(2026, 1, 1);
        m.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(1, 2026);
        m.sampleArray.resize(size_t(m.number_of_samples));
        // The index is the minute of the month counted from 0 at midnight on the 1st, so 10:00 is
        // 10 * 60 = 600. The array is first sized for the whole month; the other slots stay as a
        // new slot is.
        m.sampleArray[600] = s;
        *writer.monthData1Dict() = m;
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(2026, 1, true));
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The home folder, the time zone and the clock are set before any store exists, so that
        // files and dates of the test land in the temporary folder and at the fixture's time.
        TestEnvironment::pointHomeAt(m_home.path());
        TestEnvironment::setTimeZone("Europe/London");
        clock.set(nowSeconds());
        Clock::setCurrent(&clock);
    }
    void TearDown() override
    {
        // The cache was given a plain pointer to the store and therefore goes first. The clock is
        // withdrawn last, because the global pointer would otherwise outlive the member it points
        // to.
        cache.reset();
        store.reset();
        Clock::setCurrent(nullptr);
    }
    // Kept out of SetUp() so that a test can write a month file first. The cache receives the
    // store through its environment, and the manager is connected after both are ready.
    void open()
    {
        store = std::make_unique<SkyloomDataManager>();
        store->init(0);
        cache = std::make_shared<StatsManagerThread>();
        StatsEnvironment env;
        env.store = store.get();
        cache->init(0, env);
        host.cacheOf = &cache;
        host.solar = true;
        StatsManagerContext c;
        c.store = store.get();
        c.snow = &snow;
        c.host = &host;
        manager.init(c);
    }
    // Returns ten texts, the plain and the window form of five reports in turn. Even indexes are
    // plain: 0 daily, 2 recent, 4 and 6 the two monthly halves, 8 the full month.
    QStringList allReports()
    {
        QStringList texts;
        const std::function<void(StatsReportText&)> builds[] = {
            [&](StatsReportText& t) { manager.doDayString3(t); },
            [&](StatsReportText& t) { manager.doStatsString(0, t); },
            [&](StatsReportText& t) { manager.doMonthString1(t, at(2026, 1, 1)); },
            [&](StatsReportText& t) { manager.doMonthString2(t, at(2026, 1, 1)); },
            [&](StatsReportText& t) { manager.doMonthString3(t); },
        };
        for (const auto& build : builds) {
            StatsReportText web = StatsReportText::plain();
            build(web);
            texts.append(web.plainText());
            QTextDocument doc;
            {
                StatsReportText window(&doc);
                build(window);
            }
            texts.append(doc.toPlainText());
        }
        return texts;
    }

    FakeClock clock;
    std::unique_ptr<SkyloomDataManager> store;
    std::shared_ptr<StatsManagerThread> cache;
    FakeStatsHost host;
    SnowEditList snow;
    StatsManager manager;

private:
    QTemporaryDir m_home;
};

TEST_F(StatsReportsSparseTest, EmptyStoreGivesEmptyCellsNeverMarkers)
{
    snow.initRulesArray();
    open();
    const QStringList texts = allReports();
    // The window forms are checked for markers too; the golden files and cells below use the plain
    // forms.
    for (const QString& text : texts)
        expectNoMarkers(text);
    const QString daily = texts.at(0);
    expectGolden(daily, QStringLiteral("daily_empty"));
    // No hour with a temperature: the means are empty cells.
    const QString dash = StatsReportText::emptyValueText();
    EXPECT_EQ(cellsOf(daily, QStringLiteral("Daily Average")).at(1), dash);
    EXPECT_EQ(cellsOf(daily, QStringLiteral("Daily High")).at(1), dash);
    // Cell 22 of the full month's total line is the rain. With nothing stored it must be a dash,
    // since 0.0 would claim a dry month.
    EXPECT_EQ(cellsOf(texts.at(8), QStringLiteral("Monthly Total")).at(22), dash);
    expectGolden(texts.at(2), QStringLiteral("recent_empty"));
}

TEST_F(StatsReportsSparseTest, OneSampleGivesItsValuesAndEmptyCellsElsewhere)
{
    snow.initRulesArray();
    SampleSlot s = minuteAt(2026, 1, 1, 600, 100);
    // A float holds 3.25 exactly, halfway between 3.2 and 3.3; the reports are expected to print
    // 3.2.
    s.set(SampleKey::Temperature, 3.25f);
    s.setTime(LocalTime::join(2026, 1, 1, 10, 0));
    storeJanuaryMinute(s);
    open();
    const QStringList texts = allReports();
    for (const QString& text : texts)
        expectNoMarkers(text);
    const QString daily = texts.at(0);
    expectGolden(daily, QStringLiteral("daily_one_sample"));
    // Hours without a minute keep their row but show the empty text. In the hour rows the
    // temperature is cell 2, in the summary lines cell 1.
    EXPECT_EQ(cellsOf(daily, QStringLiteral("0\t")).at(2), StatsReportText::emptyValueText());
    EXPECT_NEAR(cell(daily, QStringLiteral("10\t"), 2), 3.2, 1e-9);
    // One hour has a reading, so the mean is that hour's high. Counting the ten empty hours as
    // zero would give about 0.3 instead.
    EXPECT_NEAR(cell(daily, QStringLiteral("Daily Average"), 1), 3.2, 1e-9);
    EXPECT_NEAR(cell(texts.at(4), QStringLiteral("Monthly High"), 1), 3.2, 1e-9);
}

// A station without a rain gauge: the hour of its one minute has its other
// figures, but no rain (and no rain rate), and the day has no rain total.
TEST_F(StatsReportsSparseTest, AnHourWithoutARainGaugeHasNoRain)
{
    snow.initRulesArray();
    SampleSlot s = minuteAt(2026, 1, 1, 600, 100);
    // Both rain values are removed, so the slot stays a valid minute that merely lacks these keys.
    s.remove(SampleKey::TotalRain);
    s.remove(SampleKey::Precipitation);
    s.setTime(LocalTime::join(2026, 1, 1, 10, 0));
    storeJanuaryMinute(s);
    open();
    StatsReportText text = StatsReportText::plain();
    manager.doDayString3(text);
    const QString daily = text.plainText();
    expectNoMarkers(daily);
    const QString dash = StatsReportText::emptyValueText();
    const QStringList hour = cellsOf(daily, QStringLiteral("10\t"));
    // Stops the test if the row is missing or short, because at(16) below must not go beyond the
    // list.
    ASSERT_GE(hour.size(), 17) << daily.toStdString();
    EXPECT_NE(hour.at(2), dash) << daily.toStdString();  // the temperature
    EXPECT_EQ(hour.at(16), dash) << daily.toStdString(); // the rain
    // value() gives an empty string when the cell is missing, which differs from the dash and
    // fails the check without ending the program. The rain total is cell 15, one less than in the
    // hour row.
    EXPECT_EQ(cellsOf(daily, QStringLiteral("Daily Total")).value(15), dash) << daily.toStdString();
}

namespace {

using Report = std::pair<const char*, std::function<void(StatsReportText&)>>;

// Each report as the statistics window shows it, saved as a picture.
void saveReportPictures(std::initializer_list<Report> reports)
{
    for (const auto& [name, build] : reports) {
        QTextDocument doc;
        {
            StatsReportText out(&doc);
            out.appendHeading(QStringLiteral("Statistics\n"));
            build(out);
        }
        // The width is set before size() is read, because the layout, and with it the height of
        // the picture, depends on it. It is wide enough to need thought when columns are added.
        doc.setTextWidth(2300);
        QImage image(doc.size().toSize(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so it is filled before drawing.
        image.fill(Qt::white);
        QPainter painter(&image);
        doc.drawContents(&painter);
        // The painter has to finish before the image it draws on is saved.
        painter.end();
        EXPECT_FALSE(Screenshots::saveImage(image, QString::fromLatin1(name)).isEmpty());
    }
}

}  // namespace

using ScreenshotsStatsReports = StatsReportsTest;

// The fixture alias gives these tests a suite name of their own, so they can be picked or left out
// by name while sharing the set-up of the report tests.
TEST_F(ScreenshotsStatsReports, DailyAndFullMonthReports)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    saveReportPictures({
        {"StatsDailyReport", [&](StatsReportText& t) { manager.doDayString3(t); }},
        {"StatsMonthPart1Report", [&](StatsReportText& t) { manager.doMonthString1(t, at(2025, 12, 31)); }},
        {"StatsRecentReport", [&](StatsReportText& t) { manager.doStatsString(0, t); }},
    });
}

using ScreenshotsStatsReportsSparse = StatsReportsSparseTest;

// A new home without any stored minute: no figure stands in for a total.
TEST_F(ScreenshotsStatsReportsSparse, RecentAndRecordsOfAnEmptyStore)
{
    // Leaves the test early in ordinary runs, before the store is opened.
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    snow.initRulesArray();
    open();
    saveReportPictures({
        {"StatsRecentReportEmpty", [&](StatsReportText& t) { manager.doStatsString(0, t); }},
        {"StatsRecordsReportEmpty", [&](StatsReportText& t) { manager.showRecords(0, t); }},
    });
}
