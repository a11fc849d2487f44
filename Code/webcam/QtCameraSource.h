#pragma once
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMutex>
#include <QObject>
#include <QVideoSink>

#include <memory>

#include "webcam/CameraSource.h"

class QCamera;

// A camera through Qt Multimedia: a QCamera in a QMediaCaptureSession that
// feeds a QVideoSink; every frame the sink receives is turned into a 32-bit
// picture and handed to the frame handler on the thread that delivered it.
class QtCameraSource : public QObject, public CameraSource
{
    Q_OBJECT
public:
    // With a null device nothing is captured; frames given to videoSink()
    // still reach the handler.
    explicit QtCameraSource(const QCameraDevice& device, QObject* parent = nullptr);
    ~QtCameraSource() override;

    // A source for the camera that QMediaDevices lists under `id`; null when
    // none is listed (no session is made for an unlisted camera) or the
    // camera reports an error at once.
    static std::unique_ptr<CameraSource> open(const QString& id);

    void setFrameHandler(FrameHandler handler) override;
    void start() override;
    void stop() override;
    bool isActive() const override;

    QVideoSink* videoSink() { return &m_sink; }

private:
    void frameChanged(const QVideoFrame& frame);

    std::unique_ptr<QCamera> m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    mutable QMutex m_mutex;
    FrameHandler m_handler;
};
