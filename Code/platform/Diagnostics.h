#pragma once
#include <QString>

// The diagnostics log: every line goes to spdlog at debug level with its source
// file, function and line. setUp() adds the console, syslog and daily rolling
// file sinks and makes the logger asynchronous; before it, lines go to a plain
// console logger at debug level.
namespace Diagnostics {

// Configures the sinks once, in this order: console (stderr, colour), syslog,
// and a file sink in `folder` (Paths::logFolder() when empty; created when
// missing) that starts a new file every day at local midnight, keeps seven
// files and has no size limit. Then writes the "Saving log to disk at" and
// LAUNCH lines. Later calls change nothing. `verboseConsole` false limits the
// console to warnings. Returns the current log file path ("" when the file
// could not be opened). Call it from start-up before other threads log.
QString setUp(const QString& folder = QString(), bool verboseConsole = true);
// The folder of the log files ("" before setUp).
QString logFolder();
// Writes one line (thread-safe, asynchronous once set up).
void write(const char* file, int line, const char* function, const QString& text);
// Waits until every line written before the call has reached the sinks, then
// flushes them. Also runs at normal process exit.
void flush();

} // namespace Diagnostics

#define SL_DIAG(text) ::Diagnostics::write(__FILE__, __LINE__, __func__, (text))
