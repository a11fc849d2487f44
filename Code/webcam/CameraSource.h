#pragma once
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// Where USB camera frames come from. The webcam controller sets a frame
// handler and starts and stops the source; frames arrive on the source's own
// thread (the capture queue), one after another, as 32-bit pictures
// (QImage::Format_RGB32 or ARGB32, BGRA in memory). A frame is shared: the
// handler may keep the picture it was given.
class CameraSource
{
public:
    using FrameHandler = std::function<void(const QImage& frame)>;

    virtual ~CameraSource() = default;
    // Set before start(); called for every frame, on the capture thread.
    virtual void setFrameHandler(FrameHandler handler) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};
