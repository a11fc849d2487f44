#pragma once
#include <QImage>

// The camera picture adjustments, applied in this order when enabled:
// colour controls (saturation, brightness, contrast), exposure (EV) and noise
// reduction (noise level, sharpness).
struct WebcamAdjustments
{
    bool enabled = false;         // WebCamEnableCameraAdjustments
    double brightness = 0.0;      // WebCamBrightness, added to every channel (-1..1)
    double contrast = 1.0;        // WebCamContrast, around mid grey
    double saturation = 1.0;      // WebCamSaturation, 0 grey .. 1 unchanged .. more
    double exposure = 0.0;        // WebCamExposure, EV: every channel times 2^EV
    double noiseLevel = 0.02;     // WebCamNoiseLevel: smooths differences below it
    double sharpness = 0.4;       // WebCamSharpness: strength of the edge boost

    // Reads the seven settings.
    static WebcamAdjustments fromSettings();
    // The adjusted picture (32-bit); the picture itself when not enabled.
    QImage apply(const QImage& picture) const;
};
