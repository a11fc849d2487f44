/*
 * Declares the bridge through which station code reaches the controller while knowing only the
 * StationHostContext interface. Calls run in both directions: the driver host reports samples, log
 * lines and alerts, and asks for units, rain totals and stored readings. The adapter's only state
 * is a reference to the controller, so it must not be used after the controller is gone.
 */
#pragma once
// The controller as the station driver host's context: the user log, mail,
// the time base, the weather processes, the synthetic channels, the units and
// the store. The controller owns it; it outlives the driver host.
#include "station/StationHostContext.h"

class SkyloomController;

class StationHostAdapter final : public StationHostContext
{
public:
    explicit StationHostAdapter(SkyloomController& controller) : m_c(controller) {}

    void logEntry(const QString& text) override;
    bool sendEmail(const QString& subject, const QString& body, const QString& address) override;
    double currentTime() override;
    QString conditionsText(double rainRate, double humidity, double temperatureC, double solar) override;
    QString scriptedConditions() override;
    QString pluginConditions() override;
    void updateSyntheticChannels() override;
    void stopAllWeatherProcesses() override;
    void runAllWeatherProcesses() override;
    // Separate from the stop and run calls above: this one only changes a flag in the controller.
    void setStopWeatherSamplingFlag(bool stop) override;
    void criticalAlertWithQuit(const QString& title, const QString& message) override;
    void sampleMade(const WeatherSample& sample, const StationLinkCounters& counters) override;
    void downloadKick() override;
    void resetMinMaxGauges() override;

    double syntheticValue(ChannelType t) override;
    // Ask this before trusting syntheticValue, whose 0.0 can also mean that no channels exist.
    bool syntheticValid(ChannelType t) override;
    double syntheticValueConverted(ChannelType t) override;
    int syntheticUnitsType(ChannelType t) override;
    QString syntheticName(ChannelType t) override;
    SyntheticChannelManager* syntheticChannelManager() override;

    double convert(double value, int selector) override;
    double reverseConvert(double value, int selector) override;
    double convertSingleUnit(double value, int unitsType) override;
    double reverseConvertSingleUnit(double value, int unitsType) override;
    std::optional<int> getUnits(int selector) override;
    // An empty optional means that no total is known, which is different from a total of 0 mm.
    std::optional<double> dailyRainWithCurrent(double totalRainMM) override;
    std::optional<double> dailyRainConverted() override;
    double lastKnownRawRainInMM() override;
    QDateTime lastKnownGoodDataDate() override;
    qint64 oldestIndex() override;
    // Fills the sample and returns whether a reading stands at that date; use the sample only on
    // true.
    bool sampleAtDate(const QDateTime& date, MinuteSample* sample) override;
    SkyloomDataManager* dataManager() override;

private:
    // Not owned. Being a reference, it cannot be pointed at another controller later.
    SkyloomController& m_c;
};
