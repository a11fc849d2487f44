#include "app/watchdog.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/SkyloomController.h"
#include "platform/ThreadMessageId.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"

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
    Defaults& defaults = Defaults::sharedInstance();
    if (m_tickCount <= kMaxMissedTicks || !defaults.boolForKey(QStringLiteral("kicker")))
        return;
    if (defaults.boolForKey(QStringLiteral("sendAdminEmail"))) {
        SL_DIAG(QStringLiteral("Skyloom: watchdog - Skyloom appears to have hung, trying to send admin email."));
        const QString subject = SkyloomController::localizedText(QStringLiteral("Skyloom Admin Alert (Watchdog)"));
        const QString body = QStringLiteral(
            "Skyloom watchdog: Skyloom appears to have hung; rebooting as a precautionary measure.");
        const bool queued = m_controller
            && m_controller->sendEmail(subject, body, defaults.stringForKey(QStringLiteral("Email1")));
        SL_DIAG(queued ? QStringLiteral("Skyloom: watchdog - sent admin email. Terminating Skyloom.")
                       : QStringLiteral("Skyloom: watchdog - admin email failed. Terminating Skyloom."));
    }
    SL_DIAG(QStringLiteral("Skyloom: *****watchdog - rebooting Skyloom, it appears to have hung*****"));
    m_terminator();
}
