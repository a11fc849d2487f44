#include "textwindows/CustomTextWindowDefinition.h"

#include "platform/DefinitionChecks.h"

namespace CustomTextWindowDefinition {

bool readable(const QVariantMap& definition)
{
    // Frames and item positions are points: a billion is far off any screen.
    if (!DefinitionChecks::numbersWithin(definition, 1e9, kUniqueId))
        return false;
    if (!DefinitionChecks::idReadable(definition.value(kUniqueId)))
        return false;
    const QVariant data = definition.value(kData);
    return !data.isValid() || data.metaType().id() == QMetaType::QVariantList;
}

} // namespace CustomTextWindowDefinition
