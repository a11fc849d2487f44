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
    void resetMinMaxGauges() override;

protected:
    SkyloomController& m_c;
};
