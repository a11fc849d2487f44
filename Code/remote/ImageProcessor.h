#pragma once
// The "image" domain: pictures of a built-in history graph, a custom graph, a
// custom text window or the last webcam picture, as hexadecimal bytes,
// optionally fitted into a requested size.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include "remote/RemoteQueryProcessor.h"

class ImageProcessor : public RemoteQueryProcessor
{
public:
    static ImageProcessor& sharedInstance();

    // A requested side is 1 to this many pixels.
    static constexpr int kMaxSide = 4096;

    OptionalText processQuery(RemoteController& controller, const QString& command, const OptionalText& p1,
                              const OptionalText& p2, const OptionalText& p3, int& error) override;

    // The picture fitted inside `width` x `height` and centred on a
    // transparent background; the picture itself when it has that size
    // already; a null picture when the source is not valid.
    static QImage scaleImage(const QImage& source, int width, int height);
    // "<string>" + the bytes as lowercase hexadecimal digits + "</string>".
    static QString hexReply(const QByteArray& bytes);
    // The webcam's staging picture (`MediaPath` + "Pictures/webcamForPicture.jpg").
    static QString webcamPictureFile();
};
