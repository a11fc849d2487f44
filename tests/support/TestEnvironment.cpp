/*
 * Changes the process's own environment, so home folder and time zone hold for the whole test
 * program and for children started later, until they are put back.
 */
#include "support/TestEnvironment.h"

#include <QDir>

#include <cstdlib>
#include <ctime>

namespace TestEnvironment {

void pointHomeAt(const QString& home)
{
    QDir().mkpath(home);
    setenv("HOME", home.toLocal8Bit().constData(), 1);
    const QString data = home + QStringLiteral("/.local/share");
    const QString config = home + QStringLiteral("/.config");
    const QString cache = home + QStringLiteral("/.cache");
    QDir().mkpath(data);
    QDir().mkpath(config);
    QDir().mkpath(cache);
    // The XDG variables take precedence over HOME, so values inherited from the user's session
    // would otherwise still lead to the real folders.
    setenv("XDG_DATA_HOME", data.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", cache.toLocal8Bit().constData(), 1);
}

QString home()
{
    return QString::fromLocal8Bit(std::getenv("HOME"));
}

void setTimeZone(const char* tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

QByteArray timeZone() { return qgetenv("TZ"); }

void restoreTimeZone(const QByteArray& tz)
{
    // Unset means the system's zone, whereas an empty TZ would mean UTC.
    if (tz.isEmpty())
        unsetenv("TZ");
    else
        setenv("TZ", tz.constData(), 1);
    tzset();
}

} // namespace TestEnvironment
