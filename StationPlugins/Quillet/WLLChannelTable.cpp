/*
 * Maps a channel index to its type number and its default name through one constant table. The
 * position in the table is the channel index, and the names file stores names by that same index,
 * so moving or inserting an entry would attach saved names to other channels.
 */
#include "WLLChannelTable.h"

namespace WLLChannelTable {

namespace {

struct Entry
{
    // The English text, which doubles as the key for translation.
    const char* name;
    int type;
};

// Types do not follow the index: index 1 has type 12, and index 38 has type 45 while index 42 has
// type 41. One must be looked up, not computed from the other. The last four entries, 59 to 62,
// lie beyond the renamable channels.
const Entry kTable[kNumberOfChannels] = {
    {"Ext. temperature", 1},
    {"Ext. humidity", 12},
    {"Int. temperature", 14},
    {"Int. humidity", 13},
    {"Dew Point", 2},
    {"Pressure", 4},
    {"Precipitation per hour", 9},
    {"Precipitation daily", 10},
    {"Precipitation total", 11},
    {"Wind speed", 5},
    {"Wind direction", 7},
    {"Average wind direction", 8},
    {"Wind chill", 3},
    {"Wind speed (10 Min. average)", 6},
    {"Wind gust (1 Min)", 15},
    {"Wind gust (5 Mins)", 16},
    {"Wind gust (10 Mins)", 17},
    {"Wind gust (15 Mins)", 18},
    {"Wind gust direction (1 Min)", 19},
    {"Wind gust direction (5 Mins)", 20},
    {"Wind gust direction (10 Mins)", 21},
    {"Wind gust direction (15 Mins)", 22},
    {"Solar Radiation", 23},
    {"UV Index", 24},
    {"Aux. Temp 1", 25},
    {"Aux. Temp 2", 26},
    {"Aux. Temp 3", 27},
    {"Aux. Temp 4", 28},
    {"Aux. Temp 5", 29},
    {"Aux. Temp 6", 30},
    {"Aux. Temp 7", 31},
    {"Aux. Humidity 1", 33},
    {"Aux. Humidity 2", 34},
    {"Aux. Humidity 3", 35},
    {"Aux. Humidity 4", 36},
    {"Aux. Humidity 5", 37},
    {"Aux. Humidity 6", 38},
    {"Aux. Humidity 7", 39},
    {"Soil Moisture 1", 45},
    {"Soil Moisture 2", 46},
    {"Soil Moisture 3", 47},
    {"Soil Moisture 4", 48},
    {"Leaf Wetness 1", 41},
    {"Leaf Wetness 2", 42},
    {"Leaf Wetness 3", 43},
    {"Leaf Wetness 4", 44},
    {"Soil Temperature 1", 53},
    {"Soil Temperature 2", 54},
    {"Soil Temperature 3", 55},
    {"Soil Temperature 4", 56},
    {"Leaf Temperature 1", 49},
    {"Leaf Temperature 2", 50},
    {"Leaf Temperature 3", 51},
    {"Leaf Temperature 4", 52},
    {"Monthly Rain", 57},
    {"Annual Rain", 58},
    {"Daily E.T.", 59},
    {"Monthly E.T.", 60},
    {"Annual E.T.", 61},
    {"Comms Count", 1000},
    {"Comms Errors (Timeout)", 1001},
    {"Comms Errors (Error Check Fail)", 1002},
    {"Sensor Errors", 1003},
};

} // namespace

int channelType(int index)
{
    // Gives -1 outside the table, a value no entry uses as its type.
    if (index < 0 || index >= kNumberOfChannels)
        return -1;
    return kTable[index].type;
}

// Returns the untranslated key, so callers translate it themselves. The null string for a bad
// index lets getChannelName recognise it.
QString defaultNameKey(int index)
{
    if (index < 0 || index >= kNumberOfChannels)
        return QString();
    return QString::fromLatin1(kTable[index].name);
}

} // namespace WLLChannelTable
