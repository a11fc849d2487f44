#pragma once
#include <QByteArray>
#include <QImage>

// GIF pictures (Qt reads GIF but cannot write it): a picture is reduced to at
// most 256 colours (median cut) and written as one GIF89a image. Pixels that
// are more than half transparent become the transparent colour.
namespace GifWriter {

// The largest side a GIF can describe.
constexpr int kMaxSide = 65535;

// The GIF bytes of `image`; empty for a null picture or one too large.
QByteArray encode(const QImage& image);

} // namespace GifWriter
