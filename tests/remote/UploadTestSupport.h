#pragma once
// Test helpers of the upload workers: the scripted HTTPS peer, timers that
// run faster than the clock and remember what they were asked for, and a
// capture of the user log and the diagnostics log.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "TestPaths.h"
#include "support/PortPeer.h"
#include "platform/Diagnostics.h"
#include "platform/Timers.h"
#include "platform/UserLog.h"
#include "support/TestCertificate.h"

namespace uploadtest {

// Runs the main event loop until `done` or the time limit; returns `done()`.
inline bool waitFor(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// tests/peers/upload_peer.py over HTTPS with a certificate for 127.0.0.1.
class UploadPeer
{
public:
    bool start()
    {
        if (!m_certificate.make())
            return false;
        return m_peer.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                            {QStringLiteral(SKYLOOM_TEST_PEERS "/upload_peer.py"), QStringLiteral("--tls"),
                             m_certificate.certificatePath(), m_certificate.keyPath()});
    }
    int port() const { return m_peer.port(); }
    QString certificatePath() const { return m_certificate.certificatePath(); }
    QString address(const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("https://%1:%2/weatherstation/updateweatherstation.php").arg(host).arg(m_peer.port());
    }

    // Sets the answers (see upload_peer.py) and forgets the events so far.
    void answer(const QJsonObject& defaultAnswer, const QJsonArray& rules = {})
    {
        const QJsonObject command{{QStringLiteral("default"), defaultAnswer}, {QStringLiteral("rules"), rules}};
        m_ready = false;
        m_peer.process().write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        waitFor([this] {
            poll();
            return m_ready;
        });
        m_events.clear();
    }
    static QJsonObject reply(int status, const QByteArray& body)
    {
        return {{QStringLiteral("status"), status}, {QStringLiteral("body"), QString::fromLatin1(body)}};
    }

    // The request targets received so far.
    QStringList targets()
    {
        poll();
        QStringList out;
        for (const QJsonObject& e : m_events)
            if (e.value(QStringLiteral("event")) == QLatin1String("request"))
                out << e.value(QStringLiteral("target")).toString();
        return out;
    }
    // Bytes the peer wrote of its last "size" answer; -1 before it ended.
    qint64 sentBytes()
    {
        poll();
        for (const QJsonObject& e : m_events)
            if (e.value(QStringLiteral("event")) == QLatin1String("sent"))
                return qint64(e.value(QStringLiteral("bytes")).toDouble());
        return -1;
    }

private:
    void poll()
    {
        while (m_peer.process().canReadLine()) {
            const QJsonObject e = QJsonDocument::fromJson(m_peer.process().readLine()).object();
            if (e.value(QStringLiteral("event")) == QLatin1String("ready"))
                m_ready = true;
            else
                m_events << e;
        }
    }

    TestCertificate m_certificate;
    PortPeer m_peer;
    bool m_ready = false;
    QList<QJsonObject> m_events;
};

// The program's timers, `scale` times as long, each arm remembered with the
// interval asked for. Installed for the life of the object.
class ScaledTimers
{
public:
    struct Arm
    {
        int timer;       // which timer (in the order they were made)
        double seconds;  // as asked
        bool repeats;
    };

    explicit ScaledTimers(double scale) : m_state(std::make_shared<State>())
    {
        m_state->scale = scale;
        std::shared_ptr<State> state = m_state;
        Timers::setFactory([state]() -> std::unique_ptr<TimeBaseTimer> {
            QMutexLocker lock(&state->mutex);
            return std::make_unique<Timer>(state, state->made++);
        });
    }
    ~ScaledTimers() { Timers::setFactory(nullptr); }

    std::vector<Arm> arms() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->arms;
    }
    // The intervals asked of the one-shot timer that was once armed with
    // `marker` seconds (the pass timer, say), in order.
    std::vector<double> armsOfTimerWith(double marker) const
    {
        const std::vector<Arm> all = arms();
        int which = -1;
        for (const Arm& a : all)
            if (!a.repeats && a.seconds == marker)
                which = a.timer;
        std::vector<double> out;
        for (const Arm& a : all)
            if (a.timer == which)
                out.push_back(a.seconds);
        return out;
    }
    bool wasArmed(double seconds) const
    {
        for (const Arm& a : arms())
            if (a.seconds == seconds)
                return true;
        return false;
    }

private:
    struct State
    {
        QMutex mutex;
        double scale = 1;
        int made = 0;
        std::vector<Arm> arms;
    };
    class Timer : public TimeBaseTimer
    {
    public:
        Timer(std::shared_ptr<State> state, int id) : m_state(std::move(state)), m_id(id) {}
        ~Timer() override { release(); }
        void start(double seconds, bool repeats, std::function<void()> fire) override
        {
            release();
            {
                QMutexLocker lock(&m_state->mutex);
                m_state->arms.push_back({m_id, seconds, repeats});
            }
            m_interval = seconds;
            m_repeats = repeats;
            m_timer = new QTimer;
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setSingleShot(!repeats);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [fire = std::move(fire)] { fire(); });
            m_timer->start(int(seconds * m_state->scale * 1000.0));
        }
        void stop() override { release(); }
        bool isActive() const override { return m_timer && m_timer->isActive(); }
        double interval() const override { return m_interval; }
        bool repeats() const override { return m_repeats; }

    private:
        void release()
        {
            if (!m_timer)
                return;
            m_timer->stop();
            m_timer->disconnect();
            m_timer->deleteLater();
            m_timer = nullptr;
        }
        std::shared_ptr<State> m_state;
        int m_id;
        QTimer* m_timer = nullptr;
        double m_interval = 0;
        bool m_repeats = false;
    };
    std::shared_ptr<State> m_state;
};

// Every user log entry and diagnostics line written while it lives.
class LogCapture
{
public:
    LogCapture() : m_sink(std::make_shared<Sink>())
    {
        SL_DIAG(QStringLiteral("log capture starts"));  // makes the early logger
        spdlog::default_logger()->sinks().push_back(m_sink);
        std::shared_ptr<Sink> sink = m_sink;
        UserLog::setSink([sink](const QString& text, bool) { sink->add(text); });
    }
    ~LogCapture()
    {
        UserLog::setSink(nullptr);
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    QStringList lines() const { return m_sink->lines(); }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        void add(const QString& line)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            m_lines << line;
        }
        QStringList lines()
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return m_lines;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            m_lines << QString::fromUtf8(msg.payload.data(), qsizetype(msg.payload.size()));
        }
        void flush_() override {}

    private:
        QStringList m_lines;
    };
    std::shared_ptr<Sink> m_sink;
};

} // namespace uploadtest
