#pragma once
#include <QString>

// The diagnostics log: every line goes to spdlog at debug level with its source
// file, function and line. setUp() adds the console, syslog and daily rolling
// file sinks; before it, lines go to spdlog's default console logger.
namespace Diagnostics {

// Configures the sinks once: console, syslog, and a file sink in `folder` that
// starts a new file every day and keeps seven. Returns the log file path.
QString setUp(const QString& folder, bool verboseConsole = true);
// The folder of the log files ("" before setUp).
QString logFolder();
// Writes one line (thread-safe, asynchronous once set up).
void write(const char* file, int line, const char* function, const QString& text);
// Flushes every sink (used at exit and by tests).
void flush();

} // namespace Diagnostics

#define SL_DIAG(text) ::Diagnostics::write(__FILE__, __LINE__, __func__, (text))
