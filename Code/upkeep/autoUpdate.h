#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <QDialog>

#include "upkeep/UpkeepHost.h"
class QTextBrowser;
class QThread;
class SkyloomController;

// The update check. At start-up, every update_check_interval seconds after
// each check, and when the user asks, it reads the update feed (a property
// list: vers, build, P1, R1, versInfo) on a background thread, compares it with
// the program's own version and build, and when the feed is newer shows the
// update window with the release notes. The window offers the release page in
// the browser; nothing is downloaded or run.
class autoUpdate : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kOwnVersion = 330;
    static constexpr qint64 kOwnBuild = 255;

    enum Outcome { NotAllowed, NoFeed, Incomplete, UpToDate, UpdateFound };
    Q_ENUM(Outcome)

    explicit autoUpdate(QObject* parent = nullptr);
    ~autoUpdate() override;

    void setMyController(SkyloomController* controller);
    void setManual(bool manual) { mIsManual = manual; }
    // Starts a check: the feed is read on a background thread, and the next
    // automatic check is armed at once.
    void checkForUpdate();
    void showUpdateWindow();
    void cancelUpdate();
    // Opens the release page and closes the window.
    void doUpdate();

    // Where the feed is read, in order; only HTTPS addresses are read.
    void setFeedUrls(const QList<QUrl>& urls) { m_feedUrls = urls; }
    QList<QUrl> feedUrls() const { return m_feedUrls; }
    void setReleasePage(const QUrl& url) { m_releasePage = url; }
    QUrl releasePage() const { return m_releasePage; }
    // Where the user-log entries (main thread) and the no-updates window of a
    // manual check go; without a host: UserLog and an information box. The
    // host belongs to the caller and outlives its use here.
    void setHost(UpkeepHost* host) { m_host = host; }

    qint64 updateCheckInterval() const { return update_check_interval; }
    bool repeatEnabled() const { return repeat_enabled; }
    bool isManual() const { return mIsManual; }
    QString updateString() const { return m_updateString; }
    bool timerActive() const { return updateTimer.isActive(); }
    int timerIntervalMs() const { return updateTimer.interval(); }
    QDialog* window() const { return m_window; }

    // The feed is newer than this program.
    static bool isNewer(qint64 vers, qint64 build);

Q_SIGNALS:
    void checkFinished(autoUpdate::Outcome outcome);

private:
    void checkForUpdate1(bool manual);
    void handleFeed(const QVariantMap& feed, bool manual);
    void finish(Outcome outcome);
    void log(const QString& text) const;
    void buildWindow();

    SkyloomController* controller = nullptr;
    QString m_updateString;
    QTimer updateTimer;
    qint64 update_check_interval = 28800;
    bool repeat_enabled = true;
    bool mIsManual = false;

    QList<QUrl> m_feedUrls;
    QUrl m_releasePage;
    UpkeepHost* m_host = nullptr;
    QList<QThread*> m_fetchers;
    QPointer<QDialog> m_window;
    QTextBrowser* versionInfoText = nullptr;
};
