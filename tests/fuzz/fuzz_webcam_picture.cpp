// The webcam's picture reader (the local picture file and the remote
// picture): decoded only within the size limits, JPEG data through libjpeg
// with its judgement of a whole picture, on any bytes.
#include "webcam/WebcamFiles.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage picture = WebcamFiles::decodeBounded(bytes);
    if (!picture.isNull() && qint64(picture.width()) * picture.height() * 4 > WebcamFiles::kMaxDecodedBytes)
        abort();
    return 0;
}
