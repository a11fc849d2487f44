#pragma once
#include <QString>

// Helpers for tests that need their own home folder or time zone.
namespace TestEnvironment {
// Points HOME and XDG_DATA_HOME / XDG_CONFIG_HOME / XDG_CACHE_HOME at folders
// inside `home` (created when missing).
void pointHomeAt(const QString& home);
// The current temporary home of this test process.
QString home();
// Sets TZ for the process and re-reads it.
void setTimeZone(const char* tz);
// The process's TZ as it is now, and putting such a value back (empty: no TZ).
QByteArray timeZone();
void restoreTimeZone(const QByteArray& tz);
}
