/*
 * Reads and writes the two FTP passwords by account name through the shared Keychain. The public
 * functions pick the account and hand over to find or store, which convert between the keychain's
 * text and UTF-8 bytes.
 */
#include "prefs/FTPKeychain.h"

namespace FTPKeychain {

namespace {

Status find(const char* account, QByteArray* passwordData, quint32* passwordLength, ItemRef* itemRef)
{
    QString password;
    const Status s = Keychain::sharedInstance().readPassword(QString::fromLatin1(account), &password);
    // On failure the outputs keep what they held, so callers must check the status first.
    if (s != Status::Success)
        return s;
    const QByteArray bytes = password.toUtf8();
    if (passwordData)
        *passwordData = bytes;
    // Counts bytes, not characters: "café" gives 5.
    if (passwordLength)
        *passwordLength = quint32(bytes.size());
    if (itemRef)
        itemRef->account = QString::fromLatin1(account);
    return s;
}

Status store(const QString& account, const QByteArray& passwordData, quint32 passwordLength)
{
    // Only the first passwordLength bytes count; a length beyond the data takes them all.
    const QByteArray bytes = passwordData.left(qsizetype(passwordLength));
    return Keychain::sharedInstance().writePassword(account, QString::fromUtf8(bytes));
}

} // namespace

Status GetPasswordKeychain(QByteArray* passwordData, quint32* passwordLength, ItemRef* itemRef)
{
    return find(kAccount, passwordData, passwordLength, itemRef);
}

Status CustomWebGetPasswordKeychain(QByteArray* passwordData, quint32* passwordLength, ItemRef* itemRef)
{
    return find(kCustomWebAccount, passwordData, passwordLength, itemRef);
}

Status StorePasswordKeychain(const QByteArray& passwordData, quint32 passwordLength)
{
    return store(QString::fromLatin1(kAccount), passwordData, passwordLength);
}

Status CustomWebStorePasswordKeychain(const QByteArray& passwordData, quint32 passwordLength)
{
    return store(QString::fromLatin1(kCustomWebAccount), passwordData, passwordLength);
}

Status ChangePasswordKeychain(const ItemRef& itemRef, const QByteArray& passwordData, quint32 passwordLength)
{
    // An ItemRef that no successful find has filled names no account, so nothing is written.
    if (itemRef.account.isEmpty())
        return Status::Failed;
    return store(itemRef.account, passwordData, passwordLength);
}

} // namespace FTPKeychain
