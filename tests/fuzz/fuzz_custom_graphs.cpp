// The custom graph definitions file as the manager reads it: the list, the
// check of each definition, then the definition made of it and written back.
#include "customgraphs/CustomGraphDefinition.h"
#include "platform/DefinitionList.h"
#include "platform/PropertyList.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QVariant content =
        PropertyList::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (const auto graphs = DefinitionList::entriesOf(content, 1000, &CustomGraphDefinition::readable)) {
        for (const QVariant& v : graphs->entries)
            CustomGraphDefinition::fromMap(v.toMap()).toMap();
    }
    return 0;
}
