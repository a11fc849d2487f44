/*
 * Answers a plug-in's calls by passing them on to the plug-in manager, the data store, the
 * settings and the keychain. Each object works for one owner plug-in, whose name keeps its
 * passwords under accounts of their own. The manager pointer may be null: calls that need it then
 * do nothing or return a fixed fallback, while those that read only settings or constants still
 * work. channels() and weather() make that null check for the channel and weather calls.
 */
#include "plugins/AppPlugInHostServices.h"

#include <QDir>
#include <QFileInfo>

#include "plugins/AppPlugInManager.h"
#include "station/ChannelInterface.h"
#include "station/StationPlugInManager.h"
#include "upkeep/autoUpdate.h"
#include "platform/Diagnostics.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"
#include "weather/PackedCoordinate.h"

namespace {

} // namespace

// Both pointers are stored unchecked, since the methods that follow them test for null.
AppPlugInHostServices::AppPlugInHostServices(AppPlugInManager* host, AppPlugIn* owner)
    : m_host(host), m_owner(owner)
{
}

// Null without a manager, so callers test the result before using it.
const ChannelInterface* AppPlugInHostServices::channels() const
{
    return m_host ? &m_host->channels() : nullptr;
}

const PlugInWeatherData* AppPlugInHostServices::weather() const
{
    return m_host ? &m_host->weatherData() : nullptr;
}

// --- the host ---------------------------------------------------------------

void AppPlugInHostServices::requestUpdates(AppPlugIn* plugIn, double updateRate)
{
    if (m_host)
        m_host->requestUpdates(plugIn, updateRate, m_owner);
}

void AppPlugInHostServices::windowClosing(const QString& name)
{
    if (m_host)
        m_host->windowClosing(name);
}

void AppPlugInHostServices::logString(const QString& line)
{
    if (m_host)
        m_host->userLog(line);
}

QString AppPlugInHostServices::getCurrentConditionsString()
{
    return m_host ? m_host->getCurrentConditionsString() : QString();
}

void AppPlugInHostServices::setCurrentConditionsString(const QString& conditions)
{
    if (m_host)
        m_host->setCurrentConditionsString(conditions);
}

QString AppPlugInHostServices::customWebOutputPath()
{
    if (!m_host)
        return QString();
    const QString folder = Paths::expand(Settings::CustomWebPageSavePath1.get());
    // The slash is added here, so "/tmp/web" is returned as "/tmp/web/" and callers can append a
    // file name directly.
    const QString path = folder + QLatin1Char('/');
    // mkdir() creates only the last folder of the path; when its parent is missing, it fails and
    // the error is logged. An empty setting is refused first, as the path would otherwise be just
    // "/".
    if (!folder.isEmpty() && (QFileInfo::exists(folder) || QDir().mkdir(folder)))
        return path;
    m_host->userLog(Strings::format(
        QStringLiteral("***Error*** Couldn't make directory for temporary custom web files. Path was: %@"), path));
    return QString();
}

// The result is true in every case, even without a manager, so it says nothing about whether the
// upload took place.
bool AppPlugInHostServices::FTPUsingCustomWebSettings(const QString& path)
{
    if (!m_host)
        return true;
    AppPlugInManager* host = m_host;
    // Captures the manager and a copy of the path instead of this object, so the task does not
    // depend on this object still existing when it runs. The manager must still exist then.
    host->onMainThread([host, path] {
        host->context().ftpThis(path, AppPlugInManager::kCustomWebUploadKind);
    });
    return true;
}

void AppPlugInHostServices::quitSkyloom()
{
    if (!m_host)
        return;
    AppPlugInHostContext& c = m_host->context();
    // Live video is told to quit before the program is asked to terminate.
    c.quitLiveVideo();
    c.terminate();
}

QString AppPlugInHostServices::getCurrentTimeAsLocalisedString()
{
    return m_host ? m_host->context().currentTimeAsString() : QString();
}

QString AppPlugInHostServices::getCurrentDateAsLocalisedString()
{
    return m_host ? m_host->context().currentDateAsString() : QString();
}

QString AppPlugInHostServices::getBarometricTrendAsLocalisedString()
{
    // The store can be missing even when there is a manager, so both are tested; the text is then
    // empty.
    SkyloomDataManager* store = m_host ? m_host->store() : nullptr;
    return store ? store->getBarometericTrendString() : QString();
}

qint64 AppPlugInHostServices::getBarometricTrendNumeric()
{
    SkyloomDataManager* store = m_host ? m_host->store() : nullptr;
    // 0 is also the answer without a store, so a caller cannot tell that case from a trend of 0.
    return store ? store->getBarometericTrendNumeric() : 0;
}

// --- keychain ---------------------------------------------------------------

QString AppPlugInHostServices::accountFor(const QString& plugInName, const QString& key)
{
    // Plug-in "Rain" with key "token" gives "Rain: token". Changing this form would leave
    // passwords already saved under the old account names unfound.
    return plugInName + QStringLiteral(": ") + key;
}

// Builds the keychain account for a key of the owner plug-in. An empty result means that no
// account can be named, and both password methods stop there.
QString AppPlugInHostServices::account(const QString& key) const
{
    if (!m_owner || !m_host)
        return QString();
    // The owner is asked for its name once and the answer is kept, so a later change of name does
    // not move its passwords. An empty name is not kept and is asked for again at the next call.
    if (m_ownerName.isEmpty())
        m_ownerName = m_owner->name();
    // Without this test, an empty key would give an account made of the name and separator alone.
    if (m_ownerName.isEmpty() || key.isEmpty())
        return QString();
    return accountFor(m_ownerName, key);
}

qint64 AppPlugInHostServices::setPassword(const QString& password, const QString& key)
{
    const QString name = account(key);
    // Reports failure without touching the keychain.
    if (name.isEmpty())
        return qint64(Keychain::Status::Failed);
    // The plug-in receives the keychain's status as a plain number.
    return qint64(Keychain::sharedInstance().writePassword(name, password));
}

QString AppPlugInHostServices::getPasswordForKey(const QString& key)
{
    const QString name = account(key);
    QString password;
    // The name is tested first, so the keychain is not asked about an unnamed account. A failed
    // read looks the same to the plug-in as a missing account.
    if (name.isEmpty() || Keychain::sharedInstance().readPassword(name, &password) != Keychain::Status::Success)
        return QStringLiteral("");
    return password;
}

// --- program and station ----------------------------------------------------

qint64 AppPlugInHostServices::getSLVersion()
{
    return autoUpdate::kOwnVersion;
}

qint64 AppPlugInHostServices::getSLBuildNum()
{
    return autoUpdate::kOwnBuild;
}

QDateTime AppPlugInHostServices::getDateOfOldestSample()
{
    SkyloomDataManager* store = m_host ? m_host->store() : nullptr;
    // The unset marker is not a real index, so it must be caught before the date lookup. The
    // caller then gets an invalid QDateTime.
    if (!store || store->getOldestIndex() == SkyloomDataManager::kOldestIndexUnset)
        return QDateTime();
    return store->getDateFromIndex(store->getOldestIndex());
}

double AppPlugInHostServices::getLatitude()
{
    // The setting holds the latitude in packed form, which is converted to degrees here; longitude
    // works the same way.
    return PackedCoordinate::degreesOf(Settings::locLatitude.get());
}

double AppPlugInHostServices::getLongitude()
{
    return PackedCoordinate::degreesOf(Settings::locLongitude.get());
}

double AppPlugInHostServices::getAltitude()
{
    // Passed on as stored, with no unit conversion, unlike the coordinates.
    return Settings::locElevation.get();
}

QString AppPlugInHostServices::getStationName()
{
    return Settings::Location1search.get();
}

qint64 AppPlugInHostServices::getStationID()
{
    StationPlugInManager* station = m_host ? m_host->stationHost() : nullptr;
    // 0 when there is no manager or it has no station host.
    return station ? station->getWDHardwareCode() : 0;
}

// --- channels ---------------------------------------------------------------

qint64 AppPlugInHostServices::getNumberOfChannels()
{
    // With a count of 0, a plug-in's loop over the channels simply does not run.
    return channels() ? channels()->getNumberOfChannels() : 0;
}

ChannelType AppPlugInHostServices::getChannelType(qint64 channel)
{
    return channels() ? channels()->getChannelType(channel) : -1;
}

double AppPlugInHostServices::getChannelValue(qint64 channel)
{
    // The 0.0 given without channels looks like a reading; getChannelStatus() returns false in
    // that case and tells the two apart.
    return channels() ? channels()->getChannelValue(channel) : 0.0;
}

bool AppPlugInHostServices::getChannelStatus(qint64 channel)
{
    return channels() && channels()->getChannelStatus(channel);
}

qint64 AppPlugInHostServices::getChannelSensorErrorCount(qint64 channel)
{
    return channels() ? channels()->getChannelSensorErrorCount(channel) : 0;
}

QString AppPlugInHostServices::getChannelLocalisedName(qint64 channel)
{
    return channels() ? channels()->getChannelLocalisedName(channel) : QString();
}

qint64 AppPlugInHostServices::getFirstChannelOfType(ChannelType type)
{
    // A caller must test for -1 before using the result as a channel number.
    return channels() ? channels()->getFirstChannelOfType(type) : -1;
}

int AppPlugInHostServices::convertFromChannelTypeToDataSel(ChannelType type)
{
    // A static conversion, so it gives the same answer with or without a manager.
    return ChannelInterface::convertFromChannelTypeToDataSel(type);
}

int AppPlugInHostServices::convertFromChannelTypeToBaseType(ChannelType type)
{
    return ChannelInterface::convertFromChannelTypeToBaseType(type);
}

int AppPlugInHostServices::convertChannelTypeToBaseType(ChannelType type)
{
    // Goes through the channel object, unlike the similarly named static conversion above, and so
    // falls back to 0 without one.
    return channels() ? channels()->convertChannelTypeToBaseType(type) : 0;
}

int AppPlugInHostServices::convertFromChannelTypeToStatsType(ChannelType type)
{
    return ChannelInterface::convertFromChannelTypeToStatsType(type);
}

bool AppPlugInHostServices::channelType(ChannelType a, ChannelType b)
{
    return channels() && channels()->channelType(a, b);
}

double AppPlugInHostServices::convertToUserUnits(ChannelType type, double value)
{
    // Without channels the value comes back unchanged: 12.5 in gives 12.5 out. The reverse
    // conversion does the same, so a round trip still ends at the starting value.
    return channels() ? channels()->convertToUserUnits(type, value) : value;
}

double AppPlugInHostServices::convertFromUserUnits(ChannelType type, double value)
{
    return channels() ? channels()->convertFromUserUnits(type, value) : value;
}

QString AppPlugInHostServices::getUnitsLocalisedString(ChannelType type)
{
    return channels() ? channels()->getUnitsLocalisedString(type) : QString();
}

QString AppPlugInHostServices::getChannelConvertedValueAsLocalisedString(qint64 channel, bool withUnits)
{
    return channels() ? channels()->getChannelConvertedValueAsLocalisedString(channel, withUnits) : QString();
}

double AppPlugInHostServices::getChannelDelta(qint64 channel)
{
    // A change that cannot be known (no reading now or an hour ago) is the
    // interface's "none", never a number a plug-in could take for a change.
    const std::optional<double> change = channels() ? channels()->getChannelDelta(channel) : std::nullopt;
    // A change of exactly 0.0 is a known value and is kept; only an empty optional is replaced.
    return change.value_or(ChannelInterfaceContext::kNoChange);
}

double AppPlugInHostServices::getUnconvertedChannelDataXMinutesAgo(qint64 channel, qint64 minutes)
{
    // The fallback differs from the 0.0 of getChannelValue(), so a caller must check for it before
    // calculating with the result.
    return channels() ? channels()->getUnconvertedChannelDataXMinutesAgo(channel, minutes) : -10000000.0;
}

// --- weather data -----------------------------------------------------------

QVariantMap AppPlugInHostServices::getCurrentWeatherData()
{
    // The map is empty without a weather source, so callers must allow for missing keys.
    return weather() ? weather()->getCurrentWeatherData() : QVariantMap();
}

QVariantMap AppPlugInHostServices::getWeatherDataAtDate(const QDateTime& date)
{
    return weather() ? weather()->getWeatherDataAtDate(date) : QVariantMap();
}

PlugInStatsReply AppPlugInHostServices::processQuery(const PlugInStatsQuery& query)
{
    return weather() ? weather()->processQuery(query) : PlugInStatsReply();
}

QString AppPlugInHostServices::processStatStringQuery(const QString& tag)
{
    // Without a weather source, the plug-in gets the same text as kSyntaxError, not an empty
    // string.
    return weather() ? weather()->processStatStringQuery(tag) : QString::fromLatin1(PlugInWeatherData::kSyntaxError);
}

bool AppPlugInHostServices::isDataValid()
{
    // Also false when there is no weather source, so a plug-in can ask this before it relies on
    // the maps above.
    return weather() && weather()->isDataValid();
}
