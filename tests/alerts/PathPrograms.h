#pragma once
// Stand-ins for desktop helper programs (xdg-open, gio) that record their
// arguments, found first in PATH for the life of the object.
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QCoreApplication>

#include <cstdlib>

namespace alertstest {

class PathPrograms
{
public:
    PathPrograms() : m_oldPath(qgetenv("PATH")) { qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_oldPath); }
    ~PathPrograms() { qputenv("PATH", m_oldPath); }

    // A program that appends its arguments, one per line, to <name>.args
    // and exits with `status`.
    void add(const QString& name, int status = 0)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit %2\n")
                    .arg(argsFile(name))
                    .arg(status)
                    .toUtf8());
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString argsFile(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".args")); }
    // The recorded arguments, once the program has run (waits up to 10 s).
    QStringList args(const QString& name, int lines = 1) const
    {
        QDeadlineTimer deadline(10000);
        QStringList out;
        while (!deadline.hasExpired()) {
            QFile f(argsFile(name));
            if (f.open(QIODevice::ReadOnly)) {
                out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                if (out.size() >= lines)
                    return out;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        return out;
    }
    QString folder() const { return m_dir.path(); }

    // Lets the program handle the helpers' exits (and delete what it kept
    // for them) before the test ends.
    static void settle(int ms = 500)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace alertstest
