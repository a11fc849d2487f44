// Names of the imagery archive's files, as the index reads them from a folder.
#include "imagery/ImageryArchiveName.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ImageryArchiveName::DateReader reader;
    const std::optional<qint64> one = ImageryArchiveName::getDateFromName(name);
    const std::optional<qint64> many = reader.read(name);
    if (one != many)
        std::abort();
    if (one) {
        // A valid name's moment gives the same name back, except in an hour
        // that the clock skips.
        const QString again = ImageryArchiveName::fileNameFor(QDateTime::fromSecsSinceEpoch(*one));
        if (!ImageryArchiveName::getDateFromName(again))
            std::abort();
    }
    return 0;
}
