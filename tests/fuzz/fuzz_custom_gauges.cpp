// The custom gauge definitions file as the manager reads it: the list, the
// check of each definition, then the numbers a gauge window converts.
#include "gauges/CustomGaugeDefinition.h"
#include "platform/DefinitionList.h"
#include "platform/PropertyList.h"

#include <QByteArray>

#include <cstdint>

namespace D = CustomGaugeDefinition;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QVariant content =
        PropertyList::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (const auto gauges = DefinitionList::entriesOf(content, 1000, &D::readable)) {
        for (const QVariant& v : gauges->entries) {
            const QVariantMap d = v.toMap();
            // The conversions a gauge window makes of its frame, web size,
            // rows, title font and id.
            volatile int frame = int(d.value(D::kOrigX).toDouble()) + int(d.value(D::kOrigY).toDouble())
                + int(d.value(D::kWidth).toDouble()) + int(d.value(D::kHeight).toDouble())
                + int(d.value(D::kWebSize, D::kDefaultWebSize).toLongLong()) + int(d.value(D::kMainChannel).toLongLong())
                + int(d.value(D::kTitleFont).toMap().value(D::kFontSize).toDouble());
            volatile qint64 next = d.value(D::kUniqueId).toLongLong() + 1;
            (void)frame;
            (void)next;
        }
    }
    return 0;
}
