/*
 * Decides which quantities can be exported and how each one is read, converted and rounded. A
 * channel type from 1 to 65 is first turned into a DataSelector, and the selector then leads to a
 * stored key, a conversion, a number of decimals and an hourly item. columns lists the exportable
 * types with their names, while cellOf gathers one selector's settings so that value can apply
 * them to many samples. Nothing is kept between calls. The same selector ranges are written out in
 * several functions, so a change to one range has to be made in all of them.
 */
#include "datatools/ExportFormat.h"

#include "platform/Strings.h"
#include "store/HourlyStatsFile.h"
#include "store/SampleSlot.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"

namespace ExportFormat {

// Gives 0 for a type that cannot be exported, such as 5 or 7, and columns leaves those out.
int exportableChannelSelector(int ct)
{
    switch (ct) {
    case 1: return kSelTemperature;
    case 2: return kSelDewpoint;
    case 3: return kSelWindchill;
    case 4: return kSelPressure;
    case 6: return kSelWindspeed;
    case 8: return kSelWindDirection;
    case 9: return kSelRainRate;
    case 11: return kSelRainTotal;
    case 12: return kSelHumidity;
    case 13: return kSelInsideHumidity;
    case 14: return kSelInsideTemperature;
    case 17: return kSelWindGust;
    case 23: return kSelSolarRadiation;
    case 24: return kSelUVIndex;
    default: break;
    }
    // Each range needs consecutive selectors: type 27 becomes kSelExtraTemperature1 + 2, the third
    // sensor.
    if (ct >= 25 && ct <= 32) return kSelExtraTemperature1 + ct - 25;
    if (ct >= 33 && ct <= 40) return kSelExtraHumidity1 + ct - 33;
    if (ct >= 41 && ct <= 44) return kSelLeafWetness1 + ct - 41;
    if (ct >= 45 && ct <= 48) return kSelSoilMoisture1 + ct - 45;
    if (ct >= 49 && ct <= 52) return kSelLeafTemperature1 + ct - 49;
    if (ct >= 53 && ct <= 56) return kSelSoilTemperature1 + ct - 53;
    // Five different quantities, not five sensors: monthly and yearly rain, then daily, monthly
    // and yearly ET, in that order.
    if (ct >= 57 && ct <= 61) return kSelMonthlyRain + ct - 57;
    if (ct >= 62 && ct <= 65) return kSelCO2_1 + ct - 62;
    return 0;
}

namespace {
// Both ends belong to the range.
bool within(int s, int lo, int hi) { return s >= lo && s <= hi; }
}

int decimals(int s, bool pressureInHg)
{
    if (s == kSelPressure)
        return pressureInHg ? 3 : 2;
    // The number ranges are, in order, leaf wetness, soil moisture, extra humidity and CO2, as
    // storedAs maps them.
    if (s == kSelWindDirection || s == kSelHumidity || s == kSelSolarRadiation || within(s, 33, 36)
        || within(s, 40, 43) || within(s, 70, 77) || within(s, 98, 101))
        return 0;
    if (s == kSelRainRate || s == kSelRainTotal || within(s, 62, 66))
        return 2;
    // Everything not named above gets one decimal, which includes temperatures and wind speeds.
    return 1;
}

bool localeSeparator(int s)
{
    // The list stands on its own and does not follow from decimals: temperature and wind speed
    // both have one decimal, yet only temperature is in it.
    return s == kSelWindDirection || s == kSelHumidity || s == kSelSolarRadiation || within(s, 33, 36)
        || within(s, 40, 43) || within(s, 70, 77) || within(s, 98, 101) || s == kSelTemperature
        || s == kSelDewpoint || s == kSelInsideTemperature || s == kSelUVIndex || within(s, 80, 87)
        || within(s, 90, 93) || s == kSelRainRate || s == kSelRainTotal || within(s, 62, 66);
}

// Gives -1 where the hourly file has no item for the selector, as for monthly rain and the other
// totals in 62 to 66.
int hourlyItem(int s)
{
    using H = HourlyStatsFile;
    switch (s) {
    case kSelTemperature: return H::Temperature;
    case kSelDewpoint: return H::Dewpoint;
    case kSelWindchill: return H::Windchill;
    case kSelPressure: return H::Pressure;
    case kSelWindspeed: return H::Windspeed;
    case kSelWindDirection: return H::Winddirection;
    case kSelRainRate: return H::RainRate;
    // The rain that fell in the hour, not the counter reading that storedAs gives for the same
    // selector.
    case kSelRainTotal: return H::RainOfHour;
    case kSelHumidity: return H::RH;
    case kSelInsideHumidity: return H::IntRH;
    case kSelInsideTemperature: return H::IntTemperature;
    case kSelWindGust: return H::Windgust;
    case kSelSolarRadiation: return H::Solar;
    case kSelUVIndex: return H::UV;
    default: break;
    }
    if (within(s, 33, 36)) return H::Lw1 + s - 33;
    if (within(s, 40, 43)) return H::Sm1 + s - 40;
    // The items must be consecutive like the selectors: 72 becomes H1 + 2.
    if (within(s, 70, 77)) return H::H1 + s - 70;
    if (within(s, 80, 87)) return H::T1 + s - 80;
    // The leaf temperatures share the soil temperatures' items.
    if (within(s, 90, 93)) return H::St1 + s - 90;
    if (within(s, 94, 97)) return H::St1 + s - 94;
    if (within(s, 98, 101)) return H::CO21 + s - 98;
    return -1;
}

namespace {

// Where a DataSelector's value is stored, and the DataSelector its value is
// converted as (0: written as stored).
struct Stored
{
    // Stays -1 for a selector that has no place in a sample.
    int key = -1;
    int conversion = 0;
};

Stored storedAs(int s)
{
    switch (s) {
    case kSelTemperature: return {SampleKey::Temperature, kSelTemperature};
    case kSelDewpoint: return {SampleKey::Dewpoint, kSelDewpoint};
    case kSelWindchill: return {SampleKey::Windchill, kSelWindchill};
    case kSelPressure: return {SampleKey::Pressure, kSelPressure};
    case kSelWindspeed: return {SampleKey::Windspeed, kSelWindspeed};
    case kSelWindDirection: return {SampleKey::Winddirection, 0};
    case kSelRainRate: return {SampleKey::Precipitation, kSelRainRate};
    // The conversion may differ from the selector itself: the rain total converts like the rain
    // rate, and below the gust like the wind speed and the inside temperature like the outside
    // one.
    case kSelRainTotal: return {SampleKey::TotalRain, kSelRainRate};
    case kSelHumidity: return {SampleKey::RH, 0};
    case kSelInsideHumidity: return {SampleKey::IntRH, 0};
    case kSelInsideTemperature: return {SampleKey::IntTemperature, kSelTemperature};
    case kSelWindGust: return {SampleKey::Windgust, kSelWindspeed};
    case kSelSolarRadiation: return {SampleKey::Solar, 0};
    case kSelUVIndex: return {SampleKey::UV, 0};
    default: break;
    }
    if (within(s, 33, 36))
        return {SampleKey::Lw1 + s - 33, 0};
    if (within(s, 40, 43))
        return {SampleKey::Sm1 + s - 40, 0};
    // Relies on these five keys having the same order as their selectors: 64 becomes MonthlyRain +
    // 2.
    if (within(s, 62, 66))
        return {SampleKey::MonthlyRain + s - 62, kSelRainRate};
    if (within(s, 70, 77))
        return {SampleKey::H1 + s - 70, 0};
    if (within(s, 80, 87))
        return {SampleKey::T1 + s - 80, kSelTemperature};
    if (within(s, 90, 93))
        return {SampleKey::St1 + s - 90, kSelTemperature};
    if (within(s, 94, 97))
        return {SampleKey::Lt1 + s - 94, kSelTemperature};
    if (within(s, 98, 101))
        return {SampleKey::CO21 + s - 98, kSelCO2Type};
    return {};
}

}  // namespace

// Works out everything that depends only on the selector and the pressure unit, so a caller with
// many samples needs to do it just once per column.
Cell cellOf(int s, bool pressureInHg)
{
    const Stored where = storedAs(s);
    return Cell{where.key, where.conversion, decimals(s, pressureInHg), localeSeparator(s)};
}

std::optional<double> value(const MinuteSample& m, const Cell& cell, const UnitsChoice& u)
{
    const std::optional<double> v = SkyloomDataManager::storedReading(m, cell.key);
    // A missing reading stays empty and is not turned into a number.
    if (!v)
        return std::nullopt;
    return cell.conversion ? Units::convert(*v, cell.conversion, u) : *v;
}

std::optional<double> value(const MinuteSample& m, int s, const UnitsChoice& u)
{
    // The pressure flag affects only the decimals, which value does not use, so false gives the
    // same number as true.
    return value(m, cellOf(s, false), u);
}

int heldItem(int s)
{
    // The hour's rain is a figure of every hour, with or without a reading:
    // the rain counter's own item says whether the hour holds one. The leaf
    // temperatures' hourly items are the soil temperatures'.
    if (s == kSelRainTotal)
        return HourlyStatsFile::TotalRain;
    // hourlyItem would answer with a soil temperature item here, and a soil reading would pass for
    // a leaf reading: 95 gives -1, while 91 gives St1 + 1.
    return within(s, 94, 97) ? -1 : hourlyItem(s);
}

QString standardName(int ct)
{
    // One name, or a numbered one for a range of types.
    static const struct
    {
        // First and last type of the entry, both included. The ranges do not overlap, so at most
        // one entry matches.
        int first, last;
        const char* name;
    } kNames[] = {{1, 1, "Temperature"},
                  {2, 2, "Dew Point"},
                  {3, 3, "Wind Chill"},
                  {4, 4, "Pressure"},
                  {6, 6, "Wind Speed"},
                  {8, 8, "Wind Direction"},
                  {9, 9, "Rain Rate"},
                  {11, 11, "Rain Total"},
                  {12, 12, "Humidity"},
                  {13, 13, "Inside Humidity"},
                  {14, 14, "Inside Temperature"},
                  {17, 17, "Wind Gust"},
                  {23, 23, "Solar Radiation"},
                  {24, 24, "UV Index"},
                  {25, 32, "Extra Temperature %ld"},
                  {33, 40, "Extra Humidity %ld"},
                  {41, 44, "Leaf Wetness %ld"},
                  {45, 48, "Soil Moisture %ld"},
                  {49, 52, "Leaf Temperature %ld"},
                  {53, 56, "Soil Temperature %ld"},
                  {57, 57, "Monthly Rain"},
                  {58, 58, "Yearly Rain"},
                  {59, 59, "Daily ET"},
                  {60, 60, "Monthly ET"},
                  {61, 61, "Yearly ET"},
                  {62, 65, "CO2 %ld"}};
    for (const auto& n : kNames) {
        if (ct < n.first || ct > n.last)
            continue;
        const QString name = QString::fromLatin1(n.name);
        // Numbering starts at 1 within a range: type 27 lies in 25 to 32 and gets the number 3.
        // The cast gives the number a fixed integer type for the format.
        return n.first == n.last ? Strings::get(name) : Strings::format(name, qlonglong(ct - n.first + 1));
    }
    // A type without an entry has an empty name; columns has skipped such types already.
    return QString();
}

// Lists the exportable types in ascending order. Those the station lacks are included too, marked
// by the last field.
QList<Column> columns(const std::function<bool(int)>& has, const std::function<QString(int)>& name)
{
    QList<Column> out;
    for (int ct = 1; ct <= 65; ++ct) {
        const int s = exportableChannelSelector(ct);
        if (s == 0)
            continue;
        // Either function may be empty, and calling an empty one would throw, so each is tested
        // first. The station's own name is used only for a type it has; otherwise the standard
        // name is taken.
        const bool stationHas = has && has(ct);
        out.append(Column{ct, s, stationHas && name ? name(ct) : standardName(ct), stationHas});
    }
    return out;
}

} // namespace ExportFormat
