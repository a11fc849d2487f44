/*
 * Registers one service with the Avahi daemon through a client that runs on Avahi's poll thread.
 * publish() fills State and creates the client; once the client reports that it is running, the
 * entry group is added and committed, and later failures arrive through the callbacks. The fields
 * the callbacks use are touched from outside only while the poll thread is not running, or under
 * its lock.
 */
#include "platform/Zeroconf.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <atomic>

#include "platform/Diagnostics.h"

struct Zeroconf::State
{
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    QByteArray name;
    QByteArray type;
    quint16 port = 0;
    FailureHandler failed;
    bool published = false;

    void fail(Failure failure)
    {
        // Cleared before the handler is called. The handler must not call withdraw(), because
        // Avahi forbids stopping the poll from its own thread.
        published = false;
        if (failed)
            failed(failure);
    }

    // Runs on Avahi's thread (or inside avahi_client_new).
    void addService(AvahiClient* c)
    {
        // Uses the client passed in, as the callback can run inside avahi_client_new, before
        // State::client is assigned. A group left from an earlier run is used again.
        if (!group)
            group = avahi_entry_group_new(c, &State::groupCallback, this);
        if (!group) {
            fail(Failure::Other);
            return;
        }
        // The running state can be reported more than once; a group that still holds its entry is
        // left alone.
        if (!avahi_entry_group_is_empty(group))
            return;
        const int error = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                        name.constData(), type.constData(), nullptr, nullptr, port,
                                                        nullptr);
        if (error == AVAHI_ERR_COLLISION) {
            fail(Failure::NameCollision);
            return;
        }
        if (error < 0 || avahi_entry_group_commit(group) < 0) {
            SL_DIAG(QStringLiteral("Zeroconf: could not announce %1: %2")
                        .arg(QString::fromUtf8(name), QString::fromUtf8(avahi_strerror(error))));
            fail(Failure::Other);
            return;
        }
        // Set once the commit is accepted, before the name is confirmed on the network; a
        // collision found later clears it through fail().
        published = true;
    }

    static void groupCallback(AvahiEntryGroup*, AvahiEntryGroupState state, void* userdata)
    {
        auto* self = static_cast<State*>(userdata);
        if (state == AVAHI_ENTRY_GROUP_COLLISION)
            self->fail(Failure::NameCollision);
        else if (state == AVAHI_ENTRY_GROUP_FAILURE)
            self->fail(Failure::Other);
    }

    static void clientCallback(AvahiClient* c, AvahiClientState state, void* userdata)
    {
        auto* self = static_cast<State*>(userdata);
        if (state == AVAHI_CLIENT_S_RUNNING)
            self->addService(c);
        else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            // Emptying the group lets addService() pass its empty check and add the service again
            // at the next running state.
            if (self->group)
                avahi_entry_group_reset(self->group);
        } else if (state == AVAHI_CLIENT_FAILURE)
            self->fail(Failure::Other);
    }
};

Zeroconf::Zeroconf() : d(std::make_unique<State>()) {}

Zeroconf::~Zeroconf()
{
    withdraw();
}

QString Zeroconf::noDaemonText()
{
    return QStringLiteral("Zeroconf: no Avahi daemon answers; services are not announced on the network");
}

bool Zeroconf::publish(const QString& name, const QString& type, quint16 port, FailureHandler failed)
{
    withdraw();
    d->name = name.toUtf8();
    d->type = type.toUtf8();
    // "_slrcps._tcp." is passed on as "_slrcps._tcp".
    if (d->type.endsWith('.'))
        d->type.chop(1);
    d->port = port;
    d->failed = std::move(failed);

    d->poll = avahi_threaded_poll_new();
    if (!d->poll)
        return false;
    int error = 0;
    d->client = avahi_client_new(avahi_threaded_poll_get(d->poll), AvahiClientFlags(0), &State::clientCallback,
                                 d.get(), &error);
    if (!d->client) {
        static std::atomic<bool> said{false};
        if (error == AVAHI_ERR_NO_DAEMON || error == AVAHI_ERR_DBUS_ERROR) {
            // exchange() returns the old value, so only the first caller in the process writes the
            // line, even with several objects. Other errors are logged each time.
            if (!said.exchange(true))
                SL_DIAG(noDaemonText());
        } else {
            SL_DIAG(QStringLiteral("Zeroconf: no Avahi client: %1").arg(QString::fromUtf8(avahi_strerror(error))));
        }
        // The poll thread has not been started yet, so it is freed without a stop.
        avahi_threaded_poll_free(d->poll);
        d->poll = nullptr;
        return false;
    }
    // Started last, so no callback runs on another thread while the client pointer is being
    // stored.
    avahi_threaded_poll_start(d->poll);
    return true;
}

void Zeroconf::withdraw()
{
    if (!d->poll)
        return;
    // Stopping waits for the poll thread to end, so no callback can use what is freed next. The
    // group goes before its client, and the client before the poll it runs on.
    avahi_threaded_poll_stop(d->poll);
    if (d->group)
        avahi_entry_group_free(d->group);
    d->group = nullptr;
    if (d->client)
        avahi_client_free(d->client);
    d->client = nullptr;
    avahi_threaded_poll_free(d->poll);
    d->poll = nullptr;
    d->published = false;
}

bool Zeroconf::isPublished() const
{
    if (!d->poll)
        return false;
    // Callbacks run with this lock held, so the flag is not read halfway through a change.
    avahi_threaded_poll_lock(d->poll);
    const bool published = d->published;
    avahi_threaded_poll_unlock(d->poll);
    return published;
}
