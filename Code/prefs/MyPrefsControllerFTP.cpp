// The two FTP passwords: read from and written to the keychain, never to the
// settings. The getters touch nothing of the window, so the FTP upload
// threads call them on their own threads.
#include "prefs/MyPrefsController.h"

#include "platform/AlertBox.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "prefs/FTPKeychain.h"

using namespace FTPKeychain;

namespace {

// Lets readPassword and writePassword serve both accounts: each account brings its own keychain
// functions and log texts, and the steps around them are shared.
struct Account
{
    Status (*get)(QByteArray*, quint32*, ItemRef*);
    Status (*store)(const QByteArray&, quint32);
    const char* getFailed;       // "%1" is the status
    const char* setFailed;
    const char* storeReturned;   // nullptr: the add is not logged
};

const Account kSimpleWeb{GetPasswordKeychain, StorePasswordKeychain, "getFTPPassword failed with code %1",
                         "setPassword failed with error %1", nullptr};
const Account kCustomWeb{CustomWebGetPasswordKeychain, CustomWebStorePasswordKeychain,
                         "CustomWebGetFTPPassword failed with code %1", "CustomWebSetPassword failed (1), error %1",
                         "CustomWebStorePasswordKeychain returned %1"};

// Gives nullopt when the keychain call does not succeed, so a caller can tell a failure from a
// stored empty password, which comes back as an empty string.
std::optional<QString> readPassword(const Account& account)
{
    QByteArray bytes;
    quint32 length = 0;
    const Status s = account.get(&bytes, &length, nullptr);
    if (s != Status::Success) {
        SL_DIAG(QString::fromLatin1(account.getFailed).arg(int(s)));
        return std::nullopt;
    }
    // The length counts UTF-8 bytes, so the cut is made before decoding and not on the finished
    // string.
    return QString::fromUtf8(bytes.left(qsizetype(length)));
}

// Both checks on the text come before any keychain call, so a refused password leaves the stored
// one as it was. After them the item is looked up, then changed if it exists or added if it does
// not.
MyPrefsController::PasswordResult writePassword(const Account& account, const QString& password)
{
    using Result = MyPrefsController::PasswordResult;
    // The stored form holds at most 255 bytes, and a line break would end
    // the password early where it is handed on to the upload.
    const QByteArray bytes = password.toUtf8();
    // Bytes are counted, not characters: 200 letters "é" make 400 bytes in UTF-8 and are refused.
    if (bytes.size() > kMaxPasswordBytes)
        return Result::TooLong;
    if (bytes.contains('\r') || bytes.contains('\n'))
        return Result::LineBreak;

    ItemRef item;
    // Only the item reference is asked for, since the old password is not needed to replace it.
    const Status found = account.get(nullptr, nullptr, &item);
    Status written = found;
    if (found == Status::Success) {
        written = ChangePasswordKeychain(item, bytes, quint32(bytes.size()));
    } else if (found == Status::ItemNotFound) {
        written = account.store(bytes, quint32(bytes.size()));
        if (account.storeReturned)
            SL_DIAG(QString::fromLatin1(account.storeReturned).arg(int(written)));
    } else {
        // With any other status it is unknown whether an item exists, so nothing is written; the
        // failed lookup stays in written and ends as NotStored.
        SL_DIAG(QString::fromLatin1(account.setFailed).arg(int(found)));
    }
    return written == Status::Success ? Result::Stored : Result::NotStored;
}

QString refusalText(MyPrefsController::PasswordResult result)
{
    switch (result) {
    case MyPrefsController::PasswordResult::TooLong:
        return Strings::get(QStringLiteral("FTPPasswordTooLong"));
    case MyPrefsController::PasswordResult::LineBreak:
        return Strings::get(QStringLiteral("FTPPasswordLineBreak"));
    default:
        return Strings::get(QStringLiteral("FTPPasswordNotStored"));
    }
}

} // namespace

std::optional<QString> MyPrefsController::getFTPPasswordString()
{
    return readPassword(kSimpleWeb);
}

std::optional<QString> MyPrefsController::CustomWebGetFTPPasswordString()
{
    return readPassword(kCustomWeb);
}

MyPrefsController::PasswordResult MyPrefsController::setPassword(const QString& password)
{
    return writePassword(kSimpleWeb, password);
}

MyPrefsController::PasswordResult MyPrefsController::CustomWebsetPassword(const QString& password)
{
    return writePassword(kCustomWeb, password);
}

// The user and the address go to the settings, the password only to the keychain.
// doing_custom_web, set by whichever button opened the FTP details, decides which account is
// meant.
void MyPrefsController::setFTPPrefs(const QString& user, const QString& password, const QString& url, QWidget* sheet)
{
    Defaults& d = Defaults::sharedInstance();
    PasswordResult result;
    if (doing_custom_web) {
        d.setObjects({{Settings::CustomWebFTPUser.key(), user}, {Settings::CustomWebFTPURL.key(), url}});
        result = CustomWebsetPassword(password);
        m_host.loadCustomWebPagesPrefs();
        // Cleared after use, so a later call goes to the simple web site unless
        // customWebHandleWebAccount sets it again.
        doing_custom_web = false;
    } else {
        d.setObjects({{Settings::FTPUser.key(), user}, {Settings::FTPURL.key(), url}});
        result = setPassword(password);
        set_location_in_prefs_dialog();
    }
    // Shown last, when the user and address are already stored: a refused password does not undo
    // them.
    if (result != PasswordResult::Stored)
        AlertBox::show(AlertBox::Style::Critical, Strings::get(QStringLiteral("FTP Password Not Saved")),
                       refusalText(result), {QStringLiteral("OK")}, {}, -1, sheet ? sheet : this);
}

void MyPrefsController::handleWebAccount()
{
    // The flag is set before the details are shown, because setFTPPrefs reads it when they are
    // stored.
    doing_custom_web = false;
    m_host.showFTPDetails(false, this);
}

void MyPrefsController::customWebHandleWebAccount()
{
    doing_custom_web = true;
    m_host.showFTPDetails(true, this);
}
