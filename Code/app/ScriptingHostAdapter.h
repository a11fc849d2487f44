#pragma once
#include "remote/ScriptingKeys.h"

class SkyloomController;

// What the scripting keys read and write of the program: the driver host's
// channels, the store's past values, the controller's states, the plug-ins'
// conditions and queries. Whoever makes it for a ScriptingKeys keeps it as
// long as the keys (the controller holds the one of its keys).
class ScriptingHostAdapter final : public ScriptingHost
{
public:
    explicit ScriptingHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    std::optional<WeatherSample> newestSample() override;
    double currentMetric(int channelType) override;
    std::optional<double> change(int channelType, std::optional<double> now, ChangePeriod period,
                                 int selector) override;
    QString channelName(int channelType) override;
    bool channelValid(int channelType) override;
    qint64 numberOfChannels() override;
    bool commsFlag() override;
    qint64 uploadState(int service) override;
    bool mailFailed() override;
    bool ftpFailed() override;
    bool ftpOverdriven() override;
    double bootTime() override;
    int unitsCode(int selector) override;
    QString pluginConditions() override;
    void setPluginConditions(const QString& text) override;
    QString processStatStringQuery(const QString& text) override;
    void runCustomWeb() override;
    double monthlyRainMM() override;

private:
    SkyloomController& m_controller;
};
