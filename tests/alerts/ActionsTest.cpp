// A rule's actions with the program's own services: the user log, one
// desktop notification on a private bus, the item opened by a recording
// xdg-open, and the mails through the mail service.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/ControllerServicesAdapter.h"
#include "AlertsTestSupport.h"
#include "PathPrograms.h"
#include "alerts/SkyloomRulesController.h"
#include "alerts/customAlert.h"
#include "app/SkyloomController.h"
#include "mail/MailTestSupport.h"
#include "platform/Defaults.h"
#include "platform/DesktopNotifier.h"
#include "platform/Paths.h"
#include "support/PrivateBus.h"

using namespace alertstest;

namespace {

// The notification daemon's side of Notify.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Parallel lists: entry i of both comes from the same call.
    QStringList summaries, bodies;

public Q_SLOTS:
    // The parameter types must map to the D-Bus signature susssasa{sv}i, or a call would not find
    // this slot. The id handed back is the number of calls so far, so the first gets 1 and none
    // gets 0, which is no valid id.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        summaries << summary;
        bodies << body;
        return uint(summaries.size());
    }
};

// Runs this thread's event loop in slices of at most 10 ms, because the daemon object lives on
// this thread and its slot is only called while events are processed. A condition that is never
// true turns it into a fixed wait.
bool waitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met in the last slice still counts after the deadline has
    // passed.
    return done();
}

// Each run of the fake mail script appends "recipient|subject".
const char* kMailRecorder = "printf '%s|%s\\n' \"$2\" \"$3\" >> sent.txt";

class ActionsTest : public ::testing::Test
{
protected:
    // Notes each notification (sent on the test's bus) and each document
    // opened (by the real opener) in `order`.
    struct OrderedServices final : ControllerServicesAdapter
    {
        ActionsTest& t;
        OrderedServices(SkyloomController& c, ActionsTest& test) : ControllerServicesAdapter(c), t(test) {}
        // Does not call the base: the text goes to the fixture's notifier, and so to the private
        // bus.
        void displayNotification(const QString& title, const QString& text) override
        {
            t.order << QStringLiteral("notify");
            t.notifier->notify(title, text);
        }
        bool openDocument(const QString& path) override
        {
            t.order << QStringLiteral("open");
            return ControllerServicesAdapter::openDocument(path);
        }
    };

    void SetUp() override
    {
        ASSERT_TRUE(bus.isUp());
        QDBusConnection server = bus.connect(QStringLiteral("daemon"));
        // The object is exported before the name is claimed, so whoever sees the name finds the
        // object behind it. Notify is not marked scriptable, hence ExportAllSlots.
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        notifier = std::make_unique<DesktopNotifier>(bus.connect(QStringLiteral("client")));

        programs.add(QStringLiteral("xdg-open"));
        MailManager::reset();
        MailManager::setHost(&mailOrder);
        mailtest::setSmtp(QStringLiteral("127.0.0.1"), 25, false);
        Defaults& d = Defaults::sharedInstance();
        // Two addresses, so one trigger sends two mails.
        d.setObject(QStringLiteral("one@example.test"), QStringLiteral("Email1"));
        d.setObject(QStringLiteral("two@example.test"), QStringLiteral("Email2"));
        d.setBool(true, QStringLiteral("notifications"));

        controller = std::make_unique<SkyloomController>();
        controller->setServices(std::make_unique<OrderedServices>(*controller, *this));
        controller->startUpSteps().makeAlertObjects();
        engine = controller->getCustomAlerts(0);
        ASSERT_NE(engine, nullptr);

        // Cleared before the rules model is set up, so that rules saved by an earlier test cannot
        // join in.
        QDir(Paths::dataFolder()).removeRecursively();
        // The host's own engine pointer stays null in this fixture: rule counts are recorded there
        // but not handed on.
        rules = std::make_unique<SkyloomRulesController>(rulesHost);
        rules->initWithController();
        engine->setRulesController(rules.get());
        engine->setLiveData(&live);
        // The space in the name shows whether the path reaches xdg-open as one argument.
        document = files.filePath(QStringLiteral("storm plan.txt"));
        QFile f(document);
        f.open(QIODevice::WriteOnly);
        f.write("plan");
    }
    void TearDown() override
    {
        PathPrograms::settle(100);
        // Drained while the host is still set. The host is then cleared because mailOrder dies
        // with the fixture.
        MailManager::sharedInstance().waitForIdle();
        MailManager::setHost(nullptr);
        engine = nullptr;
        controller.reset();
    }
    // A rule on the conditions text with both mail and launch switched on. The C$ in its message
    // stands for the current conditions: "storm" gives "Now: storm".
    AlertRule storm(const QString& name)
    {
        AlertRule r = rule(name, 0, 0, QStringLiteral("storm"));
        r.emailCheckBox = true;
        r.emailTextView = QStringLiteral("Now: C$");
        r.launchCheckBox = true;
        r.launchPath = document;
        return r;
    }
    // One "recipient|subject" entry per mail, read only once the mail service is idle.
    QStringList sent()
    {
        MailManager::sharedInstance().waitForIdle();
        return script.read(QStringLiteral("sent.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    PrivateBus bus;
    FakeNotifications daemon;
    std::unique_ptr<DesktopNotifier> notifier;
    PathPrograms programs;
    mailtest::FakeScript script{QString::fromLatin1(kMailRecorder)};
    QTemporaryDir files;
    QString document;
    FakeLive live;
    FakeRulesHost rulesHost{&live};
    std::unique_ptr<SkyloomController> controller;
    // Borrowed from the controller, so it is nulled before the controller goes.
    customAlert* engine = nullptr;
    std::unique_ptr<SkyloomRulesController> rules;
    // Declared before mailOrder, which keeps a reference to it.
    QStringList order;
    // Puts "mail" in the order when an alert mail goes out.
    struct MailOrder : MailHost
    {
        explicit MailOrder(QStringList& order) : order(order) {}
        void logEntry(const QString& text) override
        {
            if (text.contains(QStringLiteral("Sending alert email")))
                order << QStringLiteral("mail");
        }
        QStringList& order;
    } mailOrder{order};
};

} // namespace

TEST_F(ActionsTest, TriggerLogsNotifiesOpensAndMailsInOrder)
{
    LogCapture log;   // restores the sink afterwards
    // Takes the place of the capture's own sink, so log.lines() stays empty in this test.
    UserLog::setSink([&](const QString& text, bool) {
        if (text.startsWith(QStringLiteral("***Custom Alert")))
            order << text;
    });
    rules->appendRule(storm(QStringLiteral("X")));
    engine->checkRules(QStringLiteral("Storm <b>warning</b> & gales"));
    // The same text again: the condition still holds, but the rule must not fire twice.
    engine->checkRules(QStringLiteral("Storm <b>warning</b> & gales"));

    // Compared without waiting, so the five entries must exist when checkRules returns. "mail"
    // appears once for each address.
    EXPECT_EQ(order, (QStringList{QStringLiteral("***Custom Alert 'X' Triggered***"), QStringLiteral("notify"),
                                  QStringLiteral("open"), QStringLiteral("mail"), QStringLiteral("mail")}));
    // The D-Bus call arrives only through the event loop.
    ASSERT_TRUE(waitUntil([&] { return daemon.summaries.size() == 1; }));
    EXPECT_EQ(daemon.summaries[0], QStringLiteral("***Custom Alert 'X' Triggered***"));
    // The conditions are escaped, since a notification body may carry markup: <b> arrives as
    // &lt;b&gt; and & as &amp;.
    EXPECT_EQ(daemon.bodies[0], QStringLiteral("Now: Storm &lt;b&gt;warning&lt;/b&gt; &amp; gales"));
    EXPECT_EQ(programs.args(QStringLiteral("xdg-open")), QStringList{document});
    EXPECT_EQ(sent(), (QStringList{QStringLiteral("one@example.test|***Skyloom 'X' ALERT***"),
                                   QStringLiteral("two@example.test|***Skyloom 'X' ALERT***")}));
    // Gives a surplus notification 300 ms to arrive before the count is checked again.
    waitUntil([&] { return false; }, 300);
    EXPECT_EQ(daemon.summaries.size(), 1);
}

TEST_F(ActionsTest, NotificationsOffSendNoNotify)
{
    Defaults::sharedInstance().setBool(false, QStringLiteral("notifications"));
    rules->appendRule(storm(QStringLiteral("Quiet")));
    engine->checkRules(QStringLiteral("storm"));
    // The mails prove that the rule fired, so the missing notification is due to the setting
    // alone.
    EXPECT_EQ(sent().size(), 2);
    waitUntil([&] { return false; }, 300);
    EXPECT_TRUE(daemon.summaries.isEmpty());
    // The service itself must not be asked, which an empty daemon list alone would not show.
    EXPECT_FALSE(order.contains(QStringLiteral("notify")));
}

TEST(DesktopNotifier, NoBusGivesOneLogLine)
{
    LogCapture log;
    DesktopNotifier none(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                      QStringLiteral("nobus")));
    // Two calls, one line: the failure is logged once per notifier, and before notify returns, as
    // nothing waits here.
    none.notify(QStringLiteral("a"), QStringLiteral("b"));
    none.notify(QStringLiteral("c"), QStringLiteral("d"));
    EXPECT_EQ(log.lines().size(), 1);
    // Qt keeps connections by name for the whole process, so this one is removed by hand.
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

TEST(DesktopNotifier, BusWithoutDaemonGivesOneLogLine)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    LogCapture log;
    DesktopNotifier lonely(bus.connect(QStringLiteral("lonely")));
    lonely.notify(QStringLiteral("a"), QStringLiteral("b"));
    lonely.notify(QStringLiteral("c"), QStringLiteral("d"));
    // Here the bus works but nobody owns the notification name, so the error may come back later
    // as a reply. After the first line, another 300 ms leave room for an unwanted second one.
    ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); }));
    waitUntil([&] { return false; }, 300);
    EXPECT_EQ(log.lines().size(), 1);
}

#include "ActionsTest.moc"
