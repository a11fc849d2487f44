#pragma once
// The picture shown when a channel has no picture for a moment ("noimage.jpg"):
// colour bars, drawn by us.
#include <QByteArray>
#include <QImage>

namespace ColourBars {

// The seven bars, left to right.
constexpr QRgb kBars[7] = {0xffc0c0c0, 0xffc0c000, 0xff00c0c0, 0xff00c000, 0xffc000c0, 0xffc00000, 0xff0000c0};

const QImage& image();
// The picture as JPEG bytes, for the desktop picture.
QByteArray jpeg();

} // namespace ColourBars
