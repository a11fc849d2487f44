/*
 * Builds the pieces of a curl upload and explains its outcome: quoted configuration lines, options
 * taken from the settings, the target address of a file, and the text and status that belong to an
 * exit code. The functions keep no state; the exit code table is shared by errorText and
 * statusForExitCode, so a code's text and status are changed in one row.
 */
#include "publishing/CurlUpload.h"

#include "platform/Settings.h"
#include "platform/Strings.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace CurlUpload {

namespace {

struct ExitCodeText
{
    int code;
    const char* text;
    int status;
};

// Searched by code, so the order of the rows does not matter.
const ExitCodeText kTexts[] = {
    {6, "FTP ERROR (6) - Couldn't resolve host. Check Server, Internet is working and FTP URL.", 5},
    {7, "FTP ERROR (7) - Couldn't connect to host. Server down?", 6},
    {25, "FTP ERROR (25) - Upload failed.", 2},
    {28, "FTP ERROR (28) - Upload timed out.", 8},
    {45, "FTP ERROR (45) - Local network down.", 3},
    {52, "FTP ERROR (52) - Server did not reply.", 7},
    {67, "FTP ERROR (67) - Login error - check user name and password.", 4},
    {30, "FTP ERROR (30) - Port Error - turn off PORT mode (defaults write com.ostrel.Skyloom UsePortFTP -bool NO)", 2},
    {60, "FTPS ERROR (60) - Server certificate issue - couldn't verify the legitimacy of the server.", 2},
};

// The stored value may be a boolean or a number; either reading being on is enough.
bool setting(const SettingKey& s)
{
    return s.as<bool>() || s.as<qint64>() != 0;
}

} // namespace

std::optional<QByteArray> configLine(const char* name, const QString& value)
{
    QString quoted;
    quoted.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return std::nullopt;
        // The value a"b\c becomes a\"b\\c between the quotes.
        if (c == u'\\' || c == u'"')
            quoted += u'\\';
        quoted += c;
    }
    return QByteArray(name) + " = \"" + quoted.toUtf8() + "\"\n";
}

QStringList securityArguments(const char* sslOption)
{
    QStringList args;
    if (setting(Settings::FTPS))
        args << QString::fromLatin1(sslOption);
    if (setting(Settings::FTPSSkipCertCheck))
        args << QStringLiteral("--insecure");
    // "-" as the address lets curl use its own end of the control connection.
    if (setting(Settings::UsePortFTP))
        args << QStringLiteral("-P") << QStringLiteral("-");
    return args;
}

QString uploadUrl(const QString& folderUrl, const QString& localFolder, const QString& file)
{
    QString base = folderUrl;
    if (!base.endsWith(u'/'))
        base += u'/';
    QString relative = QDir(localFolder).relativeFilePath(QFileInfo(file).absoluteFilePath());
    // With the local folder /out, /out/img/a.png stays img/a.png, while /tmp/a.png becomes
    // ../tmp/a.png and is cut down to a.png.
    if (localFolder.isEmpty() || relative.startsWith(QStringLiteral("../")) || QDir::isAbsolutePath(relative))
        relative = QFileInfo(file).fileName();
    QStringList parts;
    // Encoding part by part keeps "/" as the separator; "img/a b.png" becomes "img/a%20b.png".
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    return base + parts.join(u'/');
}

QString loggable(const QString& url)
{
    const QUrl u(url);
    if (!u.isValid() || (u.userInfo().isEmpty()))
        return url;
    return u.toString(QUrl::RemoveUserInfo);
}

QString errorText(int exitCode)
{
    for (const ExitCodeText& t : kTexts)
        if (t.code == exitCode)
            return t.code == 60 ? Strings::get(QString::fromLatin1(t.text)) : QString::fromLatin1(t.text);
    return QStringLiteral("FTP ERROR (666) - Unknown FTP error.");
}

// Exit code 67 gives 4; a code without a row, such as 99, gives 2.
int statusForExitCode(int exitCode)
{
    for (const ExitCodeText& t : kTexts)
        if (t.code == exitCode)
            return t.status;
    return 2;
}

} // namespace CurlUpload
