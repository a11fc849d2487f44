// The STAT$ grammar against a fake statistics service that records every
// question it is asked.
#include <gtest/gtest.h>

#include <QLocale>
#include <QMutex>

#include <thread>
#include <tuple>
#include <vector>

#include "PublishingTestSupport.h"
#include "publishing/StatQuery.h"

namespace {

// (type, selector, older, newer)
using Asked = std::tuple<int64_t, int64_t, int64_t, int64_t>;

// 2024-03-13 15:10:00 in London (GMT).
constexpr double kNow = 1710342600.0;
// 14:37 that day.
constexpr double k1437 = kNow - 33 * 60;

// Fixture whose fields at the bottom are the whole state of the fake service. Host reads them
// through a reference, so a test changes a field and then asks. Questions reaching handleQuery are
// noted in `asked`, which lets a test check both the printed answer and the exact range that was
// requested.
class StatQueryTest : public PublishingTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, so nothing it does can undo the fixed clock and the 24-hour
        // time form chosen after it. The ranges expected below count minutes back from kNow.
        PublishingTest::SetUp();
        clock.set(kNow);
        set("timeUnitsMenu", 1);
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process. Two tests here switch it to German, and
        // without this reset later tests would print decimal commas.
        QLocale::setDefault(QLocale::c());
        PublishingTest::TearDown();
    }

    // The fixture's values; `reversed`: indexes grow towards now; `service`:
    // the statistics service answers.
    class Host : public StatQueryHost
    {
    public:
        // Holds a reference and no copy: the fixture must outlive the evaluator, and values
        // changed after construction still count.
        explicit Host(StatQueryTest& t) : t(t) {}
        // Number 14 is answered from its own field, which shows that RAIN:TOTAL:TODAY reads the
        // day's rain (3.26, printed 3.3) and not the live 12.3.
        double getRealTimeDataConverted(int s) const override { return s == 14 ? t.dailyRain : t.live; }
        double getDataXHrsAgoConverted(int s, double hours) const override
        {
            // An evaluator may be shared by several threads, and push_back on a vector is not
            // atomic. The mutex lives in the fixture, so this const method can still lock it.
            QMutexLocker l(&t.lock);
            t.ago.push_back({s, hours});
            return t.stored;
        }
        // The store's change: now less the stored value then.
        double getDeltaXHrsConverted(int s, double hours) const override
        {
            // Goes through the method above, so a change also leaves an entry in `ago`. With the
            // defaults 12.3 - 10.0 gives 2.3. If either side is missing the result must be
            // kNoSample too; otherwise a live 1000000 less a stored 5 would pass for a change of
            // 999995.
            const double then = getDataXHrsAgoConverted(s, hours);
            return then == kNoSample || t.live == 1000000 ? kNoSample : t.live - then;
        }
        // Number 4, the one PRESSURE asks for, has its own change and its own units, so the arrow
        // test can vary pressure without touching the other variables.
        double getHourDelta(int s) const override { return s == 4 ? t.pressureDelta : t.hourDelta; }
        double get24HourDelta(int) const override { return 4.26; }
        double getData24HrsAgoConverted(int) const override { return 7.5; }
        int get_units(int s) const override { return s == 4 ? t.pressureUnits : t.rainUnits; }
        std::optional<StatsQueryReply> handleQuery(const StatsQuery& q) const override
        {
            // Leaves before anything is recorded, so a silent service adds nothing to `asked`.
            if (!service)
                return std::nullopt;
            QMutexLocker l(&t.lock);
            // Recorded in the order of Asked: type, selector, older, newer. The comparison in the
            // table test relies on this order.
            t.asked.emplace_back(q.query_type, q.data_selector, q.older_index, q.newer_index);
            StatsQueryReply r;
            r.query = q;
            r.value = t.reply;
            // The moment is the same whatever range was asked for, which is why even a LASTMONTH
            // question is answered with 13 Mar 2024 14:37.
            r.time = k1437;
            r.valid = true;
            return r;
        }
        int64_t indexFromDate(const QDateTime& m) const override
        {
            // Minutes since 1970: an earlier moment gets the smaller number, the opposite of the
            // normal count below.
            if (reversed)
                return m.toSecsSinceEpoch() / 60;
            // Whole minutes before kNow, so 0 is now and larger is older: midnight today gives
            // 910. The cast to an integer happens before the division, which drops part minutes,
            // and a moment still to come is held at 0 instead of turning negative.
            return std::max<int64_t>(0, int64_t(kNow - double(m.toSecsSinceEpoch())) / 60);
        }
        int64_t oldestIndex() const override { return t.oldest; }

        // Set these on the host before it is moved into an evaluator; afterwards the test has no
        // pointer to it.
        bool reversed = false, service = true;

    private:
        StatQueryTest& t;
    };
    // A new host for each call, because an evaluator takes ownership of the one it is given. The
    // recorded questions survive, since they live in the fixture.
    std::unique_ptr<Host> host() { return std::make_unique<Host>(*this); }

    // Builds a fresh evaluator each time and keeps only the text of the answer. Tests that look at
    // the error flag or the log text call evaluate themselves.
    QString ask(const char* inside, QueryContext context = {})
    {
        return StatQueryEvaluator(host()).evaluate(QString::fromUtf8(inside), context).text;
    }

    // Guards the two vectors below, which Host appends to from whichever thread is asking.
    QMutex lock;
    std::vector<Asked> asked;
    std::vector<std::pair<int, double>> ago;
    // The defaults have enough decimals to show the rounding: 21.46 appears as 21 for wind speed,
    // 21.5 for temperature, 21.46 for a rain minimum and 21.4600 for a rain average. A default
    // with fewer decimals would hide some of these differences.
    double live = 12.3, stored = 10.0, hourDelta = -2.0, pressureDelta = 0, dailyRain = 3.26, reply = 21.46;
    int pressureUnits = 0, rainUnits = 0;
    // The older end of an ALLTIME question. As minutes this is about 416 days, longer than the one
    // year that HUMIDEX is allowed.
    int64_t oldest = 600000;
};

// 910, the index of last midnight at kNow. Yesterday then runs from 910 + 1440 - 3 = 2347 (00:03)
// to 910 + 3 = 913 (23:57).
constexpr int64_t kToday = 15 * 60 + 10;  // minutes since midnight

// Each row fixes two things at once: the text put on the page, and the one question sent to the
// service or the fact that none was sent. A change of grammar that keeps the text but shifts the
// range by a minute still fails here.
TEST_F(StatQueryTest, EveryFormAsksTheServiceWhatItShould)
{
    const struct
    {
        const char* inside;
        const char* answer;
        // An empty {} fills all four numbers with 0, and no real question in the table has type 0,
        // so it can serve as the mark. Rows with LASTMONTH or THISYEAR carry zeros for indexes
        // that the loop works out.
        Asked asked;  // type 0: nothing asked
    } cases[] = {
        {"TEMPERATURE:MAX:TODAY:TIME", "14:37", {1, 1, kToday, 0}},
        {"TEMPERATURE:MAX:TODAY", "21.5", {1, 1, kToday, 0}},
        // Six hours at 15:10: from 09:11 on.
        {"TEMPERATURE:MINIMUM:HRS(6)", "21.5", {2, 1, 359, 0}},
        {"TEMPERATURE:AV:YESTERDAY", "21.5", {3, 1, kToday + 1440 - 3, kToday + 3}},
        {"TEMPERATURE:SUM:TODAY", "21.5", {4, 1, kToday, 0}},
        {"TEMPERATURE:MAX:LASTMONTH:TIME", "13 Mar 2024 14:37", {1, 1, 0, 0}},
        {"WINDSPEED:MAX:TODAY", "21", {1, 12, kToday, 0}},
        {"WINDSPEED:AVERAGE:TODAY", "21.5", {3, 5, kToday, 0}},
        {"AVERAGEWINDSPEED:MAX:TODAY", "21.46", {1, 22, kToday, 0}},
        {"H1:TOTAL:THISYEAR", "21", {4, 70, 0, 0}},
        {"RAIN:MIN:TODAY", "21.46", {2, 7, kToday, 0}},
        {"RAIN:AVERAGE:TODAY", "21.4600", {3, 7, kToday, 0}},
        {"HUMIDEX:MAX:TODAY", "21.5", {1, 26, kToday, 0}},
        {"DAILYSUN:MAX:LASTMONTH:TIME", "13 Mar 2024", {1, 50, 0, 0}},
        {"SUNSHINEHOURS:MAX:LASTMONTH:TIME", "13 Mar 2024 14:37", {1, 50, 0, 0}},
        {"TEMPERATURE:MAX:ALLTIME", "21.5", {1, 1, 600000, 0}},
        // Answered without the statistics service.
        {"RAIN:TOTAL:TODAY", "3.3", {}},
        {"RAIN:TOTAL:TODAY:TIME", "3.3", {}},
        {"TEMPERATURE:CURRENT", "12.3", {}},
        {"TEMPERATURE:DELTA1", "-2.0", {}},
        {"TEMPERATURE:XDELTA1Y", "-2.0", {}},
        {"TEMPERATURE:DELTA24", "4.3", {}},
        {"TEMPERATURE:24HRSAGO", "7.5", {}},
        {"TEMPERATURE:HRSAGO(3)", "10.0", {}},
        {"TEMPERATURE:DELTAHRS(3)", "2.3", {}},
        {"T1:HRSAGO(3)", "10.00", {}},
        {"TEMPERATURE:DELTACHAR", "↘", {}},
        // Refused before the service is asked.
        {"RAINDAYS:MAX:THISYEAR", "***Error - Only TOTAL can be used for rain days***", {}},
        {"DAILYRAIN:TOTAL:TODAY", "***Error - Only MAX or AVERAGE can be used for daily rain***", {}},
        {"DAILYSUN:MIN:TODAY", "***Error - Only TOTAL or MAX can be used for sunshine hours***", {}},
        {"HUMIDEX:MAX:ALLTIME", "***Error - A maximum period of 1 year from now allowable for AT_US, AT_AUS, "
                                "HUMIDEX variables***", {}},
        {"TEMPERATURE:MAX:HRS(99999999999)", "***Syntax Error - HRS(x) function - x must be in the range of 0 to "
                                             "999999***", {}},
        {"TEMPERATURE:MAX:2024-02-01/2024-01-01", "N/A", {}},
        {"TEMPERATURE:MAX:TODAY:DATE", "***Syntax Error - expecting TIME ", {}},
        {"TEMPERATURE", "***Syntax Error - bad STAT$ tag.", {}},
        {":CURRENT", "***Syntax Error - expecting a variable type; for example EXTHUMIDITY or RAIN ", {}},
        {"TEMPERATUR:CURRENT", "***Syntax Error - expecting a variable type; or example EXTHUMIDITY or TEMPERATURE",
         {}},
        {"TEMPERATURE:BLAH", "Syntax Error", {}},
        // Asked, then refused for the time.
        {"TEMPERATURE:AVERAGE:TODAY:TIME", "***Error - No time available for averages***", {3, 1, kToday, 0}},
        {"FROSTDAYS:TOTAL:THISYEAR:TIME", "***Error - No time available for FROSTDAYS***", {4, 71, 0, 0}},
    };
    for (const auto& c : cases) {
        // Emptied for each row, or the size check below would count the questions of earlier rows.
        asked.clear();
        EXPECT_EQ(ask(c.inside), QString::fromUtf8(c.answer)) << c.inside;
        if (std::get<0>(c.asked) == 0) {
            EXPECT_TRUE(asked.empty()) << c.inside;
            continue;
        }
        // An ASSERT because asked[0] is read further down; on an empty vector that read would be
        // undefined.
        ASSERT_EQ(asked.size(), 1u) << c.inside;
        Asked expected = c.asked;
        const QString inside = QString::fromLatin1(c.inside);
        if (inside.contains(u"LASTMONTH")) {  // 2024-02-01 00:01 to 2024-02-29 23:59
            // Back over 12 days of March and the 29 of February 2024: 910 + 17280 + 41760 - 1 =
            // 59949. The newer end is 910 + 17280 + 1 = 18191.
            std::get<2>(expected) = kToday + 12 * 1440 + 29 * 1440 - 1;
            std::get<3>(expected) = kToday + 12 * 1440 + 1;
        } else if (inside.contains(u"THISYEAR")) {
            // 6275340 seconds, or 104589 minutes. The newer end stays 0, since the year runs up to
            // now.
            std::get<2>(expected) = int64_t(kNow - 1704067260.0) / 60;  // 2024-01-01 00:01
        }
        EXPECT_EQ(asked[0], expected) << c.inside;
    }
}

// The first switch of the context changes how times are written, the second keeps the decimal
// point whatever the locale. The same questions are asked with and without them, so a difference
// can come from nothing else.
TEST_F(StatQueryTest, TheCallersContextChoosesTimeAndNumberForms)
{
    EXPECT_EQ(ask("TEMPERATURE:MAX:TODAY:TIME", {true, false}), QStringLiteral("14:37:00"));
    EXPECT_EQ(ask("TEMPERATURE:MAX:LASTMONTH:TIME", {true, false}), QStringLiteral("2024-03-13T14:37:00"));
    set("timeUnitsMenu", 0);
    // With the menu at 0 and no switch set, the same moment is written on the 12-hour clock.
    EXPECT_EQ(ask("TEMPERATURE:MAX:TODAY:TIME"), QStringLiteral("2:37 PM"));

    // Only a locale with a decimal comma can show whether a number follows the language; in the C
    // locale both forms look alike.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ask("TEMPERATURE:CURRENT"), QStringLiteral("12,3"));
    EXPECT_EQ(ask("TEMPERATURE:CURRENT", {false, true}), QStringLiteral("12.3"));
    // A value with two decimals, so that rounding shows as well: one decimal for HUMIDEX, none for
    // WINDSPEED, which therefore has no separator to get wrong.
    live = 15.23;
    EXPECT_EQ(ask("HUMIDEX:CURRENT"), QStringLiteral("15.2"));  // always with a point
    EXPECT_EQ(ask("WINDSPEED:CURRENT"), QStringLiteral("15"));
}

// The change within the hour picks the arrow. The table shows that 1.0 either way still counts as
// level, 2.0 is already a slanted arrow and 3.5 a steep one. Pressure has to be converted to
// millibars before it is judged by these steps.
TEST_F(StatQueryTest, TrendArrowsJudgePressureInMillibars)
{
    const struct
    {
        double delta;
        const char* arrow;
    } cases[] = {{3.5, "↑"}, {2.0, "↗"}, {1.0, "→"}, {-1.0, "→"}, {-2.0, "↘"}, {-3.5, "↓"}};
    for (const auto& c : cases) {
        hourDelta = c.delta;
        EXPECT_EQ(ask("TEMPERATURE:DELTACHAR"), QString::fromUtf8(c.arrow)) << c.delta;
    }
    // Changes the units of PRESSURE alone. Judged without conversion, -0.06 would be level, so the
    // slanted arrow proves that the conversion took place.
    pressureUnits = 1;  // inches of mercury: 0.06 inHg is 2.03 mb
    pressureDelta = -0.06;
    EXPECT_EQ(ask("PRESSURE:DELTACHAR"), QStringLiteral("↘"));
    pressureUnits = 0;  // in millibars 0.06 is no change
    EXPECT_EQ(ask("PRESSURE:DELTACHAR"), QStringLiteral("→"));
}

// Several different numbers stand for "no value", depending on where the value comes from, and
// each must print as N/A and not as a number. The fields keep what was set earlier in the test, so
// the order of the steps matters.
TEST_F(StatQueryTest, MissingValuesAnswerNotAvailable)
{
    reply = 1000000;
    EXPECT_EQ(ask("TEMPERATURE:MAX:TODAY"), QStringLiteral("N/A"));
    // The fake still sends a valid moment with this reply, so N/A shows that the value is judged
    // before the time is printed.
    EXPECT_EQ(ask("TEMPERATURE:MAX:TODAY:TIME"), QStringLiteral("N/A"));
    reply = -10000;  // the service's empty range
    EXPECT_EQ(ask("TEMPERATURE:MAX:TODAY"), QStringLiteral("N/A"));
    stored = 10000000;
    EXPECT_EQ(ask("TEMPERATURE:HRSAGO(2)"), QStringLiteral("N/A"));
    hourDelta = 10000000;
    EXPECT_EQ(ask("TEMPERATURE:DELTACHAR"), QStringLiteral("N/A"));
    dailyRain = -1000000;
    EXPECT_EQ(ask("RAIN:TOTAL:TODAY"), QStringLiteral("N/A"));
    live = 1000000;  // no station
    // A real stored value again, so that the N/A for DELTAHRS can come from the missing live value
    // alone.
    stored = 5;
    EXPECT_EQ(ask("TEMPERATURE:CURRENT"), QStringLiteral("N/A"));
    EXPECT_EQ(ask("TEMPERATURE:DELTAHRS(2)"), QStringLiteral("N/A"));

    // A store whose indexes grow towards now: the range comes out inverted
    // and the service is never asked.
    std::unique_ptr<Host> reversed = host();
    reversed->reversed = true;
    // The questions above reached the service and were recorded; without clearing them the check
    // for an empty list would fail.
    asked.clear();
    EXPECT_EQ(StatQueryEvaluator(std::move(reversed)).getQueryResult(QStringLiteral("TEMPERATURE:MAX:THISMONTH")),
              QStringLiteral("N/A"));
    EXPECT_TRUE(asked.empty());

    std::unique_ptr<Host> none = host();
    // A service that gives no reply at all is treated like a missing value, not as an error text.
    none->service = false;
    EXPECT_EQ(StatQueryEvaluator(std::move(none)).getQueryResult(QStringLiteral("TEMPERATURE:MAX:TODAY")), QStringLiteral("N/A"));
}

// With a reply of 1.0 the season becomes 1.0 + 12.5 = 13.5 and the year 1.0 + 100 = 101.0, while
// the month stays 1.0. WINDRUN over the same season shows that the offset depends on the variable
// as well as on the period.
TEST_F(StatQueryTest, RainOffsetsAreAddedToTheSeasonAndYearTotalsOfRainOnly)
{
    set("rainSeasonOffset", 12.5);
    set("rainAnnualOffset", 100);
    reply = 1.0;
    EXPECT_EQ(ask("RAIN:TOTAL:THISSEASON"), QStringLiteral("13.5"));
    EXPECT_EQ(ask("RAIN:TOTAL:THISYEAR"), QStringLiteral("101.0"));
    EXPECT_EQ(ask("RAIN:TOTAL:THISMONTH"), QStringLiteral("1.0"));
    EXPECT_EQ(ask("WINDRUN:TOTAL:THISSEASON"), QStringLiteral("1.00"));
    rainUnits = 1;  // inches: two decimals
    EXPECT_EQ(ask("RAIN:TOTAL:THISSEASON"), QStringLiteral("13.50"));
}

// Three outcomes are told apart: an unreadable mode sets the error flag and gives a log text, an
// empty argument gives a log text without the flag, and an unknown variable gives neither, its
// message being in the answer alone.
TEST_F(StatQueryTest, OnlyAnUnreadableModeIsAnErrorOfThePageAndLogged)
{
    const StatQueryEvaluator q(host());
    QueryAnswer a = q.evaluate(QStringLiteral("TEMPERATURE:BLAH"), {});
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.logText, QStringLiteral("Error in tag processing when parsing TEMPERATURE:BLAH"));
    a = q.evaluate(QStringLiteral("TEMPERATURE:HRSAGO()"), {});
    EXPECT_FALSE(a.error);
    EXPECT_FALSE(a.logText.isEmpty());
    a = q.evaluate(QStringLiteral("TEMPERATURE:MAX:HRS()"), {});
    EXPECT_FALSE(a.error);
    EXPECT_FALSE(a.logText.isEmpty());
    a = q.evaluate(QStringLiteral("TEMPERATUR:CURRENT"), {});
    EXPECT_FALSE(a.error);
    EXPECT_TRUE(a.logText.isEmpty());
    EXPECT_TRUE(log.isEmpty());  // the evaluator itself writes nothing
}

// Both marks are needed: the opening STAT$ and a later $. With either one missing the result is an
// empty optional, which differs from an empty string.
TEST_F(StatQueryTest, TheInsideOfATagIsFoundInAnyText)
{
    EXPECT_EQ(StatQueryEvaluator::insideOfTag(QStringLiteral("x STAT$RAIN:CURRENT$ y")), QStringLiteral("RAIN:CURRENT"));
    EXPECT_EQ(StatQueryEvaluator::insideOfTag(QStringLiteral("STAT$RAIN:CURRENT")), std::nullopt);
    EXPECT_EQ(StatQueryEvaluator::insideOfTag(QStringLiteral("RAIN:CURRENT$")), std::nullopt);
}

// Four callers on four threads, each with its own context: no caller's
// switches ever reach another caller's answers. (Run under ThreadSanitizer
// too.)
TEST_F(StatQueryTest, CallersOnManyThreadsKeepTheirOwnContexts)
{
    // German makes the number switch visible: 12.3 with it, 12,3 without. In a locale with a
    // decimal point a mixed-up context would go unnoticed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // One evaluator shared by all the threads; with one for each, shared state inside it could not
    // be caught.
    const StatQueryEvaluator q(host());
    const struct
    {
        const char* inside;
        QueryContext context;
        const char* answer;
    } callers[] = {
        {"TEMPERATURE:MAX:TODAY:TIME", {true, false}, "14:37:00"},
        {"TEMPERATURE:MAX:TODAY:TIME", {false, false}, "14:37"},
        {"TEMPERATURE:CURRENT", {false, true}, "12.3"},
        {"TEMPERATURE:CURRENT", {false, false}, "12,3"},
    };
    // Threads count mismatches here and the test checks the total once, after the joins, so no
    // test macro runs on a worker thread.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const auto& c : callers)
        threads.emplace_back([&q, &wrong, c] {
            // `c` is captured by copy because the loop variable changes while threads start. `q`
            // and `wrong` are captured by reference and must stay alive until the joins below.
            const QString inside = QString::fromLatin1(c.inside), expected = QString::fromUtf8(c.answer);
            // 2500 rounds for each of four callers, 10000 answers in all, so that calls with
            // different contexts overlap.
            for (int i = 0; i < 2500; ++i)
                if (q.getQueryResult(inside, c.context) != expected)
                    ++wrong;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
