// The frame's live parts: upload state texts, byte counts, the status fields
// and the communications tool buttons.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "platform/Clock.h"
#include "prefs/MyPrefsController.h"
#include "prefs/UploadStatus.h"
#include "support/FreshSettingsTest.h"

namespace {

using UploadStatus::Service;

// These texts come from a table separate from the status window's, and the two differ in places:
// state 0 reads "Starting..." here.
TEST(UploadStatus, StateTextsFollowEachServicesTable)
{
    struct Case
    {
        Service service;
        qint64 state;
        const char* text;
    };
    // The countdown is 29 minus the state for Wunderground, so 5 gives 24 and a negative state of
    // -2 gives 31. CWOP reaches 0 at 31 and CustomCGI at 30, where Wunderground already reports an
    // error. State 201 has a text for Wunderground alone, and a number outside the table, such as
    // 999, gives "Error".
    const Case cases[] = {
        {Service::Wunderground, 0, "Starting..."},
        {Service::Wunderground, 5, "Starting in 24..."},
        {Service::Wunderground, 29, "Starting in 0..."},
        {Service::Wunderground, -2, "Starting in 31..."},
        {Service::Wunderground, 30, "Error"},
        {Service::CWOP, 31, "Starting in 0..."},
        {Service::CustomCGI, 30, "Starting in 0..."},
        {Service::Wunderground, 201, "Running (Historical)"},
        {Service::CWOP, 201, "Error"},
        {Service::CustomCGI, 201, "Error"},
        {Service::CWOP, 253, "Running (Server 4)"},
        {Service::CWOP, 720, "Lat/Long not set"},
        {Service::CustomCGI, 731, "Malformed URL. Check your URL above"},
        {Service::Wunderground, 999, "Error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadStatus::stateText(c.service, c.state), c.text) << c.state;
}

TEST(UploadStatus, ByteCountsChangeUnitJustAboveEachPowerOf1024)
{
    const std::pair<qint64, const char*> cases[] = {
        {1024, "1024"}, {1025, "1.00 KB"}, {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},
        {1073741824, "1024.00 MB"}, {1073741825, "1.000 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(UploadStatus::bytesText(bytes), text) << bytes;
}

// Puts extra labels and buttons into a real window. The window is never handed their pointers, so
// it has to find them by object name, and they must exist before the call under test.
class UploadStatusFields : public FreshSettingsTest
{
protected:
    // The starting text makes an untouched field recognisable. The label is a child of the window,
    // which deletes it.
    QLabel* field(const char* name)
    {
        auto* label = new QLabel(QStringLiteral("unchanged"), &m_window);
        label->setObjectName(name);
        return label;
    }
    QPushButton* button(const char* name)
    {
        auto* b = new QPushButton(&m_window);
        b->setObjectName(name);
        return b;
    }

    // Declared before the window that is built on it, so it is also destroyed after it.
    PrefsHost m_none;
    MyPrefsController m_window{m_none};
};

TEST_F(UploadStatusFields, AReportFillsItsFieldsAndLeavesThoseItHasNoValueFor)
{
    // Fixes the present at 1000000, so that the age of an upload comes out as an exact number.
    FakeClock clock(1000000.0);
    Clock::setCurrent(&clock);
    QLabel* good = field("wundergroundGoodTx");
    QLabel* bad = field("wundergroundBadTx");
    QLabel* time = field("wundergroundTxTime");
    QLabel* bytes = field("wundergroundBytesSent");
    QLabel* state = field("wundergroundUploadState");
    QPushButton* start = button("wundergroundStartButton");
    QPushButton* stop = button("wundergroundStopButton");

    // Nothing sent and no time yet: those two fields keep their text.
    m_window.updatePrefsWithWundergroundState(100, 0, 0, 0, 0, 0);
    // A zero count of good packets is a value and is shown, but a percentage of zero packets
    // cannot be formed, so the bad count keeps its text.
    EXPECT_EQ(good->text(), "0");
    EXPECT_EQ(bad->text(), "unchanged");
    EXPECT_EQ(time->text(), "unchanged");
    EXPECT_EQ(state->text(), "Disabled");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    m_window.updatePrefsWithWundergroundState(200, 8, 2, 2048, 1000000.0 - 12.5, 0.25);
    // The share is taken of the first count alone: 2 of 8 is 25.00, where 2 of the sum 10 would be
    // 20.00.
    EXPECT_EQ(bad->text(), "2 (25.00%)");
    m_window.updatePrefsWithWundergroundState(200, 10, 1, 2048, 1000000.0 - 12.5, 0.25);
    EXPECT_EQ(bad->text(), "1 (10.00%)");
    // The time is shown as an age: 1000000 - 999987.5 = 12.50 seconds. The last argument follows
    // as the average, with three decimals.
    EXPECT_EQ(time->text(), "12.50 (Av: 0.250)");
    EXPECT_EQ(bytes->text(), "2.00 KB");
    EXPECT_EQ(state->text(), "Running");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // The fake clock lives on this function's stack, so it is taken out of use before it goes out
    // of scope.
    Clock::setCurrent(nullptr);
}

// This test builds its own window because its host has to record which tool was run; the fixture's
// host does not.
TEST_F(UploadStatusFields, TheFirstFourToolsGetAButtonAndAClickRunsItsTool)
{
    struct Host : PrefsHost
    {
        QStringList ran;
        void runPlugIn(const QString& name) override { ran << name; }
    } host;
    const QStringList& ran = host.ran;
    MyPrefsController window{host};
    for (const char* name : {"One", "Two", "Three", "Four", "Five"})
        window.addToCommsToolList(name, QImage(16, 16, QImage::Format_ARGB32));
    // The fifth tool has no button to go to but must still be listed and counted.
    EXPECT_EQ(window.commsToolList(), (QStringList{"One", "Two", "Three", "Four", "Five"}));
    EXPECT_EQ(window.toolAddCount(), 5);
    EXPECT_EQ(window.findChild<QPushButton*>("commsToolImage4")->toolTip(), "Four");
    window.findChild<QPushButton*>("commsToolImage2")->click();
    // The buttons are numbered from 1, and the host receives the tool's name, not its number.
    EXPECT_EQ(ran, QStringList{"Two"});
}

TEST_F(UploadStatusFields, AToolButtonShowsItsToolAndNoToolShowsNoButton)
{
    QWidget* section = m_window.findChild<QWidget*>("commsTools");
    ASSERT_NE(section, nullptr);
    // isHidden() is used because the window itself is never shown; isVisible() would be false for
    // all its children.
    EXPECT_TRUE(section->isHidden());  // no tools: no blank buttons, no empty section
    QImage picture(16, 16, QImage::Format_ARGB32);
    // A QImage built from a size has undefined pixels until it is filled.
    picture.fill(Qt::red);
    m_window.addToCommsToolList("Only", picture);
    EXPECT_FALSE(section->isHidden());
    auto* first = m_window.findChild<QPushButton*>("commsToolImage1");
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(first->text(), "Only");
    EXPECT_FALSE(first->icon().isNull());
    // The buttons left without a tool must be both disabled and hidden, even now that their
    // section is shown.
    for (const char* name : {"commsToolImage2", "commsToolImage3", "commsToolImage4"}) {
        EXPECT_FALSE(m_window.findChild<QPushButton*>(name)->isEnabled()) << name;
        EXPECT_TRUE(m_window.findChild<QPushButton*>(name)->isHidden()) << name;
    }
}

} // namespace
