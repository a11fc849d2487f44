/*
 * Connects the driver's parts to the program's plugin interface by passing calls on to the
 * station, the connection, the names list and the settings. initWithSkyloom() has to come first,
 * because it stores the host pointer through which logs, mails and calculations go; prepareToRun()
 * then precedes the first updateData(). Each poll hands the connection to the station, and the
 * reading calls return what the station has accepted. In the other direction, the station and the
 * connection call back through the WLLHost methods, which have fallbacks for a missing host.
 */
#include "WeatherLinkLive.h"

#include <QDir>
#include <QTimeZone>
#include <QtDebug>

#include <cstdlib>

#include "HWSetupWindowWeatherLinkLive.h"
#include "WLLChannelTable.h"
#include "WLLText.h"

namespace {

// ~/Library/SkyloomData/VantageChannelNames1.plist in the program's data folder.
QString channelNamesPath()
{
    // An unset variable and an empty one both give the fallback. With HOME=/home/x and no
    // XDG_DATA_HOME, the result is /home/x/.local/share/SkyloomData/VantageChannelNames1.plist.
    auto env = [](const char* name, const QString& fallback) {
        const char* v = std::getenv(name);
        return (v && *v) ? QDir::cleanPath(QString::fromLocal8Bit(v)) : fallback;
    };
    const QString home = env("HOME", QDir::homePath());
    return env("XDG_DATA_HOME", home + QStringLiteral("/.local/share"))
        + QStringLiteral("/SkyloomData/VantageChannelNames1.plist");
}

// The zero point of the station's storm times, fixed to UTC so that the local time zone cannot
// shift them.
QDateTime referenceDate2001()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

} // namespace

// The station and the connection receive this object as their WLLHost while it is still being
// built. myController is null until initWithSkyloom(), so log lines before that go to the console.
WeatherLinkLive::WeatherLinkLive()
    : m_names(channelNamesPath())
    , m_station(*this)
    , m_connection(*this)
{
}

WeatherLinkLive::~WeatherLinkLive()
{
    // The window has this driver as its controller, so it is deleted here, before the driver's
    // members are destroyed. If the window is already gone the pointer is null, and deleting null
    // does nothing.
    delete myHWSettingController1.data();
}

void WeatherLinkLive::initWithSkyloom(StationPlugInManagerAPI* host)
{
    // Stored before the names are loaded, so that a problem with them reaches the program's log
    // and not just the console.
    myController = host;
    const QString problem = loadChannelNamesArray();
    if (!problem.isEmpty())
        logString(problem);
    m_connection.sleep();   // handle -1 until a connection is made
}

QString WeatherLinkLive::getName()
{
    return QStringLiteral("Davis WeatherLinkLive");
}

quint64 WeatherLinkLive::interfaceVersion()
{
    return 1;
}

bool WeatherLinkLive::isIPBased()
{
    return true;
}

bool WeatherLinkLive::testForStation(const QString& address)
{
    return m_connection.testForStation(address);
}

qint64 WeatherLinkLive::initialiseComms(const QString& address)
{
    return m_connection.initialiseComms(address);
}

double WeatherLinkLive::getUpdateRateInSeconds()
{
    return 10.1;
}

quint64 WeatherLinkLive::getNumberOfChannels()
{
    return WLLChannelTable::kNumberOfChannels;
}

ChannelType WeatherLinkLive::getChannelType(qint64 channel)
{
    // A negative type means failure, whether the index lies outside the table or the table itself
    // answers below 0. Both cases log the line and return the negative value.
    const int type = (channel >= 0 && channel < WLLChannelTable::kNumberOfChannels)
        ? WLLChannelTable::channelType(int(channel)) : -1;
    if (type < 0)
        logString(QStringLiteral("Vantage driver - Get channel type hit default!"));
    return type;
}

void WeatherLinkLive::prepareToRun()
{
    m_station.prepareToRun();
}

void WeatherLinkLive::updateData()
{
    m_station.updateData(m_connection);
}

double WeatherLinkLive::getTimeOfLastUpdate()
{
    return m_station.getTimeOfLastUpdate();
}

ChannelReading WeatherLinkLive::getChannelData(qint64 channel)
{
    // The range is tested on the 64-bit value before it is narrowed to int; 4294967296 would
    // otherwise turn into channel 0. Any index outside the table is passed on as -1.
    const int index = (channel >= 0 && channel < WLLChannelTable::kNumberOfChannels) ? int(channel) : -1;
    const WLLReading r = m_station.getChannelData(index);
    ChannelReading out;
    out.value = r.value;
    out.sensor_errors = r.sensor_errors;
    out.valid = r.valid;
    return out;
}

QString WeatherLinkLive::getChannelName(qint64 channel)
{
    // The bound is the length of the names list, not of the channel table. An index past the list
    // gets its default name, and one outside the table as well ends in a log line and a null
    // QString.
    if (channel >= 0 && channel < m_names.count())
        return m_names.getChannelName(int(channel));
    return getDefaultChannelName(channel);
}

QString WeatherLinkLive::getDefaultChannelName(qint64 channel)
{
    if (channel < 0 || channel >= WLLChannelTable::kNumberOfChannels) {
        logString(QStringLiteral("WLIP driver - Get channel name hit default!"));
        return QString();
    }
    return WLLText::localized(WLLChannelTable::defaultNameKey(int(channel)));
}

QString WeatherLinkLive::loadChannelNamesArray()
{
    return m_names.loadChannelNamesArray();
}

bool WeatherLinkLive::saveChannelNamesArray()
{
    return m_names.saveChannelNamesArray();
}

QStringList WeatherLinkLive::getChannelNamesArray() const
{
    return m_names.getChannelNamesArray();
}

double WeatherLinkLive::getAndResetHighestRainRate()
{
    return m_station.getAndResetHighestRainRate();
}

bool WeatherLinkLive::getHistoricalFromHW(const QDateTime&, HistoricalRecord*)
{
    return false;   // the driver keeps no archive
}

bool WeatherLinkLive::getOldestHistoricalFromHW(HistoricalRecord*)
{
    return false;
}

qint64 WeatherLinkLive::getLoggerTimeInMinutes()
{
    return archive_period;
}

QString WeatherLinkLive::getForecastString()
{
    // The device makes no forecast; rule 0's text stands for it.
    return WLLText::localized(QStringLiteral("Mostly clear and cooler."));
}

QString WeatherLinkLive::getShortForecastString()
{
    return WLLText::localized(QStringLiteral("N/A"));
}

double WeatherLinkLive::getRainStormValue()
{
    return m_station.getRainStormValue();
}

QDateTime WeatherLinkLive::getRainStormStartDate()
{
    const double seconds = m_station.getRainStormStartTime();
    // Converting to milliseconds keeps the fraction: 86400.5 seconds gives half a second past
    // midnight on the second day. A start time of 0 gives the reference date itself, which is a
    // valid QDateTime, so isValid() does not tell whether a storm is known.
    return referenceDate2001().addMSecs(qint64(seconds * 1000.0));
}

void WeatherLinkLive::showPrefs()
{
    auto* window = new HWSetupWindowWeatherLinkLive();
    myHWSettingController1 = window;
    window->setMyController(this);
}

void WeatherLinkLive::sleep()
{
    m_connection.sleep();
}

void WeatherLinkLive::awake()
{
    m_connection.awake();
}

void WeatherLinkLive::getStationVoltages(quint8* batteryMask, float* consoleVolts)
{
    m_station.getStationVoltages(batteryMask, consoleVolts);
}

quint16 WeatherLinkLive::transmittersHeard()
{
    return m_station.transmittersHeard();
}

void WeatherLinkLive::startPowerTest()
{
    logString(WLLText::localized(QStringLiteral("Power test starting...")));
}

bool WeatherLinkLive::stopUpdateThread()
{
    // The update thread is run by the host, so without a host there is nothing to stop and the
    // answer is true.
    return myController ? myController->stopUpdateThread(true) : true;
}

void WeatherLinkLive::startUpdateThread()
{
    if (myController)
        myController->startUpdateThread();
}

bool WeatherLinkLive::powerEmailSetting()
{
    return m_settings.boolForKey(QStringLiteral("SendPowerEmail"));
}

void WeatherLinkLive::setPowerEmailSetting(bool on)
{
    // A failed save shows up in the log alone, as the method returns nothing to the settings
    // window.
    if (!m_settings.setBoolForKey(QStringLiteral("SendPowerEmail"), on))
        logString(QStringLiteral("The setting SendPowerEmail could not be saved to %1.").arg(m_settings.path()));
}

void WeatherLinkLive::logString(const QString& text)
{
    if (myController)
        myController->logString(text);
    else
        console(text);
}

bool WeatherLinkLive::sendAdminEmail(const QString& body, const QString& subject)
{
    // False covers both a missing host and a mail the host reports as not sent.
    return myController && myController->sendAdminEmail(body, subject);
}

double WeatherLinkLive::calcDewpointInC(double humidity, double temperatureC)
{
    // The 0.0 for a missing host can also be a real dew point, so callers cannot use it as an
    // error mark.
    return myController ? myController->calcDewpointInC(humidity, temperatureC) : 0.0;
}

double WeatherLinkLive::GetAngularDiff(double have, double wanted)
{
    return myController ? myController->GetAngularDiff(have, wanted) : 0.0;
}

bool WeatherLinkLive::boolSetting(const QString& key)
{
    return m_settings.boolForKey(key);
}

QString WeatherLinkLive::stringSetting(const QString& key)
{
    return m_settings.stringForKey(key);
}

void WeatherLinkLive::console(const QString& text)
{
    qInfo().noquote() << text;
}

double WeatherLinkLive::now()
{
    // Seconds since 1970 in UTC with milliseconds as the fraction, so 1500 ms gives 1.5. Storm
    // start times count from 2001, 978307200 seconds later, and cannot be compared with this
    // directly.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
