// The statistics window, its worker thread, the RTF the two exchange, the
// report dispatcher and the web tags.
#include "StatsWindowFixture.h"

#include "platform/ThreadMessageId.h"
#include "platform/MessagePort.h"
#include "platform/WorkerThread.h"
#include "stats/PrintSelectionDialog.h"
#include "stats/QueryDialog.h"
#include "stats/StatsReportWorker.h"
#include "stats/StatsPrinting.h"
#include "stats/StatsRtf.h"
#include "stats/StatsWebTags.h"
#include "stats/StatsWindow.h"
#include "support/Screenshots.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTextFragment>

namespace {

// The text and font of every fragment of a document.
struct Piece
{
    // These three values are what two documents are compared by. Weight, colour and tab stops are
    // not part of the comparison, so a test that cares about them has to check them itself.
    QString text, family;
    double points;
    bool operator==(const Piece& o) const { return text == o.text && family == o.family && points == o.points; }
};
// Walks the blocks in order and, within each block, its fragments, which are runs of equal
// character format. Two documents match only if their runs are also split at the same places. An
// empty block adds no piece, so blank lines show up in the plain text comparison and not here.
QList<Piece> piecesOf(const QTextDocument& doc)
{
    QList<Piece> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A format can carry a list of families; the first one counts. If the list is empty,
            // the family of the resolved font stands in.
            const QStringList families = f.fontFamilies().toStringList();
            out.append({it.fragment().text(), families.value(0, f.font().family()), f.font().pointSizeF()});
        }
    return out;
}

// What getStatsString(text, type) appends, as rich text.
void directReport(StatsManager& manager, int type, QTextDocument* doc)
{
    // The builder writes straight into the document through this adapter, with no RTF in between,
    // so the result can serve as the reference for text that went through RTF.
    StatsReportText text(doc, StatsReportText::Numbers::Local);
    manager.getStatsString(text, type);
}

// A statistics worker on its own thread, talking to a port on this thread.
class WorkerHarness
{
public:
    // The port's callback fills the received list. Tests wait for it with waitFor, which keeps
    // this thread's event loop running.
    explicit WorkerHarness(StatsManager& manager)
        : m_port([this](const PortMessage& m) { received.append(m); })
    {
        // The diagnostics callback is handed to the worker, which runs on the other thread, so the
        // list it appends to is guarded by the mutex. The received list has no such guard.
        auto worker = std::make_unique<StatsReportWorker>(manager, [this](const QString& line) {
            QMutexLocker locker(&m_lock);
            m_diag.append(line);
        });
        m_thread = std::make_unique<WorkerThread>(std::move(worker), QStringLiteral("StatsManager"));
        m_thread->start(m_port.ref());
    }
    // The join has to happen here in the body. Members are destroyed in reverse order, so the
    // diagnostics list and its mutex would otherwise go before the thread whose callback uses
    // them.
    ~WorkerHarness() { m_thread->quitAndJoin(); }
    PortRef controllerPort() const { return m_port.ref(); }
    // Looks for the hello message among those received and returns its reply port, or a null port
    // while no hello has come. Clearing the received list also discards the hello, so callers keep
    // a copy of the port first.
    PortRef workerPort() const
    {
        for (const PortMessage& m : received)
            if (m.msgid == kStatsThreadHello)
                return m.replyPort;
        return PortRef();
    }
    QStringList diagnostics()
    {
        QMutexLocker locker(&m_lock);
        return m_diag;
    }
    QList<PortMessage> received;

private:
    MessagePort m_port;
    std::unique_ptr<WorkerThread> m_thread;
    QMutex m_lock;
    QStringList m_diag;
};

} // namespace

TEST_F(StatsWindowTest, WorkerAnswersEachRequestWithRtfOfTheDirectBuildersTextAndFonts)
{
    WorkerHarness worker(manager);
    ASSERT_TRUE(waitFor([&] { return !worker.workerPort().isNull(); }));
    // Copied before the loop, because the clear below removes the hello that workerPort() searches
    // for.
    const PortRef port = worker.workerPort();
    for (int type = 0; type <= 7; ++type) {
        // Emptied before each request, so that the first message found afterwards is the answer to
        // this type and not to the one before.
        worker.received.clear();
        ASSERT_TRUE(port.send(kStatsRequest + type, {}, worker.controllerPort()));
        ASSERT_TRUE(waitFor([&] { return !worker.received.isEmpty(); })) << type;
        const PortMessage answer = worker.received.first();
        EXPECT_EQ(answer.msgid, kStatsResult);
        ASSERT_EQ(answer.components.size(), 1);
        QTextDocument fromRtf;
        ASSERT_TRUE(StatsRtf::toDocument(answer.components.first(), &fromRtf)) << type;
        QTextDocument direct;
        directReport(manager, type, &direct);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(fromRtf.toPlainText().toStdString(), direct.toPlainText().toStdString()) << type;
        EXPECT_TRUE(piecesOf(fromRtf) == piecesOf(direct)) << type;
        EXPECT_TRUE(direct.toPlainText().startsWith(QStringLiteral("Statistics as of "))) << type;
    }
}

TEST_F(StatsWindowTest, WorkerIgnoresItsOwnRangeAndLogsAnythingElse)
{
    WorkerHarness worker(manager);
    ASSERT_TRUE(waitFor([&] { return !worker.workerPort().isNull(); }));
    const PortRef port = worker.workerPort();
    worker.received.clear();
    // Four ids that are not report requests. None of them may produce an answer, and together they
    // may leave just one line in the diagnostics.
    for (int id : {801, 802, 803, 900})
        port.send(id, {}, worker.controllerPort());
    // A request sent last is answered after the others have been handled.
    port.send(kStatsRequest + 1, {}, worker.controllerPort());
    ASSERT_TRUE(waitFor([&] { return !worker.received.isEmpty(); }));
    // Exactly one message proves that the four ids before the request got no reply of any kind.
    ASSERT_EQ(worker.received.size(), 1);
    EXPECT_EQ(worker.received.first().msgid, kStatsResult);
    EXPECT_EQ(worker.diagnostics(), QStringList{QStringLiteral("StatsManagerThread: Unhandled port message.")});
}

TEST(StatsRtf, KeepsTextTabStopsAndFontsOfAnyCharacters)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat big;
    big.setFont(QFont(QStringLiteral("Serif"), 14));
    QTextCharFormat body;
    QFont mono(QStringLiteral("Monospace"), 9);
    mono.setBold(true);
    body.setFont(mono);
    // Braces and backslashes are RTF syntax, so this heading comes back intact only if the writer
    // escapes them and the reader undoes it.
    c.insertText(QStringLiteral("Heading {with} \\braces\\"), big);
    QTextBlockFormat tabs;
    tabs.setTabPositions({QTextOption::Tab(120, QTextOption::RightTab), QTextOption::Tab(300, QTextOption::RightTab)});
    c.insertBlock(tabs);
    // Mixes a tab with characters outside ASCII: a degree sign, a no-break space, a dash, an
    // umlaut and a symbol. Each has to be written as an escape to pass the 7-bit check below.
    c.insertText(QStringLiteral("Temp\t-3,5 °C\t27.5\u00a0km/h — Zürich ☂"), body);
    c.insertBlock(tabs);
    c.insertText(QStringLiteral("last\tline"), body);
    const QByteArray rtf = StatsRtf::fromDocument(doc);
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass
    // the comparison with 0x80.
    for (char ch : rtf)
        ASSERT_LT(uchar(ch), 0x80u) << "RTF is 7-bit text";
    QTextDocument back;
    ASSERT_TRUE(StatsRtf::toDocument(rtf, &back));
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    // The fragment comparison also covers the no-break space, which toPlainText() turns into an
    // ordinary space on both sides and so could not show as lost.
    EXPECT_TRUE(piecesOf(back) == piecesOf(doc));
    const QTextBlock second = back.begin().next();
    ASSERT_EQ(second.blockFormat().tabPositions().size(), 2);
    EXPECT_EQ(second.blockFormat().tabPositions().at(1).type, QTextOption::RightTab);
    // The position travels through the RTF as text, so a small rounding difference is accepted.
    EXPECT_NEAR(second.blockFormat().tabPositions().at(1).position, 300, 0.1);
    // Checked separately because Piece does not compare weight.
    EXPECT_TRUE(second.begin().fragment().charFormat().font().bold());
}

TEST(StatsRtf, RefusesOrBoundsHostileInput)
{
    // The expected text is looked at only when ok is true; a refused input must leave the document
    // empty instead.
    struct Case
    {
        const char* name;
        QByteArray rtf;
        bool ok;
        QString text;
    };
    const QList<Case> cases = {
        {"not RTF", "hello", false, {}},
        {"unbalanced close", "{\\rtf1 a}}b", true, "a"},
        {"too deep", "{\\rtf1 " + QByteArray(StatsRtf::kMaxDepth + 5, '{') + "x", false, {}},
        {"huge unicode and font numbers", "{\\rtf1\\f99999999999999\\fs-5\\u99999999999 ?ok\\u-3902?}", true,
         QStringLiteral("ok\uF0C2")},
        {"bad hex and a cut-off escape", "{\\rtf1 a\\'zzb\\", true, "ab"},
        {"ignored destinations", "{\\rtf1{\\*\\generator x;}{\\info{\\title t}}{\\colortbl;\\red1;}text}", true,
         "text"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        EXPECT_EQ(StatsRtf::toDocument(c.rtf, &doc), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(doc.toPlainText(), c.text) << c.name;
        else
            EXPECT_TRUE(doc.isEmpty()) << c.name;
    }
}

TEST_F(StatsWindowTest, DispatcherPutsTheLocationAboveReportsUpToTheDailyOneAndWebTagsAnswerTheSame)
{
    for (int type = 0; type <= 8; ++type) {
        const QString text = manager.getStatsForLocation(type);
        // Types 0 to 6 begin with two line breaks and the station name; 7 and 8 must not.
        EXPECT_EQ(text.startsWith(QStringLiteral("\n\nHilltop")), type < 7) << type;
        EXPECT_GT(text.size(), 30) << type;
    }
    // The header time is taken from the fixture's clock, so the expected text can be built
    // exactly. The call without arguments is that header followed by the report of type 5.
    const QString header = QStringLiteral("Statistics as of ") + manager.reportHeaderTime(clock.now());
    EXPECT_EQ(manager.getStatsString(), header + manager.getStatsForLocation(5));

    struct Tag
    {
        const char* tag;
        int type;  // -1: ST$
    };
    // Two tags, ST1$ and STYEAROVERYEAR$, lead to the same type 5. ST$ alone gets the version with
    // the header line.
    const Tag tags[] = {{"ST$", -1},          {"ST1$", 5},         {"STRECORDS$", 0},      {"STRECENT$", 1},
                        {"STMONTHLY1$", 2},   {"STMONTHLY2$", 3},  {"STMONTHLY$", 4},      {"STYEAROVERYEAR$", 5},
                        {"STDAILY$", 6},      {"STTHISMONTHOV$", 7}, {"STLASTMONTHOV$", 8}};
    for (const Tag& t : tags) {
        // Starts as false here and as true for the unknown tag below, so the flag is right only if
        // the call writes it in both cases.
        bool known = false;
        const QString text = StatsWebTags::replacement(manager, QString::fromLatin1(t.tag), &known);
        EXPECT_TRUE(known) << t.tag;
        EXPECT_EQ(text, t.type < 0 ? manager.getStatsString() : manager.getStatsForLocation(t.type)) << t.tag;
    }
    bool known = true;
    EXPECT_TRUE(StatsWebTags::replacement(manager, QStringLiteral("STNOAAMO$"), &known).isEmpty());
    EXPECT_FALSE(known);
}

TEST(StatsDispatcher, NotEnoughDataGivesTheLocationAndOneLine)
{
    QTemporaryDir home;
    // Done before the defaults and the store are touched, so that they work in the temporary
    // directory.
    TestEnvironment::pointHomeAt(home.path());
    Defaults::sharedInstance().setObject(QStringLiteral("Hilltop"), QStringLiteral("Location1"));
    SkyloomDataManager store;
    // Nothing is put into this store, which is what brings the reports down to their short form.
    // The test builds its own objects instead of using the wired fixture.
    store.init(0);
    StatsEnvironment env;
    env.store = &store;
    auto cache = std::make_shared<StatsManagerThread>();
    cache->init(0, env);
    StatsManager manager;
    FakeStatsHost host;
    host.cacheOf = &cache;
    StatsManagerContext c;
    c.store = &store;
    c.host = &host;
    manager.init(c);
    for (int type : {0, 6})
        EXPECT_EQ(manager.getStatsForLocation(type),
                  QStringLiteral("\n\nHilltop\nNot enough data for statistics yet."));
    // Without the location the text starts with one line break, not two.
    EXPECT_EQ(manager.getStatsForLocation(7), QStringLiteral("\nNot enough data for statistics yet."));
}

// ------------------------------------------------------------------ the window

namespace {

// Stands in for the worker and the application around the window: it records what the window asks
// for and never answers. Tests deliver answers themselves through displayStatsString.
struct WindowHarness final : StatsWindowHost
{
    QList<int> requests;
    bool acceptRequests = true;
    int dailyPrints = 0, monthlyPrints = 0, queries = 0;
    QStringList logged, diag;

    // A refused request returns false and is not recorded, so the requests list holds only those
    // that were accepted. Setting acceptRequests to false imitates a worker that is not there yet.
    bool requestStatsString(int type) override
    {
        if (!acceptRequests)
            return false;
        requests.append(type);
        return true;
    }
    void query(QWidget*) override { ++queries; }
    void printDailyReport() override { ++dailyPrints; }
    void printMonthlyReport() override { ++monthlyPrints; }
    void log(const QString& t) override { logged.append(t); }
    void diagnostics(const QString& t) override { diag.append(t); }
};

} // namespace

TEST_F(StatsWindowTest, EachSelectedTypeShowsTheTextOfItsBuilder)
{
    WindowHarness h;
    StatsWindow window(h);
    window.show();
    // Constructing and showing the window together lead to a single request, for type 0.
    ASSERT_EQ(h.requests, QList<int>{0});
    EXPECT_TRUE(window.spinning());
    for (int type = 0; type <= 7; ++type) {
        h.requests.clear();
        window.typeButtons()->button(type)->click();
        EXPECT_EQ(h.requests, QList<int>{type});
        EXPECT_TRUE(window.spinning());
        EXPECT_EQ(Defaults::sharedInstance().integerForKey(QStringLiteral("statsTypeButtons")), type);
        // The answer is built on this thread by the worker's own function, so the window gets the
        // same kind of RTF without a thread being involved.
        window.displayStatsString(StatsReportWorker::reportAsRtf(manager, type));
        QTextDocument direct;
        directReport(manager, type, &direct);
        EXPECT_EQ(window.textView()->toPlainText().toStdString(), direct.toPlainText().toStdString()) << type;
        EXPECT_FALSE(window.spinning()) << type;
    }
}

TEST_F(StatsWindowTest, TheStationNameIsALineOfItsOwn)
{
    WindowHarness h;
    StatsWindow window(h);
    // Stops at 6 because the report of type 7 does not carry the location.
    for (int type = 0; type <= 6; ++type) {
        window.displayStatsString(StatsReportWorker::reportAsRtf(manager, type));
        QStringList lines;
        for (QTextBlock b = window.textView()->document()->begin(); b.isValid(); b = b.next())
            lines.append(b.text());
        // The list holds whole blocks, so a name that had run together with the neighbouring text
        // would not be found.
        EXPECT_TRUE(lines.contains(QStringLiteral("Hilltop")))
            << type << ": " << lines.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(StatsWindowTest, OpensOnTheStoredTypeOrOnRecordsWhenItIsOutOfRange)
{
    // Pairs of stored and shown type. The range is 0 to 7: 3 and 7 are kept, while 9 and -1 fall
    // back to 0.
    const QList<QPair<int, int>> cases = {{3, 3}, {9, 0}, {-1, 0}, {7, 7}};
    for (const auto& [stored, shown] : cases) {
        // Stored before the window is built, since the constructor picks the type and sends the
        // first request for it.
        Defaults::sharedInstance().setInteger(stored, QStringLiteral("statsTypeButtons"));
        WindowHarness h;
        StatsWindow window(h);
        EXPECT_EQ(window.displayType(), shown) << stored;
        EXPECT_TRUE(window.typeButtons()->button(shown)->isChecked()) << stored;
        EXPECT_EQ(h.requests, QList<int>{shown}) << stored;
    }
}

TEST_F(StatsWindowTest, PrintButtonPrintsEveryView)
{
    // The monthly and daily reports have printouts of their own; every other
    // view prints the report it shows, as one job into a PDF file.
    QTemporaryDir dir;
    QStringList jobs, files;
    // Takes the place of the print dialog: it selects PDF output and returns true to let the job
    // go ahead.
    StatsPrinting::setChooser([](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        return true;
    });
    // Gives each job its own file before anything is written. The name is appended first, so the
    // first job of a case is number 1 and becomes job1.pdf.
    StatsPrinting::setJobObserver([&](const QString& name, QPrinter& printer) {
        jobs.append(name);
        files.append(dir.filePath(QStringLiteral("job%1.pdf").arg(jobs.size())));
        printer.setOutputFileName(files.last());
    });
    // The two numbers are the expected calls to the host's own printouts. A null job name means
    // that no job may reach the observer.
    struct Case
    {
        int type, daily, monthly;
        const char* job;
    };
    for (const Case& c : {Case{0, 0, 0, "Skyloom Statistics - Records"}, Case{1, 0, 0, "Skyloom Statistics - Recent"},
                          Case{2, 0, 0, "Skyloom Statistics - Month 1"}, Case{3, 0, 0, "Skyloom Statistics - Month 2"},
                          Case{4, 0, 1, nullptr}, Case{5, 0, 0, "Skyloom Statistics - Year on Year"},
                          Case{6, 1, 0, nullptr}, Case{7, 0, 0, "Skyloom Statistics - Month Overview"}}) {
        // Emptied for every case, so numbering starts again at job1.pdf and files.first() belongs
        // to the case at hand.
        jobs.clear();
        files.clear();
        WindowHarness h;
        StatsWindow window(h);
        window.changeType(c.type);
        window.displayStatsString(StatsReportWorker::reportAsRtf(manager, c.type));
        window.printButton()->click();
        EXPECT_EQ(h.dailyPrints, c.daily) << c.type;
        EXPECT_EQ(h.monthlyPrints, c.monthly) << c.type;
        if (!c.job) {
            EXPECT_TRUE(jobs.isEmpty()) << c.type;
            continue;
        }
        ASSERT_EQ(jobs, QStringList{QString::fromLatin1(c.job)}) << c.type;
        QFile pdf(files.first());
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << c.type;
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF-")) << c.type;
        // A size limit in addition to the signature, so that a file with little more than a header
        // does not pass.
        EXPECT_GT(bytes.size(), 1000) << c.type;
    }
    // The observer holds references to the local lists and the directory, so both hooks are taken
    // out before those go out of scope.
    StatsPrinting::setChooser({});
    StatsPrinting::setJobObserver({});
}

TEST_F(StatsWindowTest, ClosingHidesTheWindowAndRecordsItClosed)
{
    WindowHarness h;
    StatsWindow window(h);
    // Set to the opposite value first, so that the NO read below can only come from closing the
    // window.
    Defaults::sharedInstance().setObject(QStringLiteral("YES"), QStringLiteral("StatsWinOpen"));
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Defaults::sharedInstance().stringForKey(QStringLiteral("StatsWinOpen")), QStringLiteral("NO"));
    window.queryButton()->click();
    EXPECT_EQ(h.queries, 1);
}

TEST_F(StatsWindowTest, AnEmptyAnswerKeepsTheTextAndStopsTheSpinner)
{
    WindowHarness h;
    StatsWindow window(h);
    window.displayStatsString(StatsReportWorker::reportAsRtf(manager, 0));
    const QString before = window.textView()->toPlainText();
    // Asks again after the first answer has been shown, so there is an open request for the empty
    // answer to end.
    window.doStats();
    window.displayStatsString(QByteArray());
    EXPECT_EQ(window.textView()->toPlainText(), before);
    EXPECT_FALSE(window.spinning());
    // The whole list is compared, so the valid answer before must not have caused a diagnostics
    // line.
    EXPECT_EQ(h.diag, QStringList{QStringLiteral("0**Warning*** 0 passed to [statsManager displayResultsString]")});
}

TEST_F(StatsWindowTest, RequestWithoutAWorkerIsSentAtItsHelloAndLoggedAfterTheLimit)
{
    WindowHarness h;
    // Has to be set before the window is built, because its constructor already sends a request.
    h.acceptRequests = false;
    StatsWindow window(h);
    window.changeType(5);
    EXPECT_TRUE(h.requests.isEmpty());
    EXPECT_TRUE(window.spinning());
    // Not yet past the limit: nothing logged.
    clock.set(clock.now() + StatsReportRequests::kDefaultLimitSeconds - 1);
    window.checkRequests();
    EXPECT_TRUE(h.logged.isEmpty());
    clock.set(clock.now() + 2);
    window.checkRequests();
    // Checked a second time past the limit to show that one overdue request is logged only once.
    window.checkRequests();
    ASSERT_EQ(h.logged.size(), 1);
    EXPECT_TRUE(h.logged.first().contains(QStringLiteral("display type 5"))) << h.logged.first().toStdString();
    // The worker comes (back): the request goes out and its answer is shown.
    h.acceptRequests = true;
    window.workerReady();
    // Only type 5 goes out. The request made on opening was refused too, but the later choice has
    // replaced it.
    EXPECT_EQ(h.requests, QList<int>{5});
    window.displayStatsString(StatsReportWorker::reportAsRtf(manager, 5));
    EXPECT_FALSE(window.spinning());
    EXPECT_TRUE(window.textView()->toPlainText().contains(QStringLiteral("Hilltop")));
    // A worker that goes before answering: its successor gets the request.
    window.changeType(2);
    // Type 2 was accepted once already but not answered, so a new worker's hello sends it again;
    // hence 5, 2, 2.
    window.workerReady();
    EXPECT_EQ(h.requests, (QList<int>{5, 2, 2}));
    EXPECT_TRUE(window.spinning());
    window.displayStatsString(StatsReportWorker::reportAsRtf(manager, 2));
    EXPECT_FALSE(window.spinning());
}

TEST_F(StatsWindowTest, BusyWorkerAnswersEveryQueuedRequestAndTheWindowStaysResponsive)
{
    // The real worker thread; the window's requests go to its port and its
    // answers come back to the window through a port on this thread.
    StatsWindow* shown = nullptr;
    PortRef workerPort;
    // Serves both directions of the start-up: the hello fills in workerPort, and results go to the
    // window once there is one. The pointer is null until then, so a result without a window is
    // dropped. value(0) yields an empty array if a message has no components.
    MessagePort mainPort([&](const PortMessage& m) {
        if (m.msgid == kStatsThreadHello)
            workerPort = m.replyPort;
        if (m.msgid == kStatsResult && shown)
            shown->displayStatsString(m.components.value(0));
    });
    auto thread = std::make_unique<WorkerThread>(std::make_unique<StatsReportWorker>(manager), QStringLiteral("s"));
    thread->start(mainPort.ref());
    ASSERT_TRUE(waitFor([&] { return !workerPort.isNull(); }));
    // Keeps references to the ports, not copies, so both must outlive it. The result of send tells
    // the window whether its request was accepted.
    struct WorkerHost final : StatsWindowHost
    {
        WorkerHost(PortRef& worker, MessagePort& main) : worker(worker), main(main) {}
        bool requestStatsString(int type) override { return worker.send(kStatsRequest + type, {}, main.ref()); }
        PortRef& worker;
        MessagePort& main;
    } host(workerPort, mainPort);
    StatsWindow window(host);
    shown = &window;
    // Several changes in a row: each returns at once; the last one's text
    // is what the window ends with.
    for (int type : {0, 4, 6, 1})
        window.changeType(type);
    EXPECT_TRUE(window.spinning());
    QTextDocument direct;
    directReport(manager, 1, &direct);
    // Earlier answers may be shown on the way; the wait ends when the text of type 1, the last one
    // chosen, is in the view.
    ASSERT_TRUE(waitFor([&] { return window.textView()->toPlainText() == direct.toPlainText(); }));
    EXPECT_FALSE(window.spinning());
    // Cleared before the window is destroyed, so that a late result cannot reach it through the
    // pointer. The thread is then joined while the port it answers to still exists.
    shown = nullptr;
    thread->quitAndJoin();
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, by which they can
// be selected or left out.
class ScreenshotsStatsWindow : public StatsWindowTest
{
};

TEST_F(ScreenshotsStatsWindow, EachReport)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    WindowHarness h;
    StatsWindow window(h);
    for (int type = 0; type <= 7; ++type) {
        window.changeType(type);
        window.displayStatsString(StatsReportWorker::reportAsRtf(manager, type));
        // An empty return value counts as a failed save.
        EXPECT_FALSE(Screenshots::saveWidget(window, QStringLiteral("StatsWindow-%1").arg(type)).isEmpty());
    }
}

TEST_F(ScreenshotsStatsWindow, QuerySheetAndPrintDialog)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    // Connects the dialog to the fixture's store and manager: dates and indexes are converted by
    // the store, and a query is handled by the manager and turned into text. It holds references
    // only, so both must outlive it.
    struct Host final : QueryDialogHost
    {
        Host(SkyloomDataManager& store, StatsManager& manager) : store(store), manager(manager) {}
        QDateTime dateFromIndex(int64_t index) const override { return store.getDateFromIndex(index); }
        int64_t indexFromDate(const QDateTime& d) const override { return store.getIndexFromDate(d); }
        QString answer(const StatsQuery& q) const override
        {
            return manager.convertReplyToString(manager.handleQuery(q));
        }
        SkyloomDataManager& store;
        StatsManager& manager;
    } host(*store, manager);
    QueryDialog query(host);
    query.find();
    EXPECT_FALSE(Screenshots::saveWidget(query, QStringLiteral("StatsQuerySheet")).isEmpty());
    PrintSelectionDialog print;
    EXPECT_FALSE(Screenshots::saveWidget(print, QStringLiteral("PrintSelectionDialog")).isEmpty());
}
