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
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "TestPaths.h"
#include "support/PortPeer.h"
#include "support/TestPorts.h"
#include "platform/Diagnostics.h"
#include "platform/MessagePort.h"
#include "platform/Timers.h"
#include "platform/WorkerThread.h"
#include "remote/uploads/UploadHost.h"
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

// A loopback port with nothing listening on it.
inline int closedPort()
{
    return TestPorts::closedPort();
}

// tests/peers/upload_peer.py over HTTPS with a certificate for 127.0.0.1.
class UploadPeer
{
public:
    // Over HTTPS, or plain HTTP when `tls` is false.
    bool start(bool tls = true)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("python3"));
        const QString script = QStringLiteral(SKYLOOM_TEST_PEERS "/upload_peer.py");
        if (!tls)
            return m_peer.start(program, {script});
        if (!m_certificate.make()) {
            m_problem = QStringLiteral("no test certificate could be made");
            return false;
        }
        return m_peer.start(program, {script, QStringLiteral("--tls"), m_certificate.certificatePath(),
                                      m_certificate.keyPath()});
    }
    // Why start() failed.
    QString problem() const { return m_problem.isEmpty() ? m_peer.problem() : m_problem; }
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
    QString m_problem;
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

    // Intervals of `longFrom` seconds or more run `longScale` times as long
    // (an alive message every 120 s, say, while a 10 s limit runs in full).
    explicit ScaledTimers(double scale, double longScale = 0, double longFrom = 0)
        : m_state(std::make_shared<State>())
    {
        m_state->scale = scale;
        m_state->longScale = longScale > 0 ? longScale : scale;
        m_state->longFrom = longFrom > 0 ? longFrom : 1e300;
        std::shared_ptr<State> state = m_state;
        Timers::setFactory([state]() -> std::unique_ptr<TimeBaseTimer> {
            QMutexLocker lock(&state->mutex);
            return std::make_unique<Timer>(state, state->made++);
        });
    }
    ~ScaledTimers() { Timers::setFactory(nullptr); }

    // Intervals of exactly `seconds` run in full (a limit the test measures).
    void inFull(double seconds)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->inFull.push_back(seconds);
    }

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
        double longScale = 1;
        double longFrom = 1e300;
        int made = 0;
        std::vector<Arm> arms;
        std::vector<double> inFull;
    };
    class Timer : public TimeBaseTimer
    {
    public:
        Timer(std::shared_ptr<State> state, int id) : m_state(std::move(state)), m_id(id) {}
        ~Timer() override { release(); }
        void start(double seconds, bool repeats, std::function<void()> fire) override
        {
            release();
            double scale = seconds >= m_state->longFrom ? m_state->longScale : m_state->scale;
            {
                QMutexLocker lock(&m_state->mutex);
                m_state->arms.push_back({m_id, seconds, repeats});
                if (std::find(m_state->inFull.begin(), m_state->inFull.end(), seconds) != m_state->inFull.end())
                    scale = 1.0;
            }
            m_interval = seconds;
            m_repeats = repeats;
            m_timer = new QTimer;
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setSingleShot(!repeats);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [fire = std::move(fire)] { fire(); });
            m_timer->start(int(seconds * scale * 1000.0));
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

// tests/peers/aprs_peer.py: an APRS-IS stand-in that records what it is
// sent, and a port whose full listen backlog leaves connections hanging.
class AprsPeer
{
public:
    bool start()
    {
        if (!m_peer.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                          {QStringLiteral(SKYLOOM_TEST_PEERS "/aprs_peer.py")})) {
            m_problem = m_peer.problem();
            return false;
        }
        QProcess& p = m_peer.process();
        if (!PeerStart::waitForLine(p, &m_problem))
            return false;
        const QByteArray line = p.readLine().trimmed();
        m_blackHole = line.startsWith("BLACKHOLE ") ? line.mid(10).toInt() : 0;
        if (m_blackHole <= 0)
            m_problem = QStringLiteral("aprs_peer.py said \"%1\" instead of its full port")
                            .arg(QString::fromLocal8Bit(line.left(200)));
        return m_blackHole > 0;
    }
    // Why start() failed.
    QString problem() const { return m_problem; }
    int port() const { return m_peer.port(); }
    int blackHolePort() const { return m_blackHole; }
    // The lines received so far (without CR LF), and the connections made.
    QStringList lines()
    {
        poll();
        return m_lines;
    }
    int connections()
    {
        poll();
        return m_connections;
    }
    void forget()
    {
        poll();
        m_lines.clear();
        m_connections = 0;
    }

private:
    void poll()
    {
        while (m_peer.process().canReadLine()) {
            const QJsonObject e = QJsonDocument::fromJson(m_peer.process().readLine()).object();
            const QString kind = e.value(QStringLiteral("event")).toString();
            if (kind == QLatin1String("line"))
                m_lines << e.value(QStringLiteral("text")).toString();
            else if (kind == QLatin1String("connect"))
                ++m_connections;
        }
    }
    PortPeer m_peer;
    QString m_problem;
    int m_blackHole = 0;
    QStringList m_lines;
    int m_connections = 0;
};

// Runs one upload worker on its own thread and keeps what it reports and
// the messages it sends to the controller's port (with when they came).
class WorkerHarness
{
public:
    ~WorkerHarness() { stop(); }

    // Starts the worker and waits for its hello.
    template <class W>
    W* start(std::unique_ptr<W> worker, int helloId)
    {
        m_hello = false;
        m_port = std::make_unique<MessagePort>([this, helloId](const PortMessage& m) {
            if (m.msgid == helloId)
                m_hello = true;
            QMutexLocker lock(&m_mutex);
            m_messages.push_back({m.msgid, m_clock.elapsed()});
        });
        m_clock.start();
        W* w = worker.get();
        m_thread = std::make_unique<WorkerThread>(std::move(worker), QStringLiteral("upload"));
        m_thread->start(m_port->ref());
        EXPECT_TRUE(waitFor([this] { return m_hello.load(); }));
        return w;
    }
    // Uploads at the first pass: started by the user, gate open.
    template <class W>
    W* startRunning(std::unique_ptr<W> worker, int helloId)
    {
        W* w = start(std::move(worker), helloId);
        w->SetRunState(1);
        w->setRunState(true);
        return w;
    }
    void stop()
    {
        if (m_thread)
            m_thread->quitAndJoin();
        m_thread.reset();
        m_port.reset();
    }

    // Keeps a report of the worker (any thread).
    void record(const UploadReport& r)
    {
        QMutexLocker lock(&m_mutex);
        m_reports.push_back(r);
        m_reportTimes.push_back(m_clock.elapsed());
    }
    std::vector<UploadReport> reports()
    {
        QMutexLocker lock(&m_mutex);
        return m_reports;
    }
    std::vector<UploadRunState> states()
    {
        std::vector<UploadRunState> out;
        for (const UploadReport& r : reports())
            out.push_back(r.state);
        return out;
    }
    bool sawState(UploadRunState state)
    {
        for (UploadRunState s : states())
            if (s == state)
                return true;
        return false;
    }
    // Waits for the first report of a state in `finals`; -1 when none came.
    UploadRunState waitForState(const std::vector<UploadRunState>& finals, int limitMs = 20000)
    {
        UploadRunState found = -1;
        waitFor(
            [&] {
                for (UploadRunState s : states())
                    if (std::find(finals.begin(), finals.end(), s) != finals.end()) {
                        found = s;
                        return true;
                    }
                return false;
            },
            limitMs);
        return found;
    }
    // When (ms after the start) `state` was first reported; -1: never.
    qint64 firstReportOf(UploadRunState state)
    {
        QMutexLocker lock(&m_mutex);
        for (size_t i = 0; i < m_reports.size(); ++i)
            if (m_reports[i].state == state)
                return m_reportTimes[i];
        return -1;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_reports.clear();
        m_reportTimes.clear();
        m_messages.clear();
    }
    // When (ms after the start) each message with `msgid` came.
    std::vector<qint64> arrivals(int msgid)
    {
        QMutexLocker lock(&m_mutex);
        std::vector<qint64> out;
        for (const auto& m : m_messages)
            if (m.first == msgid)
                out.push_back(m.second);
        return out;
    }

private:
    std::unique_ptr<MessagePort> m_port;
    std::unique_ptr<WorkerThread> m_thread;
    std::atomic<bool> m_hello{false};
    QElapsedTimer m_clock;
    QMutex m_mutex;
    std::vector<UploadReport> m_reports;
    std::vector<qint64> m_reportTimes;
    std::vector<std::pair<int, qint64>> m_messages;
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
