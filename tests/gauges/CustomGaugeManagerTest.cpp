/*
 * Drives the gauge manager and its menu against a definitions file on disk and compares what is
 * held in memory with what was saved. Tests mostly seed the file, build a manager, call
 * initWithController to load it, and then edit. Some work, such as the rebuild after a
 * transparency switch, is left to the event loop, so checks before and after processEvents can
 * rightly differ. Recorders such as log and alerts belong to the fixture and outlive a single
 * manager, so tests clear them before the step they measure.
 */
#include "gauges/GaugeManagerTestSupport.h"
#include "gauges/CustomGaugesMenu.h"

#include <QDir>

#include <cmath>
#include <limits>
#include <QFile>
#include <QFileInfo>

namespace D = CustomGaugeDefinition;

TEST_F(GaugeManagerTest, CreateCloneRenameDeleteAndReloadRoundTripThroughTheFile)
{
    CustomGaugeManager& m = makeManager();
    m.initWithController();
    create(m);
    create(m);
    ASSERT_EQ(m.gaugeNames(), (QStringList{"New Gauge 1", "New Gauge 2"}));
    // Ids are read back from the list, since the manager chooses them and every later call
    // addresses a gauge by id.
    const qint64 first = m.gaugesArray()[0].toMap().value(D::kUniqueId).toLongLong();
    const qint64 second = m.gaugesArray()[1].toMap().value(D::kUniqueId).toLongLong();
    // The base type is changed before cloning, so the clone can show 4 in the file only by having
    // copied it.
    ASSERT_TRUE(m.updateBaseType(4, first));
    m.cloneMe(first);
    ASSERT_TRUE(m.updateWindowName(QStringLiteral("Garden"), first));
    // The list goes from first, second, clone to first, clone: a delete closes the gap and keeps
    // the order of the rest.
    m.deleteCustomGaugeWithID(second);

    EXPECT_EQ(fileValues(D::kName), (QStringList{"Garden", "Clone gauge"}));
    // The clone's tag was chosen while tag 2 was in use.
    EXPECT_EQ(fileValues(D::kWebTag), (QStringList{"CUSTOMGAUGE$1$", "CUSTOMGAUGE$3$"}));
    EXPECT_EQ(fileValues(D::kBaseType), (QStringList{"4", "4"})) << "the clone copies every setting";
    EXPECT_EQ(killedIds, std::vector<qint64>{second});

    // A second start reads the same list and opens one window per gauge.
    CustomGaugeManager& again = makeManager();
    again.initWithController();
    EXPECT_EQ(again.gaugeNames(), (QStringList{"Garden", "Clone gauge"}));
    EXPECT_EQ(again.windowCount(), 2);
    EXPECT_EQ(again.getAsPNG(QStringLiteral("CUSTOMGAUGE$3$")), QByteArray("picture of CUSTOMGAUGE$3$"));
    // Tag 2 went with the deleted gauge. Asking for it gives empty bytes, not the picture of a
    // gauge that moved up in the list.
    EXPECT_TRUE(again.getAsPNG(QStringLiteral("CUSTOMGAUGE$2$")).isEmpty());
}

TEST_F(GaugeManagerTest, SixteenGaugesBlockAnotherUnlessTheSettingLiftsTheLimit)
{
    struct Case
    {
        // The setting may be stored as text, a number or a boolean, so the cases cover "NO",
        // "YES", 1 and true.
        QVariant setting;
        bool allowed;
    };
    for (const Case& c : {Case{QStringLiteral("NO"), false}, Case{QStringLiteral("YES"), true},
                          Case{qint64(1), true}, Case{true, true}}) {
        SCOPED_TRACE(c.setting.toString().toStdString());
        // Each case starts from its own file and an empty alert list; otherwise the 18 gauges of
        // an allowed case would carry over into the next.
        QFile::remove(CustomGaugeManager::filePath());
        Defaults::sharedInstance().setObject(c.setting, QStringLiteral("OverrideMaxCustomGauges"));
        QVariantList list;
        for (int n = 1; n <= 16; ++n)
            list.append(gauge(n, QStringLiteral("G%1").arg(n), QStringLiteral("CUSTOMGAUGE$%1$").arg(n)));
        writeFile(list);
        alerts.clear();
        CustomGaugeManager& m = makeManager();
        m.initWithController();
        create(m);
        m.cloneMe(3);
        // With the limit lifted, 16 gauges plus one created and one cloned make 18. Otherwise both
        // requests are refused, each with its own alert, and neither the list nor the file grows.
        EXPECT_EQ(m.gaugesArray().size(), c.allowed ? 18 : 16);
        EXPECT_EQ(fileList().size(), c.allowed ? 18 : 16);
        EXPECT_EQ(alerts, c.allowed ? QStringList() : QStringList({"Too many custom gauges", "Too many custom gauges"}));
    }
}

// The name and tag numbers are searched separately. Names 1 and 3 are taken, so the name gets 2;
// tags 1, 2 and 4 are taken, so the tag gets 3. The two numbers of one gauge therefore need not
// match.
TEST_F(GaugeManagerTest, ANewGaugeTakesTheFirstFreeNameAndTagNumbers)
{
    // Names are compared exactly: a lower-case name does not take a number.
    writeFile({gauge(1, QStringLiteral("New Gauge 1"), QStringLiteral("CUSTOMGAUGE$1$")),
               gauge(2, QStringLiteral("New Gauge 3"), QStringLiteral("CUSTOMGAUGE$2$")),
               gauge(3, QStringLiteral("new gauge 2"), QStringLiteral("CUSTOMGAUGE$4$"))});
    CustomGaugeManager& m = makeManager();
    m.initWithController();
    create(m);
    const QVariantMap made = m.gaugesArray().last().toMap();
    EXPECT_EQ(made.value(D::kName).toString(), QStringLiteral("New Gauge 2"));
    EXPECT_EQ(made.value(D::kWebTag).toString(), QStringLiteral("CUSTOMGAUGE$3$"));
    EXPECT_TRUE(made.value(D::kDisclosureOpen).toBool());
    EXPECT_FALSE(made.value(D::kTransparent).toBool());
}

TEST_F(GaugeManagerTest, GaugesMadeInTheSameSecondGetDifferentIds)
{
    // The stored id is 50 seconds ahead of the first id that an empty list gets below. New ids
    // must continue above it, so create, clone and create give 51, 52 and 53 past 1'700'000'000.
    writeFile({gauge(1'700'000'000 + 50, QStringLiteral("Later clock"), QStringLiteral("CUSTOMGAUGE$1$"))});
    CustomGaugeManager& m = makeManager();
    m.initWithController();
    create(m);
    m.cloneMe(1'700'000'000 + 50);
    create(m);
    QList<qint64> ids;
    for (const QVariant& d : m.gaugesArray())
        ids.append(d.toMap().value(D::kUniqueId).toLongLong());
    // An id from a clock that was ahead is never reused.
    EXPECT_EQ(ids, (QList<qint64>{1'700'000'050, 1'700'000'051, 1'700'000'052, 1'700'000'053}));

    // Without the file, no stored id is left to stay above. The first new id is 1'700'000'000 and
    // the second, made in the same second, is one higher.
    QFile::remove(CustomGaugeManager::filePath());
    CustomGaugeManager& fresh = makeManager();
    fresh.initWithController();
    create(fresh);
    create(fresh);
    EXPECT_EQ(fresh.gaugesArray()[0].toMap().value(D::kUniqueId).toLongLong(), 1'700'000'000);
    EXPECT_EQ(fresh.gaugesArray()[1].toMap().value(D::kUniqueId).toLongLong(), 1'700'000'001);
}

TEST_F(GaugeManagerTest, AnUnreadableFileIsKeptAsideAndNotReplacedByAnEmptyList)
{
    // Two ways to be unreadable: XML cut off in the middle of an element, and a well-formed
    // property list whose root is a dictionary where a list of gauges is expected.
    const QByteArray contents[] = {QByteArray("<plist><array><dict><key>gauge_name"),
                                   PropertyList::serialise(QVariantMap{{"a", 1}})};
    // The second round finds ".bad" already taken by the first, so its file must go to ".bad1" and
    // not overwrite the earlier copy.
    const QString asides[] = {CustomGaugeManager::filePath() + ".bad", CustomGaugeManager::filePath() + ".bad1"};
    for (int i = 0; i < 2; ++i) {
        QDir().mkpath(QFileInfo(CustomGaugeManager::filePath()).path());
        QFile f(CustomGaugeManager::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents[i]);
        f.close();
        log.clear();
        CustomGaugeManager& m = makeManager();
        m.initWithController();
        EXPECT_TRUE(m.gaugesArray().isEmpty());
        QFile aside(asides[i]);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << asides[i].toStdString();
        EXPECT_EQ(aside.readAll(), contents[i]);
        // The user gets a single line per unreadable file, and it must name the copy so that the
        // definitions can be recovered by hand.
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(asides[i])) << log[0].toStdString();
    }
    // Both unreadable files are kept, side by side.
    EXPECT_EQ(QDir(QFileInfo(CustomGaugeManager::filePath()).path())
                  .entryList({QStringLiteral("SkyloomCustomGauges.plist.bad*")}, QDir::Files)
                  .size(),
              2);
}

TEST_F(GaugeManagerTest, AFailedSaveAnswersFailureAndIsLoggedOnce)
{
    writeFile({gauge(7, QStringLiteral("G"), QStringLiteral("CUSTOMGAUGE$1$"))});
    CustomGaugeManager& m = makeManager();
    m.initWithController();
    // A folder where the file should be: the write cannot replace it.
    QFile::remove(CustomGaugeManager::filePath());
    // mkpath creates a directory with the file's own name.
    ASSERT_TRUE(QDir().mkpath(CustomGaugeManager::filePath()));
    log.clear();
    EXPECT_FALSE(m.updateBaseType(2, 7));
    EXPECT_FALSE(m.updateGlassType(1, 7));
    // Two saves failed in a row but only the first is logged, so repeated edits on a full or
    // locked disk do not flood the log.
    EXPECT_EQ(log.size(), 1);
    EXPECT_EQ(m.definition(7).value(D::kGlassType).toInt(), 1) << "the change stays in memory";
    // With the obstacle gone, the same manager saves again without a restart; an earlier failure
    // does not block later writes.
    ASSERT_TRUE(QDir().rmdir(CustomGaugeManager::filePath()));
    EXPECT_TRUE(m.updateGlassType(2, 7));
    // False therefore has two meanings for a caller: the save failed, or no gauge has this id.
    EXPECT_FALSE(m.updateGlassType(2, 8)) << "no such gauge";
}

TEST_F(GaugeManagerTest, CreationWaitsForTheGaugesToOpenAndTheMenuIsOffMeanwhile)
{
    writeFile({gauge(1, QStringLiteral("A"), QStringLiteral("CUSTOMGAUGE$1$")),
               gauge(2, QStringLiteral("B"), QStringLiteral("CUSTOMGAUGE$2$"))});
    CustomGaugeManager& m = makeManager();
    CustomGaugesMenu menu(m);
    std::vector<bool> menuEnabled;
    std::vector<int> sizes;
    // The hook runs once for each of the two gauges while it opens. It asks for a new gauge and
    // pumps events, yet the list must still hold 2 entries each time, because inserting during the
    // load would change the list being walked.
    duringLoad = [&] {
        menuEnabled.push_back(menu.isEnabled());
        // A create command reaching the manager while the run loop is pumped.
        m.createCustomGauge();
        QCoreApplication::processEvents();
        sizes.push_back(int(m.gaugesArray().size()));
    };
    m.initWithController();
    EXPECT_EQ(menuEnabled, (std::vector<bool>{false, false}));
    EXPECT_EQ(sizes, (std::vector<int>{2, 2}));
    // Cleared before the waiting request is served, so that opening the new gauge cannot run the
    // hook and ask for yet another.
    duringLoad = nullptr;
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu.isEnabled());
    // The hook asked twice, but one gauge is made: requests that arrive during the load are merged
    // into one.
    EXPECT_EQ(m.gaugeNames(), (QStringList{"A", "B", "New Gauge 1"}));
    EXPECT_EQ(m.windowCount(), 3);
}

TEST_F(GaugeManagerTest, TheMenuListsTheGaugesAndItsDeleteSubmenuAsks)
{
    writeFile({gauge(1, QStringLiteral("A"), QStringLiteral("CUSTOMGAUGE$1$")),
               gauge(2, QStringLiteral("B"), QStringLiteral("CUSTOMGAUGE$2$"))});
    CustomGaugeManager& m = makeManager();
    CustomGaugesMenu menu(m);
    m.initWithController();
    // Gauge entries follow a fixed number of standing items, so the titles are read from
    // kFixedItems onwards.
    auto titles = [&] {
        QStringList out;
        for (QAction* a : menu.actions().mid(CustomGaugesMenu::kFixedItems))
            out.append(a->text());
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{"A", "B"}));
    ASSERT_EQ(menu.deleteSubMenu()->actions().size(), 2);

    alertAnswer = 0;  // Cancel
    // Entry 0 of the submenu is gauge A. A cancelled question must leave both the list and the
    // file as they were.
    menu.deleteSubMenu()->actions()[0]->trigger();
    EXPECT_EQ(m.gaugeNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(fileValues(D::kName), (QStringList{"A", "B"}));
    alertAnswer = 1;  // OK
    menu.deleteSubMenu()->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(m.gaugeNames(), QStringList{"B"});
    EXPECT_EQ(fileValues(D::kName), QStringList{"B"});
    EXPECT_EQ(titles(), QStringList{"B"});
    EXPECT_TRUE(m.getAsPNG(QStringLiteral("CUSTOMGAUGE$1$")).isEmpty());
    // One question for each trigger, the cancelled one included.
    EXPECT_EQ(alerts.size(), 2);

    // After the delete, the first entry past the fixed items is B, and choosing it brings B's
    // window to the front once.
    menu.actions()[CustomGaugesMenu::kFixedItems]->trigger();
    EXPECT_EQ(fakes.back()->fronted, 1);
    m.deleteCustomGaugeWithID(2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu.deleteAction()->isEnabled());
}

// The menu as a whole and its delete item are switched separately: turning the menu back on after
// the load must not also enable deleting when the list is empty.
TEST_F(GaugeManagerTest, WithNoGaugesTheDeleteItemStaysOffAfterTheGaugesHaveOpened)
{
    CustomGaugeManager& m = makeManager();
    CustomGaugesMenu menu(m);
    m.initWithController();  // opening the (no) gauges switches the menu off and on again
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu.isEnabled());
    EXPECT_FALSE(menu.deleteAction()->isEnabled());
}

TEST_F(GaugeManagerTest, ATransparencySwitchRebuildsTheGaugeLastInListAndFile)
{
    writeFile({gauge(1, QStringLiteral("A"), QStringLiteral("CUSTOMGAUGE$1$")),
               gauge(2, QStringLiteral("B"), QStringLiteral("CUSTOMGAUGE$2$"))});
    CustomGaugeManager& m = makeManager();
    m.initWithController();
    // The gauge is closed and made anew, which moves it to the end: A, B becomes B, A. Code that
    // keeps a list index across this call would then point at another gauge; the id stays valid.
    m.updateTransparent(true, 1);
    EXPECT_EQ(m.gaugeNames(), (QStringList{"A", "B"})) << "rebuilt from the event loop, not at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(m.gaugeNames(), (QStringList{"B", "A"}));
    EXPECT_EQ(fileValues(D::kName), (QStringList{"B", "A"}));
    // B comes first now and has no transparency entry in the file, hence the empty text; the
    // rebuilt A carries "true".
    EXPECT_EQ(fileValues(D::kTransparent), (QStringList{"", "true"}));
    EXPECT_EQ(killedIds, std::vector<qint64>{1});
    EXPECT_EQ(m.windowCount(), 2);
    // -1 means that no gauge is waiting to be rebuilt.
    EXPECT_EQ(m.pendingReload(), -1);
}

TEST_F(GaugeManagerTest, WindowsClosedByTheQuitStayRecordedAsOpen)
{
    writeFile({gauge(1, QStringLiteral("A"), QStringLiteral("CUSTOMGAUGE$1$")),
               gauge(2, QStringLiteral("B"), QStringLiteral("CUSTOMGAUGE$2$"))});
    CustomGaugeManager& m = makeManager();
    m.initWithController();
    EXPECT_TRUE(m.updateWindowOpen(false, 2));
    m.shutDown();
    // After shutDown a close is no longer recorded. Gauge 2, closed by hand before, is saved as
    // closed, while gauge 1 keeps "true" and so is not remembered as closed at the next start.
    EXPECT_FALSE(m.updateWindowOpen(false, 1));
    EXPECT_EQ(fileValues(D::kWindowOpen), (QStringList{"true", "false"}));
}

TEST_F(GaugeManagerTest, WithoutAStationThereAreNoGaugesAndCreateDoesNothing)
{
    writeFile({gauge(1, QStringLiteral("A"), QStringLiteral("CUSTOMGAUGE$1$"))});
    station = false;
    CustomGaugeManager m(*this, {});
    m.initWithController();
    m.createCustomGauge();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.gaugesArray().isEmpty());
    // The stored gauge is not loaded, but it stays in the file: an empty list in memory must not
    // be saved over it.
    EXPECT_EQ(fileList().size(), 1);
}

// A definition holding a number no window can hold (1e300 as an origin, an
// infinite size, a font size that is not a number, an id of 2^63-1) is left
// out with one line in the user log; the others open as before.
TEST_F(GaugeManagerTest, DefinitionsWithNumbersThatCannotBeUsedAreLeftOutAndTheRestKept)
{
    // Hides the fixture's helper of the same name and writes raw XML, so that texts such as "-inf"
    // and "nan" reach the reader as they stand. The id is passed with its tags.
    const auto gauge = [](const char* id, const char* name, const char* extra = "") {
        return QByteArray("<dict><key>unique_id</key>") + id + "<key>gauge_name</key><string>" + name
            + "</string>" + extra + "</dict>";
    };
    QDir().mkpath(QFileInfo(CustomGaugeManager::filePath()).path());
    QFile f(CustomGaugeManager::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Six definitions, four of them unusable. The good ones stand first and last, so reading must
    // carry on past each bad one. An id of 2^63-1 leaves no higher qint64 for the next gauge.
    f.write("<plist><array>" + gauge("<integer>1</integer>", "First")
            + gauge("<integer>3</integer>", "far", "<key>window_orig_x</key><real>1e300</real>")
            + gauge("<integer>4</integer>", "wide", "<key>window_width</key><real>-inf</real>")
            + gauge("<integer>5</integer>", "font",
                    "<key>title_font</key><dict><key>NSFontSizeAttribute</key><real>nan</real></dict>")
            + gauge("<integer>9223372036854775807</integer>", "id") + gauge("<integer>2</integer>", "Second")
            + "</array></plist>");
    f.close();
    log.clear();
    CustomGaugeManager& m = makeManager();
    m.initWithController();
    QStringList names;
    for (const QVariant& d : m.gaugesArray())
        names.append(d.toMap().value(D::kName).toString());
    EXPECT_EQ(names, (QStringList{"First", "Second"}));
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    // The four rejected definitions are counted in one line, not logged one by one.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("4 gauge definitions"))) << log[0].toStdString();
}
