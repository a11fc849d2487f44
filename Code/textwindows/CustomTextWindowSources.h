#pragma once
// What the canvas of a custom text window asks of the rest of the program:
// the station's channels and their value texts, the time texts, the
// barometric trend, the current conditions and statistics query answers.
// The controller answers from the application plug-in host; tests give
// their own. Each method's own body answers as the host does without a
// station (no channels, null texts).
#include <QString>

class CustomTextWindowSources
{
public:
    virtual ~CustomTextWindowSources() = default;
    virtual int channelCount() const { return 0; }
    virtual int channelType(int /*channel*/) const { return 0; }   // the ChannelType code
    virtual QString channelName(int /*channel*/) const { return {}; }  // the channel's display name
    virtual int firstChannelOfType(int /*type*/) const { return -1; }  // -1 when none
    virtual QString channelValueText(int /*channel*/, bool /*withUnits*/) const { return {}; }
    virtual QString currentTime() const { return {}; }
    virtual QString currentDate() const { return {}; }
    virtual QString barometricTrend() const { return {}; }
    virtual QString currentConditions() const { return {}; }
    // The answer to one "STAT$...$" tag; a null text when there is none.
    virtual QString processStatStringQuery(const QString& /*tag*/) const { return {}; }
};
