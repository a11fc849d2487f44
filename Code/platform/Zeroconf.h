#pragma once
// Announces a service on the local network (DNS-SD over multicast DNS)
// through the Avahi daemon. Without a daemon the announcement is skipped:
// one diagnostics line per process says so, and the service itself goes on.
#include <QString>

#include <functional>
#include <memory>

class Zeroconf
{
public:
    enum class Failure { NameCollision, Other };
    using FailureHandler = std::function<void(Failure)>;

    Zeroconf();
    ~Zeroconf();
    Zeroconf(const Zeroconf&) = delete;
    Zeroconf& operator=(const Zeroconf&) = delete;

    // Publishes `name` of `type` ("_slrcps._tcp.") on `port` in the domain
    // "local.". Returns false when there is no daemon (or the client could
    // not be made). `failed` is called, on Avahi's own thread, when the
    // publication fails later (another host holds the name, ...).
    bool publish(const QString& name, const QString& type, quint16 port, FailureHandler failed = {});
    // Stops the publication (nothing when there is none).
    void withdraw();
    bool isPublished() const;

    // The line written once when no daemon answers.
    static QString noDaemonText();

private:
    struct State;
    std::unique_ptr<State> d;
};
