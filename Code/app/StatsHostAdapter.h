#pragma once
// The controller as the statistics' host: the cache the statistics service
// keeps, the synthetic channels, the rain and snow edit lists, the station
// and the user log; and as the host of the user's lists and their windows.
#include "stats/StatsEditList.h"
#include "stats/StatsHost.h"

class RainEditList;
class SkyloomController;
class SnowEditList;
class StatsService;

class StatsHostAdapter final : public StatsHost
{
public:
    StatsHostAdapter(SkyloomController& controller, const StatsService& service, const RainEditList& rain,
                     const SnowEditList& snow)
        : m_controller(controller), m_service(service), m_rain(rain), m_snow(snow)
    {
    }

    std::shared_ptr<const StatsManagerThread> cache() const override;
    double synthValidFrom(int n) const override;
    std::optional<int> synthUnitsType(int n) const override;
    double rainEdits(double mm, const QDateTime& start, const QDateTime& end) const override;
    double snowEdits(double mm, const QDateTime& start, const QDateTime& end) const override;
    void userLog(const QString& text) const override;
    std::optional<double> stationDailyRainMm() const override;
    bool solarShown() const override;
    bool channelExists(int channelType) const override;
    qint64 stationTypeCode() const override;

private:
    SkyloomController& m_controller;
    const StatsService& m_service;
    const RainEditList& m_rain;
    const SnowEditList& m_snow;
};

class StatsListsHostAdapter final : public StatsListsHost
{
public:
    StatsListsHostAdapter(SkyloomController& controller, StatsService& service)
        : m_controller(controller), m_service(service)
    {
    }

    void userLog(const QString& text) override;
    void listsChanged() override;
    int channelType(qint64 channel) const override;
    std::optional<double> dayRain(const QDateTime& day) const override;
    QDateTime oldestDate() const override;
    const ChannelInterface* channels() const override;

private:
    SkyloomController& m_controller;
    StatsService& m_service;
};
