/*
 * Stores one password per account behind the Backend interface: in memory, in a property list
 * file, or in the system keyring. Keychain turns text into UTF-8 and passes each call to the
 * current backend, which backend() creates on first use. SystemBackend runs its keyring jobs on a
 * thread of its own while the caller waits, and changes over to the file once the keyring counts
 * as unavailable. Separate mutexes guard the backend pointer, the stored items and the keyring
 * thread.
 */
#include "platform/Keychain.h"

#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <future>

using Status = Keychain::Status;

namespace {

// Keeps the secrets in a hash that goes away with the object; nothing reaches the keyring or the
// disk.
class MemoryBackend final : public Keychain::Backend
{
public:
    Status read(const QString& account, QByteArray* secret) override
    {
        QMutexLocker l(&m_mutex);
        auto it = m_items.constFind(account);
        if (it == m_items.constEnd())
            return Status::ItemNotFound;
        *secret = *it;
        return Status::Success;
    }
    Status write(const QString& account, const QByteArray& secret) override
    {
        QMutexLocker l(&m_mutex);
        m_items.insert(account, secret);
        return Status::Success;
    }
    Status remove(const QString& account) override
    {
        QMutexLocker l(&m_mutex);
        return m_items.remove(account) ? Status::Success : Status::ItemNotFound;
    }

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_items;
};

// A property list {account: password} with mode 0600, rewritten atomically.
class FileBackend final : public Keychain::Backend
{
public:
    explicit FileBackend(QString path) : m_path(std::move(path)) {}

    bool exists() const { return QFileInfo::exists(m_path); }
    bool keepsSecretsInFile() const override { return true; }

    Status read(const QString& account, QByteArray* secret) override
    {
        QMutexLocker l(&m_mutex);
        const QVariantMap items = load();
        // Entries may be data or text in the property list; write() below stores text, and both
        // forms are returned as bytes.
        auto it = items.constFind(account);
        if (it == items.constEnd())
            return Status::ItemNotFound;
        *secret = it->typeId() == QMetaType::QByteArray ? it->toByteArray() : it->toString().toUtf8();
        return Status::Success;
    }
    Status write(const QString& account, const QByteArray& secret) override
    {
        // The lock covers load and save together. Otherwise two writers could both load the same
        // map, and the later save would drop the other's entry.
        QMutexLocker l(&m_mutex);
        QVariantMap items = load();
        // Stored as text, so the secret must be valid UTF-8 to come back unchanged;
        // writePassword() passes UTF-8.
        items.insert(account, QString::fromUtf8(secret));
        return save(items) ? Status::Success : Status::Failed;
    }
    Status remove(const QString& account) override
    {
        QMutexLocker l(&m_mutex);
        QVariantMap items = load();
        if (!items.remove(account))
            return Status::ItemNotFound;
        return save(items) ? Status::Success : Status::Failed;
    }

private:
    // Reads the whole map; call it with m_mutex held. A missing file counts as empty, so the first
    // write() creates it. A file that is not a dictionary is moved aside before an empty map is
    // returned, because the next save() would otherwise overwrite what it held.
    QVariantMap load() const
    {
        if (!QFileInfo::exists(m_path))
            return {};
        QString error;
        const QVariant v = PropertyList::readFile(m_path, &error);
        if (v.typeId() == QMetaType::QVariantMap)
            return v.toMap();
        const QString aside = m_path + QStringLiteral(".bad");
        // QFile::rename() does not replace an existing target, so an older .bad file has to go
        // first. Only the latest one is kept.
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        SL_DIAG(QStringLiteral("The secrets file %1 could not be read (%2); it was moved to %3.")
                    .arg(m_path, error.isEmpty() ? QStringLiteral("not a dictionary") : error, aside));
        return {};
    }
    bool save(const QVariantMap& items) const
    {
        const QString folder = QFileInfo(m_path).absolutePath();
        if (!QFileInfo(folder).isDir())
            QDir().mkpath(folder);
        QString error;
        if (PropertyList::writeFile(m_path, items, PropertyList::Format::Xml, true, &error))
            return true;
        SL_DIAG(QStringLiteral("The secrets file %1 could not be written: %2").arg(m_path, error));
        return false;
    }

    const QString m_path;
    mutable QMutex m_mutex;
};

// The system keyring through QtKeychain, with the secrets file when no keyring
// service answers. QtKeychain's jobs are asynchronous and not meant to be
// shared between threads, so every job runs on one keyring thread, inside a
// local event loop with a time limit; callers wait for the outcome.
class SystemBackend final : public Keychain::Backend
{
public:
    SystemBackend() : m_file(Paths::secretsFile()) {}
    ~SystemBackend() override { shutDown(); }

    bool keepsSecretsInFile() const override { return m_fileOnly.load(); }

    Status read(const QString& account, QByteArray* secret) override
    {
        if (!m_fileOnly) {
            const Outcome o = runJob(Kind::Read, account, {});
            if (o.status == Result::Success) {
                *secret = o.secret;
                return Status::Success;
            }
            // An earlier run without a keyring may have left the password in the file, so a
            // missing keyring item is looked up there too.
            if (o.status == Result::NotFound)
                return m_file.exists() ? m_file.read(account, secret) : Status::ItemNotFound;
            // The item may exist behind the lock, so this is reported as Locked and not as a
            // missing password.
            if (o.status == Result::Locked)
                return Status::Locked;
            if (o.status == Result::Failed)
                return Status::Failed;
            switchToFile(o.reason);
        }
        return m_file.read(account, secret);
    }

    Status write(const QString& account, const QByteArray& secret) override
    {
        if (!m_fileOnly) {
            const Outcome o = runJob(Kind::Write, account, secret);
            if (o.status == Result::Success) {
                // A copy kept by an earlier run without a keyring is now stale.
                if (m_file.exists())
                    m_file.remove(account);
                return Status::Success;
            }
            if (o.status == Result::Locked)
                return Status::Locked;
            // The keyring answered but did not take the password. It is not put in the file
            // instead, and the caller learns that nothing was stored.
            if (o.status == Result::Failed || o.status == Result::NotFound)
                return Status::Failed;
            switchToFile(o.reason);
        }
        return m_file.write(account, secret);
    }

    Status remove(const QString& account) override
    {
        if (!m_fileOnly) {
            const Outcome o = runJob(Kind::Remove, account, {});
            if (o.status != Result::Unavailable) {
                // The password can be in the keyring, in the file or in both, so the file copy is
                // removed as well; otherwise read() would find it again. A keyring that answers
                // NotFound with a copy in the file still gives Success.
                const Status inFile = m_file.exists() ? m_file.remove(account) : Status::ItemNotFound;
                if (o.status == Result::Success || inFile == Status::Success)
                    return Status::Success;
                if (o.status == Result::Locked)
                    return Status::Locked;
                return o.status == Result::Failed ? Status::Failed : Status::ItemNotFound;
            }
            switchToFile(o.reason);
        }
        return m_file.remove(account);
    }

    // Can be called more than once: the destructor calls it again and then finds no thread.
    // m_stopped is set under the mutex, so context() cannot start a new thread afterwards.
    void shutDown() override
    {
        std::lock_guard<std::mutex> l(m_threadMutex);
        m_stopped = true;
        if (!m_thread)
            return;
        m_thread->quit();
        // The context and the thread object may be deleted only after the thread has ended, since
        // destroying a running QThread aborts the program.
        if (m_thread->wait(2000)) {
            delete m_context;
            delete m_thread;
        }
        // A job that never ends keeps its thread; it is left to the process exit.
        m_context = nullptr;
        m_thread = nullptr;
    }

private:
    enum class Kind { Read, Write, Remove };
    // Unavailable is the one result that makes the callers change over to the file for good. The
    // others count as answers from the keyring.
    enum class Result { Success, NotFound, Failed, Locked, Unavailable };
    struct Outcome
    {
        // Unavailable is the default, so an outcome that is returned early with just a reason
        // leads to the file.
        Result status = Result::Unavailable;
        QByteArray secret;
        QString reason;
    };

    void switchToFile(const QString& reason)
    {
        // The flag is never set back, so this backend stays with the file for the rest of its
        // life, and the change is logged once even when several threads get here together.
        if (m_fileOnly.exchange(true))
            return;
        SL_DIAG(QStringLiteral("No keyring service is available (%1); passwords are kept in the owner-only file %2 instead.")
                    .arg(reason, Paths::secretsFile()));
    }

    // Starts the keyring thread on first use; nullptr once shut down or
    // without an application object (QtKeychain needs one for D-Bus).
    QObject* context()
    {
        std::lock_guard<std::mutex> l(m_threadMutex);
        if (m_stopped || !QCoreApplication::instance())
            return nullptr;
        if (!m_thread) {
            m_thread = new QThread;
            m_thread->setObjectName(QStringLiteral("Keychain"));
            m_context = new QObject;
            // Functions queued on this object run in the thread it belongs to, which is how
            // runJob() gets its work onto the keyring thread.
            m_context->moveToThread(m_thread);
            m_thread->start();
        }
        return m_context;
    }

    Outcome runJob(Kind kind, const QString& account, const QByteArray& secret)
    {
        QObject* ctx = context();
        if (!ctx) {
            Outcome o;
            // After shutDown() the result is Failed, so a late call does not make the backend
            // change over to the file. Only a missing application object counts as Unavailable
            // here.
            o.status = m_stopped ? Result::Failed : Result::Unavailable;
            o.reason = QStringLiteral("no application object");
            return o;
        }
        // Queuing the job and waiting for it on the keyring thread itself would block the very
        // thread that has to run it.
        if (QThread::currentThread() == ctx->thread())
            return runJobHere(kind, account, secret);
        // The caller may give up before the job ends. The queued function therefore shares
        // ownership of the promise, holds copies of the arguments and calls a static function, so
        // it can finish late without this call's locals.
        auto promise = std::make_shared<std::promise<Outcome>>();
        std::future<Outcome> future = promise->get_future();
        QMetaObject::invokeMethod(ctx, [=]() { promise->set_value(runJobHere(kind, account, secret)); },
                                  Qt::QueuedConnection);
        // The extra 2 seconds let a job that starts at once reach its own time limit first and
        // report its own reason.
        if (future.wait_for(std::chrono::milliseconds(Keychain::kKeyringTimeoutMs + 2000))
            != std::future_status::ready) {
            Outcome o;
            o.reason = QStringLiteral("the keyring thread did not answer");
            return o;
        }
        return future.get();
    }

    // Runs on the keyring thread.
    static Outcome runJobHere(Kind kind, const QString& account, const QByteArray& secret)
    {
        const QString service = QString::fromLatin1(Keychain::kService);
        QKeychain::Job* job = nullptr;
        switch (kind) {
        case Kind::Read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Kind::Write: {
            auto* w = new QKeychain::WritePasswordJob(service);
            w->setTextData(QString::fromUtf8(secret));
            job = w;
            break;
        }
        case Kind::Remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        // The job's error, text and key are read after it has finished, so it must not delete
        // itself then; it is deleted at the end of this function.
        job->setAutoDelete(false);
        // QtKeychain must not store the password unencrypted by itself; falling back to a file is
        // left to SystemBackend.
        job->setInsecureFallback(false);
        job->setKey(account);

        bool finished = false;
        // Queued calls are also delivered while this loop runs, so another caller's job can start
        // nested inside this one. The loop, timer and flag are locals of each call, which keeps
        // such jobs apart.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop]() {
            finished = true;
            loop.quit();
        });
        timer.start(Keychain::kKeyringTimeoutMs);
        job->start();
        // A quit() that comes before exec() has no effect. If the job finished inside start(),
        // entering the loop would wait for the whole time limit.
        if (!finished)
            loop.exec();

        Outcome o;
        if (!finished) {
            // The job may still finish later; it then deletes itself.
            QObject::disconnect(job, nullptr, &loop, nullptr);
            job->setAutoDelete(true);
            // The status stays Unavailable, so a keyring that does not answer in time sends the
            // caller to the file.
            o.reason = QStringLiteral("the keyring did not answer within %1 seconds")
                           .arg(Keychain::kKeyringTimeoutMs / 1000);
            return o;
        }
        switch (job->error()) {
        case QKeychain::NoError:
            o.status = Result::Success;
            if (kind == Kind::Read)
                o.secret = static_cast<QKeychain::ReadPasswordJob*>(job)->textData().toUtf8();
            break;
        case QKeychain::EntryNotFound:
            // A locked keyring that cannot ask the user hides its items.
            o.status = defaultCollectionLocked() ? Result::Locked : Result::NotFound;
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::OtherError:
            o.status = Result::Unavailable;
            o.reason = job->errorString();
            break;
        default:
            // A refusal (a locked keyring among them) is never replaced by the file.
            o.status = defaultCollectionLocked() ? Result::Locked : Result::Failed;
            SL_DIAG(QStringLiteral("The keyring refused the password of %1: %2").arg(job->key(), job->errorString()));
            break;
        }
        delete job;
        return o;
    }

    // The session bus as the keyring library reaches it, asked on a
    // connection of its own (the address may change between runs of tests).
    template <typename Call>
    static auto onSessionBus(Call call)
    {
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (address.isEmpty())
            return call(QDBusConnection::sessionBus());
        const QString name = QStringLiteral("skyloom-keychain-probe");
        auto result = call(QDBusConnection::connectToBus(address, name));
        // connectToBus() returns the existing connection when the name is already in use. Dropping
        // the name here makes the next call connect to the address that is current then.
        QDBusConnection::disconnectFromBus(name);
        return result;
    }

    static constexpr const char* kSecretsName = "org.freedesktop.secrets";

    // Whether the keyring's default collection is there and locked.
    static bool defaultCollectionLocked()
    {
        return onSessionBus([](QDBusConnection bus) {
            if (!bus.isConnected())
                return false;
            const QString service = QString::fromLatin1(kSecretsName);
            QDBusMessage alias = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                                QStringLiteral("org.freedesktop.Secret.Service"),
                                                                QStringLiteral("ReadAlias"));
            alias << QStringLiteral("default");
            const QDBusReply<QDBusObjectPath> path = bus.call(alias, QDBus::Block, 5000);
            // The path "/" is the service's way of saying that no collection has this alias.
            if (!path.isValid() || path.value().path() == QLatin1String("/"))
                return false;
            QDBusMessage get = QDBusMessage::createMethodCall(service, path.value().path(),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
            const QDBusReply<QDBusVariant> locked = bus.call(get, QDBus::Block, 5000);
            return locked.isValid() && locked.value().variant().toBool();
        });
    }

    FileBackend m_file;
    std::atomic<bool> m_fileOnly {false};
    // Guards m_thread and m_context, which context() creates and shutDown() clears.
    std::mutex m_threadMutex;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    // Atomic because runJob() reads it without holding m_threadMutex.
    std::atomic<bool> m_stopped {false};
};

} // namespace

Keychain& Keychain::sharedInstance()
{
    static Keychain instance;
    return instance;
}

Keychain::Keychain() = default;

Keychain::~Keychain()
{
    shutDown();
}

// Returns shared ownership, so a call in progress keeps its backend alive even when setBackend()
// replaces it meanwhile.
std::shared_ptr<Keychain::Backend> Keychain::backend()
{
    std::lock_guard<std::mutex> l(m_mutex);
    if (!m_backend)
        m_backend = std::make_shared<SystemBackend>();
    return m_backend;
}

// An empty account is refused before a backend is created. password is written only on Success and
// may be null when the caller just wants to know whether an entry exists.
Status Keychain::readPassword(const QString& account, QString* password)
{
    if (account.isEmpty())
        return Status::Failed;
    QByteArray secret;
    const Status s = backend()->read(account, &secret);
    if (s == Status::Success && password)
        *password = QString::fromUtf8(secret);
    return s;
}

Status Keychain::writePassword(const QString& account, const QString& password)
{
    if (account.isEmpty())
        return Status::Failed;
    return backend()->write(account, password.toUtf8());
}

Status Keychain::removePassword(const QString& account)
{
    if (account.isEmpty())
        return Status::Failed;
    return backend()->remove(account);
}

// With the system backend this can change from false to true during a run, once it has moved to
// the file.
bool Keychain::keepsSecretsInFile()
{
    return backend()->keepsSecretsInFile();
}

// Passing null makes the next call create a new SystemBackend.
void Keychain::setBackend(std::unique_ptr<Backend> backend)
{
    std::shared_ptr<Backend> previous;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        previous = std::move(m_backend);
        m_backend = std::move(backend);
    }
    // Done outside the lock, because stopping the old keyring thread can take up to 2 seconds and
    // would hold up every other caller.
    if (previous)
        previous->shutDown();
}

std::unique_ptr<Keychain::Backend> Keychain::makeMemoryBackend()
{
    return std::make_unique<MemoryBackend>();
}

std::unique_ptr<Keychain::Backend> Keychain::makeFileBackend(const QString& path)
{
    return std::make_unique<FileBackend>(path);
}

// The stopped backend stays in place. A SystemBackend then answers Failed to later calls, unless
// it had already moved to the file, which it goes on using.
void Keychain::shutDown()
{
    std::shared_ptr<Backend> current;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        current = m_backend;
    }
    if (current)
        current->shutDown();
}
