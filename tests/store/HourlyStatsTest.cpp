#include "TestPaths.h"
#include "StoreTestSupport.h"

#include "store/HourlyStatsFile.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Three days of minutes with the cases the hourly statistics must handle:
// day 1: a steady hour, rain counted, a counter reset, a jump of 40 mm, then
// nothing; day 2: a sample every second minute in bright sun; day 3: a hot
// humid hour with extra channels, a frosty hour and an hour that starts late.
MonthData threeDays()
{
    MonthData m;
    m.number_of_samples = 3 * 1440;
    m.sampleArray.resize(size_t(m.number_of_samples));
    auto at = [&](int day, int hour, int minute) -> SampleSlot& {
        return m.sampleArray[size_t((day - 1) * 1440 + hour * 60 + minute)];
    };
    for (int mi = 0; mi < 60; ++mi) {
        SampleSlot& s = at(1, 0, mi);
        s.validation = 4;
        s.set(SampleKey::Temperature, 10 + mi * 0.1f);
        s.set(SampleKey::RH, 50);
        s.set(SampleKey::Windspeed, 12);
        s.set(SampleKey::Winddirection, 0);
        s.set(SampleKey::TotalRain, 100);
    }
    for (int h = 1; h <= 4; ++h)
        for (int mi = 0; mi < 60; ++mi) {
            SampleSlot& s = at(1, h, mi);
            s.validation = 4;
            s.set(SampleKey::Temperature, 8);
            s.set(SampleKey::RH, 70);
            float rain = 100;
            if (h == 2)
                rain = 100 + 0.2f * float(mi + 1);
            if (h == 3)
                rain = mi < 10 ? 112 : 0.5f * float(mi - 10);
            if (h == 4)
                rain = mi < 5 ? 24.5f : 64.5f;
            s.set(SampleKey::TotalRain, rain);
        }
    for (int mi = 0; mi < 1440; ++mi) {
        SampleSlot& s = at(2, mi / 60, mi % 60);
        s.validation = mi % 2 == 0 ? 4 : 16;
        s.set(SampleKey::Temperature, 15);
        s.set(SampleKey::RH, 50);
        s.set(SampleKey::Windspeed, 12);
        s.set(SampleKey::Solar, 500);
        s.set(SampleKey::TotalRain, 64.5f);
    }
    for (int mi = 0; mi < 60; ++mi) {
        SampleSlot& hot = at(3, 12, mi);
        hot.validation = 4;
        hot.set(SampleKey::Temperature, 32 + (mi % 7) * 0.5f);
        hot.set(SampleKey::RH, 60);
        hot.set(SampleKey::T1, 20 - mi * 0.25f);
        hot.set(SampleKey::Sy1, 3);
        hot.set(SampleKey::CO21, 410 + mi);
        SampleSlot& cold = at(3, 13, mi);
        cold.validation = 1;
        cold.set(SampleKey::Temperature, -5.25f + (mi == 30 ? -1 : 0));
        cold.set(SampleKey::Pressure, 1020.125f);
        if (mi >= 17) {
            SampleSlot& late = at(3, 14, mi);
            late.validation = 4;
            late.set(SampleKey::Temperature, 7);
        }
    }
    return m;
}

const HourlyStatsLine& hourOf(const std::vector<HourlyStatsLine>& lines, int day, int hour)
{
    return lines.at(size_t((day - 1) * 24 + hour));
}

} // namespace

class HourlyStats : public StoreTest {};

TEST_F(HourlyStats, ThreeDaysMatchTheGoldenFile)
{
    const std::string text = HourlyStatsFile::compose(threeDays());
    const QString golden = QStringLiteral(SKYLOOM_TEST_FIXTURES "/store/three_days.hrs");
    if (qEnvironmentVariableIsSet("SKYLOOM_UPDATE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.data(), qint64(text.size()));
    }
    QFile f(golden);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> expected = f.readAll().split('\n');
    const QList<QByteArray> actual = QByteArray::fromStdString(text).split('\n');
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "line " << i + 1;
}

TEST_F(HourlyStats, HourFigures)
{
    const std::string text = HourlyStatsFile::compose(threeDays());
    std::vector<HourlyStatsLine> lines;
    ASSERT_TRUE(HourlyStatsFile::parse(text, lines));
    ASSERT_EQ(lines.size(), 72u);

    const auto& h0 = hourOf(lines, 1, 0);
    EXPECT_NEAR(h0.items[HourlyStatsFile::Temperature].max, 15.9, 1e-4);
    EXPECT_EQ(h0.items[HourlyStatsFile::Temperature].minute_of_max, 59);
    EXPECT_FLOAT_EQ(h0.items[HourlyStatsFile::Temperature].min, 10);
    EXPECT_EQ(h0.items[HourlyStatsFile::Temperature].minute_of_min, 0);
    EXPECT_NEAR(h0.items[HourlyStatsFile::WindRunOfHour].max, 12, 1e-4);
    EXPECT_EQ(h0.items[HourlyStatsFile::RainOfHour].max, 0); // the first valid minute adds no rain

    EXPECT_NEAR(hourOf(lines, 1, 2).items[HourlyStatsFile::RainOfHour].max, 12.0, 1e-3);
    EXPECT_NEAR(hourOf(lines, 1, 3).items[HourlyStatsFile::RainOfHour].max, 24.5, 1e-3); // reset adds nothing
    EXPECT_EQ(hourOf(lines, 1, 4).items[HourlyStatsFile::RainOfHour].max, 0);             // a 40 mm step adds nothing

    // A sample every second minute: the first hour of the day restarts the gap weight.
    EXPECT_NEAR(hourOf(lines, 2, 0).items[HourlyStatsFile::WindRunOfHour].max, 11.8, 1e-3);
    EXPECT_NEAR(hourOf(lines, 2, 1).items[HourlyStatsFile::WindRunOfHour].max, 12.0, 1e-3);
    EXPECT_NEAR(hourOf(lines, 2, 1).items[HourlyStatsFile::SunshineOfHour].max, 1.0, 1e-4);

    // The first minute after hours without data counts for itself, not for
    // the hours before it.
    {
        MonthData fresh = threeDays();
        const int64_t first = 11 * 60 + 12;
        for (int64_t i = 0; i < first; ++i)
            fresh.sampleArray[size_t(i)].validation = 0;
        fresh.sampleArray[size_t(first)].validation = 4;
        fresh.sampleArray[size_t(first)].set(SampleKey::Windspeed, 22.5f);
        std::vector<HourlyStatsLine> freshLines;
        ASSERT_TRUE(HourlyStatsFile::parse(HourlyStatsFile::compose(fresh), freshLines));
        const float run = hourOf(freshLines, 1, 11).items[HourlyStatsFile::WindRunOfHour].max;
        EXPECT_GE(run, 22.5f / 60 - 1e-4f);
        EXPECT_LT(run, 22.5f * 49 / 60);  // at most the 48 minutes of the hour after 11:12 and this one
        for (int h = 0; h < 11; ++h)
            EXPECT_EQ(hourOf(freshLines, 1, h).items[HourlyStatsFile::WindRunOfHour].max, 0) << h;
    }

    const auto& hot = hourOf(lines, 3, 12);
    EXPECT_GT(hot.items[HourlyStatsFile::HeatIndex].max, hot.items[HourlyStatsFile::Temperature].max);
    EXPECT_FLOAT_EQ(hot.items[HourlyStatsFile::T1].max, 20);
    EXPECT_FLOAT_EQ(hot.items[HourlyStatsFile::Sy1].min, 3);
    EXPECT_FLOAT_EQ(hot.items[HourlyStatsFile::CO21].max, 469);
    EXPECT_EQ(hourOf(lines, 3, 13).items[HourlyStatsFile::Temperature].minute_of_min, 30);
    EXPECT_EQ(hourOf(lines, 3, 14).items[HourlyStatsFile::Temperature].minute_of_max, 17);
    EXPECT_EQ(hourOf(lines, 3, 14).items[HourlyStatsFile::Temperature].minute_of_min, 17);
}

TEST_F(HourlyStats, EmptyHourAndZeroFormatting)
{
    const std::string text = HourlyStatsFile::compose(threeDays());
    std::string empty = "1\t5\t";
    for (int i = 0; i < 52; ++i)
        empty += "0\t-1\t0\t-1\t0\t";
    for (int i = 0; i < 3; ++i)
        empty += "0\t0\t0\t0\t0\t";
    EXPECT_NE(text.find("\n" + empty + "\n"), std::string::npos);
    // In the first hour the wind direction is 0: written "0", never "0.000".
    const size_t start = text.find("\n1\t0\t") + 1;
    const QStringList fields = QString::fromStdString(text.substr(start, text.find('\n', start) - start))
                                   .split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 2 + 55 * 5);
    EXPECT_EQ(fields[2 + HourlyStatsFile::Winddirection * 5], "0");
    EXPECT_EQ(fields[2 + HourlyStatsFile::Temperature * 5 + 2], "10.000");
}

TEST_F(HourlyStats, FifteenMinuteMonthGivesEveryHour)
{
    MonthData m;
    m.number_of_samples = 31 * 96;
    m.sampleArray.resize(size_t(m.number_of_samples));
    for (SampleSlot& s : m.sampleArray) {
        s.validation = 4;
        s.set(SampleKey::Windspeed, 12);
    }
    std::vector<HourlyStatsLine> lines;
    ASSERT_TRUE(HourlyStatsFile::parse(HourlyStatsFile::compose(m), lines));
    ASSERT_EQ(lines.size(), 744u);
    EXPECT_EQ(lines.back().day, 31);
    EXPECT_EQ(lines.back().hour, 23);
    EXPECT_NEAR(lines[100].items[HourlyStatsFile::WindRunOfHour].max, 12, 1e-3);
}

TEST_F(HourlyStats, ValuesThatAreNotNumbersNeverReachTheHour)
{
    // From a month file: a "nan" minute and an unreadable one beside real ones.
    MonthData m;
    ASSERT_EQ(MonthFile::parse(std::string(MonthFile::versionLine()) + "t:010000 T:nan W:nan H:50 P:1.00 V:4 \n"
                                   + "t:010001 T:abc H:50 P:1.00 V:4 \nt:010002 T:4.00 W:6.00 H:50 P:1.20 V:4 \n"
                                   + "t:010003 T:5.00 W:inf H:50 P:1.20 V:4 \n",
                               1, 2025, m),
              MonthFile::Status::Ok);
    // A value that reached a minute some other way.
    m.sampleArray[4] = m.sampleArray[2];
    m.sampleArray[4].set(SampleKey::Temperature, std::numeric_limits<float>::quiet_NaN());
    m.sampleArray[4].set(SampleKey::Windspeed, std::numeric_limits<float>::infinity());

    const std::string text = HourlyStatsFile::compose(m);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    std::vector<HourlyStatsLine> lines;
    ASSERT_TRUE(HourlyStatsFile::parse(text, lines));
    const HourlyStatsItem& t = lines[0].items[HourlyStatsFile::Temperature];
    EXPECT_FLOAT_EQ(t.max, 5);
    EXPECT_EQ(t.minute_of_max, 3);
    EXPECT_FLOAT_EQ(t.min, 4);
    EXPECT_EQ(t.minute_of_min, 2);
    EXPECT_NEAR(lines[0].items[HourlyStatsFile::RainOfHour].max, 0.2, 1e-5);
    EXPECT_NEAR(lines[0].items[HourlyStatsFile::WindRunOfHour].max, 0.1, 1e-5); // 6 km/h for one minute
    // A statistics file holding "nan" is not read as figures.
    std::string damaged = text;
    damaged.replace(damaged.find("5.000"), 5, "nan");
    EXPECT_FALSE(HourlyStatsFile::parse(damaged, lines));
}

// A file cut short part way through an hour's line gives the whole hours
// before the cut, and no hour made of what the cut left.
TEST_F(HourlyStats, AFileCutShortGivesOnlyTheWholeHoursBeforeTheCut)
{
    const std::string text = HourlyStatsFile::compose(threeDays());
    std::vector<HourlyStatsLine> lines;
    ASSERT_TRUE(HourlyStatsFile::parse(text, lines));
    ASSERT_GE(lines.size(), 2u);
    const size_t secondLine = text.find('\n', text.find('\n') + 1) + 1;
    // Cut in its first figures, and before its last one.
    const size_t lastFigure = text.find_last_not_of(" \t", text.find('\n', secondLine) - 1);
    for (const size_t cut : {secondLine + 40, text.find_last_of(" \t", lastFigure)}) {
        EXPECT_FALSE(HourlyStatsFile::parse(text.substr(0, cut), lines)) << cut;
        ASSERT_EQ(lines.size(), 1u) << cut;
        EXPECT_EQ(lines[0].day, 1);
        EXPECT_EQ(lines[0].hour, 0);
        EXPECT_EQ(lines[0].items[HourlyStatsFile::Temperature].minute_of_max, 59);
    }
}

TEST_F(HourlyStats, HourDirectionIsTheSpeedWeightedMeanBearing)
{
    struct Minute
    {
        float degrees, speed;
    };
    struct Case
    {
        const char* name;
        std::vector<Minute> pattern;  // repeated over the hour's 60 minutes
        float expected;               // -1: any bearing 0 up to 360
    };
    const Case cases[] = {
        {"either side of north", {{350, 10}, {10, 10}}, 0},
        {"from north all hour", {{355, 8}, {5, 8}, {358, 20}, {2, 20}}, 0},
        {"opposite at equal speed", {{90, 10}, {270, 10}}, -1},
        {"weighted by speed", {{0, 30}, {90, 10}}, 18.4349f},
        {"calm minutes carry no direction", {{90, 10}, {180, 0}}, 90},
        {"a calm hour keeps the mean of its degrees", {{200, 0}}, 200},
    };
    for (const Case& c : cases) {
        MonthData m;
        m.number_of_samples = 3000;  // one sample a minute
        m.sampleArray.resize(size_t(m.number_of_samples));
        for (int mi = 0; mi < 60; ++mi) {
            SampleSlot& s = m.sampleArray[size_t(mi)];
            const Minute& x = c.pattern[size_t(mi) % c.pattern.size()];
            s.validation = 4;
            s.set(SampleKey::Winddirection, x.degrees);
            s.set(SampleKey::Windspeed, x.speed);
        }
        std::vector<HourlyStatsLine> lines;
        ASSERT_TRUE(HourlyStatsFile::parse(HourlyStatsFile::compose(m), lines)) << c.name;
        const float d = lines.at(0).items[HourlyStatsFile::Winddirection].average;
        EXPECT_TRUE(d >= 0 && d < 360) << c.name << ": " << d;
        if (c.expected >= 0) {
            const float off = std::fabs(std::remainder(d - c.expected, 360.0f));
            EXPECT_LT(off, 0.01f) << c.name << ": " << d;
        }
    }
}

// An hour's average is the mean of its readings, whatever their spacing: each
// reading counts once, the first as much as the last.
TEST_F(HourlyStats, AnHoursAverageIsTheMeanOfItsReadings)
{
    const struct
    {
        const char* name;
        bool (*read)(int minute);
    } hours[] = {
        {"every minute", [](int) { return true; }},
        {"every two minutes", [](int mi) { return mi % 2 == 0; }},
        {"every two minutes from the second", [](int mi) { return mi % 2 == 1; }},
        {"a gap of a quarter of an hour", [](int mi) { return mi < 20 || mi >= 35; }},
        {"a gap of five minutes, then every three",
         [](int mi) { return mi < 30 ? mi != 12 && (mi < 8 || mi > 12) : mi % 3 == 0; }},
    };
    MonthData m;
    m.number_of_samples = 3000;  // one sample a minute
    m.sampleArray.resize(size_t(m.number_of_samples));
    for (int h = 0; h < int(std::size(hours)); ++h)
        for (int mi = 0; mi < 60; ++mi) {
            if (!hours[h].read(mi))
                continue;
            SampleSlot& s = m.sampleArray[size_t(h * 60 + mi)];
            s.validation = 4;
            // A rise through the hour with a ripple: the last readings lie
            // far from the mean.
            s.set(SampleKey::Temperature, -3 + 0.1f * float(mi) + 0.3f * float(mi % 7));
            s.set(SampleKey::Pressure, 1000 + 0.5f * float(mi));
        }
    std::vector<HourlyStatsLine> lines;
    ASSERT_TRUE(HourlyStatsFile::parse(HourlyStatsFile::compose(m), lines));
    for (int h = 0; h < int(std::size(hours)); ++h) {
        SCOPED_TRACE(hours[h].name);
        for (const int item : {HourlyStatsFile::Temperature, HourlyStatsFile::Pressure}) {
            const int key = item == HourlyStatsFile::Temperature ? SampleKey::Temperature : SampleKey::Pressure;
            double sum = 0;
            int readings = 0;
            for (int mi = 0; mi < 60; ++mi)
                if (const SampleSlot& s = m.sampleArray[size_t(h * 60 + mi)]; s.validation == 4) {
                    sum += double(s.values[key]);
                    ++readings;
                }
            EXPECT_NEAR(lines.at(size_t(h)).items[item].average, sum / readings, 0.05) << item;
        }
    }
}

// A minute written two or three times (a restart within the minute) is one
// minute to the reader, and its rain and wind count once in the hour.
TEST_F(HourlyStats, ARepeatedMinuteCountsOnce)
{
    std::string once, repeated;
    for (int mi = 0; mi < 60; ++mi) {
        const std::string fields = "W:12.00 P:" + std::to_string(100 + 0.2 * mi) + " ";
        once += line(1, 10, mi, fields);
        repeated += line(1, 10, mi, fields);
        for (int extra = 0; extra < mi % 3; ++extra)
            repeated += line(1, 10, mi, fields);
    }
    MonthData a, b;
    ASSERT_EQ(MonthFile::parse(once, 6, 2025, a), MonthFile::Status::Ok);
    ASSERT_EQ(MonthFile::parse(repeated, 6, 2025, b), MonthFile::Status::Ok);
    EXPECT_EQ(HourlyStatsFile::compose(b), HourlyStatsFile::compose(a));
    std::vector<HourlyStatsLine> lines;
    ASSERT_TRUE(HourlyStatsFile::parse(HourlyStatsFile::compose(b), lines));
    EXPECT_NEAR(hourOf(lines, 1, 10).items[HourlyStatsFile::RainOfHour].max, 59 * 0.2, 1e-3);
}

// A minute whose pressure is the file's stand-in for none (Pr:0.0000) adds
// nothing to the hour's pressure: the day's lowest is a reading, never 0.
TEST_F(HourlyStats, AMinuteWithoutPressureLeavesThePressureOut)
{
    MonthData m;
    ASSERT_EQ(MonthFile::parse(std::string(MonthFile::versionLine()) + "t:010000 T:4.00 Pr:1024.0060 V:4 \n"
                                   + "t:010001 T:4.00 Pr:0.0000 V:4 \nt:010002 T:4.00 Pr:1025.0000 V:4 \n"
                                   + "t:010100 T:4.00 Pr:0.0000 V:4 \n",
                               1, 2025, m),
              MonthFile::Status::Ok);
    std::vector<HourlyStatsLine> lines;
    ASSERT_TRUE(HourlyStatsFile::parse(HourlyStatsFile::compose(m), lines));
    const HourlyStatsItem& p = lines[0].items[HourlyStatsFile::Pressure];
    EXPECT_FLOAT_EQ(p.min, 1024.006f);
    EXPECT_EQ(p.minute_of_min, 0);
    EXPECT_FLOAT_EQ(p.max, 1025);
    // An hour whose only pressure is the stand-in has none.
    EXPECT_EQ(lines[1].items[HourlyStatsFile::Pressure].minute_of_max, -1);
}

// The heat index is the temperature below 80 F (26.7 C) and needs a humidity
// above it: an hour of 30-31 C without a humidity reading has none.
TEST_F(HourlyStats, AHotHourWithoutHumidityHasNoHeatIndex)
{
    const struct
    {
        const char* name;
        float from, to;  // C over the hour
        std::optional<float> rh;
        bool heatIndex;
    } hours[] = {
        {"30-31 C without humidity", 30, 31, std::nullopt, false},
        {"25-26 C without humidity", 25, 26, std::nullopt, true},
        {"30-31 C at 60 %", 30, 31, 60.0f, true},
    };
    MonthData m;
    m.number_of_samples = 3000;  // one sample a minute
    m.sampleArray.resize(size_t(m.number_of_samples));
    for (int h = 0; h < int(std::size(hours)); ++h)
        for (int mi = 0; mi < 60; ++mi) {
            SampleSlot& s = m.sampleArray[size_t(h * 60 + mi)];
            s.validation = 4;
            s.set(SampleKey::Temperature, hours[h].from + (hours[h].to - hours[h].from) * float(mi) / 59);
            if (hours[h].rh)
                s.set(SampleKey::RH, *hours[h].rh);
        }
    std::vector<HourlyStatsLine> lines;
    ASSERT_TRUE(HourlyStatsFile::parse(HourlyStatsFile::compose(m), lines));
    for (int h = 0; h < int(std::size(hours)); ++h) {
        SCOPED_TRACE(hours[h].name);
        const HourlyStatsItem& hi = lines.at(size_t(h)).items[HourlyStatsFile::HeatIndex];
        EXPECT_EQ(hi.minute_of_max != -1, hours[h].heatIndex);
        if (hours[h].heatIndex) {
            EXPECT_GE(hi.max, hours[h].to - 1e-3f);
        }
    }
}
