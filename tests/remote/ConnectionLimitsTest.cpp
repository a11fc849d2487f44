// The remote-control server's bounds on kept-alive connections, over real
// sockets on 127.0.0.1: a full server makes room by closing the connection
// idle longest, and a connection past its life is closed after its answer.
#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <vector>

#include "platform/Paths.h"
#include "remote/DataProcessor.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/ImageProcessor.h"
#include "remote/RemoteControlServer.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"

namespace {

// HTTP/1.1 keeps a connection open unless a header says otherwise, so the same socket can send
// this again.
const QByteArray kKeepAliveRequest = "GET /help HTTP/1.1\r\nHost: x\r\n\r\n";

bool isWholePage(const QByteArray& d)
{
    return d.contains("</html>");
}

class RcpConnectionLimits : public ::testing::Test
{
protected:
    // Call this once the limits are filled in, since the server takes them in its constructor;
    // until it has run, port is 0.
    void start(const GuardedTcpServer::Limits& limits)
    {
        processors.webtag = &webtag;
        processors.discovery = &DiscoveryProcessor::sharedInstance();
        processors.data = &DataProcessor::sharedInstance();
        processors.image = &ImageProcessor::sharedInstance();
        source.controller = &controller;
        server =
            std::make_unique<RemoteControlServer>(source, Paths::resource(QStringLiteral("Web")), processors, limits);
        QString error;
        // Port 0 lets the system pick a free port, so the real number is read back from the server
        // afterwards.
        ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0, &error, false)) << error.toStdString();
        port = server->port();
    }

    struct Source : RemoteControllerSource
    {
        RemoteController* controller = nullptr;
        RemoteController* remoteController() const override { return controller; }
    };
    // Members are destroyed in reverse order, so the server goes while the controller, source and
    // processors it was built with still exist. Keep it declared after them.
    FakeRemoteController controller;
    Source source;
    RecordingProcessor webtag;
    RemoteProcessors processors;
    std::unique_ptr<RemoteControlServer> server;
    quint16 port = 0;
};

}  // namespace

TEST_F(RcpConnectionLimits, AFullServerClosesTheIdlestConnectionAndAnswersEveryOther)
{
    GuardedTcpServer::Limits limits;
    limits.maxSockets = 8;
    start(limits);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < limits.maxSockets; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(connectFrom(*held.back(), port, QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + i % 3))));
        held.back()->write(kKeepAliveRequest);
        ASSERT_TRUE(isWholePage(readUntil(*held.back(), isWholePage)));
    }
    ASSERT_EQ(server->openSockets(), limits.maxSockets);

    // Every connection but one is refreshed later, and asks again.
    const size_t idle = 3;
    // Without the pause, number 3 could share a millisecond with the refreshed connections.
    // Numbers 0 to 2 were opened before it, so a server that closed the oldest opened instead of
    // the longest idle would fail here.
    QThread::msleep(20);  // the server's clock counts milliseconds
    for (size_t i = 0; i < held.size(); ++i) {
        if (i == idle)
            continue;
        held[i]->write(kKeepAliveRequest);
        ASSERT_TRUE(isWholePage(readUntil(*held[i], isWholePage))) << i;
        // The answer to this second request is left unread until the last loop, which shows that
        // making room for the newcomer cost none of these seven its answer.
        held[i]->write(kKeepAliveRequest);
    }

    const QByteArray page = exchange(port, kKeepAliveRequest, 1, QHostAddress("127.0.0.9"));
    EXPECT_EQ(spanText(page, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
    // A predicate that is never true keeps the read going until the connection closes, or for 5
    // seconds at most.
    readUntil(
        *held[idle], [](const QByteArray&) { return false; }, 5000);
    EXPECT_EQ(held[idle]->state(), QAbstractSocket::UnconnectedState);
    for (size_t i = 0; i < held.size(); ++i) {
        if (i == idle)
            continue;
        EXPECT_TRUE(isWholePage(readUntil(*held[i], isWholePage))) << i;
        EXPECT_EQ(held[i]->state(), QAbstractSocket::ConnectedState) << i;
    }
}

TEST_F(RcpConnectionLimits, AKeptAliveConnectionPastItsLifeIsClosedAfterItsAnswer)
{
    GuardedTcpServer::Limits limits;
    limits.connectionLifeMs = 3000;  // long enough for the first answer on a busy machine
    start(limits);
    QTcpSocket socket;
    ASSERT_TRUE(connectFrom(socket, port));
    socket.write(kKeepAliveRequest);
    const QByteArray young = readUntil(socket, isWholePage);
    ASSERT_TRUE(isWholePage(young));
    ASSERT_FALSE(young.contains("\r\nConnection: close\r\n")) << "answered past the life already";

    // With a life of 3000 ms this sleeps 3200, so the connection is past its life however quick
    // the first exchange was.
    QThread::msleep(limits.connectionLifeMs + 200);
    ASSERT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    socket.write(kKeepAliveRequest);
    // Read to the end of stream, which comes well before the idle limit.
    const QByteArray old = readUntil(
        socket, [](const QByteArray&) { return false; }, 5000);
    // Expiry must not cut the answer short: the status, the close header and the end of the page
    // all have to arrive before the disconnect.
    EXPECT_TRUE(old.startsWith("HTTP/1.1 200 ")) << old.left(200).constData();
    EXPECT_TRUE(old.contains("\r\nConnection: close\r\n")) << old.left(200).constData();
    EXPECT_TRUE(old.endsWith("</html>\n") || old.endsWith("</html>")) << old.right(50).constData();
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
}
