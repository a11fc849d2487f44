/*
 * Runs a worker on a thread of its own and ends it in order. start() moves the worker there, and
 * threadBody() begins it, runs the event loop and deletes it, while retire() may come from outside
 * at any point. Worker's mutex guards its ports and retired flag; WorkerThread's mutex covers the
 * moment the worker pointer is cleared.
 */
#include "platform/WorkerThread.h"

#include <QMutexLocker>
#include <QThread>

#include "platform/Diagnostics.h"

Worker::Worker() = default;

Worker::~Worker()
{
    QMutexLocker lock(&m_mutex);
    if (m_port)
        m_port->close();
}

PortRef Worker::port() const
{
    QMutexLocker lock(&m_mutex);
    return m_portRef;
}

PortRef Worker::controllerPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_controllerPort;
}

bool Worker::sendToController(int msgid, const QList<QByteArray>& components) const
{
    PortRef to;
    PortRef from;
    {
        // The ports are copied under the lock and the send happens outside it, so a send never
        // holds up retire().
        QMutexLocker lock(&m_mutex);
        if (m_retired)
            return false;
        to = m_controllerPort;
        from = m_portRef;
    }
    return to.send(msgid, components, from);
}

void Worker::begin(const PortRef& controllerPort)
{
    {
        QMutexLocker lock(&m_mutex);
        m_controllerPort = controllerPort;
        m_port = new MessagePort([this](const PortMessage& m) { handlePortMessage(m); }, this);
        m_portRef = m_port->ref();
        // retire() may have run before the port existed and found nothing to close, so the new
        // port is closed here.
        if (m_retired)
            m_port->close();
    }
    threadMethod();
}

void Worker::retire()
{
    QMutexLocker lock(&m_mutex);
    m_retired = true;
    if (m_port)
        m_port->close();
}

class WorkerThread::Thread : public QThread
{
public:
    explicit Thread(WorkerThread* owner) : m_owner(owner) {}
    // exec() is protected in QThread; this lets threadBody() call it.
    int runEventLoop() { return exec(); }

protected:
    void run() override { m_owner->threadBody(); }

private:
    WorkerThread* m_owner;
};

WorkerThread::WorkerThread(std::unique_ptr<Worker> worker, const QString& name, QObject* parent)
    : QObject(parent), m_name(name), m_worker(worker.release())
{
}

WorkerThread::~WorkerThread()
{
    if (!quitAndJoin()) {
        SL_DIAG(QStringLiteral("Thread %1 did not end; leaving it to the process exit").arg(m_name));
        m_thread = nullptr;  // never destroy a running QThread
        return;
    }
    delete m_thread;
    // A worker whose thread never started is still ours.
    delete m_worker;
}

void WorkerThread::start(const PortRef& controllerPort)
{
    // m_thread stays set after the thread ends, so a second start() does nothing, even then.
    if (m_thread || !m_worker)
        return;
    m_controllerPort = controllerPort;
    m_thread = new Thread(this);
    m_thread->setObjectName(m_name);
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

void WorkerThread::threadBody()
{
    Worker* worker = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        worker = m_worker;
    }
    if (!worker)
        return;
    if (!m_retired)
        worker->begin(m_controllerPort);
    // A retirement that came during begin() skips the event loop and goes straight to the
    // clean-up.
    if (!m_retired && !QThread::currentThread()->isInterruptionRequested())
        m_thread->runEventLoop();
    {
        QMutexLocker lock(&m_mutex);
        // Cleared under the lock before the delete: retire() calls the worker while holding the
        // same lock, so it finds either a live worker or null.
        m_worker = nullptr;
    }
    delete worker;
    Q_EMIT finished();
}

Worker* WorkerThread::worker() const
{
    QMutexLocker lock(&m_mutex);
    return m_worker;
}

bool WorkerThread::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void WorkerThread::retire()
{
    m_retired = true;
    {
        QMutexLocker lock(&m_mutex);
        if (m_worker)
            m_worker->retire();
    }
    if (m_thread) {
        m_thread->requestInterruption();
        m_thread->quit();
    }
}

bool WorkerThread::quitAndJoin(int timeoutMs)
{
    retire();
    if (!m_thread)
        return true;
    // False means the time ran out and the thread is still running, so its objects must not be
    // deleted.
    return m_thread->wait(QDeadlineTimer(timeoutMs));
}
