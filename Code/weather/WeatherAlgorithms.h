#pragma once
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QTimeZone>

// Weather formulas and the sun model.
//
// The formulas are pure functions of their arguments (static members, callable
// from any thread, also through the shared instance). Units are fixed per
// formula: temperatures in °C except the heat index and cloud base (°F and
// feet), wind speed in km/h, relative humidity in percent, vapour pressure in
// hPa, solar radiation in W/m², rain rate in mm/h, directions in degrees.
//
// A humidity that is not a number is taken as 0 %, and a humidity of 0 % (or
// below) gives the limits of the formulas instead of a logarithm of zero, so
// that a missing humidity never turns a result into NaN.
//
// The sun model keeps the latest sunrise and sunset results; they are written
// by calcSunSetRiseTimes (main thread) and read from any thread.
class WeatherAlgorithms
{
public:
    static WeatherAlgorithms& sharedInstance();

    // Looks up a user-visible text by its key (the key itself when the string
    // table has no entry). Identity until the program installs its string table.
    using TextLookup = QString (*)(const QString& key);
    static void setTextLookup(TextLookup lookup);
    static QString text(const QString& key);

    // --- formulas -------------------------------------------------------
    static double calcWindChillInC(double temperatureC, double windKmh);
    static double calculateVapourPressure(double temperatureC, double humidity);
    static double calcApparentTemperatureAus(double temperatureC, double windKmh, double humidity);
    static double calcApparentTemperatureUS(double temperatureC, double windKmh, double humidity);
    static double calcHumidex(double temperatureC, double windKmh, double humidity);
    static double calcRHInC(double temperatureC, double dewpointC);
    // Note the order: humidity first.
    static double calcDewpointInC(double humidity, double temperatureC);
    static double calcHeatIndex(double temperatureF, double humidity);
    static double calcCloudBase(double temperatureF, double dewpointF);
    // The same two from Celsius: the heat index in °C and the cloud base in
    // feet. Every room that needs them calls these.
    static double calcHeatIndexInC(double temperatureC, double humidity);
    static double calcCloudBaseFromC(double temperatureC, double dewpointC);
    static double GetAngularDiff(double from, double wanted);
    static int GetQuad(int degrees);
    static bool isBrightSunshine(double solar, double humidity);
    // The string-table key of the conditions text (no allocation); nullptr,
    // and an empty text, when neither clouds (temperature and humidity), sun
    // nor rain can be told. A missing value is NaN.
    static const char* currentConditionsKey(double rainRate, double humidity, double temperatureC, double solar);
    static QString getCurrentConditionsString(double rainRate, double humidity, double temperatureC, double solar);

    // --- astronomy (NOAA solar calculator functions; degrees unless noted) ---
    static double degToRad(double deg);
    static double radToDeg(double rad);
    static double calcJD(int year, int month, int day);
    static double calcTimeJulianCent(double jd);
    static double calcJDFromJulianCent(double t);
    static double calcGeomMeanLongSun(double t);
    static double calcGeomMeanAnomalySun(double t);
    static double calcEccentricityEarthOrbit(double t);
    static double calcSunEqOfCenter(double t);
    static double calcSunTrueLong(double t);
    static double calcSunTrueAnomaly(double t);
    static double calcSunRadVector(double t);
    static double calcSunApparentLong(double t);
    static double calcMeanObliquityOfEcliptic(double t);
    static double calcObliquityCorrection(double t);
    static double calcSunDeclination(double t);
    static double calcEquationOfTime(double t);             // minutes
    static double calcHourAngleSunrise(double lat, double solarDec);  // radians; NaN when the sun does not cross
    static double calcHourAngleSunset(double lat, double solarDec);
    // Minutes after 0 h UT of the Julian day `jd`; longitude positive WEST.
    // NaN when the sun neither rises nor sets that day.
    static double calcSunriseUTC(double jd, double latitude, double longitudeWest);
    static double calcSunsetUTC(double jd, double latitude, double longitudeWest);
    // Clear-sky radiation (Ryan-Stolzenbach), W/m².
    static double RyanStolzSolar(double elevationDeg, double radiusVector, double transmittance, double siteElevationM);

    // Sun position at a local clock moment: latitude/longitude in degrees
    // (north and east positive), time zone in hours east of GMT, daylight
    // saving flag 0/1 (subtracted from the hour). Writes azimuth (degrees from
    // north), Earth-Sun distance (AU) and refracted elevation (degrees).
    static void solarPosition(double lat, double lon, int year, int month, int day, int hour, int min, int secs,
                              double timezone, int dls, double* az, double* earthRadVec, double* elev);

    // --- sun model --------------------------------------------------------
    enum class SunCrossing { Normal, PolarDay, PolarNight };

    struct SunTimesResult
    {
        QString sunriseUTC, sunsetUTC, sunriseLocal, sunsetLocal;
        QDateTime sunriseTimeLocal, sunsetTimeLocal;
        QString sunriseUTC1, sunsetUTC1, sunriseLocal1, sunsetLocal1;
        qint64 daylight_seconds1 = 0;
        SunCrossing today = SunCrossing::Normal;
        SunCrossing tomorrow = SunCrossing::Normal;
        bool computed = false;
    };

    // Recomputes every stored result for now (Clock), the system time zone
    // and the location and clock settings (locLatitude, locLongitude,
    // timeUnitsMenu).
    void calcSunSetRiseTimes();
    // The same for an explicit moment, zone and location; `twentyFourHour`
    // selects "HH:mm" local texts, else "h:mm a" in `language`'s locale.
    void calcSunSetRiseTimesAt(const QDateTime& now, const QTimeZone& zone, double latitude, double longitudeEast,
                               bool twentyFourHour, const QString& language);
    static SunTimesResult computeSunTimes(const QDateTime& now, const QTimeZone& zone, double latitude,
                                          double longitudeEast, bool twentyFourHour, const QString& language);

    QString getSunRiseUTCString() const;
    QString getSunSetUTCString() const;
    QString getSunRiseLocalString() const;
    QString getSunSetLocalString() const;
    QString getSunRiseUTCString1() const;
    QString getSunSetUTCString1() const;
    QString getSunRiseLocalString1() const;
    QString getSunSetLocalString1() const;
    QDateTime sunRiseLocal() const;
    QDateTime sunSetLocal() const;
    QString getDaylightHoursString() const;
    QString getDaylightHoursString1() const;
    SunTimesResult results() const;

    // Local sunrise and sunset of the date of `moment` in whole minutes after
    // local midnight (wall clock). Returns how the sun behaves that day; on a
    // polar day the outputs are 0 and 1440, on a polar night 1440 and 1440.
    SunCrossing calcSunSetRiseTimesForDate(const QDateTime& moment, int* rise_minutes, int* set_minutes) const;
    static SunCrossing sunRiseSetMinutes(const QDateTime& moment, const QTimeZone& zone, double latitude,
                                         double longitudeEast, int* rise_minutes, int* set_minutes);

    // Clear-sky solar radiation now at the station (W/m²).
    double getPotentialSolarRad() const;
    static double potentialSolarRadAt(const QDateTime& moment, const QTimeZone& zone, double latitude,
                                      double longitudeEast);

    // "%i:%.2d" of whole hours and minutes of a day length.
    static QString formatDayLength(qint64 seconds);

private:
    WeatherAlgorithms() = default;

    mutable QMutex m_lock;
    SunTimesResult m_results;
};
