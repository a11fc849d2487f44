#pragma once
#include <QString>
#include <QTemporaryDir>

// A self-signed certificate for 127.0.0.1, made with openssl in a temporary
// folder, for test peers that speak TLS.
class TestCertificate
{
public:
    // Makes the key and certificate; false when openssl failed.
    bool make();
    QString certificatePath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString keyPath() const { return m_dir.filePath(QStringLiteral("key.pem")); }

private:
    QTemporaryDir m_dir;
};
