/*
 * Answers each fetch request with one download on the worker's thread and posts the bytes to the
 * controller; a failed or empty download is only logged.
 */
#include "imagery/imageFetcherThread.h"

#include "platform/Diagnostics.h"
#include "platform/ThreadMessageId.h"

imageFetcherThread::imageFetcherThread(PictureDownload::Limits limits) : m_limits(limits) {}

imageFetcherThread::~imageFetcherThread() = default;

void imageFetcherThread::threadMethod()
{
    m_download = std::make_unique<PictureDownload>(m_limits);
    sendToController(kIFThreadHello);
}

void imageFetcherThread::handlePortMessage(const PortMessage& message)
{
    // Both parts are needed: the address and the channel bytes.
    if (message.msgid != kIFThreadFetchImage || message.components.size() < 2)
        return;
    const QString address = QString::fromUtf8(message.components.at(0));
    const PictureDownload::Result result = m_download->download(address);
    if (!result.ok() || result.data.isEmpty()) {
        SL_DIAG(QStringLiteral("***ERROR: imageFetcherThread - image data is 0*** (%1)").arg(result.error));
        return;
    }
    // The channel bytes go back unread, which ties the picture to its request.
    sendToController(kIFThreadImageReady, {result.data, message.components.at(1)});
}
