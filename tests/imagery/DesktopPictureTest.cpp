/*
 * Follows a picture from SkyloomImagery to the desktop's wallpaper portal, using a private bus and
 * a fake portal. SkyloomImagery puts the picture in a file and gives the path to its host; a host
 * here either passes it on to a DesktopPicture, which sends the open file over D-Bus, or keeps the
 * path for the test to look at. The portal answers with a signal or an error, and the captured log
 * shows what the user was told. Portal and client live on the test's own thread, so nothing
 * arrives until waitUntil or settle lets events run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>

#include <unistd.h>

#include "ImageryTestSupport.h"
#include "app/DailyProcessing.h"
#include "imagery/ColourBars.h"
#include "imagery/DesktopPicture.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/SkyloomImagery.h"
#include "platform/Paths.h"
#include "remote/uploads/wunderground/WundergroundUpdateThread.h"
#include "support/FreshSettingsTest.h"
#include "support/PrivateBus.h"

namespace {

// Stands in for xdg-desktop-portal's wallpaper portal: keeps what each call
// sent through its file descriptor and answers as told.
class FakeWallpaperPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Wallpaper")
public:
    // Accept and Refuse both return a request path and differ only in the code of the Response
    // signal; Error fails the call itself and sends no signal.
    enum class Answer { Accept, Refuse, Error };

    FakeWallpaperPortal(QDBusConnection bus, Answer answer) : m_bus(bus), m_answer(answer)
    {
        // The object is registered before the service name is claimed, so a client that finds the
        // name also finds the slot behind it.
        m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // Both lists gain one entry per call, at the same position, before the answer is chosen, so
    // refused calls are recorded too.
    QList<QByteArray> files;
    QList<QVariantMap> options;

public Q_SLOTS:
    QDBusObjectPath SetWallpaperFile(const QString& parent, const QDBusUnixFileDescriptor& fd,
                                     const QVariantMap& opts)
    {
        Q_UNUSED(parent);
        QByteArray content;
        // A passed descriptor shares its file offset with the sender's, so reading first goes back
        // to the start. The loop then takes blocks of up to 64 KiB until read returns 0 at the end
        // or -1 on an error.
        char buffer[65536];
        ::lseek(fd.fileDescriptor(), 0, SEEK_SET);
        for (ssize_t n; (n = ::read(fd.fileDescriptor(), buffer, sizeof buffer)) > 0;)
            content.append(buffer, n);
        files << content;
        options << opts;
        if (m_answer == Answer::Error) {
            // sendErrorReply counts as the answer to the call, so Qt does not send the empty path
            // returned below.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"), QStringLiteral("no"));
            return {};
        }
        // The path is made of the caller's unique name, without its colon and with dots turned
        // into underscores, and the caller's token: ":1.42" with token "abc" ends in
        // "request/1_42/abc". A client can therefore work out the path before it calls.
        QString sender = message().service();
        sender.remove(0, 1).replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, opts.value(QStringLiteral("handle_token")).toString());
        QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << uint(m_answer == Answer::Accept ? 0 : 1) << QVariantMap();
        // The signal leaves before the slot returns, so Response reaches the client ahead of the
        // method's reply; a client that subscribes only after the reply would miss it.
        m_bus.send(response);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    Answer m_answer;
};

void settle(int ms = 300)
{
    // The predicate never holds, so the wait lasts its full time. That gives a late or second log
    // line the chance to appear before a test counts them.
    waitUntil([] { return false; }, ms);
}

struct DesktopPictureTest : FreshSettingsTest
{
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Defaults::sharedInstance().setObject(QStringLiteral("~/Library/Application Support"), QStringLiteral("webPath"));
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without a bus.
        ASSERT_TRUE(bus.isUp());
        QDir().mkpath(Paths::locationFolder());
        QDir().mkpath(Paths::applicationSupport());
    }
    // As a member of the fixture the bus outlives the portals and clients, which are locals of the
    // test bodies.
    PrivateBus bus;
    UserLogCapture log;
};

} // namespace

TEST_F(DesktopPictureTest, ThePortalReceivesTheFileThroughItsDescriptor)
{
    // Portal and client use separate connections, so the call, the descriptor and the signal
    // really cross the bus.
    FakeWallpaperPortal portal(bus.connect(QStringLiteral("portal")), FakeWallpaperPortal::Answer::Accept);
    DesktopPicture desktop(bus.connect(QStringLiteral("client")));
    struct Host final : SkyloomImageryHost
    {
        explicit Host(DesktopPicture& d) : desktop(d) {}
        void SetDesktopPicture(const QString& path) override { desktop.SetDesktopPicture(path); }
        DesktopPicture& desktop;
    } host(desktop);
    SkyloomImagery imagery(host);

    const QByteArray picture = pictureBytes(Qt::magenta);
    ASSERT_TRUE(imagery.setDesktopPicture(picture));
    ASSERT_TRUE(waitUntil([&] { return !portal.files.isEmpty(); }));
    // Equal bytes mean that the picture was not decoded and compressed again on its way to the
    // portal.
    EXPECT_EQ(portal.files[0], picture);
    EXPECT_EQ(portal.options[0].value(QStringLiteral("set-on")).toString(), QStringLiteral("background"));
    // The file is recorded before the portal answers, so the empty log proves nothing about the
    // answer until this wait is over.
    settle();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'|').toStdString();
}

TEST_F(DesktopPictureTest, AnEmptyArchiveGivesTheColourBars)
{
    ImageryDataManager manager(2, Paths::locationFolder());
    struct Host final : SkyloomImageryHost
    {
        explicit Host(ImageryDataManager& m) : manager(m) {}
        ImageryDataManager* getImageryDataManager(int location) override { return location == 2 ? &manager : nullptr; }
        void SetDesktopPicture(const QString& path) override { sent = path; }
        ImageryDataManager& manager;
        QString sent;
    } host(manager);
    // A reference, so it also shows the path sent by the second call further down.
    const QString& sent = host.sent;
    SkyloomImagery imagery(host);
    imagery.directSetDesktopImage(2);
    ASSERT_FALSE(sent.isEmpty());
    const QImage shown(sent);
    ASSERT_EQ(shown.size(), ColourBars::image().size());
    for (int bar = 0; bar < 7; ++bar) {
        const QColor want = QColor::fromRgb(ColourBars::kBars[bar]);
        // Reads the middle of each of the seven bars, a third of the way down: in a picture 700
        // wide, bar 0 is read at x = 50 and bar 3 at x = 350. The margin of 12 per component
        // allows for small colour changes in the saved file.
        const QColor got = shown.pixelColor(shown.width() * (2 * bar + 1) / 14, shown.height() / 3);
        EXPECT_NEAR(got.red(), want.red(), 12) << bar;
        EXPECT_NEAR(got.green(), want.green(), 12) << bar;
        EXPECT_NEAR(got.blue(), want.blue(), 12) << bar;
    }

    // With a picture, the newest one goes.
    const QByteArray newest = pictureBytes(Qt::cyan);
    manager.insertImageAtDate(pictureBytes(Qt::gray), QDateTime::currentDateTime().addSecs(-3600));
    manager.insertImageAtDate(newest, QDateTime::currentDateTime());
    imagery.directSetDesktopImage(2);
    EXPECT_EQ(readFile(sent), newest);
}

// The temporary folder is shared with the daily processing and the uploads:
// only our own pictures go, one level deep, and a link is removed, never
// followed.
TEST_F(DesktopPictureTest, OnlyOurOwnPicturesLeaveTheTemporaryFolder)
{
    // Names are appended directly, so the folder path has to end in a separator. The directory
    // made next starts with the pictures' own prefix, yet must survive with its content.
    const QString folder = SkyloomImagery::desktopPictureFolder();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("SkyloomDesktopPictureFolder")));
    const QString outside = m_home.filePath(QStringLiteral("precious.jpg"));
    writeFile(outside, "keep");
    writeFile(folder + QStringLiteral("SkyloomDesktopPictureFolder/inner.jpg"), "keep");
    // The link has a picture's name but points outside the folder: the link must go, and its
    // target must keep its content.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("SkyloomDesktopPicture000000.jpg")));
    writeFile(folder + QStringLiteral("SkyloomDesktopPicture120000.jpg"), "old");
    const QStringList survivors = {DailyProcessing::runFilePath(), WundergroundUpdateThread::lastUploadFile(),
                                   folder + QStringLiteral("notes.txt")};
    for (const QString& file : survivors)
        ASSERT_TRUE(writeFile(file, "keep")) << file.toStdString();

    struct Host final : SkyloomImageryHost
    {
        void SetDesktopPicture(const QString& path) override { sent << path; }
        QStringList sent;
    } host;
    const QStringList& sent = host.sent;
    SkyloomImagery imagery(host);
    // This one call both clears out the earlier pictures and stores the new one, so all the files
    // above must be in place first.
    ASSERT_TRUE(imagery.setDesktopPicture(pictureBytes()));

    for (const QString& file : survivors)
        EXPECT_EQ(readFile(file), "keep") << file.toStdString();
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_EQ(readFile(folder + QStringLiteral("SkyloomDesktopPictureFolder/inner.jpg")), "keep");
    // isSymLink looks at the link itself, while exists would follow it to the target.
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("SkyloomDesktopPicture000000.jpg")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("SkyloomDesktopPicture120000.jpg")));
    // The clearing must not take the new picture with it: the one path sent still has its file.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(sent[0]));
}

TEST_F(DesktopPictureTest, NoBusNoPortalOrARefusalIsLoggedOncePerRun)
{
    const QString file = m_home.filePath(QStringLiteral("picture.jpg"));
    writeFile(file, pictureBytes());
    struct Case
    {
        const char* name;
        // Empty when no service is to own the portal's name in that case.
        std::optional<FakeWallpaperPortal::Answer> portal;
        bool connected;
    };
    const Case cases[] = {
        {"no bus", std::nullopt, false},
        {"no portal", std::nullopt, true},
        {"refused by the user", FakeWallpaperPortal::Answer::Refuse, true},
        {"refused by the portal", FakeWallpaperPortal::Answer::Error, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        ++run;
        // Each case has its own capture and its own DesktopPicture, so lines do not carry over and
        // the once-only rule starts afresh.
        UserLogCapture lines;
        std::unique_ptr<FakeWallpaperPortal> portal;
        if (c.portal)
            portal = std::make_unique<FakeWallpaperPortal>(bus.connect(QStringLiteral("portal%1").arg(run)), *c.portal);
        // No connection was opened under the name "nothing", so Qt returns a disconnected one.
        DesktopPicture desktop(c.connected ? bus.connect(QStringLiteral("client%1").arg(run))
                                           : QDBusConnection(QStringLiteral("nothing")));
        // Two requests that fail alike: a repeated report would make the count below 2.
        desktop.SetDesktopPicture(file);
        desktop.SetDesktopPicture(file);
        ASSERT_TRUE(waitUntil([&] { return !lines.lines().isEmpty(); })) << c.name;
        settle();
        EXPECT_EQ(lines.lines().size(), 1) << c.name << ": " << lines.lines().join(u'|').toStdString();
        // The named connection stays open after the portal object is destroyed and would keep the
        // service name, so the next case's portal could not claim it.
        if (portal)
            QDBusConnection(QStringLiteral("portal%1").arg(run)).unregisterService(
                QStringLiteral("org.freedesktop.portal.Desktop"));
    }
}

#include "DesktopPictureTest.moc"
