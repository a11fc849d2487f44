#pragma once
#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QThread;

// The program's secrets: generic passwords of the service "Skyloom", one per
// account name ("Skyloom FTP Password", "NetatmoPWD", a plug-in's key ...).
//
// The system keyring (Secret Service, through QtKeychain) serves by default.
// When no keyring service answers, the secrets go to an owner-only (0600)
// property-list file beside the settings (Paths::secretsFile()) for the rest
// of the process, and the diagnostics log says so once. Secrets are UTF-8 text
// of any length. No secret value is ever logged. A keyring service that runs
// but is locked or refuses a call is reported as such (Locked, Failed), never
// replaced by the file.
//
// Every member may be called from any thread. A call waits for the keyring
// (at most kKeyringTimeoutMs), so the main thread never waits on a keyring
// that does not answer for longer than that.
class Keychain
{
public:
    static constexpr const char* kService = "Skyloom";
    static constexpr int kKeyringTimeoutMs = 15000;

    // The keychain status of a call (0 is success, -25300 "no such item",
    // -25308 the keyring is locked and cannot ask the user).
    enum class Status : int { Success = 0, ItemNotFound = -25300, Failed = -25291, Locked = -25308 };

    // Where the secrets are kept; tests install their own.
    class Backend
    {
    public:
        virtual ~Backend() = default;
        virtual Status read(const QString& account, QByteArray* secret) = 0;
        virtual Status write(const QString& account, const QByteArray& secret) = 0;
        virtual Status remove(const QString& account) = 0;
        virtual void shutDown() {}
        // Whether the secrets go to the owner-only secrets file (no keyring).
        virtual bool keepsSecretsInFile() const { return false; }
    };

    static Keychain& sharedInstance();

    // The password of `account`; `password` is set only on Success.
    Status readPassword(const QString& account, QString* password);
    // Adds the item or replaces its password.
    Status writePassword(const QString& account, const QString& password);
    // Deletes the item; ItemNotFound when there was none.
    Status removePassword(const QString& account);
    // Whether the secrets are kept in the owner-only secrets file because no
    // keyring service answered (known once a call has tried the keyring).
    bool keepsSecretsInFile();

    // Replaces the store for the rest of the process; nullptr returns to the
    // system keyring with its file fallback.
    void setBackend(std::unique_ptr<Backend> backend);
    // A store in memory only, and the owner-only secrets file at `path`.
    static std::unique_ptr<Backend> makeMemoryBackend();
    static std::unique_ptr<Backend> makeFileBackend(const QString& path);

    // Quits and joins the keyring thread (called at quit; safe to call twice).
    void shutDown();

    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

private:
    Keychain();
    std::shared_ptr<Backend> backend();

    std::mutex m_mutex;
    std::shared_ptr<Backend> m_backend;
};
