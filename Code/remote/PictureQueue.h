#pragma once
// The pictures the remote-control server draws, on threads of their own,
// with the clients taking turns by address (AddressTurns): however many
// pictures one address asks for, a picture from another address is among the
// next ones begun. One address draws on at most all threads but one, so that
// a thread is free for another address as soon as it asks. Long work runs on
// at most all threads but one too, whichever addresses ask it: however many
// addresses ask long work, a thread stays for short work, which waits behind
// short work only. Long is what the caller says looks long (a big picture, a
// series over years), and whatever an address asks while its work keeps a
// thread for kSlowMs or more, or once it has, until the address has had
// nothing in the queue for kQuietMs: what work costs counts, not only how big
// it looks. Work that looked short when it began and has kept its thread
// for kSlowMs counts in long work's share from then on; when it has taken
// the thread kept for short work (long work holding all its share), short
// work that waits is taken by a thread started beside the others, one for
// each such piece of work (as many as there are threads at most): short work
// does not wait for work whose cost was not known when it began. A picture taken back (its client has gone) is never
// drawn.
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <chrono>
#include <functional>

#include "remote/AddressTurns.h"

class PictureQueue
{
public:
    using Draw = std::function<void()>;

    // A client's address as a plain 128-bit value (an IPv4 address in its
    // IPv6-mapped form), taken where the address is read: nothing Qt shares
    // between copies crosses to the drawing threads.
    struct Client
    {
        quint64 high = 0;
        quint64 low = 0;
        static Client of(const QHostAddress& address);
        friend bool operator==(const Client&, const Client&) = default;
        friend size_t qHash(const Client& c, size_t seed = 0) noexcept { return qHashMulti(seed, c.high, c.low); }
    };

    // Work that kept a thread this long makes its address's work long ...
    static constexpr int kSlowMs = 200;
    // ... until the address has had nothing queued or drawn for this long.
    static constexpr int kQuietMs = 1000;

    explicit PictureQueue(int threads);
    ~PictureQueue();

    enum class Length { Short, Long };

    // Queues `draw` for `client`; the number is for withdraw().
    quint64 add(const Client& client, Draw draw, Length length = Length::Short);
    // Takes a picture out of its line; false when it has begun or is done.
    bool withdraw(quint64 id);
    // Whether picture `id` waits only on its own address's work while that
    // work moves on: it is being drawn, or another picture of its address is
    // and no other address has any waiting.
    bool behindOwnWork(quint64 id) const;
    // Drops what has not begun and waits for what is being drawn.
    void finish();
    // Pictures waiting to begin.
    int queued() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Job
    {
        quint64 id = 0;
        Draw draw;
        Length length = Length::Short;
    };
    struct Drawer
    {
        int drawing = 0;  // pictures being drawn
        bool slow = false;  // its work counts as long
        Clock::time_point idleSince;  // when it last had nothing queued or drawn
    };

    // Draws pictures while one may begin (on a pool thread); an extra thread
    // draws short work only.
    void run(bool extra = false);
    // While short work waits and every thread is busy: waits for work that
    // began as short to keep its thread kSlowMs, and then draws the short
    // work as an extra thread (on a pool thread).
    void watch();
    // Work begun as short that has kept its thread kSlowMs or more; the
    // moment the next such one will have, or none.
    int overrunning(Clock::time_point now, Clock::time_point* next = nullptr) const;
    // Whether some address's next work may begin now as short work.
    bool shortWaiting(Clock::time_point now) const;
    bool mayBegin(const Client& client, const Job& job, Clock::time_point now, bool extra) const;
    bool isLong(const Client& client, const Job& job, Clock::time_point now) const;
    // Whether an address has nothing queued or drawn and its work is no
    // longer counted long.
    bool isDone(const Client& client, const Drawer& drawer, Clock::time_point now) const;
    // Notes the time when `client` has nothing queued or drawn any more,
    // and forgets it then unless its work is counted long.
    void settle(const Client& client, Clock::time_point now);

    const int m_threads;
    const int m_perAddress;  // threads one address may draw on at once
    const int m_forLong;     // threads long work may take at once
    mutable QMutex m_lock;   // everything below
    AddressTurns<Job, Client> m_waiting;
    QHash<Client, Drawer> m_drawers;  // the addresses with work, or slow work lately
    struct Begun
    {
        Client client;
        Clock::time_point at;
        bool counted = false;  // in long work's share from the start
    };
    QHash<quint64, Begun> m_begun;  // pictures being drawn, by number
    int m_running = 0;  // threads taking pictures
    int m_long = 0;  // long work being done
    int m_extra = 0;  // extra threads drawing short work
    bool m_watching = false;
    QWaitCondition m_changed;  // work ended, or the queue is finishing
    quint64 m_lastId = 0;
    QThreadPool m_pool;
};
