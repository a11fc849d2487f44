#include "remote/PictureQueue.h"

#include <algorithm>

namespace {

// Past this many addresses known, those done with are looked for at each
// new picture.
constexpr qsizetype kDrawersKept = 64;

}  // namespace

PictureQueue::Client PictureQueue::Client::of(const QHostAddress& address)
{
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    Client client;
    for (int i = 0; i < 8; ++i) {
        client.high = client.high << 8 | bytes[i];
        client.low = client.low << 8 | bytes[8 + i];
    }
    return client;
}

PictureQueue::PictureQueue(int threads)
    : m_threads(std::max(1, threads)), m_perAddress(std::max(1, threads - 1)), m_forLong(std::max(1, threads - 1))
{
    // The threads, as many extra ones for short work and one that watches.
    m_pool.setMaxThreadCount(2 * m_threads + 1);
}

PictureQueue::~PictureQueue()
{
    finish();
}

quint64 PictureQueue::add(const Client& client, Draw draw, Length length)
{
    bool start = false;
    quint64 id = 0;
    {
        QMutexLocker locker(&m_lock);
        const Clock::time_point now = Clock::now();
        if (m_drawers.size() > kDrawersKept)
            m_drawers.removeIf([&](const QHash<Client, Drawer>::iterator d) { return isDone(d.key(), *d, now); });
        Drawer& drawer = m_drawers[client];
        if (isDone(client, drawer, now))
            drawer.slow = false;  // quiet long enough: judged afresh
        id = ++m_lastId;
        m_waiting.push(client, {id, std::move(draw), length});
        if (m_running < m_threads) {
            ++m_running;
            start = true;
        } else if (!m_watching && !m_begun.isEmpty()) {
            m_watching = true;
            m_pool.start([this] { watch(); });
        }
    }
    if (start)
        m_pool.start([this] { run(); });
    return id;
}

int PictureQueue::overrunning(Clock::time_point now, Clock::time_point* next) const
{
    int n = 0;
    for (const Begun& begun : m_begun) {
        if (begun.counted)
            continue;
        const Clock::time_point slow = begun.at + std::chrono::milliseconds(kSlowMs);
        if (now >= slow)
            ++n;
        else if (next && (*next == Clock::time_point() || slow < *next))
            *next = slow;
    }
    return n;
}

bool PictureQueue::mayBegin(const Client& client, const Job& job, Clock::time_point now, bool extra) const
{
    if (m_drawers.value(client).drawing >= m_perAddress)
        return false;
    if (!isLong(client, job, now))
        return true;
    return !extra && m_long + overrunning(now) < m_forLong;
}

bool PictureQueue::shortWaiting(Clock::time_point now) const
{
    return m_waiting.anyMay([&](const Client& client, const Job& job) {
        return m_drawers.value(client).drawing < m_perAddress && !isLong(client, job, now);
    });
}

void PictureQueue::watch()
{
    QMutexLocker locker(&m_lock);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next{};
        const int overrun = overrunning(now, &next);
        // Only the thread kept for short work is made up for: long work
        // holds all its share, and work begun as short the kept thread.
        if (m_running < m_threads || m_long < m_forLong || !shortWaiting(now) || m_extra == m_threads
            || (overrun <= m_extra && next == Clock::time_point())) {
            m_watching = false;  // a thread takes it, or there is nothing to wait for
            return;
        }
        if (overrun > m_extra) {
            ++m_extra;
            m_watching = false;
            locker.unlock();
            run(true);
            return;
        }
        m_changed.wait(&m_lock, QDeadlineTimer(std::chrono::ceil<std::chrono::milliseconds>(next - now)));
    }
}

bool PictureQueue::withdraw(quint64 id)
{
    QMutexLocker locker(&m_lock);
    const std::optional<Client> client = m_waiting.removeOne([id](const Job& job) { return job.id == id; });
    if (!client)
        return false;
    settle(*client, Clock::now());
    return true;
}

bool PictureQueue::behindOwnWork(quint64 id) const
{
    QMutexLocker locker(&m_lock);
    if (m_begun.contains(id))
        return true;
    const std::optional<Client> client = m_waiting.addressOf([id](const Job& job) { return job.id == id; });
    return client && m_waiting.addresses() == 1 && m_drawers.value(*client).drawing > 0;
}

void PictureQueue::finish()
{
    {
        QMutexLocker locker(&m_lock);
        m_waiting.clear();
        m_changed.wakeAll();
    }
    m_pool.waitForDone();
    // Each job's last step was under m_lock: taking it once more orders what
    // the jobs did before whatever follows, in a way a race checker that
    // cannot see inside the pool sees too.
    QMutexLocker locker(&m_lock);
    m_drawers.clear();
}

int PictureQueue::queued() const
{
    QMutexLocker locker(&m_lock);
    return int(m_waiting.size());
}

bool PictureQueue::isLong(const Client& client, const Job& job, Clock::time_point now) const
{
    if (job.length == Length::Long || m_drawers.value(client).slow)
        return true;
    for (const Begun& begun : m_begun)
        if (begun.client == client && now - begun.at >= std::chrono::milliseconds(kSlowMs))
            return true;
    return false;
}

bool PictureQueue::isDone(const Client& client, const Drawer& drawer, Clock::time_point now) const
{
    return drawer.drawing == 0 && !m_waiting.holds(client)
           && (!drawer.slow || now - drawer.idleSince >= std::chrono::milliseconds(kQuietMs));
}

void PictureQueue::settle(const Client& client, Clock::time_point now)
{
    const auto drawer = m_drawers.find(client);
    if (drawer == m_drawers.end() || drawer->drawing > 0 || m_waiting.holds(client))
        return;
    drawer->idleSince = now;
    if (!drawer->slow)
        m_drawers.erase(drawer);
}

void PictureQueue::run(bool extra)
{
    QMutexLocker locker(&m_lock);
    for (;;) {
        const Clock::time_point now = Clock::now();
        auto next =
            m_waiting.take([&](const Client& client, const Job& job) { return mayBegin(client, job, now, extra); });
        if (!next) {
            // A picture held back by its address's share, or by long work's,
            // is taken by a thread that draws that address's picture, or
            // long work, when it is done.
            --(extra ? m_extra : m_running);
            return;
        }
        const Client client = next->first;
        const quint64 id = next->second.id;
        const bool counted = isLong(client, next->second, now);
        ++m_drawers[client].drawing;
        m_begun.insert(id, {client, now, counted});
        m_long += counted;
        // What this thread leaves may be allowed now (the work it took may
        // have been short, with long work's share free again): another
        // thread looks.
        const bool more = !extra && !m_waiting.empty() && m_running < m_threads;
        m_running += more;
        locker.unlock();
        if (more)
            m_pool.start([this] { run(); });
        next->second.draw();
        next.reset();
        const Clock::time_point ended = Clock::now();
        locker.relock();
        m_long -= counted;
        Drawer& drawer = m_drawers[client];
        --drawer.drawing;
        if (ended - m_begun.take(id).at >= std::chrono::milliseconds(kSlowMs))
            drawer.slow = true;
        settle(client, ended);
        m_changed.wakeAll();
    }
}
