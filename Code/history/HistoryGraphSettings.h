#pragma once
// The settings a history graph drawing reads, taken once at the start of a
// drawing. Every value is bounded as it is read: the span in days to the
// choices the preferences offer, colours and alphas to 0..1, widths and the
// smoothing strength to sane ranges.
#include <QColor>

#include <cstdint>

struct HistoryGraphSettings
{
    int64_t scaleDays = 1;                 // `Scale`, clamped to 1..50
    QColor background{255, 255, 255, 204}; // backgroundColour* and backgroundAlpha
    QColor location[3];                    // Location1Colour* .. Location3Colour* (opaque)
    double foregroundAlpha = 0.8;
    double lineWidth = 1.7;                // graphLineWidth
    bool shadows = true;                   // GraphShadowsCB
    bool gustDots = true;                  // GustDotsCB
    bool highRes = true;                   // HighResGraphs
    int windDirStyle = 1;                  // WindDirPlotStyle
    double filter = 0.0;                   // filter1
    int missingDataStyle = 0;
    bool useGraphColor = false;            // useGraphColorCB
    QColor missingData{255, 0, 0};         // missingDataColour*
    bool twentyFourHour = false;           // timeUnitsMenu == 1
    bool lockTempDew = false;
    bool locationInUse[3] = {true, true, true};

    HistoryGraphSettings();
    // The values of the settings store; a key with no value, user or
    // registered, takes its declared factory value (the same as above).
    static HistoryGraphSettings fromDefaults();
};
