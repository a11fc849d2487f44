// The controller's status window: what it reads of the controller, the menu
// command that shows it, and its reopening at start.
#include "app/SkyloomController.h"

#include "app/SettingsRegistry.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "prefs/Status.h"
#include "station/StationPlugInManager.h"

namespace {
constexpr double kSecondsFrom1970To2001 = 978307200.0;
}

void SkyloomController::installStatusHooks()
{
    SkyloomHooks& h = m_hooks;
    StatusSource& s = h.status;
    s.versionNumber = kVersion;
    s.buildNumber = SettingsRegistry::kBuildNumber;
    s.wundergroundState = [this] { return myWundergroundState.load(); };
    s.wundergroundSentPackets = [this] { return wundergroundSentPackets(); };
    s.wundergroundBadPackets = [this] { return wundergroundBadPackets(); };
    s.customCGIState = [this] { return myCustomCGIState.load(); };
    s.customCGISentPackets = [this] { return customCGISentPackets(); };
    s.customCGIBadPackets = [this] { return customCGIBadPackets(); };
    s.CWOPState = [this] { return myCWOPState.load(); };
    s.CWOPSentPackets = [this] { return CWOPSentPackets(); };
    s.CWOPBadPackets = [this] { return CWOPBadPackets(); };
    s.customWebState = [this] { return customWebState(); };
    s.customWebLastRunDate = [this] { return customWebLastRunDate(); };
    s.uptimeStringWithSeconds = [this] { return getUptimeStringWithSeconds(); };
    s.secondsSinceStart = [this] { return Clock::current().now() - kSecondsFrom1970To2001 - getStartTime(); };
    s.comms = [this] {
        StatusSource::Comms c;
        if (StationPlugInManager* host = getStationPlugInManager()) {
            const StationLinkCounters link = host->linkCounters();
            c.good_comms = link.good;
            c.bad_comms = link.bad;
            c.implausible_data = link.implausible;
            c.driverTalking = host->getCommsFlag();
        }
        return c;
    };
    s.updateRCPLogArrayCount = [this] { updateRCPLogArrayCount(); };
    s.getNumberOFRCPAccesses = [this] { return quint64(getNumberOFRCPAccesses()); };
    s.nightTimeForVideo = [this] { return nightTimeForVideo(); };
    s.ftpThreadStatus = [this](int n) { return ftpThreadStatus(n); };
    s.ftpQueueSize = [this](int n) { return qint64(ftpQueueSize(n)); };
    s.ftpBytesSent = [this](int n) { return ftpBytesSent(n); };
    s.simpleWebState = [this] { return simpleWebState(); };
    s.simpleWebLastRunDate = [this] { return simpleWebLastRunDate(); };
    s.webCamStatus = [this] { return getWebCamStatus(); };

    h.reopenWindow = [this, previous = h.reopenWindow](const QString& key) {
        if (key == QLatin1String("StatusWinOpen"))
            showStatus();
        else if (previous)
            previous(key);
    };
}

void SkyloomController::showStatus()
{
    if (!m_status)
        m_status = std::make_unique<Status>(m_hooks.status);
    m_status->runStatus();
    m_status->showWindow();
}
