/*
 * Polls the station through a WLLLink, has m_decoder decode each answer, and copies the readings
 * that pass a range check into hw_weather, from which the channels report. One pass of updateData
 * fetches, decodes, accepts readings, updates the gust windows and then smooths the wind
 * direction. Failed passes are counted, leading first to a sleep and wake of the link and then to
 * a reset with log lines and administrator mails. m_recordLock guards hw_weather and the other
 * values handed to callers, while the decoder's record is used without it. prepareToRun starts the
 * gust windows and belongs before the first pass.
 */
#include "WLLStation.h"

#include <cmath>

#include <QJsonArray>
#include <QMutexLocker>

#include "WLLChannelTable.h"
#include "WLLHost.h"
#include "WLLText.h"

using WLLText::localized;

namespace {

const char kSettingSendAdminEmail[] = "sendAdminEmail";
const char kSettingSendPowerEmail[] = "SendPowerEmail";
// While this is on, refused wind directions are still counted but not logged.
const char kSettingDontSendWind[] = "CWOPDontSendWind";

const char kWindDirectionMessage[] =
    "Invalid wind direction! Check anemometer, wiring, ISS connections and batteries (if applicable).";
const char kAdviceSubject[] = "Skyloom: Station Driver advice.";

// In seconds, and in rising order, because updateGusts passes the result of an ended window on to
// the longer ones after it.
constexpr double kGustWindowSeconds[4] = {60.0, 300.0, 600.0, 900.0};
constexpr double kBatteryMailInterval = 86400.0;

} // namespace

WLLStation::WLLStation(WLLHost& host)
    : m_host(host)
{
    for (int i = 0; i < 4; ++i)
        m_gust[i].length = kGustWindowSeconds[i];
}

void WLLStation::prepareToRun()
{
    {
        QMutexLocker lock(&m_recordLock);
        highest_rain_rate = 0.0f;
        const double now = m_host.now();
        // Each window starts now, so that it first ends after its full length.
        for (GustWindow& w : m_gust)
            w.start_time = now;
    }
    m_host.logString(localized(QStringLiteral("Running.")));
}

void WLLStation::updateData(WLLLink& link)
{
    // The smoothing step runs after the readings were accepted and writes to the decoder's record,
    // so the average direction channel shows its result no earlier than the next accepted answer.
    // It also runs after a failed fetch, using the last decoded direction.
    sequentialUpdateData(link);
    integratorUpdate();
}

void WLLStation::decodeAnswer(const QJsonObject& data)
{
    m_decoder.decode_data(data, m_host, nullptr);
    checkBatteries(data);
    // The smoothed direction starts from the first direction measured in wind,
    // so that the first samples do not report north.
    WLLRecord& d = m_decoder.davis_weather;
    // Done once in the object's life. A direction that comes with a wind speed of 0 does not count
    // as measured.
    if (!m_directionSeeded && d.got_winddirection && d.got_windspeed && d.windspeed_in_KMH > 0.0) {
        d.average_winddirection = d.winddirection_in_degrees;
        m_directionSeeded = true;
    }
}

// One polling pass. Success resets the failure counters and returns early; the rest of the method
// deals with repeated failure.
void WLLStation::sequentialUpdateData(WLLLink& link)
{
    WLLRecord& davis = m_decoder.davis_weather;
    // Cleared before the fetch, so that a success left over from an earlier pass cannot count for
    // this one.
    davis.got_comms = false;

    // The fetch: only while the connection handle is not closed.
    if (link.isOpen()) {
        QJsonObject data;
        if (link.fetch(&data)) {
            decodeAnswer(data);
            QMutexLocker lock(&m_recordLock);
            // Marks the time of each fetched answer, before got_comms is looked at.
            updateTime = m_host.now();
        }
    }

    const bool gotComms = davis.got_comms;
    if (gotComms) {
        // Log lines are collected under the lock and written after its release, so that readers do
        // not wait for the log.
        QStringList logLines;
        {
            QMutexLocker lock(&m_recordLock);
            m_goodComms = davis.good_comms;
            m_consoleVolts = m_decoder.console_battery_voltage;
            m_stormMm = m_decoder.current_rain_storm_mm;
            m_stormStart = m_decoder.current_rain_storm_start_time;
            acceptReadings(&logLines);
            updateGusts();
        }
        for (const QString& line : logLines)
            m_host.logString(line);
        fail_count = 0;
    } else {
        ++fail_count;
        // The first two failures in a row do nothing while the link is open. From the third on,
        // each failed pass raises bad_comms and cycles the link; a closed link is cycled at once,
        // without that count before the third failure.
        if (fail_count >= 3 || !link.isOpen()) {
            if (fail_count >= 3) {
                QMutexLocker lock(&m_recordLock);
                ++hw_weather.bad_comms;
            }
            link.sleep();
            link.pause();
            link.awake();
        }
    }

    const bool sendAdmin = m_host.boolSetting(QLatin1String(kSettingSendAdminEmail));
    if (gotComms) {
        reset_SLABS_count = 0;
        // Despite its name, this flag is set at each reset attempt whether or not a mail went out.
        // Here it means that the last reset failed and the station has now come back by itself.
        if (sent_driver_failed_mail) {
            sent_driver_failed_mail = false;
            have_sent_initial_fail_email = false;
            m_host.logString(localized(QStringLiteral("***Davis IP reset successful.")));
            if (sendAdmin)
                sendSuccessMail();
        }
        return;
    }

    ++reset_SLABS_count;
    // Four failed passes return here and the fifth goes on to the reset. With the counter back at
    // 0, the next attempt comes after five more failures. Five failures in a row raise bad_comms
    // by 4: one each for passes 3, 4 and 5 above, and one more below.
    if (reset_SLABS_count <= 4)
        return;

    reset_SLABS_count = 0;
    {
        QMutexLocker lock(&m_recordLock);
        ++hw_weather.bad_comms;
    }
    m_host.logString(localized(QStringLiteral(
        "***DavisWLLiveDriver - comms have stopped responding. Trying to reset the comms...")));
    sent_driver_failed_mail = true;
    // One mail for each outage. The flag is set before sending, so a refused mail is not tried
    // again until communication has recovered.
    if (sendAdmin && !have_sent_initial_fail_email) {
        have_sent_initial_fail_email = true;
        const bool sent = m_host.sendAdminEmail(
            localized(QStringLiteral("Comms to station have failed, trying to reset. Results to follow...")),
            localized(QLatin1String(kAdviceSubject)));
        m_host.console(sent ? QStringLiteral("Skyloom: Sent station driver problem email")
                            : QStringLiteral("Skyloom: Failed to send station driver problem email"));
    }

    if (link.resetSLABS()) {
        m_host.logString(localized(QStringLiteral("***Davis IP reset successful.")));
        sent_driver_failed_mail = false;
        have_sent_initial_fail_email = false;
        if (sendAdmin)
            sendSuccessMail();
        return;
    }

    m_host.logString(localized(QStringLiteral("***Davis comms has stopped responding. COULD NOT RESET IT!")));
    m_host.console(QStringLiteral("!!!Skyloom: Station Driver FAILURE!!!"));
    // Sent once per run, and only when the user wants administrator mails.
    if (sendAdmin && !have_sent_driver_fail_email) {
        const bool sent = m_host.sendAdminEmail(
            localized(QStringLiteral("Station comms reset FAILED. Weather is no longer updating. "
                                     "Please check station and I.P. connections.")),
            localized(QStringLiteral("!!!Skyloom: Station Driver FAILURE!!!")));
        m_host.console(sent ? QStringLiteral("Skyloom: Sent station driver problem did not clear email")
                            : QStringLiteral("Skyloom: Failed to send station driver problem did not clear email"));
        // A refused mail is tried again at the next failed reset.
        have_sent_driver_fail_email = sent;
    }
}

// Does not look at the mail setting; both callers check it first.
void WLLStation::sendSuccessMail()
{
    m_host.console(QLatin1String(kAdviceSubject));
    const bool sent = m_host.sendAdminEmail(localized(QStringLiteral("Comms reset successful.")),
                                            localized(QLatin1String(kAdviceSubject)));
    m_host.console(sent ? QStringLiteral("Skyloom: Sent station driver problem cleared email")
                        : QStringLiteral("Skyloom: Failed to send station driver problem cleared email"));
}

// Copies each decoded reading into hw_weather if it lies in its range. Must run with m_recordLock
// held, which is why log lines go into logLines. A refused or absent reading usually loses only
// its flag: the last accepted value stays in the record, so the flag must be checked before the
// value is used.
void WLLStation::acceptReadings(QStringList* logLines)
{
    const WLLRecord& d = m_decoder.davis_weather;
    const WLLDecoder::Carried& carried = m_decoder.carried;
    WLLRecord& hw = hw_weather;

    // A reading the answer did not carry (the station has no such sensor, or
    // sent it null) is no reading and no refusal: only its flag is cleared.
    auto refuse = [&](bool wasCarried, bool& flag, qint32* failCount) {
        flag = false;
        if (!wasCarried)
            return false;
        // A refusal raises the overall count and, where one is passed, the sensor's own count. The
        // return value tells a refusal (true) from a reading that was not carried (false).
        ++hw.implausible_data;
        if (failCount)
            ++*failCount;
        return true;
    };

    // Inside temperature.
    if (d.int_temperature_in_C > -50.0 && d.int_temperature_in_C < 100.0 && d.got_int_temperature
        && carried.int_temperature) {
        hw.int_temperature_in_C = d.int_temperature_in_C;
        hw.got_int_temperature = true;
    } else {
        refuse(carried.int_temperature, hw.got_int_temperature, nullptr);
    }

    // Outside temperature.
    if (d.ext_temperature_in_C > -150.0 && d.ext_temperature_in_C < 100.0 && d.got_ext_temperature
        && carried.ext_temperature) {
        hw.ext_temperature_in_C = d.ext_temperature_in_C;
        hw.got_ext_temperature = true;
    } else {
        refuse(carried.ext_temperature, hw.got_ext_temperature, &m_fails.ext_temp_sensor_fails);
    }

    // Wind speed, with the 10-minute average.
    if (d.windspeed_in_KMH > -1.0 && d.windspeed_in_KMH < 180.0 && d.got_windspeed && carried.windspeed) {
        hw.windspeed_in_KMH = d.windspeed_in_KMH;
        hw.got_windspeed = true;
        // The average has no range check of its own; it is accepted or flagged invalid together
        // with the current speed.
        hw.average_windspeed_in_KMH = d.average_windspeed_in_KMH;
        hw.got_average_windspeed = true;
    } else {
        refuse(carried.windspeed, hw.got_windspeed, &m_fails.windspeed_sensor_fails);
        hw.got_average_windspeed = false;
    }

    // Wind direction, with the smoothed average.
    if (d.winddirection_in_degrees > -1.0 && d.winddirection_in_degrees < 361.0 && d.got_winddirection
        && carried.winddirection) {
        hw.winddirection_in_degrees = d.winddirection_in_degrees;
        // The average shares the flag of the current direction, so a refused direction makes both
        // invalid.
        hw.average_winddirection = d.average_winddirection;
        hw.got_winddirection = true;
    } else if (refuse(carried.winddirection, hw.got_winddirection, &m_fails.winddirection_sensor_fails)) {
        if (!m_host.boolSetting(QLatin1String(kSettingDontSendWind))) {
            // Logs the first refusal and then one in 300: the count runs from 0 to 300 and returns
            // to 0, so refusals 1, 301 and 601 are logged. Good readings in between do not reset
            // it.
            if (wind_error_count == 0)
                logLines->append(localized(QLatin1String(kWindDirectionMessage)));
            if (++wind_error_count >= 300)
                wind_error_count = 0;
        }
    }

    // Pressure.
    if (d.rel_pressure_in_MB > 0.0 && d.rel_pressure_in_MB < 1500.0 && d.got_rel_pressure && carried.rel_pressure) {
        hw.rel_pressure_in_MB = d.rel_pressure_in_MB;
        hw.got_rel_pressure = true;
    } else {
        refuse(carried.rel_pressure, hw.got_rel_pressure, &m_fails.pressure_sensor_fails);
    }

    // Rain rate: the decoder gives 0 for a rate it could not use.
    if (!carried.rain_rate) {
        hw.got_precipitation_per_hour = false;
    } else if (d.precipitation_in_mm_per_hour > -1.0 && d.precipitation_in_mm_per_hour < 2000.0) {
        hw.precipitation_in_mm_per_hour = d.precipitation_in_mm_per_hour;
        hw.got_precipitation_per_hour = true;
        // Compared as float, the precision the maximum is stored in, so that rounding alone does
        // not make a new maximum. The value builds up until getAndResetHighestRainRate clears it.
        if (float(d.precipitation_in_mm_per_hour) > highest_rain_rate)
            highest_rain_rate = float(d.precipitation_in_mm_per_hour);
    } else {
        refuse(true, hw.got_precipitation_per_hour, &m_fails.rain_h_fails);
    }

    // Dew point.
    if (d.dewpoint_in_C > -200.0 && d.dewpoint_in_C < 200.0 && d.got_dewpoint && carried.dewpoint) {
        hw.dewpoint_in_C = d.dewpoint_in_C;
        hw.got_dewpoint = true;
    } else {
        refuse(carried.dewpoint, hw.got_dewpoint, nullptr);
    }

    // Wind chill.
    if (d.windchill_in_C > -500.0 && d.windchill_in_C < 150.0 && d.got_windchill && carried.windchill) {
        hw.windchill_in_C = d.windchill_in_C;
        hw.got_windchill = true;
    } else {
        refuse(carried.windchill, hw.got_windchill, nullptr);
    }

    // Inside and outside humidity.
    if (d.int_humidity >= 0 && d.int_humidity <= 100 && d.got_int_hum && carried.int_hum) {
        hw.int_humidity = d.int_humidity;
        hw.got_int_hum = true;
    } else {
        refuse(carried.int_hum, hw.got_int_hum, nullptr);
    }
    if (d.ext_humidity >= 0 && d.ext_humidity <= 100 && d.got_ext_hum && carried.ext_hum) {
        hw.ext_humidity = d.ext_humidity;
        hw.got_ext_hum = true;
    } else {
        refuse(carried.ext_hum, hw.got_ext_hum, &m_fails.ext_hum_fails);
    }

    // Solar radiation: below 0 means no sensor, which is not an error.
    if (d.solar_radiation_WM2 >= 0.0 && d.solar_radiation_WM2 <= 1800.0) {
        hw.solar_radiation_WM2 = d.solar_radiation_WM2;
        hw.got_solar_radiation = true;
    } else if (d.solar_radiation_WM2 > 1800.0) {
        // For example, 1900 is refused and counted, while -1 only clears the flag below. Both
        // leave the last accepted value in place.
        refuse(true, hw.got_solar_radiation, &m_fails.solar_fails);
    } else {
        hw.got_solar_radiation = false;
    }

    // UV index: below 0 means no sensor.
    if (d.uv_index >= 0.0 && d.uv_index <= 16.0) {
        hw.uv_index = d.uv_index;
        hw.got_uv_index = true;
    } else if (d.uv_index > 16.0) {
        refuse(true, hw.got_uv_index, &m_fails.uv_fails);
    } else {
        // Unlike solar radiation, a missing UV sensor also sets the value back to 0.
        hw.uv_index = 0.0;
        hw.got_uv_index = false;
    }

    // Daily rain, which also stands for the total rain; a reply without it
    // has neither.
    if (!d.got_precipitation_per_24hour && !d.got_total_rain) {
        hw.got_precipitation_per_24hour = false;
        hw.got_total_rain = false;
    } else if (d.precipitation_in_mm_24hour > -1.0 && d.precipitation_in_mm_24hour < 16000.0) {
        hw.precipitation_in_mm_24hour = d.precipitation_in_mm_24hour;
        hw.got_precipitation_per_24hour = true;
        // The daily value decides both flags; the total's own check below changes only its value.
        hw.got_total_rain = true;
    } else {
        hw.got_precipitation_per_24hour = false;
        hw.got_total_rain = false;
        ++hw.implausible_data;
    }
    // There is no upper limit here. A value of -1 or less is stored as -1 and counted as
    // implausible.
    if (d.total_rain_in_mm > -1.0) {
        hw.total_rain_in_mm = d.total_rain_in_mm;
    } else {
        hw.total_rain_in_mm = -1.0;
        ++hw.implausible_data;
    }

    // Copied as they come.
    for (int i = 0; i < 7; ++i) {
        // Seven entries are copied, matching channels 24 to 30 and 31 to 37 in readingLocked. Each
        // entry carries its own valid flag, so no check is needed here.
        hw.T1toT8[i] = d.T1toT8[i];
        hw.H1toH8[i] = d.H1toH8[i];
    }
    for (int i = 0; i < 4; ++i) {
        hw.Sm1toSm4[i] = d.Sm1toSm4[i];
        hw.Lw1toLw4[i] = d.Lw1toLw4[i];
        hw.St1toSt4[i] = d.St1toSt4[i];
        hw.Lt1toLt4[i] = d.Lt1toLt4[i];
    }
    hw.monthly_rain = d.monthly_rain;
    hw.got_monthly_rain = d.got_monthly_rain;
    hw.yearly_rain = d.yearly_rain;
    hw.got_yearly_rain = d.got_yearly_rain;
    hw.daily_et = d.daily_et;
    hw.got_daily_et = d.got_daily_et;
    hw.monthly_et = d.monthly_et;
    hw.got_monthly_et = d.got_monthly_et;
    hw.yearly_et = d.yearly_et;
    hw.got_yearly_et = d.got_yearly_et;
    hw.current_conditions[0] = '\0';
    hw.got_current_conditions = true;
}

// Keeps, for each window length, the gust being reported and the highest speed seen in the running
// window. Needs m_recordLock held and must follow acceptReadings, because the windows collect the
// accepted speed. Example for 1 minute with a sample every 10 s: 25 km/h at 0 s, then 10 km/h. At
// 70 s the window ends and reports its highest, 25, and starts again from 0; at 140 s the next one
// ends and the report falls to 10.
void WLLStation::updateGusts()
{
    const WLLRecord& d = m_decoder.davis_weather;
    WLLRecord& hw = hw_weather;
    double* reported[4] = {&hw.windgust_in_KMH_1_mins, &hw.windgust_in_KMH_5_mins,
                           &hw.windgust_in_KMH_10_mins, &hw.windgust_in_KMH_15_mins};
    double* reportedDir[4] = {&hw.wind_gust_dir1minute, &hw.wind_gust_dir5minute,
                              &hw.wind_gust_dir10minute, &hw.wind_gust_dir15minute};
    const double now = m_host.now();

    if (d.got_windspeed) {
        const double v = d.windspeed_in_KMH;
        // A gust that rises takes the direction it blows from.
        for (int i = 0; i < 4; ++i) {
            if (*reported[i] < v) {
                *reported[i] = v;
                *reportedDir[i] = d.winddirection_in_degrees;
                // A new high restarts the window, so it is reported for at least a full window
                // length from now.
                m_gust[i].start_time = now;
            }
        }
        if (*reported[0] == 0.0) {
            for (int i = 0; i < 4; ++i) {
                *reported[i] = v;
                *reportedDir[i] = d.winddirection_in_degrees;
            }
        }
        // Collects the highest accepted speed since the window last ended, which becomes the
        // reported gust when it ends again.
        for (GustWindow& w : m_gust) {
            if (w.highest_kmh < float(hw.windspeed_in_KMH)) {
                w.highest_kmh = float(hw.windspeed_in_KMH);
                w.direction = float(hw.winddirection_in_degrees);
            }
        }
    }

    // Shortest window first; an ending window also fills longer gusts that are 0.
    for (int i = 0; i < 4; ++i) {
        GustWindow& w = m_gust[i];
        // A window ends only once more than its length has passed; at exactly 60 s the 1-minute
        // window still runs.
        if (now - w.start_time <= w.length)
            continue;
        *reported[i] = w.highest_kmh;
        *reportedDir[i] = w.direction;
        for (int j = i + 1; j < 4; ++j) {
            if (*reported[j] == 0.0) {
                *reported[j] = w.highest_kmh;
                *reportedDir[j] = w.direction;
            }
        }
        w.start_time = now;
        // The direction is kept, so a window without wind reports 0 with the direction of the last
        // gust.
        w.highest_kmh = 0.0f;
    }
}

// Moves the average wind direction towards the current one by a hundredth of their angular
// difference per pass, which damps short swings.
void WLLStation::integratorUpdate()
{
    WLLRecord& d = m_decoder.davis_weather;
    // The first ten calls copy the direction as it is, so the average starts from a real direction
    // instead of creeping there in small steps.
    if (integrator_start_count < 10) {
        ++integrator_start_count;
        d.average_winddirection = d.winddirection_in_degrees;
        return;
    }
    float a = float(d.average_winddirection);
    if (a < 0.0f)
        a = 0.0f;
    // The step can cross north, so the result is brought back into 0 to 360. With a difference of
    // 50, an average of 359.9 becomes 360.4 and then 0.4; with -50, 0.2 becomes -0.3 and then
    // 359.7.
    a += float(m_host.GetAngularDiff(a, d.winddirection_in_degrees) / 100.0);
    if (a > 360.0f)
        a -= 360.0f;
    if (a < 0.0f)
        a += 360.0f;
    d.average_winddirection = a;
}

// Updates the battery state of each transmitter named in the answer, publishes it as bit masks,
// and mails a report when a state has changed. It runs for every fetched answer, before got_comms
// is checked.
void WLLStation::checkBatteries(const QJsonObject& data)
{
    const QJsonValue conditions = data.value(QLatin1String("conditions"));
    // Without a list of conditions, the battery states and masks stay as they were.
    if (!conditions.isArray())
        return;
    bool changed[kTransmitters] = {};
    bool anyChange = false;
    for (const QJsonValue& v : conditions.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject rec = v.toObject();
        const QJsonValue kind = rec.value(QLatin1String("data_structure_type"));
        const QJsonValue txid = rec.value(QLatin1String("txid"));
        // Only records of structure type 1 with a numeric transmitter number are used for the
        // battery state.
        if (!kind.isDouble() || kind.toDouble() != 1.0 || !txid.isDouble())
            continue;
        const double id = txid.toDouble();
        // The number becomes an array index, so it must be whole and between 1 and kTransmitters;
        // 2.5 is skipped too.
        if (!(id >= 1.0 && id <= double(kTransmitters)) || id != std::floor(id))
            continue;   // no slot for this transmitter
        const QJsonValue flag = rec.value(QLatin1String("trans_battery_flag"));
        bool low;
        // A missing flag counts as a good battery. A null or a text skips the record, and then the
        // transmitter is not marked as seen by it either.
        if (flag.isUndefined())
            low = false;
        else if (flag.isBool())
            low = flag.toBool();
        else if (flag.isDouble())
            low = flag.toDouble() != 0.0;
        else
            continue;   // null: the state stays as it was
        TransmitterBattery& b = m_battery[int(id) - 1];
        b.seen = true;
        if (b.low != low) {
            b.low = low;
            changed[int(id) - 1] = true;
            anyChange = true;
        }
    }

    // Bit n stands for transmitter n + 1: with transmitters 1 and 3 low the mask is 1 + 4 = 5.
    // Transmitter 9 needs bit value 256, which would not fit in 8 bits.
    quint16 mask = 0, heard = 0;
    for (int n = 0; n < kTransmitters; ++n) {
        if (m_battery[n].low)
            mask |= quint16(1u << n);
        if (m_battery[n].seen)
            heard |= quint16(1u << n);
    }
    {
        // Callers are given only these masks, under the lock; m_battery itself is used without it,
        // in this method and in powerReport.
        QMutexLocker lock(&m_recordLock);
        m_batteryMask = mask;
        m_heardMask = heard;
    }
    // With the setting off, the new states are already stored and no mail time is set, so turning
    // it on later does not report past changes.
    if (!anyChange || !m_host.boolSetting(QLatin1String(kSettingSendPowerEmail)))
        return;

    // A transmitter mailed about within the last day does not mail again.
    const double now = m_host.now();
    bool report = false;
    for (int n = 0; n < kTransmitters; ++n) {
        TransmitterBattery& b = m_battery[n];
        // A last mail time of 0 means never mailed. For example, a battery mailed as low that is
        // good again an hour later causes no mail; a change 25 hours after the mail does.
        if (!changed[n] || (b.lastMailTime != 0.0 && now - b.lastMailTime < kBatteryMailInterval))
            continue;
        // Set before sending, so a mail that fails also starts the one-day wait. Several changes
        // in one answer share a single mail.
        b.lastMailTime = now;
        report = true;
    }
    if (!report)
        return;
    m_host.console(QStringLiteral("Skyloom Vantage Driver: Detected Tx battery status change, trying to send admin email"));
    const QString body = powerReport();
    m_host.logString(body);
    const bool sent = m_host.sendAdminEmail(body, localized(QStringLiteral("Skyloom Admin Alert (Station Power)")));
    m_host.console(sent ? QStringLiteral("Skyloom: Sent admin email.") : QStringLiteral("Skyloom: Admin email failed."));
}

QString WLLStation::powerReport() const
{
    bool anyLow = false;
    for (const TransmitterBattery& b : m_battery)
        anyLow = anyLow || b.low;
    // Reached also when the last low battery has recovered, so this text serves as the all-clear.
    if (!anyLow)
        return localized(QStringLiteral(
            "Skyloom Vantage Driver: ***Station Power Advice*** All transmitter batteries are good."));
    QString body = localized(QStringLiteral("Skyloom Vantage Driver: Station Power Alert. Transmitter battery failure.\n"));
    // Transmitters 1 to 8 always; 9 only when the device has one.
    for (int n = 0; n < kTransmitters; ++n) {
        // Index 8 is transmitter 9. Up to 8, a transmitter that was never heard is listed by its
        // stored state.
        if (n == 8 && !m_battery[n].seen)
            break;
        const bool failed = m_battery[n].low;
        if (n == 0) {
            body += localized(failed ? QStringLiteral("ISS battery - Fail.\n") : QStringLiteral("ISS battery - Good.\n"));
        } else {
            const QString line = localized(failed ? QStringLiteral("Transmitter %i - Fail.\n")
                                                  : QStringLiteral("Transmitter %i - Good.\n"));
            // The number goes in after translation, so one translated text serves all
            // transmitters.
            body += QString(line).replace(QLatin1String("%i"), QString::number(n + 1));
        }
    }
    return body;
}

// Maps a channel number to its value, valid flag and error count. The caller must hold
// m_recordLock, as getChannelData does. The numbers are fixed positions: 0 to 23 and 54 to 62 are
// handled one by one, 24 to 53 are blocks of sensor arrays.
WLLReading WLLStation::readingLocked(int index) const
{
    const WLLRecord& hw = hw_weather;
    auto r = [](double value, bool valid, qint64 errors = 0) {
        WLLReading out;
        out.value = value;
        out.valid = valid;
        out.sensor_errors = errors;
        return out;
    };
    switch (index) {
    // Where no count is passed, as for inside temperature, the channel reports 0 sensor errors
    // even though refusals still raise implausible_data.
    case 0: return r(hw.ext_temperature_in_C, hw.got_ext_temperature, m_fails.ext_temp_sensor_fails);
    case 1: return r(double(hw.ext_humidity), hw.got_ext_hum, m_fails.ext_hum_fails);
    case 2: return r(hw.int_temperature_in_C, hw.got_int_temperature);
    case 3: return r(double(hw.int_humidity), hw.got_int_hum);
    case 4: return r(hw.dewpoint_in_C, hw.got_dewpoint);
    case 5: return r(hw.rel_pressure_in_MB, hw.got_rel_pressure, m_fails.pressure_sensor_fails);
    case 6: return r(hw.precipitation_in_mm_per_hour, hw.got_precipitation_per_hour, m_fails.rain_h_fails);
    case 7: return r(hw.precipitation_in_mm_24hour, hw.got_precipitation_per_24hour);
    case 8: return r(hw.total_rain_in_mm, hw.got_total_rain);
    case 9: return r(hw.windspeed_in_KMH, hw.got_windspeed, m_fails.windspeed_sensor_fails);
    case 10: return r(hw.winddirection_in_degrees, hw.got_winddirection, m_fails.winddirection_sensor_fails);
    case 11: return r(hw.average_winddirection, hw.got_winddirection);
    case 12: return r(hw.windchill_in_C, hw.got_windchill);
    case 13: return r(hw.average_windspeed_in_KMH, hw.got_average_windspeed);
    // Gusts have no flags of their own: their speeds follow the wind speed flag and their
    // directions the wind direction flag.
    case 14: return r(hw.windgust_in_KMH_1_mins, hw.got_windspeed);
    case 15: return r(hw.windgust_in_KMH_5_mins, hw.got_windspeed);
    case 16: return r(hw.windgust_in_KMH_10_mins, hw.got_windspeed);
    case 17: return r(hw.windgust_in_KMH_15_mins, hw.got_windspeed);
    case 18: return r(hw.wind_gust_dir1minute, hw.got_winddirection);
    case 19: return r(hw.wind_gust_dir5minute, hw.got_winddirection);
    case 20: return r(hw.wind_gust_dir10minute, hw.got_winddirection);
    case 21: return r(hw.wind_gust_dir15minute, hw.got_winddirection);
    case 22: return r(hw.solar_radiation_WM2, hw.got_solar_radiation, m_fails.solar_fails);
    case 23: return r(hw.uv_index, hw.got_uv_index, m_fails.uv_fails);
    case 54: return r(hw.monthly_rain, hw.got_monthly_rain);
    case 55: return r(hw.yearly_rain, hw.got_yearly_rain);
    case 56: return r(hw.daily_et, hw.got_daily_et);
    case 57: return r(hw.monthly_et, hw.got_monthly_et);
    case 58: return r(hw.yearly_et, hw.got_yearly_et);
    // The communication and error counters are valid at all times, even before the first answer.
    case 59: return r(double(m_goodComms), true);
    case 60: return r(double(hw.bad_comms), true);
    case 61: return r(double(checksum_errors), true);
    case 62: return r(double(hw.implausible_data), true);
    default: break;
    }
    // Two blocks of 7 channels are followed by four blocks of 4, and subtracting the first number
    // of a block gives the array index. Channel 40 is Sm1toSm4[2] and channel 53 is Lt1toLt4[3].
    const WLLSensorValue* v = nullptr;
    if (index >= 24 && index <= 30)
        v = &hw.T1toT8[index - 24];
    else if (index >= 31 && index <= 37)
        v = &hw.H1toH8[index - 31];
    else if (index >= 38 && index <= 41)
        v = &hw.Sm1toSm4[index - 38];
    else if (index >= 42 && index <= 45)
        v = &hw.Lw1toLw4[index - 42];
    else if (index >= 46 && index <= 49)
        v = &hw.St1toSt4[index - 46];
    else if (index >= 50 && index <= 53)
        v = &hw.Lt1toLt4[index - 50];
    if (v)
        return r(v->value, v->valid);
    return WLLReading{};
}

WLLReading WLLStation::getChannelData(int index) const
{
    // Checked before the lock is taken, so the log call does not hold it. The caller gets a
    // default reading.
    if (index < 0 || index >= WLLChannelTable::kNumberOfChannels) {
        m_host.logString(QStringLiteral("WLIP driver - Get channel value hit default!"));
        return WLLReading{};
    }
    QMutexLocker lock(&m_recordLock);
    return readingLocked(index);
}

double WLLStation::getTimeOfLastUpdate() const
{
    QMutexLocker lock(&m_recordLock);
    return updateTime;
}

double WLLStation::getAndResetHighestRainRate()
{
    // Reading and clearing under one lock ensures that a higher rate arriving in between is not
    // lost.
    QMutexLocker lock(&m_recordLock);
    const double r = highest_rain_rate;
    highest_rain_rate = 0.0f;
    return r;
}

double WLLStation::getRainStormValue() const
{
    // The storm amount and start time are the decoder's values from the last good pass, copied
    // without a range check.
    QMutexLocker lock(&m_recordLock);
    return m_stormMm;
}

double WLLStation::getRainStormStartTime() const
{
    QMutexLocker lock(&m_recordLock);
    return m_stormStart;
}

// Either pointer may be null if that value is not wanted. The battery mask is cut to its low 8
// bits, so it covers transmitters 1 to 8: a stored 257 (transmitters 9 and 1) is returned as 1.
void WLLStation::getStationVoltages(quint8* batteryMask, float* consoleVolts) const
{
    QMutexLocker lock(&m_recordLock);
    if (batteryMask)
        *batteryMask = quint8(m_batteryMask & 0xFF);
    if (consoleVolts)
        *consoleVolts = m_consoleVolts;
}

// Returns all 16 bits, including transmitter 9. A bit once set stays set, because a transmitter's
// seen mark is not cleared here.
quint16 WLLStation::transmittersHeard() const
{
    QMutexLocker lock(&m_recordLock);
    return m_heardMask;
}

// Returns a copy made under the lock, so the caller has one consistent set of readings that later
// passes do not change.
WLLRecord WLLStation::acceptedRecord() const
{
    QMutexLocker lock(&m_recordLock);
    return hw_weather;
}

// Counts refusals per sensor since the object was made; a good reading does not reset them.
WLLStation::SensorFails WLLStation::sensorFails() const
{
    QMutexLocker lock(&m_recordLock);
    return m_fails;
}
