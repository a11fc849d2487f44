/*
 * Turns the store's callbacks into actions on the controller and its parts. A store problem is
 * mapped to an alert by storeProblemAlert(), shown by problem(), and answered with go on, stop or
 * the end of the program. The other calls steer threads and station polling, or fetch figures from
 * the statistics, the synthetic channels and the station. The station, rain-edit and
 * synthetic-channel calls test for their part first and fall back to a neutral answer or do
 * nothing.
 */
#include "app/StoreHostAdapter.h"

#include "app/SkyloomController.h"
#include "app/SkyloomToolManager.h"
#include "app/StatsService.h"
#include "platform/Diagnostics.h"
#include "station/StationPlugInManager.h"
#include "store/SkyloomDataManager.h"
#include "synthetic/SyntheticChannelManager.h"
#include "upkeep/PredecessorImport.h"
#include "weather/DataSelector.h"

namespace {
// Leaves goOnButton at -1 and quits at true. The only button, OK, answers 0, which does not match
// -1, so acknowledging the alert ends the program.
StoreProblemAlert fatalAlert(const QString& message)
{
    return {QStringLiteral("Fatal Error."), message, {QStringLiteral("OK")}};
}
} // namespace

StoreProblemAlert storeProblemAlert(const StoreProblem& p)
{
    using Kind = StoreProblem::Kind;
    // The order of the buttons matters, since goOnButton is an index into them; reordering a list
    // means changing the index too.
    switch (p.kind) {
    case Kind::WriteFailed:
        return fatalAlert(QStringLiteral("Fatal error in SkyloomDataManager createLocation - (no path) Couldn't "
                                         "create data set. Skyloom will quit."));
    case Kind::CurrentMonthNoPath:
        return fatalAlert(QStringLiteral("Fatal error in SkyloomDataManager loadCurrentMonthData - (no path) "
                                         "Couldn't create data set. Skyloom will quit."));
    case Kind::CurrentMonthNoFile:
        return fatalAlert(QStringLiteral("Fatal error in SkyloomDataManager loadCurrentMonthData - (no file) "
                                         "Couldn't create data set. Skyloom will quit."));
    case Kind::CacheOutOfMemory:
        return fatalAlert(QStringLiteral("Fatal error in SkyloomDataManager - ran out of memory trying to load "
                                         "month data into cache. Skyloom will quit."));
    case Kind::UnversionedMonthFile:
        // Initialize is button 1 and lets the store go on. Quit is button 0, which is also the
        // answer when the alert is closed, so closing it does not start a new file.
        return {QStringLiteral("Corrupt Data Detected!"),
                QStringLiteral("Skyloom has detected corruption in the file '%1' - couldn't read the version "
                               "number. Please quit and restore your Skyloom data from a backup or press "
                               "'Initialize' to create a new data file.")
                    .arg(p.path),
                {QStringLiteral("Quit"), QStringLiteral("Initialize")},
                1};
    case Kind::LaterVersionMonthFile:
        // No go-on button is given, so the default -1 applies and Quit ends the program.
        return {QStringLiteral("Later Version Detected!"),
                QStringLiteral("The file '%1' is from a later version of Skyloom and is not loadable with this  "
                               "version. Please run an updated release of Skyloom.")
                    .arg(p.path),
                {QStringLiteral("Quit")}};
    case Kind::ForeignTimeZone:
        // The one alert with quits set to false: OK is button 0 and also goOnButton, so the store
        // goes on and the program keeps running.
        return {QStringLiteral("DATA ERROR: Data Time Zone Error."),
                QStringLiteral("This data set was created in a different time zone, Skyloom can not write to this "
                               "data set. Offset is %1 hours.")
                    .arg(p.offsetHours),
                {QStringLiteral("OK")},
                0,
                false};
    case Kind::DataUpdateNeeded:
        // OK is button 0, so closing the alert also agrees to the update; only Quit, button 1,
        // ends the program.
        return {QStringLiteral("Data Update"),
                QStringLiteral("Skyloom is going to update your data to the format required for this release. "
                               "This can take a very long time, please be patient."),
                {QStringLiteral("OK"), QStringLiteral("Quit")},
                0};
    }
    // A kind without a case gets an empty alert, whose defaults of -1 and true still make
    // problem() end the program.
    return {};
}

void StoreHostAdapter::userLog(const QString& text) { m_c.do_log_entry(text); }

StoreAnswer StoreHostAdapter::problem(const StoreProblem& problem)
{
    const StoreProblemAlert a = storeProblemAlert(problem);
    // Logged before the alert is shown, so the text is recorded even if the program ends on the
    // answer.
    SL_DIAG(a.title + QLatin1Char(' ') + a.message);
    // Closing one of these alerts answers its first button.
    const int answer = m_c.alert(a.title, a.message, a.buttons, true, 0);
    if (answer == a.goOnButton)
        return StoreAnswer::GoOn;
    if (a.quits) {
        // The kicker is told to quit first, since nothing after exitImmediately() can be relied on
        // to run.
        SkyloomToolManager::sharedInstance().quitKicker();
        m_c.exitImmediately();
    }
    return StoreAnswer::Stop;
}

bool StoreHostAdapter::updateQuestionPut()
{
    // When the question has not been put before, the controller is marked as having had it from
    // the store, and false is returned.
    const bool shown = PredecessorImport::have_done_update_dialog();
    if (!shown)
        m_c.m_storeShowedUpdateDialog = true;
    return shown;
}

void StoreHostAdapter::cacheRebuildStarting() { m_c.stopAllThreads(); }

void StoreHostAdapter::stillWorking()
{
    // Pending events are handled only before boot has finished, so that a long rebuild does not
    // freeze the windows; after boot this does nothing.
    if (!m_c.areWeBooted())
        SkyloomController::drainRunLoop();
}

void StoreHostAdapter::firstSampleStored() { m_c.startAllThreads(); }

void StoreHostAdapter::monthFileCreated(int location) { m_c.reinitStats(location); }

void StoreHostAdapter::pausePolling()
{
    // Polling is paused and resumed only when a station host exists, so the store can call both
    // without one.
    if (m_c.m_stationHost)
        m_c.m_stationHost->stopUpdateThread(false);
}

void StoreHostAdapter::resumePolling()
{
    if (m_c.m_stationHost)
        m_c.m_stationHost->startUpdateThread();
}

void StoreHostAdapter::archiveAnswered()
{
    m_c.setUpdateMinMaxAfterHistorical();
    m_c.reset_AS_lockout();
}

void StoreHostAdapter::archiveReadDone()
{
    if (m_c.m_stationHost)
        m_c.m_stationHost->closeHistoricalProgress();
}

qint64 StoreHostAdapter::stationTypeCode() { return m_c.m_stationHost ? m_c.m_stationHost->getWDHardwareCode() : 0; }

double StoreHostAdapter::rainWithEdits(double rainMM, int64_t olderIndex, int64_t newerIndex)
{
    // Without the statistics service the rain is returned unchanged.
    return m_c.m_stats ? m_c.m_stats->rainWithEditsByIndex(rainMM, olderIndex, newerIndex) : rainMM;
}

bool StoreHostAdapter::dailyStatMaximum(int64_t index, int item, double* maximum)
{
    // Unlike m_stats above, m_answers is used without a test, so it must be set before the store
    // asks for daily or hourly figures.
    return m_c.m_answers->getDailyStatsAtIndexConverted(index, item, maximum);
}

bool StoreHostAdapter::hourlyWindStats(int64_t index, double& maxWindspeed, double& averageDirection)
{
    return m_c.m_answers->hourlyWindStats(index, maxWindspeed, averageDirection);
}

double StoreHostAdapter::synthValidFrom(int n) { return m_c.m_synth ? m_c.m_synth->getChannelValidFromDate(n) : 0.0; }

int StoreHostAdapter::synthUnitsType(int n)
{
    // n counts from zero above the first synthetic channel: n = 2 asks for kChannelSynthetic1 + 2.
    // Without a channel manager the type is pass-through, matching the 0.0 given as the value
    // below.
    return m_c.m_synth ? m_c.m_synth->getChannelUnitsType(kChannelSynthetic1 + n) : int(kSelPassThrough);
}

double StoreHostAdapter::synthValueConverted(int n)
{
    return m_c.m_synth ? m_c.m_synth->getChannelValueConverted(kChannelSynthetic1 + n) : 0.0;
}

// Without the vane's reading the store's newest direction stands.
std::optional<double> StoreHostAdapter::averageWindDirection()
{
    // The newest sample's; none when its period held no direction.
    if (!m_c.m_stationHost)
        return std::nullopt;
    return m_c.m_stationHost->immediateSample().averageWinddirection_degrees;
}

bool StoreHostAdapter::liveWind(double& speedKmh, double& bearing)
{
    if (!m_c.m_stationHost)
        return false;
    // One sample is taken and used throughout, so speed and direction belong together. The test is
    // for presence, not for zero: a calm of 0 km/h with a direction counts as live wind. If either
    // is absent, both outputs stay unwritten.
    const WeatherSample sample = m_c.m_stationHost->immediateSample();
    if (!sample.windspeed_kmh || !sample.winddirection_degrees)
        return false;
    speedKmh = *sample.windspeed_kmh;
    bearing = *sample.winddirection_degrees;
    return true;
}

QString StoreHostAdapter::currentConditions() { return m_c.get_current_str(0); }

double StoreHostAdapter::pressureDelta3Unconverted() { return m_c.myPressureDelta3Unconverted(); }

WeatherSample StoreHostAdapter::newestSample()
{
    // Without a station the store gets a default-constructed sample.
    return m_c.m_stationHost ? m_c.m_stationHost->immediateSample() : WeatherSample{};
}
