// Entry point shared by every test executable.
//
// Each test process gets a fresh temporary home folder (HOME and the XDG
// folders point into it), a fixed time zone unless the test environment sets
// one, and Qt's offscreen platform, before Qt or any of our code starts.
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/TestEnvironment.h"

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/skyloom-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    TestEnvironment::pointHomeAt(home.path());
    if (!std::getenv("TZ"))
        setenv("TZ", "Europe/London", 1);
    tzset();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyloom"));
    QApplication::setOrganizationDomain(QStringLiteral("ostrel.com"));
    const int result = RUN_ALL_TESTS();
    // A test's last copy of a D-Bus connection, gone with the test, leaves
    // Qt's D-Bus thread deleting the connection. A connection asked for here
    // (to no bus) is made on that thread after it: once made, that work is
    // done, and the application can go.
    QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("skyloom-tests-end"));
    return result;
}
