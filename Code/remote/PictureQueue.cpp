#include "remote/PictureQueue.h"

#include <algorithm>

PictureQueue::PictureQueue(int threads)
    : m_threads(std::max(1, threads)), m_perAddress(std::max(1, threads - 1)), m_forLong(std::max(1, threads - 1))
{
    m_pool.setMaxThreadCount(m_threads);
}

PictureQueue::~PictureQueue()
{
    finish();
}

quint64 PictureQueue::add(const QHostAddress& client, Draw draw, Length length)
{
    bool start = false;
    quint64 id = 0;
    {
        QMutexLocker locker(&m_lock);
        id = ++m_lastId;
        m_waiting.push(client, {id, std::move(draw), length});
        if (m_running < m_threads) {
            ++m_running;
            start = true;
        }
    }
    if (start)
        m_pool.start([this] { run(); });
    return id;
}

bool PictureQueue::withdraw(quint64 id)
{
    QMutexLocker locker(&m_lock);
    return m_waiting.removeOne([id](const Job& job) { return job.id == id; });
}

void PictureQueue::finish()
{
    {
        QMutexLocker locker(&m_lock);
        m_waiting.clear();
    }
    m_pool.waitForDone();
    // Each job's last step was under m_lock: taking it once more orders what
    // the jobs did before whatever follows, in a way a race checker that
    // cannot see inside the pool sees too.
    QMutexLocker locker(&m_lock);
}

int PictureQueue::queued() const
{
    QMutexLocker locker(&m_lock);
    return int(m_waiting.size());
}

void PictureQueue::run()
{
    QMutexLocker locker(&m_lock);
    for (;;) {
        auto next = m_waiting.take([this](const QHostAddress& client, const Job& job) {
            return m_drawing.value(client) < m_perAddress && (job.length == Length::Short || m_long < m_forLong);
        });
        if (!next) {
            // A picture held back by its address's share, or by long work's,
            // is taken by a thread that draws that address's picture, or
            // long work, when it is done.
            --m_running;
            return;
        }
        const QHostAddress client = next->first;
        const bool isLong = next->second.length == Length::Long;
        ++m_drawing[client];
        m_long += isLong;
        // What this thread leaves may be allowed now (the work it took may
        // have been short, with long work's share free again): another
        // thread looks.
        const bool more = !m_waiting.empty() && m_running < m_threads;
        m_running += more;
        locker.unlock();
        if (more)
            m_pool.start([this] { run(); });
        next->second.draw();
        next.reset();
        locker.relock();
        m_long -= isLong;
        if (--m_drawing[client] == 0)
            m_drawing.remove(client);
    }
}
