// Without an Avahi daemon both servers serve, and one log line says the
// announcements are left out.
#include <gtest/gtest.h>

#include <QDir>

#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Zeroconf.h"
#include "remote/BonjourSharingController.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/RemoteControlServer.h"
#include "RemoteClient.h"
#include "RemoteTestSupport.h"
#include "support/DiagnosticsLog.h"

// Serves real requests on loopback and then counts the notice in the diagnostics log, so
// Diagnostics::setUp() comes before either server starts.
TEST(Zeroconf, WithoutADaemonOneLineAndBothServersServe)
{
    Diagnostics::setUp();

    FakeRemoteController controller;
    BonjourSharingController sharing;
    sharing.setController(&controller);
    // Port 0 lets the system pick a free port, which is why the connections below ask
    // sharing.port() and server.port().
    sharing.setListenAddress(QHostAddress::LocalHost, 0, true);
    sharing.Init();
    RemoteControlServer server(sharing, Paths::resource(QStringLiteral("Web")),
                               RemoteProcessors{});
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0, nullptr, true));

    const QByteArray page = exchange(server.port(), "GET /help HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(spanText(page, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
    QTcpSocket socket;
    ASSERT_TRUE(connectFrom(socket, sharing.port()));
    EXPECT_TRUE(readUntil(socket, [](const QByteArray&) { return false; }).startsWith("5,"));

    // The probe tells whether a daemon is there. If it can publish, the count below would mean
    // nothing, so the test skips after the server checks have run.
    if (Zeroconf().publish(QStringLiteral("Skyloom probe"), QStringLiteral("_skyloomprobe._tcp."), 9))
        GTEST_SKIP() << "an Avahi daemon answers here";
    const QString log = DiagnosticsLog::text();
    // Exactly one: the failed probe must not add a second notice.
    EXPECT_EQ(log.count(Zeroconf::noDaemonText()), 1) << log.toStdString();
}
