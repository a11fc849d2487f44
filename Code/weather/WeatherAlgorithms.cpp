/*
 * Computes derived weather values (wind chill, apparent temperatures, dew point, cloud base,
 * condition phrases) and the sun's position, rise, set and clear-sky radiation. In the astronomy,
 * calcJD turns a date into a day number, calcTimeJulianCent turns that into centuries, and the
 * calcSun functions work from those centuries up to the declination and equation of time that
 * sunEventUTC and solarPosition need. computeSunTimes builds a whole result without touching the
 * object. calcSunSetRiseTimesAt stores it under m_lock, and the text getters read that stored
 * copy, so they show the last calculation until it is run again.
 */
#include "weather/WeatherAlgorithms.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Settings.h"
#include "weather/PackedCoordinate.h"

#include <QLocale>
#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Null means that text() returns its key unchanged. Set with release and read with acquire, so any
// thread may look up texts.
std::atomic<WeatherAlgorithms::TextLookup> g_textLookup{nullptr};

constexpr double kPi = 3.141592653589793;

// A humidity that is not a number counts as 0 %.
inline double usableHumidity(double rh) { return std::isnan(rh) ? 0.0 : rh; }

// Whole degrees toward zero; values that do not fit an int (or are not
// numbers) give -1, which is quadrant 0 like every other value out of range.
inline int wholeDegrees(double d)
{
    // Written as a negated test so that NaN fails it too. The limits keep the conversion below
    // defined, since a double that does not fit an int has no defined result.
    if (!(d > -1.0e6 && d < 1.0e6))
        return -1;
    return int(std::trunc(d));
}

// Saturation vapour pressure of the relative-humidity and dew-point formulas.
inline double es(double x) { return 6.11 * std::pow(10.0, 7.5 * x / (237.7 + x)); }

// A printf format taken from the string table is used only when its
// placeholders are the two integers of the built-in one.
QString formatTwoIntegers(const QString& key, int a, int b)
{
    static const QRegularExpression placeholder(QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?([a-zA-Z@])"));
    QString format = WeatherAlgorithms::text(key);
    // A doubled percent sign prints one percent and takes no argument, so it must not be counted
    // as a placeholder.
    QString withoutPercents = format;
    withoutPercents.remove(QStringLiteral("%%"));
    int count = 0;
    bool ok = true;
    for (auto it = placeholder.globalMatch(withoutPercents); it.hasNext();) {
        const QString conv = it.next().captured(1);
        ok = ok && (conv == QLatin1String("i") || conv == QLatin1String("d"));
        ++count;
    }
    // A wrong number or type of placeholders would make asprintf misread its arguments. The key is
    // itself a valid format, so it serves as the fallback: "%i:%.2d" with 7 and 5 gives "7:05".
    if (!ok || count != 2)
        format = key;
    return QString::asprintf(format.toUtf8().constData(), a, b);
}

// Seconds after 0 h UT of the date; NaN minutes (no crossing) give false.
inline bool secondsFromMinutes(double minutes, qint64* seconds)
{
    const double s = minutes * 60.0;
    // The size limit keeps the cast to qint64 in range. On failure the target is left as it was.
    if (!std::isfinite(s) || std::fabs(s) > 1.0e9)
        return false;
    *seconds = qint64(std::trunc(s));
    return true;
}

// Whether the sun stays up or down all day at `latitude` on Julian day `jd`.
WeatherAlgorithms::SunCrossing polarKind(double jd, double latitude)
{
    // jd is 0 h UT, so half a day more takes the sun's declination at noon.
    const double t = WeatherAlgorithms::calcTimeJulianCent(jd + 0.5);
    const double dec = WeatherAlgorithms::degToRad(WeatherAlgorithms::calcSunDeclination(t));
    const double lat = WeatherAlgorithms::degToRad(latitude);
    const double arg = std::cos(WeatherAlgorithms::degToRad(90.833)) / (std::cos(lat) * std::cos(dec))
        - std::tan(lat) * std::tan(dec);
    // This is the cosine of the hour angle from calcHourAngleSunrise, which has no solution
    // outside -1 to 1. Below -1 the sun stays above the horizon, above 1 it stays below, so with
    // no crossing found the sign tells the two apart.
    return arg < 0 ? WeatherAlgorithms::SunCrossing::PolarDay : WeatherAlgorithms::SunCrossing::PolarNight;
}

// The seconds have meaning only when the crossing is Normal. They may be negative or exceed 86400,
// because the rise or set of a local date can fall on the neighbouring UT day.
struct DaySun
{
    WeatherAlgorithms::SunCrossing crossing = WeatherAlgorithms::SunCrossing::Normal;
    qint64 rise = 0; // seconds after 0 h UT of the date
    qint64 set = 0;
};

DaySun sunOfDate(const QDate& date, double latitude, double longitudeEast)
{
    DaySun d;
    const double jd = WeatherAlgorithms::calcJD(date.year(), date.month(), date.day());
    // The rise and set functions count longitude positive to the west, the callers here positive
    // to the east, hence the minus sign.
    const double rise = WeatherAlgorithms::calcSunriseUTC(jd, latitude, -longitudeEast);
    const double set = WeatherAlgorithms::calcSunsetUTC(jd, latitude, -longitudeEast);
    if (!secondsFromMinutes(rise, &d.rise) || !secondsFromMinutes(set, &d.set))
        d.crossing = polarKind(jd, latitude);
    return d;
}

// "h:mm" of seconds after 0 h UT, brought into one day.
QString utcClockText(qint64 s)
{
    // At 150 degrees east a sunrise can come out as -14400 seconds, which becomes 72000 and prints
    // as 20:00.
    if (s < 0)
        s += 86400;
    int h = int(s / 3600);
    const int m = int((s % 3600) / 60);
    if (h >= 24)
        h -= 24;
    return formatTwoIntegers(QStringLiteral("%i:%.2d"), h, m);
}

// The local moment of `s` seconds after 0 h UT of `date`, with the seconds
// dropped (the wall clock and offset of that very instant, so a
// daylight-saving change earlier in the day is taken into account).
QDateTime localMoment(const QDate& date, qint64 s, const QTimeZone& zone)
{
    // Adding to the instant of 0 h UT lets negative seconds, or more than a day of them, land on
    // the right neighbouring date.
    const qint64 instant = QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() + s;
    QDateTime local = QDateTime::fromSecsSinceEpoch(instant, zone);
    // 06:12:45 becomes 06:12:00, so the moment agrees with the minutes shown.
    return QDateTime::fromSecsSinceEpoch(instant - local.time().second(), zone);
}

QString localClockText(const QDateTime& moment, bool twentyFourHour, const QString& language)
{
    if (!moment.isValid())
        return QString();
    // The C locale keeps the digits and the colon independent of the language, which matters only
    // for the AM and PM texts below.
    if (twentyFourHour)
        return QLocale::c().toString(moment.time(), QStringLiteral("HH:mm"));
    return QLocale(language).toString(moment.time(), QStringLiteral("h:mm AP"));
}

// The settings keep each coordinate packed into one integer. This gives decimal degrees, with east
// positive for the longitude.
double stationCoordinate(const SettingKey& packed)
{
    return PackedCoordinate(packed.as<qint64>()).decimalDegrees();
}
double stationLatitude() { return stationCoordinate(Settings::locLatitude); }
double stationLongitude() { return stationCoordinate(Settings::locLongitude); }

} // namespace

WeatherAlgorithms& WeatherAlgorithms::sharedInstance()
{
    static WeatherAlgorithms* instance = new WeatherAlgorithms; // lives for the whole process
    return *instance;
}

void WeatherAlgorithms::setTextLookup(TextLookup lookup) { g_textLookup.store(lookup, std::memory_order_release); }

QString WeatherAlgorithms::text(const QString& key)
{
    if (auto lookup = g_textLookup.load(std::memory_order_acquire))
        return lookup(key);
    return key;
}

// ---------------------------------------------------------------------------
// Formulas

double WeatherAlgorithms::calcWindChillInC(double t, double v)
{
    if (!(v >= 0.0))
        return t; // a negative (or unknown) wind speed has no power 0.16
    const double v16 = std::pow(v, 0.16);
    const double w = 13.12 + 0.6215 * t - 11.37 * v16 + 0.3965 * t * v16;
    // Wind never makes the result warmer than the air: at 10 °C without wind the formula gives
    // about 19.3, so 10 is returned.
    return w < t ? w : t;
}

double WeatherAlgorithms::calculateVapourPressure(double t, double rh)
{
    // The humidity's share of the saturation pressure, in hPa: 20 °C and 50 % give about 11.7. The
    // apparent temperatures and the humidex build on it.
    return usableHumidity(rh) / 100.0 * 6.105 * std::exp(17.27 * t / (237.7 + t));
}

double WeatherAlgorithms::calcApparentTemperatureAus(double t, double windKmh, double rh)
{
    const double e = calculateVapourPressure(t, rh);
    // The formula takes metres per second: 36 km/h is 10 m/s.
    const double v = windKmh * 0.277777778;
    return t + 0.33 * e - 0.70 * v - 4.00;
}

double WeatherAlgorithms::calcApparentTemperatureUS(double t, double windKmh, double rh)
{
    const double e = calculateVapourPressure(t, rh);
    const double v = windKmh * 0.277777778;
    // This formula takes the vapour pressure in kPa, so the hPa value is multiplied by 0.1.
    return 1.04 * t + 2.0 * (0.1 * e) - 0.65 * v - 2.7;
}

double WeatherAlgorithms::calcHumidex(double t, double /*windKmh*/, double rh)
{
    const double e = calculateVapourPressure(t, rh);
    // A vapour pressure of 10 hPa is the neutral point; drier air gives a value below the
    // temperature. Wind plays no part.
    return t + 0.5555 * (e - 10.0);
}

double WeatherAlgorithms::calcRHInC(double t, double td)
{
    // Equal temperature and dew point give 100. A dew point above the temperature gives more, as
    // nothing limits the result.
    return es(td) / es(t) * 100.0;
}

double WeatherAlgorithms::calcDewpointInC(double rh, double t)
{
    rh = usableHumidity(rh);
    // Dry air: the formula tends to -237.7 as the humidity falls to 0.
    if (rh <= 0.0)
        return -237.7;
    const double e = rh * 6.11 * std::pow(10.0, 7.5 * t / (237.7 + t)) / 100.0;
    const double le = std::log(e);
    // Solves the saturation formula in es() for the temperature: 430.22 is 237.7 times ln 6.11,
    // and 19.08 is 7.5 times ln 10 plus ln 6.11. At 100 % humidity the result is therefore the
    // temperature itself, apart from rounding. A change to the constants in es() must be carried
    // over here.
    return (237.7 * le - 430.22) / (19.08 - le);
}

double WeatherAlgorithms::calcHeatIndex(double t, double rh)
{
    rh = usableHumidity(rh);
    if (rh < 3.0)
        rh = 3.0;
    // Takes °F. The polynomial is meant for hot weather only, so cooler air is returned unchanged.
    if (t < 80.0)
        return t;
    const double hi = -42.379 + 2.04901523 * t + 10.14333127 * rh - 0.22475541 * t * rh - 0.00683783 * t * t
        - 0.05481717 * rh * rh + 0.00122874 * t * t * rh + 0.00085282 * t * rh * rh
        - 0.00000199 * t * t * rh * rh;
    // Never below the air temperature: 90 °F at 70 % gives about 105.9.
    return hi >= t ? hi : t;
}

double WeatherAlgorithms::calcCloudBase(double t, double td)
{
    // Takes °F and gives feet, at 4.5 °F of spread per 1000 feet: 68 and 59 give 2000. A dew point
    // above the temperature counts as a base at the ground.
    const double b = (t - td) / 4.5 * 1000.0;
    return b < 0.0 ? 0.0 : b;
}

double WeatherAlgorithms::calcHeatIndexInC(double temperatureC, double humidity)
{
    return (calcHeatIndex(temperatureC * 9.0 / 5.0 + 32.0, humidity) - 32.0) * 0.5555555555555556;
}

double WeatherAlgorithms::calcCloudBaseFromC(double temperatureC, double dewpointC)
{
    return calcCloudBase(temperatureC * 9.0 / 5.0 + 32.0, dewpointC * 9.0 / 5.0 + 32.0);
}

int WeatherAlgorithms::GetQuad(int d)
{
    if (d >= 0 && d < 90)
        return 0;
    if (d >= 90 && d < 180)
        return 1;
    if (d >= 180 && d < 270)
        return 2;
    if (d >= 270 && d < 360)
        return 3;
    return 0;
}

// The signed turn from a to b, positive towards larger degrees. The quadrants show whether the way
// passes through north, where the plain difference would be a full circle off.
double WeatherAlgorithms::GetAngularDiff(double a, double b)
{
    const int qa = GetQuad(wholeDegrees(a));
    const int qb = GetQuad(wholeDegrees(b));
    if (qa == qb || std::abs(qa - qb) == 1)
        return b - a;
    // From 10 to 350 the difference of 340 becomes -20; the next test turns 350 to 10 from -340
    // into 20.
    if (qa == 0 && qb == 3)
        return b - a - 360.0;
    if (qa == 3 && qb == 0)
        return b - a + 360.0;
    // Opposite quadrants: the shorter way; exactly 180 comes out as -180.
    double c = b - a;
    if (c < 0.0)
        c += 360.0;
    // From 45 to 200 gives 155, while 45 to 250 is 205 the long way and gives -155.
    return c < 360.0 - c ? c : c - 360.0;
}

bool WeatherAlgorithms::isBrightSunshine(double solar, double rh)
{
    // The limit rises with humidity: 70 in dry air, 175 at 50 %, 280 at 100 %. An unknown solar
    // value gives false.
    return solar >= 70.0 + 210.0 * usableHumidity(rh) / 100.0;
}

const char* WeatherAlgorithms::currentConditionsKey(double rainRate, double rh, double t, double solar)
{
    // The clouds come from the cloud base, which needs both temperature and
    // humidity: without either there is no phrase of them (nullptr).
    const char* key = nullptr;
    if (std::isfinite(rh) && std::isfinite(t)) {
        const double b = calcCloudBaseFromC(t, calcDewpointInC(rh, t));
        // The limits are in feet: a dew point 6 °C below the temperature gives a base of 2400 and
        // so "Light Clouds".
        key = b > 4500   ? "Clear"
              : b > 4000 ? "Scattered Clouds"
              : b > 2000 ? "Light Clouds"
              : b > 1500 ? "Cloudy"
              : b > 600  ? "Overcast"
                         : "Heavy Clouds";
    }
    // From here on each test that holds replaces the key before it, so the order runs from weakest
    // to strongest: solar 150 with a rain rate of 3 ends as "Rain". An unknown value fails its
    // comparisons and leaves the key alone.
    if (solar > 120)
        key = "Sunny";
    if (rainRate > 0.1)
        key = "Light Rain";
    if (rainRate > 2)
        key = "Rain";
    if (rainRate > 6)
        key = "Heavy Rain";
    if (rainRate > 12)
        key = "Torrential Rain";
    return key;
}

QString WeatherAlgorithms::getCurrentConditionsString(double rainRate, double rh, double t, double solar)
{
    const char* key = currentConditionsKey(rainRate, rh, t, solar);
    return key ? text(QString::fromLatin1(key)) : QString();
}

// ---------------------------------------------------------------------------
// Astronomy

double WeatherAlgorithms::degToRad(double deg) { return kPi * deg / 180.0; }
double WeatherAlgorithms::radToDeg(double rad) { return 180.0 * rad / kPi; }

// The Julian day at 0 h UT of a Gregorian date, which is why it ends in .5: 1 January 2000 gives
// 2451544.5.
double WeatherAlgorithms::calcJD(int year, int month, int day)
{
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const int a = year / 100;
    // Corrects for the century years that are not leap years: for 1999, a is 19 and b is -13.
    const int b = 2 - a + a / 4;
    return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b - 1524.5;
}

// Centuries of 36525 days from noon on 1 January 2000, where t is 0. The calcSun functions take
// this t.
double WeatherAlgorithms::calcTimeJulianCent(double jd) { return (jd - 2451545.0) / 36525.0; }
double WeatherAlgorithms::calcJDFromJulianCent(double t) { return t * 36525.0 + 2451545.0; }

double WeatherAlgorithms::calcGeomMeanLongSun(double t)
{
    double l0 = 280.46646 + t * (36000.76983 + 0.0003032 * t);
    // One turn is removed per pass, so the number of passes grows with the distance from 2000: t
    // of 0.25 needs 25.
    while (l0 > 360.0)
        l0 -= 360.0;
    while (l0 < 0.0)
        l0 += 360.0;
    return l0;
}

// Not reduced to one turn, as it is used only inside sines and cosines.
double WeatherAlgorithms::calcGeomMeanAnomalySun(double t) { return 357.52911 + t * (35999.05029 - 0.0001537 * t); }

double WeatherAlgorithms::calcEccentricityEarthOrbit(double t)
{
    return 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
}

// The degrees by which the sun runs ahead of or behind its mean position because the orbit is an
// ellipse; just under 2 at most.
double WeatherAlgorithms::calcSunEqOfCenter(double t)
{
    const double mrad = degToRad(calcGeomMeanAnomalySun(t));
    return std::sin(mrad) * (1.914602 - t * (0.004817 + 0.000014 * t)) + std::sin(2 * mrad) * (0.019993 - 0.000101 * t)
        + std::sin(3 * mrad) * 0.000289;
}

double WeatherAlgorithms::calcSunTrueLong(double t) { return calcGeomMeanLongSun(t) + calcSunEqOfCenter(t); }
double WeatherAlgorithms::calcSunTrueAnomaly(double t) { return calcGeomMeanAnomalySun(t) + calcSunEqOfCenter(t); }

// The distance to the sun in astronomical units, by which RyanStolzSolar scales the radiation.
double WeatherAlgorithms::calcSunRadVector(double t)
{
    const double v = calcSunTrueAnomaly(t);
    const double e = calcEccentricityEarthOrbit(t);
    return (1.000001018 * (1 - e * e)) / (1 + e * std::cos(degToRad(v)));
}

double WeatherAlgorithms::calcSunApparentLong(double t)
{
    // The slow angle that drives the nutation term. calcObliquityCorrection uses the same
    // expression, so the two must be changed together.
    const double omega = 125.04 - 1934.136 * t;
    return calcSunTrueLong(t) - 0.00569 - 0.00478 * std::sin(degToRad(omega));
}

double WeatherAlgorithms::calcMeanObliquityOfEcliptic(double t)
{
    const double seconds = 21.448 - t * (46.815 + t * (0.00059 - t * 0.001813));
    // The angle is written as 23 degrees, 26 minutes and the seconds from the line above.
    return 23.0 + (26.0 + seconds / 60.0) / 60.0;
}

double WeatherAlgorithms::calcObliquityCorrection(double t)
{
    const double omega = 125.04 - 1934.136 * t;
    return calcMeanObliquityOfEcliptic(t) + 0.00256 * std::cos(degToRad(omega));
}

double WeatherAlgorithms::calcSunDeclination(double t)
{
    const double e = calcObliquityCorrection(t);
    const double lambda = calcSunApparentLong(t);
    return radToDeg(std::asin(std::sin(degToRad(e)) * std::sin(degToRad(lambda))));
}

double WeatherAlgorithms::calcEquationOfTime(double t)
{
    const double epsilon = calcObliquityCorrection(t);
    const double l0 = calcGeomMeanLongSun(t);
    const double e = calcEccentricityEarthOrbit(t);
    const double m = calcGeomMeanAnomalySun(t);
    double y = std::tan(degToRad(epsilon) / 2.0);
    y *= y;
    const double sin2l0 = std::sin(2.0 * degToRad(l0));
    const double sinm = std::sin(degToRad(m));
    const double cos2l0 = std::cos(2.0 * degToRad(l0));
    const double sin4l0 = std::sin(4.0 * degToRad(l0));
    const double sin2m = std::sin(2.0 * degToRad(m));
    const double etime = y * sin2l0 - 2.0 * e * sinm + 4.0 * e * y * sinm * cos2l0 - 0.5 * y * y * sin4l0
        - 1.25 * e * e * sin2m;
    // The series gives radians. The earth turns one degree in 4 minutes, so the result is in
    // minutes.
    return radToDeg(etime) * 4.0;
}

double WeatherAlgorithms::calcHourAngleSunrise(double lat, double solarDec)
{
    const double latRad = degToRad(lat);
    const double sdRad = degToRad(solarDec);
    // The zenith angle is 90.833 rather than 90 degrees because refraction and the half disc of
    // the sun make its upper edge visible earlier.
    const double arg = std::cos(degToRad(90.833)) / (std::cos(latRad) * std::cos(sdRad)) - std::tan(latRad) * std::tan(sdRad);
    // Without a crossing the NaN travels through sunEventUTC to secondsFromMinutes, which reports
    // it, and sunOfDate then asks polarKind.
    if (!(arg >= -1.0 && arg <= 1.0))
        return std::numeric_limits<double>::quiet_NaN();
    return std::acos(arg);
}

double WeatherAlgorithms::calcHourAngleSunset(double lat, double solarDec) { return -calcHourAngleSunrise(lat, solarDec); }

namespace {
double sunEventUTC(double jd, double latitude, double longitude, bool rise)
{
    using W = WeatherAlgorithms;
    // Minutes after 0 h UT: noon is 720, shifted by 4 minutes per degree of west longitude and of
    // hour angle. At longitude 0 with an hour angle of 90 degrees, sunrise is 360, or 6:00, before
    // the equation of time is taken off.
    auto pass = [&](double t) {
        const double eqTime = W::calcEquationOfTime(t);
        const double solarDec = W::calcSunDeclination(t);
        const double hourAngle = rise ? W::calcHourAngleSunrise(latitude, solarDec) : W::calcHourAngleSunset(latitude, solarDec);
        const double delta = longitude - W::radToDeg(hourAngle);
        return 720.0 + 4.0 * delta - eqTime;
    };
    const double t = W::calcTimeJulianCent(jd);
    const double first = pass(t);
    // The first pass uses the sun as it stands at 0 h UT. The second repeats the sum with the sun
    // at the estimated moment, since its declination changes during the day. A NaN from the first
    // pass stays NaN.
    const double t2 = W::calcTimeJulianCent(W::calcJDFromJulianCent(t) + first / 1440.0);
    return pass(t2);
}
} // namespace

double WeatherAlgorithms::calcSunriseUTC(double jd, double latitude, double longitude)
{
    return sunEventUTC(jd, latitude, longitude, true);
}

double WeatherAlgorithms::calcSunsetUTC(double jd, double latitude, double longitude)
{
    return sunEventUTC(jd, latitude, longitude, false);
}

double WeatherAlgorithms::RyanStolzSolar(double elevationDeg, double radiusVector, double transmittance, double z)
{
    const double s = std::sin(degToRad(elevationDeg));
    // Below the horizon there is no direct sun, and the power of alpha below needs a positive
    // base.
    if (s < 0.0)
        return 0.0;
    const double alpha = radToDeg(std::asin(s));
    // The air the light passes through, relative to the sun overhead at sea level. The first
    // factor is the pressure at height z in metres, which is 1 for z = 0.
    const double airMass = std::pow((288.0 - 0.0065 * z) / 288.0, 5.256) / (s + 0.15 * std::pow(alpha + 3.885, -1.253));
    // 1367 W/m² arrives outside the atmosphere at mean distance. With the sun overhead, radius 1
    // and transmittance 0.8, about 1094 remain.
    return 1367.0 * s / (radiusVector * radiusVector) * std::pow(transmittance, airMass);
}

void WeatherAlgorithms::solarPosition(double lat, double lon, int year, int month, int day, int hour, int min,
                                      int secs, double timezone, int dls, double* az, double* earthRadVec,
                                      double* elev)
{
    // Keeps the cosine of the latitude clear of zero near the poles.
    if (lat > 89.8)
        lat = 89.8;
    if (lat < -89.8)
        lat = -89.8;
    // The offset is given positive to the east, so its negative is what turns local time into UT.
    // dls is the number of hours to take off as well, and must be 0 when the offset already
    // includes daylight saving.
    const double zone = -timezone;
    const double h = hour - dls;
    const double t = calcTimeJulianCent(calcJD(year, month, day) + (h + min / 60.0 + secs / 3600.0 + zone) / 24.0);
    const double r = calcSunRadVector(t);
    const double solarDec = calcSunDeclination(t);
    const double eqTime = calcEquationOfTime(t);

    // Sun time in minutes of the day: 12:00 at UTC+1 and 15 degrees east gives 720 + 60 - 60 = 720
    // plus the equation of time, so the hour angle is near 0.
    double trueSolarTime = h * 60.0 + min + secs / 60.0 + eqTime + 4.0 * lon + 60.0 * zone;
    while (trueSolarTime > 1440.0)
        trueSolarTime -= 1440.0;
    double hourAngle = trueSolarTime / 4.0 - 180.0;
    // The loop above handles only values past one day. A negative time is put right here: -60
    // minutes gives -195 and then 165, the same as 23:00.
    if (hourAngle < -180.0)
        hourAngle += 360.0;

    const double latRad = degToRad(lat);
    const double decRad = degToRad(solarDec);
    double csz = std::sin(latRad) * std::sin(decRad) + std::cos(latRad) * std::cos(decRad) * std::cos(degToRad(hourAngle));
    // Rounding can push the cosine just past 1, where acos would give NaN.
    if (csz > 1.0)
        csz = 1.0;
    else if (csz < -1.0)
        csz = -1.0;
    const double zenith = radToDeg(std::acos(csz));

    double azimuth;
    const double azDenom = std::cos(latRad) * std::sin(degToRad(zenith));
    // With the sun almost straight overhead or underfoot the division has no usable result, so a
    // fixed direction is taken instead.
    if (std::fabs(azDenom) > 0.001) {
        double azRad = ((std::sin(latRad) * std::cos(degToRad(zenith))) - std::sin(decRad)) / azDenom;
        if (std::fabs(azRad) > 1.0)
            azRad = azRad < 0 ? -1.0 : 1.0;
        azimuth = 180.0 - radToDeg(std::acos(azRad));
        // acos cannot tell morning from afternoon, so the sign of the hour angle does. An
        // afternoon value of 100 becomes -100 and then 260, in degrees clockwise from north.
        if (hourAngle > 0.0)
            azimuth = -azimuth;
    } else {
        azimuth = lat > 0.0 ? 180.0 : 0.0;
    }
    if (azimuth < 0.0)
        azimuth += 360.0;

    const double exoatmElevation = 90.0 - zenith;
    double refractionCorrection = 0.0;
    // Refraction lifts the sun by an amount that depends on its height; above 85 degrees it is
    // left out. The formulas give arc seconds, hence the division by 3600: at the horizon 1735
    // becomes about 0.48 degrees.
    if (exoatmElevation <= 85.0) {
        const double te = std::tan(degToRad(exoatmElevation));
        if (exoatmElevation > 5.0)
            refractionCorrection = 58.1 / te - 0.07 / (te * te * te) + 0.000086 / (te * te * te * te * te);
        else if (exoatmElevation > -0.575)
            refractionCorrection = 1735.0 + exoatmElevation * (-518.2 + exoatmElevation * (103.4 + exoatmElevation * (-12.79 + exoatmElevation * 0.711)));
        else
            refractionCorrection = -20.774 / te;
        refractionCorrection /= 3600.0;
    }
    // Each output pointer may be null when the caller has no need of that value.
    if (az)
        *az = azimuth;
    if (earthRadVec)
        *earthRadVec = r;
    if (elev)
        *elev = 90.0 - (zenith - refractionCorrection);
}

// ---------------------------------------------------------------------------
// Sun model

QString WeatherAlgorithms::formatDayLength(qint64 seconds)
{
    // Spare seconds are dropped: 34259 gives "9:30". A whole day gives "24:00".
    return formatTwoIntegers(QStringLiteral("%i:%.2d"), int(seconds / 3600), int((seconds % 3600) / 60));
}

WeatherAlgorithms::SunTimesResult WeatherAlgorithms::computeSunTimes(const QDateTime& now, const QTimeZone& zone,
                                                                     double latitude, double longitudeEast,
                                                                     bool twentyFourHour, const QString& language)
{
    SunTimesResult r;
    r.computed = true;
    // The day is the calendar date in the given zone, which can differ from the UTC date at the
    // same moment.
    const QDate today = now.toTimeZone(zone).date();
    const QDate tomorrow = today.addDays(1);
    const DaySun d0 = sunOfDate(today, latitude, longitudeEast);
    const DaySun d1 = sunOfDate(tomorrow, latitude, longitudeEast);
    r.today = d0.crossing;
    r.tomorrow = d1.crossing;

    // Where the sun neither rises nor sets, the texts stay empty and the
    // moments invalid; the day length is a whole day or none.
    if (d0.crossing == SunCrossing::Normal) {
        r.sunriseUTC = utcClockText(d0.rise);
        r.sunsetUTC = utcClockText(d0.set);
        r.sunriseTimeLocal = localMoment(today, d0.rise, zone);
        r.sunsetTimeLocal = localMoment(today, d0.set, zone);
        r.sunriseLocal = localClockText(r.sunriseTimeLocal, twentyFourHour, language);
        r.sunsetLocal = localClockText(r.sunsetTimeLocal, twentyFourHour, language);
    }
    if (d1.crossing == SunCrossing::Normal) {
        r.sunriseUTC1 = utcClockText(d1.rise);
        r.sunsetUTC1 = utcClockText(d1.set);
        r.sunriseLocal1 = localClockText(localMoment(tomorrow, d1.rise, zone), twentyFourHour, language);
        r.sunsetLocal1 = localClockText(localMoment(tomorrow, d1.set, zone), twentyFourHour, language);
        // Taken from the unrounded seconds, whereas getDaylightHoursString takes today's length
        // from moments cut to the minute.
        r.daylight_seconds1 = d1.set - d1.rise;
    } else {
        r.daylight_seconds1 = d1.crossing == SunCrossing::PolarDay ? 86400 : 0;
    }
    return r;
}

void WeatherAlgorithms::calcSunSetRiseTimesAt(const QDateTime& now, const QTimeZone& zone, double latitude,
                                              double longitudeEast, bool twentyFourHour, const QString& language)
{
    // The calculation runs before the lock is taken, so readers wait only for the move and see
    // either the old result or the new one as a whole.
    SunTimesResult r = computeSunTimes(now, zone, latitude, longitudeEast, twentyFourHour, language);
    QMutexLocker locker(&m_lock);
    m_results = std::move(r);
}

void WeatherAlgorithms::calcSunSetRiseTimes()
{
    const bool twentyFour = Settings::timeUnitsMenu.get() == 1;
    calcSunSetRiseTimesAt(Clock::current().nowAsDate(), QTimeZone::systemTimeZone(), stationLatitude(),
                          stationLongitude(), twentyFour, text(QStringLiteral("ISO_639-1Language_code")));
}

WeatherAlgorithms::SunTimesResult WeatherAlgorithms::results() const
{
    // A copy of the whole result, so its fields belong to one calculation. Two separate getter
    // calls may fall on either side of a new one.
    QMutexLocker locker(&m_lock);
    return m_results;
}

// Each generated getter holds the lock while it copies its one field.
#define SL_SUN_GETTER(name, field)          \
    QString WeatherAlgorithms::name() const \
    {                                       \
        QMutexLocker locker(&m_lock);       \
        return m_results.field;             \
    }
SL_SUN_GETTER(getSunRiseUTCString, sunriseUTC)
SL_SUN_GETTER(getSunSetUTCString, sunsetUTC)
SL_SUN_GETTER(getSunRiseLocalString, sunriseLocal)
SL_SUN_GETTER(getSunSetLocalString, sunsetLocal)
SL_SUN_GETTER(getSunRiseUTCString1, sunriseUTC1)
SL_SUN_GETTER(getSunSetUTCString1, sunsetUTC1)
SL_SUN_GETTER(getSunRiseLocalString1, sunriseLocal1)
SL_SUN_GETTER(getSunSetLocalString1, sunsetLocal1)
#undef SL_SUN_GETTER

QDateTime WeatherAlgorithms::sunRiseLocal() const
{
    QMutexLocker locker(&m_lock);
    return m_results.sunriseTimeLocal;
}

QDateTime WeatherAlgorithms::sunSetLocal() const
{
    QMutexLocker locker(&m_lock);
    return m_results.sunsetTimeLocal;
}

QString WeatherAlgorithms::getDaylightHoursString() const
{
    const SunTimesResult r = results();
    if (!r.computed)
        return QString();
    qint64 seconds = 0;
    // The moments have their seconds dropped, so the length matches the difference of the times
    // shown. In a polar night the seconds stay 0.
    if (r.today == SunCrossing::Normal)
        seconds = r.sunriseTimeLocal.secsTo(r.sunsetTimeLocal);
    else if (r.today == SunCrossing::PolarDay)
        seconds = 86400;
    return formatDayLength(seconds);
}

QString WeatherAlgorithms::getDaylightHoursString1() const
{
    const SunTimesResult r = results();
    if (!r.computed)
        return QString();
    return formatDayLength(r.daylight_seconds1);
}

WeatherAlgorithms::SunCrossing WeatherAlgorithms::sunRiseSetMinutes(const QDateTime& moment, const QTimeZone& zone,
                                                                    double latitude, double longitudeEast,
                                                                    int* rise_minutes, int* set_minutes)
{
    const QDate date = moment.toTimeZone(zone).date();
    const DaySun d = sunOfDate(date, latitude, longitudeEast);
    // These starting values describe a polar day, up from minute 0 to 1440. A polar night sets
    // both to 1440, which leaves an empty span of daylight.
    int rise = 0;
    int set = 1440;
    if (d.crossing == SunCrossing::PolarNight) {
        rise = 1440;
    } else if (d.crossing == SunCrossing::Normal) {
        // Wall-clock minutes: the offset in force at each instant.
        const qint64 base = QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
        // At UTC+10 a sunrise of -14400 seconds plus 36000 gives 21600, or minute 360. The result
        // is not wrapped into one day.
        auto wallMinutes = [&](qint64 s) {
            const QDateTime instant = QDateTime::fromSecsSinceEpoch(base + s, QTimeZone::utc());
            return int((s + zone.offsetFromUtc(instant)) / 60);
        };
        rise = wallMinutes(d.rise);
        set = wallMinutes(d.set);
    }
    if (rise_minutes)
        *rise_minutes = rise;
    if (set_minutes)
        *set_minutes = set;
    return d.crossing;
}

WeatherAlgorithms::SunCrossing WeatherAlgorithms::calcSunSetRiseTimesForDate(const QDateTime& moment, int* rise_minutes,
                                                                             int* set_minutes) const
{
    return sunRiseSetMinutes(moment, QTimeZone::systemTimeZone(), stationLatitude(), stationLongitude(), rise_minutes,
                             set_minutes);
}

double WeatherAlgorithms::potentialSolarRadAt(const QDateTime& moment, const QTimeZone& zone, double latitude,
                                              double longitudeEast)
{
    const QDateTime local = moment.toTimeZone(zone);
    const QDate d = local.date();
    const QTime t = local.time();
    // The exact offset, so zones with half-hour offsets are placed right.
    const double zoneHours = zone.offsetFromUtc(moment) / 3600.0;
    double elevation = 0.0;
    double radius = 1.0;
    // The offset at this moment already contains daylight saving, so 0 is passed for dls. The
    // azimuth is not needed.
    solarPosition(latitude, longitudeEast, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), zoneHours,
                  0, nullptr, &radius, &elevation);
    // The elevation includes refraction, so a sun just under the geometric horizon can still
    // count. The radiation is for a transmittance of 0.8 at sea level.
    if (elevation > 0.0)
        return RyanStolzSolar(elevation, radius, 0.8, 0.0);
    return 0.0;
}

double WeatherAlgorithms::getPotentialSolarRad() const
{
    return potentialSolarRadAt(Clock::current().nowAsDate(), QTimeZone::systemTimeZone(), stationLatitude(),
                               stationLongitude());
}
