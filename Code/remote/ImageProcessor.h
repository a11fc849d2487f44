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

    // A requested side is 1 to this many pixels: room for the largest
    // picture the program itself makes for the web (a gauge of 2000 points)
    // and a graph window the width of a full HD screen, while a 2048 x 2048
    // picture still takes a fraction of the time and memory of 4096 x 4096.
    static constexpr int kMaxSide = 2048;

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
