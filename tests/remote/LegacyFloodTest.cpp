// The legacy data-sharing server under a flood of connections from one
// loopback address, while another address asks for its record.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "remote/BonjourSharingController.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"

namespace {

// Eight threads keep 120 connections each coming from 127.0.0.1 to `port`:
// each one that the server answers or closes is closed and opened again at
// once, so that new connections wait to be accepted for as long as it goes.
class Flood
{
public:
    explicit Flood(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int t = 0; t < 8; ++t)
            m_threads.emplace_back([this, address] {
                auto open = [&] {
                    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                    ++opened;
                    return pollfd{fd, POLLIN, 0};
                };
                std::vector<pollfd> sockets;
                for (int i = 0; i < 120; ++i)
                    sockets.push_back(open());
                while (m_going) {
                    if (::poll(sockets.data(), sockets.size(), 100) <= 0)
                        continue;
                    for (pollfd& socket : sockets)
                        if (socket.revents != 0) {
                            ::close(socket.fd);
                            socket = open();
                        }
                }
                for (const pollfd& socket : sockets)
                    ::close(socket.fd);
            });
    }
    ~Flood()
    {
        m_going = false;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    std::atomic<int> opened{0};

private:
    std::atomic<bool> m_going{true};
    std::vector<std::thread> m_threads;
};

} // namespace

TEST(LegacyFlood, AnotherAddressGetsItsRecordWhileOneFloodsItAndTheFloodHoldsFewSockets)
{
    FakeRemoteController controller;
    BonjourSharingController sharing;
    sharing.setController(&controller);
    sharing.setListenAddress(QHostAddress::LocalHost, 0, false);
    sharing.Init();
    ASSERT_NE(sharing.port(), 0);
    int records = 0;
    int mostOpen = 0;
    {
        Flood flood(sharing.port());
        QDeadlineTimer underWay(10000);
        while (flood.opened < 3000 && !underWay.hasExpired()) {
            mostOpen = std::max(mostOpen, sharing.openSockets());
            QThread::msleep(10);
        }
        EXPECT_GE(flood.opened, 3000);
        for (int i = 0; i < 3; ++i) {
            QTcpSocket socket;
            ASSERT_TRUE(connectFrom(socket, sharing.port(), QHostAddress(QStringLiteral("127.0.0.2"))));
            const QByteArray record = readUntil(socket, [](const QByteArray&) { return false; });
            EXPECT_TRUE(record.startsWith("5,") && record.endsWith('\0')) << i << ": " << record.left(40).constData();
            records += record.startsWith("5,") && record.endsWith('\0');
            mostOpen = std::max(mostOpen, sharing.openSockets());
        }
        SCOPED_TRACE(QStringLiteral("%1 connections from 127.0.0.1").arg(flood.opened.load()).toStdString());
    }
    EXPECT_EQ(records, 3) << "of 3 from 127.0.0.2";
    // The flooder's sockets never pass its share; they all go after it.
    EXPECT_LE(mostOpen, 32);
    QDeadlineTimer settle(5000);
    while (sharing.openSockets() > 0 && !settle.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(sharing.openSockets(), 0);
    sharing.stop();
}
