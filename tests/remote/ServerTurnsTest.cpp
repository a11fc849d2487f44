// The remote-control server with clients on several loopback addresses: the
// picture queue takes turns between addresses and drops the pictures of
// clients that have gone, and a request still in hand when its connection's
// time runs out is answered rather than cut off.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>

#include "platform/Paths.h"
#include "remote/ImageProcessor.h"
#include "remote/RemoteControlServer.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"

namespace {

QHostAddress loopback(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

// A small picture: the order in which pictures are begun is what is looked
// at, and seventeen of the largest take longer to scale and encode than a
// client waits on a loaded machine.
QByteArray pictureRequest(int selector)
{
    return QStringLiteral("GET /image/getBasicGraph/%1/200/150 HTTP/1.1\r\nHost: x\r\n\r\n").arg(selector).toLatin1();
}

bool hasPage(const QByteArray& d)
{
    return d.contains("</html>");
}

// Work that waits until the test lets it go, noting the order in which it
// was begun (by a number of the request's own).
class Gate
{
public:
    void enter(int n)
    {
        {
            QMutexLocker locker(&m_lock);
            m_begun.push_back(n);
        }
        held.wait_for(std::chrono::seconds(20));
    }
    std::vector<int> begun()
    {
        QMutexLocker locker(&m_lock);
        return m_begun;
    }
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();

private:
    QMutex m_lock;
    std::vector<int> m_begun;
};

// A controller whose graphs (numbered by the graph) wait for the test.
class HeldGraphs : public FakeRemoteController, public Gate
{
public:
    std::optional<QByteArray> basicGraph(int selector) override
    {
        enter(selector);
        return smallPngPicture();
    }
};

// Web tags whose answers wait while the store is busy (until the test lets
// them go); the tag "T<n>$" is numbered n.
class BusyStoreTags : public RemoteQueryProcessor, public Gate
{
public:
    OptionalText processQuery(RemoteController&, const QString& command, const OptionalText&, const OptionalText&,
                              const OptionalText&, int& error) override
    {
        enter(command.mid(1).chopped(1).toInt());
        error = 0;
        return QStringLiteral("12.5");
    }
};

QByteArray tagRequest(int n)
{
    return QStringLiteral("GET /webtag/T%1$ HTTP/1.1\r\nHost: x\r\n\r\n").arg(n).toLatin1();
}

struct Source : RemoteControllerSource
{
    std::atomic<RemoteController*> controller{nullptr};
    RemoteController* remoteController() const override { return controller.load(); }
};

class ServerTurns : public ::testing::Test
{
protected:
    void start(RemoteController* answering, const GuardedTcpServer::Limits& limits = {})
    {
        processors.image = &ImageProcessor::sharedInstance();
        source.controller = answering;
        server =
            std::make_unique<RemoteControlServer>(source, Paths::resource(QStringLiteral("Web")), processors, limits);
        ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0, nullptr, false));
        port = server->port();
    }
    // A new connection from `from` that has sent `request`.
    std::unique_ptr<QTcpSocket> ask(int from, const QByteArray& request)
    {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(connectFrom(*socket, port, loopback(from)));
        socket->write(request);
        socket->flush();
        return socket;
    }
    template <typename Done>
    void waitFor(Done done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QThread::msleep(5);
        ASSERT_TRUE(done());
    }

    Source source;
    RecordingProcessor webtag;
    RemoteProcessors processors{.webtag = &webtag};  // a test may answer the tags itself
    std::unique_ptr<RemoteControlServer> server;
    quint16 port = 0;
};

} // namespace

TEST_F(ServerTurns, AnotherAddressIsDrawnBeforeTheFloodersLinesDrain)
{
    HeldGraphs graphs;
    start(&graphs);
    // 127.0.0.2 and 127.0.0.3 ask for eight pictures each, at
    // once (graphs 2 and 3); then 127.0.0.4 asks for one (graph 4).
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    const auto asked = [&] { return server->picturesWaiting() + int(graphs.begun().size()); };
    for (int from : {2, 3}) {
        for (int i = 0; i < 8; ++i)
            clients.push_back(ask(from, pictureRequest(from)));
        waitFor([&] { return asked() == int(clients.size()); });
    }
    waitFor([&] { return graphs.begun().size() == 2; });
    clients.push_back(ask(4, pictureRequest(4)));
    waitFor([&] { return asked() == 17; });
    graphs.release.set_value();

    int answered = 0;
    for (auto& client : clients)
        answered += spanText(readUntil(*client, hasPage), QStringLiteral("ERRORDESCRIPTION")) == u"OK";
    EXPECT_EQ(answered, 17);
    const std::vector<int> order = graphs.begun();
    QStringList trace;
    for (int g : order)
        trace << QString::number(g);
    SCOPED_TRACE("pictures begun, by graph: " + trace.join(u' ').toStdString());
    ASSERT_EQ(order.size(), 17u);
    // One address never draws on both threads, and 127.0.0.4's picture is
    // begun while at least 12 of the other two's 16 still wait.
    EXPECT_NE(order.at(0), order.at(1));
    EXPECT_LE(std::find(order.begin(), order.end(), 4) - order.begin(), 4);
    server.reset();  // its threads are done with the graphs before the graphs go
}

TEST_F(ServerTurns, APictureWhoseClientHasGoneIsNotDrawn)
{
    HeldGraphs graphs;
    start(&graphs);
    // Both picture threads are held by 127.0.0.2 and 127.0.0.3.
    auto first = ask(2, pictureRequest(2));
    auto second = ask(3, pictureRequest(3));
    waitFor([&] { return graphs.begun().size() == 2; });
    // Twenty clients on four more addresses ask and hang up.
    std::vector<std::unique_ptr<QTcpSocket>> gone;
    for (int i = 0; i < 20; ++i)
        gone.push_back(ask(4 + i % 4, pictureRequest(9)));
    waitFor([&] { return server->picturesWaiting() == 20; });
    for (auto& client : gone)
        client->abort();
    waitFor([&] { return server->openSockets() == 2; });
    EXPECT_EQ(server->picturesWaiting(), 0);

    auto last = ask(8, pictureRequest(8));
    waitFor([&] { return server->picturesWaiting() == 1; });
    graphs.release.set_value();
    for (auto* client : {first.get(), second.get(), last.get()})
        EXPECT_EQ(spanText(readUntil(*client, hasPage), QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
    std::vector<int> drawn = graphs.begun();
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{2, 3, 8})) << "of 20 that hung up, drawn: " << int(drawn.size()) - 3;
    server.reset();  // its threads are done with the graphs before the graphs go
}

// A connection's time runs out (1 s here) with its request still in hand:
// waiting for the controller, for a picture behind others, or for a tag
// behind a busy store. Each is answered, on every address, and the
// connection then ends.
TEST_F(ServerTurns, ARequestStillInHandWhenItsTimeRunsOutIsAnswered)
{
    GuardedTcpServer::Limits limits;
    limits.requestMs = 1000;
    HeldGraphs graphs;
    BusyStoreTags tags;
    const struct
    {
        const char* name;
        RemoteController* controller;
        Gate* busy;  // holds the threads the requests wait for; none: nothing does
        QByteArray (*holding)(int n);  // a request that takes one of those threads
        QByteArray request;
        const char* status;
        const char* detail;
        int threads;  // how many threads `busy` holds
    } cases[] = {
        {"before the controller", nullptr, nullptr, nullptr, "GET /help HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 ",
         "<span id=\"ERROR\">-2</span>", 0},
        {"a picture behind others", &graphs, &graphs, pictureRequest, pictureRequest(5), "HTTP/1.1 503 ",
         "Retry-After: 1\r\n", RemoteControlServer::kPictureThreads},
        {"a tag behind a busy store", &graphs, &tags, tagRequest, tagRequest(5), "HTTP/1.1 503 ", "Retry-After: 1\r\n",
         RemoteControlServer::kQueryThreads},
    };
    processors.webtag = &tags;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.controller, limits);
        std::vector<std::unique_ptr<QTcpSocket>> held;
        if (c.busy) {
            // Every thread is taken, each by an address of its own, so the
            // requests asked next wait.
            for (int t = 0; t < c.threads; ++t)
                held.push_back(ask(9 + t, c.holding(t + 6)));
            waitFor([&] { return int(c.busy->begun().size()) == c.threads; });
        }
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int a = 2; a <= 5; ++a)
            clients.push_back(ask(a, c.request));
        int answered = 0;
        for (auto& client : clients) {
            const QByteArray answer = readUntil(
                *client, [](const QByteArray&) { return false; }, 5000);
            EXPECT_TRUE(answer.startsWith(c.status)) << answer.left(200).constData();
            EXPECT_TRUE(answer.contains(c.detail)) << answer.left(400).constData();
            EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n"));
            EXPECT_EQ(client->state(), QAbstractSocket::UnconnectedState);
            answered += answer.startsWith(c.status);
        }
        EXPECT_EQ(answered, 4) << "of 4 addresses";
        if (c.busy) {
            c.busy->release.set_value();
            EXPECT_EQ(int(c.busy->begun().size()), c.threads);  // the ones answered busy are not made
        } else {
            source.controller = &graphs;  // the controller comes: answered as usual
            const QByteArray page = exchange(port, "GET /help HTTP/1.1\r\nHost: x\r\n\r\n", 1, loopback(6));
            EXPECT_EQ(spanText(page, QStringLiteral("ERROR")), QStringLiteral("0"));
        }
        server.reset();
    }
}
