#pragma once
// The diagnostics log's files as they stand, for tests that look for a line.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "platform/Diagnostics.h"

namespace DiagnosticsLog {

// Sets the log up, once in the process, in a folder that lasts as long as the
// process (a test's own home is removed when the test ends). When the process
// set it up already, that log stays.
inline void start()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/skyloom-diagnostics-XXXXXX"));
    Diagnostics::setUp(folder.path());
}

inline QString text()
{
    Diagnostics::flush();
    QString all;
    for (const QFileInfo& f : QDir(Diagnostics::logFolder()).entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

}  // namespace DiagnosticsLog
