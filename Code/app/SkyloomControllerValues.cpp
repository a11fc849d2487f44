// The controller's accessors and small value services: the conditions texts,
// locations, the current time as text, rain storm and last rain, uptime, and
// the values that other subsystems answer through it.
#include "app/SkyloomController.h"

#include <QMutexLocker>
#include <QStringDecoder>

#include <limits>

#include "mail/MailManager.h"
#include "app/SkyloomControllerPrivate.h"
#include "station/StationPlugInManager.h"
#include "weather/UnitsLabels.h"
#include "weather/WeatherAlgorithms.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "store/SkyloomDataManager.h"
#include "weather/Units.h"

using ControllerText::keyText;

namespace {

// Answers small questions about the controller's present values: conditions texts, locations,
// time, rain, uptime and the change of pressure. The answers are drawn from the store, the station
// host, the settings and m_answers. Where the store or the station is not there, callers get a
// neutral value such as 0, an invalid date or NaN, and have to tell it from a real reading. The
// conditions texts and the cached date text share m_valuesLock, so they can be set and read from
// different threads.
constexpr double kScriptedConditionsLife = 600.0;

bool isTwentyFourHour()
{
    // Menu value 1 selects the 24-hour clock; any other value gives the 12-hour form with am and
    // pm.
    return Settings::timeUnitsMenu.get() == 1;
}

} // namespace

// The argument is ignored, so each location number gives the same store. The pointer stays owned
// by SLDataManager1 and can be null.
SkyloomDataManager* SkyloomController::get_SLdatamanager(int) const
{
    return SLDataManager1.get();
}

qint64 SkyloomController::getOldestindex() const
{
    // The result is 0 both without a store and while the first location is not in use, so a caller
    // cannot tell the two cases apart.
    if (!SLDataManager1 || !location1InUse())
        return 0;
    return SLDataManager1->getOldestIndex();
}

// ---------------------------------------------------------------------------
// Today's minima and maxima

static MinMaxRecord minMaxToday(SkyloomDataManager* store, bool convert)
{
    MinMaxRecord record{};
    // Without a store the value-initialised record goes back, so both public variants can be
    // called before a store exists.
    if (!store)
        return record;
    return store->initMinMaxOverPeriodInHours(store->hoursOfToday(), 0, false, convert, false);
}

MinMaxRecord SkyloomController::getMinMaxTodayNotConverted()
{
    return minMaxToday(SLDataManager1.get(), false);
}

MinMaxRecord SkyloomController::getMinMaxTodayConverted()
{
    return minMaxToday(SLDataManager1.get(), true);
}

// ---------------------------------------------------------------------------
// Conditions texts

void SkyloomController::set_current_conditions_str(const QByteArray& utf8)
{
    // The text is decoded before the lock is taken, which keeps the locked part short. hasError
    // gives its answer once the conversion to QString has run, so the decoding has to come before
    // the test.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(utf8);
    QMutexLocker lock(&m_valuesLock);
    // Bytes that are not valid UTF-8 empty the kept text; neither a half-decoded text nor the
    // previous one remains.
    current_str_retained1 = decoder.hasError() ? QString() : text;
}

QString SkyloomController::get_current_str(int location) const
{
    // A conditions text is kept for location 0 alone; other numbers get an empty string.
    if (location != 0)
        return QString();
    QMutexLocker lock(&m_valuesLock);
    return current_str_retained1;
}

void SkyloomController::setASCurrentConditions(const QString& text)
{
    QMutexLocker lock(&m_valuesLock);
    // Text and time stamp change under one lock, so a reader cannot pair a new text with an old
    // stamp.
    ASCurrentConditionsString = text;
    ASCurrentConditionsTimeStamp = Clock::current().now();
}

QString SkyloomController::getASCurrentConditions() const
{
    QMutexLocker lock(&m_valuesLock);
    // A scripted text is given out for up to 600 seconds: set at 1000, it is still returned at
    // 1600 and no longer at 1601. The expired text stays stored, and it is this test on each
    // reading that hides it.
    if (ASCurrentConditionsString.isEmpty()
        || Clock::current().now() - ASCurrentConditionsTimeStamp > kScriptedConditionsLife)
        return QString();
    return ASCurrentConditionsString;
}

// ---------------------------------------------------------------------------
// Locations, time and date

bool SkyloomController::isLocationInUse(int location) const
{
    if (location < 0 || location > 2)
        return false;
    if (location == 0)
        return location1InUse();  // asked at every Dock icon drawing
    // Locations count from 0 here and from 1 in the settings, so location 1 reads entry 2 and
    // location 2 reads entry 3. The range check above keeps other numbers away from the settings.
    return Settings::LocationNInUse.get(location + 1);
}

QString SkyloomController::getLocationString(int location) const
{
    if (location < 0 || location > 2)
        return QString();
    return location == 0 ? Settings::stationName() : Settings::LocationN.get(location + 1);
}

QString SkyloomController::getCurrentTimeAsString() const
{
    return DateFormat::format(Clock::current().now(),
                              isTwentyFourHour() ? QStringLiteral("HH:mm") : QStringLiteral("h:mm a"));
}

QString SkyloomController::getCurrentDateAsString()
{
    const double now = Clock::current().now();
    QMutexLocker lock(&m_valuesLock);
    // The formatted text is reused for less than one second: made at 100.0, it is returned again
    // at 100.6 and formatted anew at 101.0. A change of the clock setting can therefore show up to
    // a second late.
    if (now - saved_current_time_string_time >= 1.0 || nowAsString.isEmpty()) {
        nowAsString = DateFormat::format(now, isTwentyFourHour() ? QStringLiteral("d MMM y HH:mm")
                                                                 : QStringLiteral("d MMM y h:mm a"));
        saved_current_time_string_time = now;
    }
    return nowAsString;
}

// ---------------------------------------------------------------------------
// Rain

double SkyloomController::rainStormValue()
{
    return m_stationHost ? m_stationHost->getConvertedRainStormValue() : 0.0;
}

QDateTime SkyloomController::rainStormStartDate()
{
    return m_stationHost ? m_stationHost->geRainStormStartDate() : QDateTime();
}

QString SkyloomController::lastRainDateString()
{
    double amount = 0;
    // One call gives both the date and, through the pointer, the amount that is printed if the
    // station has nothing newer.
    const QDateTime date = m_answers->findLastRainDate(&amount);
    if (!date.isValid())
        return QStringLiteral("N/A");
    QString text;
    if (SLDataManager1 && SLDataManager1->isToday(date)) {
        text = keyText("Today");
        const WeatherSample sample = m_stationHost ? m_stationHost->immediateSample() : WeatherSample{};
        // Without the station's rain today the statistics' amount stays.
        if (sample.dailyRain_mm)
            amount = Units::convert(*sample.dailyRain_mm, kSelRainRate);
    } else {
        text = DateFormat::format(date, QStringLiteral("d MMM yyyy"));
    }
    // Inches are printed with two decimals and other units with one: an amount of 5 becomes 5.00
    // or 5.0.
    const bool inches = Units::get_units(kSelRainRate) == UnitsCode::kInches;
    return text + QStringLiteral(" (") + QString::number(amount, 'f', inches ? 2 : 1) + u' '
        + UnitsLabels::getUnitsString(kSelRainRate) + u')';
}

QString SkyloomController::lastRainDateStringISO()
{
    double amount = 0;
    const QDateTime date = m_answers->findLastRainDate(&amount);
    if (!date.isValid())
        return QStringLiteral("N/A");
    // The date is turned to local time before the day is taken, since a moment near midnight can
    // fall on another day in UTC.
    return date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// ---------------------------------------------------------------------------
// Uptime

qint64 SkyloomController::getUptime() const
{
    // The cast drops the fraction, so 59.9 seconds of uptime count as 59.
    return qint64(Clock::current().now() - SL_boot_time);
}

QString SkyloomController::getUptimeString() const
{
    // The uptime is read once, so all parts of the text belong to the same moment. For 93784
    // seconds it gives 1 day, 2 hours (7384 / 3600) and 3 minutes (184 / 60).
    const qint64 s = getUptime();
    return MailManager::formatText(QStringLiteral("uptime_str"), QStringLiteral("%d days %d hours %d minutes"),
                                   {s / 86400, (s % 86400) / 3600, (s % 3600) / 60});
}

QString SkyloomController::getUptimeStringWithSeconds() const
{
    const qint64 s = getUptime();
    // The four values follow the order of the placeholders. For 93784 seconds the last one is
    // 93784 % 60, which is 4.
    return MailManager::formatText(QStringLiteral("uptime_str1"),
                                   QStringLiteral("%d days %d hours %d minutes %d seconds"),
                                   {s / 86400, (s % 86400) / 3600, (s % 3600) / 60, s % 60});
}

// ---------------------------------------------------------------------------
// Values of other subsystems

bool SkyloomController::nightTime() const
{
    return m_answers->nightTime();
}

bool SkyloomController::nightTimeForVideo() const
{
    return m_answers->nightTimeForVideo();
}

QString SkyloomController::currentWeatherFact() const
{
    return m_answers->currentWeatherFact();
}

double SkyloomController::updateRainWithEdits(double rainMM, const QDateTime& start, const QDateTime& end) const
{
    return m_answers->updateRainWithEdits(rainMM, start, end);
}

double SkyloomController::updateSnowWithEdits(double snow, const QDateTime& start, const QDateTime& end) const
{
    return m_answers->updateSnowWithEdits(snow, start, end);
}

double SkyloomController::getCurrentPotentialSolar() const
{
    return WeatherAlgorithms::sharedInstance().getPotentialSolarRad();
}

// The change needs a reading at both ends: without a pressure in the newest
// sample, or without a stored minute three hours ago, it is missing (NaN).
double SkyloomController::myPressureDelta3Unconverted()
{
    // NaN compares unequal to everything, itself included, so callers must test for it with isnan
    // or isfinite and not with ==.
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    if (!m_stationHost || !SLDataManager1)
        return kMissing;
    return SLDataManager1
        ->changeOverPeriod(SampleKey::Pressure, m_stationHost->immediateSample().pressure_mB, ChangePeriod::ThreeHours)
        .value_or(kMissing);
}

bool SkyloomController::getShowSolarGauge() const
{
    return Settings::ShowSolar.as<bool>();
}
