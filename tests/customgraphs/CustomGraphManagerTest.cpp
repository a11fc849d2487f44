/*
 * Drives a CustomGraphManager against real files in the data folder, with fake windows in place of
 * the user interface. The fixture is the manager's host and also supplies its clock and window
 * factory, so log lines, alert titles and killed ids collect in its members. A test makes a
 * manager, calls initWithController to load the file, changes graphs, and then compares the
 * manager's answers with what is on disk. Making a second manager stands for a restart.
 */
#include "customgraphs/CustomGraphTestSupport.h"
#include "customgraphs/CustomGraphManager.h"
#include "customgraphs/CustomGraphWebWindow.h"
#include "customgraphs/CustomGraphsMenu.h"

#include <cmath>
#include <limits>
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using D = CustomGraphDefinition;

namespace {

// A graph window without widgets: the web copy draws from generated data.
class FakeGraphWindow : public CustomGraphManagedWindow
{
public:
    // The id, tag, web size and type are taken from the definition once, so later changes to the
    // definition do not reach this window by themselves. The owner, and with it the data source,
    // goes to the web copy's view only.
    FakeGraphWindow(const D& d, FakeGraphOwner& owner, std::vector<int64_t>* killed)
        : m_id(d.unique_id), m_tag(d.web_tag), m_killed(killed)
    {
        m_web.view()->setWindowController(&owner);
        m_web.setWidth(d.web_width);
        m_web.setHeight(d.web_height);
        m_view.setType(d.type_menu);
    }
    int64_t unique_id() const override { return m_id; }
    QString webTagString() const override { return m_tag; }
    CustomGraphView* view() const override { return &m_view; }
    CustomGraphWebWindow* webWindow() const override { return &m_web; }
    void showInFront() override { ++shown; }
    void display() override { ++displayed; }
    void kill() override { m_killed->push_back(m_id); }
    int shown = 0;
    int displayed = 0;

private:
    int64_t m_id;
    QString m_tag;
    // Not owned: this is the fixture's list, which has to outlive the window.
    std::vector<int64_t>* m_killed;
    // The interface hands out non-const pointers from const methods, so the view and the web copy
    // have to be mutable.
    mutable CustomGraphView m_view;
    mutable CustomGraphWebWindow m_web;
};

class CustomGraphManagerTest : public ::testing::Test, public CustomGraphManagerHost
{
protected:
    void SetUp() override
    {
        QDir data(Paths::dataFolder());
        data.mkpath(QStringLiteral("."));
        // Each test starts without a definitions file or one moved aside.
        for (const QString& f : data.entryList({QStringLiteral("SkyloomCustomGraphs.plist*")}, QDir::Files))
            data.remove(f);
        Clock::setCurrent(&clock);
    }
    // The clock is a member of the fixture, so the global pointer to it must be cleared before the
    // fixture goes away.
    void TearDown() override { Clock::setCurrent(nullptr); }

    void logEntry(const QString& text) override { log.append(text); }
    // Answers at once with a preset button: 1, the fixture's default, is OK and 0 is Cancel. Just
    // the title is recorded.
    int alert(const QString& title, const QString&, const QStringList&) override
    {
        alerts.append(title);
        return answer;
    }
    void drainRunLoop() override {}

    // Makes fake windows on the fixture's owner.
    class FakeWindowFactory final : public CustomGraphWindowFactory
    {
    public:
        explicit FakeWindowFactory(CustomGraphManagerTest& test) : t(test) {}
        std::unique_ptr<CustomGraphManagedWindow> makeWindow(CustomGraphManager&, const D& d, bool) override
        {
            return std::make_unique<FakeGraphWindow>(d, t.owner, &t.killed);
        }

    private:
        CustomGraphManagerTest& t;
    };

    // Managers are kept until the fixture ends, so an earlier one is still alive when a test
    // starts a second. The returned reference stays valid as the vector grows, because the vector
    // moves the pointers and not the managers.
    CustomGraphManager& makeManager()
    {
        managers.push_back(std::make_unique<CustomGraphManager>(*this, std::make_unique<FakeWindowFactory>(*this)));
        return *managers.back();
    }
    static QVariantList fileList() { return PropertyList::readFile(CustomGraphManager::filePath()).toList(); }
    // Gives one string per graph in file order, with an empty one where the key is missing, so
    // positions still match the graphs. Booleans come out as "true" and "false".
    static QStringList fileValues(const QString& key)
    {
        QStringList out;
        for (const QVariant& d : fileList())
            out.append(d.toMap().value(key).toString());
        return out;
    }
    static void writeFile(const QVariantList& list)
    {
        ASSERT_TRUE(PropertyList::writeFile(CustomGraphManager::filePath(), list));
    }

    FakeClock clock{1765000000.4};
    FakeGraphSource source{100, QDateTime(QDate(2026, 6, 10), QTime(12, 0))};
    FakeGraphOwner owner{&source};
    std::vector<int64_t> killed;
    QStringList log;
    QStringList alerts;
    int answer = 1;
    // Last: the managers' windows report to the members above as they go.
    std::vector<std::unique_ptr<CustomGraphManager>> managers;
};

} // namespace

// An id is the clock's whole second or one more than the largest id in use, whichever is greater.
// With the clock held at 1765000000.4 the three graphs get ...000, ...001 and ...002. At
// 1765100000 the clock is ahead again and is used as it is. Names and tags take the lowest free
// number, so after the first graph is deleted, 1 comes before 3, which the rename to Barn has also
// freed.
TEST_F(CustomGraphManagerTest, GraphsMadeInOneSecondGetDifferentIdsAndTheFirstFreeNamesAndTags)
{
    CustomGraphManager& m = makeManager();
    m.initWithController();
    m.createCustomGraph();
    m.createCustomGraph();
    m.createCustomGraph();
    const auto graphs = m.graphs();
    ASSERT_EQ(graphs.size(), 3u);
    EXPECT_EQ(graphs[0].unique_id, 1765000000) << "the creation time in whole seconds";
    EXPECT_EQ(graphs[1].unique_id, 1765000001);
    EXPECT_EQ(graphs[2].unique_id, 1765000002);
    EXPECT_EQ(fileValues(D::kGraphName), (QStringList{"New Graph 1", "New Graph 2", "New Graph 3"}));

    // Freed numbers are given again; a later clock wins over the largest id.
    m.deleteCustomGraphWithID(graphs[0].unique_id);
    ASSERT_TRUE(m.updateWindowName(QStringLiteral("Barn"), graphs[2].unique_id));
    clock.set(1765100000);
    m.createCustomGraph();
    const D made = m.graphs().back();
    EXPECT_EQ(made.graph_name, QStringLiteral("New Graph 1"));
    EXPECT_EQ(made.web_tag, QStringLiteral("CUSTOMGRAPH$1$"));
    EXPECT_EQ(made.unique_id, 1765100000);
    EXPECT_EQ(killed, std::vector<int64_t>{graphs[0].unique_id});

    // A second start reads the same list and makes one window per graph.
    CustomGraphManager& again = makeManager();
    again.initWithController();
    EXPECT_EQ(again.graphNames(), (QStringList{"New Graph 2", "Barn", "New Graph 1"}));
    EXPECT_EQ(again.windowCount(), 3);
}

// The third content is a well-formed property list whose root is a dictionary, so parsing succeeds
// and the check of the root's type has to turn it away.
TEST_F(CustomGraphManagerTest, AnUnreadableFileIsMovedAsideLoggedAndNotWrittenOver)
{
    struct Case
    {
        QByteArray content;
        const char* what;
    };
    for (const Case& c : {Case{"<plist><array><dict>", "cut short"}, Case{"\x01\x02garbage", "not a plist"},
                          Case{"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>", "not a list"}}) {
        SCOPED_TRACE(c.what);
        QDir data(Paths::dataFolder());
        // SetUp clears the folder once per test, but each round here needs it clear, or the .bad
        // file of the previous round would still be there.
        for (const QString& f : data.entryList({QStringLiteral("SkyloomCustomGraphs.plist*")}))
            data.remove(f);
        QFile f(CustomGraphManager::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        // Writes are buffered, so the file must be closed before the manager reads it.
        f.close();
        log.clear();
        CustomGraphManager& m = makeManager();
        m.initWithController();
        EXPECT_EQ(m.getNumberOfGraphs(), 0);
        QFile aside(CustomGraphManager::filePath() + QStringLiteral(".bad"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.content) << "the user's file is kept as it was";
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QStringLiteral(".bad")));
        EXPECT_EQ(fileList(), QVariantList()) << "a fresh list in place of the file";
    }
}

TEST_F(CustomGraphManagerTest, AFileThatCannotBeMovedAsideIsNeverSavedOver)
{
    // The data folder refuses new files, so the unreadable file stays put.
    QFile f(CustomGraphManager::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("damaged");
    f.close();
    QFile folder(Paths::dataFolder());
    const auto permissions = folder.permissions();
    // Renaming a file needs write permission on its folder, while writing into an existing file
    // does not. The move therefore fails, yet saving in place would still succeed, and that is
    // what the manager must refrain from.
    ASSERT_TRUE(folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    CustomGraphManager& m = makeManager();
    m.initWithController();
    m.createCustomGraph();
    // Restored before the checks, because a failed ASSERT or a skip leaves the test at once and
    // later tests have to write in this folder.
    folder.setPermissions(permissions);
    if (QFileInfo::exists(CustomGraphManager::filePath() + QStringLiteral(".bad")))
        GTEST_SKIP() << "this user may write into a read-only folder";
    QFile kept(CustomGraphManager::filePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("damaged"));
    EXPECT_EQ(m.getNumberOfGraphs(), 1) << "the graph works in memory";
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log[0].contains(QStringLiteral("will not be saved")));
}

TEST_F(CustomGraphManagerTest, RemotePictureRequestsAreBoundedAndAnswerTheirErrorCodes)
{
    CustomGraphManager& m = makeManager();
    m.initWithController();
    m.createCustomGraph();
    const QString id = QString::number(m.graphs()[0].unique_id);
    struct Case
    {
        // The graph's id, then the picture's width and height, all as text.
        QString p1, p2, p3;
        int error;
        QSize size; // of the PNG; empty for the JPEG at the web size
    };
    // With both sizes blank or both "0" the answer is the JPEG at the web size. Otherwise each
    // side must be a whole number from 1 to 4096, and one size alone is an error. The limit holds
    // for each side by itself, so 4096 by 1 passes and 4097 by 10 does not. Code -4 means a
    // parameter that cannot be used, and -5 a well-formed id that no graph has.
    const Case cases[] = {
        {id, {}, {}, 0, {}},
        {id, QStringLiteral("0"), QStringLiteral("0"), 0, {}},
        {id, QStringLiteral("100"), QStringLiteral("50"), 0, QSize(100, 50)},
        {id, QStringLiteral("4096"), QStringLiteral("1"), 0, QSize(4096, 1)},
        {id, QStringLiteral("4097"), QStringLiteral("10"), -4, {}},
        {id, QStringLiteral("10"), QStringLiteral("99999999999"), -4, {}},
        {id, QStringLiteral("-5"), QStringLiteral("10"), -4, {}},
        {id, QStringLiteral("10"), QStringLiteral("0"), -4, {}},
        {id, QStringLiteral("100"), {}, -4, {}},
        {id, QStringLiteral("wide"), QStringLiteral("10"), -4, {}},
        {{}, {}, {}, -4, {}},
        {QStringLiteral("12abc"), {}, {}, -4, {}},
        {QStringLiteral("42"), {}, {}, -5, {}},
        {QStringLiteral("42"), QStringLiteral("10"), QStringLiteral("10"), -5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.p1 + "/" + c.p2 + "/" + c.p3).toStdString());
        // No row expects 1, so a request that left the code unset would fail the check.
        int error = 1;
        const QByteArray data = m.processRemotePictureRequest(c.p1, c.p2, c.p3, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(data.isEmpty(), c.error != 0);
        if (c.error != 0)
            continue;
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(data));
        EXPECT_EQ(picture.size(), c.size.isEmpty() ? QSize(314, 232) : c.size);
    }
    EXPECT_TRUE(m.getAsData(m.graphs()[0].unique_id, 0, 10).isEmpty());
    EXPECT_FALSE(m.getAsJpeg(QStringLiteral("CUSTOMGRAPH$1$")).isEmpty());
    // The number matches a graph but the prefix does not, so the whole tag has to match.
    EXPECT_TRUE(m.getAsJpeg(QStringLiteral("CUSTOMGAUGE$1$")).isEmpty());
}

TEST_F(CustomGraphManagerTest, ListsMenuAndWindowStateFollowTheDefinitions)
{
    CustomGraphManager& m = makeManager();
    // Built before any graph exists and not refreshed by the test, so the item counts below show
    // that the menu follows the manager by itself.
    CustomGraphsMenu menu(m);
    m.initWithController();
    EXPECT_EQ(fileList(), QVariantList()) << "a first start writes an empty list";
    EXPECT_EQ(menu.actions().size(), CustomGraphsMenu::kFixedItems);
    EXPECT_FALSE(menu.deleteAction()->isEnabled());
    // Rows outside the list answer -1 for an id and a null string for a name.
    EXPECT_EQ(m.getGraphID(0), -1);
    EXPECT_TRUE(m.getGraphName(-1).isNull());

    m.createCustomGraph();
    m.createCustomGraph();
    EXPECT_EQ(menu.actions().size(), CustomGraphsMenu::kFixedItems + 2);
    EXPECT_TRUE(menu.deleteAction()->isEnabled());
    EXPECT_EQ(m.getGraphTag(1), QStringLiteral("CUSTOMGRAPH$2$"));
    const int64_t first = m.getGraphID(0);

    // Cancel leaves everything; OK deletes.
    answer = 0;
    m.deleteCustomGraph(0);
    EXPECT_EQ(m.getNumberOfGraphs(), 2);
    EXPECT_EQ(alerts, QStringList{"Delete Custom Graph"});  // a title, not its key

    // A window closed by the user stays closed; the ones open at quit reopen.
    ASSERT_TRUE(m.updateWindowOpen(false, first));
    m.showCustomGraph(1);
    m.shutDown();
    // After shutDown a closing window is no longer recorded. Otherwise the windows that close at
    // quit would be saved as closed and would not reopen at the next start.
    EXPECT_FALSE(m.updateWindowOpen(false, m.getGraphID(1)));
    EXPECT_EQ(fileValues(D::kWindowOpen), (QStringList{"false", "true"}));
    EXPECT_FALSE(m.updatePeriod(3, 42)) << "an id no graph has";

    // Only the rolling statistics types follow the history cursor: a
    // real-time graph stays at now, a calendar one on its period.
    for (int type : {0, 1, 3, 4}) {
        ASSERT_TRUE(m.updateType(type, first));
        // The fake window took its type when it was built, so the view is set by hand to match the
        // definition. The scroll index is put back to 0 because the previous type may have left it
        // at 500.
        m.window(first)->view()->setType(type);
        m.window(first)->view()->setScrollIndex(0);
        m.setScrollIndex(500);
        EXPECT_EQ(m.window(first)->view()->scrollIndex(), type >= 1 && type <= 3 ? 500 : 0) << type;
    }
}

TEST_F(CustomGraphManagerTest, TheFileIsReplacedWholeNeverRewrittenInPlace)
{
    CustomGraphManager& m = makeManager();
    m.initWithController();
    m.createCustomGraph();
    const int64_t id = m.getGraphID(0);
    // A reader that opened the file before a change still reads the whole
    // earlier file: the change arrives as a new file put in its place.
    QFile before(CustomGraphManager::filePath());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    ASSERT_TRUE(m.updateWindowName(QStringLiteral("Orchard"), id));
    // Read through the handle opened before the rename, which still leads to the replaced file. An
    // in-place rewrite would show Orchard here, or a mixture of both.
    const QVariantList old = PropertyList::parse(before.readAll()).toList();
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old[0].toMap().value(D::kGraphName).toString(), QStringLiteral("New Graph 1"));
    EXPECT_EQ(fileValues(D::kGraphName), QStringList{"Orchard"});
    const QStringList left = QDir(Paths::dataFolder()).entryList(QDir::Files);
    EXPECT_EQ(left.filter(QStringLiteral("SkyloomCustomGraphs")), QStringList{"SkyloomCustomGraphs.plist"})
        << "no temporary file is left behind";
}

// A definition whose numbers cannot be used (not finite, or an id no clock
// gives) is left out with one line in the user log; the others open.
TEST_F(CustomGraphManagerTest, DefinitionsWithNumbersThatCannotBeUsedAreLeftOutAndTheRestKept)
{
    // Builds one dictionary as raw text, so that nan, -inf and 1e300 reach the parser exactly as
    // spelled.
    const auto graph = [](const char* id, const char* name, const char* extra = "") {
        return QByteArray("<dict><key>unique_id</key>") + id + "<key>graph_name</key><string>" + name
            + "</string>" + extra + "</dict>";
    };
    QFile f(CustomGraphManager::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Four of the six must go: a nan width, the largest 64-bit id, an infinite window position and
    // a real id far beyond 64 bits. Here the whole definition is dropped for a nan in a real
    // number, whereas fromMap by itself turns the text nan into 0.
    f.write("<plist><array>" + graph("<integer>1</integer>", "First")
            + graph("<integer>3</integer>", "nan", "<key>drawing_width1</key><real>nan</real>")
            + graph("<integer>9223372036854775807</integer>", "id")
            + graph("<integer>4</integer>", "huge", "<key>window_orig_x</key><real>-inf</real>")
            + graph("<real>1e300</real>", "real id") + graph("<integer>2</integer>", "Second") + "</array></plist>");
    f.close();
    CustomGraphManager& m = makeManager();
    m.initWithController();
    EXPECT_EQ(m.graphNames(), (QStringList{"First", "Second"}));
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("4 graph definitions"))) << log[0].toStdString();
    // A new graph's id follows the readable ones.
    m.createCustomGraph();
    // The largest id kept is 2, so the clock decides. Had the largest 64-bit id been counted, one
    // more than it would overflow.
    EXPECT_EQ(m.graphs().back().unique_id, 1765000000);
}
