// A WeatherLink Live whose reply lacks a quantity (the fake device on
// loopback, read by the real driver under the controller's own station
// host): the sampling cycle stores every other quantity each sample period,
// without a warning or an admin mail; the month line holds no stand-in for
// what is missing; after a restart today's extremes are those of the readings.
// What the station does not send is no sensor error, has no wind run and no
// cell in the Data Browser, and is no upload.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

#include "app/ControllerRemote.h"
#include "app/CurrentConditionsHost.h"
#include "app/CustomGaugesHost.h"
#include "app/ScriptingHostAdapter.h"
#include "app/StatsService.h"
#include "app/UploadHostAdapter.h"
#include "app/boot/BootTestSupport.h"
#include "datatools/DataViewer.h"
#include "datatools/DataViewerModel.h"
#include "gauges/CustomGaugeDefinition.h"
#include "gauges/CustomGaugeManager.h"
#include "gauges/CustomGaugeView.h"
#include "gauges/CustomGaugeWindow.h"
#include "gauges/currentConditionsView.h"
#include "history/Aux_UI.h"
#include "platform/ThreadMessageId.h"
#include "platform/Strings.h"
#include "publishing/StatQuery.h"
#include "remote/DataProcessor.h"
#include "remote/LegacyRecord.h"
#include "remote/UploadTestSupport.h"
#include "remote/uploads/customcgi/CustomCGIThread.h"
#include "remote/uploads/cwop/CWOPPacket.h"
#include "remote/uploads/wunderground/WundergroundRequest.h"
#include "remote/ScriptingKeys.h"
#include "station/StationPlugInManager.h"
#include "stats/NOAAManager.h"
#include "stats/StatsListWindows.h"
#include "stats/StatsManager.h"
#include "stats/StatsManagerThread.h"
#include "stats/StatsReportText.h"
#include "store/LocalTime.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/QuilletPlugin.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

namespace {

constexpr const char* kGaveUp = "***WARNING*** Skyloom was not able to fetch all the weather data from the hardware "
                                "after repeated tries.";

struct LackingQuantity : BootFixture
{
    FakeWeatherLinkLive device;

    // The device answering `reply`, then a start with the driver connected
    // to it, a sample a minute and admin mails on. The program's clock runs a
    // quarter of an hour behind the real one: the driver stamps its updates
    // on the real clock, so each poll stays newer than the program's now and
    // every stored minute is a reading rather than a repeat.
    void boot(const char* reply)
    {
        device.setReply(QString::fromLatin1(reply));
        timers.setWallClock(std::floor(double(QDateTime::currentSecsSinceEpoch()) / 60.0) * 60.0 - 900 + 5);
        pastFirstStart(60);
        Defaults& d = Defaults::sharedInstance();
        d.setBool(true, QStringLiteral("sendAdminEmail"));
        d.setObject(QStringLiteral("owner@example.test"), QStringLiteral("Email1"));
        startOnWeatherLink(device.address());
    }
    // The program's clock moved on by `seconds` in steps of 10 s.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 10)
            timers.advance(10);
    }
    SkyloomDataManager& store() { return *controller->get_SLdatamanager(); }
    // The real minutes among the newest `minutes` stored.
    int realMinutes(int minutes)
    {
        QMutexLocker lock(&store().lock());
        int n = 0;
        for (int i = 0; i < minutes; ++i)
            n += store().getSampleByIndex(i).validation == SampleValidation::Real;
        return n;
    }
    // The month file's line of the newest stored minute.
    QByteArray newestLine()
    {
        const LocalTime::Parts p = LocalTime::split(store().getTIofLastSample());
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
};

}  // namespace

// Every rain field null: the minutes are stored one a sample period, from
// the first, with the readings the reply holds and no rain.
TEST_F(LackingQuantity, ARainGaugeThatSendsNothingHoldsNoSampleBack)
{
    START_FAKE_WEATHERLINK(device);
    boot("rain_null.json");
    run(13 * 60);
    EXPECT_GE(realMinutes(14), 10);
    EXPECT_FALSE(log.contains(QString::fromLatin1(kGaveUp)));
    EXPECT_TRUE(log.filter(QStringLiteral("not ready")).isEmpty())
        << log.filter(QStringLiteral("not ready")).join(u'|').toStdString();
    EXPECT_TRUE(mailSubjects.isEmpty()) << mailSubjects.join(u'|').toStdString();
    const MinuteSample newest = [this] {
        QMutexLocker lock(&store().lock());
        return store().getSampleByIndex(0);
    }();
    EXPECT_NEAR(*SkyloomDataManager::storedReading(newest, SampleKey::Temperature), 20.0, 0.01);
    EXPECT_TRUE(SkyloomDataManager::storedReading(newest, SampleKey::Pressure));
    EXPECT_FALSE(SkyloomDataManager::storedReading(newest, SampleKey::TotalRain));
    const QByteArray line = newestLine();
    EXPECT_FALSE(line.contains(" Ph:") || line.contains(" P:")) << line.constData();
    // No rain reading at all: the period's rain is none, not 0.
    for (const char* tag : {"RAIN:TOTAL:TODAY", "RAIN:TOTAL:THISMONTH"})
        EXPECT_EQ(controller->statQueries()->getQueryResult(QString::fromLatin1(tag)).toStdString(), "N/A") << tag;
    ScriptingHostAdapter scripting(*controller);
    EXPECT_EQ(ScriptingKeys(scripting).read(QStringLiteral("MonthlyRainUnconverted")), QVariant(-1000000.0));
    EXPECT_FALSE(UploadHostAdapter(*controller).get24HrRainInches());
}

// A reply without a barometer and with the wind null, and one without a
// temperature: the month line leaves those quantities (and what derives from
// them) out, and after a restart today's extremes are those of the readings,
// with no value for what was never read.
TEST_F(LackingQuantity, NothingStandsInForAMissingQuantityBeforeOrAfterARestart)
{
    START_FAKE_WEATHERLINK(device);
    using R = MinMaxRecord;
    struct Case
    {
        const char* reply;
        std::vector<const char*> leftOut;  // month line fields
        std::vector<double R::*> noValue;  // extremes of quantities never read
        std::vector<std::pair<double R::*, double>> real;  // extremes of readings
    };
    const Case cases[] = {
        {"no_barometer_wind_null.json",
         {" Pr:", " W:", " Wd:", " Wc:", " Wg:"},
         {&R::min_pressure, &R::max_pressure, &R::min_windchill, &R::max_windchill, &R::max_windspeed},
         {{&R::min_temp, -3.0}, {&R::max_temp, -3.0}}},
        {"no_temperature.json",
         {" T:", " D:", " H:", " Wc:"},
         {&R::min_temp, &R::max_temp, &R::min_dew, &R::max_windchill, &R::max_rh},
         {{&R::min_pressure, 1013.2}, {&R::max_windspeed, 7.5 * 1.609344}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        restart();
        boot(c.reply);
        run(5 * 60);
        ASSERT_GE(realMinutes(6), 4);
        const QByteArray line = newestLine();
        ASSERT_FALSE(line.isEmpty());
        for (const char* field : c.leftOut)
            EXPECT_FALSE(line.contains(field)) << field << " in " << line.constData();

        startAgain();
        boot(c.reply);
        const MinMaxRecord today = controller->getMinMaxTodayNotConverted();
        for (const auto& [field, value] : c.real)
            EXPECT_NEAR(today.*field, value, 0.1);
        for (double R::*field : c.noValue)
            EXPECT_TRUE(today.*field == 10000 || today.*field == -10000) << today.*field;
    }
}

// A reply without a barometer and with the wind null: the present the program
// shows is the newest sample's, so the tray and the sample's log line have no
// number for pressure, wind or wind chill (never 1000 mb, calm or the
// temperature standing in for them).
TEST_F(LackingQuantity, APresentQuantityTheStationLacksShowsNoNumber)
{
    START_FAKE_WEATHERLINK(device);
    Defaults& d = Defaults::sharedInstance();
    for (const char* key : {"dockShowWindchill", "dockShowPressure", "dockShowWindspeed", "dockShowWinddirection"})
        d.setBool(true, QString::fromLatin1(key));
    d.setInteger(0, QStringLiteral("temperatureUnitsMenu"));
    d.setInteger(0, QStringLiteral("winddirectionUnitsMenu"));
    boot("no_barometer_wind_null.json");
    run(3 * 60);
    ASSERT_GE(realMinutes(4), 2);

    const Aux_UI::Tray tray = Aux_UI::sharedInstance().trayContents();
    EXPECT_EQ(tray.figure.toStdString(), "-3");
    const QStringList lines = tray.toolTip.split(u'\n');
    const QString na = Strings::get(QStringLiteral("N/A"));
    for (const char* label : {"WChill", "Press", "WSpeed", "WindDir"})
        EXPECT_TRUE(lines.contains(Strings::get(QString::fromLatin1(label)) + u' ' + na))
            << label << " in " << tray.toolTip.toStdString();

    const QStringList sampleLines = log.filter(QStringLiteral("Temperature "));
    ASSERT_FALSE(sampleLines.isEmpty());
    EXPECT_TRUE(sampleLines.last().contains(QStringLiteral("wind chill N/A, pressure N/A, wind N/A from N/A degrees")))
        << sampleLines.last().toStdString();
}

// A station without a thermometer: the statistics of the day take its rain,
// wind and pressure from every hour that holds them, and have no temperature.
// Its rain of today is none until the store holds a rain reading to count on
// from.
TEST_F(LackingQuantity, TodaysStatisticsOfAStationWithoutTemperature)
{
    START_FAKE_WEATHERLINK(device);
    boot("no_temperature.json");
    ScriptingHostAdapter scripting(*controller);
    ASSERT_EQ(realMinutes(1), 0);
    EXPECT_EQ(ScriptingKeys(scripting).read(QStringLiteral("PrecipitationDaily")), QVariant(-1000000.0));
    run(5 * 60);
    // Rain falls (two tips), a gust rises and the pressure falls.
    device.setReply(QStringLiteral("no_temperature_later.json"));
    StationPlugInManager* host = controller->getStationPlugInManager();
    host->pollSoon();
    ASSERT_TRUE(StationTest::waitFor([host] {
        const std::optional<double> p = host->immediateSample().pressure_mB;
        return p && *p < 1010;
    }));
    run(5 * 60);
    ASSERT_GE(realMinutes(11), 8);

    const auto queries = controller->statQueries();
    auto number = [&](const char* tag) {
        const QString text = queries->getQueryResult(QString::fromLatin1(tag));
        bool ok = false;
        const double v = text.toDouble(&ok);
        EXPECT_TRUE(ok) << tag << " gives " << text.toStdString();
        return v;
    };
    EXPECT_NEAR(number("RAIN:TOTAL:TODAY"), Units::convert(2 * 0.254, kSelRainRate), 0.011);
    EXPECT_NEAR(ScriptingKeys(scripting).read(QStringLiteral("PrecipitationDaily")).toDouble(),
                Units::convert(2 * 0.254, kSelRainRate), 0.011);
    EXPECT_NEAR(number("WINDSPEED:MAX:TODAY"), Units::convert(15 * 1.609344, kSelWindspeed), 0.6);
    EXPECT_NEAR(number("PRESSURE:MAX:TODAY"), Units::convert(29.92 * 33.8639, kSelPressure), 0.06);
    EXPECT_NEAR(number("PRESSURE:MIN:TODAY"), Units::convert(29.80 * 33.8639, kSelPressure), 0.06);
    for (const char* tag : {"TEMPERATURE:MAX:TODAY", "TEMPERATURE:MIN:TODAY", "TEMPERATURE:AVERAGE:TODAY",
                            "HEATINDEX:MAX:TODAY", "CLOUDBASE:MAX:TODAY"})
        EXPECT_EQ(queries->getQueryResult(QString::fromLatin1(tag)).toStdString(), "N/A") << tag;

    // The statistics' extremes of the last day (the recent report's): the
    // pressure's, and no cloud base without a temperature.
    const auto cache = controller->statsService()->getStatsManagerThread();
    ASSERT_TRUE(cache);
    const MinMaxRecord day = cache->initMinMaxOverPeriodInHours(24, 0, false, false, false);
    EXPECT_NEAR(day.min_pressure, 29.80 * 33.8639, 0.1);
    EXPECT_LT(day.max_cloudbase, 0);

    // The climate report's line of today has the day's rain, with empty
    // temperature cells.
    StatsReportText report = StatsReportText::plain();
    const double newest = store().getTIofLastSample();
    controller->getNOAAManager()->getStatsString(report, 1, QDateTime::fromSecsSinceEpoch(qint64(newest)));
    const QString dayLine = QStringLiteral("%1 ").arg(LocalTime::split(newest).day, 2, 10, QLatin1Char('0'));
    QString todayLine;
    for (const QString& line : report.plainText().split(u'\n'))
        if (line.startsWith(dayLine))
            todayLine = line;
    EXPECT_TRUE(todayLine.contains(QString::asprintf(" %.2f ", Units::convert(2 * 0.254, kSelRainRate))))
        << todayLine.toStdString();
    EXPECT_TRUE(todayLine.contains(QStringLiteral("N/A"))) << todayLine.toStdString();
}

// The statistics tags over the periods of a fresh home: a total, average,
// highest, count of days or day search of a quantity is N/A over a period
// without a reading of it (a quantity the station lacks, or a period without
// any stored minute), and never for a quantity the service has no figure of;
// over a period with readings it is a number. The humidex needs no wind: its
// present value, highest and average of today agree.
TEST_F(LackingQuantity, AFigureOverAPeriodWithoutAReadingIsMissing)
{
    // Without a station, and before the first stored minute, today has no
    // highest daily rain.
    ASSERT_TRUE(controller->start({}));
    EXPECT_EQ(controller->statQueries()->getQueryResult(QStringLiteral("DAILYRAIN:MAX:TODAY")).toStdString(), "N/A");

    restart();
    START_FAKE_WEATHERLINK(device);
    using Tags = std::vector<const char*>;
    const Tags noFigure = {"SOLAR:TOTAL",       "UV:TOTAL",        "WINDSPEED:TOTAL",
                           "TEMPERATURE:TOTAL", "WINDCHILL:TOTAL", "WINDRUN:AVERAGE"};
    // Of rain, wind, solar radiation and the barometer.
    const Tags lacked = {"DAILYRAIN:MAX", "DAILYRAIN:AVERAGE", "RAINDAYS:TOTAL",  "RAIN:TOTAL",
                         "DAILYSUN:MAX",  "DAILYSUN:TOTAL",    "WINDRUN:TOTAL",   "WINDSPEED:AVERAGE",
                         "AT_US:AVERAGE", "AT_AUS:MAX",        "PRESSURE:AVERAGE"};
    // Of the temperature and the humidity.
    const Tags kept = {"FROSTDAYS:TOTAL", "HUMIDEX:AVERAGE", "HUMIDEX:MAX", "TEMPERATURE:AVERAGE"};
    const Tags withMinutes = {"TODAY", "THISMONTH", "HRS(24)"};
    const Tags withoutMinutes = {"YESTERDAY", "LASTMONTH", "LASTYEAR"};
    struct Case
    {
        const char* reply;
        std::vector<Tags> missing;  // N/A over every period
        std::vector<Tags> read;  // numbers over the periods with stored minutes
    };
    const Case cases[] = {
        {"no_barometer_wind_rain_solar.json", {noFigure, lacked}, {kept}},
        {"current_conditions.json", {noFigure}, {lacked, kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        restart();
        boot(c.reply);
        const auto queries = controller->statQueries();
        auto answer = [&](const char* figure, const char* period) {
            return queries->getQueryResult(QStringLiteral("%1:%2").arg(QLatin1String(figure), QLatin1String(period)))
                .toStdString();
        };
        ASSERT_EQ(realMinutes(1), 0);
        EXPECT_EQ(answer("DAILYRAIN:MAX", "TODAY"), "N/A");
        run(5 * 60);
        ASSERT_GE(realMinutes(6), 4);

        for (const Tags& tags : c.missing)
            for (const char* tag : tags)
                for (const Tags& periods : {withMinutes, withoutMinutes})
                    for (const char* period : periods)
                        EXPECT_EQ(answer(tag, period), "N/A") << tag << ':' << period;
        for (const Tags& tags : c.read)
            for (const char* tag : tags) {
                for (const char* period : withMinutes) {
                    bool number = false;
                    const std::string text = answer(tag, period);
                    QString::fromStdString(text).toDouble(&number);
                    EXPECT_TRUE(number) << tag << ':' << period << " gives " << text;
                }
                for (const char* period : withoutMinutes)
                    EXPECT_EQ(answer(tag, period), "N/A") << tag << ':' << period;
            }
        const std::string humidex = queries->getQueryResult(QStringLiteral("HUMIDEX:CURRENT")).toStdString();
        EXPECT_NE(humidex, "N/A");
        EXPECT_EQ(answer("HUMIDEX:MAX", "TODAY"), humidex);
        EXPECT_EQ(answer("HUMIDEX:AVERAGE", "TODAY"), humidex);
    }
}

// A home whose history holds no rain, wind or sun, with a station that sends
// none: the climate report of the month, the records and the recent figures
// have no rain, wind or sunshine figures (the temperature's are there).
TEST_F(LackingQuantity, ReportsOfAHomeWithoutRainHaveNoRainFigures)
{
    START_FAKE_WEATHERLINK(device);
    Defaults::sharedInstance().setInteger(0, QStringLiteral("precipitationUnitsMenu"));
    boot("no_barometer_wind_rain_solar.json");
    run(5 * 60);
    ASSERT_GE(realMinutes(6), 4);
    auto lines = [](const StatsReportText& report) { return report.plainText().split(u'\n'); };
    auto lineStarting = [](const QStringList& all, const QString& start) {
        for (const QString& line : all)
            if (line.trimmed().startsWith(start))
                return line.simplified().toStdString();
        return std::string("(none)");
    };

    StatsReportText noaa = StatsReportText::plain();
    const double newest = store().getTIofLastSample();
    controller->getNOAAManager()->getStatsString(noaa, 1, QDateTime::fromSecsSinceEpoch(qint64(newest)));
    const QStringList report = lines(noaa);
    // Today's line: mean, highest and its time, lowest and its time, the
    // degree days, then rain, average and highest wind and the direction.
    const QStringList today =
        QString::fromStdString(
            lineStarting(report, QStringLiteral("%1 ").arg(LocalTime::split(newest).day, 2, 10, QLatin1Char('0'))))
            .split(u' ');
    ASSERT_EQ(today.size(), 12) << today.join(u' ').toStdString();
    EXPECT_NE(today[1], QStringLiteral("-"));
    for (int cell : {8, 9, 10, 11})
        EXPECT_EQ(today[cell], QStringLiteral("-")) << today.join(u' ').toStdString();
    // The month's line under the dashes: its rain, wind and direction cells.
    const qsizetype dashes = report.lastIndexOf(QRegularExpression(QStringLiteral("^-{20,}$")));
    ASSERT_GE(dashes, 0);
    const QStringList month = report.value(dashes + 1).simplified().split(u' ');
    ASSERT_EQ(month.size(), 12) << month.join(u' ').toStdString();
    EXPECT_NE(month[0], QStringLiteral("-"));
    for (int cell : {7, 8, 9, 10, 11})
        EXPECT_EQ(month[cell], QStringLiteral("-")) << month.join(u' ').toStdString();
    EXPECT_EQ(lineStarting(report, QStringLiteral("Max Rain:")), "Max Rain: - ON -");
    EXPECT_EQ(lineStarting(report, QStringLiteral("Days of Rain:")), "Days of Rain: - (>.2 mm) - (>2 mm) - (>20 mm)");

    // The year's report: this month's row of the rain table is empty cells.
    StatsReportText annual = StatsReportText::plain();
    controller->getNOAAManager()->getStatsString(annual, 2, QDateTime::fromSecsSinceEpoch(qint64(newest)));
    const QStringList year = lines(annual);
    const LocalTime::Parts now = LocalTime::split(newest);
    const QStringList rainTable = year.mid(year.indexOf(QRegularExpression(QStringLiteral("RAIN \\(.*"))));
    const QStringList monthRow =
        QString::fromStdString(lineStarting(rainTable, QString::asprintf("%2d %2d ", now.year % 1000, now.month)))
            .split(u' ');
    ASSERT_EQ(monthRow.size(), 9) << monthRow.join(u' ').toStdString();
    EXPECT_EQ(monthRow.mid(2), QStringList(7, QStringLiteral("-"))) << monthRow.join(u' ').toStdString();

    StatsManager& stats = controller->statsService()->getStatsManager();
    StatsReportText records = StatsReportText::plain();
    stats.showRecords(0, records);
    EXPECT_EQ(lineStarting(lines(records), QStringLiteral("Wettest day on record:")),
              "Wettest day on record: - with - mm of rain.");

    StatsReportText recent = StatsReportText::plain();
    stats.doStatsString(0, recent);
    EXPECT_EQ(lineStarting(lines(recent), QStringLiteral("Totals:")), "Totals: 28 days: - 7 days: - 24hrs: - today: -");
    EXPECT_EQ(lineStarting(lines(recent), QStringLiteral("Total:")), "Total: 28 days: - 7 days: - 24hrs: - Today: -");
    const std::string temperature = lineStarting(lines(recent), QStringLiteral("Maximum:"));
    EXPECT_EQ(temperature.find(" - "), std::string::npos) << temperature;
}

// The rain editor of a home whose station sends no rain: a new edit of today
// shows no recorded rain, the statistics holding no rain reading of the day.
TEST_F(LackingQuantity, TheRainEditorShowsNoRecordedRainForADayWithoutARainReading)
{
    START_FAKE_WEATHERLINK(device);
    boot("no_barometer_wind_rain_solar.json");
    run(5 * 60);
    ASSERT_GE(realMinutes(6), 4);
    ASSERT_TRUE(controller->statsService()->getStatsManagerThread());
    RainEditController* editor = controller->statsService()->rainEditController();
    editor->handleNew();
    EXPECT_EQ(editor->details()->actualRainField->text(), QString());
    EXPECT_EQ(editor->details()->editedRainField->text(), QString());
}

// A reply without a barometer and with the wind null: nothing the station
// sent was implausible, so no output counts a sensor error or lowers the
// link's quality (the scripting key, the remote channel, the legacy record,
// Current Conditions), and without a wind reading today there is no wind run
// (the legacy record's number for none, no figure on the dial).
TEST_F(LackingQuantity, WhatTheReplyLacksIsNoSensorErrorAndHasNoWindRun)
{
    START_FAKE_WEATHERLINK(device);
    boot("no_barometer_wind_null.json");
    run(5 * 60);
    ASSERT_GE(realMinutes(6), 4);

    ScriptingHostAdapter scripting(*controller);
    EXPECT_EQ(ScriptingKeys(scripting).read(QStringLiteral("SensorErrors")).toDouble(), 0.0);
    ControllerRemote remote(*controller);
    int error = 0;
    // Channel 62 of the driver is "Sensor Errors".
    const std::optional<QString> channel = DataProcessor::sharedInstance().processQuery(
        remote, QStringLiteral("getChannelValue"), QStringLiteral("62"), std::nullopt, std::nullopt, error);
    EXPECT_EQ(channel.value_or(QString()).toStdString(), "<real>0.0000</real>");

    const StationComms comms = remote.stationComms();
    const std::optional<LegacyExtras> extras = remote.legacyExtras();
    ASSERT_TRUE(extras);
    const std::string record =
        LegacyRecord::build(remote.newestSample(), comms, controller->getMinMaxTodayNotConverted(), *extras);
    ASSERT_FALSE(record.empty());
    // "5,good,bad,implausible,..." and, last before the conditions text, today's wind run.
    const QStringList fields = QString::fromStdString(record).split(u',');
    EXPECT_EQ(fields.value(3).toStdString(), "0");
    EXPECT_EQ(fields.value(fields.size() - 2).toDouble(), LegacyRecord::kNoChange);

    const CurrentConditionsSourceAdapter panel(*controller);
    currentConditionsView view;
    view.register_controller(&panel, true);
    view.setOpen(true);
    view.takeSample(controller->getStationPlugInManager()->immediateSample(),
                    controller->getStationPlugInManager()->linkCounters());
    view.force_redraw();
    const QString line = view.commsLine();
    EXPECT_TRUE(line.contains(QStringLiteral("Sensor Error: 0 "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("Quality: 100.00%"))) << line.toStdString();
    EXPECT_EQ(view.dialTexts(currentConditionsView::WindRunDial), QStringList({"-.-", "-.-"}));
}

// A station without a rain gauge, a solar or UV sensor or extra sensors: in
// the Data Browser a cell of a quantity its minute lacks is empty (never
// "nan" or 0), beside the readings it has.
TEST_F(LackingQuantity, TheDataBrowserShowsNoNumberForWhatAMinuteLacks)
{
    START_FAKE_WEATHERLINK(device);
    boot("no_rain_solar.json");
    run(5 * 60);
    ASSERT_GE(realMinutes(6), 4);

    controller->menuWindows().showDataViewer();
    auto* viewer = qobject_cast<DataViewer*>(controller->dataViewerWindow());
    ASSERT_TRUE(viewer);
    viewer->setDayStartIndex(QDateTime::fromSecsSinceEpoch(qint64(store().getTIofLastSample())));
    const DataViewerModel& model = *viewer->model();
    const auto& columns = DataViewerModel::allColumns();
    // Rain rate, rain today, the rain counter, solar radiation, UV, the extra
    // sensors, the station's monthly and yearly rain and evapotranspiration.
    auto lacking = [](int id) { return (id >= 16 && id <= 18) || id == 7 || id == 8 || id >= 20; };
    ASSERT_GE(model.rowCount(), 4);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const QString text = model.data(model.index(row, int(c)), Qt::DisplayRole).toString();
            EXPECT_EQ(text.isEmpty(), lacking(columns[c].id))
                << columns[c].title << " in row " << row << ": " << text.toStdString();
        }
    }
}

// After the first sample every field of the reply turns null: the station
// answers with no reading. The custom HTTP upload, fed by the running
// program, sends nothing and reports that the data is not there; Weather
// Underground and CWOP have no reading to send either.
TEST_F(LackingQuantity, AReplyWithoutAReadingIsNoUpload)
{
    START_FAKE_WEATHERLINK(device);
    boot("rain_null.json");
    run(2 * 60);
    ASSERT_TRUE(controller->hasFirstSampleBeenTaken());
    device.setReply(QStringLiteral("all_null.json"));
    StationPlugInManager* host = controller->getStationPlugInManager();
    host->pollSoon();
    ASSERT_TRUE(StationTest::waitFor([host] { return !host->immediateSample().temperature_C; }));
    UploadHostAdapter program(*controller);
    const WeatherSample sample = program.getImmediateSample();
    ASSERT_GT(sample.time, 0);
    WundergroundRequest::Options indoor;
    indoor.uploadIndoor = true;
    EXPECT_FALSE(WundergroundRequest::carriesReading(sample, indoor));
    EXPECT_TRUE(CWOPPacket::build(CWOPPacket::Input{}, sample).missing);

    uploadtest::UploadPeer peer;
    ASSERT_TRUE(peer.start(false)) << peer.problem().toStdString();
    Defaults::sharedInstance().setObjects({{"CustomCGIEnabled", "1"},
                                           {"CustomCGIURL", QStringLiteral("http://127.0.0.1:%1/cgi").arg(peer.port())},
                                           {"CustomCGIUpdateRate", "5"}});
    uploadtest::ScaledTimers fast(0.01);
    uploadtest::WorkerHarness worker;
    worker.startRunning(std::make_unique<CustomCGIThread>(program), kCustomCGIThreadHello);
    ASSERT_TRUE(uploadtest::waitFor(
        [this] { return controller->uploadState(UploadServiceId::CustomCGI) == UploadState::DataError; }));
    // A few more passes (0.05 s apart) go by.
    uploadtest::waitFor([] { return false; }, 300);
    worker.stop();
    EXPECT_TRUE(peer.targets().isEmpty()) << peer.targets().join(u' ').toStdString();
}

// A custom gauge on the daily rain of a station without a rain gauge: its
// label says "N/A" as soon as the gauge shows, when the channel is chosen and
// when the gauge opens on the next start, not at the station's next reading.
TEST_F(LackingQuantity, ACustomGaugeOnTodaysRainSaysNotAvailableAtOnce)
{
    START_FAKE_WEATHERLINK(device);
    boot("no_barometer_wind_rain_solar.json");
    run(120);
    auto window = [this](qint64 id) {
        return dynamic_cast<CustomGaugeWindow*>(controller->customGauges()->manager()->window(id));
    };
    // Red label text (the picture's only red: no pointer stands for a
    // missing value) in the band below the dial's centre where the first
    // label stands, and nowhere near the title.
    auto labelShown = [](const QImage& image) {
        const int h = image.height();
        for (int y = h / 2 + h / 20; y < h / 2 + h / 8; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QRgb c = image.pixel(x, y); qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90)
                    return true;
        return false;
    };
    CustomGaugeManager* manager = controller->customGauges()->manager();
    manager->createCustomGauge();
    QCoreApplication::processEvents();
    const qint64 id = manager->gaugesArray().last().toMap().value(CustomGaugeDefinition::kUniqueId).toLongLong();
    CustomGaugeWindow* w = window(id);
    ASSERT_NE(w, nullptr);
    w->live_colour(6, QColor(255, 0, 0));  // the labels'
    // Channel 7 of the driver is "Precipitation daily".
    const auto& codes = w->channelCodes();
    const auto daily = std::find(codes.begin(), codes.end(), 7);
    ASSERT_NE(daily, codes.end());
    // The gauge as the screen and the web picture show it: drawn as it
    // changes, and again once its pointers and labels have come in.
    auto shown = [&](CustomGaugeWindow* gauge) {
        for (double seconds : {0.0, 0.3, 0.7}) {
            timers.advance(seconds);
            (void)gauge->getView()->grab();
            (void)gauge->getWebPNG();
        }
        EXPECT_EQ(gauge->getView()->labelText(1), Strings::get(QStringLiteral("N/A")));
        EXPECT_TRUE(labelShown(gauge->getView()->grab().toImage()));
        EXPECT_TRUE(labelShown(QImage::fromData(gauge->getWebPNG(), "PNG")));
    };
    w->handleChannelIDMenuAction(int(daily - codes.begin()));
    shown(w);

    startAgain();
    startOnWeatherLink(device.address());
    w = window(id);
    ASSERT_NE(w, nullptr);
    shown(w);
}
