/*
 * Sends messages both ways between the main thread and a worker on its own thread, then checks
 * what becomes of messages when a port goes away. The worker speaks first, and its message brings
 * the reply port through which the test can answer, so that arrival has to be awaited before
 * anything is sent back. The main port's handler gathers what arrives in a local list that waitFor
 * watches.
 */
#include <gtest/gtest.h>

#include <QThread>

#include "app/threads/ThreadsTestSupport.h"

namespace {

// Echoes every message back to its reply port with the id plus one, from
// its own thread.
class EchoWorker : public Worker
{
protected:
    void threadMethod() override { sendToController(1, {QByteArray("hello")}); }
    void handlePortMessage(const PortMessage& m) override
    {
        const QByteArray thread = QThread::currentThread() == QCoreApplication::instance()->thread() ? "main" : "own";
        m.replyPort.send(m.msgid + 1, m.components + QList<QByteArray>{thread}, port());
    }
};

} // namespace

TEST(MessagePort, WorkerAndMainThreadTalkThroughPorts)
{
    QList<PortMessage> received;
    MessagePort mainPort([&](const PortMessage& m) { received << m; });
    {
        WorkerThread thread(std::make_unique<EchoWorker>(), QStringLiteral("echo"));
        thread.start(mainPort.ref());
        ASSERT_TRUE(waitFor([&]() { return received.size() == 1; }));
        EXPECT_EQ(received[0].msgid, 1);
        EXPECT_EQ(received[0].components, QList<QByteArray>{"hello"});
        // This copy outlives the worker, so a reference left over after the join can be shown to
        // report closed and to refuse a send.
        const PortRef workerPort = received[0].replyPort;
        EXPECT_TRUE(workerPort.isOpen());

        EXPECT_TRUE(workerPort.send(41, {QByteArray("a"), QByteArray()}, mainPort.ref()));
        ASSERT_TRUE(waitFor([&]() { return received.size() == 2; }));
        EXPECT_EQ(received[1].msgid, 42);
        EXPECT_EQ(received[1].components, (QList<QByteArray>{"a", QByteArray(), "own"}));
        EXPECT_EQ(received[1].replyPort, workerPort);

        EXPECT_TRUE(thread.quitAndJoin());
        EXPECT_EQ(thread.worker(), nullptr);
        EXPECT_FALSE(workerPort.isOpen());
        EXPECT_FALSE(workerPort.send(41));
    }
}

TEST(MessagePort, ClosedPortDropsQueuedMessages)
{
    int handled = 0;
    auto port = std::make_unique<MessagePort>([&](const PortMessage&) { ++handled; });
    const PortRef ref = port->ref();
    EXPECT_TRUE(ref.send(5));
    // Message 5 was accepted, but no events have run since, so it is still waiting when the port
    // closes. The later processEvents would deliver it if closing did not drop it.
    port->close();
    EXPECT_FALSE(ref.send(6));
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);

    auto other = std::make_unique<MessagePort>([&](const PortMessage&) { ++handled; });
    const PortRef gone = other->ref();
    EXPECT_TRUE(gone.send(7));
    other.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(gone.send(8));
    EXPECT_TRUE(PortRef().isNull());
    EXPECT_FALSE(PortRef().send(1));
}
