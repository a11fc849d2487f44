// A station record with a different gust over 1, 10 and 15 minutes (and
// different directions) keeps each in its own field of the cycle's sample,
// and each reader of a gust shows the one it is meant to: the uploads, the
// legacy record, the remote protocol's channels, the scripting keys, the
// graphs' selector and, through the store, the month file and CG$.
#include <gtest/gtest.h>

#include "RemoteTestSupport.h"
#include "publishing/StoreHosts.h"
#include "publishing/WebTagEngine.h"
#include "remote/DataProcessor.h"
#include "remote/LegacyRecord.h"
#include "remote/ScriptingKeys.h"
#include "remote/uploads/customcgi/CustomCGIRequest.h"
#include "remote/uploads/cwop/CWOPPacket.h"
#include "remote/uploads/wunderground/WundergroundRequest.h"
#include "station/SamplePipeline.h"
#include "store/WriteTestSupport.h"
#include "support/SampleScriptingHost.h"
#include "weather/SampleValues.h"

namespace {

// All four speeds differ from each other and from the wind speeds 20 and 18 in the record, so a
// reader that takes the wrong window shows a number that gives it away. No case expects the
// 5-minute value.
constexpr double kGust1 = 31, kGust5 = 37, kGust10 = 42, kGust15 = 53;
constexpr double kDirection1 = 100, kDirection5 = 150, kDirection10 = 200, kDirection15 = 300;

// Fills an empty record. Each reading from temperature to wind direction is set together with its
// got_ flag, while the gusts and their directions are set without one.
HWWeatherRecord gustyRecord()
{
    HWWeatherRecord r = emptyHWWeatherRecord();
    r.got_comms = true;
    r.ext_temperature_in_C = 12;
    r.got_ext_temperature = true;
    r.dewpoint_in_C = 6;
    r.got_dewpoint = true;
    r.ext_humidity = 67;
    r.got_ext_hum = true;
    r.rel_pressure_in_MB = 1012;
    r.got_rel_pressure = true;
    r.windspeed_in_KMH = 20;
    r.got_windspeed = true;
    r.average_windspeed_in_KMH = 18;
    r.got_average_windspeed = true;
    r.winddirection_in_degrees = 250;
    r.average_winddirection = 245;
    r.got_winddirection = true;
    r.windgust_in_KMH_1_mins = kGust1;
    r.windgust_in_KMH_5_mins = kGust5;
    r.windgust_in_KMH_10_mins = kGust10;
    r.windgust_in_KMH_15_mins = kGust15;
    r.wind_gust_dir1minute = kDirection1;
    r.wind_gust_dir5minute = kDirection5;
    r.wind_gust_dir10minute = kDirection10;
    r.wind_gust_dir15minute = kDirection15;
    return r;
}

// The value of `key` ("&windgustmph=") in a query.
QByteArray queryValue(const QByteArray& query, const QByteArray& key)
{
    // The key brings its own ampersand and equals sign, so "&windgustmph=" cannot match inside
    // "&windgustmph_10m=". A parameter at the very start of the query, with no ampersand before
    // it, would not be found.
    const qsizetype at = query.indexOf(key);
    if (at < 0)
        return "<none>";
    const qsizetype from = at + key.size();
    const qsizetype to = query.indexOf('&', from);
    // A length of -1 takes everything to the end, for a parameter that is the last in the query.
    return query.mid(from, to < 0 ? -1 : to - from);
}

class GustReaders : public WriteTest
{};

}  // namespace

TEST_F(GustReaders, EachGustKeepsItsFieldFromTheStationToItsReaders)
{
    setUnits(0, 0, 0);
    Defaults::sharedInstance().setObject(QStringLiteral("0"), QStringLiteral("windUnitsMenu"));
    Defaults::sharedInstance().setObject(QStringLiteral("YES"), QStringLiteral("Location1InUse"));
    // Called after the settings are stored. The 53 expected of CG$ below is the gust in km/h, so
    // that case depends on the units chosen here.
    Units::set_units();
    // One moment serves as the sample's time, the store's clock and the minute looked up in the
    // month file; if they differed, the lookup could miss the slot.
    const double now = local(2025, 6, 10, 11, 1);
    auto dm = makeStore(local(2025, 6, 10, 10, 0));
    clock.set(now);

    // Nothing faster since the last sample: the sample's highest wind is the
    // 15-minute gust.
    const WeatherSample s = SamplePipeline::fromRecord(gustyRecord(), now, {}, WindChillWind::Average);
    // The sample is checked before its readers, so a failure here points to the pipeline and one
    // only in the table below points to a reader.
    EXPECT_EQ(s.gust1m_kmh, kGust1);
    EXPECT_EQ(s.gust10m_kmh, kGust10);
    EXPECT_EQ(s.gust15m_kmh, kGust15);
    EXPECT_EQ(s.gustDirection1m_degrees, kDirection1);
    EXPECT_EQ(s.gustDirection10m_degrees, kDirection10);
    EXPECT_EQ(s.highestWind_kmh, kGust15);

    const WundergroundRequest::Identity identity{QStringLiteral("IHOME1"), QStringLiteral("secret")};
    const QByteArray wu = WundergroundRequest::buildQuery(identity, s, now, {});
    const QByteArray cgi = CustomCGIRequest::buildPieces(s, now, false, 0, {});
    CWOPPacket::Input cwop;
    cwop.stationID = QStringLiteral("CW0001");
    cwop.nowUtc = now;
    const CWOPPacket::Report aprs = CWOPPacket::build(cwop, s);
    // Stops the test here if the packet reports something missing, since its text is taken apart
    // below.
    ASSERT_FALSE(aprs.missing);
    // Keeps the fields of the record's first line. Reading with value() gives an empty text for a
    // line or field that is absent, so a short record fails its comparison instead of crashing.
    const QList<QByteArray> legacy =
        QByteArray::fromStdString(LegacyRecord::build(s, StationComms{}, MinMaxRecord{}, LegacyExtras{}))
            .split('\n')
            .value(0)
            .split(',');

    FakeRemoteController remote;
    remote.sample = s;
    // Makes the wanted type the only reading and asks for channel 0. The reading's own 99 is a
    // decoy: the expected replies carry the sample's gusts, such as 31 for type 15. A failed query
    // becomes an empty text, which matches no case.
    auto channel = [&remote](int type) {
        remote.readings = {{type, 99.0}};
        int error = 0;
        return DataProcessor::sharedInstance()
            .processQuery(remote, QStringLiteral("getChannelValue"), QStringLiteral("0"), std::nullopt, std::nullopt,
                          error)
            .value_or(QString());
    };
    SampleScriptingHost scripting(s);
    ScriptingKeys keys(scripting);

    // Must come before the table below is built, because its last two cases read the gust back
    // through the store.
    dm->insertSample(s, 4, true);
    // Gives the web tag engine this test's store and sample. The store pointer is borrowed, so the
    // store has to outlive this object.
    struct Pages final : StoreWebPagesHost
    {
        SkyloomDataManager* dm = nullptr;
        WeatherSample sample;
        SkyloomDataManager* store() const override { return dm; }
        WeatherSample newestSample() const override { return sample; }
    } pages;
    pages.dm = dm.get();
    pages.sample = s;

    // Each shown text is worked out while the table is built. In miles per hour 31 km/h is 19.26,
    // shown as 19.3 or 19, and 42 km/h is 26.10, shown as 26.1, 26 or, in CWOP's three digits,
    // 026. The month file and CG$ expect 53, the sample's highest wind, where the legacy record,
    // WindGust and the graphs expect the 10-minute 42. A value absent from the graphs' selector or
    // the month file shows as -1.
    const struct
    {
        const char* reader;
        QString shown;
        QString expected;
    } cases[] = {
        {"Weather Underground, 1-minute gust", queryValue(wu, "&windgustmph="), "19.3"},
        {"Weather Underground, its direction", queryValue(wu, "&windgustdir="), "100"},
        {"Weather Underground, 10-minute gust", queryValue(wu, "&windgustmph_10m="), "26.1"},
        {"Weather Underground, its direction", queryValue(wu, "&windgustdir_10m="), "200"},
        {"custom HTTP, 1-minute gust", queryValue(cgi, "&windgustmph="), "19"},
        {"custom HTTP, its direction", queryValue(cgi, "&windgustdir="), "100"},
        {"custom HTTP, 10-minute gust", queryValue(cgi, "&windgustmph_10m="), "26"},
        {"custom HTTP, its direction", queryValue(cgi, "&windgustdir_10m="), "200"},
        {"CWOP, the gust field", QString::fromLatin1(aprs.text).section(u'g', 1).left(3), "026"},
        {"legacy record, the gust field", QString::fromLatin1(legacy.value(27)), "42.000000"},
        {"channel, 1-minute gust", channel(15), "<real>31.0000</real>"},
        {"channel, 10-minute gust", channel(17), "<real>42.0000</real>"},
        {"channel, 15-minute gust", channel(18), "<real>53.0000</real>"},
        {"channel, 1-minute gust direction", channel(19), "<real>100.0000</real>"},
        {"channel, 10-minute gust direction", channel(21), "<real>200.0000</real>"},
        {"scripting, WindGust", keys.read(QStringLiteral("WindGust")).toString(), "42"},
        {"graphs' gust selector", QString::number(sampleValue(s, kSelWindGust).value_or(-1)), "42"},
        {"month file, the minute's gust",
         QString::number(double(slotAt(fileOf(2025, 6), now).value(SampleKey::Windgust, -1))), "53"},
        {"CG$, its value", WebTagEngine(pages).expand(QStringLiteral("CG$"), false, now).section(u' ', 0, 0), "53"},
    };
    for (const auto& c : cases) {
        // Names the reader in a failure message. The check does not stop the loop, so one run
        // reports each reader that is wrong.
        SCOPED_TRACE(c.reader);
        EXPECT_EQ(c.shown.toStdString(), c.expected.toStdString());
    }
}
