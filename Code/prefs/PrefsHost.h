#pragma once
#include <QUrl>

#include <functional>

class QWidget;

// What the preferences window asks of the rest of the program. The
// controller fills it; an empty entry is skipped.
struct PrefsHost
{
    // After the station's name and position are stored.
    std::function<void()> forceKeyRedraw;
    std::function<void()> stopLookupProgressTimer;
    std::function<void()> updateStats;
    std::function<void(bool stats, bool gauges)> force_redraw;
    // Erasing the station data: the store erases the station's data folder,
    // makes a fresh one and sets itself up again; then a sample is taken.
    std::function<void()> forgetStationData;
    std::function<void()> update_weather;
    // Opens a web address with the system's default handler.
    std::function<void(const QUrl& url)> openUrl;
    // Opens the FTP account sheet of one account over `parent`.
    std::function<void(bool customWeb, QWidget* parent)> showFTPDetails;
    // Opens the CWOP settings sheet over `parent`.
    std::function<void(QWidget* parent)> showCWOPDetails;
    // Runs the application plug-in of that name (a communications tool).
    std::function<void(const QString& name)> runPlugIn;
    // Reloads the custom web pages controls after their FTP account changed.
    std::function<void()> loadCustomWebPagesPrefs;
};
