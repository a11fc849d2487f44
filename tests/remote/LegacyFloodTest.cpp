// The legacy data-sharing server under a flood of connections from one
// loopback address, while another address asks for its record.
#include <gtest/gtest.h>

#include <QThread>

#include "remote/BonjourSharingController.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"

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
        // Each connection of the flood hangs up as soon as it is made.
        ConnectionFlood flood(sharing.port(), true);
        // Twenty thousand connections, or as many as a loaded machine (or a
        // sanitizer's build) makes in 30 s: the flood is under way either way.
        QDeadlineTimer underWay(30000);
        while (flood.opened < 20000 && !underWay.hasExpired()) {
            mostOpen = std::max(mostOpen, sharing.openSockets());
            QThread::msleep(10);
        }
        EXPECT_GE(flood.opened, 2000);
        for (int i = 0; i < 3; ++i) {
            QTcpSocket socket;
            ASSERT_TRUE(connectFrom(socket, sharing.port(), QHostAddress(QStringLiteral("127.0.0.2"))));
            const QByteArray record = readUntil(socket, [](const QByteArray&) { return false; });
            EXPECT_TRUE(record.startsWith("5,") && record.endsWith('\0')) << i << ": " << record.left(40).constData();
            records += record.startsWith("5,") && record.endsWith('\0');
        }
        SCOPED_TRACE(QStringLiteral("%1 connections from 127.0.0.1").arg(flood.opened.load()).toStdString());
    }
    EXPECT_EQ(records, 3) << "of 3 from 127.0.0.2";
    // The flooder's sockets never pass its share; they all go after it.
    EXPECT_LE(mostOpen, 32);
    // Every socket is gone within the server's idle bound (10 s), even one
    // whose hang-up a busy machine has not yet been told of.
    QDeadlineTimer settle(12000);
    while (sharing.openSockets() > 0 && !settle.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(sharing.openSockets(), 0);
    sharing.stop();
}
