#include "platform/Diagnostics.h"

#include "platform/Paths.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/syslog_sink.h>
#include <spdlog/spdlog.h>

#include <QDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <syslog.h>

namespace Diagnostics {
namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e [%l] %s:%# %!: %v";
constexpr uint16_t kMaxLogFiles = 7;

// The last sink of the logger: it counts the lines handed to every sink.
// flush() waits until every line submitted before it has passed, then flushes
// the sinks itself.
class LineCounterSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    void waitFor(quint64 target, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_stateMutex);
        m_cv.wait_for(lock, timeout, [&] { return m_passed >= target; });
    }

protected:
    void sink_it_(const spdlog::details::log_msg&) override
    {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            ++m_passed;
        }
        m_cv.notify_all();
    }
    void flush_() override {}

private:
    std::mutex m_stateMutex;
    std::condition_variable m_cv;
    quint64 m_passed = 0;
};

// Lines submitted to the logger (lines of the early logger don't count).
std::atomic<quint64> g_submitted{0};
std::atomic<spdlog::logger*> g_logger{nullptr};

struct State
{
    std::mutex mutex;
    bool configured = false;
    QString folder;
    QString filePath;
    std::shared_ptr<LineCounterSink> counter;
    std::shared_ptr<spdlog::logger> logger;
};

State& state()
{
    static State* s = new State; // never destroyed: used from atexit handlers
    return *s;
}

// Before setUp() lines go to a plain console logger at debug level, so nothing
// written early in start-up is lost.
void ensureEarlyLogger()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        auto logger = std::make_shared<spdlog::logger>("skyloom-early", console);
        logger->set_pattern(kPattern);
        logger->set_level(spdlog::level::debug);
        logger->flush_on(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    });
}

void flushAtExit()
{
    flush();
}

} // namespace

QString setUp(const QString& folder, bool verboseConsole)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.configured)
        return s.filePath;
    ensureEarlyLogger();

    const QString dir = folder.isEmpty() ? Paths::logFolder() : folder;
    QDir().mkpath(dir);

    std::vector<spdlog::sink_ptr> sinks;
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_level(verboseConsole ? spdlog::level::debug : spdlog::level::warn);
    sinks.push_back(console);
    sinks.push_back(std::make_shared<spdlog::sinks::syslog_sink_mt>("skyloom", LOG_PID, LOG_USER, false));

    std::shared_ptr<spdlog::sinks::daily_file_sink_mt> file;
    const std::string base = QDir(dir).filePath(QStringLiteral("Skyloom.log")).toStdString();
    try {
        // Rolls at local midnight: one new file every 86400 seconds, seven kept,
        // no size limit.
        file = std::make_shared<spdlog::sinks::daily_file_sink_mt>(base, 0, 0, false, kMaxLogFiles);
        sinks.push_back(file);
    } catch (const spdlog::spdlog_ex& e) {
        console->log(spdlog::details::log_msg(spdlog::source_loc{__FILE__, __LINE__, __func__}, "skyloom",
                                              spdlog::level::err,
                                              fmt::format("Cannot open the log file {}: {}", base, e.what())));
    }

    s.counter = std::make_shared<LineCounterSink>();
    sinks.push_back(s.counter);

    // Each line is written and flushed by the thread that logs it, so a line
    // is in the file once SL_DIAG returns: a process killed the moment after
    // keeps every line it wrote.
    auto logger = std::make_shared<spdlog::logger>("skyloom", sinks.begin(), sinks.end());
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::debug);
    s.logger = logger;
    g_logger = logger.get();
    spdlog::set_default_logger(logger);

    s.folder = dir;
    s.filePath = file ? QString::fromStdString(file->filename()) : QString();
    s.configured = true;
    std::atexit(flushAtExit);

    write(__FILE__, __LINE__, __func__, QStringLiteral("\n\nSaving log to disk at %1").arg(dir));
    write(__FILE__, __LINE__, __func__, QStringLiteral("\n\n----------LAUNCH------------\n\n"));
    return s.filePath;
}

QString logFolder()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.folder;
}

void write(const char* file, int line, const char* function, const QString& text)
{
    ensureEarlyLogger();
    const QByteArray utf8 = text.toUtf8();
    spdlog::logger* logger = spdlog::default_logger_raw();
    if (logger == g_logger.load())
        ++g_submitted;
    logger->log(spdlog::source_loc{file, line, function}, spdlog::level::debug, "{}",
                std::string_view(utf8.constData(), size_t(utf8.size())));
}

void flush()
{
    ensureEarlyLogger();
    std::shared_ptr<LineCounterSink> counter;
    std::shared_ptr<spdlog::logger> logger;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        counter = s.counter;
        logger = s.logger;
    }
    if (!counter) {
        spdlog::default_logger_raw()->flush();
        return;
    }
    // Lines are handed to the sinks in the order they were queued, so once as
    // many lines as were submitted have passed the last sink, every line this
    // thread wrote before the call has been written.
    counter->waitFor(g_submitted.load(), std::chrono::seconds(2));
    for (const auto& sink : logger->sinks())
        sink->flush();
}

} // namespace Diagnostics
