// The remote-control server over real sockets on 127.0.0.1: methods, pipelined
// requests, and the bounds on what a connection may hold.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/RemoteControlServer.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"

namespace {

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

class RcpServer : public ::testing::Test
{
protected:
    void start(const GuardedTcpServer::Limits& limits = {})
    {
        processors.webtag = &webtag;
        processors.discovery = &DiscoveryProcessor::sharedInstance();
        server = std::make_unique<RemoteControlServer>([this] { return &controller; },
                                                       Paths::resource(QStringLiteral("Web")), processors, limits);
        QString error;
        ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0, &error, false)) << error.toStdString();
        port = server->port();
    }

    FakeRemoteController controller;
    RecordingProcessor webtag;
    RemoteProcessors processors;
    std::unique_ptr<RemoteControlServer> server;
    quint16 port = 0;
};

} // namespace

TEST_F(RcpServer, AnswersGetAndHeadAndRefusesOtherMethods)
{
    start();
    QNetworkAccessManager manager;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/help").arg(port));
    auto wait = [](QNetworkReply* reply) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(5000));
        reply->deleteLater();
        return reply;
    };
    QNetworkReply* get = wait(manager.get(QNetworkRequest(url)));
    EXPECT_EQ(get->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QByteArray page = get->readAll();
    EXPECT_EQ(spanText(page, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
    EXPECT_TRUE(get->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(u"text/html"));
    EXPECT_TRUE(get->rawHeader("Access-Control-Allow-Origin").isEmpty());

    QNetworkReply* post = wait(manager.post(QNetworkRequest(url), QByteArray("x")));
    EXPECT_EQ(post->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);

    // HEAD: the page's headers and no body (read on a raw socket, where a
    // body would show).
    QTcpSocket socket;
    ASSERT_TRUE(connectFrom(socket, port));
    socket.write("HEAD /help HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray head = readUntil(socket, [](const QByteArray&) { return false; }, 700);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.constData();
    EXPECT_TRUE(head.contains(QByteArray("Content-Length: ") + QByteArray::number(page.size()))) << head.constData();
    EXPECT_TRUE(head.endsWith("\r\n\r\n")) << head.constData();
}

TEST_F(RcpServer, AnswersPipelinedRequestsInOrder)
{
    start();
    const QByteArray replies = exchange(port,
                                        "GET /help HTTP/1.1\r\nHost: x\r\n\r\n"
                                        "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"
                                        "GET /discovery/getChannelOfType/999 HTTP/1.1\r\nHost: x\r\n\r\n",
                                        3);
    const qsizetype help = replies.indexOf("id=\"ERRORDESCRIPTION\">OK<");
    const qsizetype invalid = replies.indexOf("Invalid domain - nothing not recognised");
    const qsizetype channel = replies.indexOf("<integer>-1</integer>");
    EXPECT_GE(help, 0);
    EXPECT_GT(invalid, help);
    EXPECT_GT(channel, invalid) << replies.constData();
}

TEST_F(RcpServer, HandsOverTheTargetAsSentWhereTheServerKeepsIt)
{
    start();
    exchange(port, "GET /webtag/TEMP%24 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(webtag.asked.command, QStringLiteral("TEMP$"));
    const QByteArray page = exchange(port, "GET /<script>x HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_FALSE(page.contains("<script>")) << page.constData();
    EXPECT_TRUE(page.contains("Invalid domain - ")) << page.constData();
}

TEST_F(RcpServer, ClosesAnIdleConnectionAfterTenSeconds)
{
    start();
    QTcpSocket socket;
    ASSERT_TRUE(connectFrom(socket, port));
    socket.write("GET /help HTTP/1.1\r\nHost: x\r\n\r\n");  // answered, then idle
    QElapsedTimer idle;
    EXPECT_TRUE(readUntil(socket, [](const QByteArray& d) { return d.contains("</html>"); }).contains("</html>"));
    idle.start();
    readUntil(socket, [](const QByteArray&) { return false; }, 15000);
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_GE(idle.elapsed(), 9500);
    EXPECT_LE(idle.elapsed(), 11500);
}

TEST_F(RcpServer, RefusesThe33rdSocketFromOneAddressWhileAnotherIsServed)
{
    start();
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 32; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(connectFrom(*held.back(), port));
    }
    QDeadlineTimer deadline(5000);
    while (server->openSockets() < 32 && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(server->openSockets(), 32);

    QTcpSocket refused;
    ASSERT_TRUE(connectFrom(refused, port));
    refused.write("GET /help HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray nothing = readUntil(refused, [](const QByteArray&) { return false; }, 3000);
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_EQ(refused.state(), QAbstractSocket::UnconnectedState);

    const QByteArray other = exchange(port, "GET /help HTTP/1.1\r\nHost: x\r\n\r\n", 1, QHostAddress("127.0.0.2"));
    EXPECT_EQ(spanText(other, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
}

TEST_F(RcpServer, AHugeHeaderOrBodyDoesNotGrowTheProcess)
{
    GuardedTcpServer::Limits limits;
    limits.requestMs = 2000;  // the bound on memory is the buffer's; a shorter wait keeps the test short
    start(limits);
    const QByteArray starts[] = {"GET /help HTTP/1.1\r\nHost: x\r\nX-Big: ",
                                 "GET /help HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n"};
    for (const QByteArray& start : starts) {
        SCOPED_TRACE(start.left(40).constData());
        const qint64 before = residentBytes();
        std::atomic<bool> finished{false};
        std::atomic<qint64> sent{0};
        std::thread sender([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                ::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL);
                const QByteArray chunk(1 << 20, 'a');
                for (int i = 0; i < 200; ++i) {
                    const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += n;
                }
            }
            ::close(fd);
            finished = true;
        });
        qint64 peak = before;
        QDeadlineTimer deadline(30000);
        while (!finished && !deadline.hasExpired()) {
            peak = qMax(peak, residentBytes());
            QThread::msleep(20);
        }
        sender.join();
        EXPECT_LT(peak - before, 5 * 1024 * 1024) << "sent " << sent;
        EXPECT_LT(sent, 200 << 20);  // the server stopped taking it
    }
    QDeadlineTimer settle(5000);
    while (server->openSockets() > 0 && !settle.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(server->openSockets(), 0);
}

TEST_F(RcpServer, AcceptsAgainASecondAfterRunningOutOfFileHandles)
{
    start();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);  // made while handles are left
    const int lowest = ::dup(0);
    ::close(lowest);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit none = old;
    none.rlim_cur = rlim_t(lowest);  // no free handle below the limit: the server's accept fails
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    QThread::msleep(300);
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(connected);

    const char request[] = "GET /help HTTP/1.1\r\nHost: x\r\n\r\n";
    ::send(client, request, sizeof request - 1, MSG_NOSIGNAL);
    timeval wait{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char reply[64] = {};
    QElapsedTimer answered;
    answered.start();
    const ssize_t n = ::recv(client, reply, sizeof reply - 1, 0);
    ::close(client);
    EXPECT_GT(n, 0);
    EXPECT_TRUE(QByteArray(reply).startsWith("HTTP/1.1 200"));
    EXPECT_LT(answered.elapsed(), 2000);
}
