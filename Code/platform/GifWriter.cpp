/*
 * Turns a QImage into the bytes of a single-picture GIF with giflib, entirely in memory. encode()
 * splits the pixels into colour planes, lets giflib choose a palette and an index per pixel, and
 * then writes header, optional transparency block and rows through appendToBuffer(). A failed step
 * makes the result empty, so callers get no partial file.
 */
#include "platform/GifWriter.h"

#include <gif_lib.h>

#include <cstring>
#include <vector>

namespace GifWriter {

namespace {

int appendToBuffer(GifFileType* gif, const GifByteType* data, int length)
{
    // UserData is the first argument of EGifOpen(), here the address of the byte array out in
    // encode().
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

} // namespace

QByteArray encode(const QImage& image)
{
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide)
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width(), h = argb.height();
    const size_t n = size_t(w) * size_t(h);
    std::vector<GifByteType> r(n), g(n), b(n), indexes(n);
    std::vector<bool> transparent(n, false);
    bool anyTransparent = false;
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Row by row without gaps: in a picture 3 wide, x = 1 and y = 2 give index 7. The row
            // loop below relies on this order.
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const QRgb p = line[x];
            r[i] = GifByteType(qRed(p));
            g[i] = GifByteType(qGreen(p));
            b[i] = GifByteType(qBlue(p));
            // Alpha 127 becomes transparent, 128 stays opaque.
            if (qAlpha(p) < 128) {
                transparent[i] = true;
                anyTransparent = true;
            }
        }
    }
    // The last entry is kept for the transparent colour when one is needed.
    const int transparentIndex = 255;
    // With 255 colours the quantizer uses indexes 0 to 254, so 255 cannot also stand for an opaque
    // pixel. The map still gets 256 entries, because GIF colour tables have a power-of-two size.
    int colours = anyTransparent ? 255 : 256;
    GifColorType palette[256];
    std::memset(palette, 0, sizeof palette);
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, r.data(), g.data(), b.data(), indexes.data(),
                          palette) != GIF_OK)
        return {};
    if (anyTransparent)
        for (size_t i = 0; i < n; ++i)
            if (transparent[i])
                indexes[i] = GifByteType(transparentIndex);

    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendToBuffer, &error);
    if (!gif)
        return {};
    ColorMapObject* map = GifMakeMapObject(256, palette);
    bool ok = map != nullptr;
    EGifSetGifVersion(gif, true);
    ok = ok && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    // The control block applies to the image that follows it, so it must come before the image
    // descriptor.
    if (ok && anyTransparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparentIndex;
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indexes.data() + size_t(y) * size_t(w), w) == GIF_OK;
    // Closing writes the GIF trailer through appendToBuffer(), so out is complete only after this
    // call.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    GifFreeMapObject(map);
    return ok ? out : QByteArray();
}

} // namespace GifWriter
