#pragma once
// The legacy data-sharing server: on a TCP port from 49250 to 49254 it writes
// one record (LegacyRecord) to every client that connects, then closes the
// connection; what the client sends is read only to be dropped. It runs on a thread of its
// own, with the bounds of the remote-control server on its sockets (per
// address, in all, time) and the clients' addresses taking turns. It builds
// the record from its copies of the station record and of today's minima and
// maxima, which the controller keeps fresh, and from the store's values,
// which it asks the controller for at most once a second; a record is built
// once for every change of these and sent to every client until the next.
//
// It also hands the controller to the remote-control requests
// (getSLController).
#include <QHostAddress>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>
#include <string>

#include "remote/RemoteController.h"
#include "store/MinMaxRecord.h"

class QThread;
class QTcpServer;
class Zeroconf;

class BonjourSharingController : public RemoteControllerSource
{
public:
    static constexpr quint16 kFirstPort = 49250;
    static constexpr int kPorts = 5;

    BonjourSharingController();
    ~BonjourSharingController();
    static BonjourSharingController& sharedInstance();

    void setController(RemoteController* controller);
    RemoteController* getSLController() const { return controller.load(); }
    RemoteController* remoteController() const override { return getSLController(); }

    // Where Init listens: all interfaces from 49250 in the program; tests
    // choose the loopback address and may leave the announcement out.
    void setListenAddress(const QHostAddress& address, quint16 firstPort = kFirstPort, bool announce = true);

    // Starts the server (main thread, once): binds the first free port of
    // the five, listens, and announces it. A failure is put in the user log.
    void Init();
    // Stops the announcement (the quit sequence).
    void weAreQuitting();
    // Closes the listening socket and ends the server's thread.
    void stop();
    // The port listened on; 0 when not listening.
    quint16 port() const { return m_port.load(); }
    // Clients' sockets open; asks the server's thread and waits for it.
    int openSockets();

    // The station polling thread's fresh sample and link counters, and
    // today's minima and maxima (metric) from the main thread: each replaces
    // the server's copy.
    void updateCurrentWeather(const WeatherSample& sample, const StationComms& comms);
    void updateCurrentMinMax(const MinMaxRecord& today);

    // The record for a client that connects now (server's thread).
    std::string recordForClient();

private:
    void publicationFailed(bool nameCollision);

    std::atomic<RemoteController*> controller{nullptr};
    QHostAddress m_address = QHostAddress::Any;
    quint16 m_firstPort = kFirstPort;
    bool m_announce = true;
    std::atomic<quint16> m_port{0};

    QMutex m_lock;  // everything below
    WeatherSample currentData{};
    StationComms currentComms{};
    MinMaxRecord clientMinMax{};
    LegacyExtras m_extras{};
    double m_extrasTime = -1;  // when the extras were last asked for (monotonic seconds)
    // The record of the values above, made again only after one changes.
    std::string m_record;
    quint64 m_version = 1;        // counts the changes of the values
    quint64 m_recordVersion = 0;  // the version m_record was made of

    QThread* m_thread = nullptr;
    std::atomic<QTcpServer*> listeningSocket{nullptr};
    std::unique_ptr<Zeroconf> netService;
};
