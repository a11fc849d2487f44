#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

// What the status window reads of the rest of the program, once a second.
// Every entry starts with its "not in use" answer; the controller replaces
// those it can answer. Each is called on the main thread and must only read.
struct StatusSource
{
    // The station's communications counters, copied from the station record.
    struct Comms
    {
        quint64 good_comms = 0;
        quint64 bad_comms = 0;
        quint64 implausible_data = 0;
        bool driverTalking = false;  // the driver reports communication
    };

    // The two FTP upload threads (0 and 1): status code, queue length, bytes
    // sent. A thread that does not exist is "Not In Use".
    std::function<int(int thread)> ftpThreadStatus = [](int) { return 9; };
    std::function<qint64(int thread)> ftpQueueSize = [](int) { return qint64(0); };
    std::function<quint64(int thread)> ftpBytesSent = [](int) { return quint64(0); };

    // The three observation uploads: last state, packets sent, packets acknowledged.
    std::function<qint64()> wundergroundState = [] { return qint64(100); };
    std::function<quint64()> wundergroundSentPackets = [] { return quint64(0); };
    std::function<quint64()> wundergroundBadPackets = [] { return quint64(0); };
    std::function<qint64()> customCGIState = [] { return qint64(100); };
    std::function<quint64()> customCGISentPackets = [] { return quint64(0); };
    std::function<quint64()> customCGIBadPackets = [] { return quint64(0); };
    std::function<qint64()> CWOPState = [] { return qint64(100); };
    std::function<quint64()> CWOPSentPackets = [] { return quint64(0); };
    std::function<quint64()> CWOPBadPackets = [] { return quint64(0); };

    // The web page generators: state and the end of their last run (invalid
    // when there was none).
    std::function<int()> customWebState = [] { return 100; };
    std::function<QDateTime()> customWebLastRunDate = [] { return QDateTime(); };
    std::function<int()> simpleWebState = [] { return 100; };
    std::function<QDateTime()> simpleWebLastRunDate = [] { return QDateTime(); };

    // The program's version number and build, for the version line.
    double versionNumber = 0;
    qint64 buildNumber = 0;

    std::function<QString()> uptimeStringWithSeconds = [] { return QString(); };
    // Seconds since the program started.
    std::function<double()> secondsSinceStart = [] { return 0.0; };
    std::function<Comms()> comms = [] { return Comms(); };

    // Drops remote-control request times older than an hour, then counts the rest.
    std::function<void()> updateRCPLogArrayCount = [] {};
    std::function<quint64()> getNumberOFRCPAccesses = [] { return quint64(0); };

    // The webcam: 0 failed, 1 disabled, 2 running; movie frames captured
    // since start; whether it is off for the night.
    std::function<int()> webCamStatus = [] { return 1; };
    std::function<qint64()> webCamFrameCount = [] { return qint64(0); };
    std::function<bool()> nightTimeForVideo = [] { return false; };
};
