#pragma once
// The communications-failure state: while the station's data are stale the
// program shows the failure window, halts its weather processes once per
// stale episode, optionally opens the user's chosen item, and repeats an
// alarm sound. The first fresh rebuild ends the episode.
//
// setHWCommsFail() and clearHWCommsFail() are called from the polling thread;
// they never wait for the main thread: the window, the item, the sound and the
// halt/resume are queued to it, in order.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QLabel;
class QMediaPlayer;
class QWidget;
class StationHostContext;

class CommsFailureMonitor : public QObject
{
    Q_OBJECT
public:
    // `isUSB` and `stationTypeCode` describe the active driver (main thread).
    CommsFailureMonitor(StationHostContext* context, std::function<bool()> isUSB,
                        std::function<qint64()> stationTypeCode, QObject* parent = nullptr);
    ~CommsFailureMonitor() override;

    void setHWCommsFail();
    void clearHWCommsFail();
    // The stale state the rest of the program asks for.
    bool getCommsStale() const { return m_showing.load(); }

    // Main thread.
    void showCommsFailWindow();
    void closeCommsFailWindow();
    QWidget* window() const;

private:
    void playSound(const QString& path);
    void stopSound();

    StationHostContext* m_context;
    std::function<bool()> m_isUSB;
    std::function<qint64()> m_stationTypeCode;
    std::atomic<bool> m_showing{false};
    std::atomic<bool> m_announced{false};
    std::atomic<qint64> m_soundCountdown{0};
    QPointer<QWidget> m_window;
    QLabel* m_line1 = nullptr;
    QLabel* m_line2 = nullptr;
    QMediaPlayer* m_player = nullptr;
};
