/*
 * Tells the user that the station connection has failed, and undoes this once it is back. The
 * failure and restore calls change flags atomically and queue the window, sound and weather
 * process work to this object's thread, which therefore needs a running event loop. Showing the
 * window stops the weather processes; the restore call starts them again and hides it.
 */
#include "station/CommsFailureMonitor.h"

#include <QAudioOutput>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMediaPlayer>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "station/StationHostContext.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"

// The context and either callback may be empty; each is tested before use.
CommsFailureMonitor::CommsFailureMonitor(StationHostContext* context, std::function<bool()> isUSB,
                                         std::function<qint64()> stationTypeCode, QObject* parent)
    : QObject(parent), m_context(context), m_isUSB(std::move(isUSB)), m_stationTypeCode(std::move(stationTypeCode))
{
}

CommsFailureMonitor::~CommsFailureMonitor()
{
    // The window has no parent, so Qt would not delete it. Its labels go with it.
    delete m_window;
}

void CommsFailureMonitor::setHWCommsFail()
{
    const bool openItem = Settings::CFUserItemCB.get();
    const bool playAlarm = Settings::CFPlaySoundCB.get();
    const QString itemPath = Settings::CFUserItemPath.get();
    const QString soundPath = Settings::CFSoundFilePath.get();
    const qint64 repeat = Settings::CFSoundRepeatInSecs.get();

    SL_DIAG(QStringLiteral("***Hardware comms fail (stale data)***"));
    // exchange returns the previous value, so repeated failure calls open the item and window
    // once, until a restore resets the flag.
    if (!m_announced.exchange(true)) {
        m_showing = true;
        QMetaObject::invokeMethod(this, [this, openItem, itemPath] {
            if (openItem && !itemPath.isEmpty())
                QDesktopServices::openUrl(QUrl::fromLocalFile(itemPath));
            showCommsFailWindow();
        }, Qt::QueuedConnection);
    }
    if (playAlarm) {
        // Counts calls down by 2 between plays. With a repeat of 10, the sound plays, five calls
        // bring the count to 0, and the next call plays it again.
        if (m_soundCountdown.load() < 1) {
            m_soundCountdown = repeat;
            QMetaObject::invokeMethod(this, [this, soundPath] { playSound(soundPath); }, Qt::QueuedConnection);
        } else {
            m_soundCountdown -= 2;
        }
    }
}

void CommsFailureMonitor::clearHWCommsFail()
{
    // Makes repeated calls cheap while no failure is showing, and keeps the weather processes from
    // being restarted needlessly.
    if (!m_showing.load())
        return;
    SL_DIAG(QStringLiteral("***Hardware comms restored***"));
    m_showing = false;
    m_announced = false;
    QMetaObject::invokeMethod(this, [this] {
        stopSound();
        if (m_context)
            m_context->runAllWeatherProcesses();
        closeCommsFailWindow();
    }, Qt::QueuedConnection);
}

QWidget* CommsFailureMonitor::window() const
{
    return m_window;
}

void CommsFailureMonitor::showCommsFailWindow()
{
    // Built on first use and then reused, since closing only hides it.
    if (!m_window) {
        m_window = new QWidget(nullptr, Qt::Window);
        m_window->setWindowTitle(QStringLiteral("Skyloom"));
        auto* layout = new QVBoxLayout(m_window);
        m_line1 = new QLabel(m_window);
        m_line2 = new QLabel(m_window);
        m_line2->setWordWrap(true);
        layout->addWidget(m_line1);
        layout->addWidget(m_line2);
        m_window->resize(480, 110);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_line1->setText(QStringLiteral("Skyloom has detected your USB to serial driver has failed"));
    QString second;
    if (m_isUSB && m_isUSB())
        second = QStringLiteral("Please check the USB connection. You may need to restart your computer.");
    // Code 1001 overrides the USB advice and leaves the second line empty.
    if (m_stationTypeCode && m_stationTypeCode() == 1001)
        second.clear();
    m_line2->setText(second);
    m_window->show();
    m_window->raise();
    if (m_context)
        m_context->stopAllWeatherProcesses();
}

void CommsFailureMonitor::closeCommsFailWindow()
{
    if (!m_window)
        return;
    m_line2->clear();
    m_window->hide();
}

void CommsFailureMonitor::playSound(const QString& path)
{
    if (path.isEmpty())
        return;
    // The player is a child of this object and is deleted with it. It needs an audio output
    // attached to be heard.
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(new QAudioOutput(m_player));
    }
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void CommsFailureMonitor::stopSound()
{
    if (m_player)
        m_player->stop();
}
