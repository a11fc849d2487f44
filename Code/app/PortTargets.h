#pragma once
// Where the controller sends the news of the workers' port messages, of the
// upload reports and of the hosts' requests, in other parts of the program.

#include <QtGlobal>

class QByteArray;
class QImage;
class QString;

// Each default body is what happens while no part takes the news: nothing.
// Main thread, unless noted.
class PortTargets
{
public:
    virtual ~PortTargets() = default;

    virtual void imageryIsReady(const QByteArray& /*picture*/, int /*location*/) {}
    virtual void displayStatsString(const QByteArray& /*text*/) {}
    virtual void statsThreadReady() {}  // the statistics worker said hello
    virtual void displayNOAAString(const QByteArray& /*text*/) {}
    virtual void saveWebcamForCustomWeb() {}  // when the webcam runs
    virtual void saveWebcamForWunderground() {}  // when the webcam runs
    virtual void launchCCWeb() {}
    // The preferences window takes each upload report.
    virtual void updatePrefsWithWundergroundState(qint64 /*state*/, quint64 /*packets_sent*/,
                                                  quint64 /*packets_not_acked*/, quint64 /*sent*/, double /*time_sent*/,
                                                  double /*av_time*/)
    {}
    virtual void updatePrefsWithCWOPState(qint64 /*state*/, quint64 /*packets_sent*/, quint64 /*acks*/) {}
    virtual void updatePrefsWithCustomCGIState(qint64 /*state*/, quint64 /*packets_sent*/,
                                               quint64 /*packets_not_acked*/, quint64 /*sent*/, double /*time_sent*/,
                                               double /*av_time*/, const QString& /*url_string*/)
    {}
    virtual void updateMinMaxAll() {}
    virtual void resetMail() {}

    // What the application plug-in host and the page threads ask.
    virtual void ftpThis(const QString& /*path*/, int /*kind*/) {}
    // The preferences window's custom web status: 0 generating, 1 done.
    virtual void updateCustomWebStatus(int /*status*/) {}
    virtual void quitLiveVideo() {}
    virtual void addToCommsToolList(const QString& /*name*/, const QImage& /*image*/) {}
    virtual void resetMinMaxGauges() {}
};
