#pragma once
// Checks of the numbers in a definition read from one of the user's files,
// made before any of them is converted.
#include <QVariant>
#include <QVariantMap>

namespace DefinitionChecks {

// Every number in the dictionary, and in the dictionaries and arrays it
// holds, is finite and at most `limit` in size. Texts and other values are
// not numbers here, and neither is the top-level value under `except`.
bool numbersWithin(const QVariantMap& map, double limit, const QString& except = {});
// An id is missing, or a whole number from 0 to 2^53.
bool idReadable(const QVariant& id);

} // namespace DefinitionChecks
