#include "webcam/WebcamStartupCheck.h"

#include "platform/Defaults.h"
#include "platform/Strings.h"

namespace {

void store(const char* key, int value)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(value, QString::fromLatin1(key));
    d.synchronize();
}

} // namespace

bool WebcamStartupCheck::run(const Hooks& h)
{
    Defaults& d = Defaults::sharedInstance();
    auto log = [&h](const char* text) {
        if (h.log)
            h.log(Strings::get(QString::fromLatin1(text)));
    };
    bool notFound = false;
    if (h.launchLiveVideo)
        h.launchLiveVideo();
    const int status = h.getWebCamStatus ? h.getWebCamStatus() : 0;
    const int source = h.getWebCamSource ? h.getWebCamSource() : 0;
    if (status != 0 || source != 0) {
        store("webcamRebootCount", 0);
    } else if (d.boolForKey(QStringLiteral("MissingWebCamStopsLaunch"))) {
        const bool goOn = !h.askContinue ||
                          h.askContinue(Strings::get(QStringLiteral("Skyloom - Web Cam Not Found")),
                                        Strings::get(QStringLiteral("WebCamNotFound")),
                                        Strings::get(QStringLiteral("Continue To Run")),
                                        Strings::get(QStringLiteral("Quit")));
        if (h.quitLiveVideo)
            h.quitLiveVideo();
        if (!goOn && h.terminate)
            h.terminate();
    } else {
        bool exiting = false;
        if (d.boolForKey(QStringLiteral("MissingWebCamCausesRelaunch"))) {
            const bool kicker = d.boolForKey(QStringLiteral("kicker"));
            if (d.integerForKey(QStringLiteral("webcamRebootCount")) != 1) {
                store("webcamRebootCount", 1);
                if (kicker) {
                    log("***MissingWebCamCausesRelaunch: QUITTING SKYLOOM IN 10 SECONDS BECAUSE "
                        "MissingWebCamCausesRelaunch IS SET TO YES ***");
                    exiting = true;
                    if (h.quitForRelaunch)
                        h.quitForRelaunch();
                } else {
                    log("***MissingWebCamCausesRelaunch: NO WEBCAM FOUND BUT NOT REBOOTING BECAUSE MONITOR AND "
                        "REBOOT SKYLOOM IS NOT SET IN PREFERENCES***");
                }
            } else {
                store("webcamRebootCount", 2);
                if (kicker)
                    log("***MissingWebCamCausesRelaunch: REBOOTED BUT STILL NO WEBCAM - RUNNING.");
            }
        }
        if (!exiting) {
            store("webcamRebootCount", 0);
            notFound = true;
            if (h.quitLiveVideo)
                h.quitLiveVideo();
        }
    }
    if (!d.boolForKey(QStringLiteral("WebCamGlobalEnabled")) && h.setWebCamStatus)
        h.setWebCamStatus(1);
    return notFound;
}
