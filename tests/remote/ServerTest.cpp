// The remote-control server over real sockets on 127.0.0.1: methods, pipelined
// requests, and the bounds on what a connection may hold.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <atomic>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "remote/DataProcessor.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/ImageProcessor.h"
#include "remote/RemoteControlServer.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"

namespace {

// The sanitizers keep freed memory in quarantine: there the memory a test
// sees is the server's own count of buffered bytes, not the process's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// The thread sanitizer also keeps shadow memory for what every thread
// touches, so the process grows by more than the server holds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kShadowed = true;
#else
constexpr bool kShadowed = false;
#endif

// Reads the second field of statm, the resident size in pages, and turns it into bytes: "5000 1200
// ..." with pages of 4096 bytes gives 4,915,200. It is 0 when the file cannot be opened or has too
// few fields, so callers compare two readings rather than use one alone.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A controller whose pictures wait until the test lets them go, and that
// counts requests from any thread.
class HeldController : public FakeRemoteController
{
public:
    // A real picture, so that once the wait is over the answer can be made as usual and carries
    // OK.
    HeldController() { graphPicture = smallPngPicture(); }
    void logRCPRequest() override { ++counted; }
    std::optional<QByteArray> basicGraph(int) override
    {
        // Counted before the wait, so a count above 0 tells the test that a thread is already
        // inside this call and held there.
        ++picturesAsked;
        // The wait ends after 20 s even if nothing is released, so a test that fails early does
        // not leave the server's threads stuck. Once the promise is set this returns at once, for
        // later calls too; tests that only want the counter set it before they start the server.
        held.wait_for(std::chrono::seconds(20));
        return graphPicture;
    }
    // Must stay declared before held, whose initialiser takes its future from it. It can be set
    // only once per controller.
    std::promise<void> release;
    // Shared, because several threads may wait on the one release at the same time.
    std::shared_future<void> held = release.get_future().share();
    std::atomic<int> picturesAsked{0};
    std::atomic<int> counted{0};
};

// A client socket that sends from `from` and takes in little, so that what a
// server sends it waits in the server.
int smallWindowSocket(quint16 port, const char* from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connect, because the receive window's scaling is agreed during the handshake. A
    // small window fills quickly, and the sender then has to keep the rest.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // The port stays 0, so the kernel picks a free one while the source address is fixed. That
    // lets one process appear to the server as several clients.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the descriptor is closed here and -1 returned; otherwise the caller owns the
    // descriptor and has to close it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs one server per test on a free loopback port, with a fake controller and a recording tag
// processor behind it. start() fills in the processors and the controller and then calls
// startWith(); a test that wants the server to run without a controller calls startWith() alone.
// The controller is held by pointer, so one that a test passes in has to outlive the server's use
// of it.
class RcpServer : public ::testing::Test
{
protected:
    void start(const GuardedTcpServer::Limits& limits = {}, RemoteController* answering = nullptr)
    {
        processors.webtag = &webtag;
        processors.discovery = &DiscoveryProcessor::sharedInstance();
        processors.data = &DataProcessor::sharedInstance();
        processors.image = &ImageProcessor::sharedInstance();
        // Set before the server starts, so the first request already finds a controller.
        source.controller = answering ? answering : &controller;
        startWith(limits);
    }
    void startWith(const GuardedTcpServer::Limits& limits = {})
    {
        server = std::make_unique<RemoteControlServer>(source, Paths::resource(QStringLiteral("Web")), processors,
                                                       limits);
        QString error;
        // Port 0 asks for any free port, read back below, so test runs side by side do not
        // collide. An ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0, &error, false)) << error.toStdString();
        port = server->port();
    }

    // The controller the server finds, counting every ask.
    struct Source : RemoteControllerSource
    {
        // Atomic because a test may set it while the server, on another thread, is asking for it.
        std::atomic<RemoteController*> controller{nullptr};
        // Mutable because the const remoteController() counts its calls here. A test can thus tell
        // that the server has looked for a controller, even when it got null.
        mutable std::atomic<int> asked{0};
        RemoteController* remoteController() const override
        {
            ++asked;
            return controller.load();
        }
    };
    FakeRemoteController controller;
    Source source;
    RecordingProcessor webtag;
    RemoteProcessors processors;
    // Declared after the source, the processors and the default controller, so it is destroyed
    // before them and its threads never see them gone.
    std::unique_ptr<RemoteControlServer> server;
    quint16 port = 0;
};

} // namespace

TEST_F(RcpServer, AnswersGetAndHeadAndRefusesOtherMethods)
{
    start();
    QNetworkAccessManager manager;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/help").arg(port));
    // Waiting on the spy runs the event loop, which the network manager needs to make progress.
    // The reply is only marked for deletion here, so whatever is needed from it has to be read
    // before the next wait runs the loop again.
    auto wait = [](QNetworkReply* reply) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(5000));
        reply->deleteLater();
        return reply;
    };
    QNetworkReply* get = wait(manager.get(QNetworkRequest(url)));
    EXPECT_EQ(get->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Copied out now, as the size of this page is compared with the HEAD answer below.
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
    // The condition is never true, so reading does not stop at the end of the headers and a body
    // sent after them would be caught too.
    const QByteArray head = readUntil(socket, [](const QByteArray&) { return false; }, 700);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.constData();
    // HEAD has to announce the length of the body that GET sends for the same target, although it
    // sends none itself.
    EXPECT_TRUE(head.contains(QByteArray("Content-Length: ") + QByteArray::number(page.size()))) << head.constData();
    EXPECT_TRUE(head.endsWith("\r\n\r\n")) << head.constData();
}

TEST_F(RcpServer, AnswersPipelinedRequestsInOrder)
{
    start();
    // The three requests go out in one piece, and each has an answer with a text of its own: the
    // help page, an unknown domain, and a channel type that is not found. The positions of these
    // texts then show the order of the answers.
    const QByteArray replies = exchange(port,
                                        "GET /help HTTP/1.1\r\nHost: x\r\n\r\n"
                                        "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"
                                        "GET /discovery/getChannelOfType/999 HTTP/1.1\r\nHost: x\r\n\r\n",
                                        3);
    // indexOf gives -1 for a text that is missing. The first is checked to be at 0 or later and
    // each next one to lie beyond the one before, so the chain proves both presence and order.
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
    // %24 is the percent-encoded dollar sign; the processor must be given the decoded name.
    exchange(port, "GET /webtag/TEMP%24 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(webtag.asked().command, QStringLiteral("TEMP$"));
    // The target is sent with raw angle brackets. The error page may name the domain, but must not
    // repeat it as markup.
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
    // Started only once the answer has been read, so the time measured is idle time and not the
    // time taken to answer.
    idle.start();
    // Longer than the idle limit, so it is the server's close that ends the read and not this
    // timeout.
    readUntil(socket, [](const QByteArray&) { return false; }, 15000);
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    // Half a second of slack below ten seconds, since the server's count may begin a little before
    // the client has read the answer; the upper bound leaves room for a loaded machine.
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
    // A client's connect succeeds as soon as the kernel has queued the connection, which can be
    // before the server accepts it. Without this wait the next socket might not be the 33rd the
    // server counts.
    while (server->openSockets() < 32 && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(server->openSockets(), 32);

    QTcpSocket refused;
    // The connection itself still succeeds, as the kernel completes it; the refusal shows only
    // afterwards, as a close without a single byte of answer.
    ASSERT_TRUE(connectFrom(refused, port));
    refused.write("GET /help HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray nothing = readUntil(refused, [](const QByteArray&) { return false; }, 3000);
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_EQ(refused.state(), QAbstractSocket::UnconnectedState);

    // The bound is per address: a second address gets its page while the first still holds all its
    // 32 places.
    const QByteArray other = exchange(port, "GET /help HTTP/1.1\r\nHost: x\r\n\r\n", 1, QHostAddress("127.0.0.2"));
    EXPECT_EQ(spanText(other, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
}

TEST_F(RcpServer, AHugeHeaderOrBodyDoesNotGrowTheProcess)
{
    GuardedTcpServer::Limits limits;
    limits.requestMs = 2000;  // the bound on memory is the buffer's; a shorter wait keeps the test short
    start(limits);
    // One request has a header line that never ends, the other announces a body of 209,715,200
    // bytes, which is 200 MiB. Both are followed by up to 200 chunks of 1 MiB.
    const QByteArray starts[] = {"GET /help HTTP/1.1\r\nHost: x\r\nX-Big: ",
                                 "GET /help HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n"};
    for (const QByteArray& start : starts) {
        SCOPED_TRACE(start.left(40).constData());
        const qint64 before = residentBytes();
        std::atomic<bool> finished{false};
        std::atomic<qint64> sent{0};
        // Sends on a thread of its own, because a blocking send stalls when the server stops
        // reading; meanwhile this thread samples the memory.
        std::thread sender([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                ::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL);
                // This chunk lies in the same process as the server, so its 1 MiB counts towards
                // the growth allowed below.
                const QByteArray chunk(1 << 20, 'a');
                for (int i = 0; i < 200; ++i) {
                    // Fails once the server has closed the connection. MSG_NOSIGNAL turns that
                    // into an error return, where a SIGPIPE would end the whole test program.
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
        if (!kShadowed) {
            EXPECT_LT(peak - before, 5 * 1024 * 1024) << "sent " << sent;
        }
        // 200 << 20 is 209,715,200, exactly what all the chunks add up to, so a smaller sum means
        // that at least one send was cut short or failed.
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
    // dup returns the lowest free descriptor. With 0 to 11 open it gives 12, and a limit of 12
    // then allows only the numbers already in use. It is closed at once because only its number is
    // needed.
    const int lowest = ::dup(0);
    ::close(lowest);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit none = old;
    none.rlim_cur = rlim_t(lowest);  // no free handle below the limit: the server's accept fails
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // Needs no new handle in this process: the client socket exists already, and the kernel
    // completes the handshake into the listening queue without the server's accept.
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Time for the server to try the accept and fail while the limit is still in force.
    QThread::msleep(300);
    ::setrlimit(RLIMIT_NOFILE, &old);
    // Checked only after the old limit is back, so that a failure here does not leave the later
    // tests without file handles.
    ASSERT_TRUE(connected);

    const char request[] = "GET /help HTTP/1.1\r\nHost: x\r\n\r\n";
    ::send(client, request, sizeof request - 1, MSG_NOSIGNAL);
    // Bounds the recv below, which would otherwise block for good if no answer came.
    timeval wait{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Zeroed, and filled to at most one byte less than its size, so it ends in a zero and can be
    // read as a string even when nothing was received.
    char reply[64] = {};
    QElapsedTimer answered;
    answered.start();
    const ssize_t n = ::recv(client, reply, sizeof reply - 1, 0);
    ::close(client);
    EXPECT_GT(n, 0);
    EXPECT_TRUE(QByteArray(reply).startsWith("HTTP/1.1 200"));
    EXPECT_LT(answered.elapsed(), 2000);
}

TEST_F(RcpServer, ANewClientIsServedWhileEveryPlaceIsHeldByKeptAliveConnections)
{
    start();
    // Eight addresses with 32 keep-alive connections each hold all 256
    // places and keep refreshing them.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int a = 1; a <= 8; ++a)
        for (int i = 0; i < 32; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            ASSERT_TRUE(connectFrom(*held.back(), port, QHostAddress(QStringLiteral("127.0.0.%1").arg(a))));
        }
    // Writes to every connection before reading from any, so all of them have a request under way
    // together. Returns how many got a whole page; each true adds 1.
    auto refresh = [&] {
        for (auto& socket : held)
            socket->write("GET /help HTTP/1.1\r\nHost: x\r\n\r\n");
        int answered = 0;
        for (auto& socket : held)
            answered += readUntil(*socket, [](const QByteArray& d) { return d.contains("</html>"); }).contains("</html>");
        return answered;
    };
    ASSERT_EQ(refresh(), 256);
    ASSERT_EQ(server->openSockets(), 256);
    // One more round that is not read, so the held connections have fresh requests in hand at the
    // moment the newcomer arrives.
    for (auto& socket : held)
        socket->write("GET /help HTTP/1.1\r\nHost: x\r\n\r\n");

    // A ninth address, so the bound of 32 per address does not come into play; only the total of
    // 256 stands in its way.
    const QByteArray page = exchange(port, "GET /help HTTP/1.1\r\nHost: x\r\n\r\n", 1, QHostAddress("127.0.0.9"));
    EXPECT_EQ(spanText(page, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
    // The newcomer's page must not have been bought by going over the total.
    EXPECT_LE(server->openSockets(), 256);
}

TEST_F(RcpServer, AnotherAddressIsAnsweredWhileOneFloodsItWithConnections)
{
    start();
    // The server closes all but 32 of the flood's connections; each is opened again at once.
    ConnectionFlood flood(port);
    QDeadlineTimer underWay(10000);
    // Far more than the 32 connections one address may hold, so by now the flood is in its cycle
    // of being closed and opening again.
    while (flood.opened < 2000 && !underWay.hasExpired())
        QThread::msleep(10);
    EXPECT_GE(flood.opened, 2000);

    // Asked three times, as a single answer could be a lucky moment in the flood.
    for (int i = 0; i < 3; ++i) {
        const QByteArray page = exchange(port, "GET /help HTTP/1.1\r\nHost: x\r\n\r\n", 1, QHostAddress("127.0.0.2"));
        EXPECT_EQ(spanText(page, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK")) << i;
    }
}

TEST_F(RcpServer, ATagIsAnsweredWhileFourClientsAskForTheLargestPicture)
{
    HeldController pictures;
    start({}, &pictures);
    // The one argument fills both %1 places, so width and height are each the largest side the
    // image processor takes.
    const QByteArray ask = QStringLiteral("GET /image/getBasicGraph/4/%1/%1 HTTP/1.1\r\nHost: x\r\n\r\n")
                               .arg(ImageProcessor::kMaxSide)
                               .toLatin1();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int a = 2; a <= 5; ++a) {
        clients.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(connectFrom(*clients.back(), port, QHostAddress(QStringLiteral("127.0.0.%1").arg(a))));
        clients.back()->write(ask);
        // Sent out now, because the loop below sleeps instead of running an event loop.
        clients.back()->flush();
    }
    QDeadlineTimer started(5000);
    while (pictures.picturesAsked == 0 && !started.hasExpired())
        QThread::msleep(5);
    ASSERT_GT(pictures.picturesAsked, 0);

    // The pictures are still being made: the tag comes first.
    const QByteArray tag = exchange(port, "GET /webtag/D$ HTTP/1.1\r\nHost: x\r\n\r\n", 1, QHostAddress("127.0.0.6"));
    EXPECT_EQ(spanText(tag, QStringLiteral("RESULT")), QStringLiteral("fine"));
    // Only now may the pictures be finished; the tag above was answered while they were held.
    pictures.release.set_value();
    for (auto& client : clients) {
        const QByteArray page = readUntil(*client, [](const QByteArray& d) { return d.contains("</html>"); }, 30000);
        EXPECT_EQ(spanText(page, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
    }
    server.reset();  // its threads are done with the controller before the controller goes
}

TEST_F(RcpServer, ClientsThatPipelineAndNeverReadHoldBoundedMemoryThatReturns)
{
    HeldController counting;
    // Released beforehand: this controller is used for its request counter and holds nothing back.
    counting.release.set_value();
    counting.existingTypes = {1};
    GuardedTcpServer::Limits limits;
    limits.requestMs = 3000;  // the idle limit, shorter to keep the test short
    start(limits, &counting);
    const qint64 before = residentBytes();
    // Each answer is about 330 KB; each client asks for 100 of them.
    QByteArray requests;
    for (int i = 0; i < 100; ++i)
        requests += "GET /data/getData/1/10000/1 HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<int> clients;
    for (int a = 1; a <= 8; ++a) {
        // Each client has an address of its own and a small receive buffer, so nearly all of its
        // answers have to wait on the server's side.
        const int fd = smallWindowSocket(port, QStringLiteral("127.0.0.%1").arg(a).toLatin1().constData());
        ASSERT_GE(fd, 0);
        ::send(fd, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        clients.push_back(fd);
    }
    // Until the server stops answering (or has answered everything).
    qint64 peakBuffered = 0, peakResident = before;
    // Differs from any real count, so the first pass already starts the quiet second afresh.
    int answered = -1;
    QDeadlineTimer quiet(1000);
    QDeadlineTimer limit(60000);
    while (!quiet.hasExpired() && !limit.hasExpired() && counting.counted < 800) {
        peakBuffered = qMax(peakBuffered, server->bufferedBytes());
        peakResident = qMax(peakResident, residentBytes());
        // Each new request counted restarts the one-second timer. The loop thus ends when the
        // server has taken up nothing for a whole second, when all 800 requests are counted, or
        // after 60 s at the latest.
        if (counting.counted != answered) {
            answered = counting.counted;
            quiet.setRemainingTime(1000);
        }
        QThread::msleep(20);
    }
    // 8 clients with 100 requests each make 800. Fewer show that the server stops taking up
    // requests when the answers are not read; all of them at about 330 KB would come to some 264
    // MB.
    EXPECT_LT(counting.counted, 800);
    // 16,777,216 bytes for the eight clients together, 2 MiB each.
    EXPECT_LT(peakBuffered, 8 * 2 * 1024 * 1024);  // each: 1 MB and the answer over it
    if (!kSanitized) {
        EXPECT_LT(peakResident - before, 50 * 1024 * 1024);
    }

    // Still not reading, they are closed after the idle limit; what they
    // held is given back.
    QDeadlineTimer closed(15000);
    // The clients' descriptors are still open here and are closed only at the end of the test, so
    // the count can reach 0 only if the server itself closes the connections.
    while (server->openSockets() > 0 && !closed.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(server->openSockets(), 0);
    EXPECT_EQ(server->bufferedBytes(), 0);
    if (!kSanitized) {
        EXPECT_LT(residentBytes() - before, 50 * 1024 * 1024);
    }
    for (int fd : clients)
        ::close(fd);
}

TEST_F(RcpServer, AnswersLargerThanTheNetworkTakesAtOnceArriveWholeAndInOrder)
{
    HeldController counting;
    // Nothing is to be held back; only the count of requests is used.
    counting.release.set_value();
    counting.existingTypes = {1};
    start({}, &counting);
    // Thirty answers of about 190 KB each to a client that reads nothing at
    // first: more than the network holds, so the rest waits in the server.
    const int fd = smallWindowSocket(port, "127.0.0.1");
    ASSERT_GE(fd, 0);
    const QByteArray requests = QByteArray("GET /data/getData/1/10000/1 HTTP/1.1\r\nHost: x\r\n\r\n").repeated(30);
    ::send(fd, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL);
    QDeadlineTimer asked(10000);
    while (counting.counted < 1 && !asked.hasExpired())
        QThread::msleep(10);
    // Gives the answers time to fill the network's buffers and pile up in the server before the
    // first byte is read.
    QThread::msleep(200);

    QByteArray received;
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char chunk[65536];
    // Ends with the thirtieth page, or when recv fails, times out after 5 s or finds the
    // connection closed; the checks below then show what is missing.
    while (received.count("</html>") < 30) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        received.append(chunk, n);
    }
    ::close(fd);
    // Each answer is its headers, then exactly as many bytes as they say.
    qsizetype at = 0;
    // Follows the answers by their own lengths. If the first one's headers end at 120 and announce
    // 190,000 bytes, its body starts at 124 and the next answer must start at 190,124. A byte
    // lost, doubled or mixed in from another answer breaks the status line check there.
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(received.mid(at).startsWith("HTTP/1.1 200")) << received.mid(at, 40).constData();
        const qsizetype end = received.indexOf("\r\n\r\n", at);
        ASSERT_GT(end, at);
        const QByteArray headers = received.mid(at, end - at);
        const qsizetype field = headers.indexOf("Content-Length: ");
        ASSERT_GE(field, 0);
        // 16 is the length of "Content-Length: "; the value ends at the carriage return, or at the
        // end of the headers if it is the last field.
        const qsizetype length = headers.mid(field + 16).split('\r').first().toLongLong();
        const QByteArray body = received.mid(end + 4, length);
        // Keeps the test meaningful: small answers might fit into the network's buffers and never
        // wait in the server.
        EXPECT_GT(length, 100000);
        EXPECT_EQ(body.size(), length);
        EXPECT_EQ(body.count("</html>"), 1);
        EXPECT_EQ(spanText(body, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
        at = end + 4 + length;
    }
    // Nothing may follow the last answer.
    EXPECT_EQ(at, received.size());
    server.reset();  // its threads are done with the controller before the controller goes
}

TEST_F(RcpServer, ClosesAfterTheAnswerWhenAskedToAndRefusesBadRequestsTheSameWay)
{
    start();
    // Exactly 31 bytes long, the length the malformed headers below name. A reader that accepted
    // such a header would swallow this request as a body, while one that skipped the header would
    // answer it as a second request.
    const QByteArray kHidden = "GET /help HTTP/1.1\r\nHost: x\r\n\r\n";
    const struct
    {
        const char* name;
        QByteArray request;
        const char* status;
    } cases[] = {
        {"Connection: close", "GET /help HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 "},
        {"HTTP/1.0", "GET /help HTTP/1.0\r\n\r\n", "HTTP/1.1 200 "},
        {"oversized header", "GET /help HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
        {"unknown version", "GET /help HTTP/2.0\r\n\r\n", "HTTP/1.1 505 "},
        {"conflicting lengths", "GET /help HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         "HTTP/1.1 400 "},
        // A header this server cannot read, with a request behind it that a
        // reader of the length would take as the body: never answered.
        {"space in a header name", "GET /help HTTP/1.1\r\nHost: x\r\nContent Length: 31\r\n\r\n" + kHidden,
         "HTTP/1.1 400 "},
        {"space before the colon", "GET /help HTTP/1.1\r\nContent-Length : 31\r\n\r\n" + kHidden, "HTTP/1.1 400 "},
        {"tab in the target", "GET /help\t/x HTTP/1.1\r\nHost: x\r\n\r\n" + kHidden, "HTTP/1.1 400 "},
        // Folded header lines: a length on a continuation line, and a
        // length's value folded onto the next line.
        {"header folded with a space", "GET /help HTTP/1.1\r\nX: y\r\n Content-Length: 31\r\n\r\n" + kHidden,
         "HTTP/1.1 400 "},
        {"header folded with a tab", "GET /help HTTP/1.1\r\nContent-Length:\r\n\t31\r\n\r\n" + kHidden,
         "HTTP/1.1 400 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        ASSERT_TRUE(connectFrom(socket, port, QHostAddress("127.0.0.3")));
        socket.write(c.request);
        // Read to the end of stream, which comes well before the 10 s idle limit.
        const QByteArray answer = readUntil(socket, [](const QByteArray&) { return false; }, 5000);
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.left(200).constData();
        // One status line only: a second would mean that the request hidden behind the bad one was
        // answered.
        EXPECT_EQ(answer.count("HTTP/1.1 "), 1) << answer.left(400).constData();
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << answer.left(200).constData();
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
        // For the pages answered normally, closing must not cut off the end of the body.
        if (QByteArray(c.status).contains(" 200 ")) {
            EXPECT_TRUE(answer.endsWith("</html>\n") || answer.endsWith("</html>")) << answer.right(50).constData();
        }
    }
}

TEST_F(RcpServer, RequestsBeforeTheControllerWaitForItInsteadOfFailing)
{
    // start() is not used here, as it would set a controller; the source keeps its null until
    // further down.
    processors.webtag = &webtag;
    startWith();
    QTcpSocket socket;
    ASSERT_TRUE(connectFrom(socket, port));
    socket.write("GET /help HTTP/1.1\r\nHost: x\r\n\r\n");
    socket.flush();
    QDeadlineTimer deadline(5000);
    // Once the source has been asked, the server has met the request and found no controller.
    // Setting one earlier would test only the ordinary case.
    while (source.asked == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_GT(source.asked, 0);
    // Nothing more is sent on the socket, so the page read below can only be the answer to the
    // request that was already waiting.
    source.controller = &controller;
    const QByteArray page = readUntil(socket, [](const QByteArray& d) { return d.contains("</html>"); });
    EXPECT_EQ(spanText(page, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK")) << page.constData();
}
