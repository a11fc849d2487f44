/*
 * Watches the rain total for rises that come without a rain rate and reports the start and the end
 * of such an alert. run() compares each total with the stored one; rb_trigger_time both marks the
 * alert as active and holds the time from which the quiet period is counted. Both changes of state
 * go through act(), which opens the user's item and then mails.
 */
#include "alerts/rainBucketAlert.h"

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"

rainBucketAlert::rainBucketAlert(BuiltInAlertServices& services) : m_services(services)
{
    m_settingsLink = SettingsChanges::follow(
        SettingsGroup::Alerts, &SettingsChanges::instance(),
        [this] {
            m_clearSeconds.store(Settings::RBClearInSecs.get());
            m_clearOnRate.store(Settings::RBClearRainRateCB.get());
        },
        Qt::DirectConnection);
}

rainBucketAlert::~rainBucketAlert()
{
    // First: a write on another thread must not reach an alert being destroyed.
    QObject::disconnect(m_settingsLink);
}

void rainBucketAlert::run(double R, double r)
{
    const double now = Clock::current().now();
    const qint64 clearSeconds = m_clearSeconds.load();
    const bool clearOnRate = m_clearOnRate.load();
    if (!m_services.hasFirstSampleBeenTaken())
        return;
    if (!(R >= 0.01))   // also a missing (NaN) total
        R = 0;
    // The first total only becomes the baseline, so rain that fell before the start is not taken
    // for a tip.
    if (first_run) {
        first_run = false;
        stored_rain = R;
        return;
    }
    if (R < stored_rain)
        stored_rain = R;   // the total went back, as at a daily reset
    if (rb_trigger_time != 0) {
        if (R > stored_rain)
            rb_trigger_time = now;   // another tip restarts the quiet time
        stored_rain = R;
        // With 300 s set, a tip at 1000 and another at 1200, the alert clears at the first pass
        // from 1500 on that has a rate of 0. While a rate is reported and clearing on rate is off,
        // it stays active however long that lasts.
        if ((now - rb_trigger_time >= double(clearSeconds) && r == 0) || (clearOnRate && r > 0)) {
            rb_trigger_time = 0;
            doDeactivation();
        }
    } else if (R > stored_rain) {
        // The baseline moves even when a rate is reported, so real rain is not counted as a tip
        // once the rate is back at 0.
        stored_rain = R;
        if (!(r > 0)) {
            doActivation();
            rb_trigger_time = now;
        }
    }
}

void rainBucketAlert::doActivation() { act(false); }

void rainBucketAlert::doDeactivation() { act(true); }

void rainBucketAlert::act(bool clear)
{
    if (clear)
        BuiltInAlerts::openWhen(m_services, Settings::RBUserItemWhenClearedCB, Settings::RBUserItemWhenClearedPath);
    else
        BuiltInAlerts::openWhen(m_services, Settings::RBUserItemWhenTriggeredCB, Settings::RBUserItemWhenTriggeredPath);
    // This setting covers the mails and their log lines only; the item above has its own.
    if (!(clear ? Settings::RBEmailWhenClearedCB : Settings::RBEmailWhenTriggeredCB).as<bool>())
        return;
    const QString subject = Strings::get(clear ? QStringLiteral("Skyloom - Rain Bucket Tip Alert CLEAR")
                                               : QStringLiteral("Skyloom - Rain Bucket Tip Alert"));
    UserLog::post(subject);
    const QString body = Strings::get(clear ? QStringLiteral("Rain Bucket Alert has cleared")
                                            : QStringLiteral("Rain Bucket Alert has triggered"))
                         + QStringLiteral("\n\n") + Settings::UserText.get();
    const QString what = clear ? QStringLiteral("Rain Bucket Alert CLEAR") : QStringLiteral("Rain Bucket Alert");
    for (int recipient : {1, 2}) {
        const QString address = BuiltInAlerts::address(recipient);
        if (address.isEmpty())
            continue;
        // Each address that is set gets one try, and a failure at the first does not keep the
        // second from its mail.
        const bool sent = m_services.sendEmail(subject, body, address);
        const QString line
            = Strings::get(sent ? QStringLiteral("%1 sent to email%2 addresses").arg(what).arg(recipient)
                                : QStringLiteral("***MAIL FAILURE*** Tried to send %1 to email%2 addresses, but mail "
                                                 "failed.")
                                      .arg(what)
                                      .arg(recipient));
        UserLog::post(line);
        SL_DIAG(line);
    }
}
