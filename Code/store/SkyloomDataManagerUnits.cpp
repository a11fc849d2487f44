// The store's unit conversion members.
#include "store/SkyloomDataManager.h"

double SkyloomDataManager::convert(double value, int selector)
{
    Q_UNUSED(selector)
    return value;
}

int SkyloomDataManager::get_units(int selector)
{
    Q_UNUSED(selector)
    return 0;
}
