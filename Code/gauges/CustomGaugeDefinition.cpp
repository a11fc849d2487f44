#include "gauges/CustomGaugeDefinition.h"

#include "platform/DefinitionChecks.h"

namespace CustomGaugeDefinition {

bool readable(const QVariantMap& definition)
{
    // Coordinates, sizes and rows are converted to int by the windows; the
    // id has a range of its own.
    return DefinitionChecks::numbersWithin(definition, 1.0e9, kUniqueId) && DefinitionChecks::idReadable(definition.value(kUniqueId));
}

} // namespace CustomGaugeDefinition
