#include "app/SettingsRegistry.h"

#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The program's folders, made in this order.
struct ProgramFolder
{
    const SettingKey* setting;  // the setting that names it, or nullptr
    const char* failure;   // user-log text when it cannot be made
};

enum FolderIndex { CustomWeb, Media, MediaPictures, SimpleWeb, Reports, Exports, Backups, NOAAReports, Movies, FolderCount };

const ProgramFolder kFolders[FolderCount] = {
    {&Settings::CustomWebPageSavePath1, "***Error*** Couldn't make directory for temporary custom web files. Path was: %@"},
    {&Settings::MediaPath, "***Error*** Couldn't make directory for daily movie files. Path was: %@"},
    {nullptr, "***Error*** Couldn't make directory for webcam files. Path was: %@"},
    {nullptr, "***Error*** Couldn't make directory for temporary simple web files. Path was: %@"},
    {&Settings::SkyloomReportsPath, "***Error*** Couldn't make directory for reports. Path was: %@"},
    {&Settings::SkyloomExportsPath, "***Error*** Couldn't make directory for scheduled exports. Path was: %@"},
    {&Settings::backupPath, "***Error*** Couldn't make directory for backups. Path was: %@"},
    {&Settings::SkyloomNOAAReportsPath, "***Error*** Couldn't make directory for NOAA reports. Path was: %@"},
    {&Settings::SkyloomMoviesPath, "***Error*** Couldn't make directory for movie archiving. Path was: %@"},
};

QString folderPath(int index, const QString& mediaFolder)
{
    const QString appSupport = QStringLiteral("~/Library/Application Support");
    switch (index) {
    case CustomWeb: return Paths::expand(appSupport + QStringLiteral("/SkyloomCustomWeb/"));
    case Media: return Paths::expand(appSupport + QStringLiteral("/SkyloomMedia/"));
    case MediaPictures: return mediaFolder + QStringLiteral("/Pictures/");
    case SimpleWeb: return Paths::expand(appSupport + QStringLiteral("/SLWeb"));
    case Reports: return Paths::expand(QStringLiteral("~/Documents/SkyloomReports"));
    case Exports: return Paths::expand(QStringLiteral("~/Documents/SkyloomExports"));
    case Backups: return Paths::expand(QStringLiteral("~/Library") + QStringLiteral("/SkyloomBackups/"));
    case NOAAReports: return Paths::expand(QStringLiteral("~/Documents/SkyloomNOAAReports"));
    case Movies: return Paths::expand(QStringLiteral("~/Movies/SkyloomMovies"));
    default: return QString();
    }
}

// Makes one folder with its parents (Documents or Videos may not exist on a
// fresh account) when nothing exists at its path (a file of that name counts
// as existing). False only when it had to be made and could not be.
bool makeFolder(const QString& path)
{
    const QString probe = QDir::cleanPath(path);   // no trailing slash: a file in the way must be seen
    if (QFileInfo::exists(probe))
        return true;
    return QDir().mkpath(probe);
}

// Sets a user value as a text, the form the first-run values take in the file.
void writeText(const SettingKey& setting, const char* value)
{
    Defaults::sharedInstance().setObject(QString::fromLatin1(value), setting.key());
}

} // namespace

QVariantMap SettingsRegistry::buildFactoryTable(const Logger& log)
{
    const Logger sink = log ? log : Logger([](const QString& text) { SL_DIAG(text); });

    // Every declared setting with a fixed factory value, as a text; the
    // folder keys and buildNumber are made here.
    QVariantMap table;
    for (const SettingKey* setting : Settings::all())
        if (setting->factory())
            table.insert(setting->key(), QString::fromUtf8(setting->factory()));
    table.insert(Settings::buildNumber.key(), qint64(0));

    // The folders stand for ~/Library and ~/Library/Application Support, which
    // always exist on a Mac; here the data home takes their place.
    Paths::ensureDataHome();

    QString mediaFolder;
    for (int i = 0; i < FolderCount; ++i) {
        const QString path = folderPath(i, mediaFolder);
        if (i == Media)
            mediaFolder = path;
        const bool ok = makeFolder(path);
        if (!ok)
            sink(QString::fromLatin1(kFolders[i].failure).replace(QStringLiteral("%@"), path));
        if (kFolders[i].setting)
            table.insert(kFolders[i].setting->key(), (ok || i != Backups) ? path : QString());
    }
    return table;
}

QVariantMap SettingsRegistry::registerFactoryDefaults(const Logger& log)
{
    const QVariantMap table = buildFactoryTable(log);
    Defaults::sharedInstance().registerDefaults(table);
    return table;
}

void SettingsRegistry::writeFirstRunValues()
{
    if (Settings::SkyloomImportComplete.get())
        return;
    writeText(Settings::logWinOpen, "YES");
    writeText(Settings::SkyloomImportComplete, "YES");
    static const SettingKey* const kClosedWindows[] = {
        &Settings::TempGraphWinOpen, &Settings::DewGraphWinOpen, &Settings::PressureGraphWinOpen,
        &Settings::WindspeedGraphWinOpen, &Settings::WinddirectionGraphWinOpen, &Settings::PrecipitationGraphWinOpen,
        &Settings::PrecipitationCGraphWinOpen, &Settings::RHGraphWinOpen, &Settings::IntRHGraphWinOpen,
        &Settings::IntTempGraphWinOpen, &Settings::HeatindexGraphWinOpen, &Settings::CloudbaseGraphWinOpen,
        &Settings::SolarRadiationGraphWinOpen, &Settings::UVGraphWinOpen, &Settings::GaugesWinOpen,
        &Settings::StatsWinOpen, &Settings::JournalWinOpen,
    };
    for (const SettingKey* window : kClosedWindows)
        writeText(*window, "NO");
}

void SettingsRegistry::recordBuildNumber()
{
    if (Settings::buildNumber.get() != kBuildNumber)
        Settings::buildNumber.set(kBuildNumber);
}
