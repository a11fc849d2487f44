#include "prefs/PrefsRow.h"

#include <QStringList>

QStringList PrefsRow::controls() const
{
    if (!control)
        return {};
    return QString::fromLatin1(control).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QStringList PrefsRow::keys() const
{
    const QString k = QString::fromLatin1(key);
    if (form == PrefsForm::Colour)
        return {k + QLatin1String("Red"), k + QLatin1String("Green"), k + QLatin1String("Blue")};
    return {k};
}

const std::vector<PrefsRow>& prefsTable()
{
    using F = PrefsForm;
    static const std::vector<PrefsRow> table = {
        // Sampling (the time base reads these at every tick).
        {"AdaptiveSampleTimeCB", "AdaptiveSampleTimeCB", F::State, "sampling"},
        // A stored period no item carries is kept until the pop-up itself is used.
        {"SampleTime", "SampleTime", F::Tag, "sampling", nullptr, PrefsRow::OnlyFromSender},

        // The station's name ...
        {"Location1search", "locationText", F::Value, "location"},
        {"Location1InUse", nullptr, F::Literal, "location", "YES"},
        {"Location1", "locationText", F::Text, "location", nullptr, PrefsRow::NotShown},
        // ... and its position, written with the name or on its own.
        {"locationSet", nullptr, F::Literal, "position", "1"},
        {"locLatitude", "latDegrees,latMinutes,latMinutesH,latNorthSouth", F::Coordinate, "position"},
        {"locLongitude", "longDegrees,longMinutes,longMinutesH,longEastWest", F::Coordinate, "position"},
        {"locElevation", "elevation", F::Value, "position"},
    };
    return table;
}
