#pragma once
#include <QByteArray>
#include <QString>

#include "platform/Keychain.h"

// The keychain items of the two FTP passwords: generic passwords of the
// service "Skyloom". Password data are the UTF-8 bytes of the password,
// without a terminating zero.
namespace FTPKeychain {

// The simple web site's account and the custom web pages' account.
inline constexpr const char* kAccount = "Skyloom FTP Password";
inline constexpr const char* kCustomWebAccount = "Skyloom NewFTP Password";

// The most bytes a password may have.
inline constexpr qsizetype kMaxPasswordBytes = 255;

// A found item, to be changed later.
struct ItemRef
{
    QString account;
};

using Status = Keychain::Status;

// Finds the simple web site item: its password bytes, their length and, when
// asked for, the item.
Status GetPasswordKeychain(QByteArray* passwordData, quint32* passwordLength, ItemRef* itemRef);
// The same for the custom web pages item.
Status CustomWebGetPasswordKeychain(QByteArray* passwordData, quint32* passwordLength, ItemRef* itemRef);
// Adds the simple web site item.
Status StorePasswordKeychain(const QByteArray& passwordData, quint32 passwordLength);
// Adds the custom web pages item.
Status CustomWebStorePasswordKeychain(const QByteArray& passwordData, quint32 passwordLength);
// Replaces the password of a found item.
Status ChangePasswordKeychain(const ItemRef& itemRef, const QByteArray& passwordData, quint32 passwordLength);

} // namespace FTPKeychain
