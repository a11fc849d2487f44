#pragma once
// One vertical bar instrument of the current-conditions panel: a rounded
// frame with a coloured column, an 11-step scale that widens by itself to fit
// the values, a red and a blue marker for the day's highest and lowest value,
// the value as text and an upright label along its left side. A value that is
// not a number is missing: no column, and "N/A" for its text.
//
// Drawn on any QPainter set up by GaugeCanvas::beginYUp (y pointing up).
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "gauges/GaugeColours.h"

class QPainter;

class SLThermometer
{
public:
    // A new instrument: the scale runs from bottom x factor to top x factor;
    // the markers start at the bottom and the top and do not follow the bar.
    // `current` is accepted for the caller's convenience and not drawn.
    SLThermometer(const QRectF& rect, double bottom, double top, double current, const QString& label, double factor,
                  int type);

    // The markers take the day's lowest and highest value and stop following
    // the bar until it settles again.
    void resetMinMax(double lowest, double highest);
    // Draws the instrument with its draw point at `point` in the colours of
    // `scheme`: the bar shows `current`, the column colour follows the target
    // `actual`.
    void Draw(QPainter& painter, QPointF point, double current, double actual, const GaugeColours::Scheme& scheme);
    void set_font(const QFont& f) { font = f; }

    // The region that Draw() paints, for a draw point (y up).
    QRectF drawnArea(QPointF point) const;

    double minVal() const { return min_val; }
    double maxVal() const { return max_val; }
    double minMeasured() const { return min_measured_val; }
    double maxMeasured() const { return max_measured_val; }
    bool enableMinMax() const { return enable_min_max; }
    int type() const { return thermometer_type; }
    const QString& labelText() const { return label; }
    // The height of `u` above the column base, and the column base itself.
    double heightOf(double u) const;
    QPointF columnBase(QPointF point) const;
    // The texts of the 11 scale labels, bottom first, as drawn.
    QStringList scaleLabels() const;
    // The value's text and whether the column was drawn, at the last Draw().
    const QString& valueText() const { return m_valueText; }
    bool columnShown() const { return m_columnShown; }

private:
    enum class LabelStyle { TwoDecimals, Whole, OneDecimal };
    LabelStyle labelStyle() const;

    double min_val;
    double max_val;
    double min_measured_val;
    double max_measured_val;
    QRectF bounds;
    QString label;
    bool enable_min_max = false;
    double conversion_factor;
    int thermometer_type;
    bool temperature_flag;
    QFont font;
    QString m_valueText;
    bool m_columnShown = false;
};
