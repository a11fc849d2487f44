#include "remote/PictureQueue.h"

#include <algorithm>

PictureQueue::PictureQueue(int threads) : m_threads(std::max(1, threads)), m_perAddress(std::max(1, threads - 1))
{
    m_pool.setMaxThreadCount(m_threads);
}

PictureQueue::~PictureQueue()
{
    finish();
}

quint64 PictureQueue::add(const QHostAddress& client, Draw draw)
{
    bool start = false;
    quint64 id = 0;
    {
        QMutexLocker locker(&m_lock);
        id = ++m_lastId;
        m_waiting.push(client, {id, std::move(draw)});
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
        auto next =
            m_waiting.take([this](const QHostAddress& client) { return m_drawing.value(client) < m_perAddress; });
        if (!next) {
            // A picture held back by its address's share is taken by the
            // thread that draws that address's picture, when it is done.
            --m_running;
            return;
        }
        const QHostAddress client = next->first;
        ++m_drawing[client];
        locker.unlock();
        next->second.draw();
        next.reset();
        locker.relock();
        if (--m_drawing[client] == 0)
            m_drawing.remove(client);
    }
}
