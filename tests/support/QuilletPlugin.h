#pragma once
// The built WeatherLink Live driver, copied into an owner-only folder as the
// driver host requires (replacing an earlier copy).
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QString>

inline bool installQuillet(const QString& folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString to = folder + QStringLiteral("/libQuillet.so");
    QFile::remove(to);
    if (!QFile::copy(QStringLiteral(SKYLOOM_BUILD_DIR "/StationPlugins/libQuillet.so"), to))
        return false;
    return QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
