// The present from a WeatherLink Live reply to every reader: the real driver
// under the real station host polls the fake device on loopback; the host's
// one sample of the pass then goes to the current-value tags, the uploads'
// queries and packet, the legacy record, the remote protocol's channel
// values, the scripting keys, the webcam overlay and the rules. A quantity
// the reply lacks takes each output's missing form, and only that quantity:
// the others keep their numbers.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "alerts/ChannelLiveData.h"
#include "alerts/RuleTestValues.h"
#include "app/SkyloomController.h"
#include "platform/Defaults.h"
#include "remote/DataProcessor.h"
#include "remote/LegacyRecord.h"
#include "remote/RemoteTestSupport.h"
#include "remote/ScriptingKeys.h"
#include "remote/uploads/customcgi/CustomCGIRequest.h"
#include "remote/uploads/cwop/CWOPPacket.h"
#include "remote/uploads/wunderground/WundergroundRequest.h"
#include "station/StationPlugInManager.h"
#include "station/StationTestSupport.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/RecordingStationContext.h"
#include "support/SampleScriptingHost.h"
#include "weather/SampleValues.h"
#include "weather/Units.h"
#include "webcam/WebcamOverlay.h"

namespace {

const QString kDriver = QStringLiteral("Davis WeatherLinkLive");

// The built plug-in, copied into an owner-only folder as the host requires.
bool installQuillet(const QString& folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString to = folder + QStringLiteral("/libQuillet.so");
    if (!QFile::copy(QStringLiteral(SKYLOOM_BUILD_DIR "/StationPlugins/libQuillet.so"), to))
        return false;
    return QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

using R = RuleTestValues;

// What one quantity is in each output.
struct Quantity
{
    const char* name;
    std::vector<const char*> wunderground;  // query keys
    std::vector<const char*> customHttp;
    const char* aprs;                       // regex of its APRS field with a value; none: withheld
                                            // without it; empty: not sent
    std::vector<int> legacyFlags;           // flag index in the legacy record's first line
    std::vector<const char*> scriptingKeys;
    std::vector<int> channelTypes;          // remote getChannelValue of a channel of this type
    std::vector<int> tags;                  // key text positions
    std::vector<int> overlayLines;
    double R::*rule;
};

const Quantity kTemperature{"temperature", {"&tempf="}, {"&tempf="}, nullptr, {5}, {"ExternalTemp"}, {1}, {0, 8},
                            {0}, &R::currentTemperature};
const Quantity kPressure{"pressure", {"&baromin="}, {"&baroinch="}, nullptr, {15}, {"Pressure"}, {4}, {4}, {3},
                         &R::currentPressure};
const Quantity kHumidity{"humidity", {"&humidity="}, {"&humidity="}, nullptr, {7}, {"ExternalRH"}, {12}, {9}, {2},
                         &R::currentHumidity};
const Quantity kWind{"wind", {"&windspeedmph="}, {"&windspeedmph="}, nullptr, {21}, {"AverageWindSpeed"}, {6}, {2},
                     {4}, &R::currentWindspeed};
const Quantity kRain{"rain",
                     {"&rainin=", "&dailyrainin="},
                     {"&raininch=", "&rain24hinch="},
                     "[rP]\\d{3}",
                     {17, 19},
                     {"PrecipitationPerHour", "PrecipitationDaily"},
                     {9, 10, 11},
                     {5},
                     {7, 8},
                     &R::currentRainRate};
const Quantity kSolar{"solar radiation", {"&solarradiation="}, {"&solarradiation="}, "[Ll]\\d{3}", {},
                      {"SolarRadiation"}, {23}, {}, {9}, &R::currentSolar};
const Quantity kUV{"UV index", {"&UV="}, {"&UV="}, "", {}, {"UVIndex"}, {24}, {}, {}, &R::currentUV};

const Quantity* const kQuantities[] = {&kTemperature, &kPressure, &kHumidity, &kWind, &kRain, &kSolar, &kUV};

struct State
{
    const char* name;
    const char* reply;                   // what the fake device answers; none: no pass yet
    std::set<const Quantity*> missing;   // the rest carry numbers
};

const State kStates[] = {
    {"every reading", "current_conditions.json", {}},
    {"rain fields null", "rain_null.json", {&kRain}},
    {"no solar sensor", "no_solar.json", {&kSolar, &kUV}},
    {"before the first sample", nullptr, {&kTemperature, &kPressure, &kHumidity, &kWind, &kRain, &kSolar, &kUV}},
};

// Every output of one sample.
struct Outputs
{
    QByteArray wunderground, customHttp, aprs;
    bool aprsWithheld = false;
    QList<QByteArray> legacy;
    SampleScriptingHost scripting;
    std::vector<QString> overlay;
    RuleTestValues rules;
    QStringList tags;
    std::map<int, QString> channels;

    Outputs(const WeatherSample& s, SkyloomDataManager& store)
        : scripting(s, [](const QString&) { return 5.0; })
    {
        const double now = s.time > 0 ? s.time : 1765700400;
        WundergroundRequest::Options options;
        options.uploadIndoor = true;
        wunderground = WundergroundRequest::buildQuery({QStringLiteral("IHOME1"), QStringLiteral("secret")}, s, now,
                                                       options);
        customHttp = CustomCGIRequest::buildPieces(s, now, false, std::numeric_limits<double>::quiet_NaN(), {});
        CWOPPacket::Input cwop;
        cwop.stationID = QStringLiteral("CW0001");
        cwop.nowUtc = now;
        const CWOPPacket::Report report = CWOPPacket::build(cwop, s);
        aprs = report.text;
        aprsWithheld = report.missing;
        legacy = QByteArray::fromStdString(LegacyRecord::build(s, StationComms{}, MinMaxRecord{}, LegacyExtras{}))
                     .split('\n')
                     .value(0)
                     .split(',');
        OverlayWeather weather = SkyloomController::overlayWeatherFrom(scripting, [s](int selector) {
            const WeatherSample::Value v = sampleValue(s, selector);
            return v ? Units::convert(*v, selector) : std::numeric_limits<double>::quiet_NaN();
        });
        weather.hasSolar = true;
        overlay = WebcamOverlay::weatherLines(OverlaySettings{}, weather);
        struct Source final : ChannelLiveSource
        {
            explicit Source(const WeatherSample& sample) : sample(sample) {}
            WeatherSample stationSample() override { return sample; }
            WeatherSample sample;
        } source(s);
        rules = ChannelLiveData(source).collect();
        store.generateWebKeyData(s);
        for (int i = 0; i < 11; ++i)
            tags << store.getDataAsString(i);
        for (const Quantity* q : kQuantities)
            for (int type : q->channelTypes)
                channels[type] = channelValue(s, type);
    }

    // getChannelValue of a channel of that type, the host holding 99 in it.
    static QString channelValue(const WeatherSample& s, int type)
    {
        struct Controller final : FakeRemoteController
        {
            explicit Controller(const WeatherSample& s) : sample(s) {}
            WeatherSample newestSample() override { return sample; }
            WeatherSample sample;
        } c(s);
        c.readings = {{type, 99.0}};
        int error = 0;
        return DataProcessor::sharedInstance()
            .processQuery(c, QStringLiteral("getChannelValue"), QStringLiteral("0"), std::nullopt, std::nullopt, error)
            .value_or(QString());
    }
};

// The forms of a quantity in the outputs: its missing ones, or numbers.
void expectForms(Outputs& o, const Quantity& q, bool missing)
{
    SCOPED_TRACE(q.name);
    const QString na = QStringLiteral("N/A");
    for (const char* key : q.wunderground)
        EXPECT_EQ(o.wunderground.contains(key), !missing) << key << " in " << o.wunderground.constData();
    for (const char* key : q.customHttp)
        EXPECT_EQ(o.customHttp.contains(key), !missing) << key << " in " << o.customHttp.constData();
    EXPECT_FALSE(o.wunderground.contains("-1000000"));
    EXPECT_FALSE(o.customHttp.contains("-1000000"));
    if (q.aprs && *q.aprs) {
        EXPECT_EQ(QString::fromLatin1(o.aprs).contains(QRegularExpression(QString::fromLatin1(q.aprs))), !missing)
            << o.aprs.constData();
    } else if (!q.aprs && missing) {
        EXPECT_TRUE(o.aprsWithheld) << o.aprs.constData();
    }
    for (int at : q.legacyFlags)
        EXPECT_EQ(o.legacy.value(at), missing ? "0" : "1") << "legacy flag " << at;
    ScriptingKeys keys(o.scripting);
    for (const char* key : q.scriptingKeys)
        EXPECT_EQ(keys.read(QString::fromLatin1(key)) == QVariant(ScriptingKeys::kNoValue), missing) << key;
    for (int type : q.channelTypes) {
        const QString value = o.channels.at(type);
        if (missing) {
            EXPECT_EQ(value.toStdString(), "<real>-10000.0000</real>") << "channel type " << type;
        } else {
            EXPECT_TRUE(value.contains(QRegularExpression(QStringLiteral("^<real>-?\\d+\\.\\d{4}</real>$"))))
                << "channel type " << type << " " << value.toStdString();
        }
    }
    for (int at : q.tags) {
        const QString text = o.tags.value(at);
        EXPECT_EQ(text == na, missing) << "tag " << at << " " << text.toStdString();
        if (!missing) {
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^-?\\d")))) << text.toStdString();
        }
    }
    for (int line : q.overlayLines) {
        const QString text = o.overlay.at(size_t(line));
        EXPECT_EQ(text.contains(na), missing) << text.toStdString();
    }
    EXPECT_EQ(std::isnan(o.rules.*q.rule), missing);
}

} // namespace

TEST(PresentFromTheStation, EachOutputTakesItsMissingFormForWhatTheReplyLacks)
{
    FakeWeatherLinkLive device;
    if (!device.start()) {
        if (device.problem().startsWith(QLatin1String("UNAVAILABLE")))
            GTEST_SKIP() << device.problem().toStdString();
        FAIL() << device.problem().toStdString();
    }
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(installQuillet(folder));
    Defaults& d = Defaults::sharedInstance();
    d.setObject(device.address(), QStringLiteral("stationIPAddress1"));
    d.setBool(false, QStringLiteral("sendAdminEmail"));
    d.setObject(QStringLiteral("YES"), QStringLiteral("Location1InUse"));
    d.setDouble(1.0, QStringLiteral("windSpeedMultiplier"));
    d.setDouble(1.0, QStringLiteral("windSpeedMultiplierGust"));
    Units::set_units();
    SkyloomDataManager store;
    store.init(0);

    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        // The station is found; its polls then get the state's reply.
        device.setReply(QStringLiteral("current_conditions.json"));
        RecordingStationContext context;
        StationPlugInManager host(&context, QStringList{folder});
        ASSERT_TRUE(host.connectToStation(kDriver, QString(), device.address()));
        host.calibration().setEntries({});
        const bool polls = state.reply != nullptr;
        if (polls) {
            device.setReply(QString::fromLatin1(state.reply));
            const qsizetype asked = device.requestLines().size();
            ASSERT_TRUE(host.startThread(kDriver));
            // The first pass after the device answered hands its sample on.
            ASSERT_TRUE(StationTest::waitFor([&] {
                return !context.samples.empty() && context.samples.back().time > 0 &&
                    device.requestLines().size() > asked;
            }));
            ASSERT_TRUE(host.stopUpdateThread(true));
        }
        const WeatherSample sample = host.immediateSample();
        EXPECT_EQ(sample.time > 0, polls);
        if (polls) {
            // The one sample: what the host handed on is what every reader takes.
            EXPECT_EQ(sample.temperature_C, context.samples.back().temperature_C);
            EXPECT_EQ(sample.rainRate_mmh, context.samples.back().rainRate_mmh);
        }
        Outputs outputs(sample, store);
        for (const Quantity* q : kQuantities)
            expectForms(outputs, *q, state.missing.count(q) > 0);
        host.performQuit();
    }
}
