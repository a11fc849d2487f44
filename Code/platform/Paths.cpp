/*
 * Builds the program's paths from environment variables, Qt's standard locations and folders fixed
 * at build time. Settings, data, backup and log paths are written in the Mac form and go through
 * expand, which takes the first matching row of a table and joins that row's base folder with the
 * rest of the path. The bases are functions, so the environment is read again on each call. Only
 * ensureDataHome creates anything.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

namespace Paths {

namespace {

// An XDG variable counts only when it holds an absolute path.
QString envOr(const char* name, const QString& fallback)
{
    // An unset, empty or relative value gives the fallback. An absolute one is normalised, so
    // "/data/" becomes "/data".
    const char* v = std::getenv(name);
    if (v && *v) {
        const QString path = QString::fromLocal8Bit(v);
        if (QDir::isAbsolutePath(path))
            return QDir::cleanPath(path);
    }
    return fallback;
}

QString appDir()
{
    // applicationDirPath needs an application object; until there is one, the working directory
    // stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

// A path under prefix becomes the base folder, then keep if it is not empty, then whatever
// followed the prefix.
struct Mapping
{
    const char* prefix;          // Mac-style prefix, after "~/"
    QString (*base)();           // Linux folder it maps onto
    const char* keep;            // what replaces the prefix under base
};

QString homeBase() { return home(); }

// Longest prefixes first; the first match wins.
const Mapping kTable[] = {
    {"Library/Application Support", &dataHome, ""},
    {"Library/Preferences", &configHome, ""},
    {"Library/SkyloomData", &dataHome, "SkyloomData"},
    {"Library/SkyloomBackups", &dataHome, "SkyloomBackups"},
    {"Library/PVXData", &dataHome, "PVXData"},
    {"Library", &dataHome, ""},
    {"Documents", &documents, ""},
    {"Movies", &movies, ""},
    {"", &homeBase, ""},
};

} // namespace

QString home()
{
    return envOr("HOME", QDir::homePath());
}

QString dataHome()
{
    return envOr("XDG_DATA_HOME", home() + QStringLiteral("/.local/share"));
}

QString configHome()
{
    return envOr("XDG_CONFIG_HOME", home() + QStringLiteral("/.config"));
}

QString documents()
{
    const QString p = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return p.isEmpty() ? home() + QStringLiteral("/Documents") : p;
}

QString movies()
{
    const QString p = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return p.isEmpty() ? home() + QStringLiteral("/Videos") : p;
}

QString expand(const QString& path)
{
    if (path == QStringLiteral("~"))
        return home();
    // Only the current user's "~/" is expanded; a form such as "~name/x" comes back unchanged.
    if (!path.startsWith(QStringLiteral("~/")))
        return path;
    const QString rest = path.mid(2);
    for (const Mapping& m : kTable) {
        const QString prefix = QString::fromLatin1(m.prefix);
        // Prefixes match whole path components: "Library/Preferences2" skips the
        // "Library/Preferences" row and lands on "Library". The empty prefix matches everything,
        // so its row has to stay last.
        if (!prefix.isEmpty() && rest != prefix && !rest.startsWith(prefix + QLatin1Char('/')))
            continue;
        // For "~/Library/SkyloomData/Location1" the tail is "/Location1", and keep puts back the
        // "SkyloomData" that was cut off with the prefix.
        QString tail = rest.mid(prefix.size());               // "" or "/..."
        QString keep = QString::fromLatin1(m.keep);
        QString out = m.base();
        if (!keep.isEmpty())
            out += QLatin1Char('/') + keep;
        // Nothing was cut off here, so rest has no slash in front and needs one.
        if (prefix.isEmpty())
            out += QLatin1Char('/') + rest;
        else
            out += tail;
        return out;
    }
    return path;
}

bool ensureDataHome()
{
    const QString path = dataHome();
    // A folder that already exists keeps the permissions it has.
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

QString applicationSupport() { return expand(QStringLiteral("~/Library/Application Support")); }
QString dataFolder() { return expand(QStringLiteral("~/Library/SkyloomData")); }
QString locationFolder() { return dataFolder() + QStringLiteral("/Location1"); }
QString backupsFolder() { return expand(QStringLiteral("~/Library/SkyloomBackups")); }
QString preferencesFile() { return expand(QStringLiteral("~/Library/Preferences/com.ostrel.skyloom.plist")); }
QString secretsFile() { return expand(QStringLiteral("~/Library/Preferences/com.ostrel.skyloom.secrets")); }
QString predecessorDataFolder() { return expand(QStringLiteral("~/Library/PVXData")); }
QString predecessorPreferencesFile() { return expand(QStringLiteral("~/Library/Preferences/co.uk.grenvale.PVX.plist")); }
QString logFolder() { return expand(QStringLiteral("~/Library/Logs/Skyloom")); }

QString resources()
{
    const QString installed = QStringLiteral(SKYLOOM_INSTALL_DATADIR);
    const QString source = QStringLiteral(SKYLOOM_SOURCE_RESOURCES);
    const QString besideApp = appDir() + QStringLiteral("/../share/skyloom");
    // The folder beside the program is used only when the source tree's folder is absent, so a
    // build on a machine with the sources reads its resources from there.
    if (QFileInfo(besideApp).isDir() && !QFileInfo(source).isDir())
        return QDir::cleanPath(besideApp);
    if (QFileInfo(source).isDir())
        return source;
    // The last resort, returned without checking that the folder exists.
    return installed;
}

QString resource(const QString& relative)
{
    return resources() + QLatin1Char('/') + relative;
}

QStringList stationPluginFolders()
{
    QStringList out;
    out << appDir() + QStringLiteral("/StationPlugins");
    out << QStringLiteral(SKYLOOM_INSTALL_LIBDIR) + QStringLiteral("/StationPlugins");
    out << expand(QStringLiteral("~/Library/SkyloomPlugIns/StationPlugins"));
    // The first of two equal entries is kept, so the search order does not change.
    out.removeDuplicates();
    return out;
}

QStringList appPluginFolders()
{
    QStringList out;
    out << resource(QStringLiteral("IntegratedPlugins"));
    out << appDir() + QStringLiteral("/SkyloomPlugIns/AppPlugIns");
    out.removeDuplicates();
    return out;
}

} // namespace Paths
