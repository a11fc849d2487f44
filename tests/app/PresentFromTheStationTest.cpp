// The present from a WeatherLink Live reply to every reader: the real driver
// under the real station host polls the fake device on loopback; the host's
// one sample of the pass then goes to the current-value tags, the uploads'
// queries and packet, the legacy record, the remote protocol's channel
// values, the scripting keys, the webcam overlay, the rules, the month line
// the store writes for it, the current-conditions panel and the custom
// gauges' labels. A quantity
// the reply lacks takes each output's missing form, and only that quantity:
// the others keep their numbers.
#include "TestPaths.h"
#include "gauges/CustomGaugeTestSupport.h"
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>

#include "alerts/ChannelLiveData.h"
#include "app/ControllerRemote.h"
#include "alerts/RuleTestValues.h"
#include "app/SkyloomController.h"
#include "gauges/SLThermometer.h"
#include "gauges/currentConditionsView.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "remote/DataProcessor.h"
#include "remote/LegacyRecord.h"
#include "remote/RemoteTestSupport.h"
#include "remote/ScriptingKeys.h"
#include "remote/uploads/customcgi/CustomCGIRequest.h"
#include "remote/uploads/cwop/CWOPPacket.h"
#include "remote/uploads/wunderground/WundergroundRequest.h"
#include "station/StationPlugInManager.h"
#include "station/StationTestSupport.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SampleSlot.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/StoredMinutes.h"
#include "support/QuilletPlugin.h"
#include "support/RecordingStationContext.h"
#include "support/SampleScriptingHost.h"
#include "support/TestEnvironment.h"
#include "weather/DataSelector.h"
#include "weather/SampleValues.h"
#include "weather/Units.h"
#include "webcam/WebcamOverlay.h"

namespace {

const QString kDriver = QStringLiteral("Davis WeatherLinkLive");


using R = RuleTestValues;
using View = currentConditionsView;

// A readout of the current-conditions panel: a thermometer, or a dial's
// text (top first).
struct Readout
{
    View::Instrument instrument;
    int text = 0;
};

// What one quantity is in each output.
struct Quantity
{
    const char* name;
    std::vector<const char*> wunderground;  // query keys
    std::vector<const char*> customHttp;
    const char* aprs;  // regex of its APRS field with a value; none: withheld
                       // without it; empty: not sent
    std::vector<int> legacyFlags;  // flag index in the legacy record's first line
    std::vector<const char*> scriptingKeys;
    std::vector<int> channelTypes;  // remote getChannelValue and a custom gauge on a channel of this type
    std::vector<int> tags;  // key text positions
    std::vector<int> overlayLines;
    double R::*rule;
    // The month line's fields of the quantity (left out when the minute lacks
    // it), and the keys the store reads them back by.
    std::vector<const char*> monthFields;
    std::vector<int> storedKeys;
    std::vector<Readout> panel;
};

const Quantity kTemperature{"temperature",
                            {"&tempf="},
                            {"&tempf="},
                            nullptr,
                            {5},
                            {"ExternalTemp"},
                            {1},
                            {0, 8},
                            {0},
                            &R::currentTemperature,
                            {" T:"},
                            {SampleKey::Temperature},
                            {{View::OutsideTemperature}}};
const Quantity kPressure{"pressure",
                         {"&baromin="},
                         {"&baroinch="},
                         nullptr,
                         {15},
                         {"Pressure"},
                         {4},
                         {4},
                         {3},
                         &R::currentPressure,
                         {" Pr:"},
                         {SampleKey::Pressure},
                         {{View::BarometerDial}}};
const Quantity kHumidity{"humidity",
                         {"&humidity="},
                         {"&humidity="},
                         nullptr,
                         {7},
                         {"ExternalRH"},
                         {12},
                         {9},
                         {2},
                         &R::currentHumidity,
                         {" H:"},
                         {SampleKey::RH},
                         {{View::OutsideHumidity}}};
const Quantity kWind{"wind",
                     {"&windspeedmph="},
                     {"&windspeedmph="},
                     nullptr,
                     {21},
                     {"AverageWindSpeed"},
                     {6},
                     {2},
                     {4},
                     &R::currentWindspeed,
                     {" W:"},
                     {SampleKey::Windspeed},
                     {{View::WindSpeedDial}}};
const Quantity kRain{"rain",
                     {"&rainin=", "&dailyrainin="},
                     {"&raininch=", "&rain24hinch="},
                     "[rP]\\d{3}",
                     {17, 19},
                     {"PrecipitationPerHour", "PrecipitationDaily"},
                     {9, 10, 11},
                     {5},
                     {7, 8},
                     &R::currentRainRate,
                     {" Ph:", " P:"},
                     {SampleKey::Precipitation, SampleKey::TotalRain},
                     {{View::RainRate}, {View::Rain24Hours}}};
const Quantity kSolar{"solar radiation",
                      {"&solarradiation="},
                      {"&solarradiation="},
                      "[Ll]\\d{3}",
                      {},
                      {"SolarRadiation"},
                      {23},
                      {},
                      {9},
                      &R::currentSolar,
                      {" S:"},
                      {SampleKey::Solar},
                      {{View::SolarDial}}};
const Quantity kUV{"UV index", {"&UV="},        {"&UV="},         "", {}, {"UVIndex"}, {24}, {}, {}, &R::currentUV,
                   {" U:"},    {SampleKey::UV}, {{View::UVIndex}}};

const Quantity* const kQuantities[] = {&kTemperature, &kPressure, &kHumidity, &kWind, &kRain, &kSolar, &kUV};

struct State
{
    const char* name;
    const char* reply;  // what the fake device answers; none: no pass yet
    std::set<const Quantity*> missing;  // the rest carry numbers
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
    QByteArray monthLine;  // none before the first sample: nothing is stored
    MinuteSample stored{};
    std::map<std::pair<int, int>, QString> panel;
    std::map<int, QString> gauges;  // the main pointer's label of a gauge on a channel of that type

    Outputs(const WeatherSample& s, SkyloomDataManager& store) : scripting(s)
    {
        const double now = s.time > 0 ? s.time : 1765700400;
        WundergroundRequest::Options options;
        options.uploadIndoor = true;
        wunderground =
            WundergroundRequest::buildQuery({QStringLiteral("IHOME1"), QStringLiteral("secret")}, s, now, options);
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
        if (s.time > 0) {
            store.insertSample(s, SampleValidation::Real, true);
            monthLine = monthLineNow();
            stored = store.getSampleInPastMinutes(0);
        }
        View view;
        view.register_controller(nullptr, false);
        view.setOpen(true);
        view.setShowSolar(true);
        view.takeSample(s, StationLinkCounters{});
        for (int i = 0; i < 20000 && view.isAnimating(); ++i)
            view.integrationTick();
        view.force_redraw();
        for (const Quantity* q : kQuantities)
            for (const Readout& r : q->panel)
                panel[{r.instrument, r.text}] = r.instrument < View::OutsideTemperature
                                                    ? view.dialTexts(r.instrument).value(r.text)
                                                    : view.thermometer(r.instrument).valueText();
        gaugeLabels(s);
    }

    // A web gauge on a channel of each type, its owner answering the channel
    // from the sample as the program's gauge sources do, on manual timers.
    void gaugeLabels(const WeatherSample& s)
    {
        FakeClock clock{1000.0};
        GaugeTimers timers{clock};
        Clock::setCurrent(&clock);
        TimeBaseManager::sharedInstance().setTimerFactory(timers.factory());
        for (const Quantity* q : kQuantities)
            for (int type : q->channelTypes) {
                FakeGaugeOwner owner;
                owner.types[0] = type;
                if (const WeatherSample::Value v = sampleChannelValue(s, type))
                    owner.values[0] = *v;
                else
                    owner.missing.insert(0);
                CustomGaugeView view;
                view.resize(300, 300);
                view.setController(&owner);
                view.setWeb(true);
                view.initView();
                timers.advance(0.15);  // the first tick
                gauges[type] = view.labelText(1);
                view.kill();
            }
        TimeBaseManager::sharedInstance().setTimerFactory(nullptr);
        Clock::setCurrent(nullptr);
    }

    // The line of this minute in this month's data file.
    static QByteArray monthLineNow()
    {
        const LocalTime::Parts p = LocalTime::split(double(QDateTime::currentSecsSinceEpoch()));
        QFile f(Paths::locationFolder() + QStringLiteral("/%1/%2_SkyloomData.slm").arg(p.year).arg(p.month));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "t:%02d%02d%02d ", p.day, p.hour, p.minute);
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.contains(stamp))
                return line;
        return {};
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
    for (int type : q.channelTypes) {
        const QString label = o.gauges.at(type);
        EXPECT_EQ(label == na, missing) << "gauge on channel type " << type << " " << label.toStdString();
        if (!missing) {
            EXPECT_TRUE(label.contains(QRegularExpression(QStringLiteral("\\d")))) << label.toStdString();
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
    // A missing quantity's field is left out of the month line and reads
    // back as none; a reading is stored and read back.
    if (!o.monthLine.isEmpty()) {
        for (const char* field : q.monthFields)
            EXPECT_EQ(o.monthLine.contains(field), !missing) << field << " in " << o.monthLine.constData();
        for (int key : q.storedKeys)
            EXPECT_EQ(SkyloomDataManager::storedReading(o.stored, key).has_value(), !missing) << "stored key " << key;
    }
    for (const Readout& r : q.panel) {
        const QString text = o.panel.at({r.instrument, r.text});
        EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("\\d"))), !missing)
            << "panel " << r.instrument << " " << text.toStdString();
    }
}

}  // namespace

// The real driver under a host of its own, connected to the device.
struct Station
{
    RecordingStationContext context;
    StationPlugInManager host;
    Station(FakeWeatherLinkLive& device, const QString& folder) : host(&context, QStringList{folder})
    {
        // The station is found with a full reply.
        device.setReply(QStringLiteral("current_conditions.json"));
        connected = host.connectToStation(kDriver, QString(), device.address());
        host.calibration().setEntries({});
    }
    ~Station() { host.performQuit(); }
    // The sample of the first pass after the device answered `reply`.
    bool poll(FakeWeatherLinkLive& device, const QString& reply)
    {
        device.setReply(reply);
        const qsizetype asked = device.requestLines().size();
        if (!host.startThread(kDriver))
            return false;
        const bool made = StationTest::waitFor([&] {
            const std::optional<WeatherSample> last = context.lastSample();
            return last && last->time > 0 && device.requestLines().size() > asked;
        });
        return host.stopUpdateThread(true) && made;
    }
    bool connected = false;
};

// The device on loopback, the driver installed and the settings it reads.
struct Rig
{
    FakeWeatherLinkLive device;
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/plugins");
    QString problem;
    bool start()
    {
        if (!device.start()) {
            problem = device.problem();
            return false;
        }
        if (!installQuillet(folder)) {
            problem = QStringLiteral("the driver could not be installed");
            return false;
        }
        Defaults& d = Defaults::sharedInstance();
        d.setObject(device.address(), QStringLiteral("stationIPAddress1"));
        d.setBool(false, QStringLiteral("sendAdminEmail"));
        d.setObject(QStringLiteral("YES"), QStringLiteral("Location1InUse"));
        d.setDouble(1.0, QStringLiteral("windSpeedMultiplier"));
        d.setDouble(1.0, QStringLiteral("windSpeedMultiplierGust"));
        Units::set_units();
        return true;
    }
};

#define START_RIG(rig)                                                                                                 \
    if (!(rig).start()) {                                                                                              \
        FAIL() << (rig).problem.toStdString();                                                                         \
    }

TEST(PresentFromTheStation, EachOutputTakesItsMissingFormForWhatTheReplyLacks)
{
    Rig rig;
    START_RIG(rig);
    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        // A home of its own: the state's sample is the only one stored.
        QTemporaryDir home;
        const QString previous = TestEnvironment::home();
        TestEnvironment::pointHomeAt(home.path());
        SkyloomDataManager store;
        store.init(0);
        Station station(rig.device, rig.folder);
        ASSERT_TRUE(station.connected);
        const bool polls = state.reply != nullptr;
        if (polls) {
            ASSERT_TRUE(station.poll(rig.device, QString::fromLatin1(state.reply)));
        }
        const WeatherSample sample = station.host.immediateSample();
        EXPECT_EQ(sample.time > 0, polls);
        if (polls) {
            // The one sample: what the host handed on is what every reader takes.
            const WeatherSample handed = station.context.lastSample().value_or(WeatherSample{});
            EXPECT_EQ(sample.temperature_C, handed.temperature_C);
            EXPECT_EQ(sample.rainRate_mmh, handed.rainRate_mmh);
        }
        Outputs outputs(sample, store);
        for (const Quantity* q : kQuantities)
            expectForms(outputs, *q, state.missing.count(q) > 0);
        TestEnvironment::pointHomeAt(previous);
    }
}

namespace {


}  // namespace

// The changes over a period start from the newest sample and need a stored
// reading at the start: without one (an empty store, or a stored minute whose
// pressure is the month line's stand-in) every output that shows the change
// takes its missing form, the other changes keep their numbers.
TEST(PresentFromTheStation, ChangesWithoutAStoredReadingAtTheStartAreMissing)
{
    Rig rig;
    START_RIG(rig);
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const struct
    {
        const char* name;
        const char* stored;  // the minutes an hour and three hours back; none: nothing stored
        bool temperatureChange, pressureChange;
    } states[] = {
        {"no reading an hour ago", nullptr, false, false},
        {"a stored minute without pressure", "T:15.00 D:5.00 Pr:0.0000 W:5.00 Wd:180 Wc:15.00 H:60 ", true, false},
        {"stored readings", "T:15.00 D:5.00 Pr:1010.0000 W:5.00 Wd:180 Wc:15.00 H:60 ", true, true},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        QTemporaryDir home;
        const QString previous = TestEnvironment::home();
        TestEnvironment::pointHomeAt(home.path());
        if (state.stored) {
            storeMinutesAround(now - 3600, state.stored);
            storeMinutesAround(now - 3 * 3600, state.stored);
        }
        SkyloomDataManager store;
        store.init(0);
        Station station(rig.device, rig.folder);
        ASSERT_TRUE(station.connected);
        ASSERT_TRUE(station.poll(rig.device, QStringLiteral("current_conditions.json")));
        const WeatherSample sample = station.host.immediateSample();
        ASSERT_TRUE(sample.temperature_C && sample.pressure_mB);

        const double pressure3h =
            store.changeOverPeriod(SampleKey::Pressure, sample.pressure_mB, ChangePeriod::ThreeHours)
                .value_or(std::numeric_limits<double>::quiet_NaN());
        SampleScriptingHost scripting(
            sample, [&store](int type, std::optional<double> value, ChangePeriod period, int selector) {
                return scriptingChange(&store, type, value, period, selector);
            });
        ScriptingKeys keys(scripting);
        auto hasNumber = [&](const char* key) {
            const QVariant v = keys.read(QString::fromLatin1(key));
            return v != QVariant(ScriptingKeys::kNoValue) && std::isfinite(v.toDouble());
        };
        EXPECT_EQ(hasNumber("ExternalTempDelta1"), state.temperatureChange);
        EXPECT_EQ(hasNumber("PressureDelta1"), state.pressureChange);
        EXPECT_EQ(hasNumber("PressureDelta3"), state.pressureChange);

        store.generateWebKeyData(sample);
        const QString ct = store.getDataAsString(0), cp = store.getDataAsString(4);
        EXPECT_EQ(ct.endsWith(QStringLiteral("(Cal)")), !state.temperatureChange) << ct.toStdString();
        EXPECT_EQ(cp.endsWith(QStringLiteral("(Cal)")), !state.pressureChange) << cp.toStdString();

        const QByteArray cgi = CustomCGIRequest::buildPieces(sample, now, false, pressure3h, {});
        EXPECT_EQ(cgi.contains("&baro3hrinch="), state.pressureChange) << cgi.constData();

        LegacyExtras extras;
        extras.pressureChange3Hours = pressure3h;
        // The three-hour change is the third field from the end of the second line.
        const QList<QByteArray> today =
            QByteArray::fromStdString(LegacyRecord::build(sample, StationComms{}, MinMaxRecord{}, extras))
                .split('\n')
                .value(1)
                .split(',');
        EXPECT_EQ(today.value(today.size() - 3).toDouble() == LegacyRecord::kNoChange, !state.pressureChange)
            << today.value(today.size() - 3).constData();

        OverlaySettings deltas;
        deltas.deltas = true;
        OverlayWeather weather = SkyloomController::overlayWeatherFrom(scripting, [&sample](int selector) {
            const WeatherSample::Value v = sampleValue(sample, selector);
            return v ? Units::convert(*v, selector) : std::numeric_limits<double>::quiet_NaN();
        });
        const std::vector<QString> overlay = WebcamOverlay::weatherLines(deltas, weather);
        EXPECT_EQ(overlay.at(0).contains(QStringLiteral("N/A")), !state.temperatureChange)
            << overlay.at(0).toStdString();
        EXPECT_EQ(overlay.at(3).contains(QStringLiteral("N/A")), !state.pressureChange) << overlay.at(3).toStdString();
        TestEnvironment::pointHomeAt(previous);
    }
}

// The first sample of an empty home back-fills the hour before it in memory
// with copies of itself. None of them is a reading an hour ago: no change
// over the hour is a number, in the scripting keys, the tags or the store's
// changes by DataSelector (the statistics tags and the control panel).
TEST(PresentFromTheStation, AFreshHomeHasNoChangeOverTheHour)
{
    Rig rig;
    START_RIG(rig);
    QTemporaryDir home;
    const QString previous = TestEnvironment::home();
    TestEnvironment::pointHomeAt(home.path());
    SkyloomDataManager store;
    struct Newest final : StoreValueSource
    {
        WeatherSample sample;
        WeatherSample newestSample() override { return sample; }
    } newest;
    store.setHost(nullptr, &newest);
    store.init(0);
    Station station(rig.device, rig.folder);
    ASSERT_TRUE(station.connected);
    ASSERT_TRUE(station.poll(rig.device, QStringLiteral("current_conditions.json")));
    newest.sample = station.host.immediateSample();
    ASSERT_TRUE(newest.sample.temperature_C && newest.sample.pressure_mB && newest.sample.rainTotal_mm);
    store.insertSample(newest.sample, SampleValidation::Real, true);

    SampleScriptingHost scripting(newest.sample,
                                  [&store](int type, std::optional<double> value, ChangePeriod period, int selector) {
                                      return scriptingChange(&store, type, value, period, selector);
                                  });
    ScriptingKeys keys(scripting);
    for (const char* key : {"ExternalTempDelta1", "PressureDelta1", "WindSpeedDelta1", "PrecipitationDelta1",
                            "PrecipitationDailyDelta1"}) {
        EXPECT_EQ(keys.read(QString::fromLatin1(key)), QVariant(ScriptingKeys::kNoValue)) << key;
    }
    store.generateWebKeyData(newest.sample);
    for (int tag : {0, 2, 4}) {
        const QString text = store.getDataAsString(tag);
        EXPECT_TRUE(text.endsWith(QStringLiteral("(Cal)"))) << text.toStdString();
    }
    for (int selector : {kSelTemperature, kSelPressure, kSelWindspeed, kSelRainRate, kSelHeatIndex})
        EXPECT_EQ(store.getHourDelta(selector), SkyloomDataManager::kNoValue) << selector;
    TestEnvironment::pointHomeAt(previous);
}
