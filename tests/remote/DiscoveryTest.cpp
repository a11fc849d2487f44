// Discovery replies: property-list fragments built in memory.
#include <gtest/gtest.h>

#include "platform/PropertyList.h"
#include "remote/DiscoveryProcessor.h"
#include "RemoteTestSupport.h"

namespace {

// Sends a command with its three optional arguments absent, so the reply depends only on the
// command and on what the controller holds. The error code comes back through the reference.
OptionalText ask(FakeRemoteController& controller, const char* command, int& error)
{
    return DiscoveryProcessor::sharedInstance().processQuery(controller, QString::fromUtf8(command), std::nullopt,
                                                             std::nullopt, std::nullopt, error);
}

} // namespace

TEST(Discovery, ChannelListGivesEachChannelItsBasicType)
{
    FakeRemoteController controller;
    // The ampersand and angle brackets in the first name make the reply prove its escaping, and
    // the second channel is the only one marked not valid.
    controller.channels = QList<RemoteChannel>{{QStringLiteral("Outside & <T>"), 1, true, 1},
                                               {QStringLiteral("Synthetic 2"), 504, false, 201},
                                               {QStringLiteral("Daily rain"), 10, true, 14},
                                               {QStringLiteral("Rain total"), 11, true, 8}};
    // Starts at a value that is not success, so the check for 0 below shows that the query itself
    // wrote the code.
    int error = 99;
    const OptionalText reply = ask(controller, "channelList", error);
    ASSERT_TRUE(reply);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(reply->startsWith(u"<array>"));
    EXPECT_TRUE(reply->endsWith(u"</array>"));
    EXPECT_TRUE(reply->contains(u"<string>Outside &amp; &lt;T&gt;</string>"));
    // Checked on the raw text because a parsed map no longer shows the tabs or the order of the
    // keys.
    EXPECT_TRUE(reply->contains(u"\t<dict>\n\t\t<key>channelBasicType</key>\n\t\t<integer>1</integer>\n"
                                u"\t\t<key>channelName</key>"));

    // The reply is a bare fragment, so it gets a plist root element before it is parsed.
    const QVariantList list = PropertyList::parse(("<plist version=\"1.0\">" + *reply + "</plist>").toUtf8()).toList();
    ASSERT_EQ(list.size(), 4);
    const int basic[] = {1, 21, 0, 5};
    for (int i = 0; i < 4; ++i) {
        const QVariantMap c = list.at(i).toMap();
        EXPECT_EQ(c.value(QStringLiteral("channelBasicType")).toInt(), basic[i]) << i;
        // A channel's number is its position in the list, counted from 0.
        EXPECT_EQ(c.value(QStringLiteral("channelNumber")).toInt(), i);
    }
    // A channel that is not valid stays in the list with its flag at 0, so the channels after it
    // keep their numbers.
    EXPECT_EQ(list.at(1).toMap().value(QStringLiteral("channelValid")).toInt(), 0);
    EXPECT_EQ(list.at(1).toMap().value(QStringLiteral("channelType")).toInt(), 504);
}

TEST(Discovery, MissingSourcesAreInternalErrorsAndEmptyListsAreEmptyArrays)
{
    FakeRemoteController controller;
    int error = 0;
    // The list is present but empty here, which is a successful answer. The resets below take the
    // lists away altogether, and that gives no reply and error -2.
    EXPECT_EQ(ask(controller, "channelList", error), QStringLiteral("<array/>"));
    controller.channels.reset();
    controller.rules.reset();
    for (const char* command : {"channelList", "getChannelOfType", "alertsList", "customTextWindowsList"}) {
        EXPECT_FALSE(ask(controller, command, error).has_value()) << command;
        EXPECT_EQ(error, -2) << command;
    }
    // The item's number goes out as its UID. The whole text is compared, so a change of
    // indentation or key order fails here.
    controller.graphs = QList<RemoteNamedItem>{{QStringLiteral("Wind"), 1700000000}};
    EXPECT_EQ(ask(controller, "customGraphList", error),
              QStringLiteral("<array>\n\t<dict>\n\t\t<key>UID</key>\n\t\t<integer>1700000000</integer>\n"
                             "\t\t<key>name</key>\n\t\t<string>Wind</string>\n\t</dict>\n</array>"));
    controller.rules = QList<RemoteAlertRule>{{QStringLiteral("Frost"), true}};
    EXPECT_TRUE(ask(controller, "alertsList", error)->contains(u"<key>triggered</key>\n\t\t<true/>"));
}

TEST(Discovery, SystemDataIsOneDictionaryWithTheStationCounters)
{
    FakeRemoteController controller;
    controller.comms.good = 12;
    controller.comms.ok = true;
    int error = 0;
    const OptionalText reply = ask(controller, "systemData", error);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->startsWith(u"<dict>"));
    EXPECT_TRUE(reply->endsWith(u"</dict>"));
    const QVariantMap data = PropertyList::parse(("<plist version=\"1.0\">" + *reply + "</plist>").toUtf8()).toMap();
    // The exact count makes an added or dropped key fail, even one that is not checked by name
    // below.
    EXPECT_EQ(data.size(), 12);
    EXPECT_EQ(data.value(QStringLiteral("stationGoodCommsCount")).toInt(), 12);
    EXPECT_EQ(data.value(QStringLiteral("stationCommsStatus")), QVariant(true));
    EXPECT_EQ(data.value(QStringLiteral("uptime")).toInt(), 42);
    EXPECT_EQ(data.value(QStringLiteral("RCPVersion")).toInt(), 100);
    // Only the start is fixed; whatever follows the build number is free to vary.
    EXPECT_TRUE(data.value(QStringLiteral("versString")).toString().startsWith(u"Skyloom V3.30  Build 255. "));
}
