/*
 * Runs address texts through WLLAddress::parse and checks the host, the port and the URL built
 * from them. A refused text must also give an empty URL, so a caller cannot ask a half-parsed
 * address.
 */
#include <gtest/gtest.h>

#include "WLLAddress.h"

TEST(QuilletAddress, HostNamesAndAddressesAreAcceptedAndNothingElse)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* host;
        int port;
    };
    // A text without a port, or with nothing after the colon, gets 22222. IPv6 brackets are
    // stripped from the host, and outer blanks are trimmed. Host and port are compared only for
    // accepted texts.
    const Case cases[] = {
        {"192.168.1.20", true, "192.168.1.20", 22222},
        {"192.168.1.20:8080", true, "192.168.1.20", 8080},
        {" weatherlink.local ", true, "weatherlink.local", 22222},
        {"wll-garden:22222", true, "wll-garden", 22222},
        {"wll.", true, "wll.", 22222},
        {"[fe80::1]:99", true, "fe80::1", 99},
        {"fe80::1", true, "fe80::1", 22222},
        {"10.0.0.5:", true, "10.0.0.5", 22222},
        {"", false, "", 0},
        {"192.168.1.300", false, "", 0},
        {"1.2.3", false, "", 0},
        {"host/v1/other?x=1", false, "", 0},
        {"user@host", false, "", 0},
        {"host name", false, "", 0},
        {"-bad.example", false, "", 0},
        {"host:port", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:0", false, "", 0},
        {"http://host", false, "", 0},
        {"[::1", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const WLLAddress a = WLLAddress::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(a.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(a.host(), QString::fromUtf8(c.host));
            EXPECT_EQ(a.tcpPort(), c.port);
        } else {
            EXPECT_TRUE(a.conditionsUrl().isEmpty());
        }
    }
    // A DNS label holds at most 63 characters, so 64 is the first length refused.
    EXPECT_FALSE(WLLAddress::isValidHostName(QString(64, u'a')));
}

TEST(QuilletAddress, ConditionsAreAlwaysAskedOnPort80)
{
    // The typed port, 8080 here, goes to tcpPort() and leaves the URL at 80.
    EXPECT_EQ(WLLAddress::parse("192.168.1.20:8080").conditionsUrl().toString(),
              "http://192.168.1.20:80/v1/current_conditions");
    EXPECT_EQ(WLLAddress::parse("[fe80::1]:99").conditionsUrl().toString(),
              "http://[fe80::1]:80/v1/current_conditions");
}
