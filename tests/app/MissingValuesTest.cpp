// One sample with one quantity missing at a time goes through every consumer
// that reads the sample: the uploads' queries and packet, the legacy record,
// the rules' live values, the webcam overlay's lines, the web tags, the
// remote protocol's channel values and series, the scripting keys and the
// conditions text. None of them prints a number for the missing quantity;
// each uses its own missing form (a field left out, APRS dots or a withheld
// report, the legacy record's flag 0 or its number for no value, the rules'
// unknown, "N/A", the remote protocol's -10000, the scripting keys' number
// for no value, no conditions text).
#include <gtest/gtest.h>

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

#include "alerts/ChannelLiveData.h"
#include "alerts/RuleTestValues.h"
#include "app/SkyloomController.h"
#include "publishing/FakeWebPagesHost.h"
#include "publishing/WebTagEngine.h"
#include "remote/DataProcessor.h"
#include "remote/RemoteTestSupport.h"
#include "remote/uploads/cwop/CWOPPacket.h"
#include "remote/uploads/customcgi/CustomCGIRequest.h"
#include "remote/LegacyRecord.h"
#include "remote/ScriptingKeys.h"
#include "support/SampleScriptingHost.h"
#include "remote/uploads/wunderground/WundergroundRequest.h"
#include "webcam/WebcamOverlay.h"
#include "weather/SampleValues.h"
#include "weather/Units.h"
#include "weather/WeatherAlgorithms.h"

namespace {

constexpr double kNow = 1714979100;

// Every quantity the consumers show, and the derived values of the pipeline.
WeatherSample fullSample()
{
    WeatherSample s;
    s.time = kNow;
    s.temperature_C = 12.5;
    s.dewpoint_C = 9.3;
    s.rh = 81;
    s.insideTemperature_C = 21;
    s.insideRh = 44;
    s.pressure_mB = 1024.006;
    s.rainRate_mmh = 0;  // no rain nor sun: the conditions text is the clouds'

    s.rainTotal_mm = 100;
    s.dailyRain_mm = 3.2;
    s.windspeed_kmh = 14.4;
    s.averageWindspeed_kmh = 11;
    s.highestWind_kmh = 20;
    s.gust1m_kmh = s.gust10m_kmh = s.gust15m_kmh = 20;
    s.winddirection_degrees = 254;
    s.averageWinddirection_degrees = 250;
    s.gustDirection1m_degrees = s.gustDirection10m_degrees = 254;
    s.solar_WM2 = 100;
    s.uvIndex = 2.5;
    deriveValues(s, WindChillWind::Average);
    return s;
}

// The fields of the legacy record's first line and of its second line.
struct LegacyLines
{
    QList<QByteArray> current, today;
};
LegacyLines legacyFields(const WeatherSample& s)
{
    LegacyExtras extras;
    if (s.pressure_mB)
        extras.pressureChange3Hours = *s.pressure_mB - 1020;
    const QList<QByteArray> lines =
        QByteArray::fromStdString(LegacyRecord::build(s, StationComms{}, MinMaxRecord{}, extras)).split('\n');
    return {lines.value(0).split(','), lines.value(1).split(',')};
}

// The rules' live values with no channels and no store: the sample alone.
RuleTestValues ruleValues(const WeatherSample& s)
{
    struct Source final : ChannelLiveSource
    {
        explicit Source(const WeatherSample& sample) : sample(sample) {}
        WeatherSample stationSample() override { return sample; }
        WeatherSample sample;
    } source(s);
    return ChannelLiveData(source).collect();
}

// The scripting keys' sources as the controller gives them: the sample as
// the newest, and a stored reading an hour and three hours ago.
SampleScriptingHost scriptingHostOf(const WeatherSample& s)
{
    return SampleScriptingHost(s, [](int, std::optional<double> now, ChangePeriod, int) -> std::optional<double> {
        if (!now)
            return std::nullopt;
        return *now - 5.0;
    });
}

// The web tags that read the sample, as the pages' host hands it on.
QString webTag(const WeatherSample& s, const char* tag)
{
    FakeWebPagesHost h;
    h.derived = [s](int selector) { return sampleValue(s, selector); };
    h.converted = [](double value, int selector) { return Units::convert(value, selector); };
    return WebTagEngine(h).expand(QString::fromLatin1(tag), false, kNow);
}

// A remote controller whose newest sample is `s`.
class SampleController : public FakeRemoteController
{
public:
    explicit SampleController(const WeatherSample& s) : m_sample(s) {}
    WeatherSample newestSample() override { return m_sample; }

private:
    WeatherSample m_sample;
};

// getChannelValue of a channel of that type holding 99 on the host: the
// sample's quantity counts.
QString channelValue(const WeatherSample& s, int type)
{
    SampleController c(s);
    c.readings = {{type, 99.0}};
    int error = 0;
    return DataProcessor::sharedInstance()
        .processQuery(c, QStringLiteral("getChannelValue"), QStringLiteral("0"), std::nullopt, std::nullopt, error)
        .value_or(QString());
}

// The conditions text the station host makes of the sample's rain rate,
// humidity, temperature and solar radiation, NaN for a missing one.
QString conditionsText(const WeatherSample& s)
{
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    return WeatherAlgorithms::getCurrentConditionsString(s.rainRate_mmh.value_or(kMissing), s.rh.value_or(kMissing),
                                                         s.temperature_C.value_or(kMissing),
                                                         s.solar_WM2.value_or(kMissing));
}

// The overlay's lines of a sample: its values by selector in the user's
// units (a quantity the sample lacks is NaN), degrees for the direction.
std::vector<QString> overlayLines(const WeatherSample& s)
{
    SampleScriptingHost host = scriptingHostOf(s);
    OverlayWeather weather = SkyloomController::overlayWeatherFrom(host, [s](int selector) {
        const WeatherSample::Value v = sampleValue(s, selector);
        return v ? Units::convert(*v, selector) : std::numeric_limits<double>::quiet_NaN();
    });
    weather.hasSolar = true;
    OverlaySettings settings;
    settings.deltas = true;
    return WebcamOverlay::weatherLines(settings, weather);
}

enum class Aprs { Withheld, Dots, LeftOut, NotSent };

struct Quantity
{
    const char* name;
    std::vector<WeatherSample::Value WeatherSample::*> members;  // what a station without it lacks
    std::vector<const char*> wunderground;   // query keys that would carry it
    std::vector<const char*> customHttp;
    Aprs aprs;
    const char* aprsField;                   // Dots: the field; LeftOut: the field's letter
    std::vector<int> legacyFlags;            // flag index in the legacy first line
    std::vector<int> legacyPlain;            // unflagged: index in the first line, or from the end of the
                                             // second (negative)
    double RuleTestValues::*rule;            // its live value in the rules, or none
    int overlayLine;                         // -1: not on the overlay
    std::vector<int> channelTypes;           // the station channels that carry it
    std::vector<const char*> scriptingKeys;  // the scripting keys that read it, now or as a change
    std::vector<const char*> webTags;        // the live web tags made from it
    bool conditions;                         // the conditions text is made from it
};

const std::vector<const char*> kDerivedTags = {"AT_Aus$", "AT_US$", "HUMIDEX$"};
// The humidex takes no wind.
const std::vector<const char*> kDerivedOfWindTags = {"AT_Aus$", "AT_US$"};

using S = WeatherSample;
using R = RuleTestValues;

const Quantity kQuantities[] = {
    {"temperature", {&S::temperature_C}, {"&tempf="}, {"&tempf="}, Aprs::Withheld, nullptr, {5}, {},
     &R::currentTemperature, 0, {1}, {"ExternalTemp", "ExternalTempDelta1", "ExternalTempDelta1Unconverted"}, kDerivedTags, true},
    {"dew point", {&S::dewpoint_C}, {"&dewptf="}, {"&dewptf="}, Aprs::NotSent, nullptr, {13}, {},
     &R::currentDewpoint, 1, {2}, {"DewPoint", "DewPointDelta1", "DewPointDelta1Unconverted"}, {}, false},
    {"humidity", {&S::rh}, {"&humidity="}, {"&humidity="}, Aprs::Withheld, nullptr, {7}, {}, &R::currentHumidity, 2,
     {12}, {"ExternalRH", "ExternalRHDelta1"}, {}, true},
    {"pressure", {&S::pressure_mB}, {"&baromin="}, {"&baroinch=", "&baro3hrinch="}, Aprs::Withheld, nullptr, {15}, {},
     &R::currentPressure, 3, {4},
     {"Pressure", "PressureDelta1", "PressureDelta3", "PressureDelta1Unconverted", "PressureDelta3Unconverted"}, {}, false},
    {"wind speed",
     {&S::windspeed_kmh, &S::averageWindspeed_kmh, &S::highestWind_kmh, &S::gust1m_kmh, &S::gust10m_kmh,
      &S::gust15m_kmh, &S::gustDirection1m_degrees, &S::gustDirection10m_degrees},
     {"&windspeedmph=", "&windgustmph=", "&windgustdir=", "&windgustmph_10m=", "&windgustdir_10m="},
     {"&windspeedmph=", "&windspeedmphav_10m=", "&windgustmph=", "&windgustdir=", "&windgustmph_10m=",
      "&windgustdir_10m="},
     Aprs::Withheld, nullptr, {21}, {26, 27}, &R::currentWindspeed, 4, {5, 6, 17},
     {"WindSpeed", "AverageWindSpeed", "WindGust", "WindSpeedDelta1", "AverageWindSpeedDelta1", "WindGustDelta1",
      "WindSpeedDelta1Unconverted", "WindGustDelta1Unconverted"}, kDerivedOfWindTags, false},
    {"wind direction",
     {&S::winddirection_degrees, &S::averageWinddirection_degrees, &S::gustDirection1m_degrees,
      &S::gustDirection10m_degrees},
     {"&winddir=", "&windgustdir=", "&windgustdir_10m="}, {"&winddir=", "&windgustdir=", "&windgustdir_10m="},
     Aprs::Withheld, nullptr, {23}, {28}, &R::currentWinddirection, 6, {7, 8},
     {"WindDirection", "AverageWindDirection", "WindDirectionDelta1"}, {}, false},
    {"rain rate", {&S::rainRate_mmh}, {"&rainin="}, {"&raininch="}, Aprs::LeftOut, "r", {17}, {}, &R::currentRainRate,
     7, {9}, {"PrecipitationPerHour", "PrecipitationPerHourDelta1", "PrecipitationPerHourDelta1Unconverted"}, {}, false},
    {"rain today", {&S::dailyRain_mm}, {"&dailyrainin="}, {"&rain24hinch="}, Aprs::Dots, "P...", {19}, {}, nullptr,
     8, {10}, {"PrecipitationDaily", "PrecipitationDelta1", "PrecipitationDelta1Unconverted"}, {}, false},
    {"inside temperature", {&S::insideTemperature_C}, {"&indoortempf="}, {"&itempf="}, Aprs::NotSent, nullptr, {9},
     {}, &R::currentInternalTemperature, -1, {14},
     {"InternalTemp", "InternalTempDelta1", "InternalTempDelta1Unconverted"}, {}, false},
    {"inside humidity", {&S::insideRh}, {"&indoorhumidity="}, {"&ihumidity="}, Aprs::NotSent, nullptr, {11}, {},
     &R::currentInternalHumidity, -1, {13}, {"InternalRH", "InternalRHDelta1"}, {}, false},
    {"solar radiation", {&S::solar_WM2}, {"&solarradiation="}, {"&solarradiation="}, Aprs::LeftOut, "[Ll]", {}, {-7, -6},
     &R::currentSolar, 9, {23}, {"SolarRadiation", "SolarRadiationDelta1"}, {}, false},
    {"UV index", {&S::uvIndex}, {"&UV="}, {"&UV="}, Aprs::NotSent, nullptr, {}, {-5, -4}, &R::currentUV, -1, {24},
     {"UVIndex", "UVIndexDelta1"}, {}, false},
};

// The sample of a station without the quantity, as the pipeline makes it:
// the derived values from what is left.
WeatherSample without(const Quantity& q)
{
    WeatherSample s = fullSample();
    for (auto member : q.members)
        (s.*member).reset();
    deriveValues(s, WindChillWind::Average);
    for (auto member : q.members)  // the humidity comes back from the dew point otherwise
        (s.*member).reset();
    return s;
}

QByteArray legacyPlainField(const LegacyLines& lines, int at)
{
    return at >= 0 ? lines.current.value(at) : lines.today.value(lines.today.size() + at);
}

// A digit after the label ("10 Min Gust:" has its own).
bool valueHasDigit(const QString& line)
{
    const QString value = line.mid(line.indexOf(u':'));
    return std::any_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

TEST(MissingValues, NoConsumerOfTheSamplePrintsANumberForAMissingQuantity)
{
    Units::set_units();
    const WundergroundRequest::Identity identity{QStringLiteral("IHOME1"), QStringLiteral("secret")};
    WundergroundRequest::Options options;
    options.uploadIndoor = true;
    CWOPPacket::Input cwop;
    cwop.stationID = QStringLiteral("CW0001");
    cwop.nowUtc = kNow;

    // With everything present each form carries a value, so the table checks something.
    const WeatherSample full = fullSample();
    const QByteArray wuFull = WundergroundRequest::buildQuery(identity, full, kNow, options);
    const QByteArray cgiFull = CustomCGIRequest::buildPieces(full, kNow, false, 1.7, {});
    const CWOPPacket::Report cwopFull = CWOPPacket::build(cwop, full);
    ASSERT_FALSE(cwopFull.missing);
    const LegacyLines legacyFull = legacyFields(full);
    const RuleTestValues rulesFull = ruleValues(full);
    const std::vector<QString> overlayFull = overlayLines(full);
    for (const Quantity& q : kQuantities) {
        SCOPED_TRACE(q.name);
        for (const char* key : q.wunderground)
            ASSERT_TRUE(wuFull.contains(key)) << key;
        for (const char* key : q.customHttp)
            ASSERT_TRUE(cgiFull.contains(key)) << key;
        if (q.aprs == Aprs::LeftOut) {
            ASSERT_TRUE(QString::fromLatin1(cwopFull.text)
                            .contains(QRegularExpression(QString::fromLatin1(q.aprsField) + "\\d{3}")));
        }
        for (int at : q.legacyFlags)
            ASSERT_EQ(legacyFull.current.value(at), "1") << at;
        for (int at : q.legacyPlain)
            ASSERT_NE(legacyPlainField(legacyFull, at).toDouble(), LegacyRecord::kNoChange) << at;
        if (q.rule) {
            ASSERT_FALSE(std::isnan(rulesFull.*q.rule));
        }
        if (q.overlayLine >= 0) {
            ASSERT_FALSE(overlayFull.at(size_t(q.overlayLine)).contains(QStringLiteral("N/A")));
        }
        SampleScriptingHost scripting = scriptingHostOf(full);
        ScriptingKeys keys(scripting);
        for (const char* key : q.scriptingKeys)
            ASSERT_NE(keys.read(QString::fromLatin1(key)), QVariant(ScriptingKeys::kNoValue)) << key;
        for (const char* tag : q.webTags)
            ASSERT_TRUE(webTag(full, tag).contains(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d$")))) << tag;
        for (int type : q.channelTypes)
            ASSERT_TRUE(channelValue(full, type).contains(QRegularExpression(QStringLiteral("^<real>\\d+\\.\\d{4}</real>$"))))
                << type << " " << channelValue(full, type).toStdString();
    }
    const QString conditionsFull = conditionsText(full);
    ASSERT_FALSE(conditionsFull.isEmpty());

    for (const Quantity& q : kQuantities) {
        SCOPED_TRACE(q.name);
        const WeatherSample s = without(q);
        const QByteArray wu = WundergroundRequest::buildQuery(identity, s, kNow, options);
        for (const char* key : q.wunderground)
            EXPECT_FALSE(wu.contains(key)) << key << " in " << wu.constData();
        const QByteArray cgi = CustomCGIRequest::buildPieces(s, kNow, false, 1.7, {});
        for (const char* key : q.customHttp)
            EXPECT_FALSE(cgi.contains(key)) << key << " in " << cgi.constData();

        const CWOPPacket::Report report = CWOPPacket::build(cwop, s);
        const QString aprs = QString::fromLatin1(report.text);
        switch (q.aprs) {
        case Aprs::Withheld: EXPECT_TRUE(report.missing) << aprs.toStdString(); break;
        case Aprs::Dots: EXPECT_TRUE(aprs.contains(QLatin1String(q.aprsField))) << aprs.toStdString(); break;
        case Aprs::LeftOut:
            EXPECT_FALSE(aprs.contains(QRegularExpression(QString::fromLatin1(q.aprsField) + "\\d{3}")))
                << aprs.toStdString();
            break;
        case Aprs::NotSent: break;
        }
        if (q.aprs != Aprs::Withheld) {
            EXPECT_FALSE(report.missing) << aprs.toStdString();
        }

        const LegacyLines legacy = legacyFields(s);
        for (int at : q.legacyFlags) {
            EXPECT_EQ(legacy.current.value(at), "0") << at;
            EXPECT_EQ(legacy.current.value(at - 1).toDouble(), 0.0) << at;  // the slot's zero beside the flag
        }
        for (int at : q.legacyPlain)
            EXPECT_EQ(legacyPlainField(legacy, at).toDouble(), LegacyRecord::kNoChange) << at;

        if (q.rule) {
            EXPECT_TRUE(std::isnan(ruleValues(s).*q.rule));
        }

        if (q.overlayLine >= 0) {
            const QString line = overlayLines(s).at(size_t(q.overlayLine));
            EXPECT_TRUE(line.contains(QStringLiteral("N/A"))) << line.toStdString();
            EXPECT_FALSE(valueHasDigit(line)) << line.toStdString();
        }

        SampleScriptingHost scripting = scriptingHostOf(s);
        ScriptingKeys keys(scripting);
        for (const char* key : q.scriptingKeys)
            EXPECT_EQ(keys.read(QString::fromLatin1(key)), QVariant(ScriptingKeys::kNoValue)) << key;

        for (const char* tag : q.webTags)
            EXPECT_EQ(webTag(s, tag).toStdString(), "N/A") << tag;
        for (int type : q.channelTypes)
            EXPECT_EQ(channelValue(s, type).toStdString(), "<real>-10000.0000</real>") << type;
        EXPECT_EQ(conditionsText(s).toStdString(), q.conditions ? std::string() : conditionsFull.toStdString());
    }
}
