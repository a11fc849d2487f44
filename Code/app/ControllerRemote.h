#pragma once
// The controller's answers to the remote servers (RemoteController). They are
// asked on the servers' threads: values that belong to the main thread are
// fetched there, and a main thread that does not answer within a second
// counts as a missing source.
#include "remote/RemoteController.h"

class SkyloomController;

class ControllerRemote : public RemoteController
{
public:
    explicit ControllerRemote(SkyloomController& controller) : m_controller(controller) {}

    void logRCPRequest() override;
    std::optional<QList<RemoteChannel>> channelList() override;
    std::optional<qint64> findChannelOfType(int channelType) override;
    std::optional<QList<RemoteNamedItem>> customGraphList() override;
    std::optional<QList<RemoteNamedItem>> customTextWindowsList() override;
    std::optional<QList<RemoteAlertRule>> alertsList() override;
    HWWeatherRecord immediateWeather() override;
    qint64 uptime() override;
    std::optional<LegacyExtras> legacyExtras() override;

    static constexpr int kMainThreadWaitMs = 1000;

private:
    SkyloomController& m_controller;
};
