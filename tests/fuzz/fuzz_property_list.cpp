// The property-list reader (XML and binary), and writing back what it read.
#include "platform/PropertyList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QVariant v = PropertyList::parse(bytes);
    if (v.isValid()) {
        PropertyList::serialise(v, PropertyList::Format::Xml);
        PropertyList::serialise(v, PropertyList::Format::Binary);
    }
    return 0;
}
