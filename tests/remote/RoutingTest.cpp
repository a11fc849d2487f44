// The routing of remote-control requests: domains, codes and their texts,
// parameters as the client sent them, escaping and the page fill.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/MyHTTPConnection.h"
#include "remote/RequestPath.h"
#include "remote/TemplatePage.h"
#include "RemoteTestSupport.h"

namespace {

enum class Page { Index, Discovery, Help };

// Tells the pages apart by their titles. Index is the fallback, so an empty or unexpected body
// counts as Index too.
Page pageOf(const QByteArray& body)
{
    if (body.contains("<title>Skyloom remote control: help</title>"))
        return Page::Help;
    if (body.contains("<title>Skyloom remote control: query</title>"))
        return Page::Discovery;
    return Page::Index;
}

// Holds what a connection needs: the loaded pages, recording processors that note what they were
// asked, and a fake controller that counts requests.
class Routing : public ::testing::Test
{
protected:
    // The discovery processor is the program's shared one, while web tags and images go to
    // recorders. The data processor is left unset, which the "/data" case in the domain table
    // depends on.
    void SetUp() override
    {
        ASSERT_TRUE(pages.load(Paths::resource(QStringLiteral("Web"))));
        processors.webtag = &webtag;
        processors.discovery = &DiscoveryProcessor::sharedInstance();
        processors.image = &image;
    }
    // Sends one GET over a fresh connection, so nothing but the fixture's members carries over
    // between requests. A missing reply fails the test, and value_or lets the caller go on with an
    // empty one instead of throwing.
    RemoteReply get(const QString& target, bool withController = true)
    {
        MyHTTPConnection connection(pages, processors);
        connection.setController(withController ? &controller : nullptr);
        const std::optional<RemoteReply> reply = connection.httpResponseForMethod(QStringLiteral("GET"), target);
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(RemoteReply{});
    }

    RemotePages pages;
    RemoteProcessors processors;
    RecordingProcessor webtag;
    RecordingProcessor image;
    FakeRemoteController controller;
};

} // namespace

TEST_F(Routing, AnswersEachDomainWithItsPageCodeAndText)
{
    // The one channel known: asking for type 1 finds it at index 0, asking for 999 gives -1 with
    // error -3.
    controller.channels = QList<RemoteChannel>{{QStringLiteral("Outside"), 1, true, 1}};
    struct Case
    {
        const char* target;
        Page page;
        const char* result;
        int error;
        const char* description;
    };
    // Domains and commands match exactly, letter case included: "Help" is no domain and
    // "ChannelList" is no command. The result column holds the whole text of the RESULT span, so a
    // failure may show "0", "-1" in its integer element, or nothing at all.
    const Case cases[] = {
        {"/help", Page::Help, "0", 0, "OK"},
        {"/", Page::Index, "0", -1, "Invalid domain -  not recognised"},
        {"/discovery.html", Page::Index, "0", -1, "Invalid domain - discovery.html not recognised"},
        {"/Help", Page::Index, "0", -1, "Invalid domain - Help not recognised"},
        {"/discovery", Page::Discovery, "0", -1, "Command not understood."},
        {"/discovery/getChannelOfType/999", Page::Discovery, "<integer>-1</integer>", -3, "Channel type not found."},
        {"/discovery/getChannelOfType/1", Page::Discovery, "<integer>0</integer>", 0, "OK"},
        {"/discovery/customGraphList", Page::Discovery, "<array/>", 0, "OK"},
        {"/discovery/ChannelList", Page::Discovery, "", -1, "Command not understood."},
        {"/discovery/customTextWindowsList", Page::Discovery, "0", -2, "Internal processing error."},
        {"/webtag", Page::Index, "0", -1, "Tag not recognised."},
        {"/data/getData/1", Page::Discovery, "0", -2, "Internal processing error."},  // not built: no processor
        {"/image", Page::Discovery, "0", -1, "Command not understood."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RemoteReply reply = get(QString::fromUtf8(c.target));
        EXPECT_EQ(pageOf(reply.body), c.page);
        EXPECT_EQ(spanText(reply.body, QStringLiteral("RESULT")), QString::fromUtf8(c.result));
        EXPECT_EQ(spanText(reply.body, QStringLiteral("ERROR")), QString::number(c.error));
        EXPECT_EQ(spanText(reply.body, QStringLiteral("ERRORDESCRIPTION")), QString::fromUtf8(c.description));
        // The code travels twice, as text in the page and as a number in the reply, and the two
        // must agree.
        EXPECT_EQ(reply.error, c.error);
    }
    // Refused and failed requests count as well, so the 13 rows make 13 requests.
    EXPECT_EQ(controller.requests, int(std::size(cases)));
    EXPECT_EQ(webtag.calls, 0);  // "/webtag" alone never reaches the processor
}

TEST_F(Routing, FillsTimeAndProcessingTime)
{
    const QByteArray body = get(QStringLiteral("/help")).body;
    // The offset is part of the pattern, so a time in local form with another offset fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$"))
                    .match(spanText(body, QStringLiteral("TIME")))
                    .hasMatch());
    // The processing time has a fixed eight decimals and no exponent, however short it was.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{8}$"))
                    .match(spanText(body, QStringLiteral("PROCESS_TIME")))
                    .hasMatch());
    // The help page must have a value for each of its placeholders; a leftover mark would show up
    // here.
    EXPECT_FALSE(body.contains("%%"));
}

TEST_F(Routing, TimeIsTheClocksUtcSecondAsTheClockMoves)
{
    // The tests' zone (London) puts its clocks forward at 01:00 UTC on
    // 31 March 2024: the text stays UTC either side of it, and follows the
    // clock second by second, when it is set back as well.
    FakeClock clock;
    Clock::setCurrent(&clock);
    // Runs when the test leaves by any path, and before the clock declared above it is destroyed,
    // so no dangling clock stays installed.
    const auto restore = qScopeGuard([] { Clock::setCurrent(nullptr); });
    // Fractions are cut, not rounded: 1711846799.9 still reads 00:59:59. The step from 01:00:01
    // back to 00:59:59 catches a kept text that is renewed only when time moves forward, and the
    // June row lies well inside summer time.
    const std::pair<double, const char*> steps[] = {
        {1711846799.2, "2024-03-31 00:59:59 +0000"},
        {1711846799.9, "2024-03-31 00:59:59 +0000"},
        {1711846800.0, "2024-03-31 01:00:00 +0000"},
        {1711846800.5, "2024-03-31 01:00:00 +0000"},
        {1711846801.0, "2024-03-31 01:00:01 +0000"},
        {1711846799.9, "2024-03-31 00:59:59 +0000"},
        {1718573555.0, "2024-06-16 21:32:35 +0000"},
    };
    for (const auto& [now, text] : steps) {
        clock.set(now);
        EXPECT_EQ(spanText(get(QStringLiteral("/help")).body, QStringLiteral("TIME")), QString::fromUtf8(text))
            << std::fixed << now;
    }
}

TEST_F(Routing, DecodesTheTargetOnceAndLeavesEmptyImageParametersOut)
{
    // Escapes are decoded before the target is split, which is why "a%2Fb" gives the command "a".
    // Decoding twice would turn "A%2524" into "A$". In "100%$%4" neither percent sign is followed
    // by two hex digits, so both stay.
    const std::pair<const char*, const char*> commands[] = {
        {"/webtag/TEMP%24", "TEMP$"},
        {"/webtag/STAT%24TEMPERATURE:CURRENT%24", "STAT$TEMPERATURE:CURRENT$"},
        {"/webtag/CT$", "CT$"},
        {"/webtag/A%2524", "A%24"},  // once only
        {"/webtag/%C3%9Cn%C3%AF", "\u00dcn\u00ef"},
        {"/webtag/a%2Fb", "a"},  // an escaped "/" separates too
        {"/webtag/100%$%4", "100%$%4"},  // not an escape: kept
    };
    for (const auto& [target, command] : commands) {
        get(QString::fromUtf8(target));
        EXPECT_EQ(webtag.asked().command, QString::fromUtf8(command)) << target;
    }

    get(QStringLiteral("/image/x/1//"));
    // The two slashes at the end make empty components. These arrive as absent parameters, not as
    // empty strings, so a processor can tell that nothing was sent.
    EXPECT_EQ(image.asked().command, QStringLiteral("x"));
    EXPECT_EQ(image.asked().p1, QStringLiteral("1"));
    EXPECT_FALSE(image.asked().p2.has_value());
    EXPECT_FALSE(image.asked().p3.has_value());

    get(QStringLiteral("/image/x/a/b/c/d/e"));
    // The split keeps six components: the empty one before the first slash, "image", "x", "a", "b"
    // and "c". The third parameter is therefore the last that can arrive.
    EXPECT_EQ(image.asked().p3, QStringLiteral("c"));  // later components are ignored

    get(QStringLiteral("/discovery/getChannelOfType/abc"));
    // Text that is not a number scans as 0, and the controller is still asked, for type 0.
    EXPECT_EQ(controller.askedType, 0);
}

// What a reply holds reaches the page byte for byte: a web tag reply after
// its own escaping step, the property-list fragments and pictures as their
// serialisation wrote them.
TEST_F(Routing, RepliesGoIntoThePageAsTheirProcessorsBuiltThem)
{
    // These locals stand in for the discovery and data processors. The fixture keeps plain
    // pointers to them, so no request may follow once this body ends.
    RecordingProcessor discovery, data;
    processors.discovery = &discovery;
    processors.data = &data;
    // The fragment is already escaped; a second escaping would turn its "&amp;" into "&amp;amp;"
    // and break the property list.
    const QString fragment = QStringLiteral("<array>\n\t<string>Outside &amp; &lt;T&gt;</string>\n</array>");
    struct Case
    {
        const char* target;
        RecordingProcessor* processor;
        QString reply;
        QString inPage;
    };
    // Only the web tag rows differ between reply and page. There the angle brackets, the degree
    // sign and the arrows become character references, while a bare "&" stays as it is; the other
    // domains pass through untouched.
    const Case cases[] = {
        {"/webtag/CT$", &webtag, QStringLiteral("26.6\u00b0F"), QStringLiteral("26.6&#176;F")},
        {"/webtag/CC$", &webtag, QStringLiteral("Fair & <dry>"), QStringLiteral("Fair & &#60;dry&#62;")},
        {"/webtag/STAT$PRESSURE:DELTACHAR$", &webtag, QStringLiteral("\u2191\u2197\u2192\u2198\u2193"),
         QStringLiteral("&uArr;&#8663;&rArr;&#8664;&dArr;")},
        {"/discovery/channelList", &discovery, fragment, fragment},
        {"/data/getData/1/1/1", &data, QStringLiteral("<array>\n\t<real>1.5</real>\n</array>"),
         QStringLiteral("<array>\n\t<real>1.5</real>\n</array>")},
        {"/image/getBasicGraph/1", &image, QStringLiteral("<string>ffd8</string>"), QStringLiteral("<string>ffd8</string>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        c.processor->reply = c.reply;
        const QByteArray body = get(QString::fromUtf8(c.target)).body;
        // Matching the whole span, tags included, also catches bytes added before or after the
        // reply.
        EXPECT_TRUE(body.contains("<span id=\"RESULT\">" + c.inPage.toUtf8() + "</span>")) << body.constData();
    }
}

TEST_F(Routing, ImageRepliesAreOKWhateverTheCodeAndFailuresTakeTheImageTexts)
{
    // A reply is present, so the code -3 does not affect the description.
    image.code = -3;
    EXPECT_EQ(spanText(get(QStringLiteral("/image/x")).body, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("OK"));
    // Without a reply the code picks the description, so the same -3 now gives the camera text.
    image.reply.reset();
    const QByteArray body = get(QStringLiteral("/image/x")).body;
    EXPECT_EQ(spanText(body, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("Camera offline for the night."));
    EXPECT_EQ(spanText(body, QStringLiteral("ERROR")), QStringLiteral("-3"));
    // A code that has no image text gives an empty description, not a general one.
    image.code = -9;
    EXPECT_EQ(spanText(get(QStringLiteral("/image/x")).body, QStringLiteral("ERRORDESCRIPTION")), QString());
}

TEST_F(Routing, WebTagRepliesAreEscapedAndFailuresAreInternalErrors)
{
    // Escaping covers a chosen set of characters, not everything beyond ASCII: the multiplication
    // sign stays as it is. The dash becomes 150, its Windows-1252 number, where Unicode has 8211.
    webtag.reply = QStringLiteral("5°C × 3 <b> a–b");
    EXPECT_EQ(spanText(get(QStringLiteral("/webtag/T$")).body, QStringLiteral("RESULT")),
              QStringLiteral("5&#176;C × 3 &#60;b&#62; a&#150;b"));
    // For web tags a missing reply is what marks the failure. The processor's -1 is replaced by -2
    // and the result becomes "0", unlike image failures, which keep their own code.
    webtag.reply.reset();
    webtag.code = -1;  // whatever the processor said
    const QByteArray body = get(QStringLiteral("/webtag/T$")).body;
    EXPECT_EQ(spanText(body, QStringLiteral("RESULT")), QStringLiteral("0"));
    EXPECT_EQ(spanText(body, QStringLiteral("ERROR")), QStringLiteral("-2"));
    EXPECT_EQ(spanText(body, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("Internal processing error."));
}

TEST_F(Routing, BeforeTheControllerIsHandedOverEveryRequestIsAnInternalError)
{
    // Passing false leaves the connection without a controller. A valid command then fails with
    // -2, and the fake controller sees no request.
    const RemoteReply reply = get(QStringLiteral("/discovery/channelList"), false);
    EXPECT_EQ(reply.error, -2);
    EXPECT_EQ(spanText(reply.body, QStringLiteral("RESULT")), QStringLiteral("0"));
    EXPECT_EQ(spanText(reply.body, QStringLiteral("ERRORDESCRIPTION")), QStringLiteral("Internal processing error."));
    EXPECT_EQ(controller.requests, 0);
}

TEST_F(Routing, ValuesAreEscapedAndNeverFilledAgain)
{
    // The reply looks like the page's own placeholders. Had the fill gone over its output again,
    // the first mark would have become the error code.
    webtag.reply = QStringLiteral("%%ERROR%% %%RESULT%%");
    const QByteArray page = get(QStringLiteral("/webtag/T$")).body;
    EXPECT_TRUE(page.contains(">%%ERROR%% %%RESULT%%</span>")) << page.constData();

    // The client's own domain text is shown, never read as HTML.
    for (const char* target : {"/<script>alert(1)</script>", "/%3Cscript%3Ealert(1)%3C%2Fscript%3E"}) {
        // The slash inside the closing script tag splits the target, escaped or not, so the domain
        // ends at "alert(1)" and one "<". That explains the lone "&lt;" in the expected text.
        const QByteArray script = get(QString::fromUtf8(target)).body;
        EXPECT_FALSE(script.contains("<script>")) << target;
        EXPECT_TRUE(script.contains("Invalid domain - &lt;script&gt;alert(1)&lt; not recognised")) << target;
    }
}

TEST_F(Routing, WithoutAnIndexPageNothingIsAnswered)
{
    // A failed load leaves the page set without its index. Even "/help", which has a page of its
    // own, then gets no reply at all.
    RemotePages none;
    EXPECT_FALSE(none.load(QStringLiteral("/nonexistent")));
    MyHTTPConnection connection(none, processors);
    connection.setController(&controller);
    EXPECT_FALSE(connection.httpResponseForMethod(QStringLiteral("GET"), QStringLiteral("/help")).has_value());
}

TEST(TemplatePage, KeepsUnknownPlaceholdersAndFillsInOnePass)
{
    TemplatePage page;
    // An unknown name is kept, and the marks after it may open the next placeholder: after "FOO"
    // they begin RESULT. Following ERROR, the spare marks and the unclosed TIME stay as plain
    // text.
    page.setText("a %%FOO%%RESULT%% b %%ERROR%%%% c %%TIME");
    ReplyValues values;
    // This value contains a placeholder that does have a value, so a second pass would put -1
    // inside it.
    values[size_t(ReplyKey::RESULT)] = QStringLiteral("<%%ERROR%%>");
    values[size_t(ReplyKey::ERROR)] = QStringLiteral("-1");
    EXPECT_EQ(page.fill(values), QByteArray("a %%FOO<%%ERROR%%> b -1%% c %%TIME"));
}

TEST(RequestPath, ScansIntegersLikeATextScanner)
{
    // Leading blanks are skipped and scanning stops at the first character that is not a digit, so
    // "  12x" is 12. Absent, empty and wordy texts count as 0, but a number out of range gives no
    // value: the low 32 bits of 4294967297 would have been 1. Size is judged by value, not by
    // length, as the 22 digits that make 42 show.
    const std::pair<std::optional<QString>, std::optional<int>> cases[] = {
        {std::nullopt, 0},
        {QStringLiteral(""), 0},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("  12x"), 12},
        {QStringLiteral("-5"), -5},
        {QStringLiteral("+7"), 7},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("-2147483648"), -2147483647 - 1},
        // Beyond 32 bits: no number, never its low bits.
        {QStringLiteral("2147483648"), std::nullopt},
        {QStringLiteral("4294967297"), std::nullopt},
        {QStringLiteral("-2147483649"), std::nullopt},
        {QStringLiteral("00000000000000000000042"), 42},
        {QString(5000, u'9'), std::nullopt},
    };
    // The label is cut to 40 characters so the row of 5000 nines does not flood a failure message.
    for (const auto& [text, value] : cases)
        EXPECT_EQ(scanInteger(text), value) << text.value_or(QStringLiteral("(absent)")).left(40).toStdString();
}

TEST(RequestPath, SplitsIntoAtMostSixComponents)
{
    // The leading slash makes an empty first component that counts towards the six, leaving room
    // for five names; "f" and "g" are dropped.
    const RequestPath path = RequestPath::split(QStringLiteral("/a/b/c/d/e/f/g"));
    EXPECT_EQ(path.components, QStringList({"", "a", "b", "c", "d", "e"}));
    // The command is the third component, after the empty one and the domain, so "/a" has none.
    EXPECT_FALSE(RequestPath::split(QStringLiteral("/a")).command().has_value());
}
