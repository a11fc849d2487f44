#pragma once
// The key panel of the control panel window: for the sample at the history
// cursor, one row per main quantity (label, value with units and, for the
// newest sample, its change; the day's high, low and average), then the
// conditions text, the station's short forecast and the sun times. It reads
// everything at the moment it draws but for the time and pressure units,
// which it keeps and takes again (and redraws) when the units change.
//
// The drawing is a function over any QPainter (paintKey); the widget paints
// it into its own bounds. Each text is dark or light by the sky drawn behind
// it (the window's picture, handed over with setSky): dark on a light sky,
// light on a dark one, whatever the hour says, with a thin edge of the
// opposite lightness. The layout (keyTexts) says where every text goes, how
// much room it has and its colour, so that nothing is drawn past its column.
#include <QImage>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "store/StatsRecords.h"

class QPainter;
class SkyloomDataManager;

// What the key panel reads besides the store. The controller answers;
// tests and benchmarks give their own. Each method's own body answers
// "nothing" (no store, cursor 0, no statistics, 0, empty, no channel) but
// for the units labels and the sun times, which are the program's own.
class KeyViewSource
{
public:
    virtual ~KeyViewSource() = default;
    // The sample store (none yet: an empty key).
    virtual SkyloomDataManager* store() const { return nullptr; }
    // The history cursor (the controller's getGraphScollIndex).
    virtual int64_t scrollIndex() const { return 0; }
    // The statistics of the day holding an index as they stood at its
    // minute, in user units; false when the day is not held by the
    // statistics.
    virtual bool dailyStats(int64_t /*index*/, DailyStatsRecord* /*stats*/) const { return false; }
    // Today's rain now (NaN without a rain reading today), and its rise over
    // the last hour (the store's change, 10000000 when it has none).
    virtual double precipitationDaily() const { return std::numeric_limits<double>::quiet_NaN(); }
    virtual double precipitationDelta1() const { return 10000000.0; }
    virtual QString currentConditions(int /*location*/) const { return {}; }
    // Empty when the station offers no forecast.
    virtual QString shortForecast() const { return {}; }
    virtual bool channelExists(int /*channelType*/) const { return false; }
    virtual int64_t hardwareCode() const { return 0; }
    // Units labels. Own: the program's (UnitsLabels).
    virtual QString unitsString(int selector) const;
    // Sunrise, sunset and day length of today. Own: WeatherAlgorithms'.
    virtual void sunTexts(QString* rise, QString* set, QString* dayLength) const;
};

class KeyView : public QWidget
{
    Q_OBJECT
public:
    // The columns of a row.
    enum Column { Label, Value, High, Low, Average };

    // One text of the key and where it goes (widget coordinates, y down):
    // its baseline starts at `origin`; `room` is the width it may take.
    struct KeyText
    {
        QString text;
        QPointF origin;
        double room = 0;
        QFont font;
        int row = 0;     // 0 = the heading
        Column column = Label;
        QColor colour;  // dark or light, by the sky behind it
    };

    // One row's texts before layout; an empty text takes no room.
    struct Row
    {
        QString label, value, high, low, average;
        bool hasStatistics = true;  // the high, low and average columns are its own
        bool freeText = false;      // a text from the station, shortened to its room
    };

    explicit KeyView(QWidget* parent = nullptr);
    ~KeyView() override;

    // Keeps the program's services for every key panel (once, by the
    // controller; none: nothing). `source` stays the caller's and outlives
    // the panels, or is taken back with none.
    static void register_controller(const KeyViewSource* source);
    static const KeyViewSource& source();

    // The rows for the cursor now, in order (row 1 first).
    std::vector<Row> rows() const;
    // Every text of the key for a view of `size`.
    std::vector<KeyText> keyTexts(const QSizeF& size) const;
    // Draws the key into `bounds` of any painter.
    void paintKey(QPainter& painter, const QRectF& bounds) const;

    // The change text of a row: a blank when scrolled, "(Cal)" when the
    // store could not work it out, else the change with the quantity's decimals.
    static QString fill_delta_str(double change, int selector, bool scrolled);

    // The picture drawn behind the key, and where the key's top-left corner
    // lies on it. Without one the text is dark by day and light at night.
    void setSky(const QImage& picture, const QPoint& keyAt);

    void set_font(const QFont& font);
    QFont font() const { return m_font; }
    // Night (light text where no sky is given) when `night` and the
    // station's location is set.
    void force_redraw(bool night);
    bool isNight() const { return is_night; }
    // The heading; no redisplay.
    void setHistText(const QString& text);
    QString histText() const { return histTextString; }

    // The scale of a view: its diagonal over 700.
    static double scaleFor(const QSizeF& size);
    // The text's colour over a sky of this relative luminance (0 black to 1
    // white): black where black has the larger contrast; else the night's
    // light grey where that reaches 4.5, else white.
    static QColor textColourOn(double skyLuminance);
    // The thin edge round a text of this colour: light round dark text,
    // dark round light text.
    static QColor edgeColourFor(const QColor& text);
    // The relative luminance of a colour, and the contrast ratio of two.
    static double luminance(QRgb colour);
    static double contrast(double luminanceA, double luminanceB);
    // The mean relative luminance of the sky behind the letters of a text
    // drawn at `origin` (key coordinates); without a sky, that of the day or
    // night picture's sky.
    double skyLuminanceBehind(const QString& text, const QFont& font, const QPointF& origin) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    bool is_night = false;
    QString histTextString;
    // timeUnitsMenu is 1; pressureUnitsMenu is neither 0 nor 2.
    bool m_twentyFour = false;
    bool m_pressureHundredths = true;
    QImage m_sky;
    QPoint m_skyAt;
};
