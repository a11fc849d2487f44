/*
 * Answers the status window's questions by reading the controller afresh on each call, keeping no
 * copy of its own. Most methods are plain forwards; the exceptions are the version and build
 * constants, the time since start, which needs a change of epoch, and the link counters, which are
 * gathered from the station host when there is one.
 */
#include "app/StatusSourceAdapter.h"

#include "app/SettingsRegistry.h"
#include "app/SkyloomController.h"
#include "platform/Clock.h"
#include "station/StationPlugInManager.h"

namespace {
constexpr double kSecondsFrom1970To2001 = 978307200.0;
}

int StatusSourceAdapter::ftpThreadStatus(int thread) const
{
    return c.ftpThreadStatus(thread);
}

qint64 StatusSourceAdapter::ftpQueueSize(int thread) const
{
    return c.ftpQueueSize(thread);
}

quint64 StatusSourceAdapter::ftpBytesSent(int thread) const
{
    return c.ftpBytesSent(thread);
}

qint64 StatusSourceAdapter::wundergroundState() const
{
    // The three upload states are read straight from controller members with load(), while their
    // packet counts come through methods, so a state and its counts are separate reads and may
    // belong to slightly different moments.
    return c.myWundergroundState.load();
}

quint64 StatusSourceAdapter::wundergroundSentPackets() const
{
    return c.wundergroundSentPackets();
}

quint64 StatusSourceAdapter::wundergroundBadPackets() const
{
    return c.wundergroundBadPackets();
}

qint64 StatusSourceAdapter::customCGIState() const
{
    return c.myCustomCGIState.load();
}

quint64 StatusSourceAdapter::customCGISentPackets() const
{
    return c.customCGISentPackets();
}

quint64 StatusSourceAdapter::customCGIBadPackets() const
{
    return c.customCGIBadPackets();
}

qint64 StatusSourceAdapter::CWOPState() const
{
    return c.myCWOPState.load();
}

quint64 StatusSourceAdapter::CWOPSentPackets() const
{
    return c.CWOPSentPackets();
}

quint64 StatusSourceAdapter::CWOPBadPackets() const
{
    return c.CWOPBadPackets();
}

int StatusSourceAdapter::customWebState() const
{
    return c.customWebState();
}

QDateTime StatusSourceAdapter::customWebLastRunDate() const
{
    return c.customWebLastRunDate();
}

int StatusSourceAdapter::simpleWebState() const
{
    return c.simpleWebState();
}

QDateTime StatusSourceAdapter::simpleWebLastRunDate() const
{
    return c.simpleWebLastRunDate();
}

double StatusSourceAdapter::versionNumber() const
{
    return SkyloomController::kVersion;
}

qint64 StatusSourceAdapter::buildNumber() const
{
    return SettingsRegistry::kBuildNumber;
}

QString StatusSourceAdapter::uptimeStringWithSeconds() const
{
    return c.getUptimeStringWithSeconds();
}

double StatusSourceAdapter::secondsSinceStart() const
{
    // The clock counts from 1970 and the start time from 2001, so the clock is shifted first. With
    // the clock at 978307260 and a start time of 10, this gives 60 - 10 = 50 seconds.
    return Clock::current().now() - kSecondsFrom1970To2001 - c.getStartTime();
}

StatusSource::Comms StatusSourceAdapter::comms() const
{
    Comms comms;
    // Without a station host the default-constructed Comms is returned. The three counters come
    // from one linkCounters() call, and the talking flag is asked for separately.
    if (StationPlugInManager* host = c.getStationPlugInManager()) {
        const StationLinkCounters link = host->linkCounters();
        comms.good_comms = link.good;
        comms.bad_comms = link.bad;
        comms.implausible_data = link.implausible;
        comms.driverTalking = host->getCommsFlag();
    }
    return comms;
}

void StatusSourceAdapter::updateRCPLogArrayCount()
{
    c.updateRCPLogArrayCount();
}

quint64 StatusSourceAdapter::getNumberOFRCPAccesses() const
{
    return quint64(c.getNumberOFRCPAccesses());
}

int StatusSourceAdapter::webCamStatus() const
{
    return c.getWebCamStatus();
}

qint64 StatusSourceAdapter::webCamFrameCount() const
{
    return c.getWebCamFrameCount();
}

bool StatusSourceAdapter::nightTimeForVideo() const
{
    return c.nightTimeForVideo();
}
