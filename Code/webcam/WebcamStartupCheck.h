#pragma once
#include <QString>

#include <functional>

// The start-up webcam check (runVideo): makes and sets up the webcam, and
// when the USB camera is missing asks the user, or quits once so that the
// restart script starts the program again, as the settings say.
class WebcamStartupCheck
{
public:
    struct Hooks
    {
        std::function<void()> launchLiveVideo;  // make the webcam controller and run: it
        std::function<int()> getWebCamStatus;
        std::function<void(int status)> setWebCamStatus;
        std::function<int()> getWebCamSource;
        std::function<void()> quitLiveVideo;
        // The missing-camera alert: true for "Continue To Run", false for "Quit".
        std::function<bool(const QString& title, const QString& message, const QString& defaultButton,
                           const QString& otherButton)>
            askContinue;
        std::function<void()> terminate;        // the application's normal quit
        // Waits 10 seconds, shows the quit notification and ends the process
        // at once (the restart script starts it again).
        std::function<void()> quitForRelaunch;
        std::function<void(const QString& text)> log;  // the user log
    };

    // Runs the check; returns log_webcam_not_found (the camera was missing
    // and the launch goes on).
    static bool run(const Hooks& hooks);
};
