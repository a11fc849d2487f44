/*
 * Translates between the numberings the statistics use: data selectors, the items of an hour or
 * day record, and the positions of an averages record. A search gets from selector to item through
 * ofSelector, and ofItem leads from an item to its average. Items and positions each have their
 * own conversion, and the two are not interchangeable. The two resets give a record its starting
 * values.
 */
#include "store/StatsRecords.h"

#include "weather/DataSelector.h"

namespace StatsItem {

int conversion(int item)
{
    switch (item) {
    case 0: case 2: case 3: case 12: return kSelTemperature;
    case 1: return kSelDewpoint;
    case 4: return kSelPressure;
    case 5: return kSelWindspeed;
    case 6: return kSelWindGust;
    case 8: case 9: case 52: return kSelRainRate;
    case 53: return kSelWindRun;
    default: break;
    }
    if (item >= 15 && item <= 21)
        return kSelHumidity;
    if ((item >= 23 && item <= 30) || (item >= 39 && item <= 42))
        return kSelTemperature;
    return 0;
}

// No full inverse of conversion: items 0, 2, 3 and 12 share kSelTemperature, which leads back to
// item 0 alone.
int ofSelector(int selector)
{
    switch (selector) {
    case kSelTemperature: return 0;
    case kSelDewpoint: return 1;
    case kSelWindchill: return 2;
    case kSelPressure: return 4;
    case kSelWindspeed: case kSelAverageWindspeed: return 5;
    case kSelWindDirection: return 7;
    case kSelRainRate: return 8;
    case kSelHumidity: return 10;
    case kSelInsideHumidity: return 11;
    case kSelInsideTemperature: return 12;
    case kSelWindGust: return 6;
    case kSelHeatIndex: return 3;
    case kSelSolarRadiation: return 13;
    case kSelUVIndex: return 14;
    default: break;
    }
    if (selector >= 33 && selector <= 36)
        return 31 + selector - 33;
    if (selector >= 40 && selector <= 43)
        return 35 + selector - 40;
    if (selector >= 70 && selector <= 77)
        return 15 + selector - 70;
    // Numbered sensors keep their offset within the block: selector 83 gives 23 + 83 - 80 = item
    // 26.
    if (selector >= 80 && selector <= 87)
        return 23 + selector - 80;
    if (selector >= 90 && selector <= 93)
        return 39 + selector - 90;
    if (selector >= 98 && selector <= 101)
        return 43 + selector - 98;
    if (selector >= 200 && selector <= 204)
        return 47 + selector - 200;
    return -1;
}

} // namespace StatsItem

void DailyStatsRecord::resetForDay()
{
    // The maximum starts below the minimum, so the first reading between -10000 and 10000 replaces
    // both. Totals start at 0 to be added to.
    for (int i = 0; i < StatsItem::kCount; ++i)
        items[i] = i < StatsItem::kRain ? DailyStatsItem{-10000.0f, 10000.0f, 0.0f, -1, -1}
                                        : DailyStatsItem{0.0f, 0.0f, 0.0f, -1, -1};
}

void DailyStatsRecord::resetEmpty()
{
    // Unsuitable as the start of a search: a minimum of 0 would beat every reading above it.
    for (DailyStatsItem& it : items)
        it = DailyStatsItem{0.0f, 0.0f, 0.0f, -1, -1};
}

namespace AveragesPosition {

int ofItem(int item)
{
    // Item 9 has no average, and no entry gives 4, the cloud base's position.
    static const int first[15] = {0, 1, 2, 3, 6, 7, 8, 9, 10, -1, 5, 12, 11, 13, 14};
    if (item < 0)
        return -1;
    if (item < 15)
        return first[item];
    // Humidities and temperatures swap blocks here: item 15 goes to 23, item 23 to 15.
    if (item < 23)
        return 23 + item - 15;  // extra humidities
    if (item < 31)
        return 15 + item - 23;  // extra temperatures
    if (item < 52)
        return item;            // leaf, soil, CO2 and synthetic keep their place
    return -1;
}

int conversion(int position)
{
    switch (position) {
    case 0: case 3: case 11: return kSelTemperature;
    case 1: return kSelDewpoint;
    case 2: return kSelWindchill;
    case kCloudBase: return kSelCloudBase;
    case 6: return kSelPressure;
    case 7: case 8: return kSelWindspeed;
    case 10: return kSelRainRate;
    case 13: return kSelSolarRadiation;
    case 14: return kSelUVIndex;
    default: break;
    }
    if ((position >= 15 && position <= 22) || (position >= 39 && position <= 42))
        return kSelTemperature;
    if (position >= 43 && position <= 46)
        return kSelCO2Type;
    // Not a selector: callers must test for -2 before converting.
    if (position >= 47 && position <= 51)
        return -2;
    return 0;
}

} // namespace AveragesPosition
