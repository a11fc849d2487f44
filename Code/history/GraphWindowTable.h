#pragma once
// The fifteen built-in history graph windows in their layout order: the
// quantity each one plots, its names, and the declared settings that keep
// its open state and its frame.
#include "platform/Settings.h"

#include <array>

struct GraphWindowRow
{
    int order;  // 1..15, the order every layout operation visits them
    int selector;  // the DataSelector of the quantity
    const char* window;  // the window's object name
    const char* view;  // the graph view's object name
    const Setting<bool>* open;  // "YES" while the window is meant to be open
    const Setting<QString>* frame;  // the window's saved frame
    const char* title;  // string-table key of the window title
};

inline constexpr int kGraphWindowCount = 15;

inline constexpr std::array<GraphWindowRow, kGraphWindowCount> kGraphWindowRows{{
    {1, 1, "tempGraphWin", "temperatureGraphView", &Settings::TempGraphWinOpen, &Settings::tempWinPos,
     "Outside Temperature"},
    {2, 2, "dewGraphWin", "dewpointGraphView", &Settings::DewGraphWinOpen, &Settings::dewWinPos, "Dew Point"},
    {3, 3, "windchillGraphWin", "windchillGraphView", &Settings::WindchillGraphWinOpen, &Settings::windchillWinPos,
     "Wind Chill"},
    {4, 15, "heatindexGraphWin", "heatindexGraphView", &Settings::HeatindexGraphWinOpen, &Settings::heatindexWinPos,
     "Heat Index"},
    {5, 16, "cloudbaseGraphWin", "cloudbaseGraphView", &Settings::CloudbaseGraphWinOpen, &Settings::cloudbaseWinPos,
     "Cloud Base"},
    {6, 4, "pressureGraphWin", "pressureGraphView", &Settings::PressureGraphWinOpen, &Settings::pressureWinPos,
     "Pressure"},
    {7, 5, "windspeedGraphWin", "windspeedGraphView", &Settings::WindspeedGraphWinOpen, &Settings::windspeedWinPos,
     "Wind Speed"},
    {8, 6, "winddirectionGraphWin", "winddirectionGraphView", &Settings::WinddirectionGraphWinOpen,
     &Settings::winddirectionWinPos, "Wind Direction"},
    {9, 7, "precipitationGraphWin", "precipGraphView", &Settings::PrecipitationGraphWinOpen,
     &Settings::precipitationWinPos, "Rain Rate"},
    {10, 8, "precipitationCGraphWin", "precipCGraphView", &Settings::PrecipitationCGraphWinOpen,
     &Settings::precipitationCWinPos, "Rain Total"},
    {11, 9, "RHGraphWin", "RHGraphView", &Settings::RHGraphWinOpen, &Settings::RHWinPos, "Outside Humidity"},
    {12, 11, "internalTemperatureGraphWin", "internalTemperatureGraphView", &Settings::IntTempGraphWinOpen,
     &Settings::intTempWinPos, "Inside Temperature"},
    {13, 10, "internalRHGraphWin", "internalRHGraphView", &Settings::IntRHGraphWinOpen, &Settings::intRHWinPos,
     "Inside Humidity"},
    {14, 17, "SolarRadiationGraphWin", "SolarRadiationGraphView", &Settings::SolarRadiationGraphWinOpen,
     &Settings::SolarRadiationWinPos, "Solar Radiation"},
    {15, 18, "UVGraphWin", "UVGraphView", &Settings::UVGraphWinOpen, &Settings::UVWinPos, "UV Index"},
}};

// The order in which the redraw hub redraws the views (layout orders):
// outside temperature, dew point, wind speed, wind direction, pressure, wind
// chill, heat index, cloud base, solar radiation, UV index, rain rate, rain
// total, outside humidity, inside humidity, inside temperature.
inline constexpr std::array<int, kGraphWindowCount> kGraphRedrawOrder{
    {1, 2, 7, 8, 6, 3, 4, 5, 14, 15, 9, 10, 11, 13, 12}};

// The windows the factory layout opens, in its order; solar radiation (14)
// keeps whatever state it has.
inline constexpr std::array<int, 14> kFactoryOpenOrder{{1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 4, 5, 15}};
