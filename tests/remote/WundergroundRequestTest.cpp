/*
 * Checks the text side of the upload without a network: how a sample becomes a query, which part
 * of that query may be logged, and which state a reply body gives. Samples start from the shared
 * fixture, so the expected strings depend on its values.
 */
#include <gtest/gtest.h>

#include "WundergroundRecord.h"
#include "remote/uploads/wunderground/WundergroundRequest.h"

using namespace uploadtest;
using WundergroundRequest::buildQuery;
using WundergroundRequest::classifyReply;

namespace {

// The & and the space in the password have to arrive as a%26b%20c, or the & would begin a new
// field.
const WundergroundRequest::Identity kIdentity{QStringLiteral("KXXTEST1"), QStringLiteral("a&b c")};

} // namespace

TEST(WundergroundRequest, FixtureRecordGivesTheKnownQuery)
{
    WundergroundRequest::Options normal;
    EXPECT_EQ(buildQuery(kIdentity, fixtureRecord(), fixtureDate(), normal), QByteArray(kFixtureQuery));

    WundergroundRequest::Options realTime;
    realTime.realTime = true;
    realTime.realTimeInterval = 2.5;
    EXPECT_EQ(buildQuery(kIdentity, fixtureRecord(), fixtureDate(), realTime),
              QByteArray(kFixtureQuery) + "&realtime=1&rtfreq=2.5");
}

TEST(WundergroundRequest, StationIdCannotAddFields)
{
    // Unescaped, this ID would end at the & and put a second action field in the query.
    const WundergroundRequest::Identity identity{QStringLiteral("K1&action=x y"), QStringLiteral("p")};
    const QByteArray query = buildQuery(identity, fixtureRecord(), fixtureDate(), {});
    EXPECT_TRUE(query.startsWith("ID=K1%26action%3Dx%20y&PASSWORD=p&dateutc="));
}

// Values the sample does not hold are left out rather than sent as 0.
TEST(WundergroundRequest, FieldsWithoutValueAreLeftOut)
{
    WeatherSample r = fixtureRecord();
    r.windspeed_kmh.reset();
    r.gust1m_kmh.reset();
    r.gust10m_kmh.reset();
    r.gustDirection1m_degrees.reset();
    r.gustDirection10m_degrees.reset();
    r.dailyRain_mm.reset();
    r.insideRh = 40;  // indoor upload is off
    r.insideTemperature_C = 0;
    // Extra temperatures are numbered from 2, so index 0 gives temp2f and index 7 temp9f; soil
    // index 0 has no number and index 2 gives soiltemp3f.
    r.extraTemperature_C[0] = 10.0;
    r.extraTemperature_C[7] = -5.0;
    r.soilTemperature_C[0] = 0.0;
    r.soilTemperature_C[2] = 20.0;
    r.soilMoisture[1] = 33.9;
    r.leafWetness[1] = 7.2;
    const QByteArray query = buildQuery(kIdentity, r, fixtureDate(), {});
    for (const char* absent : {"windspeedmph", "windgust", "dailyrainin", "indoor"})
        EXPECT_FALSE(query.contains(absent)) << absent;
    // winddir directly followed by humidity shows that no wind or gust field is left between them.
    EXPECT_TRUE(query.contains("&winddir=225&humidity=1&"));
    EXPECT_TRUE(query.contains("&UV=3.3&temp2f=50.00&temp9f=23.00&soiltempf=32.00&soiltemp3f=68.00"
                               "&soilmoisture2=33&leafwetness2=7&softwaretype="));

    WundergroundRequest::Options indoor;
    indoor.uploadIndoor = true;
    const QByteArray withIndoor = buildQuery(kIdentity, r, fixtureDate(), indoor);
    EXPECT_TRUE(withIndoor.contains("&indoorhumidity=40&"));
    EXPECT_TRUE(withIndoor.contains("&indoortempf=32.00&"));
}

TEST(WundergroundRequest, LoggableQueryHoldsNeitherIdNorPassword)
{
    const QByteArray query = buildQuery(kIdentity, fixtureRecord(), fixtureDate(), {});
    // The loggable part is an unchanged tail of the query, from dateutc on.
    const QByteArray loggable = WundergroundRequest::loggableQuery(query);
    EXPECT_TRUE(loggable.startsWith("dateutc=2024-05-06"));
    EXPECT_TRUE(query.endsWith(loggable));
    EXPECT_FALSE(loggable.contains("ID=")) << loggable.constData();
}

TEST(WundergroundRequest, RepliesGiveStates)
{
    // Acceptance needs exactly success and one line feed; a missing feed or a trailing space gives
    // 990. The \xff body padded to 100 bytes gives 990 rather than 711, so length outranks the
    // encoding.
    const struct
    {
        QByteArray body;
        UploadRunState state;
    } cases[] = {
        {"success\n", 200},
        {"success", 990},
        {"success\n ", 990},
        {"unauthorized\n", 720},
        {"INVALIDPASSWORDID|Password and/or id are incorrect\n", 720},
        {"\xff\xfe\n", 711},
        {"", 990},
        {QByteArray(99, 'a'), 990},
        {QByteArray("success\n").leftJustified(100, ' '), 990},
        {QByteArray("\xff").leftJustified(100, ' '), 990},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyReply(c.body), c.state) << c.body.toHex().constData();
}
