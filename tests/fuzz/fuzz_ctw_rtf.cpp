// The custom text window items' RTF reader (an item's text comes from the
// definitions file, a set or window file, or the clipboard file), and
// writing back what it read.
#include "textwindows/CTWRtf.h"

#include <QGuiApplication>
#include <QTextDocument>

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
    QTextDocument document;
    if (CTWRtf::toDocument(bytes, &document)) {
        QTextDocument again;
        CTWRtf::toDocument(CTWRtf::fromDocument(document), &again);
    }
    return 0;
}
