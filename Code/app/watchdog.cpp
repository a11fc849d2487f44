/*
 * Ends the process when the expected kicks stop, and separately builds the table of workers to be
 * watched, with their alert texts. threadMethod() arms a one-shot timer and greets the controller;
 * kicks then set two flags, which each tick reads and clears. A tick that finds both flags resets
 * the count of missed ticks, and any other tick raises it until the limit is passed.
 */
#include "app/watchdog.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/SkyloomController.h"
#include "platform/ThreadMessageId.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "remote/uploads/UploadService.h"

std::vector<WatchedWorker> watchedWorkers(const std::vector<const UploadService*>& uploads)
{
    std::vector<WatchedWorker> workers;
    for (const UploadService* service : uploads) {
        const UploadWorkerConfig config = service->config();
        // An alive id of 0 leaves the service out of the table.
        if (config.aliveId == 0)
            continue;
        const QString name = service->name();
        // The values must follow the member order of WatchedWorker. The texts vary only by service
        // name, so a swapped pair would still compile.
        workers.push_back(
            {SkyloomController::uploadRole(*service), config.aliveId, config.quietChecks, true, false,
             QStringLiteral("%1 driver appears to have stopped. Restarting it.").arg(name),
             QStringLiteral("Skyloom Admin Alert (%1 hung)").arg(name),
             QStringLiteral("Skyloom: %1 driver appears to have hung. Restarting it. Result to follow...").arg(name),
             QStringLiteral("%1 driver did NOT restart! Trying again.").arg(name),
             QStringLiteral("Skyloom Admin Alert (%1 hung) Follow up.").arg(name),
             QStringLiteral("Skyloom: %1 driver DID NOT restart - trying again. Result to follow. If you get more "
                            "of these messages please check Skyloom.")
                 .arg(name),
             QStringLiteral("%1 restarted.").arg(name), name, QStringLiteral("Skyloom: %1 driver running again.").arg(name)});
    }
    // The alerts row is added whatever services were passed, so the table is never empty. It has
    // -1 where uploads have their quiet checks, and the two flags are the other way round.
    workers.push_back(
        {WorkerRole::Alerts, kAlertsThreadAlive, -1, false, true,
         QStringLiteral("Custom alerts thread appears to have stopped. Restarting it."),
         QStringLiteral("Skyloom Admin Alert (Custom alerts hung)"),
         QStringLiteral("Skyloom: Custom alerts thread appears to have hung. Restarting it. Result to follow..."),
         QStringLiteral("Custom alerts thread did NOT restart! Trying again."),
         QStringLiteral("Skyloom Admin Alert (custom alerts hung) Follow up."),
         QStringLiteral("Skyloom: Custom Alerts thread DID NOT restart - trying again. Result to follow. If you get "
                        "more of these messages please check Skyloom."),
         QStringLiteral("Custom alerts thread restarted."), QStringLiteral("Custom alerts"),
         QStringLiteral("Skyloom: Custom alerts running again.")});
    return workers;
}

// _Exit runs no destructors or exit handlers, which could wait on a hung thread; nothing else
// would write out pending diagnostics, so they are flushed first.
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
    // The flags are cleared before the hello goes out, so a kick sent in answer to it is not
    // wiped.
    kicked = false;
    kickedUpdate = false;
    sendToController(kWatchdogHello);
}

void watchdog::restartTimer()
{
    delete watchDogTimer;
    watchDogTimer = new QTimer(this);
    // A single shot has to be armed again for each tick; watchDogTick() does that before anything
    // else.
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
    // Setting both flags makes the next tick count as healthy, just as the two kick messages
    // together would.
    kicked = true;
    kickedUpdate = true;
}

void watchdog::watchDogTick()
{
    if (watchDogTimer)
        restartTimer();
    // exchange() reads and clears in one step, so a kick arriving just afterwards is kept for the
    // next tick.
    const bool sawKick = kicked.exchange(false);
    const bool sawUpdate = kickedUpdate.exchange(false);
    if (!sawKick)
        std::fputs("***Apple contention bug workaround\n", stderr);
    if (sawKick && sawUpdate) {
        m_tickCount = 0;
        return;
    }
    ++m_tickCount;
    // With a limit of 3, for example, three missed ticks in a row are let pass and the fourth
    // acts. The count also grows while the kicker setting is off, so switching it on during a long
    // stall takes effect at the next missed tick.
    if (m_tickCount <= kMaxMissedTicks || !Settings::kicker.get())
        return;
    if (Settings::sendAdminEmail.get()) {
        SL_DIAG(QStringLiteral("Skyloom: watchdog - Skyloom appears to have hung, trying to send admin email."));
        const QString subject = SkyloomController::localizedText(QStringLiteral("Skyloom Admin Alert (Watchdog)"));
        const QString body = QStringLiteral(
            "Skyloom watchdog: Skyloom appears to have hung; rebooting as a precautionary measure.");
        // A missing controller counts as a failed mail. The result only selects the log text; the
        // process is ended either way.
        const bool queued = m_controller
            && m_controller->sendEmail(subject, body, Settings::Email1.get());
        SL_DIAG(queued ? QStringLiteral("Skyloom: watchdog - sent admin email. Terminating Skyloom.")
                       : QStringLiteral("Skyloom: watchdog - admin email failed. Terminating Skyloom."));
    }
    SL_DIAG(QStringLiteral("Skyloom: *****watchdog - rebooting Skyloom, it appears to have hung*****"));
    m_terminator();
}
