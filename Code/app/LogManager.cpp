/*
 * Writes log entries to the log view, the boot window, speech and the diagnostics log. Entries
 * from UserLog or another thread go through postEntry(), which queues them on the application's
 * thread; there do_log_entry() or do_log_entry_no_speech() hands them to entry(), which does the
 * writing. init() must bind the log view first, as entry() sends text to the diagnostics log alone
 * while there is none. The boot views are updated until closeBootProgressWin() marks them closed.
 */
#include "app/LogManager.h"

#include "app/BootWindow.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/UserLog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <cmath>
#include <exception>

namespace {

// "yyyy" is the calendar year; "YYYY" (the week-based year) would stamp the
// last days of December with the next year.
const QString kTwelveHourPattern = QStringLiteral("h:mm:ss a dd-MMM-yyyy");
const QString kTwentyFourHourPattern = QStringLiteral("HH:mm:ss dd-MMM-yyyy");

} // namespace

LogManager& LogManager::sharedInstance()
{
    // Built on first use, so it does not depend on the order in which other files' static objects
    // are initialized.
    static LogManager instance;
    return instance;
}

void LogManager::setMyController(ControllerHooks hooks)
{
    m_controller = std::move(hooks);
}

void LogManager::init(QPlainTextEdit* logView, QWidget* bootWin, QProgressBar* bootProgress, QLabel* bootText)
{
    m_logTextField = logView;
    m_bootWinId = bootWin;
    m_bootProgress = bootProgress;
    m_bootTextField = bootText;
    m_bootProgressCount = 0;
    m_bootWinClosed = false;
    m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_font.setPointSize(10);
}

void LogManager::setSpeaker(Speaker speaker)
{
    m_synth = std::move(speaker);
}

namespace {

// The rooms below the controller log through UserLog; once this log is part
// of the program their entries arrive here.
[[maybe_unused]] const bool kUserLogSinkInstalled = [] {
    // Runs during static initialization, so the sink may be called before the application object
    // exists; postEntry() covers that case.
    UserLog::setSink([](const QString& text, bool noSpeech) {
        if (noSpeech)
            LogManager::postNoSpeech(text);
        else
            LogManager::post(text);
    });
    return true;
}();

} // namespace

bool LogManager::onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no thread to compare with, so the caller counts as being
    // on the main thread.
    return !app || QThread::currentThread() == app->thread();
}

void LogManager::postEntry(const QString& text, bool noSpeech)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no event loop to queue the entry on, so only the diagnostics
    // log gets it.
    if (!app) {
        SL_DIAG(text);
        return;
    }
    // Queued even when the caller is already on the main thread, so the entry is written on a
    // later pass of the event loop. The lambda holds its own copy of the text, as the caller's may
    // be gone by then.
    QMetaObject::invokeMethod(
        app,
        [text, noSpeech] {
            LogManager& log = sharedInstance();
            if (noSpeech)
                log.do_log_entry_no_speech(text);
            else
                log.do_log_entry(text);
        },
        Qt::QueuedConnection);
}

void LogManager::post(const QString& text)
{
    postEntry(text, false);
}

void LogManager::postNoSpeech(const QString& text)
{
    postEntry(text, true);
}

void LogManager::do_log_entry(const QString& text)
{
    if (!onMainThread()) {
        postEntry(text, false);
        return;
    }
    // The flag is set while do_log_entry_no_speech() is writing, so an entry made from within that
    // call stays silent too.
    entry(text, m_noSpeechFlag);
}

void LogManager::do_log_entry_no_speech(const QString& text)
{
    if (!onMainThread()) {
        postEntry(text, true);
        return;
    }
    m_noSpeechFlag = true;
    entry(text, true);
    m_noSpeechFlag = false;
}

void LogManager::do_log_entry_web(const QString& text)
{
    if (!Settings::FTPLog.get())
        return;
    do_log_entry(text);
}

void LogManager::entry(const QString& text, bool noSpeech)
{
    // The view is held by a QPointer, so this also catches a log window destroyed since init().
    if (!m_logTextField) {
        SL_DIAG(text);
        return;
    }
    try {
        const double now = Clock::current().now();
        const bool twentyFour = Settings::timeUnitsMenu.get() == 1;
        // A clock reading of 0, NaN or infinity counts as no time: the entry is still written, but
        // without a stamp.
        const bool haveTime = std::isfinite(now) && now != 0.0;
        QString stamp;
        if (haveTime) {
            const QString when = DateFormat::format(now, twentyFour ? kTwentyFourHourPattern : kTwelveHourPattern);
            if (!when.isEmpty())
                stamp = QLatin1Char('\n') + when + QStringLiteral(": ");
        }

        if (!m_bootWinClosed) {
            ++m_bootProgressCount;
            if (m_bootProgress) {
                const int step = int(std::lround(kBootProgressStep * BootWindow::kProgressScale));
                // QProgressBar ignores a value above its maximum, so without qMin the bar could
                // stop short of its end: at 99 of 100, a step of 3 must give 100, not 102.
                m_bootProgress->setValue(qMin(m_bootProgress->value() + step, m_bootProgress->maximum()));
            }
            if (m_bootTextField) {
                m_bootTextField->setText(text);
                // Painted at once, since start-up work may keep the event loop from running before
                // the next entry.
                m_bootTextField->repaint();
            }
        }

        if (!haveTime)
            SL_DIAG(QStringLiteral("Fatal error in log manager; current_time=0"));
        if (stamp.isEmpty())
            SL_DIAG(QStringLiteral("Fatal error in LogManager; time_str=0"));

        // The speaker and the hook are tested before they are called, because calling an empty
        // std::function throws.
        if (!noSpeech && m_synth && m_controller.canSkyloomSpeakNow && m_controller.canSkyloomSpeakNow()
            && Settings::OPSpeechCB.get())
            m_synth(text);

        QPlainTextEdit* view = m_logTextField;
        view->setFont(m_font);
        QTextCharFormat attrs;
        attrs.setFont(m_font);
        // A cursor on the document can insert although the view is read-only, which only bars the
        // user's edits.
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(stamp, attrs);
        cursor.insertText(text, attrs);

        scrollToVisible();

        // Once start-up is over the event loop runs, so a scheduled update is enough; before that
        // the line is painted immediately.
        if (m_controller.areWeBooted && m_controller.areWeBooted())
            view->viewport()->update();
        else
            view->viewport()->repaint();

        SL_DIAG(text);

        QTextDocument* storage = view->document();
        // characterCount() includes the document's closing paragraph separator, hence the - 1. At
        // 100001 characters the first 20000 go and 80001 stay, so the trimming is not repeated at
        // every entry; the cut may fall inside a line.
        if (storage->characterCount() - 1 > kMaxCharacters) {
            QTextCursor head(storage);
            head.setPosition(0);
            head.setPosition(int(kTrimCharacters), QTextCursor::KeepAnchor);
            head.removeSelectedText();
        }
    } catch (const std::exception& e) {
        // Stopped here because an entry often runs from a queued call, and Qt does not support
        // exceptions passing through its event loop.
        SL_DIAG(QStringLiteral("LogManager: Caught exception: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        SL_DIAG(QStringLiteral("LogManager: Caught exception: %1").arg(QStringLiteral("unknown exception")));
    }
}

void LogManager::closeBootProgressWin()
{
    // Set before the fade, so an entry written while it runs no longer touches the bar or its
    // text.
    m_bootWinClosed = true;
    double alpha = 1.0;
    // Opacity goes from 1.0 to about 0.1 with a 15 ms pause after each step, so the fade takes at
    // least 150 ms. The QPointer is tested again on each pass and before close(), in case the
    // window is destroyed meanwhile.
    for (int step = 0; step < 10; ++step) {
        if (m_bootWinId)
            m_bootWinId->setWindowOpacity(alpha);
        alpha -= 0.1;
        QThread::msleep(15);
        BootWindow::drainRunLoop();
    }
    if (m_bootWinId)
        m_bootWinId->close();
}

void LogManager::scrollToVisible()
{
    if (!m_logTextField)
        return;
    // Moving the view's own cursor to the end also drops any text the user had selected.
    m_logTextField->moveCursor(QTextCursor::End);
    m_logTextField->ensureCursorVisible();
}
