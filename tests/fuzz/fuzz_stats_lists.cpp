// The statistics lists (rain edits, snow, day types) as read from the files
// the user's data folder holds, and every query the statistics make of them.
#include "platform/PropertyList.h"
#include "stats/StatsLists.h"
#include "station/ChannelInterface.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>

// The day-type list asks the channel interface for a statistics type only
// through its lookup, which this target never installs.
int ChannelInterface::convertFromChannelTypeToStatsType(ChannelType) { return -1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool zone = [] { return qputenv("TZ", "Europe/London"); }();
    (void)zone;
    const QVariant content =
        PropertyList::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QDateTime from = QDateTime::fromSecsSinceEpoch(0);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(4102444800);

    RainEditList rain;
    if (rain.useContent(content)) {
        rain.updateRainWithEdits(0, from, to);
        rain.hasEditForDay(to);
    }
    SnowEditList snow;
    if (snow.useContent(content)) {
        snow.updateSnowWithEdits(0, from, to);
        snow.getEarliestSnowDate();
        snow.hasEntryForDay(from);
    }
    DayTypeList days;
    if (days.useContent(content)) {
        for (int n = 0; n < days.getNumberOfDayTypes(); ++n) {
            days.getStatsType(n);
            days.getOperation(n);
            days.getValue(n);
            days.getDayTypeString(n);
        }
    }
    return 0;
}
