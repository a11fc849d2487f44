#pragma once
// What the canvas of a custom text window asks of the rest of the program:
// the station's channels and their value texts, the time texts, the
// barometric trend, the current conditions and statistics query answers.
// The controller fills it from the application plug-in host; tests give
// their own. A missing hook answers as the host does without a station.
#include <QString>

#include <functional>

struct CustomTextWindowSources
{
    std::function<int()> channelCount;
    std::function<int(int channel)> channelType;               // the ChannelType code
    std::function<QString(int channel)> channelName;           // the channel's display name
    std::function<int(int type)> firstChannelOfType;           // -1 when none
    std::function<QString(int channel, bool withUnits)> channelValueText;
    std::function<QString()> currentTime;
    std::function<QString()> currentDate;
    std::function<QString()> barometricTrend;
    std::function<QString()> currentConditions;
    // The answer to one "STAT$...$" tag; a null text when there is none.
    std::function<QString(const QString& tag)> processStatStringQuery;
};
