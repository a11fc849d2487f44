// The weather facts list and fact set reader, and the default text splitter.
#include "upkeep/WeatherFacts.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QStringList> facts = WeatherFactsFile::parse(bytes)) {
        WeatherFacts picker;
        picker.replaceFacts(*facts);
        picker.currentWeatherFact();
    }
    WeatherFactsFile::fromDefaultText(bytes);
    return 0;
}
