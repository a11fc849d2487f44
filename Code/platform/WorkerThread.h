#pragma once
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

#include "platform/MessagePort.h"

class QThread;

// A long-lived background worker: a QObject that lives on its own thread,
// runs its own timers there and talks to the controller through port
// messages.
//
// The run-state calls come from the main thread while the worker's thread
// runs; implementations only set flags (atomics) that the worker reads on its
// own timers, so a pass that began before the change may finish.
class Worker : public QObject
{
    Q_OBJECT
public:
    Worker();
    ~Worker() override;

    // Run or pause (upload, web page threads; the time base uses the same name).
    virtual void setRunState(bool running) { Q_UNUSED(running); }
    // Pause at once.
    virtual void emergencyStop() {}
    // The service state chosen in the preferences: 0 off, 1 on, 2 upload now.
    virtual void SetRunState(int state) { Q_UNUSED(state); }
    // Resume or hold (alerts, FTP threads).
    virtual void run() {}
    virtual void stop() {}
    // True while a pass that must not be cut short is in progress.
    virtual bool is_running() const { return false; }

    // The worker's own receive port; null until its thread has started.
    PortRef port() const;
    // The port the worker was started with (the controller's).
    PortRef controllerPort() const;

protected:
    // Runs once on the worker's own thread when it starts, after its port
    // exists: start timers, send the hello. The thread's event loop runs after
    // it returns, for the life of the worker.
    virtual void threadMethod() = 0;
    // Every message that arrives at the worker's port, on its own thread.
    virtual void handlePortMessage(const PortMessage& message) { Q_UNUSED(message); }
    // Sends a message without components to the controller's port, with this
    // worker's port as the reply port.
    bool sendToController(int msgid, const QList<QByteArray>& components = {}) const;

private:
    friend class WorkerThread;
    void begin(const PortRef& controllerPort);
    void retire();

    mutable QMutex m_mutex;
    MessagePort* m_port = nullptr;
    PortRef m_portRef;
    PortRef m_controllerPort;
    bool m_retired = false;
};

// Owns one worker and the thread it runs on.
//
// start() moves the worker onto a new thread and runs its threadMethod()
// there. The worker is destroyed on its own thread when that thread's event
// loop ends. retire() closes the worker's port (messages it sends afterwards,
// and its messages still waiting for the controller, carry a closed reply
// port) and asks its event loop to end without waiting; quitAndJoin() does
// the same and waits.
class WorkerThread : public QObject
{
    Q_OBJECT
public:
    WorkerThread(std::unique_ptr<Worker> worker, const QString& name, QObject* parent = nullptr);
    // Quits and joins the thread. A thread that does not end within
    // kJoinTimeoutMs is left to the process exit rather than destroyed while
    // it runs.
    ~WorkerThread() override;

    static constexpr int kJoinTimeoutMs = 10000;

    void start(const PortRef& controllerPort);
    // The worker; null once its thread has ended.
    Worker* worker() const;
    QString name() const { return m_name; }
    bool isRunning() const;
    bool isRetired() const { return m_retired; }

    void retire();
    // Returns true when the thread has ended (or never started).
    bool quitAndJoin(int timeoutMs = kJoinTimeoutMs);

Q_SIGNALS:
    // The worker's thread has ended (emitted on that thread).
    void finished();

private:
    class Thread;
    void threadBody();

    QString m_name;
    Thread* m_thread = nullptr;
    mutable QMutex m_mutex;
    Worker* m_worker = nullptr;
    PortRef m_controllerPort;
    std::atomic<bool> m_retired{false};
};
