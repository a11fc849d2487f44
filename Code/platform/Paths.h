#pragma once
#include <QString>
#include <QStringList>

// Every path the program uses is built here, from one table. Nothing else
// expands "~" or names a home folder.
//
// The program's own path texts are written in the Mac form the settings and
// messages use ("~/Library/SkyloomData/...", "~/Documents/SkyloomReports");
// expand() maps them onto the Linux folders:
//   ~/Library/SkyloomData/...          -> $XDG_DATA_HOME/SkyloomData/...
//   ~/Library/SkyloomBackups/...       -> $XDG_DATA_HOME/SkyloomBackups/...
//   ~/Library/Application Support/...  -> $XDG_DATA_HOME/...
//   ~/Library/Preferences/X.plist      -> $XDG_CONFIG_HOME/X.plist
//   ~/Library/PVXData/...              -> $XDG_DATA_HOME/PVXData/...
//   ~/Library/...                      -> $XDG_DATA_HOME/...
//   ~/Documents/...                    -> the Documents location
//   ~/Movies/...                       -> the Movies location
//   ~/...                              -> $HOME/...
// A path that does not start with "~" is returned unchanged.
namespace Paths {

QString home();
QString dataHome();      // $XDG_DATA_HOME or ~/.local/share
QString configHome();    // $XDG_CONFIG_HOME or ~/.config
QString documents();     // Qt's Documents location
QString movies();        // Qt's Movies location

QString expand(const QString& path);

// Makes the data home (and its parents, owner-only) when it is missing. It
// stands for ~/Library, which always exists on the program's original platform.
bool ensureDataHome();

QString applicationSupport();             // ~/Library/Application Support
QString dataFolder();                     // ~/Library/SkyloomData
QString locationFolder();                 // ~/Library/SkyloomData/Location1
QString backupsFolder();                  // ~/Library/SkyloomBackups
QString preferencesFile();                // the settings file of com.ostrel.skyloom
QString secretsFile();                    // the owner-only fallback for secrets
QString predecessorDataFolder();          // ~/Library/PVXData
QString predecessorPreferencesFile();     // co.uk.grenvale.PVX.plist
QString logFolder();                      // diagnostics log files

// The application's resources: Resources/ of the source tree when run from the
// build tree, <prefix>/share/skyloom when installed.
QString resources();
QString resource(const QString& relative);
// Folders searched for station driver plug-ins, in order.
QStringList stationPluginFolders();
// Folders searched for application plug-ins (integrated first).
QStringList appPluginFolders();

} // namespace Paths
