/*
 * Delivers messages to a port's thread through a channel that the port shares with its addresses.
 * Sending queues a call on the receiver's event loop, and that call looks the receiver up again
 * before the handler sees the message. Closing clears the receiver under the channel's mutex,
 * which makes later sends fail and queued messages drop.
 */
#include "platform/MessagePort.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

namespace detail {
struct PortChannel
{
    mutable QMutex mutex;
    MessagePort* receiver = nullptr;  // null once closed
};
}

bool PortRef::isOpen() const
{
    if (!m_channel)
        return false;
    QMutexLocker lock(&m_channel->mutex);
    return m_channel->receiver != nullptr;
}

bool PortRef::send(int msgid, const QList<QByteArray>& components, const PortRef& replyPort) const
{
    if (!m_channel)
        return false;
    PortMessage message{msgid, components, replyPort};
    std::shared_ptr<detail::PortChannel> channel = m_channel;
    // The lock keeps the receiver alive while the call is queued; once queued,
    // Qt drops it if the receiver is destroyed before it runs.
    QMutexLocker lock(&channel->mutex);
    MessagePort* receiver = channel->receiver;
    if (!receiver)
        return false;
    return QMetaObject::invokeMethod(
        receiver,
        [channel, message = std::move(message)]() {
            MessagePort* target = nullptr;
            {
                // The port may have closed since the send. The lock ends before delivery, so the
                // handler can itself send to this port or close it without deadlocking.
                QMutexLocker inner(&channel->mutex);
                target = channel->receiver;
            }
            if (target)
                target->deliver(message);
        },
        Qt::QueuedConnection);
}

MessagePort::MessagePort(Handler handler, QObject* parent)
    : QObject(parent), m_channel(std::make_shared<detail::PortChannel>()), m_handler(std::move(handler))
{
    m_channel->receiver = this;
}

MessagePort::~MessagePort()
{
    // Waits for a send that holds the lock, so no sender is still using the port when it goes.
    close();
}

PortRef MessagePort::ref() const
{
    return PortRef(m_channel);
}

void MessagePort::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void MessagePort::close()
{
    QMutexLocker lock(&m_channel->mutex);
    m_channel->receiver = nullptr;
}

bool MessagePort::isOpen() const
{
    QMutexLocker lock(&m_channel->mutex);
    return m_channel->receiver != nullptr;
}

void MessagePort::deliver(const PortMessage& message)
{
    if (m_handler)
        m_handler(message);
}
