// The periods of the statistics tags, through the tag evaluator and the
// statistics query service over a store with month files and the hourly
// statistics files built from them: each period holds its own minutes, a
// day's hours and n hours' n x 60 minutes, in a zone near UTC and one
// far from it (at a 45-minute offset).
#include "StatsFixture.h"

#include "publishing/StatQuery.h"
#include "publishing/StoreHosts.h"
#include "weather/WeatherAlgorithms.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

// June 2025: minutes from the 6th 00:00 to "now", the 10th 12:30. The 7th
// holds no temperature or dew point; the last hour of the 6th and of the 8th
// is hot; the 9th, below the degree days' reference all day, misses its
// 05:00 hour, is cold at noon (which the last 24 hours take in from 12:31
// on) and holds four warm readings in its 20:00 hour (20:00 the coolest).
constexpr int kYear = 2025, kMonth = 6, kFirstDay = 6, kToday = 10;
constexpr int kNowMinute = 12 * 60 + 30;

struct Minute
{
    bool stored = true;
    std::optional<float> temperature, dewpoint;
    float wind = 0;
};

Minute minuteAt(int day, int minuteOfDay)
{
    const int hour = minuteOfDay / 60;
    Minute m;
    if ((day == 9 && hour == 5) || (day == 9 && hour == 20 && minuteOfDay % 60 > 3)) {
        m.stored = false;
        return m;
    }
    m.wind = 3.0f + float(minuteOfDay % 17) * 0.5f + float(hour) + float(day % 3);
    if (day == 7)
        return m;
    float t = 5.0f + float(hour) * 0.5f + float(day) * 0.1f + float(minuteOfDay % 7) * 0.1f;
    if (hour == 23 && (day == 6 || day == 8))
        t = 30.0f;
    if (day == 9 && hour == 12)
        t = -5.0f;
    if (day == 9 && hour == 20)
        t = minuteOfDay % 60 == 0 ? 14.0f : 17.0f;
    m.temperature = t;
    m.dewpoint = t - 3.0f - float(hour % 4);
    return m;
}

void writeMonth()
{
    MonthData month;
    month.month_start_date = LocalTime::join(kYear, kMonth, 1);
    month.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(kMonth, kYear);
    month.sampleArray.resize(size_t(month.number_of_samples));
    for (int day = kFirstDay; day <= kToday; ++day)
        for (int i = 0; i < 1440 && (day < kToday || i <= kNowMinute); ++i) {
            const Minute m = minuteAt(day, i);
            if (!m.stored)
                continue;
            SampleSlot s;
            s.validation = 4;
            if (m.temperature) {
                s.set(SampleKey::Temperature, *m.temperature);
                s.set(SampleKey::Dewpoint, *m.dewpoint);
            }
            s.set(SampleKey::Windspeed, m.wind);
            s.set(SampleKey::RH, 70);
            s.setTime(LocalTime::join(kYear, kMonth, day, i / 60, i % 60));
            month.sampleArray[size_t(day - 1) * 1440 + size_t(i)] = s;
        }
    SkyloomDataManager writer;
    writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(kYear, kMonth, 1, 0, 1))), false);
    *writer.monthData1Dict() = month;
    writer.create_pv2_file_from_dict(writer.getNewPathForYear(kYear, kMonth, true));
}

// A run of local minutes of June, both ends included.
struct Span
{
    int day, minute, toDay, toMinute;
};

template <typename F>
void eachMinute(const Span& s, F&& visit)
{
    for (int day = s.day; day <= s.toDay; ++day)
        for (int i = day == s.day ? s.minute : 0; i <= (day == s.toDay ? s.toMinute : 1439); ++i)
            if (const Minute m = minuteAt(day, i); m.stored)
                visit(day, i, m);
}

// The figures of a span worked out from its minutes: the mean of its
// readings (an hour of four readings weighs four minutes, not one of sixty),
// the wind run, the highest.
std::optional<double> meanTemperature(const Span& s)
{
    double sum = 0;
    int readings = 0;
    eachMinute(s, [&](int, int, const Minute& m) {
        if (m.temperature)
            sum += *m.temperature, ++readings;
    });
    return readings ? std::optional<double>(sum / readings) : std::nullopt;
}

// The mean over the hours that hold a temperature of each hour's mean: what
// a day's degree days are taken of.
std::optional<double> meanOfHourlyTemperatures(const Span& s)
{
    std::map<int, std::pair<double, int>> hours;
    eachMinute(s, [&](int day, int i, const Minute& m) {
        if (m.temperature) {
            hours[day * 24 + i / 60].first += *m.temperature;
            ++hours[day * 24 + i / 60].second;
        }
    });
    if (hours.empty())
        return std::nullopt;
    double sum = 0;
    for (const auto& [hour, h] : hours)
        sum += h.first / h.second;
    return sum / double(hours.size());
}

std::optional<double> meanCloudBase(const Span& s)
{
    // The cloud base of the span's mean temperature and dew point.
    std::array<double, 3> sums{};
    eachMinute(s, [&](int, int, const Minute& m) {
        if (m.temperature)
            sums[0] += *m.temperature, sums[1] += *m.dewpoint, sums[2] += 1;
    });
    if (sums[2] == 0)
        return std::nullopt;
    return Units::convert(WeatherAlgorithms::calcCloudBaseFromC(sums[0] / sums[2], sums[1] / sums[2]), kSelCloudBase);
}

std::optional<double> windRun(const Span& s)
{
    double km = 0;
    eachMinute(s, [&](int, int, const Minute& m) { km += m.wind / 60.0; });
    return km;
}

std::optional<double> lowestTemperature(const Span& s)
{
    std::optional<double> low;
    eachMinute(s, [&](int, int, const Minute& m) {
        if (m.temperature && (!low || *m.temperature < *low))
            low = *m.temperature;
    });
    return low;
}

std::optional<double> highestTemperature(const Span& s)
{
    std::optional<double> high;
    eachMinute(s, [&](int, int, const Minute& m) {
        if (m.temperature && (!high || *m.temperature > *high))
            high = *m.temperature;
    });
    return high;
}

class Host final : public StoreStatQueryHost
{
public:
    Host(SkyloomDataManager* store, const StatsManager& stats) : m_store(store), m_stats(stats) {}
    SkyloomDataManager* store() const override { return m_store; }
    double getRealTimeDataConverted(int) const override { return 1000000.0; }
    std::optional<StatsQueryReply> handleQuery(const StatsQuery& query) const override
    {
        return m_stats.handleQuery(query);
    }

private:
    SkyloomDataManager* m_store;
    const StatsManager& m_stats;
};

class PeriodTagsTest : public StatsTest, public ::testing::WithParamInterface<const char*>
{
protected:
    const char* zone() const override { return GetParam(); }
    double nowSeconds() const override
    {
        return LocalTime::join(kYear, kMonth, kToday, kNowMinute / 60, kNowMinute % 60, 30);
    }
    void writeData() override { writeMonth(); }
    void SetUp() override
    {
        StatsTest::SetUp();
        tags = std::make_unique<StatQueryEvaluator>(std::make_unique<Host>(store.get(), manager));
    }
    void TearDown() override
    {
        tags.reset();
        StatsTest::TearDown();
    }
    QString tag(const char* inside)
    {
        QueryContext context;
        context.decimalSeparatorsFlag = true;
        return tags->evaluate(QString::fromLatin1(inside), context).text;
    }

    std::unique_ptr<StatQueryEvaluator> tags;
};

TEST_P(PeriodTagsTest, EachPeriodHoldsItsOwnMinutesOnly)
{
    const struct
    {
        const char* tag;
        std::function<std::optional<double>(const Span&)> figure;
        Span minutes;
        double within;  // half the last digit the tag shows
    } cases[] = {
        // The day's own hours, not the hot hour before it.
        {"TEMPERATURE:AVERAGE:YESTERDAY", meanTemperature, {9, 0, 9, 1439}, 0.05},
        {"TEMPERATURE:AVERAGE:DAYSAGO(1)", meanTemperature, {9, 0, 9, 1439}, 0.05},
        {"TEMPERATURE:AVERAGE:TODAY", meanTemperature, {10, 0, 10, kNowMinute}, 0.05},
        {"WINDRUN:TOTAL:YESTERDAY", windRun, {9, 0, 9, 1439}, 0.005},
        // A day without a temperature has no average of it, nor a cloud base.
        {"TEMPERATURE:AVERAGE:DAYSAGO(3)", meanTemperature, {7, 0, 7, 1439}, 0.05},
        {"CLOUDBASE:AVERAGE:DAYSAGO(3)", meanCloudBase, {7, 0, 7, 1439}, 0.005},
        {"CLOUDBASE:AVERAGE:YESTERDAY", meanCloudBase, {9, 0, 9, 1439}, 0.005},
        // n hours: now and the n x 60 - 1 minutes before it; the oldest
        // hour's minutes from the first of the period on count as a span.
        {"WINDRUN:TOTAL:HRS(0.5)", windRun, {10, 12 * 60 + 1, 10, kNowMinute}, 0.005},
        {"WINDRUN:TOTAL:HRS(1)", windRun, {10, 11 * 60 + 31, 10, kNowMinute}, 0.005},
        {"WINDRUN:TOTAL:HRS(24)", windRun, {9, 12 * 60 + 31, 10, kNowMinute}, 0.005},
        {"TEMPERATURE:AVERAGE:HRS(24)", meanTemperature, {9, 12 * 60 + 31, 10, kNowMinute}, 0.05},
        {"TEMPERATURE:MIN:HRS(24)", lowestTemperature, {9, 12 * 60 + 31, 10, kNowMinute}, 0.05},
        {"TEMPERATURE:MAX:HRS(37.5)", highestTemperature, {8, 23 * 60 + 1, 10, kNowMinute}, 0.05},
        {"TEMPERATURE:AVERAGE:HRS(168)", meanTemperature, {6, 0, 10, kNowMinute}, 0.05},
        {"TEMPERATURE:AVERAGE:HRS(672)", meanTemperature, {6, 0, 10, kNowMinute}, 0.05},
        // x hours ago: that minute's own reading, not its hour's; none
        // without one.
        {"TEMPERATURE:AVERAGE:HRSAGO(16.5)", meanTemperature, {9, 20 * 60, 9, 20 * 60}, 0.05},
        {"TEMPERATURE:MAX:HRSAGO(16.5)", highestTemperature, {9, 20 * 60, 9, 20 * 60}, 0.05},
        {"TEMPERATURE:AVERAGE:HRSAGO(2.5)", meanTemperature, {10, 10 * 60, 10, 10 * 60}, 0.05},
        {"TEMPERATURE:AVERAGE:HRSAGO(16)", meanTemperature, {9, 20 * 60 + 30, 9, 20 * 60 + 30}, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::optional<double> expected = c.figure(c.minutes);
        const QString shown = tag(c.tag);
        if (!expected) {
            EXPECT_EQ(shown.toStdString(), "N/A");
            continue;
        }
        bool ok = false;
        const double value = shown.toDouble(&ok);
        ASSERT_TRUE(ok) << shown.toStdString();
        EXPECT_NEAR(value, *expected, c.within + 1e-6);
    }
    // A period of exact minutes that ends inside an hour before now holds
    // that hour only up to its newest minute: 09:50 to 11:20 today.
    const struct
    {
        int type, selector;
        std::function<std::optional<double>(const Span&)> figure;
    } queries[] = {{3, 1, meanTemperature}, {4, 13, windRun}, {1, 1, highestTemperature}};
    const Span minutes{10, 9 * 60 + 50, 10, 11 * 60 + 20};
    for (const auto& c : queries) {
        SCOPED_TRACE(c.selector);
        StatsQuery q;
        q.query_type = c.type;
        q.data_selector = c.selector;
        q.newer_index = kNowMinute - minutes.toMinute;
        q.older_index = kNowMinute - minutes.minute;
        q.fromOlderMinute = true;
        EXPECT_NEAR(manager.handleQuery(q).value, *c.figure(minutes), 1e-3);
    }
}

// A day's degree days, as the climate report asks the statistics for them:
// a missing hour neither adds nor counts, so a day below the reference all
// day has the degrees its mean lies below it.
TEST_P(PeriodTagsTest, DegreeDaysOfADayWithAnHourMissingAreThoseOfItsMean)
{
    const std::optional<double> mean = meanOfHourlyTemperatures({9, 0, 9, 1439});
    ASSERT_TRUE(mean);
    StatsQuery q;
    q.query_type = 4;
    q.newer_index =
        store->getIndexFromDate(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(kYear, kMonth, 9, 12, 0, 1))));
    q.older_index = q.newer_index + 1;
    q.data_selector = 400;
    EXPECT_NEAR(manager.handleQuery(q).value, 18.33333 - *mean, 1e-3);
    q.data_selector = 401;
    EXPECT_NEAR(manager.handleQuery(q).value, 0.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Zones, PeriodTagsTest, ::testing::Values("Europe/London", "Pacific/Chatham"));

}  // namespace
