#pragma once
// What the FTP uploads and the account test share about the system's curl
// tool: the configuration text that carries the account and the files (curl
// reads it on standard input, "-K -", so no password ever reaches a command
// line), the upload addresses, and what curl's exit codes mean.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace CurlUpload {

inline constexpr const char* kCurlPath = "/usr/bin/curl";

// One `name = "value"` line of a curl configuration, with "\" and """
// escaped; none when the value holds a line break or a NUL, which would end
// the value early and let the rest be read as another option.
std::optional<QByteArray> configLine(const char* name, const QString& value);

// The options every run shares: the FTPS and PORT settings, in curl's option
// names. `sslOption` is "--ssl-reqd" (uploads) or "--ftp-ssl-reqd" (the test).
QStringList securityArguments(const char* sslOption);

// The address a file goes to: the account's folder address (a "/" added when
// it has none) followed by the file's path below `localFolder`, each part
// percent-encoded. A file outside the local folder goes by its name alone.
QString uploadUrl(const QString& folderUrl, const QString& localFolder, const QString& file);

// An address fit for the log: any user name or password in it removed.
QString loggable(const QString& url);

// The user-log text for one of curl's exit codes ("FTP ERROR (67) - ...");
// codes without a text of their own give the (666) text.
QString errorText(int exitCode);
// The FTPStatus that an exit code leaves: 2 unless the code has its own.
int statusForExitCode(int exitCode);

} // namespace CurlUpload
