#include "app/watchdog.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/SkyloomController.h"
#include "platform/ThreadMessageId.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"

const std::vector<WatchedWorker>& watchedWorkers()
{
    static const std::vector<WatchedWorker> workers = {
        {WorkerRole::CWOP, kCWOPThreadAlive, &SkyloomController::launchCWOPUpdateThread, &SkyloomController::CWOP_ok,
         &SkyloomController::CWOP_restarting, &SkyloomController::CWOP_restart_count, 1, true, false,
         "CWOP driver appears to have stopped. Restarting it.", "Skyloom Admin Alert (CWOP hung)",
         "Skyloom: CWOP driver appears to have hung. Restarting it. Result to follow...",
         "CWOP driver did NOT restart! Trying again.", "Skyloom Admin Alert (CWOP hung) Follow up.",
         "Skyloom: CWOP driver DID NOT restart - trying again. Result to follow. If you get more of these "
         "messages please check Skyloom.",
         "CWOP restarted.", "CWOP", "Skyloom: CWOP driver running again."},
        {WorkerRole::Wunderground, kWundergroundThreadAlive, &SkyloomController::launchWundergroundUpdateThread,
         &SkyloomController::wunderground_ok, &SkyloomController::wunderground_restarting, nullptr, 0, true, false,
         "Wunderground driver appears to have stopped. Restarting it.", "Skyloom Admin Alert (Wunderground hung)",
         "Skyloom: Wunderground driver appears to have hung. Restarting it. Result to follow...",
         "Wunderground driver did NOT restart! Trying again.", "Skyloom Admin Alert (Wunderground hung) Follow up.",
         "Skyloom: Wunderground driver DID NOT restart - trying again. Result to follow. If you get more of these "
         "messages please check Skyloom.",
         "Wunderground restarted.", "Wunderground", "Skyloom: Wunderground driver running again."},
        {WorkerRole::Alerts, kAlertsThreadAlive, &SkyloomController::launchAlertsThread,
         &SkyloomController::custom_alerts_ok, &SkyloomController::custom_alerts_restarting, nullptr, 0, false, true,
         "Custom alerts thread appears to have stopped. Restarting it.", "Skyloom Admin Alert (Custom alerts hung)",
         "Skyloom: Custom alerts thread appears to have hung. Restarting it. Result to follow...",
         "Custom alerts thread did NOT restart! Trying again.", "Skyloom Admin Alert (custom alerts hung) Follow up.",
         "Skyloom: Custom Alerts thread DID NOT restart - trying again. Result to follow. If you get more of these "
         "messages please check Skyloom.",
         "Custom alerts thread restarted.", "Custom alerts", "Skyloom: Custom alerts running again."},
    };
    return workers;
}

watchdog::watchdog(SkyloomController* controller)
    : m_controller(controller), m_terminator([]() {
          Diagnostics::flush();
          std::_Exit(EXIT_FAILURE);
      })
{
}

watchdog::~watchdog() = default;

void watchdog::threadMethod()
{
    restartTimer();
    kicked = false;
    kickedUpdate = false;
    sendToController(kWatchdogHello);
}

void watchdog::restartTimer()
{
    delete watchDogTimer;
    watchDogTimer = new QTimer(this);
    watchDogTimer->setSingleShot(true);
    connect(watchDogTimer, &QTimer::timeout, this, &watchdog::watchDogTick);
    watchDogTimer->start(kTickSeconds * 1000);
}

void watchdog::handlePortMessage(const PortMessage& message)
{
    if (message.msgid == kWatchdogKick)
        kicked = true;
    else if (message.msgid == kWatchdogKickUpdate)
        kickedUpdate = true;
}

void watchdog::downloadKick()
{
    kicked = true;
    kickedUpdate = true;
}

void watchdog::watchDogTick()
{
    if (watchDogTimer)
        restartTimer();
    const bool sawKick = kicked.exchange(false);
    const bool sawUpdate = kickedUpdate.exchange(false);
    if (!sawKick)
        std::fputs("***Apple contention bug workaround\n", stderr);
    if (sawKick && sawUpdate) {
        m_tickCount = 0;
        return;
    }
    ++m_tickCount;
    if (m_tickCount <= kMaxMissedTicks || !Settings::kicker.get())
        return;
    if (Settings::sendAdminEmail.get()) {
        SL_DIAG(QStringLiteral("Skyloom: watchdog - Skyloom appears to have hung, trying to send admin email."));
        const QString subject = SkyloomController::localizedText(QStringLiteral("Skyloom Admin Alert (Watchdog)"));
        const QString body = QStringLiteral(
            "Skyloom watchdog: Skyloom appears to have hung; rebooting as a precautionary measure.");
        const bool queued = m_controller
            && m_controller->sendEmail(subject, body, Settings::Email1.get());
        SL_DIAG(queued ? QStringLiteral("Skyloom: watchdog - sent admin email. Terminating Skyloom.")
                       : QStringLiteral("Skyloom: watchdog - admin email failed. Terminating Skyloom."));
    }
    SL_DIAG(QStringLiteral("Skyloom: *****watchdog - rebooting Skyloom, it appears to have hung*****"));
    m_terminator();
}
