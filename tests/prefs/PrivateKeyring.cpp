/*
 * Runs a real secret service for the tests and drives it from outside. The first call to shared()
 * builds the single instance, and start() brings up a private bus, then the daemon on that bus,
 * then waits until the service name is registered. The address of that bus and a temporary home go
 * into one stored environment, which the daemon and each later run of the command-line tool share,
 * so they all see the same keyring. Items are read through that tool, while locking and unlocking
 * are D-Bus calls on connections of their own. A failed start leaves its reason in a text that
 * outlives the instance.
 */
#include "PrivateKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>


namespace {

// start() feeds this to the daemon and unlock() sends it again, so both must use the same bytes.
constexpr const char* kPassword = "keyring-test-password";
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

// The Secret Service's secret: session, parameters, value, content type.
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The four members travel as one D-Bus structure, not as four separate arguments. Their order is
// the wire format, so it must match the reading operator below and what the service expects.
QDBusArgument& operator<<(QDBusArgument& a, const Secret& s)
{
    a.beginStructure();
    a << s.session << s.parameters << s.value << s.contentType;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Secret& s)
{
    a.beginStructure();
    a >> s.session >> s.parameters >> s.value >> s.contentType;
    a.endStructure();
    return a;
}

} // namespace

// This stands outside the unnamed namespace because it specialises a Qt template.
// QVariant::fromValue() in unlock() needs it to carry a Secret.
Q_DECLARE_METATYPE(Secret)

QString PrivateKeyring::s_problem;

// The static's initialiser runs once per process, so a failure is remembered as well: later calls
// return nullptr at once and do not try again.
PrivateKeyring* PrivateKeyring::shared()
{
    static PrivateKeyring* keyring = [] {
        auto* k = new PrivateKeyring;
        if (!k->start()) {
            // The reason is copied to the static first, because the instance's own text goes with
            // the delete.
            s_problem = k->m_problem;
            delete k;
            return static_cast<PrivateKeyring*>(nullptr);
        }
        // Kept to the end: the keyring library's bus connection raises
        // SIGTERM in this process when its bus closes, so the bus and the
        // daemon end only after the process (their parent-death signal).
        return k;
    }();
    return keyring;
}

// Each step needs the one before it: the programs, the folder, the bus, the environment, the
// daemon. The first step that fails sets m_problem and returns false.
bool PrivateKeyring::start()
{
    for (const char* program : {"gnome-keyring-daemon", "secret-tool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            m_problem = QStringLiteral("%1 is not installed").arg(QLatin1String(program));
            return false;
        }
    if (!m_home.isValid()) {
        m_problem = QStringLiteral("no temporary folder for the keyring");
        return false;
    }
    m_bus = std::make_unique<PrivateBus>();
    if (!m_bus->isUp()) {
        m_problem = m_bus->problem();
        return false;
    }
    // The program and the keyring library find the bus by this variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());

    // This copy is for child processes only. HOME and the XDG folders change just there, while the
    // bus address was also set in this process above.
    m_env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    QDir(home).mkpath(QStringLiteral("run"));
    // Owner-only access is what the XDG rules ask of a runtime directory.
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_env.insert(QStringLiteral("HOME"), home);
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    m_daemon.setProcessEnvironment(m_env);
    // The daemon ends with this process, however it ends.
    m_daemon.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_daemon.waitForStarted(PeerStart::kSilenceLimitMs)) {
        m_problem = QStringLiteral("gnome-keyring-daemon could not start: %1").arg(m_daemon.errorString());
        return false;
    }
    // With --unlock the daemon reads the password from its standard input up to the end of input.
    // The write channel therefore has to be closed afterwards, or the daemon would go on waiting
    // for more.
    m_daemon.write(kPassword);
    m_daemon.waitForBytesWritten(5000);
    m_daemon.closeWriteChannel();

    // The daemon is ready once its service is on the bus.
    QDBusConnection bus = m_bus->connect(QStringLiteral("keyring-check"));
    // The wait ends in one of three ways: the service name appears, the daemon exits, or the time
    // limit passes. The last two fall through to the problem text below.
    QDeadlineTimer deadline(PeerStart::kSilenceLimitMs);
    while (m_daemon.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // interface() is null on a connection that is not up, so it is tested before use.
        if (bus.interface() && bus.interface()->isServiceRegistered(kService).value())
            return true;
        // Lets the process's channels move on while waiting.
        m_daemon.waitForReadyRead(50);
    }
    m_problem =
        QStringLiteral("gnome-keyring-daemon %1 without its service on the bus").arg(PeerStart::endOf(m_daemon));
    return false;
}

// shared() deletes only an instance whose start() failed, possibly before the daemon was launched;
// both calls then have nothing to act on. Members go in reverse order of declaration, so the
// daemon object is gone before the folder and the bus.
PrivateKeyring::~PrivateKeyring()
{
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

// Each call runs a new process and blocks until it ends, for at most 15 seconds. Closing the
// input, even when `input` is empty, gives the tool its end of input. `exitCode` may be null when
// the caller does not need it.
QString PrivateKeyring::secretTool(const QStringList& arguments, const QByteArray& input, int* exitCode) const
{
    QProcess tool;
    tool.setProcessEnvironment(m_env);
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(15000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Counts the path lines of a full listing: two matching items print two lines starting with "[/"
// and give 2, and no match gives 0. The multiline option lets ^ match at each line start, not just
// at the start of the text.
int PrivateKeyring::itemCount(const QString& account) const
{
    const QString listing = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                                        QStringLiteral("Skyloom"), QStringLiteral("user"), account});
    // One "[/path]" line per item (the attributes go to standard error).
    static const QRegularExpression item(QStringLiteral("^\\[/"), QRegularExpression::MultilineOption);
    return int(listing.count(item));
}

// The exit code is not asked for, so an account without an item gives an empty string, just as an
// empty password would.
QString PrivateKeyring::lookup(const QString& account) const
{
    return secretTool({QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Skyloom"),
                       QStringLiteral("user"), account});
}

// True means that the service replied without a D-Bus error; the contents of the reply are not
// read.
bool PrivateKeyring::lock()
{
    QDBusConnection bus = m_bus->connect(QStringLiteral("keyring-lock"));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kCollection)});
    return bus.call(call).type() == QDBusMessage::ReplyMessage;
}

// Two calls in a row: the first opens a session, and the second passes the password inside a
// Secret that names this session.
bool PrivateKeyring::unlock()
{
    // Registration has to come before the Secret is sent, since Qt finds the streaming operators
    // through it.
    qDBusRegisterMetaType<Secret>();
    QDBusConnection bus = m_bus->connect(QStringLiteral("keyring-unlock"));
    QDBusMessage open = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("OpenSession"));
    // The QDBusVariant wrapper makes the second argument a D-Bus variant; a bare QString would be
    // sent as a string and not fit the method's signature.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage session = bus.call(open);
    // The session path is the second value of the reply, so fewer than two values means there is
    // nothing to read at index 1.
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() < 2)
        return false;
    // gnome-keyring's own call for unlocking without a prompt.
    QDBusMessage unlock = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    // A "plain" session does not encrypt, so the value holds the password bytes as they are and
    // the parameters stay empty.
    Secret secret{session.arguments().at(1).value<QDBusObjectPath>(), {}, QByteArray(kPassword),
                  QStringLiteral("text/plain")};
    unlock << QVariant::fromValue(QDBusObjectPath(kCollection)) << QVariant::fromValue(secret);
    return bus.call(unlock).type() == QDBusMessage::ReplyMessage;
}
