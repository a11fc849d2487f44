#pragma once
#include <QString>
#include <QVariantMap>

#include <functional>

// The factory settings of the program and the folders it writes into.
//
// At every launch the controller's initialiser calls registerFactoryDefaults()
// (which makes the program's output folders while it builds the table), then
// writeFirstRunValues(), and later recordBuildNumber().
class SettingsRegistry
{
public:
    // Receives the user-log text of a folder that could not be made. An empty
    // logger writes the text to the diagnostics log.
    using Logger = std::function<void(const QString&)>;

    // The build number written into `buildNumber` at every launch.
    static constexpr qint64 kBuildNumber = 255;

    // Builds the whole factory table, making the nine program folders in their
    // order on the way, and registers it with Defaults in one operation.
    // Returns the table that was registered.
    static QVariantMap registerFactoryDefaults(const Logger& log = Logger());

    // The factory table alone (the folders are still made, as the table names
    // them); registerFactoryDefaults() registers exactly this.
    static QVariantMap buildFactoryTable(const Logger& log = Logger());

    // On the first launch (SkyloomImportComplete reads false) writes the
    // first-run values: the log window open, SkyloomImportComplete, and every
    // history graph, gauges, statistics and journal window closed.
    static void writeFirstRunValues();

    // Writes kBuildNumber into `buildNumber` when it reads as anything else.
    static void recordBuildNumber();
};
