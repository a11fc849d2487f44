// The key strings of web pages (a short summary of the newest sample with the
// stored changes), the change text, the barometric trend and the wind
// direction in degrees.
#include "store/SkyloomDataManager.h"

#include "weather/UnitsLabels.h"
#include "platform/DateFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "weather/DataSelector.h"

#include <fmt/format.h>

#include <QLocale>

#include <cmath>

namespace {

// A number as "%.<decimals>f" with the user's decimal separator, no grouping.
// A value that rounds to zero has no sign: a change of -0.2 is "0", not "-0".
QString localNumber(double v, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(v, 'f', decimals);
    // The magnitude is formatted again and compared with zero as text, so the test rounds exactly
    // as the output does: with one decimal -0.04 becomes "0.0", while -0.06 stays "-0.1".
    if (v < 0 && locale.toString(-v, 'f', decimals) == locale.toString(0.0, 'f', decimals))
        text = locale.toString(0.0, 'f', decimals);
    return text;
}

// A number as "%03.0f" with the user's digits.
QString localThreeDigits(double v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(v, 'f', 0);
    // Padding uses the locale's own zero digit, so 7 gives "007" in whatever digits the user
    // reads. A negative number is left as it is, since a zero would land before its sign.
    if (v >= 0)
        while (text.size() < 3)
            text.prepend(locale.zeroDigit());
    return text;
}

QString calibrating() { return Strings::get(QStringLiteral("(Cal)")); }

QString notAvailable() { return Strings::get(QStringLiteral("N/A")); }

} // namespace

// Formats the change as passed, without converting it, so the caller supplies it in the units
// shown. A scrolled display gets a single blank instead of a change.
QString SkyloomDataManager::fill_delta_str(double change, int selector, bool scrolled)
{
    if (scrolled)
        return QStringLiteral(" ");
    // generateWebKeyData replaces an absent change with kNoValue, and this bound turns that into
    // the "(Cal)" text instead of printing a huge number.
    if (change > 1000000)
        return calibrating();
    int decimals = 1;
    // Humidity and temperature changes keep the default of one decimal. A pressure change of 0.034
    // reads "(0.03)" for menu value 1 and "(0.0)" otherwise; a rise carries no plus sign.
    if (selector == kSelPressure)
        decimals = Settings::pressureUnitsMenu.get() == 1 ? 2 : 1;
    else if (selector == kSelWindspeed || selector == kSelWindGust || selector == kSelAverageWindspeed)
        decimals = 0;
    return QLatin1Char('(') + localNumber(change, decimals) + QLatin1Char(')');
}

// Builds all the texts in a local array first and copies them to the shared strings at the end, so
// the lookups and formatting run without m_keyStringsLock held.
void SkyloomDataManager::generateWebKeyData(const WeatherSample& now)
{
    // A location that is not in use keeps the strings it already had; they are not cleared.
    if (!Settings::LocationNInUse.get(m_location + 1))
        return;
    const QString temperatureUnits = UnitsLabels::getUnitsString(kSelTemperature);
    const QString dewpointUnits = UnitsLabels::getUnitsString(kSelDewpoint);
    const QString humidityUnits = UnitsLabels::getUnitsString(kSelHumidity);
    const QString windUnits = UnitsLabels::getUnitsString(kSelWindspeed);
    const QString pressureUnits = UnitsLabels::getUnitsString(kSelPressure);
    const QString rainUnits = UnitsLabels::getUnitsString(kSelRainRate);

    // The values are the newest sample's (the present), the changes the
    // store's from them; a quantity the sample lacks is "N/A", a change
    // without a stored reading an hour ago "(Cal)".
    const QString missing = notAvailable();
    auto hourChange = [&](const WeatherSample::Value& value, int key, int selector) {
        return changeOverPeriod(key, value, ChangePeriod::OneHour, selector).value_or(kNoValue);
    };
    // value, units and the change over the last hour
    auto reading = [&](const WeatherSample::Value& value, int key, int decimals, const char* gap,
                       const QString& units, int selector) {
        // This test has to come first, because the line below dereferences the optional.
        if (!value)
            return missing;
        return localNumber(convert(*value, selector), decimals) + QLatin1String(gap) + units + QLatin1Char(' ') +
               fill_delta_str(hourChange(value, key, selector), selector, false);
    };
    // The index here is the position that getDataAsString takes, so a text must keep its number;
    // the order of filling is free.
    QString texts[11];
    texts[0] = reading(now.temperature_C, SampleKey::Temperature, 1, "", temperatureUnits, kSelTemperature);
    texts[1] = reading(now.dewpoint_C, SampleKey::Dewpoint, 1, "", dewpointUnits, kSelDewpoint);
    texts[8] = reading(now.windchill_C, SampleKey::Windchill, 1, "", temperatureUnits, kSelWindchill);
    texts[9] = reading(now.rh, SampleKey::RH, 0, "", humidityUnits, kSelHumidity);
    texts[2] = reading(now.averageWindspeed_kmh, SampleKey::Windspeed, 0, " ", windUnits, kSelWindspeed);
    texts[10] = reading(now.highestWind_kmh, SampleKey::Windgust, 0, " ", windUnits, kSelWindGust);
    const qint64 pressureMenu = Settings::pressureUnitsMenu.get();
    texts[4] = reading(now.pressure_mB, SampleKey::Pressure, (pressureMenu == 0 || pressureMenu == 2) ? 1 : 2, " ",
                       pressureUnits, kSelPressure);

    // Direction has no hourly change. In degrees, 45 reads "045 Degrees"; any other units code
    // selects a compass text.
    const int directionUnits = get_units(kSelWindDirection);
    if (!now.averageWinddirection_degrees)
        texts[3] = missing;
    else if (directionUnits != UnitsCode::kDegrees)
        texts[3] = getDirectionAsCompassFullyExpanded(*now.averageWinddirection_degrees, directionUnits);
    else
        texts[3] = localThreeDigits(*now.averageWinddirection_degrees) + QStringLiteral(" Degrees");

    const int rainDecimals = Settings::precipitationUnitsMenu.get() == 0 ? 1 : 2;
    const double rainChange = hourChange(now.rainRate_mmh, SampleKey::Precipitation, kSelRainRate);
    // Rain does not go through the reading lambda: "/h" stands between units and change, and the
    // change needs the same decimals as the rate, where fill_delta_str would give it one.
    texts[5] = !now.rainRate_mmh
        ? missing
        : localNumber(convert(*now.rainRate_mmh, kSelRainRate), rainDecimals) + QLatin1Char(' ') + rainUnits +
            QStringLiteral("/h ") +
            (rainChange >= 1000000 ? calibrating()
                                   : QLatin1Char('(') + localNumber(rainChange, rainDecimals) + QLatin1Char(')'));

    const QString conditions = m_values->currentConditions();
    texts[6] = conditions.isEmpty() ? missing : conditions;

    texts[7] = DateFormat::format(get_date_of_last_sample(), Settings::timeUnitsMenu.get() == 1
                                                                 ? QStringLiteral("d MMM yyyy HH:mm")
                                                                 : QStringLiteral("d MMM yyyy h:mm a"));

    // The lock covers the whole copy, so a reader never meets a half-written string. Two separate
    // getDataAsString calls can still fall on either side of an update.
    QMutexLocker locker(&m_keyStringsLock);
    for (int i = 0; i < 11; ++i)
        m_keyStrings[i] = texts[i];
}

QString SkyloomDataManager::getDataAsString(int position) const
{
    if (position < 0 || position >= 16)
        return QString();
    // The returned copy is made before the lock is released.
    QMutexLocker locker(&m_keyStringsLock);
    return m_keyStrings[position];
}

int SkyloomDataManager::getBarometericTrendNumeric()
{
    const double x = m_values->pressureDelta3Unconverted();
    // NaN fails every comparison below, so without this test a missing change would come out as 2,
    // a rapid rise.
    if (std::isnan(x))
        return 0;
    // The limits belong to the lower step: -2 is a rapid fall, -0.7 a slow fall, 0.7 still steady
    // and 2 still a slow rise.
    if (x <= -2)
        return -2;
    if (x <= -0.7)
        return -1;
    if (x <= 0.7)
        return 0;
    if (x <= 2)
        return 1;
    return 2;
}

QString SkyloomDataManager::getBarometericTrendString()
{
    // Without a pressure at both ends of the three hours there is no trend,
    // not a steady barometer.
    if (std::isnan(m_values->pressureDelta3Unconverted()))
        return notAvailable();
    static const char* const keys[] = {"Falling Rapidly", "Falling Slowly", "Steady", "Rising Slowly",
                                       "Rising Rapidly"};
    // Adding 2 maps the trend -2 to 2 onto the indexes 0 to 4, so the order of the keys must
    // follow the numeric trend.
    return Strings::get(QString::fromLatin1(keys[getBarometericTrendNumeric() + 2]));
}

QString SkyloomDataManager::getCurrentWindDirectionAsStringInDegrees(const WeatherSample& now)
{
    if (!now.averageWinddirection_degrees)
        return notAvailable();
    // Unlike localThreeDigits this ignores the user's locale and writes plain ASCII digits: 7.4
    // gives "007", and 359.6 rounds to "360".
    return QString::fromStdString(fmt::format("{:03.0f}", *now.averageWinddirection_degrees));
}
