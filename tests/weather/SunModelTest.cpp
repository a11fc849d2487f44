// Sunrise and sunset against reference times from sun_reference.py (in this
// folder): the NOAA solar equations iterated to convergence at the event, with
// the local offset of the IANA zone at that instant. Run once; the times it
// printed are below, rounded to the second. The model takes two fixed passes
// from the start of the day, so a difference of up to two minutes is allowed.
#include "weather/WeatherAlgorithms.h"
#include "platform/Defaults.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using W = WeatherAlgorithms;

namespace {

// Allowed gap between a computed moment and its reference. The checks in minutes use 2 for the
// same span.
constexpr int kToleranceSeconds = 120;

// One row of reference data: a place, a date and the events of that day and the next. Fields
// ending in 1 belong to the next day.
struct Place
{
    const char* name;
    double lat, lon;
    const char* zone;
    QDate date;
    // Negative when the event falls on the previous UTC day and 1440 or more when it falls on the
    // next: Sydney's sunrise is -230.01 and Reykjavik's sunset 1444.03.
    double riseUtcMinutes, setUtcMinutes;        // minutes after 0 h UT of the date
    const char* riseLocal;                       // "yyyy-MM-dd HH:mm:ss" in the zone
    const char* setLocal;
    double riseUtcMinutes1, setUtcMinutes1;      // tomorrow
    const char* riseLocal1;
    const char* setLocal1;
};

// Between them the rows cover a clock change in each direction, a place south of the equator, a
// sunset after local midnight and events on the UTC day before or after the local date.
const Place kPlaces[] = {
    {"London, the day clocks go forward", 51.5074, -0.1278, "Europe/London", QDate(2026, 3, 29),
     342.84, 1108.69, "2026-03-29 06:42:50", "2026-03-29 19:28:41",
     340.57, 1110.37, "2026-03-30 06:40:34", "2026-03-30 19:30:22"},
    {"Sydney, the day daylight saving ends", -33.8688, 151.2093, "Australia/Sydney", QDate(2026, 4, 5),
     -230.01, 465.42, "2026-04-05 06:09:59", "2026-04-05 17:45:25",
     -229.27, 464.11, "2026-04-06 06:10:43", "2026-04-06 17:44:06"},
    {"Reykjavik, midsummer", 64.1466, -21.9426, "Atlantic/Reykjavik", QDate(2026, 6, 21),
     175.15, 1444.03, "2026-06-21 02:55:08", "2026-06-22 00:04:01",
     175.42, 1444.03, "2026-06-22 02:55:25", "2026-06-23 00:04:02"},
    {"New York, summer", 40.7128, -74.0060, "America/New_York", QDate(2026, 7, 4),
     570.25, 1470.53, "2026-07-04 05:30:15", "2026-07-04 20:30:32",
     570.84, 1470.28, "2026-07-05 05:30:50", "2026-07-05 20:30:16"},
};

QDateTime local(const char* text, const QTimeZone& zone)
{
    // Parsing gives a moment in the machine's own time zone, so just the date and clock time are
    // kept and set in the wanted zone.
    QDateTime d = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QDateTime(d.date(), d.time(), zone);
}

// Minutes of an "h:mm" or "HH:mm" text.
int clockMinutes(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return -100000;
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}

// Distance of two minutes of the day, across midnight.
int minutesApart(int a, int b)
{
    // 23:59 and 0:01 are 1439 and 1 minutes: the plain difference is 1438, and 1440 - 1438 gives
    // 2.
    const int d = std::abs(a - b) % 1440;
    return std::min(d, 1440 - d);
}

int utcMinuteOfDay(double minutes)
{
    // floor goes to the earlier minute for negatives too, and adding 1440 lifts a negative
    // remainder into the day: -230.01 becomes -231, then 1209, which is 20:09.
    const int m = int(std::floor(minutes));
    return ((m % 1440) + 1440) % 1440;
}

} // namespace

// Runs each reference place through both computeSunTimes and sunRiseSetMinutes, and holds moments,
// texts, tomorrow's day length and wall-clock minutes to the table.
TEST(SunModel, SunriseAndSunsetAgainstReferenceTimes)
{
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        const QTimeZone zone(p.zone);
        ASSERT_TRUE(zone.isValid());
        // Noon lies after the night's clock change in the London and Sydney rows, so the offset at
        // the input already matches the one at both events.
        const QDateTime noon(p.date, QTime(12, 0), zone);
        const W::SunTimesResult r = W::computeSunTimes(noon, zone, p.lat, p.lon, true, QStringLiteral("en"));

        EXPECT_LE(std::abs(r.sunriseTimeLocal.secsTo(local(p.riseLocal, zone))), kToleranceSeconds)
            << r.sunriseTimeLocal.toString(Qt::ISODate).toStdString();
        EXPECT_LE(std::abs(r.sunsetTimeLocal.secsTo(local(p.setLocal, zone))), kToleranceSeconds)
            << r.sunsetTimeLocal.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(r.sunriseTimeLocal.time().second(), 0);

        // The UTC texts carry no date, so a reference outside the day is wrapped before comparing,
        // and minutesApart copes with a pair that straddles midnight.
        const struct
        {
            QString text;
            double utc;
        } utcTexts[] = {{r.sunriseUTC, p.riseUtcMinutes}, {r.sunsetUTC, p.setUtcMinutes},
                        {r.sunriseUTC1, p.riseUtcMinutes1}, {r.sunsetUTC1, p.setUtcMinutes1}};
        for (const auto& u : utcTexts)
            EXPECT_LE(minutesApart(clockMinutes(u.text), utcMinuteOfDay(u.utc)), 2) << u.text.toStdString();

        const struct
        {
            QString text;
            const char* expected;
        } localTexts[] = {{r.sunriseLocal, p.riseLocal}, {r.sunsetLocal, p.setLocal},
                          {r.sunriseLocal1, p.riseLocal1}, {r.sunsetLocal1, p.setLocal1}};
        for (const auto& l : localTexts) {
            // With the 24-hour flag set, local hours have two digits, whereas a UTC text may have
            // one, such as 0:04.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(l.text).hasMatch()) << l.text.toStdString();
            const QTime t = local(l.expected, zone).time();
            EXPECT_LE(minutesApart(clockMinutes(l.text), t.hour() * 60 + t.minute()), 2) << l.text.toStdString();
        }

        // For London this is (1110.37 - 340.57) * 60 = 46188 seconds. Each end may be off by the
        // tolerance, so the length is allowed twice as much.
        const double length1 = (p.setUtcMinutes1 - p.riseUtcMinutes1) * 60;
        EXPECT_NEAR(double(r.daylight_seconds1), length1, 2 * kToleranceSeconds);

        // Minutes after local midnight by the wall clock; not wrapped into one day.
        int rise = 0, set = 0;
        EXPECT_EQ(W::sunRiseSetMinutes(noon, zone, p.lat, p.lon, &rise, &set), W::SunCrossing::Normal);
        // London's reference sunrise is 6 * 60 + 42 = 402 by the wall clock, although only 342
        // minutes have passed since local midnight, because the clocks skip an hour.
        const QDateTime riseRef = local(p.riseLocal, zone), setRef = local(p.setLocal, zone);
        // A sunset on the next local date gains a whole day: Reykjavik's 00:04 on 22 June counts
        // as 1440 + 4 = 1444.
        const int setRefMinutes = int(p.date.daysTo(setRef.date())) * 1440 + setRef.time().hour() * 60 + setRef.time().minute();
        EXPECT_LE(std::abs(rise - (riseRef.time().hour() * 60 + riseRef.time().minute())), 2);
        EXPECT_LE(std::abs(set - setRefMinutes), 2);
    }
}

TEST(SunModel, UtcTextsWrapIntoOneDay)
{
    // Reykjavik's midsummer sunset falls just after midnight UTC: "0:04".
    const QTimeZone zone("Atlantic/Reykjavik");
    // Two texts are accepted because the reference, 00:04:01, lies one second past a minute
    // boundary, and a slight difference gives 0:03.
    const auto r = W::computeSunTimes(QDateTime(QDate(2026, 6, 21), QTime(12, 0), zone), zone, 64.1466, -21.9426, true, "en");
    EXPECT_TRUE(r.sunsetUTC == "0:03" || r.sunsetUTC == "0:04") << r.sunsetUTC.toStdString();
    // Sydney's sunrise is on the previous UTC day: 20:10.
    const QTimeZone sydney("Australia/Sydney");
    const auto s = W::computeSunTimes(QDateTime(QDate(2026, 4, 5), QTime(12, 0), sydney), sydney, -33.8688, 151.2093, true, "en");
    EXPECT_LE(minutesApart(clockMinutes(s.sunriseUTC), 20 * 60 + 10), 2) << s.sunriseUTC.toStdString();
}

// Computed shortly before the clocks change, the times of the day still come
// out in the offset in force at sunrise and sunset.
TEST(SunModel, ComputedBeforeADaylightSavingChangeUsesTheOffsetAtTheEvent)
{
    const QTimeZone london("Europe/London");
    const QDateTime beforeChange(QDate(2026, 3, 29), QTime(0, 30), london); // still GMT
    // Confirms the premise: if this moment were already in summer time, the checks below would
    // prove nothing about the change.
    ASSERT_EQ(beforeChange.offsetFromUtc(), 0);
    const auto r = W::computeSunTimes(beforeChange, london, 51.5074, -0.1278, true, "en");
    EXPECT_EQ(r.sunriseTimeLocal.offsetFromUtc(), 3600);
    // Using the offset at the input would give 5:42 here.
    EXPECT_LE(minutesApart(clockMinutes(r.sunriseLocal), 6 * 60 + 42), 2) << r.sunriseLocal.toStdString();
    int rise = 0, set = 0;
    W::sunRiseSetMinutes(beforeChange, london, 51.5074, -0.1278, &rise, &set);
    EXPECT_LE(std::abs(rise - (6 * 60 + 42)), 2);

    const QTimeZone sydney("Australia/Sydney");
    const QDateTime stillSummerTime(QDate(2026, 4, 5), QTime(1, 0), sydney);
    ASSERT_EQ(stillSummerTime.offsetFromUtc(), 11 * 3600);
    const auto s = W::computeSunTimes(stillSummerTime, sydney, -33.8688, 151.2093, true, "en");
    // Carrying the +11 hours of 01:00 over to sunrise would give 7:10; at +10 it is 6:10.
    EXPECT_LE(minutesApart(clockMinutes(s.sunriseLocal), 6 * 60 + 10), 2) << s.sunriseLocal.toStdString();
}

// Above the Arctic Circle the sun may not cross the horizon on a given day. The result then names
// which case applies, leaves the texts empty and the moments invalid, and still gives a day
// length.
TEST(SunModel, PolarDayAndNightGiveNoTimes)
{
    const QTimeZone oslo("Europe/Oslo");
    const double lat = 69.6496, lon = 18.9560; // Tromsø
    const auto summer = W::computeSunTimes(QDateTime(QDate(2026, 6, 21), QTime(12, 0), oslo), oslo, lat, lon, true, "en");
    EXPECT_EQ(summer.today, W::SunCrossing::PolarDay);
    EXPECT_TRUE(summer.sunriseUTC.isEmpty());
    EXPECT_TRUE(summer.sunsetLocal.isEmpty());
    EXPECT_FALSE(summer.sunriseTimeLocal.isValid());
    EXPECT_EQ(summer.daylight_seconds1, 86400);
    int rise = -1, set = -1;
    EXPECT_EQ(W::sunRiseSetMinutes(QDateTime(QDate(2026, 6, 21), QTime(12, 0), oslo), oslo, lat, lon, &rise, &set),
              W::SunCrossing::PolarDay);
    // Rise and set are filled in even without a crossing, so that the span between them is the
    // daylight: 0 to 1440 in polar day, and 1440 to 1440, an empty span, in polar night.
    EXPECT_EQ(rise, 0);
    EXPECT_EQ(set, 1440);

    const auto winter = W::computeSunTimes(QDateTime(QDate(2026, 12, 21), QTime(12, 0), oslo), oslo, lat, lon, true, "en");
    EXPECT_EQ(winter.today, W::SunCrossing::PolarNight);
    EXPECT_EQ(winter.daylight_seconds1, 0);
    EXPECT_TRUE(winter.sunsetUTC1.isEmpty());
    EXPECT_EQ(W::sunRiseSetMinutes(QDateTime(QDate(2026, 12, 21), QTime(12, 0), oslo), oslo, lat, lon, &rise, &set),
              W::SunCrossing::PolarNight);
    EXPECT_EQ(rise, 1440);
    EXPECT_EQ(set, 1440);

    // The shared instance keeps the results of its latest calculation for its getters, so a
    // calculation has to come before the reads. A full day prints as 24:00 and does not wrap to
    // 0:00.
    W& shared = W::sharedInstance();
    shared.calcSunSetRiseTimesAt(QDateTime(QDate(2026, 6, 21), QTime(12, 0), oslo), oslo, lat, lon, true, "en");
    EXPECT_EQ(shared.getDaylightHoursString(), "24:00");
    EXPECT_EQ(shared.getDaylightHoursString1(), "24:00");
}

TEST(SunModel, StoredTextsDayLengthAndClockStyle)
{
    const QTimeZone london("Europe/London");
    W& shared = W::sharedInstance();
    const QDateTime now(QDate(2026, 7, 4), QTime(9, 0), london);
    shared.calcSunSetRiseTimesAt(now, london, 51.5074, -0.1278, false, QStringLiteral("en"));
    const QRegularExpression twelveHour(QStringLiteral("^\\d{1,2}:\\d\\d (AM|PM)$"));
    EXPECT_TRUE(twelveHour.match(shared.getSunRiseLocalString()).hasMatch()) << shared.getSunRiseLocalString().toStdString();
    EXPECT_TRUE(shared.getSunSetLocalString().endsWith("PM"));
    EXPECT_TRUE(twelveHour.match(shared.getSunSetLocalString1()).hasMatch());

    // Day length of today from the two stored moments, "h:mm".
    const qint64 seconds = shared.sunRiseLocal().secsTo(shared.sunSetLocal());
    EXPECT_EQ(seconds % 60, 0);
    EXPECT_EQ(shared.getDaylightHoursString(),
              QString::asprintf("%i:%.2d", int(seconds / 3600), int((seconds % 3600) / 60)));
    // 57959 seconds are 16 h 5 min 59 s; the odd seconds are dropped, not rounded up to 16:06.
    EXPECT_EQ(W::formatDayLength(16 * 3600 + 5 * 60 + 59), "16:05");

    // From the settings: station position as packed coordinates, 24-hour texts.
    Defaults& d = Defaults::sharedInstance();
    // 6000 units make a degree, and the cast cuts toward zero: 309044.4 becomes 309044 and -766.8
    // becomes -766.
    d.setInteger(qint64(51.5074 * 6000), "locLatitude");
    d.setInteger(qint64(-0.1278 * 6000), "locLongitude");
    d.setObject("1", "timeUnitsMenu");
    shared.calcSunSetRiseTimes();
    // The texts stored before were in 12-hour form, so a match here shows that the setting was
    // read and the texts replaced.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(shared.getSunRiseLocalString()).hasMatch());
    EXPECT_TRUE(shared.sunSetLocal().isValid());
}

TEST(SunModel, SolarPositionAndClearSkyRadiation)
{
    // Reference values from sun_reference.py (same source as above).
    struct C
    {
        double lat, lon;
        const char* zone;
        QDateTime when;
        double azimuth, radius, elevation, clearSky;
    };
    const C cases[] = {
        {51.5074, -0.1278, "Europe/London", QDateTime(QDate(2026, 6, 21), QTime(13, 0)), 178.8616, 1.016240, 61.9356, 907.249},
        {-33.8688, 151.2093, "Australia/Sydney", QDateTime(QDate(2026, 1, 15), QTime(9, 30)), 89.3460, 0.983622, 41.3808, 666.860},
        {64.1466, -21.9426, "Atlantic/Reykjavik", QDateTime(QDate(2026, 12, 1), QTime(16, 0)), 217.3343, 0.986061, -1.4497, 0.0},
    };
    for (const C& c : cases) {
        const QTimeZone zone(c.zone);
        const QDateTime at(c.when.date(), c.when.time(), zone);
        SCOPED_TRACE(c.zone);
        // Whole hours are enough for these zones. A place with a half-hour offset would lose the
        // half in this division.
        const int offsetHours = at.offsetFromUtc() / 3600;
        double az = 0, r = 0, elev = 0;
        // The daylight-saving flag takes the hour of saving back out of the offset.
        const int dls = zone.isDaylightTime(at) ? 1 : 0;
        W::solarPosition(c.lat, c.lon, at.date().year(), at.date().month(), at.date().day(), at.time().hour(),
                         at.time().minute(), 0, offsetHours - dls, dls, &az, &r, &elev);
        EXPECT_NEAR(az, c.azimuth, 0.05);
        EXPECT_NEAR(r, c.radius, 1e-5);
        EXPECT_NEAR(elev, c.elevation, 0.05);
        EXPECT_NEAR(W::potentialSolarRadAt(at, zone, c.lat, c.lon), c.clearSky, 1.0);
    }
    // Latitude 90 is computed as 89.8.
    double e90 = 0, e898 = 0;
    // Azimuth and radius are not wanted here, and null is accepted for them.
    W::solarPosition(90, 0, 2026, 6, 21, 12, 0, 0, 0, 0, nullptr, nullptr, &e90);
    W::solarPosition(89.8, 0, 2026, 6, 21, 12, 0, 0, 0, 0, nullptr, nullptr, &e898);
    EXPECT_DOUBLE_EQ(e90, e898);
    // Below the horizon there is no radiation; the model's site is at sea level.
    EXPECT_EQ(W::potentialSolarRadAt(QDateTime(QDate(2026, 6, 21), QTime(0, 30), QTimeZone("Europe/London")),
                                     QTimeZone("Europe/London"), 51.5074, -0.1278),
              0.0);
    EXPECT_EQ(W::RyanStolzSolar(-3, 1, 0.8, 0), 0.0);
}
