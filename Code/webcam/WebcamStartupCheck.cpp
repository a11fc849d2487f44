/*
 * Launches the webcam, reads its status and source, and when both are 0 either asks the user,
 * quits for a relaunch or carries on without video. webcamRebootCount carries the state from one
 * process to the next: a first failure stores 1 and, with kicker set, quits, and a failure that
 * finds 1 gives up relaunching and goes on.
 */
#include "webcam/WebcamStartupCheck.h"

#include "platform/Defaults.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

namespace {

// Synchronizes at once because the process may end right after, and the count must be there at the
// next start.
void store(const SettingKey& setting, int value)
{
    setting.setStored(value);
    Defaults::sharedInstance().synchronize();
}

} // namespace

bool WebcamStartupHost::askContinue(const QString& title, const QString& message, const QString& defaultButton,
                                    const QString& otherButton)
{
    Q_UNUSED(title);
    Q_UNUSED(message);
    Q_UNUSED(defaultButton);
    Q_UNUSED(otherButton);
    return true;
}

bool WebcamStartupCheck::run(WebcamStartupHost& h)
{
    auto log = [&h](const char* text) {
        h.log(Strings::get(QString::fromLatin1(text)));
    };
    bool notFound = false;
    h.launchLiveVideo();
    const int status = h.getWebCamStatus();
    const int source = h.getWebCamSource();
    if (status != 0 || source != 0) {
        store(Settings::webcamRebootCount, 0);
    } else if (Settings::MissingWebCamStopsLaunch.get()) {
        const bool goOn = h.askContinue(Strings::get(QStringLiteral("Skyloom - Web Cam Not Found")),
                                          Strings::get(QStringLiteral("WebCamNotFound")),
                                          Strings::get(QStringLiteral("Continue To Run")),
                                          Strings::get(QStringLiteral("Quit")));
        h.quitLiveVideo();
        if (!goOn)
            h.terminate();
    } else {
        bool exiting = false;
        if (Settings::MissingWebCamCausesRelaunch.get()) {
            const bool kicker = Settings::kicker.get();
            if (Settings::webcamRebootCount.get() != 1) {
                store(Settings::webcamRebootCount, 1);
                if (kicker) {
                    log("***MissingWebCamCausesRelaunch: QUITTING SKYLOOM IN 10 SECONDS BECAUSE "
                        "MissingWebCamCausesRelaunch IS SET TO YES ***");
                    exiting = true;
                    h.quitForRelaunch();
                } else {
                    log("***MissingWebCamCausesRelaunch: NO WEBCAM FOUND BUT NOT REBOOTING BECAUSE MONITOR AND "
                        "REBOOT SKYLOOM IS NOT SET IN PREFERENCES***");
                }
            } else {
                store(Settings::webcamRebootCount, 2);
                if (kicker)
                    log("***MissingWebCamCausesRelaunch: REBOOTED BUT STILL NO WEBCAM - RUNNING.");
            }
        }
        // A relaunch skips this reset so that the stored 1 survives. Storing 0 there as well would
        // make the next start see no earlier try and quit again, over and over while the camera is
        // missing.
        if (!exiting) {
            store(Settings::webcamRebootCount, 0);
            notFound = true;
            h.quitLiveVideo();
        }
    }
    // Comes last, after the check has read the status, because status 1 would hide the 0 that
    // marks a missing camera.
    if (!Settings::WebCamGlobalEnabled.get())
        h.setWebCamStatus(1);
    return notFound;
}
