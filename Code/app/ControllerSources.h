#pragma once
// The rooms' data sources over the controller: each reads the controller's
// plug-in host, store or statistics at the moment of the call, and answers
// "no data" once the controller is gone.
#include <cstdint>
#include <memory>

class BasicGraph;
class CustomGraphStoreSource;
class SkyloomController;
struct CustomGaugeChannels;
struct CustomGaugeSources;

// A custom gauge's values: the plug-in host, the store of location 1 and the
// controller's statistics hook.
CustomGaugeSources gaugeSourcesFromController(SkyloomController* controller);
// The plug-in host's channels as the gauge and graph windows list them.
CustomGaugeChannels gaugeChannelsFromController(SkyloomController* controller);
// Wires a history graph to the controller's store of its location and the
// station host (BasicGraph::initWithStore).
void initHistoryGraph(BasicGraph& graph, SkyloomController* controller, int64_t dataType, int64_t webGraph);
// The custom graphs' source: the store of location 1 and its statistics.
std::unique_ptr<CustomGraphStoreSource> customGraphSourceFromController(SkyloomController* controller);
