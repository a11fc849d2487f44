/*
 * Checks the text that CWOPPacket makes for a weather report and for the login that precedes it. A
 * fixed station input and a fixed weather record go into build(), which returns the report text, a
 * flag for missing values and the log lines for data the user left out. The tests change one of
 * the two inputs and look for the effect in the text, with the golden report as the common base.
 * Station ID and passcode are tested apart from the report, through the validators and
 * loginLine().
 */
#include <gtest/gtest.h>

#include "WundergroundRecord.h"
#include "remote/uploads/cwop/CWOPPacket.h"

using namespace uploadtest;

namespace {

CWOPPacket::Input fixtureInput()
{
    CWOPPacket::Input in;
    in.stationID = QStringLiteral("EW1234");
    // Coordinates are in hundredths of an arc minute: 51 x 60 + 28.50 = 3088.50 minutes, stored as
    // 308850. A negative value means south or west.
    in.latitude = 308850;   // 51 deg 28.50 min N
    in.longitude = -783;    // 0 deg 7.83 min W
    // The report carries hundredths of an inch, here p029. In binary 0.29 x 100 lands just below
    // 29, so cutting it without rounding would give p028.
    in.rain24hInches = 0.29;
    in.hardwareCode = 43;
    // A fixed time keeps the golden text stable: 060708z is day 06, 07:08 UTC.
    in.nowUtc = fixtureDate();
    return in;
}

WeatherSample cwopRecord()
{
    WeatherSample r = fixtureRecord();
    r.averageWindspeed_kmh = 16.1;  // 10.0 mph
    return r;
}

// The report of the fixture record, field by field.
TEST(CWOPPacket, GoldenReport)
{
    const CWOPPacket::Report report = CWOPPacket::build(fixtureInput(), cwopRecord());
    EXPECT_FALSE(report.missing);
    EXPECT_EQ(report.text, QByteArray("EW1234>APRS,TCPIP*:@060708z5128.50N/00007.83W_225/010g012t054r010p029P050h01"
                                      "b10132L456SkyloomV330B255H43\r\n"));
    EXPECT_TRUE(report.omissionLogLines.isEmpty());
}

TEST(CWOPPacket, Coordinates)
{
    EXPECT_EQ(CWOPPacket::latitudeText(308850), "5128.50N");
    EXPECT_EQ(CWOPPacket::longitudeText(-783), "00007.83W");
    // The fraction is cut, not rounded: 3090.257 minutes are 51 degrees and 30.257 minutes,
    // written 30.25.
    EXPECT_EQ(CWOPPacket::latitudeText(-309025.7), "5130.25S");
    EXPECT_EQ(CWOPPacket::longitudeText(1080000), "18000.00E");
    // A stored value beyond its width is held at the width, never longer.
    EXPECT_EQ(CWOPPacket::latitudeText(1080000), "9900.00N");
}

// Each value keeps its width: a decoder reads the fields by position.
TEST(CWOPPacket, FieldsKeepTheirWidth)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain pointer. Each receives both inputs, so a
        // case may alter the record or the station data.
        void (*change)(WeatherSample&, CWOPPacket::Input&);
        const char* piece;
    };
    // Humidity has two digits, so 100 becomes 00 and a real 0 is raised to 01 to stay distinct.
    // Temperature is rounded, and -0.4 loses its sign. From 1000 W the solar letter turns to a
    // small l and 1000 is taken off: 1250 gives l250. Pressure is cut to tenths, 1013.27 to 10132.
    // Values too large for their field stop at its limit, and a 24 hour rain without a reading is
    // filled with dots.
    const Case cases[] = {
        {"humidity 100", [](WeatherSample& r, CWOPPacket::Input&) { r.rh = 100; }, "h00"},
        {"humidity 0", [](WeatherSample& r, CWOPPacket::Input&) { r.rh = 0; }, "h01"},
        {"-4.6 F", [](WeatherSample& r, CWOPPacket::Input&) { r.temperature_C = (-4.6 - 32) * 5 / 9; }, "t-05"},
        {"-4.4 F", [](WeatherSample& r, CWOPPacket::Input&) { r.temperature_C = (-4.4 - 32) * 5 / 9; }, "t-04"},
        {"72.5 F", [](WeatherSample& r, CWOPPacket::Input&) { r.temperature_C = (72.5 - 32) * 5 / 9; }, "t073"},
        {"-0.4 F", [](WeatherSample& r, CWOPPacket::Input&) { r.temperature_C = (-0.4 - 32) * 5 / 9; }, "t000"},
        {"-150 F", [](WeatherSample& r, CWOPPacket::Input&) { r.temperature_C = (-150.0 - 32) * 5 / 9; }, "t-99"},
        {"1250 W", [](WeatherSample& r, CWOPPacket::Input&) { r.solar_WM2 = 1250; }, "l250"},
        {"999 W", [](WeatherSample& r, CWOPPacket::Input&) { r.solar_WM2 = 999; }, "L999"},
        {"3000 W", [](WeatherSample& r, CWOPPacket::Input&) { r.solar_WM2 = 3000; }, "l999"},
        {"1013.27 mb", [](WeatherSample& r, CWOPPacket::Input&) { r.pressure_mB = 1013.27; }, "b10132"},
        {"30 in rain", [](WeatherSample&, CWOPPacket::Input& in) { in.rain24hInches = 30; }, "p999"},
        {"7.366 mm in 24 h", [](WeatherSample&, CWOPPacket::Input& in) { in.rain24hInches = 7.366 / 25.4; }, "p029"},
        {"no rain reading in 24 h", [](WeatherSample&, CWOPPacket::Input& in) { in.rain24hInches.reset(); }, "p..."},
        {"7.366 mm", [](WeatherSample& r, CWOPPacket::Input&) { r.dailyRain_mm = 7.366; }, "P029"},
        {"rate 7.366 mm", [](WeatherSample& r, CWOPPacket::Input&) { r.rainRate_mmh = 7.366; }, "r029"},
        {"wind 1000 mph", [](WeatherSample& r, CWOPPacket::Input&) { r.averageWindspeed_kmh = 1700; }, "/999"},
        // 16.9 km/h is 10.5 mph: converted first, then cut (from whole km/h it would be 9).
        {"gust 16.9 km/h", [](WeatherSample& r, CWOPPacket::Input&) { r.gust10m_kmh = 16.9; }, "g010"},
    };
    const int fixtureLength = CWOPPacket::build(fixtureInput(), cwopRecord()).text.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeatherSample r = cwopRecord();
        CWOPPacket::Input in = fixtureInput();
        c.change(r, in);
        const CWOPPacket::Report report = CWOPPacket::build(in, r);
        EXPECT_TRUE(report.text.contains(c.piece)) << report.text.constData();
        // The search alone would also accept a field that has grown, such as p9990 for p999; the
        // equal length rules that out.
        EXPECT_EQ(report.text.size(), fixtureLength) << report.text.constData();
    }
}

TEST(CWOPPacket, OmissionsAndMissingValues)
{
    CWOPPacket::Input in = fixtureInput();
    in.omit.wind = true;
    in.omit.rain = true;
    CWOPPacket::Report report = CWOPPacket::build(in, cwopRecord());
    // Omitted wind keeps its place as dots, while the three rain fields vanish altogether. The
    // user's choice is logged but does not count as a missing value.
    EXPECT_TRUE(report.text.contains("W_.../...g...t054h01b10132")) << report.text.constData();
    EXPECT_EQ(report.omissionLogLines,
              QStringList({"*** Skipping wind data. (User omitted) ***", "***Skipping rain data. (User omitted)***"}));
    EXPECT_FALSE(report.missing);

    in = fixtureInput();
    // Temperature is filled with dots like the wind; humidity and pressure drop out.
    in.omit.temperature = in.omit.humidity = in.omit.pressure = true;
    report = CWOPPacket::build(in, cwopRecord());
    EXPECT_TRUE(report.text.contains("g012t...r010p029P050L456")) << report.text.constData();

    // A missing wind direction leaves its piece out and withholds the report;
    // a missing rain rate or solar value is no missing value.
    WeatherSample r = cwopRecord();
    r.winddirection_degrees.reset();
    report = CWOPPacket::build(fixtureInput(), r);
    EXPECT_TRUE(report.missing);
    EXPECT_TRUE(report.text.contains("00007.83W/010g012")) << report.text.constData();
    r = cwopRecord();
    r.rainRate_mmh.reset();
    r.solar_WM2.reset();
    report = CWOPPacket::build(fixtureInput(), r);
    EXPECT_FALSE(report.missing);
    EXPECT_TRUE(report.text.contains("t054p029P050h01b10132SkyloomV330B255H43")) << report.text.constData();
}

TEST(CWOPPacket, IdentityIsCheckedBeforeTheLoginLine)
{
    EXPECT_EQ(CWOPPacket::loginLine(QStringLiteral("EW1234-5"), QStringLiteral("-1")),
              QByteArray("user EW1234-5 pass -1 vers Skyloom\r\n"));
    EXPECT_EQ(CWOPPacket::loginLine(QStringLiteral("N0CALL"), QStringLiteral("12345")),
              QByteArray("user N0CALL pass 12345 vers Skyloom\r\n"));
    // A line break inside an ID would end the login line early and begin a second one. The
    // accented letter shows that only plain ASCII letters pass, and it needs fromUtf8() to arrive
    // as one character.
    const char* badIDs[] = {"", "EW1234\r\nuser X", "EW 1234", "EW1234567X", "EW_1", "ÉW1"};
    for (const char* id : badIDs) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(CWOPPacket::isValidStationID(QString::fromUtf8(id)));
        EXPECT_TRUE(CWOPPacket::loginLine(QString::fromUtf8(id), QStringLiteral("-1")).isEmpty());
    }
    // A minus is accepted only in front, with a digit after it, and six digits are too many.
    const char* badPasscodes[] = {"", "-", "123456", "12 3", "1\r\n", "--1", "1-"};
    for (const char* p : badPasscodes) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(CWOPPacket::isValidPasscode(QString::fromLatin1(p)));
    }
}

} // namespace
