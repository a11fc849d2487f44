/*
 * Maps a graph type number to a newly made plotter bound to the view; the caller owns the result,
 * which is never null because unknown numbers get a plotter too.
 */
#include "customgraphs/CustomGraphPlotterFactory.h"

#include "customgraphs/CustomGraphPlotterNotAvailable.h"
#include "customgraphs/CustomGraphPlotterRealTime.h"
#include "customgraphs/CustomGraphPlotterRealTimeAnchored.h"
#include "customgraphs/CustomGraphPlotterRealTimeAnchoredStats.h"
#include "customgraphs/CustomGraphPlotterType1to3.h"

std::unique_ptr<CustomGraphPlotter> makeCustomGraphPlotter(int64_t type, CustomGraphView& view)
{
    switch (type) {
    case 0: return std::make_unique<CustomGraphPlotterRealTime>(view);
    case 4: return std::make_unique<CustomGraphPlotterRealTimeAnchored>(view);
    // The statistics plotters.
    case 1: return std::make_unique<CustomGraphPlotterAverage>(view);
    case 2: return std::make_unique<CustomGraphPlotterMinMax>(view);
    case 3: return std::make_unique<CustomGraphPlotterMinMaxAverage>(view);
    case 5: return std::make_unique<CustomGraphPlotterRealTimeAnchoredAverage>(view);
    case 6: return std::make_unique<CustomGraphPlotterRealTimeAnchoredMinMax>(view);
    case 7: return std::make_unique<CustomGraphPlotterRealTimeAnchoredMinMaxAverage>(view);
    case 8: return std::make_unique<CustomGraphPlotterRealTimeAnchoredBarAverage>(view);
    case 9: return std::make_unique<CustomGraphPlotterRealTimeAnchoredBarMinMax>(view);
    case 10: return std::make_unique<CustomGraphPlotterRealTimeAnchoredBarMinMaxAverage>(view);
    // Types 0 to 10 have their own case, so this is reached for numbers such as -1 or 11. The type
    // is passed on because that plotter picks its period family from it: neither number lies in 0
    // to 3, so both get the anchored periods.
    default: return std::make_unique<CustomGraphPlotterNotAvailable>(view, type);
    }
}
