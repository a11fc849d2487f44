// The sampling cycle: once each sampling period the controller takes the
// station driver host's record, completes and checks it, stores it through the
// store's single write path and tells the rest of the program, in a fixed
// order. Also the minute work, the daily calculations and adaptive sampling.
#include "app/SkyloomController.h"

#include <QMessageBox>

#include <cstring>
#include <limits>

#include "app/AdaptiveSampling.h"
#include "platform/AlertBox.h"
#include "app/DailyProcessing.h"
#include "app/LogManager.h"
#include "mail/MailManager.h"
#include "weather/OSTMiscLib.h"
#include "app/SkyloomControllerPrivate.h"
#include "station/SamplePipeline.h"
#include "station/StationPlugInManager.h"
#include "app/TimeBaseManager.h"
#include "weather/UnitsLabels.h"
#include "weather/WeatherAlgorithms.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

using ControllerText::keyText;

namespace {

constexpr int kTriesBeforeFirstSample = 15;
constexpr int kTriesAfterFirstSample = 5;
constexpr qint64 kRetrySeconds = 30;
constexpr double kSensorMailInterval = 86400.0;
constexpr int kValidationReal = 4;
constexpr int kValidationRepeat = 1;  // the store's repeat of the last good values

// The sample's log lines: the string table's "data1", "data2" and "data3"
// when their placeholders match these. Each reading is a text: a whole
// number, or "N/A" for one the newest sample lacks.
const QString kData1 = QStringLiteral("Temperature %@%@, dew point %@%@, wind chill %@%@, pressure %@%@, "
                                      "wind %@%@ from %@ degrees. %@");
const QString kData2 = QStringLiteral("Temperature %@%@, dew point %@%@, pressure %@%@, wind %@%@ from %@ "
                                      "degrees. %@");
const QString kData3 = QStringLiteral("Temperature %@%@, dew point %@%@, wind chill %@%@, pressure %@%@, "
                                      "wind %@%@ from the %@. %@");

qint64 whole(double value)
{
    return qint64(OSTMiscLib::GVroundf(value));
}

QString notAvailable()
{
    return Strings::get(QStringLiteral("N/A"));
}

// A reading and its units as a log line shows them; no units after "N/A".
QVariantList logged(const std::optional<double>& value, int selector)
{
    if (!value)
        return {notAvailable(), QString()};
    return {QString::number(whole(*value)), UnitsLabels::getUnitsString(selector)};
}

} // namespace

// ---------------------------------------------------------------------------
// One cycle

void SkyloomController::update_weather()
{
    LogManager& log = LogManager::sharedInstance();
    if (!log.bootWindowClosed())
        log.closeBootProgressWin();
    if (fetching_weather)
        return;
    fetching_weather = true;
    // The welcome belongs to the first start: once shown (and so answered,
    // or left open at quit) it does not come back at later starts, whatever
    // the answer was.
    if (Settings::docsVersion.get() != 9) {
        checkReadManual();
        if (!Settings::locationSet.get())
            checkLocationSet();
        Settings::docsVersion.set(9);
    }
    get_weather(0);
}

// The first-run prompts are shown without waiting for the answer, so that the
// sample of this cycle is taken whether or not someone is at the screen.
void SkyloomController::checkReadManual()
{
    if (manual_read)
        return;
    manual_read = true;
    showPrompt([this] {
        return AlertBox::show(AlertBox::Style::Informational, keyText("Welcome To Skyloom  "),
                              keyText("Would you like Skyloom to display the User Manual?"),
                              {QStringLiteral("Yes"), QStringLiteral("No")},
                              [self = QPointer<SkyloomController>(this)](int answer) {
                                  if (self && answer == 0)
                                      self->m_minuteWork->displayManual();
                              });
    });
}

void SkyloomController::checkLocationSet()
{
    if (location_set)
        return;
    location_set = true;
    showPrompt([this] {
        return AlertBox::show(AlertBox::Style::Informational, keyText("Setup"), keyText("Welcomestring"),
                              {QStringLiteral("Yes"), QStringLiteral("No")},
                              [self = QPointer<SkyloomController>(this)](int answer) {
                                  if (self && answer == 0)
                                      self->m_menuWindows->showLocationPrefs();
                              });
    });
}

QMessageBox* SkyloomController::firstRunPrompt() const
{
    return m_firstRunPrompt.data();
}

void SkyloomController::showPrompt(std::function<QMessageBox*()> prompt)
{
    m_waitingPrompts.push_back(std::move(prompt));
    showNextPrompt();
}

void SkyloomController::showNextPrompt()
{
    if (m_firstRunPrompt || (m_notFoundAlert && m_notFoundAlert->isVisible()) || m_waitingPrompts.empty()
        || shutting_down)
        return;
    const std::function<QMessageBox*()> prompt = std::move(m_waitingPrompts.front());
    m_waitingPrompts.erase(m_waitingPrompts.begin());
    m_firstRunPrompt = prompt();
    if (!m_firstRunPrompt)
        return;
    // The next one once this one is answered (the box goes away later).
    connect(m_firstRunPrompt.data(), &QMessageBox::finished, this, [this] {
        m_firstRunPrompt = nullptr;
        QMetaObject::invokeMethod(this, [this] { showNextPrompt(); }, Qt::QueuedConnection);
    });
    // The sample this cycle goes on to take keeps the program busy for a
    // while: the question is drawn first, or it stands as an empty box.
    AlertBox::waitUntilDrawn(m_firstRunPrompt.data());
}

void SkyloomController::get_weather(int)
{
    if (stop_weather_sampling) {
        rescheduleFetchInAFewSecs();
        return;
    }
    if (Settings::webPageMasterSwitch.get()
        && Settings::webCamEnabled.as<qint64>() != 0
        && !Settings::remoteWebCam.get())
        m_minuteWork->getWebVideoFrame();
    // Without a station the cycle stays marked as running, so no later tick
    // starts one, until the station is connected.
    if (have_hw_wx == 0 || !m_sampleSource)
        return;
    m_minuteWork->lookupProgress(true);
    const QString fetching = keyText("Fetching data from weather station...");
    do_log_entry_no_speech(fetching);
    m_minuteWork->setStatusBarText(fetching, 2);
    update_weather1(m_sampleSource->readSample(), true);
}

namespace {

// Whether the station's record carries any reading of the quantities a
// minute stores. A record without one is a station that has not answered
// (yet); one that lacks only some quantities is a station without those
// sensors, and is taken as it is.
bool carriesAReading(const WeatherSample& s)
{
    for (const WeatherSample::Value* v :
         {&s.temperature_C, &s.dewpoint_C, &s.pressure_mB, &s.rainRate_mmh, &s.rainTotal_mm, &s.averageWindspeed_kmh,
          &s.averageWinddirection_degrees, &s.rh, &s.insideTemperature_C, &s.insideRh, &s.solar_WM2, &s.uvIndex})
        if (*v)
            return true;
    return false;
}

}  // namespace

void SkyloomController::update_weather1(WeatherSample s, bool)
{
    const int limit = first_sample_taken ? kTriesAfterFirstSample : kTriesBeforeFirstSample;
    if (carriesAReading(s)) {
        hw_fetch_try = 0;
        ready_count = 0;
    } else if (hw_fetch_try < limit) {
        ++hw_fetch_try;
        for (const char* key : {"Temperature not ready...", "Dewpoint not ready...", "Pressure not ready...",
                                "Precipitation rate not ready...", "Rain count not ready...", "Wind speed not ready...",
                                "External rh not ready..."})
            do_log_entry(keyText(key));
        rescheduleFetchInAFewSecs();
        return;
    } else {
        do_log_entry(keyText("***WARNING*** Skyloom was not able to fetch all the weather data from the hardware "
                             "after repeated tries."));
        sendSensorFailureMail(s);
        if (!giveUp())
            return;
    }

    // The last step of the pipeline: what the host gathered since the last
    // sample, then the derived values, once.
    SamplePipeline::SinceLastSample since;
    if (m_sampleSource) {
        since.highestRainRate = m_sampleSource->takeHighestRainRate();
        since.highestWind = m_sampleSource->takeHighestWindSpeed();
    }
    const qint64 windType = Settings::WindChillWindType.get();
    SamplePipeline::complete(s, since,
                             windType == 2   ? WindChillWind::HighestSinceLastSample
                             : windType == 1 ? WindChillWind::Now
                                             : WindChillWind::Average);
    set_current_conditions_str(s.conditions ? QByteArray::fromStdString(*s.conditions) : QByteArray());
    const QString conditions = get_current_str(0);
    s.conditions.reset();
    if (!conditions.isNull())
        s.conditions = conditions.toStdString();

    process_weather(s);
    afterSample();
}

// The tries are used up: the incomplete record is taken as it is, unless the
// station's data are stale. False when the cycle ends here.
bool SkyloomController::giveUp()
{
    hw_fetch_try = 0;
    if (!m_sampleSource || m_sampleSource->getCommsFlag())
        return true;
    download_running_flag = false;
    m_redrawTargets->forceRedraw(false, true);
    m_minuteWork->forceDataEditorRedraw();
    m_minuteWork->lookupProgress(false);
    do_log_entry(keyText("Not entering data - station comms failure, please check station and reboot Skyloom."));
    fetching_weather = false;
    showStaleStatus();
    return false;
}

// At most one sensor-failure mail a day; the day counts from a mail that was
// actually queued, so a failure that sent nothing does not silence the next.
void SkyloomController::sendSensorFailureMail(const WeatherSample& s)
{
    const double now = Clock::current().now();
    if (!Settings::sendAdminEmail.get() || now - last_sensor_email_time <= kSensorMailInterval)
        return;
    const std::pair<bool, const char*> quantities[] = {
        {bool(s.temperature_C), "external temperature"},
        {bool(s.pressure_mB), "pressure"},
        {bool(s.rainTotal_mm), "precipitation"},
        {bool(s.averageWindspeed_kmh), "wind"},
        {bool(s.rh), "external humidity"},
        {bool(s.insideTemperature_C), "internal temperature"},
        {bool(s.insideRh), "internal humidity"},
    };
    QString body = keyText("Skyloom sensor failure at sample time");
    bool any = false;
    for (const auto& [present, key] : quantities) {
        if (!present) {
            body += keyText(key);
            any = true;
        }
    }
    if (!any)
        return;
    SL_DIAG(QStringLiteral("Skyloom: sensor failure - sending admin email."));
    if (sendEmail(keyText("Skyloom Admin Alert (Sensor Failure)"), body,
                  Settings::Email1.get())) {
        last_sensor_email_time = now;
        SL_DIAG(QStringLiteral("Skyloom: Sensor failure admin email sent."));
    } else {
        SL_DIAG(QStringLiteral("Skyloom: Sensor failure admin email failed."));
    }
}

void SkyloomController::rescheduleFetchInAFewSecs()
{
    fetching_weather = false;
    if (++ready_count > 2)
        do_log_entry(keyText("Weather data not ready - retrying in 30 seconds."));
    TimeBaseManager::sharedInstance().rescheduleInNSecs(kRetrySeconds);
    m_minuteWork->setStatusBarText(keyText("Waiting for weather data..."), kRetrySeconds);
}

// The sample is stored with the quantities the station gave and no others:
// a quantity it lacks stays missing in the minute, in the month line and in
// every reader of them.
void SkyloomController::process_weather(WeatherSample& s)
{
    if (carriesAReading(s)) {
        fixUpData(s);
        const double none = std::numeric_limits<double>::quiet_NaN();
        m_minuteWork->checkForNewRecord(s.temperature_C.value_or(none), s.dewpoint_C.value_or(none),
                                        s.windchill_C.value_or(none), s.pressure_mB.value_or(none),
                                        s.highestWind_kmh.value_or(none), s.rainRate_mmh.value_or(none), 0);
        samplingInProgress = true;
        storeReading(s);
        samplingInProgress = false;
        first_sample_taken = true;
        m_minuteWork->updateStatsCache();
        SkyloomReady = true;
        m_minuteWork->speak_weather(0);
        logSample(Units::get_units(kSelWindDirection) == 0 ? "data1" : "data3");
    } else {
        do_log_entry(keyText("Error: Didn't get pressure, dewpoint, temperature, windspeed or direction."));
        do_log_entry(keyText("Couldn't fetch data from server. Data not valid."));
    }

    m_minuteWork->updateCurrentMinMax(getMinMaxTodayNotConverted());
    m_startUpSteps->enableDataBrowser(true);
    m_minuteWork->manageScheduledExport();
}

// A reading whose driver has had no news for longer than this is a repeat of
// the last one, stored as such (and shown as such) rather than as a reading.
constexpr double kRepeatAfterSeconds = 150;

bool SkyloomController::readingIsRepeat() const
{
    const double updated = m_sampleSource ? m_sampleSource->timeOfLastUpdate() : 0.0;
    return updated > 0 && Clock::current().now() - updated > kRepeatAfterSeconds;
}

// The status line says so while the station sends nothing new.
void SkyloomController::showStaleStatus()
{
    const double updated = m_sampleSource ? m_sampleSource->timeOfLastUpdate() : 0.0;
    const bool stale = (m_sampleSource && m_sampleSource->isDataStale()) || readingIsRepeat();
    if (!stale)
        return;
    const QString since = updated > 0 ? DateFormat::format(QDateTime::fromMSecsSinceEpoch(qint64(updated * 1000)),
                                                           QStringLiteral("HH:mm"))
                                       : QStringLiteral("-");
    m_minuteWork->setStatusBarText(Strings::format(keyText("No new data from the station since %@"), since), 3600);
}

bool SkyloomController::storeReading(const WeatherSample& sample)
{
    SkyloomDataManager* store = SLDataManager1.get();
    if (!store)
        return false;
    const int validation = readingIsRepeat() ? kValidationRepeat : kValidationReal;
    store->insertSample(sample, validation, true);
    showStaleStatus();
    return true;
}

// The sample's log line: "data1" (direction in degrees) or "data3" (compass
// name), or "data2" for a partial record, with the newest sample's values in
// the user's units.
void SkyloomController::logSample(const char* key)
{
    SkyloomDataManager* store = SLDataManager1.get();
    if (!store)
        return;
    const QString conditions = get_current_str(0);
    const QVariantList t = logged(store->get_current_temperature_converted(), kSelTemperature);
    const QVariantList d = logged(store->get_current_dewpoint_converted(), kSelDewpoint);
    const QVariantList p = logged(store->get_current_pressure_converted(), kSelPressure);
    const QVariantList w = logged(store->get_current_windspeed_converted(), kSelWindspeed);
    const std::optional<double> direction = store->get_current_winddirection();
    const QString degrees = direction ? QString::number(*direction, 'f', 0) : notAvailable();
    if (qstrcmp(key, "data2") == 0) {
        do_log_entry(MailManager::formatText(QStringLiteral("data2"), kData2,
                                             t + d + p + w + QVariantList{degrees, conditions}));
        return;
    }
    const QVariantList c = logged(store->get_current_windchill_converted(), kSelWindchill);
    if (qstrcmp(key, "data1") == 0) {
        do_log_entry_no_speech(MailManager::formatText(QStringLiteral("data1"), kData1,
                                                       t + d + c + p + w + QVariantList{degrees, conditions}));
        return;
    }
    const QString compass =
        direction
            ? SkyloomDataManager::getDirectionAsCompassMoreEnglish(*direction, Units::get_units(kSelWindDirection))
            : notAvailable();
    do_log_entry_no_speech(MailManager::formatText(QStringLiteral("data3"), kData3,
                                                   t + d + c + p + w + QVariantList{compass, conditions}));
}

void SkyloomController::afterSample()
{
    download_running_flag = false;
    m_minuteWork->forceDataEditorRedraw();
    m_minuteWork->lookupProgress(false);
    m_redrawTargets->forceRedraw(true, false);
    m_minuteWork->weatherSync();
    MailManager::sharedInstance().check_email_test();
    fetching_weather = false;
    m_minuteWork->updateDailyHiLows();
    kickWDUpdate();
}

// Implausible values give way to fixed ones, each said in the user log.
bool SkyloomController::fixUpData(WeatherSample& s)
{
    struct Clamp
    {
        WeatherSample::Value* value;
        bool above;
        double limit;
        double replacement;
        const char* key;
    };
    const Clamp clamps[] = {
        {&s.averageWindspeed_kmh, true, 350, 0, "Received wind speed greater than 350km/h, setting to default value"},
        {&s.averageWindspeed_kmh, false, 0, 0, "Received wind speed less than 0km/h, setting to default value"},
        {&s.pressure_mB, false, 600, 1000, "Received pressure less than 600 mBar, setting to default value"},
        {&s.pressure_mB, true, 2000, 1000, "Received pressure greater than 2000 mBar, setting to default value"},
        {&s.dewpoint_C, true, 100, 10, "Received dew point greater than 100°C, setting to default value"},
        {&s.dewpoint_C, false, -100, 10, "Received dew point less than -100°C, setting to default value"},
        {&s.temperature_C, true, 100, 10, "Received temperature greater than 100°C, setting to default value"},
        {&s.temperature_C, false, -100, 10, "Received temperature less than -100°C, setting to default value"},
        {&s.windchill_C, true, 100, 10, "Received windchill greater than 100°C, setting to default value"},
        {&s.windchill_C, false, -100, 10, "Received windchill less than -100°C, setting to default value"},
    };
    for (const Clamp& c : clamps) {
        if (*c.value && (c.above ? **c.value > c.limit : **c.value < c.limit)) {
            *c.value = c.replacement;
            do_log_entry(keyText(c.key));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Around the cycle

qint64 SkyloomController::getLoggerTimeInMinutes()
{
    return m_stationHost ? m_stationHost->getLoggerTimeInMinutes() : 10;
}

void SkyloomController::reinitStats(int location)
{
    SL_DIAG(QStringLiteral("Reinitialising stats for location %1").arg(location));
    if (location < 0 || location > 2)
        return;
    m_minuteWork->reinitStats(location);
}

void SkyloomController::lockOutCustomAlertsProcessingTemporarily()
{
    m_minuteWork->lockOutForSomeTime();
}

void SkyloomController::oncePerMinute()
{
    m_minuteWork->processNightTime();
    if (m_dailyProcessing)
        m_dailyProcessing->run();
    const QDateTime now = Clock::current().nowAsDate().toLocalTime();
    const int h = now.time().hour();
    const int m = now.time().minute();
    if (last_run_hour == 23 && h == 0)
        m_minuteWork->generateNewFact();
    last_run_hour = h;
    if (h == 23 && (m == 58 || m == 59)) {
        m_minuteWork->saveDailyRecordAsPDF();
        if (now.addSecs(10800).date().day() == 1)
            m_minuteWork->saveMonthlyRecordAsPDF();
    }
}

void SkyloomController::checkDailyCalcs()
{
    const int hour = Clock::current().nowAsDate().toLocalTime().time().hour();
    if (hour == last_hour)
        return;
    WeatherAlgorithms::sharedInstance().calcSunSetRiseTimes();
    last_hour = hour;
}

// ---------------------------------------------------------------------------
// Adaptive sampling

void SkyloomController::handleAdaptiveSampling(const WeatherSample& sample)
{
    const bool enabled = Settings::AdaptiveSampleTimeCB.get();
    if (m_adaptive->handleAdaptiveSampling(sample, enabled, qint64(Clock::current().now())))
        QMetaObject::invokeMethod(this, [this] { checkASTick(); }, Qt::QueuedConnection);
}

void SkyloomController::reset_AS_lockout()
{
    m_adaptive->reset_AS_lockout(qint64(Clock::current().now()));
}

void SkyloomController::checkASTick()
{
    if (m_adaptive->checkASTick())
        TimeBaseManager::sharedInstance().adaptiveSampleUpdatePlease();
}
