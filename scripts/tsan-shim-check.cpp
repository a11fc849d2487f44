// Checks under ThreadSanitizer, with Qt built with it, the shim
// scripts/tsan-shim.c and scripts/tsan-suppressions.txt: a race around each
// of Qt's hand-overs between threads is still reported (neither the shim nor
// an entry hides it), and a hand-over hides no race beside it ("-beside": a
// third thread uses the same sender in its own way).
// `tsan-shim-check <case>` runs one case: scripts/test-tsan.sh requires a
// report of a race on `shared` from each case whose name ends in "-race";
// the same case without it, run by hand, shows the hand-over is seen (no
// report, also with the suppressions scripts/test-tsan.sh uses).
#include <QCoreApplication>
#include <QProcess>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

int shared = 0;  // not static: the stores must stay

class Sender : public QObject
{
    Q_OBJECT
signals:
    void ping(std::shared_ptr<int> value);
    void pong();
};

class Invoked : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void touch(bool write)
    {
        if (write)
            shared = 2;
        else [[maybe_unused]]
            volatile int x = shared;
        QThread::currentThread()->quit();
    }
    Q_INVOKABLE void nothing() {}
};

namespace {

void spinUntil(const std::atomic<bool>& go)
{
    while (!go.load(std::memory_order_relaxed)) {
    }
}

// Two threads, one after the other by a relaxed flag (no hand-over), each
// touching `shared` inside `first` and `second`.
template <typename First, typename Second>
void oneAfterTheOther(First first, Second second)
{
    std::atomic<bool> go{false};
    std::thread a([&] {
        first();
        go = true;
    });
    std::thread b([&] {
        spinUntil(go);
        second();
    });
    a.join();
    b.join();
}

void readWriteLock(bool race)
{
    QReadWriteLock lock;
    oneAfterTheOther(
        [&] {
            if (race) {
                QReadLocker read(&lock);
                shared = 1;  // a write under a read lock
            } else {
                QWriteLocker write(&lock);
                shared = 1;
            }
        },
        [&] {
            QReadLocker read(&lock);
            if (race)
                shared = 2;
            else [[maybe_unused]]
                volatile int x = shared;
        });
}

void recursiveMutex(bool race)
{
    QRecursiveMutex mutex;
    oneAfterTheOther(
        [&] {
            {
                QMutexLocker outer(&mutex);
                QMutexLocker inner(&mutex);
                if (!race)
                    shared = 1;
            }
            if (race)
                shared = 1;  // after the unlock
        },
        [&] {
            QMutexLocker locker(&mutex);
            shared = 2;
        });
}

void afterAProcess()
{
    QProcess child;
    child.start(QStringLiteral("/bin/true"));
    child.waitForFinished();
    std::atomic<bool> go{false};
    std::thread a([&] {
        shared = 1;
        go = true;
    });
    spinUntil(go);
    shared = 2;
    a.join();
}

// Runs `post` with a thread whose event loop runs; `post` hands it work that
// ends with quit().
template <typename Target = QObject, typename Post>
void toARunningLoop(Post post)
{
    QThread thread;
    Target target;
    target.moveToThread(&thread);  // before the start, as Qt hands the object over then
    thread.start();
    QMetaObject::invokeMethod(
        &target, [] {}, Qt::BlockingQueuedConnection);
    post(target);
    thread.wait();
    target.moveToThread(QThread::currentThread());
}

class Catcher : public QObject
{
public:
    bool race = false;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (race)
            shared = 1;
        else [[maybe_unused]]
            volatile int x = shared;
        QThread::currentThread()->quit();
        return true;
    }
};

void postedEvent(bool race)
{
    QThread thread;
    Catcher target;
    target.race = race;
    target.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &target, [] {}, Qt::BlockingQueuedConnection);
    shared = 5;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    if (race)
        shared = 6;
    thread.wait();
    target.moveToThread(QThread::currentThread());
}

void invokedCall(bool race)
{
    toARunningLoop([race](QObject& target) {
        auto value = std::make_shared<int>(5);
        QMetaObject::invokeMethod(&target, [value, race] {
            [[maybe_unused]] volatile int x = *value;
            if (race)
                shared = 1;
            QThread::currentThread()->quit();
        });
        if (race)
            shared = 2;
    });
}

// A call queued by name: what the caller wrote before is seen by the method.
void invokedByName(bool race)
{
    toARunningLoop<Invoked>([race](Invoked& target) {
        shared = 1;
        QMetaObject::invokeMethod(&target, "touch", Qt::QueuedConnection, Q_ARG(bool, race));
        if (race)
            shared = 3;  // after it: not
    });
}

void blockingCall(bool race)
{
    toARunningLoop([race](QObject& target) {
        QMetaObject::invokeMethod(
            &target, [] { shared = 1; }, Qt::BlockingQueuedConnection);
        [[maybe_unused]] volatile int x = shared;  // after the call: handed back
        QMetaObject::invokeMethod(&target, [race] {
            if (race)
                QThread::msleep(200);
            shared = 2;
            QThread::currentThread()->quit();
        });
        if (race)
            shared = 3;  // while the call runs
    });
}

void queuedSignal(bool race)
{
    Sender sender;
    toARunningLoop([&](QObject& target) {
        QObject::connect(
            &sender, &Sender::ping, &target,
            [race](std::shared_ptr<int> value) {
                [[maybe_unused]] volatile int x = *value;
                if (race)
                    shared = 1;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        emit sender.ping(std::make_shared<int>(3));
        if (race)
            shared = 2;
    });
}

// A direct connection made on another thread, then called by an emission
// on this one: what the connecting thread wrote before connecting is seen.
void connection(bool race)
{
    Sender sender;
    std::atomic<bool> connected{false};
    std::thread other([&] {
        shared = 1;  // before the connect: handed over
        QObject::connect(
            &sender, &Sender::ping, &sender,
            [](std::shared_ptr<int>) { [[maybe_unused]] volatile int x = shared; }, Qt::DirectConnection);
        if (race)
            shared = 2;  // after it: not
        connected = true;
    });
    spinUntil(connected);
    emit sender.ping(nullptr);
    other.join();
}

// Another thread connects to the same sender beside the connection the
// emission calls: the call is not ordered after it.
void connectionBeside(bool race)
{
    Sender sender;
    QObject::connect(
        &sender, &Sender::ping, &sender, [](std::shared_ptr<int>) { shared = 2; }, Qt::DirectConnection);
    std::atomic<bool> connected{false};
    std::thread other([&] {
        if (race)
            shared = 1;
        QObject::connect(&sender, &Sender::pong, &sender, [] {}, Qt::DirectConnection);
        connected = true;
    });
    spinUntil(connected);
    emit sender.ping(nullptr);
    other.join();
}

class Ending : public QThread
{
    void run() override { shared = 1; }
};

void threadEnd(bool race)
{
    Ending thread;
    thread.start();
    if (race) {
        QThread::msleep(200);
        shared = 2;  // before the wait
        thread.wait();
    } else {
        thread.wait();
        shared = 2;
    }
}

// A thread that only asks a future whether it has finished, or then whether
// it was cancelled, is not ordered after the task's end (Qt reads both
// relaxed); a wait is.
void futurePolled(bool race, bool askCancelled)
{
    QFuture<void> task = QtConcurrent::run([] { shared = 1; });
    while (!task.isFinished()) {
    }
    if (askCancelled)
        (void)task.isCanceled();
    if (!race)
        task.waitForFinished();
    shared = 2;
    task.waitForFinished();
}

void concurrentRun(bool race)
{
    shared = 1;  // before the start: handed over
    std::atomic<bool> started{false};
    QFuture<void> task = QtConcurrent::run([race, &started] {
        started = true;  // on the pool's thread, not taken back by the wait
        if (race)
            QThread::msleep(200);
        [[maybe_unused]] volatile int x = shared;
        if (!race)
            shared = 3;
    });
    if (race) {
        spinUntil(started);
        shared = 2;  // while the task runs
    }
    task.waitForFinished();
    shared = 4;  // after the task: handed over
}

// A sender deleted on one thread while another emits its signal: the
// emission reads the sender and its connection lists after the destructor
// freed them, a use-after-free reported with emitPing on its stack (not on
// `shared`), one of its reads in QObjectPrivate::maybeSignalConnected under
// the top frame. Without "-race" the deleting thread starts after the
// emission.
Q_NEVER_INLINE void emitPing(Sender* sender)
{
    emit sender->ping(nullptr);
}

void senderDeleted(bool race)
{
    auto* sender = new Sender;
    QObject::connect(sender, &Sender::ping, sender, [](std::shared_ptr<int>) {}, Qt::DirectConnection);
    if (!race)
        emitPing(sender);
    std::atomic<bool> deleted{false};
    std::thread other([&] {
        delete sender;
        deleted = true;
    });
    if (race) {
        spinUntil(deleted);
        emitPing(sender);
    }
    other.join();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray which = argc > 1 ? argv[1] : "";
    const bool race = which.endsWith("-race");
    const QByteArray name = race ? which.chopped(5) : which;
    if (name == "read-write-lock")
        readWriteLock(race);
    else if (name == "recursive-mutex")
        recursiveMutex(race);
    else if (name == "process" && race)
        afterAProcess();
    else if (name == "posted-event")
        postedEvent(race);
    else if (name == "invoked-call")
        invokedCall(race);
    else if (name == "invoked-by-name")
        invokedByName(race);
    else if (name == "blocking-call")
        blockingCall(race);
    else if (name == "queued-signal")
        queuedSignal(race);
    else if (name == "connection")
        connection(race);
    else if (name == "thread-end")
        threadEnd(race);
    else if (name == "concurrent-run")
        concurrentRun(race);
    else if (name == "connection-beside")
        connectionBeside(race);
    else if (name == "future-finished-polled")
        futurePolled(race, false);
    else if (name == "future-cancelled-polled")
        futurePolled(race, true);
    else if (name == "sender-deleted")
        senderDeleted(race);
    else
        return 2;
    return 0;
}

#include "tsan-shim-check.moc"
