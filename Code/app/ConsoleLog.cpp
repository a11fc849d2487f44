/*
 * Builds a whole console line in memory and writes it to standard error under one lock, so lines
 * from several threads do not mix. The flags are atomics because the header's template reads them
 * on the printing thread before it formats anything.
 */
#include "app/ConsoleLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>

#include <cstdio>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic_bool verbose_flag{true};
std::atomic_bool verbose_force_flag{false};

void SLConsoleLogText(const QString& text)
{
    static std::mutex mutex;
    // Lines printed before the application object exists carry this fixed name.
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                      : QStringLiteral("Skyloom");
    QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    line += ' ';
    line += name.toUtf8();
    line += '[' + QByteArray::number(qint64(::getpid())) + ':' + QByteArray::number(qint64(::syscall(SYS_gettid)))
            + "] ";
    line += text.toUtf8();
    if (!line.endsWith('\n'))
        line += '\n';
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

bool CheckForceVerbose(const QStringList& arguments)
{
    bool force = arguments.contains(QStringLiteral("--verbose"));
    // The modifier keys can only be queried in a GUI application, so the cast skips this
    // otherwise.
    if (!force && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        force = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    if (force) {
        verbose_force_flag = true;
        SLConsoleLog(QStringLiteral("(Shift key forcing verbose logging)"));
    }
    // Stays true once an earlier call has set it.
    return verbose_force_flag;
}
