#pragma once
// The values a rule's texts are filled from and, in the tester, the values a
// rule is evaluated against. Numbers are in the user's units; a value that is
// invalid or unknown (a station outage, a gap in the store) is NaN, which
// makes every condition on it false and its text token read "N/A".
#include <QString>

#include <limits>

struct RuleTestValues
{
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    double currentTemperature = kUnknown, currentDewpoint = kUnknown, currentPressure = kUnknown,
           currentWindspeed = kUnknown;
    double currentWinddirection = kUnknown;
    double currentHeatIndex = kUnknown, currentInternalTemperature = kUnknown;
    double currentInternalHumidity = kUnknown, currentHumidity = kUnknown;
    double currentRainRate = kUnknown, currentDailyRain = kUnknown;
    double currentSolar = kUnknown, currentUV = kUnknown;
    double deltaTemperature = kUnknown, deltaDewpoint = kUnknown, deltaPressure = kUnknown,
           deltaWindspeed = kUnknown, deltaInternalTemperature = kUnknown, deltaInternalHumidity = kUnknown,
           deltaHeatIndex = kUnknown, deltaHumidity = kUnknown;
    double deltaRainRate = kUnknown, deltaSolar = kUnknown, deltaUV = kUnknown;
    double currentVar1 = kUnknown, currentVar2 = kUnknown, currentVar3 = kUnknown;
    double deltaVar1 = kUnknown, deltaVar2 = kUnknown, deltaVar3 = kUnknown;
    QString currentConditionsStr;
};
