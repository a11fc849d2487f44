// The year-over-year report: a year-by-month table for each quantity and
// statistic the station can show, one after the other. Its temperature
// average and rain total tables leave the monthly norms of the annual
// climate report behind.
#include "stats/StatsManager.h"

#include "platform/Settings.h"
#include "stats/StatsLists.h"
#include "weather/Units.h"

#include <cmath>

// Writes the whole report under the manager's lock, because the flags set here and the unit
// strings read below are fields of the manager. The settings and station abilities are read once
// at the top and decide which sections appear.
void StatsManager::doYearOverYearStatsString(StatsReportText& out, bool forNOAA)
{
    QMutexLocker locker(&lock());
    doing_NOAA = forNOAA;
    done_first_year_offset = false;
    out.setBodyFont(reportFont());

    const bool solar = host().channelExists(kSolarChannelType);
    // A station of this code loses the two radiation tables, but the sunshine hours further down
    // depend on the channel alone.
    const bool solarShown = solar && host().stationTypeCode() != kStationWithoutSolarCode;
    const bool uv = host().channelExists(kUVChannelType);
    const bool degreeDays = Settings::degreeDaysShowOnStatsCB.get();
    const bool snow = m_context.snow && m_context.snow->areThereAnySnowEdits();
    // The threshold as the rain-day count reads it (1 mm when unset).
    bool numeric = false;
    double rainDay = Settings::rainDayValue.get().trimmed().toDouble(&numeric);
    if (!numeric || !std::isfinite(rainDay))
        rainDay = 1.0;
    // With inches chosen, the threshold in millimetres is converted for display: the default of 1
    // mm becomes 0.039 and is printed as 0.04. The value is used for the Rain Days heading alone.
    if (Settings::precipitationUnitsMenu.get() != 0)
        rainDay /= 25.4;

    // Writes one heading and its table, or nothing at all when shown is false. In the calls below,
    // type 1 goes with maximum tables, 2 with minimum, 3 with average, and 4 with totals and day
    // counts.
    auto section = [&](bool shown, const QString& heading, const QVariantList& args, int item, int type,
                       int dayType = 0) {
        if (!shown)
            return;
        out.appendFormat(heading, args);
        // The table is made as finished text, so it has to be told the number style of the target
        // it will be appended to.
        out.append(getRecordsString(0, item, type, dayType, out.numbers()));
    };
    const QString& t = temp_units_string;
    section(true, QStringLiteral("\n\nTemperature(%@) (Maximum)\n"), {t}, 1, 1);
    section(true, QStringLiteral("\n\nTemperature(%@) (Minimum)\n"), {t}, 1, 2);
    section(true, QStringLiteral("\n\nTemperature(%@) (Average)\n"), {t}, 1, 3);
    section(degreeDays, QStringLiteral("\n\nHeating Degree Days\n"), {}, 400, 4);
    section(degreeDays, QStringLiteral("\n\nCooling Degree Days\n"), {}, 401, 4);
    section(true, QStringLiteral("\n\nFrost Days\n"), {}, 71, 4);
    section(true, QStringLiteral("\n\nWindchill(%@) (Maximum)\n"), {t}, 3, 1);
    section(true, QStringLiteral("\n\nWindchill(%@) (Minimum)\n"), {t}, 3, 2);
    section(true, QStringLiteral("\n\nWindchill(%@) (Average)\n"), {t}, 3, 3);
    section(true, QStringLiteral("\n\nHeat Index(%@) (Maximum)\n"), {t}, 15, 1);
    section(true, QStringLiteral("\n\nHeat Index(%@) (Average)\n"), {t}, 15, 3);
    section(true, QStringLiteral("\n\nWind Speed(%@) (Maximum)\n"), {wind_units_string}, 12, 1);
    section(true, QStringLiteral("\n\nWind Speed(%@) (Average)\n"), {wind_units_string}, 5, 3);
    section(true, QStringLiteral("\n\nWind Direction (Degrees) (Average)\n"), {}, 6, 3);
    section(true, QStringLiteral("\n\nWind Run(%@)\n"), {windrun_units_string}, 13, 4);
    section(true, QStringLiteral("\n\nPressure(%@) (Maximum)\n"), {pressure_units_string}, 4, 1);
    section(true, QStringLiteral("\n\nPressure(%@) (Minimum)\n"), {pressure_units_string}, 4, 2);
    section(true, QStringLiteral("\n\nPressure(%@) (Average)\n"), {pressure_units_string}, 4, 3);
    section(true, QStringLiteral("\n\nPrecipitation(%@) (Total)\n"), {precipitation_units_string}, 7, 4);
    section(true, QStringLiteral("\n\nRain Days (>%.2f%@)\n"), {rainDay, precipitation_units_string}, 70, 4);
    section(snow, QStringLiteral("\n\nSnow(%@) (Total)\n"), {precipitation_units_string}, 100, 4);
    section(snow, QStringLiteral("\n\nSnow Days\n"), {}, 101, 4);
    section(solarShown, QStringLiteral("\n\nSolar Radiation(W/m^2) (Maximum)\n"), {}, 17, 1);
    section(solarShown, QStringLiteral("\n\nSolar Radiation(W/m^2) (Average)\n"), {}, 17, 3);
    section(solar, QStringLiteral("\n\nSunshine hours (Total)\n"), {}, 50, 4);
    section(uv, QStringLiteral("\n\nU.V. Index (Maximum)\n"), {}, 18, 1);
    section(uv, QStringLiteral("\n\nU.V. Index (Average)\n"), {}, 18, 3);
    // The day types share item 110 and are told apart by the last argument, the index n. Without a
    // day type list, or with an empty one, no section is added.
    if (m_context.dayTypes)
        for (int n = 0; n < m_context.dayTypes->getNumberOfDayTypes(); ++n)
            section(true, QStringLiteral("\n\n%@\n"), {m_context.dayTypes->getDayTypeString(n)}, 110, 4, n);
    out.flush();
}
