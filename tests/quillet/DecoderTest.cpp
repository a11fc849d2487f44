/*
 * Feeds JSON answers, built by hand or read from fixtures, through WLLDecoder and checks the
 * resulting weather record. Each answer first passes extractData, which refuses malformed ones,
 * and then decode_data, which converts units, checks ranges and updates the record. The record
 * lives on between answers, so several tests decode twice to show which values are kept and which
 * are reset.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <iterator>

#include "QuilletTestSupport.h"
#include "WLLDecoder.h"

using QuilletTest::dataWith;
using QuilletTest::fixture;
using QuilletTest::fixtureData;
using QuilletTest::mainRecord;

namespace {

// Bundles a decoder with what it needs and records its outgoing calls. The decoder keeps its state
// from one decode() to the next; a test that wants a clean record makes a new object.
struct Decoded
{
    WLLDecoder decoder;
    RecordingHost host;
    QList<bool> batteryChecks;

    // Turns the object back into bytes so that hand-made data passes the same check as a device
    // answer. A failed ASSERT_TRUE leaves only this function, not the calling test, so later
    // expectations still run on the undecoded record.
    void decode(const QJsonObject& data)
    {
        QJsonObject checked;
        const QByteArray bytes = QJsonDocument(QJsonObject{{"data", data}}).toJson();
        ASSERT_TRUE(WLLDecoder::extractData(bytes, &checked));
        decoder.decode_data(checked, host, [this](bool b) { batteryChecks.append(b); });
    }
    const WLLRecord& d() const { return decoder.davis_weather; }
};

// Field-by-field comparison of two records.
bool sameRecord(const WLLRecord& a, const WLLRecord& b)
{
    bool same = true;
// Compares exactly, without a tolerance, since an untouched field must be identical. The fields
// are listed by hand: a field added to WLLRecord has to be added here too, or a change in it goes
// unnoticed.
#define SAME(f) same = same && a.f == b.f
    SAME(ext_temperature_in_C);
    SAME(got_ext_temperature);
    SAME(ext_humidity);
    SAME(got_ext_hum);
    SAME(int_temperature_in_C);
    SAME(got_int_temperature);
    SAME(int_humidity);
    SAME(got_int_hum);
    SAME(dewpoint_in_C);
    SAME(got_dewpoint);
    SAME(rel_pressure_in_MB);
    SAME(got_rel_pressure);
    SAME(precipitation_in_mm_per_hour);
    SAME(got_precipitation_per_hour);
    SAME(total_rain_in_mm);
    SAME(got_total_rain);
    SAME(precipitation_in_mm_24hour);
    SAME(got_precipitation_per_24hour);
    SAME(windspeed_in_KMH);
    SAME(got_windspeed);
    SAME(winddirection_in_degrees);
    SAME(got_winddirection);
    SAME(windchill_in_C);
    SAME(got_windchill);
    SAME(got_current_conditions);
    SAME(average_windspeed_in_KMH);
    SAME(got_average_windspeed);
    SAME(average_winddirection);
    SAME(windgust_in_KMH_1_mins);
    SAME(windgust_in_KMH_5_mins);
    SAME(windgust_in_KMH_10_mins);
    SAME(windgust_in_KMH_15_mins);
    SAME(wind_gust_dir1minute);
    SAME(wind_gust_dir5minute);
    SAME(wind_gust_dir10minute);
    SAME(wind_gust_dir15minute);
    SAME(solar_radiation_WM2);
    SAME(got_solar_radiation);
    SAME(uv_index);
    SAME(got_uv_index);
    SAME(monthly_rain);
    SAME(got_monthly_rain);
    SAME(yearly_rain);
    SAME(got_yearly_rain);
    SAME(daily_et);
    SAME(got_daily_et);
    SAME(monthly_et);
    SAME(got_monthly_et);
    SAME(yearly_et);
    SAME(got_yearly_et);
    SAME(good_comms);
    SAME(bad_comms);
    SAME(implausible_data);
    SAME(got_comms);
    SAME(time_of_last_write);
#undef SAME
    // Compares the value even where both slots are invalid, so a stray write to an unused slot is
    // also found.
    auto sameValues = [](const WLLSensorValue* x, const WLLSensorValue* y, int n) {
        for (int i = 0; i < n; ++i)
            if (x[i].value != y[i].value || x[i].valid != y[i].valid)
                return false;
        return true;
    };
    same = same && sameValues(a.T1toT8, b.T1toT8, int(std::size(a.T1toT8)));
    same = same && sameValues(a.H1toH8, b.H1toH8, int(std::size(a.H1toH8)));
    same = same && sameValues(a.Sm1toSm4, b.Sm1toSm4, int(std::size(a.Sm1toSm4)));
    same = same && sameValues(a.Lw1toLw4, b.Lw1toLw4, int(std::size(a.Lw1toLw4)));
    same = same && sameValues(a.St1toSt4, b.St1toSt4, int(std::size(a.St1toSt4)));
    same = same && sameValues(a.Lt1toLt4, b.Lt1toLt4, int(std::size(a.Lt1toLt4)));
    same = same && sameValues(a.Sy1toSy8, b.Sy1toSy8, int(std::size(a.Sy1toSy8)));
    same = same && sameValues(a.CO2_1toCO2_4, b.CO2_1toCO2_4, int(std::size(a.CO2_1toCO2_4)));
    // Compares the text up to its terminator; bytes behind it do not count.
    return same && qstrcmp(a.current_conditions, b.current_conditions) == 0;
}

} // namespace

TEST(QuilletDecoder, MainTransmitterReadingsAreConvertedAndRangeChecked)
{
    struct Case
    {
        const char* name;
        QJsonObject changes;
        std::function<void(const Decoded&)> check;
    };
    // Each case lays its changes over the ready-made main record; an empty set leaves the defaults
    // of 68 °F and 50 %. The check then looks at a record that has seen just that one answer.
    const Case cases[] = {
        {"68F and 50% with a dew point from the host", {},
         [](const Decoded& x) {
             // (68 - 32) * 5 / 9 = 20.
             EXPECT_NEAR(x.d().ext_temperature_in_C, 20.0, 1e-9);
             EXPECT_TRUE(x.d().got_ext_temperature);
             EXPECT_EQ(x.d().ext_humidity, 50);
             EXPECT_TRUE(x.d().got_ext_hum);
             ASSERT_EQ(x.host.dewpointCalls.size(), 1);
             // The host takes humidity first and temperature second, and the temperature is
             // already in Celsius.
             EXPECT_EQ(x.host.dewpointCalls[0].first, 50.0);
             EXPECT_NEAR(x.host.dewpointCalls[0].second, 20.0, 1e-9);
             EXPECT_TRUE(x.d().got_dewpoint);
         }},
        {"160F is out of range", {{"temp", 160.0}},
         [](const Decoded& x) {
             // 160 °F is about 71 °C. The refused reading leaves 10.0 with its flag off, and dew
             // point and wind chill are flagged off with it, so callers must test the flag and not
             // the number.
             EXPECT_EQ(x.d().ext_temperature_in_C, 10.0);
             EXPECT_FALSE(x.d().got_ext_temperature);
             EXPECT_FALSE(x.d().got_dewpoint);
             EXPECT_FALSE(x.d().got_windchill);
         }},
        {"rain rate during a storm", {{"rain_size", 1}, {"rain_rate_last", 10}, {"rain_storm_last_start_at", 1765584000}},
         [](const Decoded& x) {
             // With rain_size 1 a count is 0.01 inch or 0.254 mm, so 10 counts give 2.54 mm per
             // hour.
             EXPECT_NEAR(x.d().precipitation_in_mm_per_hour, 2.54, 1e-9);
             EXPECT_TRUE(x.d().got_precipitation_per_hour);
         }},
        {"rain rate without a storm", {{"rain_size", 1}, {"rain_rate_last", 10}},
         [](const Decoded& x) {
             // The same 10 counts as in the case before, but without a storm start time the rate
             // is not taken over.
             EXPECT_EQ(x.d().precipitation_in_mm_per_hour, 0.0);
             EXPECT_FALSE(x.d().got_precipitation_per_hour);
         }},
        {"daily rain serves as total rain", {{"rain_size", 2}, {"rainfall_daily", 15}},
         [](const Decoded& x) {
             // With rain_size 2 a count is 0.2 mm, so 15 counts give 3.0 mm. The daily figure
             // fills both the 24-hour and the total field.
             EXPECT_NEAR(x.d().precipitation_in_mm_24hour, 3.0, 1e-9);
             EXPECT_NEAR(x.d().total_rain_in_mm, 3.0, 1e-9);
             EXPECT_TRUE(x.d().got_precipitation_per_24hour);
             EXPECT_TRUE(x.d().got_total_rain);
         }},
        {"a direction of 360 in wind is north", {{"wind_dir_last", 360}},
         [](const Decoded& x) {
             // North is stored as 0 with the flag on; only the flag tells it from a missing
             // direction, which is also 0.
             EXPECT_EQ(x.d().winddirection_in_degrees, 0.0);
             EXPECT_TRUE(x.d().got_winddirection);
         }},
        {"wind speed in km/h", {{"wind_speed_last", 10.0}, {"wind_speed_avg_last_10_min", 200.0}},
         [](const Decoded& x) {
             // 10 mph * 1.609344 = 16.09344 km/h.
             EXPECT_NEAR(x.d().windspeed_in_KMH, 16.09344, 1e-9);
             EXPECT_TRUE(x.d().got_windspeed);
             EXPECT_EQ(x.d().average_windspeed_in_KMH, 0.0);   // 322 km/h is out of range
             EXPECT_FALSE(x.d().got_average_windspeed);
         }},
        {"no solar sensor", {{"solar_rad", QJsonValue::Null}, {"uv_index", 17.0}},
         [](const Decoded& x) {
             // Null and an out-of-range 17.0 end alike, at -1 with the flag off. Zero would not do
             // as a marker, being a real reading at night.
             EXPECT_EQ(x.d().solar_radiation_WM2, -1.0);
             EXPECT_FALSE(x.d().got_solar_radiation);
             EXPECT_EQ(x.d().uv_index, -1.0);
             EXPECT_FALSE(x.d().got_uv_index);
         }},
        {"no wind chill while the temperature is good", {{"wind_chill", QJsonValue::Null}},
         [](const Decoded& x) {
             EXPECT_TRUE(x.d().got_ext_temperature);
             // A good temperature is not enough: the wind chill needs its own value in the answer.
             EXPECT_FALSE(x.d().got_windchill);
         }},
        {"battery flag as true", {{"trans_battery_flag", true}},
         [](const Decoded& x) {
             // The flag may come as a JSON boolean, and it reaches both the decoder's status and
             // the callback, once for this single record.
             EXPECT_TRUE(x.decoder.transmitter_battery_status);
             EXPECT_EQ(x.batteryChecks, QList<bool>{true});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps readings and the counter of one case out of the next.
        Decoded x;
        x.decode(dataWith({mainRecord(c.changes)}));
        c.check(x);
        // An answer with a reading out of range still counts as good communication.
        EXPECT_TRUE(x.d().got_comms);
        EXPECT_EQ(x.d().good_comms, 1u);
    }
}

TEST(QuilletDecoder, CalmKeepsThePreviousDirection)
{
    Decoded x;
    x.decode(dataWith({mainRecord({{"wind_speed_last", 4.0}, {"wind_dir_last", 200}})}));
    // At zero speed the reported 90 is ignored; the 200 from the windy answer stays and remains
    // flagged as valid.
    x.decode(dataWith({mainRecord({{"wind_speed_last", 0.0}, {"wind_dir_last", 90}})}));
    EXPECT_EQ(x.d().winddirection_in_degrees, 200.0);
    EXPECT_TRUE(x.d().got_winddirection);
}

TEST(QuilletDecoder, RecordedAnswerWithSeveralTransmitters)
{
    Decoded x;
    x.decode(fixtureData(QStringLiteral("current_conditions.json")));
    const WLLRecord& d = x.d();
    EXPECT_NEAR(d.ext_temperature_in_C, 20.0, 1e-9);
    // Inches of mercury become millibars: 29.92 * 33.8637526 is about 1013.2.
    EXPECT_NEAR(d.rel_pressure_in_MB, 29.92 * 33.8637526, 1e-6);
    EXPECT_TRUE(d.got_rel_pressure);
    EXPECT_NEAR(d.int_temperature_in_C, 21.5, 1e-9);
    EXPECT_EQ(d.int_humidity, 41);
    EXPECT_EQ(d.winddirection_in_degrees, 225.0);
    EXPECT_NEAR(d.precipitation_in_mm_24hour, 6.35, 1e-9);
    EXPECT_NEAR(d.windchill_in_C, 19.0, 1e-9);
    // txid 2: element 0; txid 3 reports 255 for a missing temperature sensor.
    EXPECT_NEAR(d.T1toT8[0].value, 21.8333, 1e-4);
    EXPECT_TRUE(d.T1toT8[0].valid);
    EXPECT_EQ(d.H1toH8[0].value, 62.0);
    // The slot index is txid - 2, so txid 3 lands in element 1. Its missing sensor leaves 0.0 and
    // an invalid mark.
    EXPECT_EQ(d.T1toT8[1].value, 0.0);
    EXPECT_FALSE(d.T1toT8[1].valid);
    EXPECT_FALSE(d.H1toH8[1].valid);
    // The soil and leaf record (kind 2) is not read.
    for (const WLLSensorValue& v : d.Sm1toSm4)
        EXPECT_FALSE(v.valid);
    EXPECT_NEAR(x.decoder.current_rain_storm_mm, 12.7, 1e-5);
    // The device counts seconds from 1970, the decoder keeps them from 2001. The two starting
    // points lie 978307200 s apart, which makes this storm start 787276800.
    EXPECT_EQ(x.decoder.current_rain_storm_start_time, 1765584000.0 - 978307200.0);
    // The callback runs for extra transmitters too, so one answer can call it several times.
    EXPECT_EQ(x.batteryChecks.size(), 3);
}

TEST(QuilletDecoder, CalmAnswerWithAbsentSensors)
{
    Decoded x;
    // The first answer fills the record, so the checks below can tell values that are reset from
    // values that are carried over.
    x.decode(fixtureData(QStringLiteral("current_conditions.json")));
    x.decode(fixtureData(QStringLiteral("calm_no_solar.json")));
    const WLLRecord& d = x.d();
    EXPECT_EQ(d.winddirection_in_degrees, 0.0);   // null direction: no value
    EXPECT_FALSE(d.got_winddirection);
    EXPECT_FALSE(d.got_solar_radiation);
    EXPECT_FALSE(d.got_int_temperature);
    // Absent indoor readings fall back to 10.0 and 50; the 21.5 and 41 of the first answer are not
    // kept.
    EXPECT_EQ(d.int_temperature_in_C, 10.0);
    EXPECT_EQ(d.int_humidity, 50);
    EXPECT_EQ(d.rel_pressure_in_MB, 1000.0);     // 25 inHg is out of range
    EXPECT_FALSE(d.got_rel_pressure);
    EXPECT_NEAR(d.precipitation_in_mm_24hour, 3.0, 1e-9);
    // Storm values of an earlier answer stay when the storm members are null.
    EXPECT_NEAR(x.decoder.current_rain_storm_mm, 12.7, 1e-5);
    // Extra transmitters not in this answer keep their values.
    EXPECT_TRUE(d.T1toT8[0].valid);
    EXPECT_EQ(d.good_comms, 2u);
}

TEST(QuilletDecoder, StormCountsOutOfRangeGiveZero)
{
    Decoded x;
    // 50 counts of 0.254 mm are 12.7 mm. This non-zero start matters: it shows that the next
    // answer really clears the value.
    x.decode(dataWith({mainRecord({{"rain_storm_last", 50}})}));
    EXPECT_NEAR(x.decoder.current_rain_storm_mm, 12.7, 1e-5);
    // 8000 counts would be 2032 mm. An out-of-range count sets zero, unlike a null one, which
    // keeps the earlier storm.
    x.decode(dataWith({mainRecord({{"rain_storm_last", 8000}})}));
    EXPECT_EQ(x.decoder.current_rain_storm_mm, 0.0f);
}

TEST(QuilletDecoder, TransmittersWithoutASlotAreSkipped)
{
    Decoded x;
    x.decode(fixtureData(QStringLiteral("odd_txids.json")));
    const WLLRecord& d = x.d();
    // Elements 0 to 6 belong to txid 2 to 8; none of them may be touched by an identifier outside
    // that range.
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(d.T1toT8[i].valid) << i;
        EXPECT_FALSE(d.H1toH8[i].valid) << i;
    }
    // txid 9 fills the eighth slot, which no channel reports.
    EXPECT_NEAR(d.T1toT8[7].value, 10.0, 1e-9);
    EXPECT_TRUE(d.T1toT8[7].valid);
    EXPECT_FALSE(d.got_ext_temperature);   // no main transmitter in this answer
    EXPECT_EQ(d.good_comms, 1u);
}

TEST(QuilletDecoder, OtherRecordKindsChangeNothing)
{
    Decoded x;
    x.decode(fixtureData(QStringLiteral("current_conditions.json")));
    // This must be a copy: d() returns a reference to the live record, and comparing that with
    // itself would always succeed.
    WLLRecord before = x.d();
    // Both records carry readings that would change the record if the kind were ignored: one has
    // kind 2 under the main transmitter's txid, the other a null kind.
    x.decode(dataWith({QJsonObject{{"data_structure_type", 2}, {"txid", 1}, {"temp", 20.0}},
                       QJsonObject{{"data_structure_type", QJsonValue::Null}, {"temp_in", 20.0}}}));
    // The answer itself was good, so its counter is the one difference allowed.
    before.good_comms += 1;
    EXPECT_TRUE(sameRecord(before, x.d()));
}

TEST(QuilletDecoder, AnswersThatAreNotConditionsAreRefused)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        bool accepted;
    };
    // The padding alone reaches the limit, so the whole body exceeds it. The JSON is otherwise
    // well formed, which leaves its size as the reason for refusal.
    QByteArray oversize = "{\"data\":{\"conditions\":[]},\"pad\":\"";
    oversize += QByteArray(WLLDecoder::kMaxReplyBytes, 'x');
    oversize += "\"}";
    // Null conditions pass as if there were none, but a wrong type refuses the whole answer, even
    // in a single member of one record.
    const Case cases[] = {
        {"recorded answer", fixture(QStringLiteral("current_conditions.json")), true},
        {"no conditions", fixture(QStringLiteral("no_conditions.json")), true},
        {"null conditions", R"({"data":{"conditions":null}})", true},
        {"device error", fixture(QStringLiteral("error_reply.json")), false},
        {"truncated", fixture(QStringLiteral("truncated.json")), false},
        {"text where a number belongs", fixture(QStringLiteral("wrong_types.json")), false},
        {"empty", "", false},
        {"array", "[1,2]", false},
        {"no data", R"({"error":null})", false},
        {"data is a list", R"({"data":[]})", false},
        {"conditions is an object", R"({"data":{"conditions":{}}})", false},
        {"a record is a number", R"({"data":{"conditions":[1]}})", false},
        {"kind is text", R"({"data":{"conditions":[{"data_structure_type":"1"}]}})", false},
        {"barometer is text", R"({"data":{"conditions":[{"data_structure_type":3,"bar_sea_level":"30"}]}})", false},
        {"inside sensor is an object", R"({"data":{"conditions":[{"data_structure_type":4,"temp_in":{}}]}})", false},
        {"oversize", oversize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject data;
        QString why;
        EXPECT_EQ(WLLDecoder::extractData(c.body, &data, &why), c.accepted) << why.toStdString();
    }
}
