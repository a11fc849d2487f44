/*
 * Tests numbers held in QVariants before they are converted to other types. numbersWithin() starts
 * a recursive walk through nested dictionaries and arrays that ends at the first value refused,
 * while idReadable() judges a single id. Both pick out numbers by their stored type, so a numeric
 * text or a bool is not range-checked.
 */
#include "platform/DefinitionChecks.h"

#include <QVariantList>

#include <cmath>

namespace DefinitionChecks {
namespace {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Nested containers are followed to this depth; a deeper one is refused.
constexpr int kMaxDepth = 16;

bool within(const QVariant& v, double limit, int depth)
{
    // Top-level values start at depth 1, so a value at depth 16 is still accepted and one at 17 is
    // refused whatever its type; this also bounds the recursion.
    if (depth > kMaxDepth)
        return false;
    if (isNumber(v)) {
        const double d = v.toDouble();
        return std::isfinite(d) && std::fabs(d) <= limit;
    }
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!within(it.value(), limit, depth + 1))
                return false;
    } else if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : v.toList())
            if (!within(item, limit, depth + 1))
                return false;
    }
    return true;
}

} // namespace

bool numbersWithin(const QVariantMap& map, double limit, const QString& except)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key() != except && !within(it.value(), limit, 1))
            return false;
    return true;
}

bool idReadable(const QVariant& id)
{
    if (!id.isValid() || !isNumber(id))
        return true;
    constexpr double kLargest = 9007199254740992.0; // 2^53
    if (id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::Int)
        return id.toLongLong() >= 0 && double(id.toLongLong()) <= kLargest;
    if (id.typeId() == QMetaType::ULongLong || id.typeId() == QMetaType::UInt)
        return double(id.toULongLong()) <= kLargest;
    const double d = id.toDouble();
    // A real must have no fraction: 12.0 passes, 12.5 and -1.0 do not.
    return std::isfinite(d) && d >= 0 && d <= kLargest && d == std::trunc(d);
}

} // namespace DefinitionChecks
