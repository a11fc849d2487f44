#pragma once
#include <QString>

// The start-up webcam check (runVideo): makes and sets up the webcam, and
// when the USB camera is missing asks the user, or quits once so that the
// restart script starts the program again, as the settings say.
// What the check asks of the program. Each default is the answer with
// nothing behind it: no launch, status and source 0 (failed, no camera),
// "Continue To Run", nothing logged.
class WebcamStartupHost
{
public:
    virtual ~WebcamStartupHost() = default;
    virtual void launchLiveVideo() {}   // make the webcam controller and run it
    virtual int getWebCamStatus() { return 0; }
    virtual void setWebCamStatus(int status) { Q_UNUSED(status); }
    virtual int getWebCamSource() { return 0; }
    virtual void quitLiveVideo() {}
    // The missing-camera alert: true for "Continue To Run", false for "Quit".
    virtual bool askContinue(const QString& title, const QString& message, const QString& defaultButton,
                             const QString& otherButton);
    virtual void terminate() {}   // the application's normal quit
    // Waits 10 seconds, shows the quit notification and ends the process at
    // once (the restart script starts it again).
    virtual void quitForRelaunch() {}
    virtual void log(const QString& text) { Q_UNUSED(text); }   // the user log
};

class WebcamStartupCheck
{
public:
    // Runs the check; returns log_webcam_not_found (the camera was missing
    // and the launch goes on).
    static bool run(WebcamStartupHost& host);
};
