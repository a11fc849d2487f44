#pragma once
#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

// The user log: every entry is a time-stamped line appended to the log
// window's text, shown as the current step in the boot window while the
// program starts, optionally spoken, and copied to the diagnostics log.
//
// Every member except post() runs on the main thread; an entry made on another
// thread is passed to the main thread through post().
class LogManager
{
public:
    // What the log asks the controller.
    struct ControllerHooks
    {
        std::function<bool()> canSkyloomSpeakNow; // start-up finished and speech allowed
        std::function<bool()> areWeBooted;        // start-up finished
    };
    // Speaks the text without waiting (the program's SpeechOutput, which lets
    // what is being said finish first).
    using Speaker = std::function<void(const QString&)>;

    // The log window's text is kept below this many characters: an entry that
    // takes it past the limit removes the oldest kTrimCharacters.
    static constexpr qsizetype kMaxCharacters = 100000;
    static constexpr qsizetype kTrimCharacters = 20000;
    // How far each entry advances the boot window's progress bar, in steps.
    static constexpr double kBootProgressStep = 0.3;

    static LogManager& sharedInstance();

    void setMyController(ControllerHooks hooks);
    // Binds the views; clears the boot counters. Entries before it reach only
    // the diagnostics log. `bootProgress` counts BootWindow::kProgressScale
    // units per step.
    void init(QPlainTextEdit* logView, QWidget* bootWin, QProgressBar* bootProgress, QLabel* bootText);
    // The speech seam: entries are spoken through it when allowed.
    void setSpeaker(Speaker speaker);

    void do_log_entry(const QString& text);
    void do_log_entry_no_speech(const QString& text);
    // Logs only when the setting FTPLog is on; otherwise leaves no trace.
    void do_log_entry_web(const QString& text);
    // Fades the boot window out over ten steps and closes it; from then on
    // entries leave it alone.
    void closeBootProgressWin();
    // Scrolls the log view to the end of its text.
    void scrollToVisible();

    // Any thread: hands the text to do_log_entry on the main thread without
    // waiting. Entries posted by one thread keep their order.
    static void post(const QString& text);
    static void postNoSpeech(const QString& text);

    qint64 bootProgressCount() const { return m_bootProgressCount; }
    bool bootWindowClosed() const { return m_bootWinClosed; }

private:
    LogManager() = default;
    void entry(const QString& text, bool noSpeech);
    static bool onMainThread();
    static void postEntry(const QString& text, bool noSpeech);

    ControllerHooks m_controller;
    QPointer<QWidget> m_bootWinId;
    QPointer<QProgressBar> m_bootProgress;
    QPointer<QLabel> m_bootTextField;
    QPointer<QPlainTextEdit> m_logTextField;
    qint64 m_bootProgressCount = 0;
    bool m_bootWinClosed = false;
    bool m_noSpeechFlag = false;
    Speaker m_synth;
    QFont m_font;
};
