// The CWOP upload: building one APRS weather report, and the worker's alive
// messages while a server never answers the connection.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/MessagePort.h"
#include "platform/ThreadMessageId.h"
#include "platform/Timers.h"
#include "platform/WorkerThread.h"
#include "remote/uploads/cwop/CWOPPacket.h"
#include "remote/uploads/cwop/CWOPUpdateThread.h"
#include "remote/WundergroundRecord.h"

namespace {

// Measures two things: the cost of composing one report with its login line, and how evenly a
// CWOPUpdateThread sends alive messages while its connection attempts hang. For the second,
// Defaults points the worker at a local port that never answers, and a timer factory shortens the
// alive interval. The worker runs on its own thread and reports its state through a host object.
// Its messages arrive through a MessagePort while the main thread pumps events, and their arrival
// times give the largest gap.
void BM_BuildReport(benchmark::State& state)
{
    WeatherSample r = uploadtest::fixtureRecord();
    r.averageWindspeed_kmh = 16.1;
    CWOPPacket::Input in;
    in.stationID = QStringLiteral("EW1234");
    in.latitude = 308850;
    in.longitude = -783;
    in.rain24hInches = 0.29;
    in.hardwareCode = 43;
    in.nowUtc = uploadtest::fixtureDate();
    for (auto _ : state) {
        CWOPPacket::Report report = CWOPPacket::build(in, r);
        QByteArray login = CWOPPacket::loginLine(in.stationID, QStringLiteral("-1"));
        benchmark::DoNotOptimize(report);
        benchmark::DoNotOptimize(login);
    }
}
BENCHMARK(BM_BuildReport)->Unit(benchmark::kMicrosecond);

// A loopback port that takes no connection: a listener whose backlog our own
// connections have filled, so a further connection waits for an answer.
struct BlackHole
{
    int listener = -1;
    int fillers[4] = {-1, -1, -1, -1};
    int port = 0;
    BlackHole()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so bind picks a free one. getsockname then
        // writes that port back into the same address, which the fillers connect to below.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Nothing ever accepts, so connections that reach the queue stay there. On Linux a backlog
        // of 0 still admits one connection, so a single filler would not do. Each is non-blocking
        // before it connects, as a blocking connect to the full queue would hang the constructor.
        for (int& f : fillers) {
            f = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(f, F_SETFL, O_NONBLOCK);
            ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~BlackHole()
    {
        for (int f : fillers)
            ::close(f);
        ::close(listener);
    }
};

// The program's timers, with the 120 s alive interval run 1000 times faster
// and everything else (the 10 s connection limit) in real time.
class FastAliveTimer : public TimeBaseTimer
{
public:
    // Replaces any running timer. The QTimer belongs to the thread that calls this, so that thread
    // needs a running event loop for the callback to fire.
    void start(double seconds, bool repeats, std::function<void()> fire) override
    {
        stop();
        m_interval = seconds;
        m_repeats = repeats;
        m_timer = new QTimer;
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeats);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [fire = std::move(fire)] { fire(); });
        // From 100 s up, the time is divided by 1000: 120 s becomes 0.12 s and so 120 ms, while 10
        // s stays 10000 ms.
        m_timer->start(int((seconds >= 100 ? seconds / 1000.0 : seconds) * 1000.0));
    }
    ~FastAliveTimer() override { stop(); }
    // A timer may be re-armed from its own callback: the old one goes later.
    void stop() override
    {
        if (!m_timer)
            return;
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    bool isActive() const override { return m_timer && m_timer->isActive(); }
    // The seconds asked for, not the shortened time: 120 for the alive timer.
    double interval() const override { return m_interval; }
    bool repeats() const override { return m_repeats; }

private:
    QTimer* m_timer = nullptr;
    double m_interval = 0;
    bool m_repeats = false;
};

// Five black-holed servers: the largest gap between two alive messages
// during 5 s of the exchange, against their interval of 120 ms here.
void BM_AliveWhileServerIsBlackHoled(benchmark::State& state)
{
    BlackHole hole;
    Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
    Defaults& d = Defaults::sharedInstance();
    d.setObjects({{"CWOPEnabled", "1"}, {"CWOPStationID", "EW1234"}, {"CWOPPassword", "-1"}, {"locationSet", "1"},
                  {"CWOPUpdateTime", "10"}});
    for (int k = 1; k <= 5; ++k)
        d.setObjects({{QStringLiteral("CWOPURL%1").arg(k), "127.0.0.1"},
                      {QStringLiteral("CWOPURL%1Port").arg(k), QString::number(hole.port)}});
    // Installed before the worker exists, so that timers it takes from the factory are the fast
    // ones.
    Timers::setFactory([]() -> std::unique_ptr<TimeBaseTimer> { return std::make_unique<FastAliveTimer>(); });

    for (auto _ : state) {
        // Atomic because the host writes them on the worker's thread while the main thread reads
        // them. The -1 means nothing has been reported yet.
        std::atomic<bool> transmitting{false};
        std::atomic<int> lastState{-1};
        // A fresh record, the first sample taken; notes the last state.
        class Host final : public UploadHost
        {
        public:
            Host(std::atomic<bool>& transmitting, std::atomic<int>& lastState)
                : m_transmitting(transmitting), m_lastState(lastState)
            {
            }
            WeatherSample getImmediateSample() override
            {
                WeatherSample r = uploadtest::fixtureRecord();
                r.time = double(QDateTime::currentSecsSinceEpoch());
                return r;
            }
            bool hasFirstSampleBeenTaken() override { return true; }
            void report(const UploadReport& r) override
            {
                m_lastState = r.state;
                if (r.state == UploadState::Transmitting)
                    m_transmitting = true;
            }

        private:
            std::atomic<bool>& m_transmitting;
            std::atomic<int>& m_lastState;
        } host(transmitting, lastState);
        QElapsedTimer clock;
        std::vector<qint64> alive;
        // Counts only messages handled after the first Transmitting report; the flag is never
        // reset within an iteration. The vector has no lock, so the handler has to run on the
        // thread that reads it.
        MessagePort port([&](const PortMessage& m) {
            if (m.msgid == kCWOPThreadAlive && transmitting)
                alive.push_back(clock.elapsed());
        });
        auto worker = std::make_unique<CWOPUpdateThread>(host);
        CWOPUpdateThread* w = worker.get();
        WorkerThread thread(std::move(worker), QStringLiteral("CWOP"));
        clock.start();
        thread.start(port.ref());
        // The worker's own start comes first (it sets the state it starts in).
        while (lastState.load() < 0)
            QThread::msleep(1);
        w->SetRunState(1);
        w->setRunState(true);
        // Six seconds stay below the 10 s connection limit, so an attempt begun in this window
        // cannot reach that limit within it.
        while (clock.elapsed() < 6000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        // The worker uses the host and, through it, both atomics by reference, so it must end
        // before they go out of scope.
        thread.quitAndJoin();
        qint64 gap = 0;
        // Arrivals at 100, 220 and 345 ms give gaps of 120 and 125, so 125 is kept. With fewer
        // than two messages the gap stays 0, which says nothing without the message count.
        for (size_t i = 1; i < alive.size(); ++i)
            gap = std::max(gap, alive[i] - alive[i - 1]);
        state.counters["alive_messages"] = double(alive.size());
        state.counters["max_alive_gap_ms"] = double(gap);
        state.counters["alive_interval_ms"] = 120;
        state.counters["last_state"] = lastState.load();
    }
    Timers::setFactory(nullptr);
    Keychain::sharedInstance().setBackend(nullptr);
}
// One iteration, since each lasts at least six seconds and overwrites the counters of the one
// before.
BENCHMARK(BM_AliveWhileServerIsBlackHoled)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::Home home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
