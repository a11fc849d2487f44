// The scripting keys on a private D-Bus, and their values.
#include <QDir>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <limits>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "remote/ScriptingKeys.h"
#include "support/PrivateBus.h"
#include "support/SampleScriptingHost.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"

namespace {

// Taken from the program's own constants, so the calls below go to the names it registers.
const QString kService = QString::fromLatin1(SingleInstance::kService);
const QString kPath = QString::fromLatin1(ScriptingKeys::kPath);
const QString kInterface = QString::fromLatin1(ScriptingKeys::kInterface);

// Kept outside the host so a test can read what the keys handed over and change what the plug-in
// answers.
struct HostLog
{
    QString pluginText = QStringLiteral("From the plug-in");
    QString handedToPlugin;
    int webRuns = 0;
};

// Values ten times their channel type, in the sample and, for a type a
// sample has no place for, from the host's channels.
class FakeHost : public ScriptingHost
{
public:
    // Keeps a reference, so the log has to be declared before the host and outlive it.
    explicit FakeHost(HostLog& log) : m_log(log) {}
    // The factor ten lets a result be traced to its channel: 10 can only come from type 1, 70 from
    // type 7. Fields not set here stay at their defaults.
    std::optional<WeatherSample> newestSample() override
    {
        WeatherSample s;
        s.temperature_C = 10;
        s.pressure_mB = 40;
        s.winddirection_degrees = 70;
        s.dailyRain_mm = 100;
        // Differs from the daily rain's 100 on purpose of the rain change check: 110 less 1.5
        // shows that the counter was used, where the day's total would give 98.5.
        s.rainTotal_mm = 110;
        s.insideRh = 130;
        s.uvIndex = 240;
        return s;
    }
    double currentMetric(int type) override { return type * 10.0; }
    // The store's change: 1.5 less than now over an hour, 3 less over three hours.
    std::optional<double> change(int, std::optional<double> now, ChangePeriod period, int) override
    {
        // Without a value now there can be no change, and the keys must cope with the empty
        // answer.
        if (!now)
            return std::nullopt;
        // The result is built from the value handed in, so an expected 38.5 proves both that
        // pressure (40) was passed and that the period was one hour.
        return *now - (period == ChangePeriod::ThreeHours ? 3.0 : 1.5);
    }
    QString channelName(int type) override { return type == 24 ? QStringLiteral("UV") : QStringLiteral("other"); }
    bool channelValid(int type) override { return type == 24; }
    qint64 numberOfChannels() override { return 63; }
    bool commsFlag() override { return true; }
    // The service number is part of the answer, so 250 means that service 0 was asked.
    qint64 uploadState(int service) override { return 250 + service; }
    // Only selector 7 answers 1, so a key that asks with another selector reads 0.
    int unitsCode(int selector) override { return selector == 7 ? 1 : 0; }
    QString pluginConditions() override { return m_log.pluginText; }
    void setPluginConditions(const QString& text) override { m_log.handedToPlugin = text; }
    QString processStatStringQuery(const QString& text) override
    {
        // A tag is complete when a second "$" follows. The search for it starts five characters
        // on, past "STAT$" itself, or the tag's own "$" would be found.
        const qsizetype at = text.indexOf(QLatin1String("STAT$"));
        if (at < 0 || text.indexOf(QLatin1Char('$'), at + 5) < 0)
            return QStringLiteral("Syntax error");
        // The grouping comma is there to check that the number is still read while the text is
        // passed on unchanged.
        return QStringLiteral("1,012.5");
    }
    void runCustomWeb() override { ++m_log.webRuns; }

private:
    HostLog& m_log;
};

// Runs the program's side and the script's side as two connections to a private bus within this
// one process. Both share the main thread, so whoever waits for an answer must keep the event loop
// running.
class ScriptingBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bus = std::make_unique<PrivateBus>();
        // A fatal check, as nothing after it can work without the bus; its message says why the
        // bus did not start.
        ASSERT_TRUE(m_bus->isUp()) << m_bus->problem().toStdString();
        m_server = m_bus->connect(QStringLiteral("program"));
        m_client = m_bus->connect(QStringLiteral("script"));
        // The name and the window object of the single-instance code come first.
        ASSERT_TRUE(m_instance.publish([] {}, m_server));
        // The keys join an object path where the single-instance code has already published, as
        // they must in this order here.
        m_keys = std::make_unique<ScriptingKeys>(m_host);
        ASSERT_TRUE(m_keys->registerOn(m_server));
        // A round start time that the expiry test counts its 600 seconds from.
        m_clock.set(1.7e9);
        Clock::setCurrent(&m_clock);
    }
    void TearDown() override
    {
        // The clock is a member of the fixture, so it must be taken out of use before the fixture
        // goes. The keys follow while the bus, the host and its log still exist.
        Clock::setCurrent(nullptr);
        m_keys.reset();
    }

    // A call from the script's side, answered while the main thread runs.
    QDBusMessage call(const QString& interface, const QString& member, const QVariantList& args)
    {
        // The keys answer from this same thread, so a blocking call would hold up the very reply
        // it waits for. The call is sent without waiting, and events are handled until it is
        // finished.
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, interface, member);
        m.setArguments(args);
        // The bus call gives up after 5 s, before the loop's 6 s, so a lost answer normally comes
        // back as an error reply rather than an unfinished call.
        QDBusPendingCall pending = m_client.asyncCall(m, 5000);
        QElapsedTimer t;
        t.start();
        while (!pending.isFinished() && t.elapsed() < 6000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return pending.reply();
    }
    QDBusMessage get(const QString& key)
    {
        // The keys are D-Bus properties, so reads and writes go through the standard Properties
        // interface, with the keys' interface as an argument.
        return call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {kInterface, key});
    }
    QVariant value(const QString& key)
    {
        // Get wraps its value in a variant, which is unwrapped here. An error reply yields an
        // invalid QVariant, so a comparison with an expected value fails cleanly instead of
        // reading a missing argument.
        const QDBusMessage reply = get(key);
        return reply.type() == QDBusMessage::ReplyMessage
                   ? qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant()
                   : QVariant();
    }
    QDBusMessage set(const QString& key, const QVariant& v)
    {
        // Set takes its value as a D-Bus variant. The wrapping keeps the type given by the test,
        // which the refusal of a text for a number key depends on.
        return call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {kInterface, key, QVariant::fromValue(QDBusVariant(v))});
    }

    // Order matters, as members are destroyed from the last to the first: the keys go before the
    // host they use, the host before its log, and the bus goes last.
    std::unique_ptr<PrivateBus> m_bus;
    // QDBusConnection has no default constructor, so both start as unconnected ones with an empty
    // name until SetUp replaces them.
    QDBusConnection m_server{QString()}, m_client{QString()};
    // Its own lock path in the temporary directory keeps the test apart from a running program.
    SingleInstance m_instance{QDir::tempPath() + "/scripting-test.lock"};
    HostLog m_log;
    FakeHost m_host{m_log};
    std::unique_ptr<ScriptingKeys> m_keys;
    FakeClock m_clock;
};

TEST_F(ScriptingBus, IntrospectionDeclaresEveryKey)
{
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString xml = reply.arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"com.ostrel.skyloom.Scripting\">")));
    for (const char* standard : {"Properties", "Introspectable", "Peer"})
        EXPECT_EQ(xml.count(QStringLiteral("<interface name=\"org.freedesktop.DBus.%1\">").arg(QLatin1String(standard))), 1)
            << standard;
    // The introspection text and the key list must agree on 116, and removeDuplicates returns how
    // many entries it took out, so 0 means that the names are distinct. A new key changes this
    // number here and in the other checks for 116.
    EXPECT_EQ(xml.count(QStringLiteral("<property ")), 116);
    EXPECT_EQ(ScriptingKeys::keys().size(), 116);
    EXPECT_EQ(ScriptingKeys::keys().removeDuplicates(), 0);
    EXPECT_TRUE(xml.contains(QStringLiteral("<property name=\"Query\" type=\"s\" access=\"write\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<property name=\"RunCustomWeb\" type=\"b\" access=\"write\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<property name=\"CurrentConditions\" type=\"s\" access=\"readwrite\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<property name=\"WorkingChannel\" type=\"i\" access=\"readwrite\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<property name=\"ExternalTemp\" type=\"d\" access=\"read\">")));
    // Two write-only and two read-write keys leave 112 of the 116 for reading alone.
    EXPECT_EQ(xml.count(QStringLiteral("access=\"write\"")), 2);
    EXPECT_EQ(xml.count(QStringLiteral("access=\"readwrite\"")), 2);
    // None sends PropertiesChanged, and each says so.
    EXPECT_EQ(xml.count(QStringLiteral(
                  "<annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/>")),
              116);
}

TEST_F(ScriptingBus, ReadsWritesAndRefusals)
{
    EXPECT_EQ(value("SLIdentifier"), QVariant(QStringLiteral("SkyloomV3.30B255")));
    // The expected value takes the same conversion, so the check holds whichever temperature unit
    // is selected.
    EXPECT_EQ(value("ExternalTemp"), QVariant(Units::convert(10.0, kSelTemperature)));
    // The fake's factor of ten shows the source: 10000 is currentMetric for type 1000.
    EXPECT_EQ(value("CommsCount"), QVariant(10000.0));  // the host's link counter
    EXPECT_EQ(value("NumberOfChannels"), QVariant(63));
    EXPECT_EQ(value("PrecipUnits"), QVariant(1));
    EXPECT_EQ(value("StationDriverStatus"), QVariant(true));
    EXPECT_EQ(value("CWOPState"), QVariant(250.0));
    // A write-only key refuses a read with an error of its own, distinct from the one for an
    // unknown name; key names are case-sensitive.
    EXPECT_EQ(get("Query").errorName(), "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(get("RunCustomWeb").errorName(), "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(get("externaltemp").errorName(), "org.freedesktop.DBus.Error.UnknownProperty");
    EXPECT_EQ(set("ExternalTemp", 3.0).errorName(), "org.freedesktop.DBus.Error.PropertyReadOnly");
    // The text is not turned into a number, even though it would parse: the type has to match.
    EXPECT_EQ(set("WorkingChannel", QStringLiteral("24")).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    // Channel numbers are the host's channel codes, 0 (none) to 1003.
    ASSERT_EQ(set("WorkingChannel", 1003).type(), QDBusMessage::ReplyMessage);
    // The neighbours of the range and both ends of the 32-bit integers. The smallest is written as
    // a subtraction because 2147483648 is no int. After each refusal the 1003 set before must
    // still be there.
    for (const int outside : {-2147483647 - 1, -1, 1004, 2147483647}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(set("WorkingChannel", outside).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_EQ(value("WorkingChannel"), QVariant(1003));
    }
    EXPECT_EQ(set("WorkingChannel", 0).type(), QDBusMessage::ReplyMessage);

    // A query without a complete STAT$ tag.
    EXPECT_EQ(set("Query", QStringLiteral("MAX,TEMP")).type(), QDBusMessage::ReplyMessage);
    // The write itself succeeds although the query is bad; the failure shows only in the two
    // result keys.
    EXPECT_EQ(value("QueryResult"), QVariant(-1000000.0));
    EXPECT_EQ(value("QueryResultString"), QVariant(QStringLiteral("N/A")));

    // Writing false is accepted but starts nothing, so the two writes together make one run.
    EXPECT_EQ(set("RunCustomWeb", false).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(set("RunCustomWeb", true).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_log.webRuns, 1);
}

// The README's way of reading a key.
TEST_F(ScriptingBus, BusctlReadsAKey)
{
    // A missing tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    const QString busctl = QStandardPaths::findExecutable(QStringLiteral("busctl"));
    ASSERT_FALSE(busctl.isEmpty()) << "busctl is not installed";
    QProcess p;
    p.start(busctl, {QStringLiteral("--address=") + m_bus->address(), QStringLiteral("get-property"), kService, kPath,
                     kInterface, QStringLiteral("SLIdentifier")});
    QElapsedTimer t;
    t.start();
    // busctl waits for an answer that this thread has to give. Short waits therefore alternate
    // with event handling, and 10 s is the limit should it hang.
    while (p.state() != QProcess::NotRunning && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        p.waitForFinished(5);
    }
    // busctl prints the type letter first, here "s" for a string, and then the value in quotes.
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("s \"SkyloomV3.30B255\"")) << p.readAllStandardError().constData();
}

// The examples of the README's scripting section, run as written (through a
// shell, with the session bus being the private one).
TEST_F(ScriptingBus, TheReadmeExamplesRunAsWritten)
{
    QFile readme(Paths::resources() + QStringLiteral("/../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(readme.readAll());
    // The section runs from its own heading to the next one of the same level; starting one
    // character on keeps the search from finding the same heading again.
    const qsizetype from = text.indexOf(QStringLiteral("\n## Scripting keys"));
    const qsizetype to = text.indexOf(QStringLiteral("\n## "), from + 1);
    ASSERT_GE(from, 0);
    QStringList examples;
    // Examples are recognised by four blanks of indentation and the tool's name, so a command
    // written another way in the README would not be run.
    for (const QString& line : text.mid(from, to - from).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("    busctl ")) || line.startsWith(QLatin1String("    gdbus ")))
            examples << line.trimmed();
    ASSERT_FALSE(examples.isEmpty());
    for (const char* tool : {"busctl", "gdbus"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is not installed";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The commands name no bus address, so the environment leads them to the private bus and away
    // from the user's session.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    // All examples talk to the same keys object, in README order, so what one sets is there for
    // those after it.
    for (const QString& example : examples) {
        SCOPED_TRACE(example.toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), example});
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            p.waitForFinished(5);
        }
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        // A set-property call prints nothing on success; any other example must print something.
        EXPECT_FALSE(out.isEmpty() && !example.contains(QLatin1String("set-property")));
        if (example.contains(QLatin1String(" introspect "))) {
            // busctl lists a property on a line of its own, so the count must match the number of
            // keys.
            EXPECT_EQ(out.count(" property "), 116) << out.constData();
            // No key sends PropertiesChanged, and none claims to.
            EXPECT_EQ(out.count("emits-change"), 0) << out.constData();
            EXPECT_EQ(out.count("emits-invalidation"), 0) << out.constData();
        }
        if (example.contains(QLatin1String("QueryResultString"))) {
            // Such an example reads two keys in one command: the number comes first with the type
            // "d", then the text as the host gave it, grouping comma included.
            EXPECT_TRUE(out.startsWith("d ")) << out.constData();
            EXPECT_TRUE(out.endsWith("\ns \"1,012.5\"\n")) << out.constData();
        }
    }
    // Left by the examples themselves, which shows that their writes reached this object and not
    // just that they exited with 0.
    EXPECT_EQ(m_keys->AEWorkingChannel, 24);
}

// A script's conditions text is the answer for 600 s, then the plug-in's.
TEST_F(ScriptingBus, ConditionsTextExpires)
{
    EXPECT_EQ(value("CurrentConditions"), QVariant(QStringLiteral("From the plug-in")));
    // Control characters become one blank each: "\r\n" gives two and the tab one. The plug-in gets
    // the same cleaned text that readers see.
    ASSERT_EQ(set("CurrentConditions", QStringLiteral("Sunny\r\nwarm\tand dry")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(value("CurrentConditions"), QVariant(QStringLiteral("Sunny  warm and dry")));
    EXPECT_EQ(m_log.handedToPlugin, QStringLiteral("Sunny  warm and dry"));
    // The limit is inclusive: at 600 s the script's text still holds, and at 601 s it is gone
    // without any write.
    m_clock.set(1.7e9 + 600);
    EXPECT_EQ(value("CurrentConditions"), QVariant(QStringLiteral("Sunny  warm and dry")));
    m_clock.set(1.7e9 + 601);
    EXPECT_EQ(value("CurrentConditions"), QVariant(QStringLiteral("From the plug-in")));
    // Texts are held to their caps.
    ASSERT_EQ(set("CurrentConditions", QString(5000, QLatin1Char('x'))).type(), QDBusMessage::ReplyMessage);
    // A text that is too long is accepted and cut to the limit, not refused.
    EXPECT_EQ(value("CurrentConditions").toString().size(), ScriptingKeys::kMaxConditionsLength);
}

// Only an answer that is a number gives QueryResult a value; any other
// answer leaves -1000000, as a failed query does, beside its text.
TEST(ScriptingKeyValues, QueryResultIsANumberOnlyForANumber)
{
    // Answers every query with `answer`.
    struct Host final : ScriptingHost
    {
        // Changed between queries through the reference below, while the keys keep the same host.
        QString answer;
        QString processStatStringQuery(const QString&) override { return answer; }
    } host;
    QString& answer = host.answer;
    ScriptingKeys keys(host);
    EXPECT_EQ(keys.read("QueryResult"), QVariant(-1000000.0));  // nothing asked yet
    // Text and number are judged apart. Blanks around "-3.0" do not stop the number and stay in
    // the text. Only the exact "Syntax error" is replaced by "N/A", while the longer message
    // passes through. A time, an arrow, "nan" and "inf" do not count as numbers, and a null answer
    // reads as an empty text.
    const struct
    {
        QString answer;
        double value;
        QString text;
    } cases[] = {
        {QStringLiteral("12.5"), 12.5, QStringLiteral("12.5")},
        {QStringLiteral(" -3.0 "), -3.0, QStringLiteral(" -3.0 ")},
        {QStringLiteral("***Syntax Error - bad STAT$ tag."), -1000000, QStringLiteral("***Syntax Error - bad STAT$ tag.")},
        {QStringLiteral("Syntax error"), -1000000, QStringLiteral("N/A")},
        {QStringLiteral("N/A"), -1000000, QStringLiteral("N/A")},
        {QStringLiteral("14:32"), -1000000, QStringLiteral("14:32")},
        {QStringLiteral("\u2197"), -1000000, QStringLiteral("\u2197")},
        {QStringLiteral("nan"), -1000000, QStringLiteral("nan")},
        {QStringLiteral("inf"), -1000000, QStringLiteral("inf")},
        {QString(), -1000000, QString()},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        // The write returns true for bad answers too: it tells that the query was taken, not that
        // it gave a number. Each round must also replace the number left by the one before.
        EXPECT_TRUE(keys.write("Query", QStringLiteral("STAT$MAX,TEMP,TODAY$")));
        EXPECT_EQ(keys.read("QueryResult"), QVariant(c.value)) << c.answer.toStdString();
        EXPECT_EQ(keys.read("QueryResultString"), QVariant(c.text)) << c.answer.toStdString();
    }
}

TEST(ScriptingKeyValues, QueryWorkingChannelAndChanges)
{
    HostLog log;
    FakeHost host(log);
    ScriptingKeys keys(host);
    EXPECT_TRUE(keys.write("Query", QStringLiteral("STAT$MAX,TEMP,TODAY$")));
    EXPECT_EQ(keys.read("QueryResultString"), QVariant(QStringLiteral("1,012.5")));
    // Expected through the default locale as well, because the meaning of the comma depends on it;
    // in an English one this is 1012.5.
    EXPECT_EQ(keys.read("QueryResult"), QVariant(QLocale().toDouble(QStringLiteral("1,012.5"))));

    EXPECT_TRUE(keys.write("WorkingChannel", 24));
    EXPECT_EQ(keys.read("WorkingChannel"), QVariant(24));
    // 240 is ten times type 24, so the value follows the working channel written just before.
    EXPECT_EQ(keys.read("WorkingChannelValue"), QVariant(240.0));  // UV, converted with selector 18
    EXPECT_EQ(keys.read("WorkingChannelName"), QVariant(QStringLiteral("UV")));
    // The host's yes or no arrives as a number, 1.0 for a valid channel.
    EXPECT_EQ(keys.read("WorkingChannelStatus"), QVariant(1.0));
    EXPECT_TRUE(keys.write("WorkingChannel", 7));
    EXPECT_EQ(keys.read("WorkingChannelValue"), QVariant(70.0));  // wind direction: metric

    // The change of today's rain is the store's, from the station's rain counter.
    EXPECT_EQ(keys.read("PrecipitationDelta1Unconverted"), QVariant(110.0 - 1.5));
    // The fake takes 3 off for three hours and 1.5 for one, so 37 and 38.5 show that the digit in
    // the key's name selects the period.
    EXPECT_EQ(keys.read("PressureDelta3Unconverted"), QVariant(40.0 - 3.0));
    EXPECT_EQ(keys.read("PressureDelta1"), QVariant(40.0 - 1.5));
    EXPECT_EQ(keys.read("InternalRHDelta1"), QVariant(130.0 - 1.5));
    EXPECT_TRUE(ScriptingKeys::delegateHandlesKey("CO24"));
    // Names outside the list are refused even when they follow the pattern of a known key.
    EXPECT_FALSE(ScriptingKeys::delegateHandlesKey("CO25"));
}

// Values now carry the month file's digits, whatever steps of units or
// floats the station's figures went through.
TEST(ScriptingKeyValues, ValuesNowCarryTheMonthFilesDigits)
{
    // Figures a tiny step away from the short decimals meant, as unit conversions and float
    // subtraction leave them. The keys must return -3.0 and 1.4, and cut the pressure
    // 1024.00601... to three decimals, 1024.006.
    WeatherSample s;
    s.temperature_C = -2.9999999999999991;
    s.pressure_mB = 1024.0060148713999;
    s.rainTotal_mm = 1.3999999999999999;
    s.dailyRain_mm = 0.40000000000000036;
    SampleScriptingHost host(s);
    ScriptingKeys keys(host);
    const struct
    {
        const char* key;
        double value;
    } cases[] = {
        {"ExternalTemp", -3.0}, {"Pressure", 1024.006}, {"Precipitation", 1.4}, {"PrecipitationDaily", 0.4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys.read(QString::fromLatin1(c.key)), QVariant(c.value)) << c.key;
    // Type 1 is the outside temperature, so the working channel's value gets the same rounding as
    // ExternalTemp.
    EXPECT_TRUE(keys.write("WorkingChannel", 1));
    EXPECT_EQ(keys.read("WorkingChannelValueUnconverted"), QVariant(-3.0));
}

// With no stored reading three hours ago (or no pressure now) the change is
// the interface's number for no value, never the whole pressure; the same
// for a current value the station does not have.
TEST(ScriptingKeyValues, AValueWithoutAReadingIsTheNoValueNumber)
{
    // Each row takes away one of the two readings, the one in the past or the one now, and asks
    // for a converted or an unconverted key.
    const struct
    {
        const char* key;
        bool pastMissing, pressureMissing;
    } cases[] = {
        {"PressureDelta3", true, false},
        {"PressureDelta3Unconverted", true, false},
        {"PressureDelta3", false, true},
        {"PressureDelta1Unconverted", true, false},
        {"Pressure", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The case's past pressure and pressure now, each there or not.
        struct Host final : FakeHost
        {
            Host(HostLog& log, bool pastMissing, bool pressureMissing)
                : FakeHost(log), pastMissing(pastMissing), pressureMissing(pressureMissing)
            {
            }
            std::optional<double> change(int, std::optional<double> now, ChangePeriod, int) override
            {
                if (pastMissing || !now)
                    return std::nullopt;
                // With both readings this would give 1024.006 - 1013.0 = 11.006, so a row that
                // returned it would show that a missing reading was overlooked.
                return *now - 1013.0;
            }
            std::optional<WeatherSample> newestSample() override
            {
                WeatherSample s;
                // When left out, the sample still exists but holds no pressure, which is a
                // different case from having no sample at all.
                if (!pressureMissing)
                    s.pressure_mB = 1024.006;
                return s;
            }
            bool pastMissing, pressureMissing;
        };
        HostLog log;
        Host host(log, c.pastMissing, c.pressureMissing);
        ScriptingKeys keys(host);
        // Converted and unconverted keys must give the very same number, so the mark for no value
        // must not pass through a unit conversion.
        EXPECT_EQ(keys.read(QString::fromLatin1(c.key)), QVariant(ScriptingKeys::kNoValue));
    }
}

} // namespace
