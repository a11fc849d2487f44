/*
 * Checks a feed for a newer version of the program and, when there is one, opens a window that
 * leads to the release page and may send an email. checkForUpdate starts a check and sets the
 * timer for the next one. The download runs in a worker thread, which posts its result back so
 * that handleFeed, the settings and the windows stay on this object's thread. A check that is not
 * interrupted ends in finish, which reports the outcome. The feed can also change the interval and
 * switch repeated checks on or off.
 */
#include "upkeep/autoUpdate.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>

#include "platform/UserLog.h"
#include "mail/MailManager.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/PropertyList.h"
#include "platform/Settings.h"

namespace {

const char* kFeedPath = "/skyloom/Skyloom3_auto_update_beta.xml";
const char* kFeedHost = "updates.ostrel.com";
const char* kReleasePage = "https://www.ostrel.com/skyloom/releases/";
// In seconds: a feed cannot make the checks come more often than every two hours.
constexpr qint64 kMinInterval = 7200;
constexpr qint64 kMaxFeedBytes = 1 << 20;
constexpr int kFetchTimeoutMs = 30000;
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Reads one feed address; an empty map when it gives no dictionary. Only
// HTTPS addresses are read: the feed decides what the update window offers.
QVariantMap fetchFeed(QNetworkAccessManager& nam, const QUrl& url)
{
    if (url.scheme() != QLatin1String("https"))
        return {};
    QNetworkRequest request(url);
    // Keeps a redirect from leading an HTTPS request to a plain HTTP address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kFetchTimeoutMs);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Stops an oversized download on the way, before it has all been held in memory. The limit is
    // 1048576 bytes, and the body's size is compared again after the download.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes)
            reply->abort();
    });
    // The local event loop does not notice an interruption request by itself, so this timer looks
    // for one every 100 ms. Without it the destructor could wait until the transfer ended or timed
    // out. An abort finishes the reply with an error, which leaves the loop and gives an empty
    // map.
    QTimer interruption;
    interruption.setInterval(100);
    QObject::connect(&interruption, &QTimer::timeout, reply, [reply] {
        if (QThread::currentThread()->isInterruptionRequested())
            reply->abort();
    });
    interruption.start();
    // If the reply had already finished, the loop would wait for a signal that has gone by.
    if (!reply->isFinished())
        loop.exec();
    QVariantMap feed;
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        if (body.size() <= kMaxFeedBytes) {
            const QVariant parsed = PropertyList::parse(body);
            if (parsed.typeId() == QMetaType::QVariantMap)
                feed = parsed.toMap();
        }
    }
    reply->deleteLater();
    return feed;
}

} // namespace

autoUpdate::autoUpdate(QObject* parent) : QObject(parent)
{
    const QString path = QString::fromLatin1(kFeedPath);
    m_feedUrls = {QUrl(QStringLiteral("https://%1%2").arg(QLatin1String(kFeedHost), path))};
    m_releasePage = QUrl(QString::fromLatin1(kReleasePage));
    updateTimer.setSingleShot(true);
    connect(&updateTimer, &QTimer::timeout, this, &autoUpdate::checkForUpdate);
}

// The workers use this object, so each is stopped and waited for before it goes. A thread still in
// the list has not had its finished handler run here, as that handler removes it before
// deleteLater, so no thread is deleted twice. The window has no parent and is deleted here too.
autoUpdate::~autoUpdate()
{
    for (QThread* t : std::as_const(m_fetchers)) {
        t->requestInterruption();
        t->wait();
        delete t;
    }
    delete m_window;
}

void autoUpdate::setMyController(SkyloomController* c)
{
    controller = c;
    // Eight hours, in seconds. This also replaces an interval set by an earlier feed.
    update_check_interval = 28800;
    repeat_enabled = true;
    mIsManual = false;
}

void autoUpdate::log(const QString& text) const
{
    if (m_host)
        m_host->userLog(text);
    else
        UserLog::post(text);
}

// The version decides first and the build only breaks a tie. If the program were version 30 build
// 5, then 31 build 1 and 30 build 6 would be newer, but 30 build 5 and 29 build 99 would not.
bool autoUpdate::isNewer(qint64 vers, qint64 build)
{
    return vers > kOwnVersion || (vers == kOwnVersion && build > kOwnBuild);
}

// The check only starts here and its feed arrives later, so an interval or repeat flag from that
// feed first counts when the timer is next set. The single-shot timer is restarted by each call,
// so a manual check also puts off the next automatic one.
void autoUpdate::checkForUpdate()
{
    checkForUpdate1(mIsManual);
    updateTimer.stop();
    if (repeat_enabled) {
        // The cap of 24 days is 2073600 seconds, or 2073600000 ms, which still fits the timer's
        // int; 25 days would overflow it.
        updateTimer.setInterval(int(qMin<qint64>(update_check_interval, 24 * 24 * 3600) * 1000));
        updateTimer.start();
    }
}

void autoUpdate::checkForUpdate1(bool manual)
{
    if (!Settings::checkUpdatesAllowed.get()) {
        // Let the caller see the end of the check after the current event.
        QMetaObject::invokeMethod(this, [this] { finish(NotAllowed); }, Qt::QueuedConnection);
        return;
    }
    if (!manual)
        log(MailManager::localized(QStringLiteral("Checking for application updates...")));

    // The worker gets copies of the addresses and of the manual flag, so later changes to the
    // members do not affect a running check. It takes the first address that gives a non-empty
    // dictionary. The network manager is created inside the thread because it must be used in the
    // thread it belongs to.
    const QList<QUrl> urls = m_feedUrls;
    QThread* fetcher = QThread::create([this, urls, manual] {
        QNetworkAccessManager nam;
        QVariantMap feed;
        for (const QUrl& url : urls) {
            if (QThread::currentThread()->isInterruptionRequested())
                break;
            feed = fetchFeed(nam, url);
            if (!feed.isEmpty())
                break;
        }
        if (!QThread::currentThread()->isInterruptionRequested())
            QMetaObject::invokeMethod(this, [this, feed, manual] { handleFeed(feed, manual); }, Qt::QueuedConnection);
    });
    m_fetchers << fetcher;
    connect(fetcher, &QThread::finished, this, [this, fetcher] {
        m_fetchers.removeOne(fetcher);
        fetcher->deleteLater();
    });
    fetcher->start();
}

void autoUpdate::handleFeed(const QVariantMap& feed, bool manual)
{
    if (feed.isEmpty()) {
        if (!manual)
            log(MailManager::localized(QStringLiteral("No application updates found.")));
        finish(NoFeed);
        return;
    }
    if (!feed.contains(QStringLiteral("vers")) || !feed.contains(QStringLiteral("build"))) {
        finish(Incomplete);
        return;
    }
    const qint64 vers = Defaults::toInteger(feed.value(QStringLiteral("vers")));
    const qint64 build = Defaults::toInteger(feed.value(QStringLiteral("build")));
    // Applied even when the feed offers nothing newer. A P1 of 60 becomes 7200.
    if (feed.contains(QStringLiteral("P1")))
        update_check_interval = qMax(kMinInterval, Defaults::toInteger(feed.value(QStringLiteral("P1"))));
    if (feed.contains(QStringLiteral("R1")))
        repeat_enabled = Defaults::toBool(feed.value(QStringLiteral("R1")));
    m_updateString = Defaults::toText(feed.value(QStringLiteral("versInfo")));

    if (!isNewer(vers, build)) {
        if (manual) {
            if (!m_host || !m_host->showNoUpdatesWindow()) {
                auto* box = new QMessageBox(QMessageBox::Information,
                                            MailManager::localized(QStringLiteral("No Updates Available")),
                                            MailManager::localized(QStringLiteral("No application updates found")),
                                            QMessageBox::Ok);
                box->setAttribute(Qt::WA_DeleteOnClose);
                // Does not block, so checkFinished is emitted while the box may still be open.
                box->open();
            }
        } else {
            log(MailManager::localized(QStringLiteral("No application updates found.")));
        }
        finish(UpToDate);
        return;
    }

    Defaults& d = Defaults::sharedInstance();
    const qint64 shownVersion = Settings::displayedUpdateVersion.get();
    const qint64 shownBuild = Settings::displayedUpdateBuild.get();
    const double now = Clock::current().now();
    log(MailManager::localized(QStringLiteral("Update found.")));
    showUpdateWindow();

    // Despite their names, the displayedUpdate settings record the update last announced by email,
    // not the one last shown. The window opens at each check that finds an update, but the email
    // goes out once per version and build. They are set only when sendEmail succeeds, so a failed
    // email is tried again at the next automatic check.
    if ((vers != shownVersion || build != shownBuild) && Settings::sendAdminEmail.get() && !manual) {
        SL_DIAG(QStringLiteral("Skyloom: update sending admin email."));
        const bool queued = MailManager::sharedInstance().sendEmail(
            MailManager::localized(QStringLiteral("Skyloom Update available.")),
            MailManager::localized(QStringLiteral(
                "Skyloom update: An update to Skyloom is now available, please check Skyloom for more details.")),
            Settings::Email1.get());
        if (queued) {
            SL_DIAG(QStringLiteral("Skyloom: Update: Sent update notification email."));
            Settings::displayedUpdateVersion.set(vers);
            Settings::displayedUpdateBuild.set(build);
        } else {
            SL_DIAG(QStringLiteral("Skyloom: Update: Failed to send update notification email."));
        }
    }
    // Stored as whole seconds since the start of 2001: a clock reading of 1700000000 becomes
    // 721692800.
    Settings::timeOfLastUpdateNotification.set(qint64(now - kSecondsFrom1970To2001));
    d.synchronize();
    finish(UpdateFound);
}

void autoUpdate::finish(Outcome outcome)
{
    // Cleared before the signal, so that a slot which marks and starts a new manual check does not
    // have its flag wiped.
    mIsManual = false;
    Q_EMIT checkFinished(outcome);
}

void autoUpdate::buildWindow()
{
    m_window = new QDialog;
    m_window->setObjectName(QStringLiteral("autoUpdate"));
    m_window->setWindowTitle(MailManager::localized(QStringLiteral("Skyloom Update")));
    auto* layout = new QVBoxLayout(m_window);
    auto* heading = new QLabel(MailManager::localized(QStringLiteral("A new version of Skyloom is available.")));
    layout->addWidget(heading);
    versionInfoText = new QTextBrowser;
    versionInfoText->setObjectName(QStringLiteral("versionInfoText"));
    versionInfoText->setOpenLinks(false);
    layout->addWidget(versionInfoText);
    auto* buttons = new QDialogButtonBox;
    QPushButton* open = buttons->addButton(MailManager::localized(QStringLiteral("Open Release Page")),
                                           QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("doUpdate"));
    open->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelUpdate"));
    connect(open, &QPushButton::clicked, this, &autoUpdate::doUpdate);
    connect(cancel, &QPushButton::clicked, this, &autoUpdate::cancelUpdate);
    layout->addWidget(buttons);
    m_window->resize(480, 360);
}

void autoUpdate::showUpdateWindow()
{
    // Built once and reused: closing only hides it, so the text and font are set again at each
    // showing.
    if (!m_window)
        buildWindow();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(12);
    versionInfoText->setFont(font);
    // Set as plain text, so markup in the feed is shown literally and not interpreted.
    versionInfoText->setPlainText(m_updateString);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    versionInfoText->viewport()->update();
}

void autoUpdate::cancelUpdate()
{
    if (m_window)
        m_window->close();
}

// Opens the fixed release page, not an address from the feed, and downloads or installs nothing
// itself. The window closes even when the page cannot be opened; the log then holds the address.
void autoUpdate::doUpdate()
{
    if (!QDesktopServices::openUrl(m_releasePage))
        log(MailManager::localized(QStringLiteral("Couldn't open the release page: %1")).arg(m_releasePage.toString()));
    cancelUpdate();
}
