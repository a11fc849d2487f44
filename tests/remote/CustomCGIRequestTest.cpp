/*
 * Checks the custom HTTP upload's pure functions, with no network or worker thread: how a reply
 * body becomes a state number, which addresses may be used, and how values become query pieces.
 * Each test feeds a table of inputs to one function and compares the result. Quantities that are
 * missing must leave their piece out altogether, not send a zero or a marker value.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include <limits>

#include "remote/uploads/customcgi/CustomCGIRequest.h"

namespace {

using CustomCGIRequest::DailyRow;
using CustomCGIRequest::kDailyRows;

TEST(CustomCGIRequest, OkMustStandAsAWord)
{
    // The word is matched with its case and must not touch other letters, so "OK." passes and
    // "OKAY" does not. Length counts before content: 99 blanks are still searched and give 990,
    // while 100 bytes give 810 although they begin with OK.
    const struct
    {
        QByteArray body;
        UploadRunState state;
    } cases[] = {
        {"OK", 200},
        {"Status: OK\n", 200},
        {"OK.", 200},
        {"BROKEN", 990},
        {"OKAY", 990},
        {"ok", 990},
        {"", 990},
        {"\xff\xfeOK", 711},
        {QByteArray(99, ' ') , 990},
        {QByteArray("OK").leftJustified(100, ' '), 810},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.constData());
        EXPECT_EQ(CustomCGIRequest::classifyReply(c.body), c.state);
    }
}

TEST(CustomCGIRequest, OnlyHttpAndHttpsAddresses)
{
    EXPECT_TRUE(CustomCGIRequest::isUsableAddress(QUrl("http://example.net/cgi?id=1")));
    EXPECT_TRUE(CustomCGIRequest::isUsableAddress(QUrl("HTTPS://example.net/")));
    for (const char* address : {"file:///etc/passwd?x=1", "ftp://example.net/up", "data:text/plain,OK",
                                "http:///nohost", "example.net/cgi", ""}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(CustomCGIRequest::isUsableAddress(QUrl(QString::fromLatin1(address))));
    }
}

// Statistics values come in the user's units and go out in imperial ones.
TEST(CustomCGIRequest, DailyValuesInTheRowsUnits)
{
    const auto row = [](const char* key) -> const DailyRow& {
        for (const DailyRow& r : kDailyRows)
            if (QByteArray(r.valueKey) == key)
                return r;
        // A mistyped key fails the test here, as there is no row to return a reference to.
        throw std::out_of_range(key);
    };
    const struct
    {
        const char* key;
        double value;
        // The cases vary the first number for temperature, the second for pressure and the third
        // for wind. For example, 20 m/s is 44.7 mph and goes out as 45.
        CustomCGIRequest::UserUnits units;
        const char* piece;  // empty: left out
    } cases[] = {
        {"hiwindspeedmph", 20, {0, 0, 2}, "&hiwindspeedmph=23"},  // knots
        {"hiwindspeedmph", 20, {0, 0, 0}, "&hiwindspeedmph=12"},  // km/h
        {"hiwindspeedmph", 20, {0, 0, 3}, "&hiwindspeedmph=45"},  // m/s
        {"hiwindspeedmph", 20, {0, 0, 1}, "&hiwindspeedmph=20"},  // mph
        {"hibaroinch", 1013.2, {0, 4, 0}, "&hibaroinch=29.920"},  // hPa
        {"lobaroinch", 29.92, {0, 1, 0}, "&lobaroinch=29.920"},  // inHg
        {"hitemp", 20, {0, 0, 0}, "&hitemp=68.0"},  // Celsius
        {"lotemp", 68, {1, 0, 0}, "&lotemp=68.0"},  // Fahrenheit
        {"hihum", 97.4, {0, 0, 0}, "&hihum=97"},
        {"hiuv", 6.24, {1, 1, 1}, "&hiuv=6.2"},
        // The statistics' marks for a day without the quantity.
        {"hisolar", -1000000, {0, 0, 0}, ""},
        {"hiuv", -10000, {0, 0, 0}, ""},
        {"lotemp", std::numeric_limits<double>::quiet_NaN(), {0, 0, 0}, ""},
    };
    const double time = 1714979100;  // a whole minute
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        const DailyRow& r = row(c.key);
        const QByteArray piece = CustomCGIRequest::dailyPiece(r, c.value, time, c.units);
        if (!*c.piece) {
            EXPECT_TRUE(piece.isEmpty()) << piece.constData();
            continue;
        }
        // Including the "&" and the time key pins the value's last digit, so 68.00 would not pass
        // for 68.0.
        EXPECT_TRUE(piece.startsWith(QByteArray(c.piece) + "&" + r.timeKey + "=")) << piece.constData();
        // %3A is the encoded colon between hours and minutes; the digits of the time are not
        // compared.
        EXPECT_TRUE(QByteArray(piece).contains("%3A")) << piece.constData();
    }
}

// The three-hour change is sent only with a pressure now and a stored reading
// three hours ago; without the older reading it is left out, never the whole
// pressure.
TEST(CustomCGIRequest, AThreeHourChangeWithoutItsStartIsLeftOut)
{
    WeatherSample r;
    const double missing = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double change;
        bool pressureNow;
        const char* expected;  // nullptr: no piece
    } cases[] = {
        {1.6932, true, "&baro3hrinch=0.050"},
        {missing, true, nullptr},
        {1.6932, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // The sample is shared by the cases, so the pressure is set or cleared on each pass. A
        // change of 1.6932 hPa is 0.050 inHg.
        r.pressure_mB = c.pressureNow ? WeatherSample::Value(1024.006) : std::nullopt;
        const QByteArray q = CustomCGIRequest::buildPieces(r, 1714979100, false, c.change, {});
        if (c.expected)
            EXPECT_TRUE(q.contains(c.expected)) << q.constData();
        else
            EXPECT_FALSE(q.contains("baro3hrinch")) << q.constData();
    }
}

} // namespace
