#pragma once
#include "prefs/StatusSource.h"

class SkyloomController;

// What the status window reads, answered from the controller: the FTP
// threads, the uploads, the web pages, the station's link, the remote control
// and the webcam. Owned by the controller, which makes it with the window and
// keeps it for the window's life.
class StatusSourceAdapter final : public StatusSource
{
public:
    explicit StatusSourceAdapter(SkyloomController& controller) : c(controller) {}

    int ftpThreadStatus(int thread) const override;
    qint64 ftpQueueSize(int thread) const override;
    quint64 ftpBytesSent(int thread) const override;

    qint64 wundergroundState() const override;
    quint64 wundergroundSentPackets() const override;
    quint64 wundergroundBadPackets() const override;
    qint64 customCGIState() const override;
    quint64 customCGISentPackets() const override;
    quint64 customCGIBadPackets() const override;
    qint64 CWOPState() const override;
    quint64 CWOPSentPackets() const override;
    quint64 CWOPBadPackets() const override;

    int customWebState() const override;
    QDateTime customWebLastRunDate() const override;
    int simpleWebState() const override;
    QDateTime simpleWebLastRunDate() const override;

    double versionNumber() const override;
    qint64 buildNumber() const override;
    QString uptimeStringWithSeconds() const override;
    double secondsSinceStart() const override;
    Comms comms() const override;

    void updateRCPLogArrayCount() override;
    quint64 getNumberOFRCPAccesses() const override;

    int webCamStatus() const override;
    qint64 webCamFrameCount() const override;
    bool nightTimeForVideo() const override;

private:
    SkyloomController& c;
};
