// The record kept beside the day's movie (where it ends, the frame its next
// part starts with), read back from the movies folder.
#include "webcam/DayMovieRecord.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<DayMovieRecord> record = DayMovieRecord::fromText(text);
    if (record) {
        // What was read is written back the same and reads back the same.
        const std::optional<DayMovieRecord> again = DayMovieRecord::fromText(record->toText());
        if (!again || !(*again == *record) || record->firstName.contains(QLatin1Char('/')))
            std::abort();
    }
    return 0;
}
