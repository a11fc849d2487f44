/*
 * Delivers a camera's frames as 32-bit pictures to a replaceable handler. The capture session
 * feeds a video sink, whose signal runs frameChanged() directly on the delivering thread. The
 * handler is shared between that thread and the one that sets it, so a mutex guards it.
 */
#include "webcam/QtCameraSource.h"

#include <QCamera>
#include <QMediaDevices>
#include <QVideoFrame>

#include "platform/Diagnostics.h"

QtCameraSource::QtCameraSource(const QCameraDevice& device, QObject* parent) : QObject(parent)
{
    // Direct: the frame is converted on the thread that delivers it, never
    // on the main thread.
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, &QtCameraSource::frameChanged, Qt::DirectConnection);
    if (device.isNull())
        return;
    m_camera = std::make_unique<QCamera>(device);
    m_session.setCamera(m_camera.get());
    m_session.setVideoSink(&m_sink);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [](QCamera::Error, const QString& text) {
        SL_DIAG(QStringLiteral("SkyloomVideoController: camera error: %1").arg(text));
    });
}

QtCameraSource::~QtCameraSource()
{
    stop();
    // The sink is declared after the session and so destroyed before it; detaching both ends first
    // leaves the session no pointer to a dead object.
    m_session.setVideoSink(nullptr);
    m_session.setCamera(nullptr);
}

std::unique_ptr<CameraSource> QtCameraSource::open(const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice& device : inputs) {
        if (QString::fromUtf8(device.id()) != id)
            continue;
        auto source = std::make_unique<QtCameraSource>(device);
        // Returning here destroys the new source, whose destructor stops and detaches the camera.
        if (source->m_camera && source->m_camera->error() != QCamera::NoError)
            return nullptr;
        return source;
    }
    return nullptr;
}

void QtCameraSource::setFrameHandler(FrameHandler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

void QtCameraSource::start()
{
    if (m_camera)
        m_camera->start();
}

void QtCameraSource::stop()
{
    if (m_camera)
        m_camera->stop();
}

bool QtCameraSource::isActive() const
{
    return m_camera && m_camera->isActive();
}

void QtCameraSource::frameChanged(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return;
    QImage picture = frame.toImage();
    if (picture.isNull())
        return;
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    FrameHandler handler;
    {
        QMutexLocker lock(&m_mutex);
        // Copied so that the call runs without the lock, and a handler may itself call
        // setFrameHandler(). A handler just replaced can therefore still receive one frame.
        handler = m_handler;
    }
    if (handler)
        handler(picture);
}
