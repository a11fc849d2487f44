#pragma once
#include <QRecursiveMutex>

#include <cstdint>
#include <functional>

// The store's recursive lock. Besides locking it numbers its holds: a hold
// runs from the holding thread's outermost lock() to its outermost unlock(),
// however often the thread takes the lock again in between. The store hands
// out records that stay valid while their reader holds the lock, so anything
// read during the current hold must stay in place until the hold ends.
//
// A task asked for with atLastUnlock() runs once, at the end of the current
// hold, still inside it (the store trims its month cache there).
class StoreLock
{
public:
    void lock()
    {
        m_mutex.lock();
        if (m_depth++ == 0)
            ++m_hold;
    }
    bool tryLock(int timeoutMs = 0)
    {
        if (!m_mutex.tryLock(timeoutMs))
            return false;
        if (m_depth++ == 0)
            ++m_hold;
        return true;
    }
    void unlock()
    {
        if (m_depth == 1 && m_lastUnlockDue && m_lastUnlockTask) {
            m_lastUnlockDue = false;
            m_lastUnlockTask();
        }
        --m_depth;
        m_mutex.unlock();
    }

    // The number of the current hold; read only by the thread that holds it.
    uint64_t hold() const { return m_hold; }

    void setLastUnlockTask(std::function<void()> task) { m_lastUnlockTask = std::move(task); }
    // Runs the task at the end of the current hold. Call with the lock held.
    void atLastUnlock() { m_lastUnlockDue = true; }

private:
    QRecursiveMutex m_mutex;
    int m_depth = 0;
    uint64_t m_hold = 0;
    bool m_lastUnlockDue = false;
    std::function<void()> m_lastUnlockTask;
};
