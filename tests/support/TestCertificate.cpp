/*
 * Has the openssl program write a key and a self-signed certificate into the object's temporary
 * folder, blocking until it ends.
 */
#include "support/TestCertificate.h"

#include <QProcess>
#include <QStringList>

bool TestCertificate::make()
{
    if (!m_dir.isValid())
        return false;
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    // -nodes leaves the key without a passphrase, so a peer can load it unattended.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath(), QStringLiteral("-out"),
                   certificatePath(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // The exit code counts only after a normal exit; a timeout or a failed start already gives
    // false.
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}
