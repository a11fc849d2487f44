#pragma once
// The targets of the port messages, upload reports and hosts' requests in
// the program's parts.

#include "app/PortTargets.h"

class SkyloomController;

// Made and owned by the controller, which outlives it. Each target is defined
// in the controller's file of the part it reaches. Tests derive from it to
// stand in for one target.
class PortTargetsAdapter : public PortTargets
{
public:
    explicit PortTargetsAdapter(SkyloomController& controller) : m_c(controller) {}

    void imageryIsReady(const QByteArray& picture, int location) override;
    void displayStatsString(const QByteArray& text) override;
    void statsThreadReady() override;
    void displayNOAAString(const QByteArray& text) override;
    void saveWebcamForCustomWeb() override;
    void saveWebcamForWunderground() override;
    void launchCCWeb() override;  // in CurrentConditionsHost.cpp, as updateMinMaxAll and resetMinMaxGauges
    void updateMinMaxAll() override;
    void ftpThis(const QString& path, int kind) override;
    void updateCustomWebStatus(int status) override;
    void quitLiveVideo() override;
    void addToCommsToolList(const QString& name, const QImage& image) override;
    // The preferences window's upload status, while the window exists.
    void updatePrefsWithWundergroundState(qint64 state, quint64 packets_sent, quint64 packets_not_acked, quint64 sent,
                                          double time_sent, double av_time) override;
    void updatePrefsWithCWOPState(qint64 state, quint64 packets_sent, quint64 acks) override;
    void updatePrefsWithCustomCGIState(qint64 state, quint64 packets_sent, quint64 packets_not_acked, quint64 sent,
                                       double time_sent, double av_time, const QString& url_string) override;
    void resetMinMaxGauges() override;
    // A hung custom alerts thread may be stuck in a send: its successor and
    // the mails that follow go through a fresh mail service.
    void resetMail() override;

protected:
    SkyloomController& m_c;
};
