// The argumented stages of a page: pictures rendered once per run on the main
// thread, numbered tags refused unless they are 1 to 4 digits, counted
// journal entries, period tags and STAT$ tags.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <atomic>
#include <thread>

#include "PublishingTestSupport.h"
#include "publishing/FakeWebPagesHost.h"
#include "publishing/CustomWebPagesThread.h"
#include "platform/MainThreadHop.h"
#include "publishing/PageQueryStages.h"
#include "publishing/StatQuery.h"
#include "publishing/WebPage.h"

namespace {

// Scripts the fake host and the hooks so that what a stage does to the outside lands in a list or
// counter: tags asked for, files saved, names queued, failures. A test passes text through run()
// and then compares the resulting text with those records. gtest builds a new fixture for each
// test, so the records start empty.
class PageQueryStagesTest : public PublishingTest
{
protected:
    void SetUp() override
    {
        PublishingTest::SetUp();
        // The tag is recorded before the answer is chosen, so a render that yields nothing still
        // counts. The comparison takes the whole tag: $3$ and $7$ give a picture, while $03$ gives
        // empty bytes, the missing-picture case.
        host.customGraph = [this](const QString& tag) {
            rendered.append(tag);
            return tag == u"CUSTOMGRAPH$3$" || tag == u"CUSTOMGRAPH$7$" ? QByteArray("jpeg") : QByteArray();
        };
        host.customGauge = [this](const QString& tag) {
            rendered.append(tag);
            return QByteArray("png");
        };
        host.index = [](const QDateTime&) -> int64_t { return 100; };
        // Eight values come back for 8 sectors and a null string for other counts, so a rose tag
        // that asked for the wrong number of sectors would fail its test.
        host.roseFromTo = [](int sectors, int64_t, int64_t) {
            return sectors == 8 ? QStringLiteral("1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0") : QString();
        };
        host.domWindFromTo = [](int64_t, int64_t) { return 225; };
        // gustDirection is read when the query arrives, not when the lambda is made. PeriodTags
        // relies on this to change the answer between two runs of the same stages.
        host.reply = [this](const StatsQuery& q) -> std::optional<StatsQueryReply> {
            StatsQueryReply r;
            r.query = q;
            r.value = gustDirection;
            return r;
        };
    }

    // The hooks capture the fixture, so stages built from them must not outlive it. The hop runs
    // its work at once on the calling thread and reports success, which spares single-threaded
    // tests an event loop.
    PageStagesHooks hooks()
    {
        PageStagesHooks h;
        h.hop = [](const std::function<void()>& work) {
            work();
            return true;
        };
        h.saveFile = [this](const QByteArray& data, const QString& name) {
            // Name and bytes are joined into one entry, such as customgraph3.jpg=jpeg, so that one
            // comparison checks both.
            saved.append(name + QLatin1Char('=') + QString::fromLatin1(data));
            return true;
        };
        h.addToUploadList = [this](const QString& name) { uploaded.append(name); };
        h.log = [this](const QString& text) { log.append(text); };
        h.fail = [this] { ++failures; };
        return h;
    }

    // Puts a new page through the argumented stages in a fixed order. The stages object belongs to
    // the caller, so pictures it remembers carry over from one call to the next until beginRun()
    // is called.
    QString run(PageQueryStages& stages, const QString& text)
    {
        WebPage page(text);
        stages.processJournalTags(page, 0);
        stages.processMiscTags(page);
        stages.processQueryTags(page);
        stages.processCustomGraphs(page);
        stages.processCustomGauges(page);
        return page.text();
    }

    FakeWebPagesHost host;
    // Built from host, which therefore has to be declared above it: members are initialised in the
    // order of their declaration.
    WebTagEngine engine{host};
    QStringList rendered, saved, uploaded;
    int failures = 0;
    double gustDirection = 225.4;
};

TEST_F(PageQueryStagesTest, APictureIsRenderedAndUploadedOncePerRun)
{
    PageQueryStages stages(host, engine, hooks());
    stages.beginRun();
    EXPECT_EQ(run(stages, QStringLiteral("a CUSTOMGRAPH$3$ b CUSTOMGRAPH$3$")),
              QStringLiteral("a <img src=\"customgraph3.jpg\" alt=\"Custom Graph customgraph3.jpg\"/> b "
                             "<img src=\"customgraph3.jpg\" alt=\"Custom Graph customgraph3.jpg\"/>"));
    // No beginRun() comes between the two pages, so this tag belongs to the same run. Three tags
    // in total must leave one render, one save and one upload.
    run(stages, QStringLiteral("another page: CUSTOMGRAPH$3$"));
    EXPECT_EQ(rendered, QStringList{QStringLiteral("CUSTOMGRAPH$3$")});
    EXPECT_EQ(saved, QStringList{QStringLiteral("customgraph3.jpg=jpeg")});
    EXPECT_EQ(uploaded, QStringList{QStringLiteral("customgraph3.jpg")});

    stages.beginRun();  // the next run renders afresh
    run(stages, QStringLiteral("CUSTOMGRAPH$3$"));
    EXPECT_EQ(rendered.size(), 2);
    EXPECT_EQ(uploaded.size(), 2);
    EXPECT_EQ(failures, 0);
}

// A good tag follows the bad one, which shows that the stage stops at the first refusal instead of
// skipping it. The values fail for different reasons: 12345 has five digits, while 0000 has an
// allowed length but is worth 0, below the range of 1 to 9999.
TEST_F(PageQueryStagesTest, ANumberThatIsNotOneToFourDigitsIsAnErrorOfThePage)
{
    for (const char* n : {"0", "12345", "", "1/..", "\"", "-1", " 1", "0000"}) {
        // The fixture lives through the whole loop. Without clearing its records, the second value
        // would find two failures where one is expected.
        failures = 0;
        log.clear();
        rendered.clear();
        PageQueryStages stages(host, engine, hooks());
        const QString page = QStringLiteral("CUSTOMGRAPH$%1$ then CUSTOMGRAPH$3$").arg(QString::fromLatin1(n));
        EXPECT_EQ(run(stages, page), page) << n;  // this tag and the later ones stay
        EXPECT_EQ(failures, 1) << n;
        EXPECT_EQ(logged(QStringLiteral("CUSTOMGRAPH$nnnn$ - nnnn must be in the range 1 to 9999")), 1) << n;
        EXPECT_TRUE(rendered.isEmpty()) << n;
    }
    // Leading zeros are accepted: 03 is two digits and worth 3. 9999 is the upper end of the
    // range.
    EXPECT_TRUE(PageQueryStages::validNumber(QStringLiteral("03")));
    EXPECT_TRUE(PageQueryStages::validNumber(QStringLiteral("9999")));
}

TEST_F(PageQueryStagesTest, MissingPicturesAndPhpPages)
{
    PageQueryStages stages(host, engine, hooks());
    // 03 is its own web tag, which graph 3 does not have.
    EXPECT_EQ(run(stages, QStringLiteral("CUSTOMGRAPH$03$")),
              QStringLiteral("Skyloom was not able to find the custom graph with the webTag: customgraph$03$"));
    EXPECT_EQ(rendered, QStringList{QStringLiteral("CUSTOMGRAPH$03$")});
    EXPECT_TRUE(uploaded.isEmpty());
    // In a PHP page the tag becomes the bare file name instead of an img element, and the picture
    // is queued for upload all the same.
    engine.php = true;
    EXPECT_EQ(run(stages, QStringLiteral("CUSTOMGAUGE$2$")), QStringLiteral("customgauge2.png"));
    EXPECT_EQ(uploaded, QStringList{QStringLiteral("customgauge2.png")});
}

// The same tag is run twice from a worker thread: first while the main thread handles events, so
// the render gets through, then while it does not, so the hop gives up and the page shows the
// missing-picture text.
TEST_F(PageQueryStagesTest, PicturesAreRenderedOnTheMainThreadAndAHopThatTimesOutShowsNoPicture)
{
    // Atomic because the render might run on the worker if the hop went wrong, and the test thread
    // reads the flag.
    std::atomic<bool> onMain{false};
    host.customGraph = [&onMain](const QString&) {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        return QByteArray("jpeg");
    };
    PageStagesHooks h = hooks();
    int limitMs = 5000;
    // The limit is captured by reference, so lowering it later reaches the hop that the stages
    // already hold.
    h.hop = [&limitMs](const std::function<void()>& work) { return MainThreadHop::call(work, limitMs); };
    PageQueryStages stages(host, engine, h);

    // Plays the page thread on a worker while the test's own thread acts as the main one. With
    // serveMainThread false no events are handled until the worker has finished, which forces the
    // time-out.
    auto runOnWorker = [&](bool serveMainThread) {
        QString out;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            out = run(stages, QStringLiteral("CUSTOMGRAPH$7$"));
            done = true;
        });
        // Joining straight away would block the main thread, and the hop could not be served even
        // in the first case. The loop therefore waits on the flag and handles events in slices of
        // up to 10 ms, or just sleeps.
        while (!done)
            if (serveMainThread)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            else
                QThread::msleep(10);
        worker.join();
        QCoreApplication::processEvents();  // the late work is skipped
        return out;
    };
    EXPECT_TRUE(runOnWorker(true).startsWith(u"<img src=\"customgraph7.jpg\""));
    EXPECT_TRUE(onMain);

    // Drops the picture kept from the first run. Otherwise graph 7 would come from memory and the
    // hop would not be tried again.
    stages.beginRun();
    limitMs = 100;
    EXPECT_EQ(runOnWorker(false),
              QStringLiteral("Skyloom was not able to find the custom graph with the webTag: customgraph$7$"));
}

// The inserted entry itself contains COUNTEDJOURNT$1$. That text has to stay as it is: replacing
// it again would nest the entry in itself. A count of 0 is refused just as picture numbers are,
// with the tag left in place and one failure.
TEST_F(PageQueryStagesTest, CountedJournalTagsInsertEntriesOnce)
{
    host.countedJournal = [](int, int count) -> std::optional<QString> {
        return QStringLiteral("<BR><B>t</B><BR>see COUNTEDJOURNT$1$ <BR><BR>").repeated(count);
    };
    PageQueryStages stages(host, engine, hooks());
    EXPECT_EQ(run(stages, QStringLiteral("[COUNTEDJOURNT$1$]")),
              QStringLiteral("[<BR><B>t</B><BR>see COUNTEDJOURNT$1$ <BR><BR>]"));
    EXPECT_EQ(run(stages, QStringLiteral("COUNTEDJOURNT$0$")), QStringLiteral("COUNTEDJOURNT$0$"));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(logged(QStringLiteral("COUNTEDJOURNT$nnnn$ - nnnn must be in the range 1 to 9999")), 1);
}

TEST_F(PageQueryStagesTest, PeriodTags)
{
    PageQueryStages stages(host, engine, hooks());
    // The last word has no closing $, so it is not a tag and passes through unchanged.
    EXPECT_EQ(run(stages, QStringLiteral("DOMWDDEGREES(THISWEEK)$|WINDROSE8(TODAY)$|WINDROSE8(TODAY)")),
              QStringLiteral("225|1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0|WINDROSE8(TODAY)"));
    // The scripted 225.4 degrees is shown as 225 by the first tag and as the compass point SW by
    // the second.
    EXPECT_EQ(run(stages, QStringLiteral("MAXGUSTDIR(YESTERDAY)$ MAXGUSTDIRTEXT(YESTERDAY)$")), QStringLiteral("225 SW"));
    EXPECT_TRUE(run(stages, QStringLiteral("DOMWDDEGREES(BADPERIOD)$")).contains(u"no time range"));
    gustDirection = -10000;  // no gust: the tag and the later ones stay
    const QString none = QStringLiteral("MAXGUSTDIR(YESTERDAY)$ MAXGUSTDIR(TODAY)$");
    EXPECT_EQ(run(stages, none), none);
}

// The evaluator hangs on the host, while the time switches belong to the engine. Flipping a switch
// between two pages must change 14:37 into 14:37:00 with the same stages and the same reply.
TEST_F(PageQueryStagesTest, StatTagsUseTheSwitchesOfTheirPageAndOnlyThePageLogs)
{
    auto q = std::make_unique<FakeStatQueryHost>();
    q->reply = [](const StatsQuery& query) -> std::optional<StatsQueryReply> {
        StatsQueryReply r;
        r.query = query;
        r.value = 3;
        r.time = 1710340620.0;  // 2024-03-13 14:37 in London
        return r;
    };
    // Has to happen before the next line, which moves q into the evaluator and leaves it null.
    q->index = host.index;
    host.statQueries = std::make_shared<StatQueryEvaluator>(std::move(q));
    set("timeUnitsMenu", 1);
    PageQueryStages stages(host, engine, hooks());
    EXPECT_EQ(run(stages, QStringLiteral("STAT$TEMPERATURE:MAX:TODAY:TIME$ STAT$TEMPERATURE:MAX:TODAY:TIME$")),
              QStringLiteral("14:37 14:37"));
    engine.iso8601TimeFlag = true;
    EXPECT_EQ(run(stages, QStringLiteral("STAT$TEMPERATURE:MAX:TODAY:TIME$")), QStringLiteral("14:37:00"));

    // A bad tag's answer holds "STAT$", yet it is never read as a new tag.
    EXPECT_EQ(run(stages, QStringLiteral("STAT$TEMPERATURE$ and $5")),
              QStringLiteral("***Syntax Error - bad STAT$ tag. and $5"));
    EXPECT_EQ(run(stages, QStringLiteral("STAT$TEMPERATURE:BLAH$")), QStringLiteral("Syntax Error"));
    // Two bad tags were answered above, yet one failure is counted, and the log line names
    // TEMPERATURE:BLAH.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(logged(QStringLiteral("Error in tag processing when parsing TEMPERATURE:BLAH")), 1);
}

// A whole run of the page thread: two pages showing custom graph 3 get one
// picture, written and queued once, and the STAT$ tags of each page follow
// that page's own switches.
TEST_F(PageQueryStagesTest, ARunOfThePageThreadRendersEachPictureOnce)
{
    set("CustomWebPagesEnabled", "YES");
    set("CustomWebPagesFTPEnabled", "YES");
    set("timeUnitsMenu", 1);
    host.station = true;
    host.ready = true;
    // Keeps the file name without its folder. The list may hold more than pictures, which is why
    // the check below counts one name instead of comparing the list.
    host.upload = [this](const QString& path, int) { uploaded.append(QFileInfo(path).fileName()); };
    auto q = std::make_unique<FakeStatQueryHost>();
    q->live = [](int) { return 12.31; };
    host.statQueries = std::make_shared<StatQueryEvaluator>(std::move(q));
    write(templates + QStringLiteral("/a.htm"), "CUSTOMGRAPH$3$ CUSTOMGRAPH$3$ STAT$TEMPERATURE:CURRENT$");
    write(templates + QStringLiteral("/b.htm"), "DOTSEPARATORS$CUSTOMGRAPH$3$ STAT$TEMPERATURE:CURRENT$");
    // German puts a comma in 12,3. Page b.htm starts with DOTSEPARATORS$ and must show 12.3 in the
    // same run. The default locale is global to the process, so it goes back to C as soon as the
    // run ends.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The thread gets its own copy of host, so the fields must be set before this line. The copied
    // lambdas still record into this fixture.
    CustomWebPagesThread pages{std::make_unique<FakeWebPagesHost>(host)};
    pages.setup();
    pages.run = true;
    pages.processCustomWebPages();
    QLocale::setDefault(QLocale::c());

    auto page = [this](const char* name) { return QString::fromLatin1(read(output + QLatin1Char('/') + QLatin1String(name))); };
    const QString img = QStringLiteral("<img src=\"customgraph3.jpg\" alt=\"Custom Graph customgraph3.jpg\"/>");
    EXPECT_EQ(page("a.htm"), img + QStringLiteral(" ") + img + QStringLiteral(" 12,3"));
    EXPECT_EQ(page("b.htm"), img + QStringLiteral(" 12.3"));
    EXPECT_EQ(read(output + QStringLiteral("/customgraph3.jpg")), QByteArray("jpeg"));
    EXPECT_EQ(rendered, QStringList{QStringLiteral("CUSTOMGRAPH$3$")});
    EXPECT_EQ(uploaded.count(QStringLiteral("customgraph3.jpg")), 1);
    EXPECT_EQ(pages.currentState(), kCustomWebIdle);

    // A refused number does not hold the page back: it is still written with its tag unchanged,
    // and the run ends in the error state.
    write(templates + QStringLiteral("/c.htm"), "CUSTOMGRAPH$0$");
    pages.processCustomWebPages();
    EXPECT_EQ(pages.currentState(), kCustomWebError);
    EXPECT_EQ(read(output + QStringLiteral("/c.htm")), QByteArray("CUSTOMGRAPH$0$"));
}

} // namespace
