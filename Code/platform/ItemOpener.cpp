/*
 * Checks a path or an address and then starts a program to open it, reporting each failure through
 * refuse(). open() picks between running the file, gio and xdg-open; openUrl() uses xdg-open
 * alone. A result of true means only that the program started: a helper that exits with an error
 * is reported later, when its finished signal arrives.
 */
#include "platform/ItemOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>

#include "platform/Diagnostics.h"
#include "platform/UserLog.h"

namespace ItemOpener {

namespace {

// Returns false in every case, so a caller can log, notify and leave in one return statement.
bool refuse(const QString& path, const QString& why, const Failed& failed)
{
    UserLog::post(QStringLiteral("***Error*** Could not open %1: %2").arg(path, why));
    if (failed)
        failed(why);
    return false;
}

// Runs the desktop's opener; its exit status tells whether the item opened.
bool runOpener(const QString& program, const QStringList& arguments, const QString& path, Failed failed)
{
    // The process has to outlive this function, so it has no parent and is deleted by the finished
    // handler, or below when it does not start.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, path, program, failed](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             refuse(path, QStringLiteral("%1 reported failure (%2)").arg(program).arg(code), failed);
                         process->deleteLater();
                     });
    process->start();
    // This wait can block the caller for up to 5 seconds; the helper's exit is not waited for.
    if (!process->waitForStarted(5000)) {
        const QString why = process->errorString();
        delete process;
        return refuse(path, QStringLiteral("%1 could not be started (%2)").arg(program, why), failed);
    }
    return true;
}

} // namespace

bool open(const QString& path, Failed failed)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return refuse(path, QStringLiteral("not a full path"), failed);
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(path, QStringLiteral("no such file"), failed);

    // Directories usually carry the execute bit too, so isFile() is needed to send them on to
    // xdg-open. An executable .desktop file is a description, not a program, and goes to gio.
    if (info.isFile() && info.isExecutable() && info.suffix() != QLatin1String("desktop")) {
        // The user's own program: it runs on its own, for as long as it likes.
        if (!QProcess::startDetached(path, {}, info.absolutePath()))
            return refuse(path, QStringLiteral("the program could not be started"), failed);
        return true;
    }
    if (info.isFile() && info.suffix() == QLatin1String("desktop"))
        return runOpener(QStringLiteral("gio"), {QStringLiteral("launch"), path}, path, std::move(failed));
    return runOpener(QStringLiteral("xdg-open"), {path}, path, std::move(failed));
}

bool openUrl(const QString& url, Failed failed)
{
    // Only the schemes the program itself offers; the address is one argument.
    const bool known = url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"))
        || url.startsWith(QLatin1String("mailto:"));
    // The prefix test is case-sensitive, and it also means the argument cannot begin with a dash
    // and be read as an option. An address of 2048 characters passes, one of 2049 is refused.
    if (!known || url.size() > 2048)
        return refuse(url, QStringLiteral("not a web or mail address"), failed);
    return runOpener(QStringLiteral("xdg-open"), {url}, url, std::move(failed));
}

} // namespace ItemOpener
