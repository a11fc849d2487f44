#include "customgraphs/CustomGraphPlotterFactory.h"

#include "customgraphs/CustomGraphPlotterNotAvailable.h"
#include "customgraphs/CustomGraphPlotterRealTime.h"
#include "customgraphs/CustomGraphPlotterRealTimeAnchored.h"

std::unique_ptr<CustomGraphPlotter> makeCustomGraphPlotter(int64_t type, CustomGraphView& view)
{
    switch (type) {
    case 0: return std::make_unique<CustomGraphPlotterRealTime>(view);
    case 4: return std::make_unique<CustomGraphPlotterRealTimeAnchored>(view);
    default: return std::make_unique<CustomGraphPlotterNotAvailable>(view, type);
    }
}
