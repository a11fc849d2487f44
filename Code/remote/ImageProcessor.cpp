/*
 * Answers picture requests by command name and returns the picture as hex text in a string
 * element. processQuery checks the parameters, gets the bytes from the controller or from the
 * webcam's file, and scales and re-encodes them where a size applies. A failure gives no text and
 * leaves a non-zero code in the caller's error variable; success leaves 0 there.
 */
#include "remote/ImageProcessor.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include "platform/GifWriter.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "remote/RemoteController.h"
#include "remote/RemoteLog.h"
#include "remote/RequestPath.h"

namespace {

void log(const char* text) { RemoteLog::shared().write(QString::fromUtf8(text)); }

// Writes the image into memory through a buffer. An image that cannot be saved, a null one
// included, gives an empty array, which the caller has to test for.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return {};
    return bytes;
}

// The size parameters: absent width, the picture's own size; a width needs a
// height. A requested size has each side from 1 to kMaxSide.
struct SizeRequest
{
    bool ok = true;
    bool requested = false;
    int width = 0, height = 0;
};

// A height without a width is ignored. "0" and "0" count as no size asked for, while "0" and "100"
// are a request that fails the range check. The numbers may be used only while ok is true.
SizeRequest readSize(const OptionalText& width, const OptionalText& height)
{
    SizeRequest s;
    if (!width)
        return s;
    if (!height) {
        s.ok = false;
        return s;
    }
    const std::optional<int> w = scanInteger(width), h = scanInteger(height);
    if (!w || !h) {
        s.ok = false;
        return s;
    }
    s.width = *w;
    s.height = *h;
    s.requested = s.width != 0 || s.height != 0;
    if (s.requested && (s.width < 1 || s.height < 1 || s.width > ImageProcessor::kMaxSide ||
                        s.height > ImageProcessor::kMaxSide))
        s.ok = false;
    return s;
}

} // namespace

ImageProcessor& ImageProcessor::sharedInstance()
{
    static ImageProcessor processor;
    return processor;
}

// Two hex digits stand for each byte, so the bytes 47 49 46 become <string>474946</string> and
// nothing in them needs escaping.
QString ImageProcessor::hexReply(const QByteArray& bytes)
{
    return QStringLiteral("<string>") + QString::fromLatin1(bytes.toHex()) + QStringLiteral("</string>");
}

// No separator is put before "Pictures", so the expanded media path has to end with one.
QString ImageProcessor::webcamPictureFile()
{
    return Paths::expand(Settings::MediaPath.get()) +
           QStringLiteral("Pictures/webcamForPicture.jpg");
}

QImage ImageProcessor::scaleImage(const QImage& source, int width, int height)
{
    // This comes first because the ratios below divide by the source's sides.
    if (source.isNull())
        return {};
    if (source.width() == width && source.height() == height)
        return source;
    if (width < 1 || height < 1)
        return {};
    const float fw = float(width) / float(source.width());
    const float fh = float(height) / float(source.height());
    // The smaller ratio lets the whole picture fit with its proportions kept. For 640x480 into
    // 320x320 the ratios are 0.5 and 0.67, so it is drawn at 320x240 with y = 40, which centres
    // it.
    const float s = std::min(fw, fh);
    const double drawnWidth = double(source.width()) * double(s);
    const double drawnHeight = double(source.height()) * double(s);
    double x = 0, y = 0;
    if (fw > fh)
        x = (double(width) - drawnWidth) / 2.0;
    else if (fw < fh)
        y = (double(height) - drawnHeight) / 2.0;
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so the margins beside the picture must be cleared.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(x, y, drawnWidth, drawnHeight), source);
    p.end();
    return out;
}

OptionalText ImageProcessor::processQuery(RemoteController& controller, const QString& command,
                                          const OptionalText& p1, const OptionalText& p2, const OptionalText& p3,
                                          int& error)
{
    error = 0;
    auto fail = [&error](int code) -> OptionalText {
        error = code;
        return std::nullopt;
    };

    if (command == u"getBasicGraph") {
        log("RCP: Processing getBasicGraph request");
        if (!p1)
            return fail(-8);
        const SizeRequest size = readSize(p2, p3);
        if (!size.ok)
            return fail(-4);
        const std::optional<int> selector = scanInteger(p1);
        if (!selector)
            return fail(-4);
        const std::optional<QByteArray> graph = controller.basicGraph(*selector);
        // No bytes for a graph that does exist means busy, so the client can tell this from a
        // selector with no graph.
        if (!graph || graph->isEmpty())
            return fail(controller.basicGraphExists(*selector) ? kRemoteBusy : -8);
        // Without a size the controller's bytes go out untouched, neither decoded nor encoded
        // again.
        if (!size.requested)
            return hexReply(*graph);
        const QByteArray gif = GifWriter::encode(scaleImage(QImage::fromData(*graph), size.width, size.height));
        return gif.isEmpty() ? fail(-8) : OptionalText(hexReply(gif));
    }

    if (command == u"getCustomGraph" || command == u"getCustomTextWindow") {
        const bool graph = command == u"getCustomGraph";
        log(graph ? "RCP: Processing getCustomGraph request" : "RCP: Processing getCustomTextWindow request");
        if (!p1 || p1->isEmpty())
            return fail(-4);
        const SizeRequest size = readSize(p2, p3);
        if (!size.ok)
            return fail(-4);
        // Text that is no number becomes 0 here and is passed on as the id. The controller gets
        // the size too, 0 by 0 when none was asked for, so no scaling follows.
        const qint64 uid = p1->trimmed().toLongLong();
        const RemotePicture picture = graph ? controller.customGraphPicture(uid, size.width, size.height)
                                            : controller.customTextWindowPicture(uid, size.width, size.height);
        if (!picture.bytes || picture.bytes->isEmpty())
            return fail(picture.busy ? kRemoteBusy : -5);
        return hexReply(*picture.bytes);
    }

    if (command == u"getWebCam") {
        log("RCP: Processing getWebCam request");
        // The size stands in the first two parameters here, as this command takes no selector. It
        // is checked before the camera's state, so a bad size gives -4 even at night.
        const SizeRequest size = readSize(p1, p2);
        if (!size.ok)
            return fail(-4);
        if (controller.webCamStatus() == 1)
            return fail(-2);
        if (controller.nightTimeForVideo())
            return fail(-3);
        QFile file(webcamPictureFile());
        // A camera picture is far smaller; a larger file is not the webcam's.
        constexpr qint64 kMaxFile = 64 << 20;
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFile)
            return fail(-6);
        // The read is bounded as well, in case the file grows after its size was checked.
        QImage picture = QImage::fromData(file.read(kMaxFile));
        if (picture.isNull())
            return fail(-6);
        if (size.requested) {
            // Fitted, reduced to the GIF's colours, then written as PNG.
            picture = QImage::fromData(GifWriter::encode(scaleImage(picture, size.width, size.height)), "GIF");
            if (picture.isNull())
                return fail(-6);
        }
        // PNG is lossless, so quality 0 costs no detail: it asks Qt for the strongest compression.
        const QByteArray png = encoded(picture, "PNG", 0);
        return png.isEmpty() ? fail(-6) : OptionalText(hexReply(png));
    }

    log("RCP: Invalid image request");
    // Names are compared with case, so "getwebcam" ends here too.
    return fail(-1);
}
