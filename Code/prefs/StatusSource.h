#pragma once
#include <QDateTime>
#include <QString>

// What the status window reads of the rest of the program, once a second;
// the controller's adapter implements it. Every method's default body is the
// "not in use" answer of a part that is not there. Each is called on the main
// thread and must only read, apart from updateRCPLogArrayCount.
class StatusSource
{
public:
    // The station's communications counters, copied from the station record.
    struct Comms
    {
        quint64 good_comms = 0;
        quint64 bad_comms = 0;
        quint64 implausible_data = 0;
        bool driverTalking = false;  // the driver reports communication
    };

    virtual ~StatusSource() = default;

    // The two FTP upload threads (0 and 1): status code, queue length, bytes
    // sent. A thread that does not exist is "Not In Use".
    virtual int ftpThreadStatus(int /*thread*/) const { return 9; }
    virtual qint64 ftpQueueSize(int /*thread*/) const { return 0; }
    virtual quint64 ftpBytesSent(int /*thread*/) const { return 0; }

    // The three observation uploads: last state, packets sent, packets acknowledged.
    virtual qint64 wundergroundState() const { return 100; }
    virtual quint64 wundergroundSentPackets() const { return 0; }
    virtual quint64 wundergroundBadPackets() const { return 0; }
    virtual qint64 customCGIState() const { return 100; }
    virtual quint64 customCGISentPackets() const { return 0; }
    virtual quint64 customCGIBadPackets() const { return 0; }
    virtual qint64 CWOPState() const { return 100; }
    virtual quint64 CWOPSentPackets() const { return 0; }
    virtual quint64 CWOPBadPackets() const { return 0; }

    // The web page generators: state and the end of their last run (invalid
    // when there was none).
    virtual int customWebState() const { return 100; }
    virtual QDateTime customWebLastRunDate() const { return QDateTime(); }
    virtual int simpleWebState() const { return 100; }
    virtual QDateTime simpleWebLastRunDate() const { return QDateTime(); }

    // The program's version number and build, for the version line.
    virtual double versionNumber() const { return 0; }
    virtual qint64 buildNumber() const { return 0; }

    virtual QString uptimeStringWithSeconds() const { return QString(); }
    // Seconds since the program started.
    virtual double secondsSinceStart() const { return 0.0; }
    virtual Comms comms() const { return Comms(); }

    // Drops remote-control request times older than an hour, then counts the rest.
    virtual void updateRCPLogArrayCount() {}
    virtual quint64 getNumberOFRCPAccesses() const { return 0; }

    // The webcam: 0 failed, 1 disabled, 2 running; movie frames captured
    // since start; whether it is off for the night.
    virtual int webCamStatus() const { return 1; }
    virtual qint64 webCamFrameCount() const { return 0; }
    virtual bool nightTimeForVideo() const { return false; }
};
