#pragma once
// The live instrument panel: six dials across the top (wind direction, wind
// speed, wind run by bearing, barometer, calculated cloud base and, when
// shown, solar radiation), ten bar thermometers below them and a
// communications quality line along the bottom edge.
//
// The panel draws into one retained canvas (a QImage) and redraws only the
// instruments whose shown values moved. The window copy's window blits the
// canvas; the web copy is never shown and its pictures are cut from it.
// Layout coordinates have y pointing up from the bottom edge
// (GaugeCanvas::beginYUp).
//
// A reading the newest sample lacks is missing: its texts read "N/A" (the
// barometer's "-.-"), its pointer or column is not drawn; before the first
// sample every reading is missing. Missing values are NaN.
//
// Threads: updateData() may be called from the station polling thread; it
// copies the record and applies it on the thread the panel lives on (the
// main thread), where everything else runs.
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QStringList>
#include <QTimer>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "gauges/CurrentConditionsSource.h"
#include "gauges/GaugeColours.h"
#include "gauges/SLThermometer.h"
#include "store/StationLinkCounters.h"
#include "weather/WeatherSample.h"
#include "store/MinMaxRecord.h"
#include "store/WindRunData.h"

class QPainter;

class currentConditionsView : public QObject
{
    Q_OBJECT
public:
    // The instruments, in drawing order.
    enum Instrument {
        WindDirectionDial, WindSpeedDial, SolarDial, BarometerDial, WindRunDial, CloudBaseDial,
        OutsideTemperature, Dewpoint, WindChill, HeatIndex, OutsideHumidity, InsideTemperature,
        InsideHumidity, RainRate, Rain24Hours, UVIndex,
        InstrumentCount
    };

    // A reading the panel does not have.
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

    static constexpr int kHeight = 382;
    static constexpr int kNarrowWidth = 720;
    static constexpr int kWideWidth = 860;  // with the solar dial

    // initWithFrame: the panel with its thermometers and its 10-second
    // midnight timer; the solar dial as the setting `ShowSolar` says.
    explicit currentConditionsView(QObject* parent = nullptr);
    ~currentConditionsView() override;

    // Takes the store and controller services, marks the copy as the web copy
    // or the window copy and starts the display timer (every second for the
    // web copy, 30 times a second for the window copy).
    // `source` stays the caller's and outlives the view; none: nothing known.
    void register_controller(const CurrentConditionsSource* source, bool isWebView);
    bool isWebView() const { return isWebGauges; }

    // Shows or hides the solar dial and the UV thermometer; the panel is
    // 860 or 720 points wide; the next pass erases everything.
    void setShowSolar(bool show);
    bool showSolar() const { return show_solar; }
    // The window copy draws only while open, and only while its window is on
    // screen (not hidden or minimised).
    void setOpen(bool open);
    bool isOpen() const { return is_open; }
    void setShown(bool shown);
    // True while the display timer runs: the window copy stops it once every
    // pointer has settled and starts it again when something changes.
    bool isAnimating() const { return display_update_timer.isActive(); }
    // The display timer's period: fast while a pointer or bar moves, slow
    // while only the average pointers crawl.
    int tickMs() const { return display_update_timer.interval(); }
    // Drawing passes that painted something (for tests of the idle panel).
    qint64 paintedPasses() const { return painted_passes; }

    // Any thread: copies the sample and applies it on the panel's thread.
    void updateData(const WeatherSample& sample, const StationLinkCounters& link);
    // Panel's thread: applies a sample to the targets (the intake). A
    // quantity the sample lacks is missing.
    void takeSample(const WeatherSample& sample, const StationLinkCounters& link);
    // Today's extremes in the user's units; the newest sample is taken again
    // in the units of the moment, and the bars that start afresh show it.
    void setMinMax(const MinMaxRecord& record);
    // Re-creates the ten thermometers.
    void initInstruments();
    // One smoothing step and, when allowed, a drawing pass.
    void integrationTick();
    // Full erase and immediate redraw (no wait).
    void force_redraw();
    // The 10-second timer: reloads today's extremes after the local date
    // changed, and every 2400 seconds after that.
    void everyMinute();
    // One drawing pass into the canvas.
    void draw_content();

    // The canvas (the panel at the device pixel ratio) and its ratio.
    const QImage& canvas() const { return m_canvas; }
    void setDevicePixelRatio(qreal ratio);
    int width() const { return show_solar ? kWideWidth : kNarrowWidth; }
    int height() const { return kHeight; }
    // A layout rectangle (y up) in the window's coordinates (y down).
    QRect toWidgetRect(const QRectF& layoutRect) const;
    // The area an instrument paints, in layout coordinates (y up).
    QRectF instrumentArea(Instrument which) const;

    // The dials (drawn into `painter`, set up with y up).
    void DrawDialWindDirection(QPainter& painter, QPointF box, double bearing, double averageBearing, int diam);
    void DrawDialWindSpeed(QPainter& painter, QPointF box, double speed, double averageSpeed, int diam);
    void DrawDialWindRun(QPainter& painter, QPointF box, int diam);
    void DrawDialBarometer(QPainter& painter, QPointF box, double pressure, double delta, int diam);
    void DrawDialCloudBase(QPainter& painter, QPointF box, double cloudBase, int diam);
    void DrawDialSolar(QPainter& painter, QPointF box, double radiation, double averageRadiation, int diam);

    // The web pictures: JPEG data of one region, or empty when encoding failed.
    QByteArray getWinddirectionAsJPEG();
    QByteArray getWindspeedAsJPEG();
    QByteArray getWindrunAsJPEG();
    QByteArray getBarometerAsJPEG();
    QByteArray getCloudbaseAsJPEG();
    QByteArray getSolarAsJPEG();
    QByteArray getOutsideTempAsJPEG();
    QByteArray getDewpointAsJPEG();
    QByteArray getWindchillAsJPEG();
    QByteArray getHeatIndexAsJPEG();
    QByteArray getOutsideHumidityAsJPEG();
    QByteArray getInsideTempAsJPEG();
    QByteArray getInsideHumidityAsJPEG();
    QByteArray getRain1HAsJPEG();
    QByteArray getRain24HAsJPEG();
    QByteArray getUVAsJPEG();
    QByteArray getAllAsJPEG();
    QByteArray getAllAsJPEGWithCommsCounts();
    // The region of a picture (y up), and the capture itself.
    QRectF pictureRegion(Instrument which) const;
    QByteArray grabGraphic(const QRectF& region);
    void stopGaugesTimer() { gauges_can_run = false; }
    void startGaugesTimer() { gauges_can_run = true; }

    // The communications quality in percent: 0 when no exchange was good,
    // 100 when there was no exchange at all.
    static double commsQuality(quint64 good, quint64 bad, quint64 implausible);
    // The class-wide wind speed and solar scale tops, and a fresh start of both.
    static double windSpeedTop();
    static double solarTop();
    static void resetScaleTops();

    // Read access for the window, the pictures and tests.
    struct Shown {
        double windspeed, windspeed_average, winddirection, winddirection_average;
        double temperature, internal_temperature, dewpoint, windchill, heat_index;
        double humidity, internal_humidity, rain_h, rain_24h, cloud_base, solar, solar_average, uv;
    };
    Shown displayed() const;
    Shown targets() const;
    const SLThermometer& thermometer(Instrument which) const;
    double relativePressure() const { return relative_pressure; }
    double solarMax() const { return solar_max; }
    int commsCount() const { return comms_count; }
    double barometerBottom() const { return B_MIN; }
    double barometerTop() const { return B_MAX; }
    double cloudBaseBottom() const { return min_cb; }
    double cloudBaseTop() const { return max_cb; }
    bool cloudBaseSettled() const { return enable_min_max_cb; }
    // The texts last drawn in a dial's centre, top first, and the pointers
    // it drew ("speed", "average", ...) (tests read them).
    QStringList dialTexts(Instrument which) const;
    QStringList dialPointers(Instrument which) const;
    // The marks of a dial's scale, lowest first (the cloud-base and solar dials).
    QStringList dialMarks(Instrument which) const { return m_dialMarks[which]; }
    QString commsLine() const;

Q_SIGNALS:
    // Part of the canvas changed (window coordinates, y down).
    void canvasChanged(const QRect& area);

private:
    void setupDisplayUpdateTimer();
    bool drawInstrumentIfDue(QPainter& painter, Instrument which, bool all);
    void drawInstrument(QPainter& painter, Instrument which);
    void drawCommsLine(QPainter& painter);
    void eraseAll(QPainter& painter);
    void beginPainter(QPainter& painter);
    QByteArray capture(Instrument which);
    void dialFrame(QPainter& painter, QPointF box, int diam, const QString& title);
    void centredText(QPainter& painter, double cx, double y, const QString& text, double shift = 0.0);
    void pointer(QPainter& painter, double cx, double cy, double angle, double length, const QColor& colour);
    void dialPointer(QPainter& painter, Instrument which, const char* role, double cx, double cy, double angle,
                     double length, const QColor& colour);
    void readingAndExtremes(QPainter& painter, Instrument which, const char* role, QPointF centre, int r,
                            const std::array<double, 3>& angles);
    void hub(QPainter& painter, double cx, double cy);
    void compassLetters(QPainter& painter, QPointF box, int r);
    void noteDialText(Instrument which, QStringList texts);
    void applySample(const WeatherSample& sample);
    unsigned missingReadings(Instrument which) const;
    std::pair<double, double> thermometerValues(Instrument which) const;
    void ensureCanvas();
    QPointF thermometerPoint(int index) const;

    const CurrentConditionsSource& source() const;

    const CurrentConditionsSource* m_source = nullptr;
    bool isWebGauges = false;
    bool is_open = false;
    bool is_shown = true;
    // A record arrived since the last pass: the wind run and the comms line
    // are drawn with it.
    bool record_arrived = true;
    int idle_ticks = 0;
    qint64 painted_passes = 0;
    // Where the dials' pointers were last drawn: a pointer is drawn again
    // once it has moved by a visible step.
    double drawn_direction = -1000, drawn_direction_average = -1000, drawn_speed = -1000,
           drawn_speed_average = -1000, drawn_solar = -1000, drawn_solar_average = -1000;
    // Starts the display timer if the copy may draw.
    void wake();
    bool settled() const;
    bool fastSettled() const;
    void setTick(int ms);

    double external_temperature = kNone, internal_temperature = kNone, external_dewpoint = kNone,
           external_windchill = kNone, heat_index = kNone;
    double external_humidity = kNone, internal_humidity = kNone;  // whole percent
    double relative_pressure = kNone;
    double external_windspeed = kNone, external_windspeed_average = kNone, external_windspeed_gust = kNone,
           daily_max_windspeed = kNone;
    double external_winddirection = kNone, external_winddirection_average = kNone;
    double external_precipitation_h = kNone, external_precipitation_24h = kNone;
    double cloud_base = kNone;
    double solar = kNone, uv = kNone, solar_max = kNone;
    quint64 good_comms = 1, bad_comms = 1, implausible_data = 0;
    int comms_count = 0;
    // The newest sample, taken again when today's extremes arrive.
    std::optional<WeatherSample> m_lastSample;

    double external_temperature_display = kNone, internal_temperature_display = kNone,
           external_dewpoint_display = kNone, external_windchill_display = kNone, heat_index_display = kNone,
           external_humidity_display = kNone, internal_humidity_display = kNone, external_windspeed_display = kNone,
           external_windspeed_average_display = kNone, external_winddirection_display = kNone,
           external_winddirection_average_display = kNone, external_precipitation_h_display = kNone,
           external_precipitation_24h_display = kNone, cloud_base_display = kNone, solar_display = kNone,
           solar_average_display = kNone, uv_display = kNone;

    double B_MIN = 990, B_MAX = 1010;
    double pointer_min_press = 0, pointer_max_press = 0, min_db_pressure = 0, max_db_pressure = 0;
    int baro_units = 0;
    bool baro_running = false;
    bool reset_baro = true;
    double old_pressure = kNone;
    double min_cb = 0, max_cb = 400, pointer_min_cb = kNone, pointer_max_cb = kNone, actual_min_cb = 0,
           actual_max_cb = 0;
    bool enable_min_max_cb = false;
    WindRunData windrun_data{};

    std::array<std::unique_ptr<SLThermometer>, 10> m_thermometers;
    bool show_solar = false;
    double thermos_x_pos = 18;
    // The colour scheme and the live wind vector switch (LiveWindVectorCB),
    // taken again when their settings change.
    GaugeColours::Scheme m_scheme;
    bool m_liveWindVector = false;
    qint64 draw_count = 0;
    bool erase_flag = true, need_to_erase_flag = false, web_erase = false, web_draw = false;
    bool isBigSur = false;
    bool gauges_can_run = true, display_in_progress = false;
    QTimer display_update_timer;
    QTimer StartTimer;
    QDate last_date;
    int reset_gauges_count = 0;

    QImage m_canvas;
    qreal m_ratio = 1.0;
    QRect m_dirty;
    std::array<QStringList, InstrumentCount> m_dialTexts;
    std::array<QStringList, InstrumentCount> m_dialPointers;
    std::array<QStringList, InstrumentCount> m_dialMarks;
    // The readings each instrument showed as missing when last drawn
    // (missingReadings); all missing until the first drawing.
    std::array<unsigned, InstrumentCount> m_drawnMissing = [] {
        std::array<unsigned, InstrumentCount> all{};
        all.fill(~0u);
        return all;
    }();
    QString m_commsLine;
};
