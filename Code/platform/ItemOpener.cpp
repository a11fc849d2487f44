#include "platform/ItemOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>

#include "platform/Diagnostics.h"
#include "platform/UserLog.h"

namespace ItemOpener {

namespace {

bool refuse(const QString& path, const QString& why)
{
    UserLog::post(QStringLiteral("***Error*** Could not open %1: %2").arg(path, why));
    return false;
}

} // namespace

bool open(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return refuse(path, QStringLiteral("not a full path"));
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(path, QStringLiteral("no such file"));

    if (info.isFile() && info.isExecutable() && info.suffix() != QLatin1String("desktop")) {
        // The user's own program: it runs on its own, for as long as it likes.
        if (!QProcess::startDetached(path, {}, info.absolutePath()))
            return refuse(path, QStringLiteral("the program could not be started"));
        return true;
    }
    QString program = QStringLiteral("xdg-open");
    QStringList arguments{path};
    if (info.isFile() && info.suffix() == QLatin1String("desktop")) {
        program = QStringLiteral("gio");
        arguments = {QStringLiteral("launch"), path};
    }
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, path, program](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            refuse(path, QStringLiteral("%1 reported failure (%2)").arg(program).arg(code));
        process->deleteLater();
    });
    process->start();
    if (!process->waitForStarted(5000)) {
        const QString why = process->errorString();
        delete process;
        return refuse(path, QStringLiteral("%1 could not be started (%2)").arg(program, why));
    }
    return true;
}

} // namespace ItemOpener
