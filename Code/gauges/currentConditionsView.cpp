/*
 * Paints the current-conditions panel into an image and keeps it moving. Samples are queued to the
 * object's event loop, converted to the user's units and stored as targets; integrationTick() then
 * moves the displayed copies toward those targets, and draw_content() repaints the instruments
 * that changed visibly and announces the touched rectangle by canvasChanged(). A missing reading
 * travels through all of this as not-a-number, which blanks its pointer and prints as "N/A" or
 * "-.-". The window copy ticks fast, then slowly, then rests until wake(), while the web copy
 * ticks once a second. The JPEG pictures are cut from the same canvas after one extra tick.
 */
#include "gauges/currentConditionsView.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QtMath>

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "gauges/GaugeCanvas.h"
#include "gauges/GaugeColours.h"
#include "gauges/GaugeScales.h"
#include "platform/Defaults.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/WeatherAlgorithms.h"

namespace {

// The two scale tops belong to the class: both copies share them for the
// program's life. The wind speed top starts again when the speed unit changes.
double g_windSpeedTop = 8.0;
// The speed unit in which the top above was grown; -1 until a wind speed dial has been drawn, so
// the first drawing takes over the unit in use.
int g_windSpeedTopUnits = -1;
// In W/m2. It grows in steps of 200 and comes down again only through resetScaleTops().
double g_solarTop = 200.0;

// The diameter of a dial's face. The dials' boxes start 140 apart, so 20 remain between two faces.
constexpr int kDial = 120;

// Ordering comparisons with this value are false. Tests written as !(highest >= v) count on that:
// they also take v when there is no highest value yet.
constexpr double kNone = currentConditionsView::kNone;

// Major, minor and patch of the kernel release, read once; -1 when unknown.
void GetKernelVersion(short& major, short& minor, short& patch)
{
    // The initialiser runs at the first call, and C++ guarantees that it runs once even when
    // several threads arrive together.
    static const std::array<short, 3> version = [] {
        std::array<short, 3> v{-1, -1, -1};
        struct utsname name;
        if (uname(&name) == 0) {
            short a = -1, b = -1, c = -1;
            // All three numbers must be read: "6.8.0-45-generic" gives 6, 8 and 0, because the
            // scan ends after the third, while "6.8" yields two and leaves the version at -1.
            if (std::sscanf(name.release, "%hd.%hd.%hd", &a, &b, &c) == 3)
                v = {a, b, c};
        }
        return v;
    }();
    major = version[0];
    minor = version[1];
    patch = version[2];
}

// A setting in the reader's type; its declared factory value when the store
// holds none (no factory table registered).
double settingReal(const SettingKey& s)
{
    return Defaults::toReal(s.valueOrFactory());
}

qint64 settingInteger(const SettingKey& s)
{
    return Defaults::toInteger(s.valueOrFactory());
}

bool settingBool(const SettingKey& s)
{
    return Defaults::toBool(s.valueOrFactory());
}

// The top of a temperature scale: `tempGaugeMaxF` (a real) for Fahrenheit,
// `tempGaugeMaxC` (a whole number) for Celsius. Unset, the Celsius top is
// 40 °C, as near the Fahrenheit scale's 100 °F as a round figure comes, so a
// warm day stays inside the scale.
double temperatureTop(const SettingKey& units)
{
    // Any choice other than 0 counts as Fahrenheit here.
    if (settingInteger(units) != 0)
        return settingReal(Settings::tempGaugeMaxF);
    return double(settingInteger(Settings::tempGaugeMaxC));
}

// The part of the gap that `steps` ticks of moving by the `divisor`-th part
// of what is left close.
double stepsFraction(double divisor, int steps)
{
    // Each tick leaves (1 - 1/divisor) of the gap, so the shares multiply rather than add. With
    // divisor 40 and 30 steps the result is 1 - 0.975^30, about 0.53, and not 30/40. With divisor
    // 1 the whole gap closes whatever the number of steps.
    return steps <= 1 ? 1.0 / divisor : 1.0 - std::pow(1.0 - 1.0 / divisor, steps);
}

// A missing target makes the shown value missing at once; a target that
// comes back after missing is shown at once, with nothing to move from.
bool takeMissing(double& shown, double target)
{
    // True tells the caller that the assignment was all there was to do. Stepping on from here
    // would keep a missing value missing for good, since a sum with not-a-number is not a number
    // either.
    if (std::isnan(target) || std::isnan(shown)) {
        shown = target;
        return true;
    }
    return false;
}

// Moves `shown` toward `target` by the `divisor`-th part of the gap, `steps`
// times over.
void approach(double& shown, double target, double divisor, int steps = 1)
{
    if (takeMissing(shown, target))
        return;
    // From 10 toward 50 with divisor 40, one step adds 40/40 = 1 and gives 11; the next adds
    // 39/40. The steps shrink with the gap, so the end is approached rather than hit, and the
    // callers judge arrival by a tolerance.
    if (shown != target)
        shown += (target - shown) * stepsFraction(divisor, steps);
}

// Works like approach(), but steps by the angle between the two bearings instead of their plain
// difference, then folds the result back into one turn.
void approachBearing(double& shown, double target, double divisor, int steps = 1)
{
    if (takeMissing(shown, target) || shown == target)
        return;
    shown += WeatherAlgorithms::GetAngularDiff(shown, target) * stepsFraction(divisor, steps);
    // One turn added or removed is enough for a step smaller than a turn: 361 becomes 1 and -3
    // becomes 357. North can come out as either end: 360 becomes 0, while 0 becomes 360.
    if (shown >= 360.0)
        shown -= 360.0;
    else if (shown <= 0.0)
        shown += 360.0;
}

// The turning direction is dropped here. approachBearing() needs it; the redraw and rest tests do
// not.
double bearingGap(double shown, double target)
{
    return std::fabs(WeatherAlgorithms::GetAngularDiff(shown, target));
}

// Both missing, or both present and within `step` of each other.
bool near(double shown, double target, double step)
{
    // With a shown value and a missing target the difference is not a number and the comparison is
    // false, so a reading that has just gone missing counts as not yet arrived.
    return std::isnan(shown) ? std::isnan(target) : std::fabs(shown - target) <= step;
}

// The counterpart of near() for the circle. A gap of exactly `step` is still too far here, whereas
// near() accepts it.
bool nearBearing(double shown, double target, double step)
{
    return std::isnan(shown) ? std::isnan(target) : bearingGap(shown, target) < step;
}

// The smallest pointer moves worth a redraw: about a third of a pixel at
// the tip of a dial's pointer.
constexpr double kBearingStep = 0.5;  // degrees
// These steps serve twice: drawInstrumentIfDue() redraws a dial once a pointer has moved this far,
// and fastSettled() and settled() accept a pointer this close as arrived. A change here alters
// both the smoothness and the moment the timer rests.
constexpr double kSpeedStep = 0.05;   // in the user's wind speed unit
constexpr double kSolarStep = 1.0;    // W/m2
// The slow average pointers crawl towards their values for minutes after
// each sample: they are drawn again once they have moved a pixel or two,
// not at every sub-pixel step, so that a crawl costs a redraw every few
// seconds rather than one a second.
constexpr double kAverageBearingStep = 2.0;
constexpr double kAverageSpeedStep = 0.2;
constexpr double kAverageSolarStep = 4.0;
// The window copy's ticks: fast while a pointer or a bar is on its way, one a
// second while only the slow average pointers still crawl (they move a
// visible step every few seconds at most).
constexpr int kFastTickMs = 33;
// Holds 1000 / 33 = 30 whole fast ticks, the number of steps that integrationTick() makes up for
// in one slow tick.
constexpr int kSlowTickMs = 1000;

// The arc dials: fraction 0 at the lower left, 1 at the lower right, turning
// clockwise through 270 degrees over the top.
double arcAngle(double fraction)
{
    // Degrees counter-clockwise from straight up, as pointer() turns them: fraction 0 gives 495,
    // which is 135 and so the lower left; 0.5 gives 360, straight up; 1 gives 225, the lower
    // right. A value beyond the scale stops at its end. For a missing value the result is expected
    // to stay not-a-number, which dialPointer() leaves undrawn.
    return 495.0 - 270.0 * std::clamp(fraction, 0.0, 1.0);
}

// Bearings run clockwise while the painter, with y pointing up, turns counter-clockwise. Bearing
// 90 becomes 270, which points right, to the E.
double compassAngle(double bearing)
{
    return 360.0 - bearing;
}

QString text(const char* key)
{
    return Strings::get(QLatin1String(key));
}

// A cloud-base extreme, or none when it lies outside any height a cloud
// base has (an empty day's marks).
double cloudBaseExtreme(double value)
{
    // Not-a-number fails both comparisons, so a missing extreme stays missing.
    return value >= 0.0 && value < 200000.0 ? value : kNone;
}

// A reading as a dial shows it, or "N/A" when there is none.
QString reading(const char* format, double value)
{
    // `format` must take exactly one double: "%.1f" with 12.34 gives "12.3". Infinities count as
    // missing here too.
    return std::isfinite(value) ? QString::asprintf(format, value) : text("N/A");
}

} // namespace

// ---------------------------------------------------------------------------
// Life

currentConditionsView::currentConditionsView(QObject* parent) : QObject(parent)
{
    short major = -1, minor = -1, patch = -1;
    GetKernelVersion(major, minor, patch);
    // When set, draw_content() erases and redraws the whole panel on every pass. An unknown
    // version is -1 and leaves it off.
    isBigSur = major >= 18;
    comms_count = 0;
    // A starting scale for unit systems other than inches. DrawDialBarometer() sets it again for
    // the unit in use until a first pressure has been shown.
    B_MIN = 990;
    B_MAX = 1010;
    // These counts are not shown as they stand: drawCommsLine() prints "N/A" until takeSample()
    // has stored the station's own.
    good_comms = 1;
    bad_comms = 1;
    initInstruments();
    // Makes the next sample that has a pressure set the barometer's scale and unit and hand the
    // day's extremes to its pointers.
    reset_baro = true;
    baro_running = false;
    enable_min_max_cb = false;
    // The handler runs every 10 seconds, so the counts in everyMinute() are tens of seconds.
    StartTimer.setInterval(10000);
    connect(&StartTimer, &QTimer::timeout, this, &currentConditionsView::everyMinute);
    StartTimer.start();
    erase_flag = true;
    // The left position of the first thermometer: 18 without the solar instruments and 45 with
    // them. setShowSolar() uses the same two numbers, and pictureRegion() adds their difference of
    // 27.
    thermos_x_pos = 18;
    show_solar = settingBool(Settings::ShowSolar);
    if (show_solar)
        thermos_x_pos = 45;
    // Until this is set, a tick moves the displayed values but paints nothing.
    gauges_can_run = true;
    connect(&display_update_timer, &QTimer::timeout, this, &currentConditionsView::integrationTick);
    // The colours, the temperature unit and the live wind vector switch are
    // kept; a change of any of them draws everything again.
    auto takeScheme = [this] {
        const GaugeColours::Scheme scheme = GaugeColours::fromSettings();
        // A notice that leaves the scheme as it was must not cost a full redraw.
        if (scheme == m_scheme)
            return;
        m_scheme = scheme;
        erase_flag = true;
        wake();
    };
    SettingsChanges::follow(SettingsGroup::Gauges, this, takeScheme);
    SettingsChanges::follow(SettingsGroup::Units, this, takeScheme);
    SettingsChanges::follow(SettingsGroup::Graphs, this, [this] {
        const bool live = settingBool(Settings::LiveWindVectorCB);
        if (live == m_liveWindVector)
            return;
        m_liveWindVector = live;
        erase_flag = true;
        wake();
    });
}

currentConditionsView::~currentConditionsView() = default;

// Falls back to one shared, default-made source while none is registered, so the callers need no
// test for null.
const CurrentConditionsSource& currentConditionsView::source() const
{
    static const CurrentConditionsSource none;
    return m_source ? *m_source : none;
}

// Decides which of the two copies this object is and starts its timer. The web copy counts as open
// from now on; the window copy starts closed, so its first tick stops the timer again until the
// window is both open and shown. The source is kept by pointer, not copied.
void currentConditionsView::register_controller(const CurrentConditionsSource* source, bool isWebView)
{
    m_source = source;
    isWebGauges = isWebView;
    is_open = isWebView;
    baro_units = Units::get_units(kSelPressure);
    setupDisplayUpdateTimer();
}

void currentConditionsView::setupDisplayUpdateTimer()
{
    // The 33 must stay equal to kFastTickMs, because integrationTick() measures elapsed time in
    // units of that constant.
    display_update_timer.setInterval(isWebGauges ? 1000 : 33);
    // Qt lets a coarse timer stray by about five percent, which does not matter for one tick a
    // second but would show as uneven motion at thirty.
    display_update_timer.setTimerType(isWebGauges ? Qt::CoarseTimer : Qt::PreciseTimer);
    display_update_timer.start();
}

void currentConditionsView::setShowSolar(bool show)
{
    show_solar = show;
    thermos_x_pos = show ? 45 : 18;
    // The thermometers change place, so the whole canvas has to be cleared; drawing them at their
    // new positions alone would leave parts of the old ones beside them.
    need_to_erase_flag = true;
    erase_flag = true;
    wake();
}

void currentConditionsView::setOpen(bool open)
{
    is_open = open;
    if (open)
        erase_flag = true;  // the canvas may be stale while closed
    // Must follow the assignment above, since wake() reads is_open to choose between starting and
    // stopping the timer.
    wake();
}

void currentConditionsView::setShown(bool shown)
{
    // A repeated call with the same state returns here and does not force a full redraw.
    if (shown == is_shown)
        return;
    is_shown = shown;
    if (shown)
        erase_flag = true;
    wake();
}

// To be called after any change that may show on the panel. It starts the count toward rest again
// and gets the timer going at the fast pace. For a window copy that is closed or hidden it stops
// the timer instead, so callers need not check the window's state first.
void currentConditionsView::wake()
{
    idle_ticks = 0;
    if (!isWebGauges && !(is_open && is_shown)) {
        display_update_timer.stop();
        return;
    }
    // Something changed: the next pass comes at the fast pace.
    if (!isWebGauges)
        setTick(kFastTickMs);
    // A QTimer that has been given no interval has 0, and started like that it would fire on every
    // turn of the event loop.
    if (!display_update_timer.isActive() && display_update_timer.interval() > 0)
        display_update_timer.start();
}

// Every pointer and bar is within a visible step of where its value says.
bool currentConditionsView::settled() const
{
    return fastSettled()
        && nearBearing(external_winddirection_average_display, external_winddirection_average, kAverageBearingStep)
        && near(external_windspeed_average_display, external_windspeed_average, kAverageSpeedStep)
        && near(solar_average_display, solar, kAverageSolarStep);
}

// The same for everything but the slow average pointers.
bool currentConditionsView::fastSettled() const
{
    // The tolerances of the bars and the cloud base are the ones in drawInstrumentIfDue(). If they
    // were tighter there than here, the timer could slow down or stop while a redraw was still
    // due.
    return nearBearing(external_winddirection_display, external_winddirection, kBearingStep)
        && near(external_windspeed_display, external_windspeed, kSpeedStep)
        && near(solar_display, solar, kSolarStep) && near(external_temperature_display, external_temperature, 0.003)
        && near(internal_temperature_display, internal_temperature, 0.003)
        && near(external_dewpoint_display, external_dewpoint, 0.003)
        && near(external_windchill_display, external_windchill, 0.003) && near(heat_index_display, heat_index, 0.003)
        && near(cloud_base_display, cloud_base, 1.0)
        && near(external_humidity_display, external_humidity, 0.003)
        && near(internal_humidity_display, internal_humidity, 0.003)
        && near(external_precipitation_h_display, external_precipitation_h, 0.001)
        && near(external_precipitation_24h_display, external_precipitation_24h, 0.001) && near(uv_display, uv, 0.001);
}

void currentConditionsView::setDevicePixelRatio(qreal ratio)
{
    // Zero and negative ratios are ignored, and so is the ratio already in use, which would
    // otherwise throw away a valid canvas.
    if (ratio > 0 && ratio != m_ratio) {
        m_ratio = ratio;
        // ensureCanvas() compares pixel sizes, and two close ratios can round up to the same size.
        // Dropping the image forces a new one that carries the new ratio.
        m_canvas = QImage();
        erase_flag = true;
    }
}

void currentConditionsView::ensureCanvas()
{
    // Rounded up so that a fractional ratio leaves no uncovered edge: a width of 301 at ratio 1.5
    // is 451.5 and gets 452 pixels.
    const QSize pixels(qCeil(width() * m_ratio), qCeil(height() * m_ratio));
    if (m_canvas.size() != pixels) {
        m_canvas = QImage(pixels, QImage::Format_RGB32);
        // Lets the drawing code go on working in panel units; Qt scales to the image's pixels.
        m_canvas.setDevicePixelRatio(m_ratio);
        m_canvas.fill(m_scheme.background);
        // The new image holds nothing but background, so every instrument has to be drawn again.
        erase_flag = true;
    }
}

// ---------------------------------------------------------------------------
// Intake

void currentConditionsView::updateData(const WeatherSample& sample, const StationLinkCounters& link)
{
    // The sample and the counters are copied into the call, which runs later from this object's
    // event loop even when the caller is on the same thread. No field changes during updateData()
    // itself, so a reader right after it still sees the old targets. Qt drops the call if the
    // object is destroyed first.
    QMetaObject::invokeMethod(this, [this, sample, link]() { takeSample(sample, link); }, Qt::QueuedConnection);
}

// Runs for each queued sample. record_arrived makes the next pass repaint the wind run dial and
// the counters' line, neither of which has a moving pointer to trigger it.
void currentConditionsView::takeSample(const WeatherSample& s, const StationLinkCounters& link)
{
    ++comms_count;
    record_arrived = true;
    wake();
    good_comms = link.good;
    bad_comms = link.bad;
    implausible_data = link.implausible;
    // Kept in the units it came in, so that setMinMax() can convert it again after the user's
    // units have changed.
    m_lastSample = s;
    applySample(s);
}

// Every reading of the panel comes from the sample: a quantity the sample
// lacks is missing until a sample has it again.
void currentConditionsView::applySample(const WeatherSample& s)
{
    // A value that is not a number is taken as missing.
    auto take = [](const WeatherSample::Value& value, int selector = -1) {
        if (!value || !std::isfinite(*value))
            return kNone;
        // Without a selector the reading keeps the sample's own unit, as for humidity and
        // bearings; with one it is converted to the user's unit. The result is tested again,
        // because a conversion could yield something that is not finite.
        const double v = selector < 0 ? *value : Units::convert(*value, selector);
        return std::isfinite(v) ? v : kNone;
    };

    solar = take(s.solar_WM2);
    // std::fmax() ignores a not-a-number on one side: the first real reading replaces a missing
    // maximum, and a missing reading leaves the maximum alone.
    solar_max = std::fmax(solar_max, solar);
    uv = take(s.uvIndex);
    external_windspeed = take(s.windspeed_kmh, kSelWindspeed);
    external_windspeed_average = take(s.averageWindspeed_kmh, kSelWindspeed);
    external_windspeed_gust = take(s.gust10m_kmh, kSelWindspeed);
    // While the live speed is missing the source is not asked, and the last known highest speed
    // stays.
    if (std::isfinite(external_windspeed)) {
        // Today's highest speed, while the store knows one.
        const double dailyMax = source().dailyMaxWindSpeedConverted();
        daily_max_windspeed = std::isfinite(dailyMax) && dailyMax >= 0.0 ? dailyMax : kNone;
    }
    external_windchill = take(s.windchill_C, kSelWindchill);
    external_winddirection = take(s.winddirection_degrees);
    external_temperature = take(s.temperature_C, kSelTemperature);
    internal_temperature = take(s.insideTemperature_C, kSelTemperature);
    // Cut to a whole percent, not rounded: 56.9 becomes 56. A missing value stays missing.
    internal_humidity = std::trunc(take(s.insideRh));
    external_humidity = std::trunc(take(s.rh));
    relative_pressure = take(s.pressure_mB, kSelPressure);
    external_dewpoint = take(s.dewpoint_C, kSelDewpoint);
    external_precipitation_h = take(s.rainRate_mmh, kSelRainRate);
    // The daily total goes through the same selector as the hourly rate, so both precipitation
    // bars follow one unit choice.
    external_precipitation_24h = take(s.dailyRain_mm, kSelRainRate);
    external_winddirection_average = take(s.averageWinddirection_degrees);

    // Runs once after construction and once after each setMinMax(), as soon as a pressure is
    // there. Unit 1 is inches of mercury, and its scale starts at 29.3 to 29.7 instead of 990 to
    // 1010.
    if (std::isfinite(relative_pressure) && reset_baro) {
        baro_units = Units::get_units(kSelPressure);
        B_MIN = baro_units == 1 ? 29.3 : 990.0;
        B_MAX = baro_units == 1 ? 29.7 : 1010.0;
        pointer_min_press = min_db_pressure;
        pointer_max_press = max_db_pressure;
        reset_baro = false;
    }
    // The sample's derived values; cloud base in feet, or metres.
    const double feet = take(s.cloudBase_ft);
    // Unit 0 is metres: 3000 feet become 914.4. A missing height stays missing through the
    // multiplication.
    cloud_base = Units::get_units(kSelCloudBase) == 0 ? feet * 0.3048 : feet;
    heat_index = take(s.heatIndex_C, kSelHeatIndex);
}

// ---------------------------------------------------------------------------
// Daily extremes and the midnight refresh

void currentConditionsView::initInstruments()
{
    // Builds all ten thermometers anew, which also discards their markers and any widened scales.
    // The array index is the distance from OutsideTemperature, so the ten thermometers must stay
    // consecutive in the enumeration with that one first.
    const double tempTop = temperatureTop(Settings::temperatureUnitsMenu);
    const double dewTop = temperatureTop(Settings::dewpointUnitsMenu);
    const QRectF frame(0, 0, 50, 200);
    auto make = [&](const char* label, int type, double top) {
        return std::make_unique<SLThermometer>(frame, 0.0, top, 0.0, text(label), 1.0, type);
    };
    m_thermometers[OutsideTemperature - OutsideTemperature] = make("External Temperature", 1, tempTop);
    m_thermometers[Dewpoint - OutsideTemperature] = make("Dewpoint", 2, dewTop);
    m_thermometers[WindChill - OutsideTemperature] = make("Windchill", 3, tempTop);
    m_thermometers[HeatIndex - OutsideTemperature] = make("Heat Index", 15, tempTop);
    m_thermometers[OutsideHumidity - OutsideTemperature] = make("External Humidity", 9, 100.0);
    m_thermometers[InsideTemperature - OutsideTemperature] = make("Internal Temperature", 1, tempTop);
    m_thermometers[InsideHumidity - OutsideTemperature] = make("Internal Humidity", 9, 100.0);
    m_thermometers[RainRate - OutsideTemperature] = make("Precipitation (Per Hour)", 7, 1.0);
    m_thermometers[Rain24Hours - OutsideTemperature] = make("Precipitation (Daily)", 8, 1.0);
    m_thermometers[UVIndex - OutsideTemperature] = make("U.V. Index", 18, 10.0);
}

// Starts the panel over with a day's extremes, which must already be in the user's units. The
// barometer's scale, the thermometers and the cloud-base scale are rebuilt, then the last sample
// is applied again.
void currentConditionsView::setMinMax(const MinMaxRecord& m)
{
    baro_units = Units::get_units(kSelPressure);
    B_MIN = baro_units == 1 ? 29.3 : 990.0;
    B_MAX = baro_units == 1 ? 29.7 : 1010.0;

    // Must come before the resetMinMax() calls below, which would otherwise set the markers of
    // thermometers about to be replaced.
    initInstruments();
    reset_baro = true;
    erase_flag = true;
    baro_running = false;
    wake();

    auto thermo = [this](Instrument which) -> SLThermometer& {
        return *m_thermometers[which - OutsideTemperature];
    };
    thermo(OutsideTemperature).resetMinMax(m.min_temp, m.max_temp);
    thermo(InsideTemperature).resetMinMax(m.min_int_temp, m.max_int_temp);
    thermo(OutsideHumidity).resetMinMax(m.min_rh, m.max_rh);
    thermo(InsideHumidity).resetMinMax(m.min_int_hum, m.max_int_hum);
    thermo(Dewpoint).resetMinMax(m.min_dew, m.max_dew);
    thermo(WindChill).resetMinMax(m.min_windchill, m.max_windchill);
    thermo(HeatIndex).resetMinMax(m.min_heatindex, m.max_heatindex);
    thermo(RainRate).resetMinMax(m.min_precipitation, m.max_precipitation);
    thermo(Rain24Hours).resetMinMax(m.min_cum_precipitation, m.max_cum_precipitation);
    // The record has no lowest UV value, so that marker gets 0.
    thermo(UVIndex).resetMinMax(0.0, m.max_uv);

    // The stored copies are needed beside the pointers, because applySample() copies them into the
    // pointers again while reset_baro is set.
    pointer_max_press = max_db_pressure = m.max_pressure;
    pointer_min_press = min_db_pressure = m.min_pressure;
    // Three roles start from one figure: actual_max_cb keeps the day's value, pointer_max_cb is
    // where the marker is drawn, and max_cb becomes the top of the scale. The rounding below takes
    // 1250 to 1600, and an exact 1200 also goes up to 1600, so the highest value stays below the
    // end.
    pointer_max_cb = max_cb = actual_max_cb = m.max_cloudbase;
    pointer_min_cb = min_cb = actual_min_cb = m.min_cloudbase;
    // A negative or non-finite maximum in the record counts as none; the next real reading then
    // sets it.
    solar_max = std::isfinite(m.max_solar_radiation) && m.max_solar_radiation >= 0 ? m.max_solar_radiation : kNone;

    // The cloud-base top goes up to the next multiple of 400.
    if (std::isfinite(max_cb))
        max_cb = max_cb + (400.0 - std::fmod(max_cb, 400.0));
    else
        max_cb = 400.0;
    // Until the main pointer has arrived once, DrawDialCloudBase() works out the extremes from its
    // position. They start as missing, and the scale starts at 0.
    if (!enable_min_max_cb) {
        pointer_max_cb = kNone;
        pointer_min_cb = kNone;
        min_cb = 0;
    }

    // The newest sample again, in the units the extremes came in; the bars
    // that start afresh show its readings at once.
    if (m_lastSample) {
        // With reset_baro set above, this also prepares the barometer when the sample has a
        // pressure. solar_max rises if the sample's radiation exceeds the day's record.
        applySample(*m_lastSample);
        // Wind, humidity and cloud base are not in this list: their displayed values move on from
        // where they stand.
        external_temperature_display = external_temperature;
        internal_temperature_display = internal_temperature;
        external_dewpoint_display = external_dewpoint;
        external_windchill_display = external_windchill;
        heat_index_display = heat_index;
        external_precipitation_h_display = external_precipitation_h;
        external_precipitation_24h_display = external_precipitation_24h;
        solar_display = solar;
        uv_display = uv;
    }
    source().forceRedrawAll(false, false);
}

// Watches for the change of day and runs the repeated refresh of the day's extremes.
void currentConditionsView::everyMinute()
{
    // A change of today's date starts the refresh, however long the machine
    // slept across midnight.
    const QDate today = source().today();
    // An invalid date on either side is not a change, so neither the first call nor a source
    // without a date starts the refresh.
    if (last_date.isValid() && today.isValid() && today != last_date)
        reset_gauges_count = 2;
    // The last valid date is kept while the source has none, so a midnight that falls into such a
    // gap is still noticed afterwards.
    if (today.isValid())
        last_date = today;
    // Counts calls 10 seconds apart. A change of date sets 2, this same call makes it 1 and the
    // next one 0, so the refresh comes about 10 seconds later. The 240 set afterwards repeats it
    // every 40 minutes.
    if (reset_gauges_count >= 1 && --reset_gauges_count == 0) {
        setMinMax(source().minMaxTodayConverted());
        source().forceRedrawAll(false, true);
        reset_gauges_count = 240;
    }
}

// ---------------------------------------------------------------------------
// Smoothing

void currentConditionsView::integrationTick()
{
    // The divisor of the quick pointers. The web copy's 1 closes the whole gap in one tick, so its
    // pictures show the readings themselves; the window copy closes a fortieth at a time.
    const double k = isWebGauges ? 1.0 : 40.0;
    // The window copy's pointers move by the time passed, counted in fast
    // ticks, so that a slow tick moves them as far as the fast ticks it
    // stands for.
    int n = 1;
    if (!isWebGauges && display_update_timer.interval() > kFastTickMs)
        n = display_update_timer.interval() / kFastTickMs;
    approach(external_windspeed_display, external_windspeed, k, n);
    // Forty times slower than the quick pointers. In the window copy the divisor is 1600, so at 33
    // ms a tick about 63 percent of a gap is closed after some 53 seconds.
    approach(external_windspeed_average_display, external_windspeed_average, 40.0 * k, n);
    approach(solar_display, solar, isWebGauges ? 2.0 : 120.0, n);
    // The solar average is made right here: it follows the same target as the pointer above, but
    // so slowly that it smooths it. In the window copy, 4800 ticks of 33 ms, about 158 seconds,
    // close some 63 percent of a gap.
    approach(solar_average_display, solar, isWebGauges ? 60.0 : 4800.0, n);
    approachBearing(external_winddirection_display, external_winddirection, k, n);
    approachBearing(external_winddirection_average_display, external_winddirection_average, 40.0 * k, n);
    approach(external_temperature_display, external_temperature, k, n);
    approach(internal_temperature_display, internal_temperature, k, n);
    approach(external_dewpoint_display, external_dewpoint, k, n);
    approach(external_windchill_display, external_windchill, k, n);
    approach(heat_index_display, heat_index, k, n);
    approach(cloud_base_display, cloud_base, k, n);
    approach(external_humidity_display, external_humidity, k, n);
    approach(internal_humidity_display, internal_humidity, k, n);
    approach(external_precipitation_h_display, external_precipitation_h, k, n);
    approach(uv_display, uv, k, n);
    if (isWebGauges)
        external_precipitation_24h_display = external_precipitation_24h;
    else
        approach(external_precipitation_24h_display, external_precipitation_24h, k, n);

    // A closed or hidden window copy still takes this one step, but paints nothing and lets the
    // timer stop.
    if (!isWebGauges && !(is_open && is_shown)) {
        display_update_timer.stop();  // started again when shown
        return;
    }
    if (!gauges_can_run)
        return;
    display_in_progress = true;
    // An unchanged count after the pass means that nothing was painted, the usual sign below that
    // the panel may rest. Where isBigSur repaints everything on each pass, that sign cannot come,
    // so the timer stops at the third settled pass since wake(), counted in idle_ticks.
    const qint64 paintedBefore = painted_passes;
    // This runs from a timer signal, and Qt does not support exceptions passing through its event
    // loop. After a caught one, display_in_progress is still cleared and the next tick tries
    // again.
    try {
        draw_content();
    } catch (const std::exception& e) {
        SL_DIAG(QStringLiteral("***Caught redraw exception: %1***").arg(QString::fromUtf8(e.what())));
    }
    display_in_progress = false;
    // The window copy rests once nothing has been drawn for a second and
    // every pointer has arrived; a record, a setting or showing the window
    // wakes it.
    if (isWebGauges)
        return;
    // Fast ticks only while a quick pointer or bar is on its way; slow ones
    // while only the averages crawl; none once everything has arrived and a
    // pass drew nothing.
    if (!fastSettled())
        setTick(kFastTickMs);
    else if (!settled())
        setTick(kSlowTickMs);
    else if (painted_passes == paintedBefore || ++idle_ticks >= 3)
        display_update_timer.stop();
}

// Changing the interval of a running QTimer starts its count again, so an equal interval is left
// alone. Otherwise frequent wake() calls could keep pushing the next tick back.
void currentConditionsView::setTick(int ms)
{
    if (display_update_timer.interval() != ms)
        display_update_timer.setInterval(ms);
}

// Paints at once instead of at the next tick. A draw_count of 0 makes every instrument due and
// brings back the counters' line.
void currentConditionsView::force_redraw()
{
    draw_count = 0;
    erase_flag = true;
    // Read again before drawing, because the barometer dial chooses its scale, labels and number
    // of decimals by this field.
    baro_units = Units::get_units(kSelPressure);
    wake();
    if (!(isWebGauges || is_open))
        return;  // the window copy draws again when it opens
    try {
        draw_content();
    } catch (const std::exception& e) {
        SL_DIAG(QStringLiteral("***Caught redraw exception (2): %1***").arg(QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------------------
// The drawing pass

QPointF currentConditionsView::thermometerPoint(int index) const
{
    // Each thermometer has a slot 80 wide: index 3 lies at 18 + 240 = 258 without the solar
    // instruments.
    return QPointF(thermos_x_pos + 80.0 * index, 30.0);
}

QRectF currentConditionsView::instrumentArea(Instrument which) const
{
    const double top = height() - 140.0;
    // The same rectangle that dialFrame() clears: 130 by 148, starting 2 left of and 10 below the
    // dial's box. drawInstrument() clips to it, so a text or pointer that reaches further is cut
    // off. Keep the two, and pictureRegion(), in step.
    auto dial = [top](double x) { return QRectF(x - 2, top - 10, kDial + 10, kDial + 28); };
    switch (which) {
    case WindDirectionDial: return dial(20);
    case WindSpeedDial: return dial(160);
    case WindRunDial: return dial(300);
    case BarometerDial: return dial(440);
    case CloudBaseDial: return dial(580);
    case SolarDial: return dial(720);
    case InstrumentCount: return {};
    default: {
        const int index = which - OutsideTemperature;
        return m_thermometers[index]->drawnArea(thermometerPoint(index));
    }
    }
}

// Turns a rectangle with y pointing up into widget coordinates with y pointing down. On a panel
// 400 high, one at y 150 with height 148 has its upper edge at 400 - 150 - 148 = 102. The result
// grows to whole units, so no painted edge is missed.
QRect currentConditionsView::toWidgetRect(const QRectF& r) const
{
    return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height()).toAlignedRect();
}

// Needed for each new QPainter on the canvas: the flipped axis and the font belong to the painter
// and are not kept with the image.
void currentConditionsView::beginPainter(QPainter& painter)
{
    GaugeCanvas::beginYUp(painter, height());
    painter.setFont(GaugeCanvas::font());
}

void currentConditionsView::eraseAll(QPainter& painter)
{
    painter.fillRect(QRectF(0, 0, width(), height()), m_scheme.background);
    m_dirty = QRect(0, 0, width(), height());
}

// One pass over the panel: clear if asked, draw the instruments that are due, refresh the
// counters' line now and then, and announce what was painted.
void currentConditionsView::draw_content()
{
    ensureCanvas();
    QPainter painter(&m_canvas);
    beginPainter(painter);
    if (isBigSur)
        need_to_erase_flag = true;
    // Clears like erase_flag, but also starts draw_count again, which makes all instruments due
    // and repaints the counters' line on this pass and the next.
    if (need_to_erase_flag) {
        eraseAll(painter);
        need_to_erase_flag = false;
        draw_count = 0;
    }
    if (erase_flag || web_erase)
        eraseAll(painter);

    // Has to be worked out before draw_count goes up and erase_flag is cleared below.
    const bool all = draw_count == 0 || web_draw || erase_flag;
    for (int i = 0; i < InstrumentCount; ++i)
        drawInstrumentIfDue(painter, Instrument(i), all);
    ++draw_count;
    erase_flag = false;
    // draw_count has already gone up, so "< 3" means the first two passes after a restart.
    if (draw_count % 40 == 0 || draw_count < 3 || web_draw || record_arrived)
        drawCommsLine(painter);
    record_arrived = false;
    // Ended before the signal goes out, so that a directly connected receiver can read the canvas
    // with no painter active on it.
    painter.end();
    if (!m_dirty.isEmpty()) {
        ++painted_passes;
        Q_EMIT canvasChanged(m_dirty);
        m_dirty = QRect();
    }
}

// One bit for each reading an instrument shows that is missing.
unsigned currentConditionsView::missingReadings(Instrument which) const
{
    // Readings take bits from the lowest up: for the wind speed dial, a missing average alone
    // gives 2, and a missing speed and gust give 1 + 4 = 5.
    auto bits = [](std::initializer_list<double> readings) {
        unsigned mask = 0, bit = 1;
        for (double v : readings) {
            if (std::isnan(v))
                mask |= bit;
            bit <<= 1;
        }
        return mask;
    };
    switch (which) {
    case WindDirectionDial: return bits({external_winddirection_display, external_winddirection_average_display});
    case WindSpeedDial:
        return bits({external_windspeed_display, external_windspeed_average_display, external_windspeed_gust,
                     daily_max_windspeed});
    case SolarDial: return bits({solar_display, solar_average_display, solar_max});
    case BarometerDial: return bits({relative_pressure});
    case CloudBaseDial:
        return bits({cloud_base_display, cloudBaseExtreme(pointer_min_cb), cloudBaseExtreme(pointer_max_cb)});
    // The wind run dial has no live reading to watch; it is repainted by pass count and by
    // arriving records instead.
    case WindRunDial:
    case InstrumentCount: return 0;
    default: return bits({thermometerValues(which).first});
    }
}

// The first value is the one the bar shows, the second its target. SLThermometer::Draw() takes
// both.
std::pair<double, double> currentConditionsView::thermometerValues(Instrument which) const
{
    switch (which) {
    case OutsideTemperature: return {external_temperature_display, external_temperature};
    case Dewpoint: return {external_dewpoint_display, external_dewpoint};
    case WindChill: return {external_windchill_display, external_windchill};
    case HeatIndex: return {heat_index_display, heat_index};
    case OutsideHumidity: return {external_humidity_display, external_humidity};
    case InsideTemperature: return {internal_temperature_display, internal_temperature};
    case InsideHumidity: return {internal_humidity_display, internal_humidity};
    case RainRate: return {external_precipitation_h_display, external_precipitation_h};
    case Rain24Hours: return {external_precipitation_24h_display, external_precipitation_24h};
    case UVIndex: return {uv_display, uv};
    default: return {kNone, kNone};
    }
}

// Draws the instrument if something visible changed and tells whether it did. The solar dial and
// the UV bar are skipped while they are hidden, even when everything is to be redrawn.
bool currentConditionsView::drawInstrumentIfDue(QPainter& painter, Instrument which, bool all)
{
    // An instrument whose reading went missing, or came back, since it was
    // last drawn is drawn again.
    bool due = all || missingReadings(which) != m_drawnMissing[which];
    // The distance comparisons below are false when either side is not a number, so a reading that
    // vanishes or returns is caught by the missing bits above.
    switch (which) {
    // The dials are drawn again once a pointer has moved by a visible step
    // since it was last drawn.
    case WindDirectionDial:
        // Measured against the position last drawn, not the target: a pointer creeping by
        // hundredths of a degree per tick still adds up to a redraw.
        due = due || bearingGap(external_winddirection_display, drawn_direction) >= kBearingStep ||
              bearingGap(external_winddirection_average_display, drawn_direction_average) >= kAverageBearingStep;
        if (due) {
            // Stored only when the dial is drawn. If these were updated on every tick, each gap
            // would be one tiny step and a slow pointer would stand still on the panel.
            drawn_direction = external_winddirection_display;
            drawn_direction_average = external_winddirection_average_display;
        }
        break;
    case WindSpeedDial:
        due = due || std::fabs(external_windspeed_display - drawn_speed) >= kSpeedStep ||
              std::fabs(external_windspeed_average_display - drawn_speed_average) >= kAverageSpeedStep;
        if (due) {
            drawn_speed = external_windspeed_display;
            drawn_speed_average = external_windspeed_average_display;
        }
        break;
    case SolarDial:
        if (!show_solar)
            return false;
        due = due || std::fabs(solar_display - drawn_solar) >= kSolarStep ||
              std::fabs(solar_average_display - drawn_solar_average) >= kAverageSolarStep;
        if (due) {
            drawn_solar = solar_display;
            drawn_solar_average = solar_average_display;
        }
        break;
    case BarometerDial:
        // The pressure is not smoothed, so any new value is drawn. While it is missing,
        // old_pressure keeps the last one.
        if (!std::isnan(relative_pressure) && relative_pressure != old_pressure) {
            old_pressure = relative_pressure;
            due = true;
        }
        break;
    // At the fast pace, every 60th pass is about two seconds.
    case WindRunDial: due = due || draw_count % 60 == 0 || record_arrived; break;
    // From here on the shown value is compared with its target, so the instrument is repainted on
    // every tick until it has arrived within the tolerance.
    case CloudBaseDial: due = due || std::fabs(cloud_base_display - cloud_base) > 1.0; break;
    case OutsideTemperature: due = due || std::fabs(external_temperature_display - external_temperature) > 0.003; break;
    case Dewpoint: due = due || std::fabs(external_dewpoint_display - external_dewpoint) > 0.003; break;
    case WindChill: due = due || std::fabs(external_windchill_display - external_windchill) > 0.003; break;
    case HeatIndex: due = due || std::fabs(heat_index_display - heat_index) > 0.003; break;
    case OutsideHumidity:
        due = due || std::fabs(external_humidity_display - external_humidity) > 0.003;
        break;
    case InsideTemperature: due = due || std::fabs(internal_temperature_display - internal_temperature) > 0.003; break;
    case InsideHumidity:
        due = due || std::fabs(internal_humidity_display - internal_humidity) > 0.003;
        break;
    case RainRate: due = due || std::fabs(external_precipitation_h_display - external_precipitation_h) > 0.001; break;
    case Rain24Hours:
        due = due || std::fabs(external_precipitation_24h_display - external_precipitation_24h) > 0.001;
        break;
    case UVIndex:
        if (!show_solar)
            return false;
        due = due || std::fabs(uv_display - uv) > 0.001;
        break;
    case InstrumentCount: return false;
    }
    if (due)
        drawInstrument(painter, which);
    return due;
}

// Draws one instrument without asking whether it is due; capture() relies on that. The state saved
// here also drops the clip again at the end.
void currentConditionsView::drawInstrument(QPainter& painter, Instrument which)
{
    const QRectF area = instrumentArea(which);
    painter.save();
    painter.setClipRect(area);
    const double top = height() - 140.0;
    switch (which) {
    case WindDirectionDial:
        DrawDialWindDirection(painter, {20, top}, external_winddirection_display,
                              external_winddirection_average_display, kDial);
        break;
    case WindSpeedDial:
        DrawDialWindSpeed(painter, {160, top}, external_windspeed_display, external_windspeed_average_display, kDial);
        break;
    case SolarDial: DrawDialSolar(painter, {720, top}, solar_display, solar_average_display, kDial); break;
    case BarometerDial: {
        // The change over 3 hours needs a reading at both ends.
        const std::optional<double> ago = source().pressure3HoursAgoConverted();
        // A stored value of 10 or less cannot be a pressure in either unit, whose scales start
        // near 29 and 990, so it counts as none.
        const bool then = ago && std::isfinite(*ago) && *ago > 10.0;
        DrawDialBarometer(painter, {440, top}, relative_pressure, then ? relative_pressure - *ago : kNone, kDial);
        break;
    }
    case WindRunDial: DrawDialWindRun(painter, {300, top}, kDial); break;
    case CloudBaseDial: DrawDialCloudBase(painter, {580, top}, cloud_base_display, kDial); break;
    case InstrumentCount: break;
    default: {
        const int index = which - OutsideTemperature;
        const auto [shown, target] = thermometerValues(which);
        m_thermometers[index]->Draw(painter, thermometerPoint(index), shown, target, m_scheme);
        break;
    }
    }
    painter.restore();
    // Records the two results of a drawing: the rectangle to announce, and which readings were
    // missing, for the next comparison in drawInstrumentIfDue().
    m_dirty |= toWidgetRect(area);
    m_drawnMissing[which] = missingReadings(which);
}

// The failures as a share of the good records, taken from 100: 200 good, 3 bad and 1 implausible
// give 100 - 4/200 x 100 = 98. More failures than good records give 0. With no good record it is 0
// if anything failed and 100 if nothing has come at all. Summing as doubles avoids an integer
// overflow.
double currentConditionsView::commsQuality(quint64 good, quint64 bad, quint64 implausible)
{
    const double failures = double(bad) + double(implausible);
    if (good == 0)
        return failures > 0.0 ? 0.0 : 100.0;
    return std::max(0.0, 100.0 - failures / double(good) * 100.0);
}

void currentConditionsView::drawCommsLine(QPainter& painter)
{
    const double W = show_solar ? 190.0 : 110.0;
    const QRectF area(W, 6, width() - (W + 70.0), 11);
    // The old line must be cleared first, because the new text is drawn over it without a
    // background of its own.
    painter.fillRect(area, m_scheme.background);
    painter.setFont(GaugeCanvas::font());
    painter.setPen(m_scheme.text);
    // The station's counters arrive with the first sample.
    const bool known = comms_count > 0;
    const QString na = text("N/A");
    const QString good = known ? Strings::format(QStringLiteral("Good Data: %i"), qlonglong(good_comms))
                               : Strings::format(QStringLiteral("Good Data: %@"), na);
    const QString bad = known ? Strings::format(QStringLiteral("Serial Error: %i"), qlonglong(bad_comms))
                              : Strings::format(QStringLiteral("Serial Error: %@"), na);
    const QString sensor = known ? Strings::format(QStringLiteral("Sensor Error: %i"), qlonglong(implausible_data))
                                 : Strings::format(QStringLiteral("Sensor Error: %@"), na);
    const QString quality = known ? Strings::format(QStringLiteral("Quality: %.2f%%"),
                                                    commsQuality(good_comms, bad_comms, implausible_data))
                                  : Strings::format(QStringLiteral("Quality: %@"), na);
    GaugeCanvas::drawText(painter, W, 6, good);
    GaugeCanvas::drawText(painter, W + 140, 6, bad);
    GaugeCanvas::drawText(painter, W + 280, 6, sensor);
    GaugeCanvas::drawText(painter, W + 420, 6, quality);
    // Kept as plain text so that commsLine() returns just what was last painted.
    m_commsLine = QStringList{good, bad, sensor, quality}.join(QLatin1Char(' '));
    m_dirty |= toWidgetRect(area);
}

QString currentConditionsView::commsLine() const
{
    return m_commsLine;
}

// ---------------------------------------------------------------------------
// Dials

// A dial's texts, noted as it draws them; the pointers it draws next are
// noted by dialPointer().
void currentConditionsView::noteDialText(Instrument which, QStringList texts)
{
    m_dialTexts[which] = std::move(texts);
    // The list of pointers starts empty for each drawing, so a dial must call this before its
    // first dialPointer(); a later call would forget pointers already drawn.
    m_dialPointers[which].clear();
}

// The main pointer of a reading and the shorter ones of today's lowest and
// highest, at their angles (reading, lowest, highest).
void currentConditionsView::readingAndExtremes(QPainter& painter, Instrument which, const char* role, QPointF centre,
                                               int r, const std::array<double, 3>& angles)
{
    const double cx = centre.x(), cy = centre.y();
    // The main pointer is drawn first and is 10 longer, so its tip stays visible where an extreme
    // lies on top of it.
    dialPointer(painter, which, role, cx, cy, angles[0], r - 10, m_scheme.pointer);
    dialPointer(painter, which, "lowest", cx, cy, angles[1], r - 20, m_scheme.pointer2);
    dialPointer(painter, which, "highest", cx, cy, angles[2], r - 20, m_scheme.pointer2);
}

QStringList currentConditionsView::dialPointers(Instrument which) const
{
    // A value outside the enumeration gives an empty list, as it does in dialTexts().
    return which >= 0 && which < InstrumentCount ? m_dialPointers[which] : QStringList();
}

// A pointer that shows a reading: none when the reading is missing.
void currentConditionsView::dialPointer(QPainter& painter, Instrument which, const char* role, double cx, double cy,
                                        double angle, double length, const QColor& colour)
{
    if (!std::isfinite(angle))
        return;
    // Noted only for a pointer that is really drawn, so dialPointers() tells what is on the face
    // and not what was asked for.
    m_dialPointers[which] << QLatin1String(role);
    pointer(painter, cx, cy, angle, length, colour);
}

QStringList currentConditionsView::dialTexts(Instrument which) const
{
    return which >= 0 && which < InstrumentCount ? m_dialTexts[which] : QStringList();
}

// Clears the dial's area and draws its title and face. It returns with the painter's state still
// saved and antialiasing on, so each dial must end with hub(), or with a restore() of its own as
// the wind run dial does.
void currentConditionsView::dialFrame(QPainter& painter, QPointF box, int d, const QString& title)
{
    const double x = box.x();
    const double y = box.y();
    const int r = d / 2;
    painter.setFont(GaugeCanvas::font());
    // Clears title and face together, so a dial can be redrawn alone without erasing the panel.
    painter.fillRect(QRectF(x - 2, y - 10, d + 10, d + 28), m_scheme.background);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_scheme.text);
    const int half = GaugeCanvas::textWidth(painter.font(), title) / 2;
    GaugeCanvas::drawText(painter, x + r - half, y + d + 7, title);
    QPainterPath face;
    face.addEllipse(QRectF(x, y, d, d));
    painter.setPen(QPen(m_scheme.frame, m_scheme.frameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(face);
    m_scheme.fillWithGradient(painter, face);
    painter.setPen(m_scheme.text);
}

void currentConditionsView::centredText(QPainter& painter, double cx, double y, const QString& t, double shift)
{
    // Counts 5 units per character instead of measuring: "12.5" starts 10 left of the centre and
    // "N/A" starts 7 left, as 7.5 is rounded down. `shift` moves the text further left.
    GaugeCanvas::drawText(painter, cx - std::floor(5.0 * t.size() / 2.0) - shift, y, t);
}

void currentConditionsView::pointer(QPainter& painter, double cx, double cy, double angle, double length,
                                    const QColor& colour)
{
    // Tested here as well, because the wind run dial calls this directly and not through
    // dialPointer().
    if (!std::isfinite(angle))
        return;
    painter.save();
    if (m_scheme.shadows) {
        // The shadow has its own saved state, so that its offset of 3 to the right and 3 down does
        // not carry over to the pointer. A wide faint stroke under a narrow darker one gives it a
        // soft edge.
        painter.save();
        painter.translate(cx + 3, cy - 3);
        painter.rotate(angle);
        painter.setPen(QPen(QColor(0, 0, 0, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, 0), QPointF(0, length));
        painter.setPen(QPen(QColor(0, 0, 0, 77), 1.0));
        painter.drawLine(QPointF(0, 0), QPointF(0, length));
        painter.restore();
    }
    painter.translate(cx, cy);
    // The line is drawn along the upward axis, so angle 0 points straight up and larger angles
    // turn counter-clockwise.
    painter.rotate(angle);
    painter.setPen(QPen(colour, 1.0));
    painter.drawLine(QPointF(0, 0), QPointF(0, length));
    painter.restore();
}

void currentConditionsView::hub(QPainter& painter, double cx, double cy)
{
    QPainterPath path;
    path.addEllipse(QRectF(cx - 4, cy - 4, 8, 8));
    // A scheme may have no gradient to offer; the dial then has no hub, but the state still has to
    // be restored.
    if (auto brush = m_scheme.fillGradient(path.boundingRect()))
        painter.fillPath(path, *brush);
    painter.restore();  // the state saved by dialFrame
}

void currentConditionsView::compassLetters(QPainter& painter, QPointF box, int r)
{
    const double cx = box.x() + r;
    const double cy = box.y() + r;
    GaugeCanvas::drawText(painter, cx - 3, cy + r - 10, text("N"));
    GaugeCanvas::drawText(painter, cx - 3, box.y(), text("S"));
    GaugeCanvas::drawText(painter, cx - r + 3, cy - 5, text("W"));
    GaugeCanvas::drawText(painter, cx + r - 9, cy - 5, text("E"));
}

void currentConditionsView::DrawDialWindDirection(QPainter& painter, QPointF box, double bearing,
                                                  double averageBearing, int d)
{
    const int r = d / 2;
    const double cx = box.x() + r;
    const double cy = box.y() + r;
    dialFrame(painter, box, d, text("Wind Direction"));
    compassLetters(painter, box, r);
    const QString b = reading("%.1f", bearing);
    const QString a = reading("%.1f", averageBearing);
    centredText(painter, cx, cy - 15, b);
    centredText(painter, cx, cy - 25, a);
    noteDialText(WindDirectionDial, {b, a});
    dialPointer(painter, WindDirectionDial, "bearing", cx, cy, compassAngle(bearing), r - 10, m_scheme.pointer);
    // Grey for the first 1500 samples, then the scheme's second pointer colour. The wind speed and
    // solar dials do the same with 600.
    dialPointer(painter, WindDirectionDial, "average", cx, cy, compassAngle(averageBearing), r - 20,
                comms_count <= 1500 ? QColor(Qt::gray) : m_scheme.pointer2);
    hub(painter, cx, cy);
}

double currentConditionsView::windSpeedTop()
{
    return g_windSpeedTop;
}

double currentConditionsView::solarTop()
{
    return g_solarTop;
}

// The tops are shared, so this affects both copies. A dial already painted keeps its old marks
// until it is next drawn.
void currentConditionsView::resetScaleTops()
{
    g_windSpeedTop = 8.0;
    g_windSpeedTopUnits = -1;
    g_solarTop = 200.0;
}

void currentConditionsView::DrawDialWindSpeed(QPainter& painter, QPointF box, double speed, double averageSpeed, int d)
{
    const int units = Units::get_units(kSelWindspeed);
    // A top grown in one unit does not fit another: 40 km/h is only about 11 m/s. The scale
    // therefore starts again at 8.
    if (units != g_windSpeedTopUnits) {
        g_windSpeedTopUnits = units;
        g_windSpeedTop = 8.0;
    }
    if (std::isfinite(speed) && speed > g_windSpeedTop && g_windSpeedTop < GaugeScales::kScaleLimit)
        g_windSpeedTop += 8.0;
    const double T = g_windSpeedTop;
    const int r = d / 2;
    const double x = box.x(), y = box.y(), cx = x + r, cy = y + r;
    dialFrame(painter, box, d, text("Wind Speed"));
    // The top is a multiple of 8, so the quarter marks come out whole: 8 gives 0, 2, 4, 6 and 8.
    GaugeCanvas::drawText(painter, x + 16, y + 20, QStringLiteral("0"));
    GaugeCanvas::drawText(painter, cx + r - 28, y + 20, QString::number(qint64(T)));
    GaugeCanvas::drawText(painter, cx - 3, cy + r - 10, QString::number(qint64(T) / 2));
    GaugeCanvas::drawText(painter, cx + r - 17, cy + 12, QString::number(qint64(T / 2 + T / 4)));
    GaugeCanvas::drawText(painter, x + 8, cy + 12, QString::number(qint64(T / 4)));
    // From top to bottom: the speed, its average, the gust and the day's highest speed. The first
    // two are the smoothed values, the last two come straight from the fields.
    const QStringList texts{reading("%.1f", speed), reading("%.1f", averageSpeed),
                            reading("%.0f", external_windspeed_gust), reading("%.0f", daily_max_windspeed)};
    for (int i = 0; i < texts.size(); ++i)
        centredText(painter, cx, cy - 15 - 10 * i, texts.at(i));
    noteDialText(WindSpeedDial, texts);
    // A speed of 6 with a top of 8 is the fraction 0.75 and the angle 292.5, in line with the mark
    // 6. A missing speed gives no angle and so no pointer.
    dialPointer(painter, WindSpeedDial, "speed", cx, cy, arcAngle(speed / T), r - 10, m_scheme.pointer);
    dialPointer(painter, WindSpeedDial, "average", cx, cy, arcAngle(averageSpeed / T), r - 20,
                comms_count <= 600 ? QColor(Qt::gray) : m_scheme.pointer2);
    hub(painter, cx, cy);
}

void currentConditionsView::DrawDialWindRun(QPainter& painter, QPointF box, int d)
{
    // Reset before the source fills it, so that a source that writes nothing leaves default values
    // and not the figures of the last drawing.
    windrun_data = WindRunData{};
    source().todaysWindRunData(windrun_data);
    const double dailyRun = source().dailyWindRun();
    const int r = d / 2;
    const double cx = box.x() + r, cy = box.y() + r;
    dialFrame(painter, box, d, text("Wind Run"));
    compassLetters(painter, box, r);
    // Without a wind reading today (stored, or the live wind taken) the dial
    // has no figure, as the barometer without a pressure.
    const bool read = std::isfinite(dailyRun) || windrun_data.live_windrun > 0.0;
    const QString none = QStringLiteral("-.-");
    const QStringList texts{
        read ? QString::asprintf("%.1f", Units::convert(windrun_data.windrun_max, kSelWindRun)) : none,
        std::isfinite(dailyRun) ? QString::asprintf("%.1f", dailyRun) : none};
    centredText(painter, cx, cy - 45, texts.at(0));
    centredText(painter, cx, cy - 35, texts.at(1));
    noteDialText(WindRunDial, texts);
    const double most = windrun_data.windrun_max;
    // `most` is the divisor of every length below, so without a positive maximum no line is drawn.
    if (std::isfinite(most) && most > 0.0) {
        painter.save();
        painter.translate(cx, cy);
        painter.setPen(QPen(m_scheme.pointerLowAlpha(), 1.0));
        for (int i = 0; i < 360; ++i) {
            const double bucket = windrun_data.windrun_buckets[i];
            if (!(std::isfinite(bucket) && bucket > 0.0))
                continue;
            // Lengths are relative to the day's maximum. With a radius of 60 the longest line is
            // 50, and a bucket with half the maximum gets 25. The limit of 1 keeps the line on the
            // face should a bucket exceed the maximum.
            const double length = (r - 10) * std::min(bucket / most, 1.0);
            painter.save();
            // A bucket's index is its bearing in whole degrees.
            painter.rotate(compassAngle(i));
            painter.drawLine(QPointF(0, 0), QPointF(0, length));
            painter.restore();
        }
        // Back to the untranslated state before pointer() is called, since that moves to the
        // centre itself.
        painter.restore();
        const double live = windrun_data.live_windrun;
        // The live run is drawn on the same scale as the buckets and stops at the same length when
        // it exceeds their maximum.
        if (m_liveWindVector && std::isfinite(live) && live > 0.0)
            pointer(painter, cx, cy, compassAngle(double(windrun_data.live_bucket % 360)),
                    (r - 10) * std::min(live / most, 1.0), m_scheme.pointer2);
    }
    painter.restore();  // the state saved by dialFrame
}

void currentConditionsView::DrawDialBarometer(QPainter& painter, QPointF box, double p, double delta, int d)
{
    const bool inches = baro_units == 1;
    const double step = inches ? 0.1 : 2.0;
    const char* labelFormat = inches ? "%.1f" : "%.0f";
    // Until a first pressure has been drawn, the scale starts over at each drawing, in the unit
    // then in use. Afterwards it keeps what it has widened to.
    if (!baro_running) {
        B_MIN = inches ? 29.3 : 990.0;
        B_MAX = inches ? 29.7 : 1010.0;
    }
    // Without a pressure the dial shows its scale alone; today's extremes
    // are kept for the reading's return.
    const bool valid = std::isfinite(p) && p > 10.0;
    if (valid) {
        // p must be the first argument of both: std::min() and std::max() return the first one
        // when the second is not a number, so a missing extreme simply counts as p. The scale thus
        // covers the reading as well as the day's extremes.
        GaugeScales::widenBarometer(B_MIN, B_MAX, std::min(p, pointer_min_press), std::max(p, pointer_max_press),
                                    step);
        // Written as a negation so that a missing extreme is also replaced by the reading.
        if (!(pointer_min_press <= p))
            pointer_min_press = p;
        if (!(pointer_max_press >= p))
            pointer_max_press = p;
    }
    const int r = d / 2;
    const double x = box.x(), y = box.y(), cx = x + r, cy = y + r;
    const double R = B_MAX - B_MIN;
    dialFrame(painter, box, d, text("Pressure (Rel)"));
    auto label = [labelFormat](double v) { return QString::asprintf(labelFormat, v); };
    // The marks are the ends and the quarters: 990 to 1010 gives 990, 995, 1000, 1005 and 1010,
    // and 29.3 to 29.7 goes in tenths.
    GaugeCanvas::drawText(painter, x + 17, y + 20, label(B_MIN));
    GaugeCanvas::drawText(painter, cx + r - (inches ? 36 : 38), y + 20, label(B_MAX));
    GaugeCanvas::drawText(painter, cx + r - (inches ? 25 : 27), cy + 12, label(B_MIN + R / 2 + R / 4));
    GaugeCanvas::drawText(painter, cx - (inches ? 12 : 13), cy + r - 12, label(B_MIN + R / 2));
    GaugeCanvas::drawText(painter, x + 8, cy + 12, label(B_MIN + R / 4));

    const QString shown = valid ? QString::asprintf(inches ? "%.3f" : "%.2f", p) : QStringLiteral("-.-");
    QString change = QStringLiteral("-.-");
    // A change of more than 4 inches or 30 units within three hours is not believed and stays
    // "-.-". A rise gets an explicit plus sign; 0 is printed without one.
    if (valid && std::isfinite(delta) && std::fabs(delta) <= (inches ? 4.0 : 30.0)) {
        if (inches)
            change = QString::asprintf(delta > 0 ? "+%.3f" : "%.3f", delta);
        else
            change = QString::asprintf(delta > 0 ? "+%.2f" : "%.2f", delta);
    }
    centredText(painter, cx, cy - 15, shown);
    centredText(painter, cx, cy - 25, change);
    noteDialText(BarometerDial, {shown, change});
    // On a scale from 990 to 1010, a pressure of 1005 gives 0.75. The middle is used if the scale
    // has no extent, which avoids dividing by zero.
    auto fraction = [this, R](double v) { return R > 0 ? (v - B_MIN) / R : 0.5; };
    if (valid) {
        readingAndExtremes(painter, BarometerDial, "pressure", {cx, cy}, r,
                           {arcAngle(fraction(p)), arcAngle(fraction(pointer_min_press)),
                            arcAngle(fraction(pointer_max_press))});
    }
    hub(painter, cx, cy);
    // Set last, after the first drawing with a valid pressure; setMinMax() clears it again.
    if (!baro_running && valid)
        baro_running = true;
}

void currentConditionsView::DrawDialCloudBase(QPainter& painter, QPointF box, double v, int d)
{
    // The main pointer counts as arrived once it is within 3 units of its target and above 20.
    // From then on the extremes stand at the day's real figures. With a missing value the
    // comparisons are false and nothing changes.
    if (std::fabs(v - cloud_base) < 3.0 && v > 20.0 && !enable_min_max_cb) {
        enable_min_max_cb = true;
        pointer_max_cb = actual_max_cb;
        pointer_min_cb = actual_min_cb;
    }
    if (enable_min_max_cb) {
        // The extremes follow the live value, and keep while it is missing.
        if (std::isfinite(v)) {
            // Also true when there is no highest value yet, so the first reading becomes both
            // extremes.
            if (!(pointer_max_cb >= v))
                pointer_max_cb = v;
            if (!(pointer_min_cb <= v))
                pointer_min_cb = v;
        }
    } else {
        // Until then the extremes move with the main pointer, and are
        // missing while it is or while the day has none.
        auto proportional = [this, v](double actual) {
            // Keeps the ratio to the main pointer: on its way to 1000 and now at 500, a day's
            // highest of 1500 is drawn at 500 x 1500 / 1000 = 750. The test for a positive cloud
            // base also prevents a division by zero.
            return cloud_base > 0.0 && actual > 0.0 && actual < 200000.0 ? v * actual / cloud_base : kNone;
        };
        pointer_min_cb = proportional(actual_min_cb);
        pointer_max_cb = proportional(actual_max_cb);
    }
    // Has to come after the extremes are set, since the scale must hold them, and before its ends
    // are read for the marks below.
    GaugeScales::fitCloudBase(min_cb, max_cb, v, pointer_max_cb, pointer_min_cb);

    const int r = d / 2;
    const double x = box.x(), y = box.y(), cx = x + r, cy = y + r;
    // The scale is marked in the units of the readings below it (whole
    // metres or feet), so that each reading can be found on it.
    const double B = min_cb, T = max_cb, M = (B + T) / 2.0, Q = (T - B) / 4.0;
    dialFrame(painter, box, d, text("Calc. Cloud Base"));
    auto mark = [](double value) { return QString::number(qint64(std::llround(value))); };
    // Marks on the right end where a three-character mark ended.
    auto left = [&mark](double value) { return 5.0 * double(std::max<qsizetype>(mark(value).size() - 3, 0)); };
    // A scale from 0 to 1600 is marked 0, 400, 800, 1200 and 1600. "1600" has one character more
    // than three, so left() moves it 5 units to the left.
    GaugeCanvas::drawText(painter, x + 16, y + 20, mark(B));
    GaugeCanvas::drawText(painter, cx + r - 31 - left(T), y + 20, mark(T));
    centredText(painter, cx, cy + r - 12, mark(M));
    GaugeCanvas::drawText(painter, cx + r - 20 - left(M + Q), cy + 12, mark(M + Q));
    GaugeCanvas::drawText(painter, x + 8, cy + 12, mark(B + Q));
    // The marks as painted, from the lower end of the scale to the upper.
    m_dialMarks[CloudBaseDial] = {mark(B), mark(B + Q), mark(M), mark(M + Q), mark(T)};
    // Extremes outside the plausible range become missing here: they print as "N/A" and get no
    // pointer.
    const double lowest = cloudBaseExtreme(pointer_min_cb), highest = cloudBaseExtreme(pointer_max_cb);
    const QStringList texts{reading("%.0f", v), reading("%.0f", lowest), reading("%.0f", highest)};
    for (int i = 0; i < texts.size(); ++i)
        centredText(painter, cx, cy - 15 - 10 * i, texts.at(i));
    noteDialText(CloudBaseDial, texts);
    const double span = max_cb - min_cb;
    auto fraction = [this, span](double value) { return (value - min_cb) / span; };
    readingAndExtremes(painter, CloudBaseDial, "cloud base", {cx, cy}, r,
                       {arcAngle(fraction(v)), arcAngle(fraction(lowest)), arcAngle(fraction(highest))});
    hub(painter, cx, cy);
}

void currentConditionsView::DrawDialSolar(QPainter& painter, QPointF box, double radiation, double average, int d)
{
    // The scale grows until it holds every figure the dial shows: the
    // reading, the average and the day's highest.
    double highest = -1.0;
    // Missing figures are skipped, and with none at all `highest` stays -1 and the scale as it is.
    // A highest figure of 850 takes the top from 200 through 400, 600 and 800 to 1000 in this one
    // drawing.
    for (double v : {radiation, average, solar_max})
        if (std::isfinite(v))
            highest = std::max(highest, v);
    // At once: the dial may not be drawn again before the figures change.
    while (highest > g_solarTop && g_solarTop < GaugeScales::kScaleLimit)
        g_solarTop += 200.0;
    const double S = g_solarTop;
    const int r = d / 2;
    const double x = box.x(), y = box.y(), cx = x + r, cy = y + r;
    dialFrame(painter, box, d, text("Solar Radiation"));
    // The top is a multiple of 200, so the quarter marks come out whole: 200 gives 0, 50, 100, 150
    // and 200.
    GaugeCanvas::drawText(painter, x + 13, y + 25, QStringLiteral("0"));
    GaugeCanvas::drawText(painter, cx + r - 35, y + 25, QString::number(qint64(S)));
    GaugeCanvas::drawText(painter, cx - 10, cy + r - 13, QString::number(qint64(S) / 2));
    GaugeCanvas::drawText(painter, cx + r - 27, cy + 12, QString::number(qint64(S / 2 + S / 4)));
    GaugeCanvas::drawText(painter, x + 8, cy + 12, QString::number(qint64(S / 4)));
    m_dialMarks[SolarDial] = {QStringLiteral("0"), QString::number(qint64(S / 4)), QString::number(qint64(S) / 2),
                              QString::number(qint64(S / 2 + S / 4)), QString::number(qint64(S))};
    const QStringList texts{reading("%.0f", radiation), reading("%.0f", average), reading("%.0f", solar_max)};
    for (int i = 0; i < texts.size(); ++i)
        centredText(painter, cx, cy - 15 - 10 * i, texts.at(i), 2.0);
    noteDialText(SolarDial, texts);
    dialPointer(painter, SolarDial, "radiation", cx, cy, arcAngle(radiation / S), r - 10, m_scheme.pointer);
    dialPointer(painter, SolarDial, "average", cx, cy, arcAngle(average / S), r - 20,
                comms_count <= 600 ? QColor(Qt::gray) : m_scheme.pointer2);
    hub(painter, cx, cy);
}

// ---------------------------------------------------------------------------
// Read access

currentConditionsView::Shown currentConditionsView::displayed() const
{
    // Filled by position, so the order must be that of the members of Shown. targets() lists the
    // same quantities in the same order, which lets the two be compared field by field.
    return {external_windspeed_display, external_windspeed_average_display, external_winddirection_display,
            external_winddirection_average_display, external_temperature_display, internal_temperature_display,
            external_dewpoint_display, external_windchill_display, heat_index_display, external_humidity_display,
            internal_humidity_display, external_precipitation_h_display, external_precipitation_24h_display,
            cloud_base_display, solar_display, solar_average_display, uv_display};
}

currentConditionsView::Shown currentConditionsView::targets() const
{
    // solar stands twice because the average pointer follows the same reading as the main one.
    return {external_windspeed, external_windspeed_average, external_winddirection, external_winddirection_average,
            external_temperature, internal_temperature, external_dewpoint, external_windchill, heat_index,
            external_humidity, internal_humidity, external_precipitation_h,
            external_precipitation_24h, cloud_base, solar, solar, uv};
}

const SLThermometer& currentConditionsView::thermometer(Instrument which) const
{
    // An instrument that is not a thermometer gives the first or the last of the ten rather than
    // an index outside the array.
    return *m_thermometers[std::clamp(int(which) - int(OutsideTemperature), 0, 9)];
}

// ---------------------------------------------------------------------------
// Pictures

QRectF currentConditionsView::pictureRegion(Instrument which) const
{
    const double H = height();
    // The distance by which setShowSolar() moves the thermometers to the right, 45 - 18.
    const double S = show_solar ? 27.0 : 0.0;
    switch (which) {
    // For the dials this is the rectangle of instrumentArea(), written out: 20 - 2 = 18, and 10
    // below the box that starts at H - 140.
    case WindDirectionDial: return {18, H - 150, 130, 148};
    case WindSpeedDial: return {158, H - 150, 130, 148};
    case WindRunDial: return {298, H - 150, 130, 148};
    case BarometerDial: return {438, H - 150, 130, 148};
    case CloudBaseDial: return {578, H - 150, 130, 148};
    case SolarDial: return {718, H - 150, 130, 148};
    case InstrumentCount: return {};
    // Each region starts 14 left of and 6 below the thermometer's draw point. At 73 wide, it
    // leaves 7 between neighbours.
    default: return {4 + S + 80.0 * (which - OutsideTemperature), 24, 73, 208};
    }
}

QByteArray currentConditionsView::capture(Instrument which)
{
    // In the web copy this brings the quick pointers all the way to their readings. Each picture
    // costs one tick, so fetching a whole set also moves the slow average pointers once per
    // picture.
    integrationTick();
    // The canvas is kept current by the ticks; an instrument's own texts
    // (gusts, extremes, the 3-hour change) may have moved without its
    // pointer, so the pictured instrument is drawn afresh.
    if (!(which == SolarDial && !show_solar) && !(which == UVIndex && !show_solar)) {
        ensureCanvas();
        // Limited to this block, because only one QPainter may be active on an image at a time and
        // grabGraphic() opens its own.
        QPainter painter(&m_canvas);
        beginPainter(painter);
        drawInstrument(painter, which);
    }
    return grabGraphic(pictureRegion(which));
}

// Refreshes the counters' line, copies the region (y pointing up) from the canvas and returns it
// as a JPEG, or an empty array if encoding fails. The timer is stopped while this goes on.
QByteArray currentConditionsView::grabGraphic(const QRectF& region)
{
    stopGaugesTimer();
    web_draw = true;
    ensureCanvas();
    {
        QPainter painter(&m_canvas);
        beginPainter(painter);
        drawCommsLine(painter);
    }
    // What was painted for the picture is not announced by canvasChanged().
    m_dirty = QRect();
    // Parts of the region outside the panel (the solar dial's place on a
    // narrow panel) show the background colour.
    const QRect target = toWidgetRect(region);
    QImage picture(target.size(), QImage::Format_RGB32);
    picture.fill(m_scheme.background);
    {
        QPainter painter(&picture);
        // The source rectangle is in the image's own pixels, hence the factor: at ratio 2, a
        // region of 130 by 148 is read from 260 by 296 pixels and scaled to its size in panel
        // units.
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(target.size())), m_canvas,
                          QRectF(target.topLeft() * m_ratio, QSizeF(target.size()) * m_ratio));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Cleared on failure, so that a partly written picture is not returned.
    if (!picture.save(&buffer, "JPG", 95))
        jpeg.clear();
    startGaugesTimer();
    web_draw = false;
    // Ends the erasing that getAllAsJPEG() and getAllAsJPEGWithCommsCounts() ask for; left set, it
    // would clear the canvas on every later pass.
    web_erase = false;
    return jpeg;
}

QByteArray currentConditionsView::getWinddirectionAsJPEG() { return capture(WindDirectionDial); }
QByteArray currentConditionsView::getWindspeedAsJPEG() { return capture(WindSpeedDial); }
QByteArray currentConditionsView::getWindrunAsJPEG() { return capture(WindRunDial); }
QByteArray currentConditionsView::getBarometerAsJPEG() { return capture(BarometerDial); }
QByteArray currentConditionsView::getCloudbaseAsJPEG() { return capture(CloudBaseDial); }
QByteArray currentConditionsView::getSolarAsJPEG() { return capture(SolarDial); }
QByteArray currentConditionsView::getOutsideTempAsJPEG() { return capture(OutsideTemperature); }
QByteArray currentConditionsView::getDewpointAsJPEG() { return capture(Dewpoint); }
QByteArray currentConditionsView::getWindchillAsJPEG() { return capture(WindChill); }
QByteArray currentConditionsView::getHeatIndexAsJPEG() { return capture(HeatIndex); }
QByteArray currentConditionsView::getOutsideHumidityAsJPEG() { return capture(OutsideHumidity); }
QByteArray currentConditionsView::getInsideTempAsJPEG() { return capture(InsideTemperature); }
QByteArray currentConditionsView::getInsideHumidityAsJPEG() { return capture(InsideHumidity); }
QByteArray currentConditionsView::getRain1HAsJPEG() { return capture(RainRate); }
QByteArray currentConditionsView::getRain24HAsJPEG() { return capture(Rain24Hours); }
QByteArray currentConditionsView::getUVAsJPEG() { return capture(UVIndex); }

QByteArray currentConditionsView::getAllAsJPEG()
{
    // erase_flag makes the tick below redraw every instrument on a cleared canvas, so the picture
    // holds nothing left from earlier passes.
    erase_flag = true;
    web_erase = true;
    integrationTick();
    // Starts 20 above the lower edge, which leaves out the counters' line between 6 and 17.
    return grabGraphic(QRectF(0, 20, width(), height() - 20));
}

QByteArray currentConditionsView::getAllAsJPEGWithCommsCounts()
{
    erase_flag = true;
    web_erase = true;
    integrationTick();
    // Takes the whole panel, and with it the counters' line that grabGraphic() has just refreshed.
    return grabGraphic(QRectF(0, 0, width(), height()));
}
