// The remote-control server with clients on several loopback addresses: the
// picture queue takes turns between addresses and drops the pictures of
// clients that have gone, and a request still in hand when its connection's
// time runs out is answered rather than cut off.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>

#include "platform/Paths.h"
#include "remote/DataProcessor.h"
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

// A controller whose graphs each end only on a permit from the test: one
// picture ends at a time, and its thread begins the next picture before any
// other thread can, so the order in which pictures are begun is the order in
// which the queue hands them out.
class OneAtATimeGraphs : public FakeRemoteController
{
public:
    std::optional<QByteArray> basicGraph(int selector) override
    {
        {
            QMutexLocker locker(&m_lock);
            m_begun.push_back(selector);
        }
        permits.tryAcquire(1, 20000);
        return smallPngPicture();
    }
    std::vector<int> begun()
    {
        QMutexLocker locker(&m_lock);
        return m_begun;
    }
    QSemaphore permits;

private:
    QMutex m_lock;
    std::vector<int> m_begun;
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

// Long work that waits for the test: series of more than 100 values and
// pictures of graph 2. Short work is answered at once.
class HeldLongWork : public FakeRemoteController, public Gate
{
public:
    HeldLongWork()
    {
        existingTypes = {1};
        readings = {RemoteChannelReading{1, 12.5}};
    }
    std::optional<std::vector<double>> channelSeries(int type, const std::vector<qint64>& indexes) override
    {
        if (indexes.size() > 100)
            enter(type);
        return FakeRemoteController::channelSeries(type, indexes);
    }
    std::optional<QByteArray> basicGraph(int selector) override
    {
        if (selector == 2)
            enter(selector);
        return smallPngPicture();
    }
};

// Web tags "T<n>$", numbered n, answered at once but for tag 1: it keeps its
// thread a while (past the queue's bound of slow work).
class SlowFirstTag : public RemoteQueryProcessor
{
public:
    OptionalText processQuery(RemoteController&, const QString& command, const OptionalText&, const OptionalText&,
                              const OptionalText&, int& error) override
    {
        const int n = command.mid(1).chopped(1).toInt();
        {
            QMutexLocker locker(&m_lock);
            m_begun.push_back(n);
        }
        QElapsedTimer held;
        held.start();
        while (n == 1 && held.elapsed() < PictureQueue::kSlowMs + 50)
            QThread::msleep(10);
        error = 0;
        return QStringLiteral("12.5");
    }
    bool begun(int n)
    {
        QMutexLocker locker(&m_lock);
        return std::find(m_begun.begin(), m_begun.end(), n) != m_begun.end();
    }

private:
    QMutex m_lock;
    std::vector<int> m_begun;
};

// Web tags "T<n>$", numbered n, answered at once but for tag 1: it waits
// until the test lets it go.
class HeldFirstTag : public RemoteQueryProcessor, public Gate
{
public:
    OptionalText processQuery(RemoteController&, const QString& command, const OptionalText&, const OptionalText&,
                              const OptionalText&, int& error) override
    {
        const int n = command.mid(1).chopped(1).toInt();
        if (n == 1)
            enter(n);
        error = 0;
        return QStringLiteral("12.5");
    }
};

QByteArray get(const char* target)
{
    return QByteArray("GET ") + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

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

    // Ten-year series from addresses 2, 3 ..., held by `controller` on all
    // the threads long work may have.
    std::vector<std::unique_ptr<QTcpSocket>> holdLongWork(HeldLongWork& controller)
    {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        const int held = RemoteControlServer::kQueryThreads - 1;
        for (int from = 2; from < 2 + held; ++from)
            clients.push_back(ask(from, get("/data/getData/1/5000000/500")));
        waitFor([&] { return int(controller.begun().size()) == held; });
        return clients;
    }

    Source source;
    RecordingProcessor webtag;
    // A test may answer the tags itself.
    RemoteProcessors processors{.webtag = &webtag, .data = &DataProcessor::sharedInstance()};
    std::unique_ptr<RemoteControlServer> server;
    quint16 port = 0;
};

} // namespace

TEST_F(ServerTurns, AnotherAddressIsDrawnBeforeTheFloodersLinesDrain)
{
    OneAtATimeGraphs graphs;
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
    // One picture ends at a time until 127.0.0.4's is begun, then all do.
    for (std::vector<int> begun = graphs.begun();
         std::find(begun.begin(), begun.end(), 4) == begun.end() && begun.size() < 17; begun = graphs.begun()) {
        graphs.permits.release();
        waitFor([&] { return graphs.begun().size() > begun.size(); });
    }
    graphs.permits.release(17);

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

// Eight addresses ask ten-year series, two connections each, and two
// addresses ask big pictures, three connections each; all of that is held.
// Another address's tag, channel value, short series and small picture are
// each answered while the long work is still held.
TEST_F(ServerTurns, ShortWorkIsAnsweredWhileLongWorkHoldsItsThreads)
{
    HeldLongWork controller;
    start(&controller);
    std::vector<std::unique_ptr<QTcpSocket>> longClients;
    for (int from = 2; from <= 9; ++from)
        for (int i = 0; i < 2; ++i)
            longClients.push_back(ask(from, get("/data/getData/1/5000000/500")));
    for (int from = 10; from <= 11; ++from)
        for (int i = 0; i < 3; ++i)
            longClients.push_back(ask(from, get("/image/getBasicGraph/2/2048/2048")));
    // The long work has every thread it may have, and the rest waits.
    const int held = RemoteControlServer::kQueryThreads - 1 + RemoteControlServer::kPictureThreads - 1;
    waitFor([&] {
        return int(controller.begun().size()) == held
               && server->queriesWaiting() + server->picturesWaiting() == int(longClients.size()) - held;
    });

    const struct
    {
        const char* target;
        const char* result;
    } shortWork[] = {
        {"/webtag/CT$", ""},
        {"/data/getChannelValue/0", "<real>"},
        {"/data/getData/1/60/1", "<real>59</real>"},
        {"/image/getBasicGraph/4/100/80", "<string>"},
    };
    for (const auto& work : shortWork) {
        SCOPED_TRACE(work.target);
        auto client = ask(12, get(work.target));
        const QByteArray page = readUntil(*client, hasPage, 20000);
        EXPECT_TRUE(page.startsWith("HTTP/1.1 200 ")) << page.left(200).constData();
        EXPECT_EQ(spanText(page, QStringLiteral("ERROR")), QStringLiteral("0"));
        EXPECT_TRUE(page.contains(work.result)) << page.right(400).constData();
    }
    EXPECT_EQ(int(controller.begun().size()), held);  // the long work is still held
    controller.release.set_value();
    for (auto& client : longClients)
        client->abort();
    server.reset();  // its threads are done with the controller before it goes
}

// A graph that exists but whose picture was not made in time (the main
// thread was busy) is answered busy, to be asked again; a graph that does
// not exist is "not found". Basic graphs, custom graphs and custom text
// windows alike.
TEST_F(ServerTurns, AGraphNotDrawnInTimeIsBusyNotMissing)
{
    struct LateGraphs : FakeRemoteController
    {
        bool basicGraphExists(int selector) override { return selector == 4; }
        RemotePicture customGraphPicture(qint64 uid, int, int) override { return {std::nullopt, uid == 1700000000}; }
        RemotePicture customTextWindowPicture(qint64 uid, int, int) override
        {
            return {std::nullopt, uid == 1700000002};
        }
    } controller;  // basicGraph() gives nothing
    start(&controller);
    const struct
    {
        const char* late;
        const char* missing;
        const char* notFound;
    } rows[] = {{"/image/getBasicGraph/4", "/image/getBasicGraph/77", "-8"},
                {"/image/getCustomGraph/1700000000", "/image/getCustomGraph/1700000001", "-5"},
                {"/image/getCustomTextWindow/1700000002", "/image/getCustomTextWindow/1700000001", "-5"}};
    for (const auto& row : rows)
        for (const char* size : {"", "/100/80"}) {
            SCOPED_TRACE((QByteArray(row.late) + size).constData());
            auto client = ask(2, get(QByteArray(row.late) + size));
            const QByteArray late = readUntil(*client, [](const QByteArray& d) { return d.contains("\r\n\r\n"); });
            EXPECT_TRUE(late.startsWith("HTTP/1.1 503 ")) << late.left(200).constData();
            EXPECT_TRUE(late.contains("\r\nRetry-After: 1\r\n"));
            const QByteArray missing = exchange(port, get(QByteArray(row.missing) + size));
            EXPECT_TRUE(missing.startsWith("HTTP/1.1 200 "));
            EXPECT_EQ(spanText(missing, QStringLiteral("ERROR")), QString::fromLatin1(row.notFound));
        }
    server.reset();
}

// Long work holds all the threads it may have. An address's tag that looks
// short but keeps its thread past the bound of slow work makes that
// address's next tag, asked meanwhile, wait for long work's share, while
// another address's tag is answered. Once the slow address has been quiet a
// while, its tags are short again.
TEST_F(ServerTurns, AnAddressWhoseWorkProvesSlowWaitsForLongWorksShare)
{
    HeldLongWork controller;
    SlowFirstTag tags;
    processors.webtag = &tags;
    start(&controller);
    const std::vector<std::unique_ptr<QTcpSocket>> longClients = holdLongWork(controller);
    const int held = int(longClients.size());

    auto slow = ask(9, tagRequest(1));
    waitFor([&] { return tags.begun(1); });
    auto next = ask(9, tagRequest(2));  // waits: every thread is busy
    waitFor([&] { return server->queriesWaiting() == 1; });
    const QByteArray slowAnswer = readUntil(*slow, hasPage, 20000);
    EXPECT_EQ(spanText(slowAnswer, QStringLiteral("ERROR")), QStringLiteral("0"));
    const QByteArray other = readUntil(*ask(10, tagRequest(3)), hasPage, 20000);
    EXPECT_EQ(spanText(other, QStringLiteral("ERROR")), QStringLiteral("0"));
    EXPECT_FALSE(tags.begun(2)) << "the slow address's next tag went on the thread kept for short work";
    EXPECT_EQ(server->queriesWaiting(), 1);

    // 127.0.0.9 hangs up and stays quiet: its next tag is short work again.
    next->abort();
    waitFor([&] { return server->queriesWaiting() == 0; });
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < PictureQueue::kQuietMs + 100)
        QThread::msleep(20);
    const QByteArray again = readUntil(*ask(9, tagRequest(4)), hasPage, 10000);
    EXPECT_EQ(spanText(again, QStringLiteral("ERROR")), QStringLiteral("0"));
    EXPECT_EQ(int(controller.begun().size()), held);  // the long work is still held
    controller.release.set_value();
    server.reset();  // its threads are done with the controller before it goes
}

// One address alone asks two big pictures (made at once by the controller
// but for the first, which waits for the test); only one is made at a time
// (long work's share). Its connections' time runs out while the first is
// made and the second waits behind it: neither is refused, and both are
// answered once the first moves on. When another address waits too, the
// second is refused as usual; a picture held past the bound of those times
// is refused all the same.
TEST_F(ServerTurns, ALoneAddresssPicturesAreNotRefusedWhileItsOwnWorkIsDrawn)
{
    struct HeldFirstGraph : FakeRemoteController, Gate
    {
        RemotePicture customGraphPicture(qint64 uid, int, int) override
        {
            if (uid == 1)
                enter(1);
            return {smallPngPicture(), false};
        }
    };
    GuardedTcpServer::Limits limits;
    limits.requestMs = 500;
    const QByteArray drawn = "HTTP/1.1 200 ", refused = "HTTP/1.1 503 ";
    const struct
    {
        const char* name;
        int heldFor;  // times of a connection before the first picture ends; 0: until refused
        bool otherWaits;  // another address asks a big picture too
        QByteArray first, second;
    } cases[] = {
        {"answered after two times", 2, false, drawn, drawn},
        {"another address waits too", 2, true, drawn, refused},
        {"held past the bound", 0, false, refused, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldFirstGraph controller;
        start(&controller, limits);
        auto first = ask(2, get("/image/getCustomGraph/1/2048/2048"));
        waitFor([&] { return controller.begun().size() == 1; });
        auto second = ask(2, get("/image/getCustomGraph/2/2048/2048"));
        auto other = c.otherWaits ? ask(3, get("/image/getCustomGraph/3/2048/2048")) : nullptr;
        waitFor([&] { return server->picturesWaiting() == 1 + c.otherWaits; });
        if (c.heldFor > 0) {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < c.heldFor * limits.requestMs + 100)
                QThread::msleep(20);
            controller.release.set_value();
        }
        for (const auto& [client, status] : {std::pair(first.get(), c.first), std::pair(second.get(), c.second)}) {
            // A refusal ends the connection.
            const QByteArray answer = readUntil(*client, hasPage, 10000);
            EXPECT_TRUE(answer.startsWith(status)) << answer.left(200).constData();
            EXPECT_TRUE(answer.contains(status == drawn ? "<string>" : "Retry-After: 1\r\n"))
                << answer.left(400).constData();
        }
        if (c.heldFor == 0)
            controller.release.set_value();
        server.reset();
    }
}

// Long work holds all the threads it may have, and a new address's tag that
// looks short keeps the last thread (held by the test until the end).
// Another address's tag is answered all the same, once the held tag has kept
// its thread past the bound of slow work; the held tag's address's next tag
// waits for long work's share.
TEST_F(ServerTurns, ShortWorkDoesNotWaitBehindWorkThatProvedSlowOnceBegun)
{
    HeldLongWork controller;
    HeldFirstTag tags;
    processors.webtag = &tags;
    start(&controller);
    const std::vector<std::unique_ptr<QTcpSocket>> longClients = holdLongWork(controller);
    auto slow = ask(9, tagRequest(1));
    waitFor([&] { return tags.begun() == std::vector<int>{1}; });

    auto other = ask(10, tagRequest(2));
    const QByteArray answer = readUntil(*other, hasPage, 20000);
    EXPECT_EQ(spanText(answer, QStringLiteral("ERROR")), QStringLiteral("0"));
    auto next = ask(9, tagRequest(3));
    waitFor([&] { return server->queriesWaiting() == 1; });
    EXPECT_EQ(tags.begun(), std::vector<int>{1});  // the held tag is still held

    tags.release.set_value();
    controller.release.set_value();
    const QByteArray nextAnswer = readUntil(*next, hasPage, 20000);
    EXPECT_EQ(spanText(nextAnswer, QStringLiteral("ERROR")), QStringLiteral("0"));
    server.reset();  // its threads are done with the controller before it goes
}
