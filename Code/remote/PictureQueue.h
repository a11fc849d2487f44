#pragma once
// The pictures the remote-control server draws, on threads of their own,
// with the clients taking turns by address (AddressTurns): however many
// pictures one address asks for, a picture from another address is among the
// next ones begun. One address draws on at most all threads but one, so that
// a thread is free for another address as soon as it asks. Long work (a big
// picture, a series over years) runs on at most all threads but one too,
// whichever addresses ask it: however many addresses ask long work, a thread
// stays for short work, which waits behind short work only. A picture taken
// back (its client has gone) is never drawn.
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QThreadPool>

#include <functional>

#include "remote/AddressTurns.h"

class PictureQueue
{
public:
    using Draw = std::function<void()>;

    explicit PictureQueue(int threads);
    ~PictureQueue();

    enum class Length { Short, Long };

    // Queues `draw` for `client`; the number is for withdraw().
    quint64 add(const QHostAddress& client, Draw draw, Length length = Length::Short);
    // Takes a picture out of its line; false when it has begun or is done.
    bool withdraw(quint64 id);
    // Drops what has not begun and waits for what is being drawn.
    void finish();
    // Pictures waiting to begin.
    int queued() const;

private:
    struct Job
    {
        quint64 id = 0;
        Draw draw;
        Length length = Length::Short;
    };

    // Draws pictures while one may begin (on a pool thread).
    void run();

    const int m_threads;
    const int m_perAddress;  // threads one address may draw on at once
    const int m_forLong;     // threads long work may take at once
    mutable QMutex m_lock;   // everything below
    AddressTurns<Job> m_waiting;
    QHash<QHostAddress, int> m_drawing;  // pictures being drawn, by address
    int m_running = 0;                   // threads taking pictures
    int m_long = 0;                      // long work being done
    quint64 m_lastId = 0;
    QThreadPool m_pool;
};
