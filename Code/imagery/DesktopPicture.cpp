/*
 * Asks the desktop portal over D-Bus to use an image file as the background. SetDesktopPicture()
 * opens the file, sets up a listener for the portal's answer and then sends the call without
 * waiting for it. A true result therefore means only that the request was sent; a later refusal
 * shows up just in the user log. Failures share one flag, so a run of them logs a single line.
 */
#include "imagery/DesktopPicture.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include "platform/UserLog.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Wallpaper");

// Receives the portal's answer on the request object and ends with it.
class ResponseListener : public QObject
{
    Q_OBJECT
public:
    ResponseListener(QDBusConnection bus, const QString& path, std::function<void(uint)> done)
        : m_bus(std::move(bus)), m_path(path), m_done(std::move(done))
    {
        m_bus.connect(kService, m_path, QStringLiteral("org.freedesktop.portal.Request"),
                      QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
        // A user who never answers: stop listening after a while.
        QTimer::singleShot(kAnswerWaitMs, this, &QObject::deleteLater);
    }
    // 30 * 60 * 1000 ms is half an hour; an answer after that goes unheard.
    static constexpr int kAnswerWaitMs = 30 * 60 * 1000;
    ~ResponseListener() override
    {
        m_bus.disconnect(kService, m_path, QStringLiteral("org.freedesktop.portal.Request"),
                         QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
    }

public Q_SLOTS:
    void Response(uint response, const QVariantMap& results)
    {
        Q_UNUSED(results);
        if (m_done)
            m_done(response);
        // deleteLater() acts only back in the event loop, so clearing the callback keeps a second
        // signal before then from reporting again.
        m_done = nullptr;
        deleteLater();
    }

private:
    QDBusConnection m_bus;
    QString m_path;
    std::function<void(uint)> m_done;
};

} // namespace

DesktopPicture::DesktopPicture(const QDBusConnection& bus) : m_bus(bus) {}

void DesktopPicture::failed(const QString& why) const
{
    // exchange() sets the flag and returns its old value in one step, so only the first failure
    // finds it false and logs.
    if (!m_failureLogged->exchange(true))
        UserLog::post(QStringLiteral("Desktop picture: %1").arg(why));
}

bool DesktopPicture::SetDesktopPicture(const QString& path)
{
    if (!m_bus.isConnected()) {
        failed(QStringLiteral("no session bus; the picture is in %1").arg(path));
        return false;
    }
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor from programs started later.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        failed(QStringLiteral("couldn't open %1").arg(path));
        return false;
    }
    const QDBusUnixFileDescriptor descriptor(fd);  // keeps its own copy
    ::close(fd);

    // The portal answers on a request object whose path it builds from our
    // bus name and the token: listen there before asking.
    const QString token = QStringLiteral("skyloom%1").arg(++*m_requests);
    QString sender = m_bus.baseService();
    // A bus name of :1.42 becomes 1_42, so token skyloom3 gives a request path ending in
    // /request/1_42/skyloom3. It must match the portal's own path, or the answer is missed.
    sender.remove(0, 1).replace(u'.', u'_');
    const QString requestPath = kPath + QStringLiteral("/request/") + sender + u'/' + token;
    auto logged = m_failureLogged;
    // Captures the flag and the path rather than this object, since it runs after
    // SetDesktopPicture() has returned.
    auto refuse = [logged, path](const QString& why) {
        if (!logged->exchange(true))
            UserLog::post(QStringLiteral("Desktop picture: %1; the picture is in %2").arg(why, path));
    };
    // The listener has no parent and deletes itself: after an answer, after its time limit, or
    // when the call below fails.
    auto* listener = new ResponseListener(m_bus, requestPath, [refuse](uint response) {
        if (response != 0)
            refuse(QStringLiteral("the desktop did not take the picture (answer %1)").arg(response));
    });

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetWallpaperFile"));
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("show-preview"), false},
                              {QStringLiteral("set-on"), QStringLiteral("background")}};
    call << QString() << QVariant::fromValue(descriptor) << options;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [refuse, listener](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<QDBusObjectPath> reply = *w;
                         // A reply without an error only acknowledges the request; the outcome
                         // still comes to the listener. After an error no answer is expected, so
                         // the listener goes too.
                         if (reply.isError()) {
                             refuse(QStringLiteral("the desktop portal did not answer (%1)").arg(reply.error().name()));
                             listener->deleteLater();
                         }
                         w->deleteLater();
                     });
    return true;
}

#include "DesktopPicture.moc"
