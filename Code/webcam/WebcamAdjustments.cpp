/*
 * Reads the camera picture adjustments from the settings and applies them to a copy of a picture.
 * apply works in two passes: the first changes each pixel by itself through a saturation mix and a
 * tone table, the second compares it with its four neighbours to smooth or sharpen. The second
 * needs the finished result of the first.
 */
#include "webcam/WebcamAdjustments.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/Settings.h"

namespace {

inline int clamp255(double v)
{
    return int(std::lround(std::clamp(v, 0.0, 255.0)));
}

} // namespace

// Values are taken as stored, without a range check; apply clamps every channel and treats a
// negative noise level or sharpness as 0.
WebcamAdjustments WebcamAdjustments::fromSettings()
{
    WebcamAdjustments a;
    a.enabled = Settings::WebCamEnableCameraAdjustments.get();
    a.brightness = Settings::WebCamBrightness.get();
    a.contrast = Settings::WebCamContrast.get();
    a.saturation = Settings::WebCamSaturation.get();
    a.exposure = Settings::WebCamExposure.get();
    a.noiseLevel = Settings::WebCamNoiseLevel.get();
    a.sharpness = Settings::WebCamSharpness.get();
    return a;
}

QImage WebcamAdjustments::apply(const QImage& picture) const
{
    if (!enabled || picture.isNull())
        return picture;
    // A picture already in this format is shared here, and scanLine detaches it before the first
    // write, so the caller's picture stays unchanged.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    const int w = out.width();
    const int h = out.height();

    // Colour controls and exposure are a per-channel mapping after the
    // saturation mix, so a table serves each step.
    const double gain = std::pow(2.0, exposure);
    std::array<quint8, 256> tone{};
    for (int v = 0; v < 256; ++v) {
        // With brightness 0.1, contrast 1 and exposure 1, input 100 gives (100 + 25.5) * 2 = 251.
        double x = v / 255.0 + brightness;
        x = (x - 0.5) * contrast + 0.5;
        tone[size_t(v)] = quint8(clamp255(x * gain * 255.0));
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            const double r = qRed(p), g = qGreen(p), b = qBlue(p);
            // Rec. 709 luma weights. Pixel (200, 100, 50) has luma 117.65; saturation 0.5 gives
            // (159, 109, 84).
            const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            const int rr = clamp255(luma + (r - luma) * saturation);
            const int gg = clamp255(luma + (g - luma) * saturation);
            const int bb = clamp255(luma + (b - luma) * saturation);
            row[x] = qRgb(tone[size_t(rr)], tone[size_t(gg)], tone[size_t(bb)]);
        }
    }

    // Noise reduction: each pixel moves towards the mean of its neighbours
    // where it differs from it by less than the noise level, and away from
    // it (sharpening) where it differs by more.
    if (w < 3 || h < 3 || (noiseLevel <= 0 && sharpness <= 0))
        return out;
    // Neighbours are read from this copy, since out already holds filtered pixels above and to the
    // left. The one-pixel border keeps its first-pass values.
    const QImage src = out.copy();
    const double threshold = std::max(0.0, noiseLevel) * 255.0;
    for (int y = 1; y < h - 1; ++y) {
        const auto* up = reinterpret_cast<const QRgb*>(src.constScanLine(y - 1));
        const auto* mid = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        const auto* down = reinterpret_cast<const QRgb*>(src.constScanLine(y + 1));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 1; x < w - 1; ++x) {
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                auto get = [ch](QRgb p) { return ch == 0 ? qRed(p) : ch == 1 ? qGreen(p) : qBlue(p); };
                const double mean = (get(up[x]) + get(down[x]) + get(mid[x - 1]) + get(mid[x + 1])) / 4.0;
                const double v = get(mid[x]);
                const double diff = v - mean;
                // At noise level 0.02 the threshold is 5.1. With mean 100, a value of 104 moves to
                // 102, while 120 at sharpness 0.4 becomes 128.
                c[ch] = std::abs(diff) < threshold ? clamp255(mean + diff * 0.5)
                                                   : clamp255(v + diff * std::max(0.0, sharpness));
            }
            row[x] = qRgb(c[0], c[1], c[2]);
        }
    }
    return out;
}
