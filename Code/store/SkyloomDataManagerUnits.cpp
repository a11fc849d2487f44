// The store's unit conversion members: thin forwarders to Units, so that
// callers holding the store find them where they expect them.
#include "store/SkyloomDataManager.h"

#include "weather/Units.h"

double SkyloomDataManager::convert(double value, int selector) { return Units::convert(value, selector); }

double SkyloomDataManager::reverseConvert(double value, int selector)
{
    return Units::reverseConvert(value, selector);
}

int SkyloomDataManager::get_units(int selector) { return Units::get_units(selector); }

void SkyloomDataManager::set_units()
{
    Units::set_units();
    tellDataManagerUnitsHaveChanged();
}
