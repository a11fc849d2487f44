// The custom text windows' definitions file, the list operations, window
// sets and single window files, and the pictures for remote requests.
#include "TextWindowTestSupport.h"

#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace D = CustomTextWindowDefinition;

namespace {

// A window stand-in: what the manager asked of it, and on which thread it
// drew.
class FakeWindow : public CustomTextWindowManagedWindow
{
public:
    // The id comes from the definition, so the manager finds this window under the number it
    // stored.
    explicit FakeWindow(const QVariantMap& d) : m_id(d.value(D::kUniqueId).toLongLong()) {}
    qint64 unique_id() const override { return m_id; }
    void showInFront() override { ++fronted; }
    void update() override { ++updates; }
    void saveWindowData() override { ++saves; }
    void kill() override { killed = true; }
    QImage picture() override
    {
        // Noted on each call, so the worker test can tell which thread did the drawing.
        renderThread = QThread::currentThread();
        ++renders;
        // This size returns as the size of an unscaled picture in the worker test.
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    }

    qint64 m_id;
    int fronted = 0, updates = 0, saves = 0;
    // Atomic, so the count would hold even if picture() were called from a worker.
    std::atomic<int> renders{0};
    QThread* renderThread = nullptr;
    bool killed = false;
};

// Makes fake windows and lists them.
class FakeWindowFactory final : public CustomTextWindowFactory
{
public:
    // The list belongs to the fixture and outlives the factory, which the manager owns.
    explicit FakeWindowFactory(QList<FakeWindow*>& made) : m_made(made) {}
    std::unique_ptr<CustomTextWindowManagedWindow> makeWindow(CustomTextWindowManager&, const QVariantMap& d,
                                                              bool) override
    {
        auto w = std::make_unique<FakeWindow>(d);
        // The raw pointer is kept just before ownership goes to the manager. It dangles once the
        // manager drops the window, so tests use it only while the window is there.
        m_made.append(w.get());
        return w;
    }

private:
    QList<FakeWindow*>& m_made;
};

// The fixture is the managers' host and notes what they asked.
class ManagerTest : public TextWindowTest, public CustomTextWindowManagerHost
{
protected:
    void logEntry(const QString& text) override { log.append(text); }
    int alert(const QString& title, const QString&, const QStringList&) override
    {
        alerts.append(title);
        // The number of the button pressed: the delete test uses 0 for Cancel and 1 for OK.
        return alertAnswer;
    }
    void drainRunLoop() override {}
    // Made before every write of the file: what the file held then.
    bool checkDataDirectory() override
    {
        QDir().mkpath(QFileInfo(CustomTextWindowManager::filePath()).path());
        // Before the first write there is no file yet, and nothing is recorded.
        if (QFileInfo::exists(CustomTextWindowManager::filePath()))
            listsOnDisk.append(int(onDisk().size()));
        return true;
    }
    // The name of a file that is not there, so a new manager starts with an empty list.
    QString defaultsFile() const override { return m_home.filePath(QStringLiteral("no-defaults.plist")); }

    std::unique_ptr<CustomTextWindowManager> make()
    {
        // The manager keeps using the fixture as its host, so it has to be destroyed first. As a
        // local variable of the test it is.
        return std::make_unique<CustomTextWindowManager>(*this, std::make_unique<FakeWindowFactory>(windows));
    }
    QVariantList onDisk() const { return PropertyList::readFile(CustomTextWindowManager::filePath()).toList(); }
    // Joins the names with "|", so one comparison checks names, number and order.
    static std::string namesOf(const QVariantList& list)
    {
        QStringList names;
        for (const QVariant& d : list)
            names.append(d.toMap().value(D::kName).toString());
        return names.join(QLatin1Char('|')).toStdString();
    }

    QStringList log, alerts;
    QList<int> listsOnDisk;
    int alertAnswer = 1;
    QList<FakeWindow*> windows;
};

} // namespace

TEST_F(ManagerTest, CreateDuplicateRenameDeleteAndASetRoundTripThroughTheFile)
{
    auto m = make();
    m->initWithController();
    m->createCustomTextWindow();
    m->createCustomTextWindow();
    ASSERT_EQ(m->definitions().size(), 2);
    const qint64 first = m->definitions().at(0).toMap().value(D::kUniqueId).toLongLong();
    const qint64 second = m->definitions().at(1).toMap().value(D::kUniqueId).toLongLong();
    // Gives the first window an item, so that the duplicate can be shown to carry the items along.
    EXPECT_TRUE(m->updateData({QVariantMap{{D::kViewType, 0}}}, first));
    ASSERT_TRUE(m->updateSize(QRectF(100, 200, 300, 400), first));
    ASSERT_TRUE(m->duplicateCustomeTextWindowWithID(first));
    EXPECT_TRUE(m->updateName(QStringLiteral("Renamed"), second));
    EXPECT_EQ(namesOf(onDisk()), "Custom Text Window 1|Renamed|Custom Text Window 3");
    const QVariantMap copy = onDisk().at(2).toMap();
    // The copy is shifted by 20 each way: x 100 + 20 = 120 and y 200 - 20 = 180. As y counts
    // upwards, it lies to the right of and below its source.
    EXPECT_EQ(copy.value(D::kOrigX).toDouble(), 120);
    EXPECT_EQ(copy.value(D::kOrigY).toDouble(), 180);
    EXPECT_EQ(copy.value(D::kData).toList().size(), 1);

    // Delete from the menu: Cancel changes nothing, OK removes it.
    alertAnswer = 0;
    // The argument is a position in the list, here the window named "Renamed", and not an id.
    m->deleteCustomeTextWindow(1);
    EXPECT_EQ(onDisk().size(), 3);
    alertAnswer = 1;
    m->deleteCustomeTextWindow(1);
    EXPECT_EQ(namesOf(onDisk()), "Custom Text Window 1|Custom Text Window 3");
    EXPECT_EQ(m->windowCount(), 2);

    // The set goes out and comes back in place of whatever is there then.
    const QString set = m_home.filePath(QStringLiteral("Mine.ctws"));
    ASSERT_TRUE(m->saveSetTo(set));
    // Makes the list differ from the saved set, so loading must replace it; appending would leave
    // five windows.
    m->createCustomTextWindow();
    ASSERT_TRUE(m->loadSetFrom(set));
    EXPECT_EQ(namesOf(m->definitions()), "Custom Text Window 1|Custom Text Window 3");
    EXPECT_EQ(namesOf(onDisk()), namesOf(m->definitions()));
    EXPECT_EQ(m->windowCount(), 2);

    // A file that is not a set leaves everything as it was.
    QFile junk(m_home.filePath(QStringLiteral("junk.ctws")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // This is a well-formed property list, but its top level is a dictionary where a set has an
    // array.
    junk.write("<plist><dict/></plist>");
    junk.close();
    EXPECT_FALSE(m->loadSetFrom(junk.fileName()));
    EXPECT_EQ(m->definitions().size(), 2);
}

TEST_F(ManagerTest, WindowsMadeInTheSameSecondGetDistinctIds)
{
    auto m = make();
    m->initWithController();
    m->createCustomTextWindow();
    const qint64 id = m->definitions().at(0).toMap().value(D::kUniqueId).toLongLong();
    // The id starts from the clock's seconds, and one already taken is raised until it is free.
    // The two duplicates therefore get ...001 and ...002.
    EXPECT_EQ(id, 1700000000);
    ASSERT_TRUE(m->duplicateCustomeTextWindowWithID(id));
    ASSERT_TRUE(m->duplicateCustomeTextWindowWithID(id));
    const QString single = m_home.filePath(QStringLiteral("One.ctw"));
    // The file holds the id ...000, which is still in use when it is loaded, so the loaded window
    // has to move on to ...003.
    ASSERT_TRUE(PropertyList::writeFile(single, m->getWindowDictionary(id)));
    ASSERT_TRUE(m->loadWindowFrom(single));
    QList<qint64> ids;
    for (const QVariant& d : m->definitions())
        ids.append(d.toMap().value(D::kUniqueId).toLongLong());
    EXPECT_EQ(ids, (QList<qint64>{1700000000, 1700000001, 1700000002, 1700000003}));
    // The single window keeps its name, though it is in use.
    EXPECT_EQ(m->definitions().at(3).toMap().value(D::kName).toString(), QStringLiteral("Custom Text Window 1"));
}

TEST_F(ManagerTest, AnUnreadableFileIsKeptAsideAndNeverReplacedByAnEmptyList)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(CustomTextWindowManager::filePath()).path()));
    QFile bad(CustomTextWindowManager::filePath());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text stops inside a string, so the file cannot be parsed although it still holds the
    // user's data.
    bad.write("<plist><array><dict><key>ctw_name</key><string>Mine");
    bad.close();
    auto m = make();
    m->initWithController();
    EXPECT_TRUE(m->definitions().isEmpty());
    QFile aside(CustomTextWindowManager::filePath() + QStringLiteral(".bad"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The user's bytes must survive under the other name, where they can still be recovered.
    EXPECT_TRUE(aside.readAll().contains("Mine"));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().contains(QStringLiteral(".bad")));
}

TEST_F(ManagerTest, WithoutAStationNothingIsLoadedOrMade)
{
    class NoStation : public CustomTextWindowManagerHost
    {
    public:
        bool haveStation() override { return false; }
    } host;
    // The factory is null, so this also checks that createCustomTextWindow stops before it tries
    // to make a window.
    CustomTextWindowManager inert(host, nullptr);
    inert.initWithController();
    inert.createCustomTextWindow();
    EXPECT_EQ(inert.getNumberOfCTWs(), 0);
    // A position outside the list gives -1 as id and a null string as name.
    EXPECT_EQ(inert.getCTWID(0), -1);
    EXPECT_TRUE(inert.getCTWName(0).isNull());
    EXPECT_FALSE(QFileInfo::exists(CustomTextWindowManager::filePath()));
}

// The window's widgets are drawn on the main thread; the picture is encoded
// on the worker's.
TEST_F(ManagerTest, PicturesForAWorkerAreDrawnOnTheMainThreadAndSizesAreBounded)
{
    auto m = make();
    m->initWithController();
    m->createCustomTextWindow();
    const qint64 id = m->getCTWID(0);
    QByteArray jpeg, png, none0, noneHuge;
    // Atomic, because the worker sets it while the main thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        jpeg = m->getAsData(id);
        png = m->getAsDataWidthHeight(id, 320, 240);
        none0 = m->getAsDataWidthHeight(id, 0, 240);
        noneHuge = m->getAsDataWidthHeight(id, 100000, 100000);
        done = true;
    });
    // The worker waits for the main thread to draw, so this thread has to keep handling events.
    // Going straight to join() would leave the drawing undone.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // Without a size the picture is a JPEG at the window's own 200 by 100; with a size it is a PNG
    // scaled to what was asked.
    EXPECT_EQ(QImage::fromData(jpeg, "JPG").size(), QSize(200, 100));
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(320, 240));
    EXPECT_TRUE(none0.isEmpty());
    EXPECT_TRUE(noneHuge.isEmpty());
    ASSERT_EQ(windows.size(), 1);
    // The two bad sizes never reached the window.
    EXPECT_EQ(windows.first()->renders, 2);
    // The drawing happened here, although the requests came from the worker.
    EXPECT_EQ(windows.first()->renderThread, QCoreApplication::instance()->thread());
    // Set to true first, so the false below must have been written by the call. An unknown window
    // is reported differently from a busy one.
    bool busy = true;
    EXPECT_TRUE(m->getAsData(id + 99, &busy).isEmpty());
    EXPECT_FALSE(busy);  // no such window
    // A main thread that does not draw in time leaves the worker without a
    // picture, told it was busy.
    std::thread late([&] { jpeg = m->getAsDataWidthHeight(id, 320, 240, &busy); });
    // join() handles no events, so the request to draw is not served. The worker has to give up
    // waiting by itself, or this line would not return.
    late.join();
    EXPECT_TRUE(jpeg.isEmpty());
    EXPECT_TRUE(busy);
}

TEST_F(ManagerTest, QuitSavesEveryWindowAndKeepsThemRecordedAsOpen)
{
    auto m = make();
    m->initWithController();
    m->createCustomTextWindow();
    const qint64 id = m->getCTWID(0);
    // The open state is recorded before quitting, so there is something for shutDown to preserve.
    ASSERT_TRUE(m->updateWindowOpen(true, id));
    m->shutDown();
    // After shutDown the manager refuses changes to the open state. Windows closing as the program
    // ends would otherwise be stored as closed and not come back at the next start.
    EXPECT_FALSE(m->updateWindowOpen(false, id));
    EXPECT_TRUE(onDisk().at(0).toMap().value(D::kWindowOpen).toBool());
    EXPECT_EQ(windows.first()->saves, 1);
}

TEST_F(ManagerTest, ASetTakesThePlaceOfTheListInOneWrite)
{
    auto m = make();
    m->initWithController();
    for (int i = 0; i < 3; ++i)
        m->createCustomTextWindow();
    // Puts all three windows on disk, which is the starting state for the check below.
    ASSERT_TRUE(m->saveCTWArray());
    const QString set = m_home.filePath(QStringLiteral("Two.ctws"));
    ASSERT_TRUE(PropertyList::writeFile(set, QVariantList{QVariantMap{{D::kName, "A"}, {D::kUniqueId, 5}},
                                                          QVariantMap{{D::kName, "B"}, {D::kUniqueId, 6}}}));
    // Drops the lengths noted while the three windows were made, so what remains comes from
    // loading the set.
    listsOnDisk.clear();
    ASSERT_TRUE(m->loadSetFrom(set));
    // A crash at any moment leaves the three windows or the two: the file
    // never held fewer.
    EXPECT_FALSE(listsOnDisk.isEmpty());
    // The numbers are lengths found just before a write. Removing the old windows one at a time,
    // with a write after each, would show 1 or 0 here and fail.
    for (int n : listsOnDisk)
        EXPECT_TRUE(n == 3 || n == 2) << n;
    EXPECT_EQ(namesOf(onDisk()), "A|B");
    EXPECT_EQ(m->windowCount(), 2);
}
