#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class MessagePort;
struct PortMessage;

namespace detail {
struct PortChannel;
}

// The address of a MessagePort. A cheap, copyable value that can be kept and
// used from any thread; it outlives the port it names, and then sends fail.
class PortRef
{
public:
    PortRef() = default;

    // A null address names no port at all (never was one).
    bool isNull() const { return !m_channel; }
    // The port still exists and accepts messages.
    bool isOpen() const;

    // Queues a message for the port's thread; the port's handler runs there.
    // `replyPort` is handed to the receiver as the sender's address. Queues do
    // not fill, so a send fails only when the port is closed or gone.
    bool send(int msgid, const QList<QByteArray>& components = {},
              const PortRef& replyPort = PortRef()) const;

    bool operator==(const PortRef& other) const { return m_channel == other.m_channel; }
    bool operator!=(const PortRef& other) const { return m_channel != other.m_channel; }

private:
    friend class MessagePort;
    explicit PortRef(std::shared_ptr<detail::PortChannel> channel) : m_channel(std::move(channel)) {}
    std::shared_ptr<detail::PortChannel> m_channel;
};

// One port message: the id (a ThreadMessageId), the data components and the
// sender's own port.
struct PortMessage
{
    int msgid = 0;
    QList<QByteArray> components;
    PortRef replyPort;
};

// A receive port. It lives on the thread of the object that made it (the
// thread whose event loop delivers its messages) and hands every message to
// its handler there, in the order they were sent.
class MessagePort : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const PortMessage&)>;

    explicit MessagePort(Handler handler = {}, QObject* parent = nullptr);
    ~MessagePort() override;

    PortRef ref() const;
    // Set on the port's own thread.
    void setHandler(Handler handler);

    // Stops the port (any thread): later sends fail and messages already
    // queued but not yet handled are dropped.
    void close();
    bool isOpen() const;

private:
    friend class PortRef;
    void deliver(const PortMessage& message);

    std::shared_ptr<detail::PortChannel> m_channel;
    Handler m_handler;
};
