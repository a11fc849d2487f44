#pragma once
// The rooms' data sources over the controller: each reads the controller's
// plug-in host, store or statistics at the moment of the call, and answers
// "no data" once the controller is gone.
#include "customgraphs/CustomGraphSource.h"
#include "gauges/CustomGaugeChannels.h"
#include "gauges/CustomGaugeSources.h"

#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <memory>

class AppPlugInManager;
class BasicGraph;
class SkyloomController;
class SkyloomDataManager;

// What the window managers (gauges, graphs, text windows) ask alike: a
// critical alert (the controller's alert service, else a modal box) and the
// store's check of its data folder (nothing without a store).
int controllerAlert(SkyloomController& controller, const QString& title, const QString& message,
                    const QStringList& buttons);
void checkControllerDataDirectory(SkyloomController& controller);

// A custom gauge's values: the plug-in host, the store of location 1 and the
// controller's statistics answers.
class CustomGaugeSourcesAdapter final : public CustomGaugeSources
{
public:
    explicit CustomGaugeSourcesAdapter(SkyloomController* controller) : m_controller(controller) {}

    std::optional<double> channelValue(int channel) const override;
    int channelType(int channel) const override;
    double convertToUserUnits(double value, int channelType) const override;
    void displayRange(int selector, double* min, double* max) const override;
    void sensibleMinMax(double max, double min, double where[2], int selector) const override;
    int unitsType(int selector) const override;
    std::optional<int> syntheticUnitsType(int channelType) const override;
    double convert(double value, int selector) const override;
    std::optional<double> dailyRainConverted() const override;
    double dailyWindRun() const override;
    bool todayStatistic(int statsItem, int which, double* value) const override;
    bool todayCloudBase(double* min, double* max) const override;
    void todayWindRun(WindRunData& data) const override;

private:
    SkyloomDataManager* store() const;
    AppPlugInManager* host() const;

    QPointer<SkyloomController> m_controller;
};

// The plug-in host's channels as the gauge and graph windows list them.
class CustomGaugeChannelsAdapter final : public CustomGaugeChannels
{
public:
    explicit CustomGaugeChannelsAdapter(SkyloomController* controller) : m_controller(controller) {}

    qint64 numberOfChannels() const override;
    qint64 firstChannelOfType(int type) const override;
    QString channelName(qint64 channel) const override;
    int channelType(qint64 channel) const override;
    bool isOfType(int a, int b) const override;

private:
    AppPlugInManager* host() const;

    QPointer<SkyloomController> m_controller;
};
// Wires a history graph to the controller's store of its location and the
// station host (BasicGraph::initWithStore).
void initHistoryGraph(BasicGraph& graph, SkyloomController* controller, int64_t dataType, int64_t webGraph);
// The custom graphs' stores: the store of location 1 and its statistics.
class CustomGraphStoresAdapter final : public CustomGraphStores
{
public:
    explicit CustomGraphStoresAdapter(SkyloomController* controller) : m_controller(controller) {}

    SkyloomDataManager* store() const override;
    StatsManager* stats() const override;

private:
    QPointer<SkyloomController> m_controller;
};
