// The status window: its text tables and one refresh from a source.
#include <gtest/gtest.h>

#include <QProgressBar>

#include "platform/Defaults.h"
#include "prefs/Status.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"

namespace {

// The same number can mean different things for different services, so each service is checked at
// the edges of its own table.
TEST(StatusText, StateTablesOfTheUploadsAndWebPages)
{
    struct Case
    {
        QString text;
        const char* expected;
    };
    // The countdown shows a fixed end minus the state, and the end differs by service. For
    // wunderground it is 29, so state 1 gives 28, state 29 gives 0 and state 30 is already an
    // error. For CWOP state 31 still gives 0, and for customCGI state 30 does, with 31 the first
    // error. State 204 has a text for web pages only when the second argument is true.
    const Case cases[] = {
        {StatusText::wunderground(0), "Waiting To Start..."},
        {StatusText::wunderground(1), "Starting in 28..."},
        {StatusText::wunderground(29), "Starting in 0..."},
        {StatusText::wunderground(30), "Error"},
        {StatusText::wunderground(720), "Pwd/I.D. Error"},
        {StatusText::CWOP(31), "Starting in 0..."},
        {StatusText::CWOP(254), "Running (Server 5)"},
        {StatusText::CWOP(801), "Server Busy. Retrying..."},
        {StatusText::customCGI(30), "Starting in 0..."},
        {StatusText::customCGI(31), "Error"},
        {StatusText::customCGI(720), "Pwd/I.D. Error"},
        {StatusText::webPages(204, true), "Waiting For Weather Sync."},
        {StatusText::webPages(204, false), "Unknown state"},
        {StatusText::webPages(990, false), "Error"},
        {StatusText::ftp(9), "Not In Use"},
        {StatusText::ftp(10), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

// The quality is 100 minus the two error counts together as a percentage of the first count. The
// rows sit on both sides of the limits: 14 errors in 100 give 86.00 and "Average", while 15 give
// 85.00 and already "Poor".
TEST(StatusText, CommunicationsQuality)
{
    using Comms = StatusSource::Comms;
    struct Case
    {
        Comms comms;
        double since;
        const char* expected;
    };
    // Thirty errors against 10 would give minus 200, which is shown as 0.00. At 119 the text is
    // still "Checking..." even with perfect counts. A first count of zero also gives
    // "Checking...", although the last flag is false; with 1000 there, the same flag gives "No
    // Comms". In the last row the errors add up to 4294967294, which is half of the first count to
    // two decimals, so a sum kept in a signed 32-bit number would give another result.
    const Case cases[] = {
        // Q = 100 - 100 x 5 / 1000 = 99.5 exactly, which is not above 99.5.
        {{1000, 3, 2, true}, 600, "Good (99.50%)"},
        {{1000, 3, 1, true}, 600, "Excellent (99.60%)"},
        {{100, 10, 4, true}, 600, "Average -  Check Installation (86.00%)"},
        {{100, 10, 5, true}, 600, "Poor - Check Installation (85.00%)"},
        {{10, 30, 0, true}, 600, "Bad - Check Installation (0.00%)"},
        {{1000, 0, 0, true}, 119, "Checking..."},
        {{0, 0, 0, false}, 600, "Checking..."},
        {{1000, 0, 0, false}, 600, "No Comms"},
        // Counters beyond 32 bits, and errors whose sum passes 2^32.
        {{4000000000ULL, 4000000ULL, 0, true}, 600, "Excellent (99.90%)"},
        {{8589934592ULL, 2147483647ULL, 2147483647ULL, true}, 600, "Bad - Check Installation (50.00%)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusText::comms(c.comms, c.since), c.expected) << c.comms.good_comms;
}

// Only exactly 1 takes the singular, so 0 is tested as well as 7. For the webcam the night flag
// wins over a running state, and a code without a text gives an empty string.
TEST(StatusText, RequestsAndWebcam)
{
    EXPECT_EQ(StatusText::requests(1), "1 request in the last hour.");
    EXPECT_EQ(StatusText::requests(0), "0 requests in the last hour.");
    EXPECT_EQ(StatusText::requests(7), "7 requests in the last hour.");
    EXPECT_EQ(StatusText::webcam(0, 0, false), "Failed - No Response");
    EXPECT_EQ(StatusText::webcam(2, 1, false), "Running (1 frame)");
    EXPECT_EQ(StatusText::webcam(2, 12, false), "Running (12 frames)");
    EXPECT_EQ(StatusText::webcam(2, 12, true), "Disabled For The Night");
    EXPECT_EQ(StatusText::webcam(5, 0, false), "");
}

// The window reads and writes the shared settings, so its tests run on the fresh-settings fixture.
class StatusWindow : public FreshSettingsTest
{
};

// The base StatusSource is used without overrides, so this fixes what its default answers look
// like in the window. The zero counts must give readable texts and not a division by zero.
TEST_F(StatusWindow, AnEmptySourceShowsEverythingNotInUse)
{
    StatusSource none;
    Status status{none};
    // The refresh is called directly, so the test does not depend on a timer or an event loop.
    status.runStatus();
    EXPECT_EQ(status.fieldText("ftp_status_text1"), "Not In Use");
    EXPECT_EQ(status.fieldText("ftp_status_text2"), "Not In Use");
    EXPECT_EQ(status.fieldText("total_ftp_bytes_sent"), "0");
    EXPECT_EQ(status.fieldText("wunderground_status_text"), "Disabled");
    EXPECT_EQ(status.fieldText("Custom_web_last_update_time_string"), "N/A");
    EXPECT_EQ(status.fieldText("comms_state_string"), "Checking...");
    EXPECT_EQ(status.fieldText("RCP_string"), "0 requests in the last hour.");
    EXPECT_EQ(status.fieldText("watchdog_status_string"), "Disabled");
    EXPECT_EQ(status.fieldText("camera_status_string"), "Disabled");
}

// Each answer of the source differs from the default or sits on a limit, so a field wired to the
// wrong answer shows up. Thread 0 feeds the fields ending in 1 and the other thread those ending
// in 2.
TEST_F(StatusWindow, ARefreshReadsEverySourceOnce)
{
    struct Source : StatusSource
    {
        // Counts the calls that drop old requests, and the same number is then returned as the
        // number of requests. Counting before dropping would therefore show 0 in place of 1.
        int dropped = 0;
        int ftpThreadStatus(int thread) const override { return thread == 0 ? 1 : 42; }
        // The second queue is larger than its bar can show: 500 is expected to appear as 120,
        // while 30 appears unchanged.
        qint64 ftpQueueSize(int thread) const override { return thread == 0 ? 30 : 500; }
        // The field shows the sum of both threads: 1073741824 + 1 = 1073741825 bytes, one past a
        // full GB, which is 1.000 to three decimals.
        quint64 ftpBytesSent(int thread) const override { return thread == 0 ? 1073741824ULL : 1; }
        qint64 wundergroundState() const override { return 200; }
        quint64 wundergroundSentPackets() const override { return 10; }
        quint64 wundergroundBadPackets() const override { return 9; }
        int customWebState() const override { return 204; }
        QDateTime customWebLastRunDate() const override { return QDateTime(QDate(2026, 7, 1), QTime(17, 5)); }
        int simpleWebState() const override { return 204; }
        QDateTime simpleWebLastRunDate() const override { return customWebLastRunDate(); }
        double versionNumber() const override { return 3.3; }
        qint64 buildNumber() const override { return 255; }
        double secondsSinceStart() const override { return 600.0; }
        Comms comms() const override { return Comms{1000, 3, 2, true}; }
        void updateRCPLogArrayCount() override { ++dropped; }
        quint64 getNumberOFRCPAccesses() const override { return quint64(dropped); }
        int webCamStatus() const override { return 2; }
        qint64 webCamFrameCount() const override { return 3; }
    } s;
    // This must be set before the refresh, which reads the time format from it: 1 gives the
    // 24-hour form "17:05".
    Defaults::sharedInstance().setObjects({{"kicker", qint64(1)}, {"timeUnitsMenu", qint64(1)}});

    Status status{s};
    status.runStatus();
    EXPECT_EQ(status.fieldText("ftp_status_text1"), "Uploading");
    // A code the table has not leaves the line as it was.
    EXPECT_EQ(status.fieldText("ftp_status_text2"), "Not In Use");
    EXPECT_EQ(status.findChild<QProgressBar*>("ftp_progress1")->value(), 30);
    EXPECT_EQ(status.findChild<QProgressBar*>("ftp_progress2")->value(), 120);
    EXPECT_EQ(status.fieldText("total_ftp_bytes_sent"), "1.000 GB");
    // The percentage is the second number as a share of the first: 9 of 10 is 90.0.
    EXPECT_EQ(status.fieldText("wunderground_packets_sent"), "10/9 (90.0%)");
    // Nothing sent yet: the count keeps its first text.
    EXPECT_EQ(status.fieldText("CWOP_packets_sent"), "0/0");
    EXPECT_EQ(status.fieldText("Custom_web_status_text"), "Waiting For Weather Sync.");
    // Both sources answer 204, but only the custom page knows that state, so the two lines must
    // differ.
    EXPECT_EQ(status.fieldText("simple_web_status_text"), "Unknown state");
    EXPECT_EQ(status.fieldText("Custom_web_last_update_time_string"), "17:05");
    EXPECT_EQ(status.fieldText("version_string"), "V3.30, Build 255");
    // The counts 1000, 3 and 2 give 100 - 0.5 = 99.50, just short of "Excellent". The third of
    // them is also shown alone as the sensor errors below.
    EXPECT_EQ(status.fieldText("comms_state_string"), "Good (99.50%)");
    EXPECT_EQ(status.fieldText("sensor_error_string"), "2");
    // The old request times are dropped before they are counted.
    EXPECT_EQ(status.fieldText("RCP_string"), "1 request in the last hour.");
    EXPECT_EQ(status.fieldText("watchdog_status_string"), "OK");
    EXPECT_EQ(status.fieldText("camera_status_string"), "Running (3 frames)");

    // The same window is refreshed again, which shows that the time format is read at each refresh
    // and not kept from the first one.
    Defaults::sharedInstance().setObject(qint64(0), "timeUnitsMenu");
    status.runStatus();
    EXPECT_EQ(status.fieldText("Custom_web_last_update_time_string"), "5:05 PM");
}

// Opening and closing store the texts "YES" and "NO", not a boolean, so readers of this setting
// have to compare strings.
TEST_F(StatusWindow, ShowingAndClosingRecordWhetherItIsOpen)
{
    StatusSource none;
    Status status{none};
    status.showWindow();
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("StatusWinOpen"), "YES");
    status.close();
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("StatusWinOpen"), "NO");
}


} // namespace

// Draws the window with plausible values and saves it as a picture. The macro comes first, so
// nothing is built unless screenshots are wanted.
TEST(Screenshots, StatusWindow)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    struct Source : StatusSource
    {
        int ftpThreadStatus(int thread) const override { return thread == 0 ? 0 : 9; }
        quint64 ftpBytesSent(int thread) const override { return thread == 0 ? 5300000 : 0; }
        qint64 wundergroundState() const override { return 200; }
        quint64 wundergroundSentPackets() const override { return 1440; }
        quint64 wundergroundBadPackets() const override { return 1438; }
        qint64 CWOPState() const override { return 255; }
        quint64 CWOPSentPackets() const override { return 288; }
        quint64 CWOPBadPackets() const override { return 288; }
        int customWebState() const override { return 203; }
        QDateTime customWebLastRunDate() const override { return QDateTime(QDate(2026, 7, 1), QTime(17, 5)); }
        double versionNumber() const override { return 3.3; }
        qint64 buildNumber() const override { return 255; }
        // This text and the number of seconds below describe the same span: 172800 + 10800 + 240 +
        // 5 = 183845. Change them together.
        QString uptimeStringWithSeconds() const override { return QStringLiteral("2 days 3 hours 4 minutes 5 seconds"); }
        double secondsSinceStart() const override { return 183845.0; }
        // 14 + 2 = 16 errors against 12000 give 99.87, so the picture shows an "Excellent" line.
        Comms comms() const override { return Comms{12000, 14, 2, true}; }
        quint64 getNumberOFRCPAccesses() const override { return 3; }
        int webCamStatus() const override { return 2; }
        qint64 webCamFrameCount() const override { return 57; }
    } s;
    Status status{s};
    status.runStatus();
    // An empty result from saveWidget() counts as a failure to save.
    EXPECT_FALSE(Screenshots::saveWidget(status, QStringLiteral("Status")).isEmpty());
}
