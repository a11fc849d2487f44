// The monthly and annual climate reports on the statistics fixture: every
// day line worked out here from the fixture's minutes, the whole texts
// against their golden copies, the thresholds as shown and counted, the
// empty cells of months without data, and a month's mean temperature and
// average wind speed over its days that have a reading of each.
#include "NOAATestSupport.h"

#include <QRegularExpression>

#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"

#include <cmath>
#include <cstdio>

using namespace StatsFixture;

namespace {

bool valid(const SampleSlot& s) { return s.validation == 4 || s.validation == 16 || s.validation == 1; }
float val(const SampleSlot& s, int key) { return s.value(key, 0); }

// Values as the hourly statistics file keeps them: extremes to 3 decimals,
// averages to 4.
float kept(float v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return float(std::round(double(v) * scale) / scale);
}

// One hour as the hourly statistics define it: extremes of the minutes (the
// first minute that reaches them), the mean of the minutes' readings, and the
// direction the wind came from on average (the minutes' bearings as vectors
// as long as their wind speed).
struct HourFigures
{
    bool data = false;
    float tAverage = 0, windAverage = 0, windMax = 0, directionAverage = 0, gustMax = 0;
    int gustMinute = -1;
};

HourFigures hourOf(const SampleSlot* dayMinutes, int h)
{
    HourFigures hf;
    double east = 0, north = 0, sumT = 0, sumW = 0, sumDir = 0;
    int readings = 0;
    for (int mi = 0; mi < 60; ++mi) {
        const SampleSlot& s = dayMinutes[h * 60 + mi];
        if (!valid(s))
            continue;
        const float t = val(s, SampleKey::Temperature), w = val(s, SampleKey::Windspeed),
                    g = val(s, SampleKey::Windgust), dir = val(s, SampleKey::Winddirection);
        east += double(w) * std::sin(double(dir) * M_PI / 180.0);
        north += double(w) * std::cos(double(dir) * M_PI / 180.0);
        sumT += t;
        sumW += w;
        sumDir += dir;
        ++readings;
        if (!hf.data) {
            hf = {true, t, w, w, dir, g, h * 60 + mi};
            continue;
        }
        hf.windMax = std::max(hf.windMax, w);
        if (g > hf.gustMax) {
            hf.gustMax = g;
            hf.gustMinute = h * 60 + mi;
        }
    }
    if (readings) {
        hf.tAverage = float(sumT / readings);
        hf.windAverage = float(sumW / readings);
        hf.directionAverage = float(sumDir / readings);
    }
    hf.windMax = kept(hf.windMax, 3);
    hf.gustMax = kept(hf.gustMax, 3);
    hf.windAverage = kept(hf.windAverage, 4);
    if (east != 0 || north != 0) {
        const double bearing = std::atan2(east, north) * 180.0 / M_PI;
        hf.directionAverage = kept(float(bearing < 0 ? bearing + 360.0 : bearing), 4);
    }
    return hf;
}

// One local day of the fixture, from its minutes.
struct DayLine
{
    bool data = false;
    double max = -1e9, min = 1e9, mean = 0, hdd = 0, cdd = 0, rain = 0, wind = 0, gust = 0;
    int maxMinute = -1, minMinute = -1, gustMinute = -1;
    int dominant = 0;  // degrees, by the hours' wind
};

DayLine dayLineOf(int y, int mo, int d)
{
    const MonthData& month = months().at(y * 100 + mo);
    DayLine f;
    double previous = 0;
    bool havePrevious = false;
    for (int64_t i = 0; i < int64_t(d - 1) * 1440; ++i)
        if (valid(month.sampleArray[size_t(i)])) {
            previous = val(month.sampleArray[size_t(i)], SampleKey::TotalRain);
            havePrevious = true;
        }
    const SampleSlot* m = day(y, mo, d);
    for (int minute = 0; minute < 1440; ++minute) {
        const SampleSlot& s = m[minute];
        if (!valid(s))
            continue;
        f.data = true;
        const float t = val(s, SampleKey::Temperature);
        if (t > f.max) {
            f.max = t;
            f.maxMinute = minute;
        }
        if (t < f.min) {
            f.min = t;
            f.minMinute = minute;
        }
        const float total = val(s, SampleKey::TotalRain);
        if (havePrevious && total >= previous && total - previous < 30)
            f.rain += total - previous;
        previous = total;
        havePrevious = true;
    }
    // The day's average wind is the mean of its own hours' averages, and its
    // degree days the mean over its hours of their degrees off the reference.
    double sectors[36] = {}, largest = 0;
    double sumT = 0, sumW = 0;
    int hours = 0;
    for (int h = 0; h < 24; ++h) {
        const HourFigures hf = hourOf(m, h);
        if (!hf.data)
            continue;
        ++hours;
        sumT += hf.tAverage;
        sumW += hf.windAverage;
        if (hf.tAverage < 18.33333)
            f.hdd += 18.33333 - hf.tAverage;
        if (hf.tAverage > 18.33333)
            f.cdd += hf.tAverage - 18.33333;
        // Equal hours: the later one's time.
        if (hf.gustMax >= f.gust) {
            f.gust = hf.gustMax;
            f.gustMinute = hf.gustMinute;
        }
        const int sector = int(hf.directionAverage) / 10;
        if (hf.windMax > 0 && sector >= 0 && sector < 36) {
            sectors[sector] += hf.windMax;
            if (sectors[sector] > largest) {
                largest = sectors[sector];
                f.dominant = sector * 10;
            }
        }
    }
    if (hours) {
        f.mean = sumT / hours;
        f.wind = sumW / hours;
        f.hdd /= hours;
        f.cdd /= hours;
    }
    return f;
}

// printf, but a value that rounds to zero is written "0.0", never "-0.0".
std::string printf1(const char* format, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    std::string s = b;
    const size_t minus = s.find('-');
    if (minus != std::string::npos && s.find_first_of("123456789") == std::string::npos)
        s[minus] = ' ';
    return s;
}

std::string hhmm(int minuteOfDay)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
    return b;
}

// The day line as the report lays it out, in metric or US units.
std::string expectedLine(int d, const DayLine& f, bool us)
{
    char head[16];
    std::snprintf(head, sizeof head, "%02d", d);
    if (!f.data)
        return std::string(head) + "\n";
    auto t = [us](double c) { return us ? c * 9.0 / 5.0 + 32.0 : c; };
    const double degreeDays = us ? 9.0 / 5.0 : 1.0;
    const double rain = us ? f.rain / 25.4 : f.rain;
    const double speed = us ? 1.0 / 1.609344 : 1.0;
    std::string line = head;
    line += printf1("    %5.1f", t(f.mean)) + printf1("   %5.1f   ", t(f.max)) + hhmm(f.maxMinute);
    line += printf1("    %5.1f   ", t(f.min)) + hhmm(f.minMinute);
    line += printf1("     %5.1f", f.hdd * degreeDays) + printf1("    %5.1f", f.cdd * degreeDays);
    line += printf1("    %5.2f", rain) + printf1("    %5.1f", f.wind * speed);
    line += printf1("    %5.1f    ", f.gust * speed) + hhmm(f.gustMinute);
    line += "    " + SkyloomDataManager::getWindDirectionFromParam(f.dominant).toStdString() + "\n";
    return line;
}

QStringList dayLines(const QString& report)
{
    QStringList out;
    for (const QString& l : report.split(QLatin1Char('\n')))
        if (l.size() >= 2 && l.at(0).isDigit() && l.at(1).isDigit() && (l.size() == 2 || l.at(2) == QLatin1Char(' ')))
            out.append(l + QLatin1Char('\n'));
    return out;
}

// The day lines in a zone near UTC and in one far from it (at a 45-minute
// offset): the days are local days whatever the zone.
class NOAADayLinesTest : public NOAATest, public ::testing::WithParamInterface<const char*>
{
protected:
    const char* zone() const override { return GetParam(); }
};

} // namespace

TEST_P(NOAADayLinesTest, DayLinesMatchTheMinutes)
{
    for (const bool us : {false, true}) {
        SCOPED_TRACE(us ? "US units" : "metric units");
        useUSUnits(us);
        for (const Month& m : {Month{2025, 11}, Month{2025, 12}}) {
            const int days = LocalTime::daysInMonth(m.month, m.year);
            const QString text = report(1, at(m.year, m.month, days, 12));
            const QStringList lines = dayLines(text);
            ASSERT_EQ(lines.size(), days) << text.toStdString();
            for (int d = 1; d <= days; ++d) {
                SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(m.year).arg(m.month).arg(d).toStdString());
                EXPECT_EQ(lines.at(d - 1).toStdString(), expectedLine(d, dayLineOf(m.year, m.month, d), us));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, NOAADayLinesTest, ::testing::Values("Europe/London", "Pacific/Chatham"));

TEST_F(NOAATest, HeaderNamesTheStationAndItsPosition)
{
    const QString text = report(1, at(2025, 12, 31));
    EXPECT_TRUE(text.startsWith(QStringLiteral("MONTHLY CLIMATOLOGICAL SUMMARY for Dec 2025\n\nNAME: Testbury Hill\n"
                                               "ELEV: 52.5 Metres  LAT: 051° 28' 22\" N  LONG: 000° 00' 04\" W\n\n")))
        << text.toStdString();
    useUSUnits(true);
    EXPECT_TRUE(report(2, at(2025, 12, 31)).contains(QStringLiteral("2025\n\nNAME: Testbury Hill\nELEV: 172.2 Feet  LAT")));
}

// The elevation (typed in metres) is given in the length of the report's own
// figures, whatever the cloud-base unit; the name is the one the location
// pane shows, also while the factory names stand.
TEST_F(NOAATest, HeaderGivesTheElevationInTheReportsLengthAndTheNameTheUserSees)
{
    struct Case
    {
        int rainUnits, heightUnits;
        const char* location1;
        const char* location1search;
        const char* header;
    };
    const Case cases[] = {
        {0, 1, "My Station", "Local", "NAME: Local\nELEV: 52.5 Metres  "},  // metric, cloud base left in feet
        {0, 0, "Hilltop", "Hilltop", "NAME: Hilltop\nELEV: 52.5 Metres  "},
        {1, 0, "My Station", "Hill Farm", "NAME: Hill Farm\nELEV: 172.2 Feet  "},
        {1, 1, "Testbury Hill", "Local", "NAME: Testbury Hill\nELEV: 172.2 Feet  "},
    };
    for (const Case& c : cases) {
        set(QStringLiteral("Location1"), QString::fromUtf8(c.location1));
        set(QStringLiteral("Location1search"), QString::fromUtf8(c.location1search));
        set(QStringLiteral("precipitationUnitsMenu"), c.rainUnits);
        set(QStringLiteral("heightUnitsMenu"), c.heightUnits);
        Units::set_units();
        manager.refreshUnitsLabels();
        noaa->unitsChanged();
        for (int type : {1, 2})
            EXPECT_TRUE(report(type, at(2025, 12, 31)).contains(QString::fromUtf8(c.header)))
                << type << " " << report(type, at(2025, 12, 31)).left(160).toStdString();
    }
}

// The thresholds are the settings (degrees C) converted and rounded to the
// places the report shows; the day counts compare with the shown value.
TEST_F(NOAATest, ThresholdsAreShownRoundedAndCountedAsShown)
{
    struct Case
    {
        bool us;
        const char* monthly;
        const char* annual;
    };
    const Case cases[] = {
        {false, "Max >=  32.2:  0\n", ">=32 <=0 <=0 <=-18"},
        {true, "Max >=  90.0:  0\n", ">=90 <=32 <=32 <=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us ? "US" : "metric");
        useUSUnits(c.us);
        EXPECT_TRUE(report(1, at(2025, 12, 31)).contains(QString::fromLatin1(c.monthly)));
        EXPECT_TRUE(report(2, at(2025, 12, 31)).simplified().contains(QString::fromLatin1(c.annual)));
    }

    // A December day whose maximum lies less than 0.45 above a whole degree:
    // with the threshold at that degree + 0.45, the annual report shows the
    // whole degree and counts the day.
    useUSUnits(false);
    int target = 0;
    double maximum = 0;
    for (int d = 1; d <= 31 && !target; ++d) {
        const DayLine f = dayLineOf(2025, 12, d);
        if (f.max - std::floor(f.max) < 0.45) {
            target = d;
            maximum = f.max;
        }
    }
    ASSERT_GT(target, 0);
    const double threshold = std::floor(maximum) + 0.45;
    set(QStringLiteral("NOAAHighTemperatureF"), threshold);
    int asShown = 0, asSet = 0;
    for (int d = 1; d <= 31; ++d) {
        const double max = dayLineOf(2025, 12, d).max;
        asShown += max >= std::round(threshold);
        asSet += max >= threshold;
    }
    ASSERT_NE(asShown, asSet);
    const QString annual = report(2, at(2025, 12, 31));
    const QString heading = QStringLiteral(">=%1 ").arg(qlonglong(std::round(threshold)));
    EXPECT_TRUE(annual.contains(heading)) << annual.toStdString();
    const QString december = annual.split(QLatin1Char('\n')).filter(QStringLiteral("25 12 ")).value(0);
    const QStringList cells = december.simplified().split(QLatin1Char(' '));
    ASSERT_GE(cells.size(), 4);
    EXPECT_EQ(cells.at(cells.size() - 4).toInt(), asShown) << december.toStdString();
}

// A month or year without data prints empty cells, never the statistics'
// "no value" markers.
TEST_F(NOAATest, PeriodsWithoutDataPrintEmptyCells)
{
    const struct
    {
        int type;
        QDateTime when;
        const char* mustContain;
    } cases[] = {
        {1, at(2025, 9, 30), "09\n10\n"},                   // a month before the first sample
        {1, at(2025, 11, 30), "\n10\n"},                    // a day without data
        {2, at(2025, 12, 31), "\n25  1\n25  2\n"},          // months before the first sample
        {2, at(2024, 12, 31), "\n24 12\n"},                 // a year before the first sample
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when.toString(Qt::ISODate).toStdString());
        const QString text = report(c.type, c.when);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.mustContain))) << text.toStdString();
        for (const char* marker : {"10000", "-1000000", "nan", "inf", "9999"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(marker), Qt::CaseInsensitive)) << marker << "\n"
                                                                                        << text.toStdString();
    }
    // The totals of a month without a valid day are empty cells.
    const QString september = report(1, at(2025, 9, 30));
    const QStringList lines = september.split(QLatin1Char('\n'));
    const qsizetype rule = lines.lastIndexOf(QString(109, QLatin1Char('-')));
    ASSERT_GT(rule, 0);
    const QString totals = lines.value(rule + 1);
    EXPECT_EQ(totals.simplified(), QStringLiteral("- - - - - - - - - - - -")) << september.toStdString();
    EXPECT_TRUE(september.contains(QStringLiteral("Max Rain:      - ON -\n")));
}

// A small month of its own: 1 and 2 November at 8.0 and 9.8 C, and 3 November
// with wind and rain but no temperature; 1 November without an anemometer
// reading, 2 and 3 November at 5 and 8 km/h. The month's mean temperature is
// that of the two days that have one, its average wind speed that of the two
// days that have a wind reading.
TEST_F(NOAATest, TheMonthsMeansAreOverTheDaysThatHaveTheirReading)
{
    {
        MonthData november;
        november.month_start_date = LocalTime::join(2025, 11, 1);
        november.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(11, 2025);
        november.sampleArray.resize(size_t(november.number_of_samples));
        for (int day = 1; day <= 3; ++day)
            for (int minute = 0; minute < 1440; ++minute) {
                SampleSlot& s = november.sampleArray[size_t((day - 1) * 1440 + minute)];
                s.validation = 4;
                if (day < 3)
                    s.set(SampleKey::Temperature, day == 1 ? 8.0f : 9.8f);
                if (day > 1)
                    s.set(SampleKey::Windspeed, day == 2 ? 5.0f : 8.0f);
                s.set(SampleKey::TotalRain, 100 + float(minute / 360) * 0.5f);
                s.setTime(LocalTime::join(2025, 11, day, minute / 60, minute % 60));
            }
        SkyloomDataManager writer;
        writer.initialiseMonth(at(2025, 11, 1, 0, 1), false);
        *writer.monthData1Dict() = november;
        writer.create_pv2_file_from_dict(writer.getNewPathForYear(2025, 11, true));
    }
    store = std::make_unique<SkyloomDataManager>();
    store->init(0);
    makeCache();
    wire();
    useUSUnits(false);
    const QString text = report(1, at(2025, 11, 30));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // 3 November is a day of the report: its line has its rain and wind.
    ASSERT_EQ(lines.filter(QRegularExpression(QStringLiteral("^03 .*\\d"))).size(), 1) << text.toStdString();
    const qsizetype rule = lines.lastIndexOf(QString(109, QLatin1Char('-')));
    ASSERT_GT(rule, 0);
    const QString totals = lines.value(rule + 1).simplified();
    EXPECT_EQ(totals.section(QLatin1Char(' '), 0, 0), QStringLiteral("8.9")) << text.toStdString();
    EXPECT_EQ(totals.section(QLatin1Char(' '), 8, 8), QStringLiteral("6.5")) << text.toStdString();
}

#include "NOAAGoldenTexts.h"

// The whole texts, metric and US, of December 2025 (the month before "now")
// and of 2025 (the year before), against copies checked by eye; their day
// lines are the ones worked out from the minutes above.
TEST_F(NOAATest, WholeTextsMatchTheirGoldenCopies)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(nowSeconds()));
    const struct
    {
        bool us;
        int type;
        const char* golden;
    } cases[] = {
        {false, 4, NOAAGolden::kMonthlyMetric},
        {true, 4, NOAAGolden::kMonthlyUS},
        {false, 5, NOAAGolden::kAnnualMetric},
        {true, 5, NOAAGolden::kAnnualUS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.us ? "US " : "metric ") + std::to_string(c.type));
        useUSUnits(c.us);
        const QString text = report(c.type, now);
        if (const QByteArray dump = qgetenv("SKYLOOM_NOAA_GOLDEN_DUMP"); !dump.isEmpty()) {
            QFile out(QString::fromUtf8(dump) + QStringLiteral("/%1-%2.txt").arg(c.us).arg(c.type));
            out.open(QIODevice::WriteOnly);
            out.write(text.toUtf8());
        }
        EXPECT_EQ(text.toStdString(), std::string(c.golden));
    }
}
