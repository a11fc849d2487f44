// The custom gauge's range, ticks and dial shape, the manual range, the
// drawing of the scale and the wind rose.
#include "gauges/CustomGaugeView.h"

#include "gauges/CustomGaugeOwner.h"
#include "platform/Diagnostics.h"
#include "station/ChannelInterface.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The DataSelector whose display range a gauge of this type shows: a wind
// speed gauge shows the gust's range.
int rangeSelector(int channelType)
{
    const int selector = ChannelInterface::convertFromChannelTypeToDataSel(ChannelType(channelType));
    return selector == 5 ? 12 : selector;
}

bool usableBound(double x)
{
    return std::isfinite(x) && std::fabs(x) <= CustomGaugeScale::kMaxMagnitude;
}

} // namespace

// Both bounds are preset to 0, so a source that writes nothing yields the empty range 0 to 0. The
// selector is handed back because reset() needs it for its rain rule.
void CustomGaugeView::displayRange(int channelType, double* min, double* max, int* selector) const
{
    const CustomGaugeSources& src = myController ? myController->gaugeSources() : noGaugeSources();
    *selector = rangeSelector(channelType);
    *min = 0;
    *max = 0;
    src.displayRange(*selector, min, max);
}

// Settles the range and the shape that update_value() uses to turn values into angles, so
// doUpdate() calls this first. It does not move the pointers itself; it only marks the scale layer
// for drawing.
void CustomGaugeView::reset()
{
    if (killed)
        return;
    const CustomGaugeSources& src = myController ? myController->gaugeSources() : noGaugeSources();
    const qint64 code = channel_num[0];

    // 1. The kind of the main quantity.
    if (code >= 0)
        main_type = src.channelType(int(code));
    else if (code == kRainPerDay)
        main_type = 10;
    else if (code == kWindRunPerDay)
        main_type = 502;
    else if (code == kWindRose)
        main_type = kWindRoseType;

    const bool windRun = code == kWindRunPerDay || code == kWindRose;
    auto sensibleMax = [&](double max, double min, int selector) {
        double where[2] = {min, max};
        src.sensibleMinMax(max, min, where, selector);
        return where[1];
    };
    // Without a wind reading today the scale is that of no wind run.
    const double todaysWindRun = std::isfinite(src.dailyWindRun()) ? src.dailyWindRun() : 0.0;

    // 2. The main range.
    double min = 0;
    double max = 0;
    int lastSelector = 0;
    if (windRun) {
        min = 0;
        max = sensibleMax(todaysWindRun, 0, 5);
        lastSelector = 5;
    } else if (main_type >= 0) {
        displayRange(main_type, &min, &max, &lastSelector);
    }
    min = clampTo0(min);
    max = clampTo0(max);

    // 3. Widened by the auxiliary pointers.
    for (int n = 1; n <= 3; ++n) {
        const qint64 aux = channel_num[n];
        // Stays -1 for unused slots and for the daily average, high and low, which therefore bring
        // in no channel range of their own.
        int type = -1;
        if (aux >= 0)
            type = src.channelType(int(aux));
        else if (aux == kRainPerDay)
            type = 10;
        if (type >= 0) {
            double lo = 0;
            double hi = 0;
            displayRange(type, &lo, &hi, &lastSelector);
            // These two lines only widen: a main range of 0 to 50 with an auxiliary one of -10 to
            // 30 becomes -10 to 50.
            min = std::min(min, lo);
            max = std::max(max, hi);
        } else if (windRun) {
            min = 0;
            // Each pass feeds the previous maximum back in, with selector 13 for the third slot,
            // and the result is then held at or above today's wind run so that the total stays on
            // the scale.
            max = sensibleMax(max, 0, n < 3 ? 5 : 13);
            max = std::max(max, todaysWindRun);
        }
    }

    // 4. A missing, unusable or inverted range.
    if (max < -5000)
        max = 0;
    // The bounds must be cleaned before they are compared, because a comparison with NaN is false.
    // A range of 20 to NaN first becomes 20 to 0, is then found inverted and ends as 0 to 10.
    if (!usableBound(min))
        min = 0;
    if (!usableBound(max))
        max = 0;
    if (min > max) {
        min = 0;
        max = 10;
    }
    // 5. Rain scales show at least half a unit.
    if ((lastSelector == 7 || lastSelector == 8 || lastSelector == 14) && max < 0.5)
        max = 0.5;

    if (main_type == 7 || main_type == 8 || main_type == kWindRoseType) {
        // 6. A full circle.
        minNumber = 0;
        maxNumber = 360;
        tickIncrement = 10;
        minorTickIncrement = 1;
        tickLength = 15;
        minorTickLength = 5;
        tickInset = 32;
        startAngle = M_PI / 2;
        arcLength = 2 * M_PI;
        drawType = 1;
    } else {
        // 7. The manual range, unless today's extremes do not fit in it.
        autoOverride = false;
        // The override is decided anew on each pass while the manual numbers stay stored, so the
        // manual range returns once today's extremes fit. With 0 to 30 set and a high of 32, the
        // automatic range is shown.
        if (enableManualMaxMin) {
            double todayMin = 0;
            double todayMax = 0;
            todayRange(&todayMin, &todayMax, false);
            if (todayMax > manualMax || todayMin < manualMin) {
                force_update = true;
                autoOverride = true;
                if (myController)
                    myController->setDailyRangeText(false);
            } else if (myController) {
                myController->setDailyRangeText(true);
            }
        }
        if (enableManualMaxMin && !autoOverride) {
            minNumber = manualMin;
            maxNumber = manualMax;
        } else {
            minNumber = min;
            maxNumber = max;
        }
        // 8. Ticks and the 270-degree shape.
        const double r = maxNumber - minNumber;
        // A span over 40 gets steps of a tenth and a hundredth of itself: 0 to 200 gives 20 and 2.
        // Up to 40 both steps are one unit.
        if (r <= 40) {
            tickIncrement = 1;
            minorTickIncrement = 1;
        } else {
            tickIncrement = r / 10;
            minorTickIncrement = r / 100;
        }
        tickLength = 15;
        minorTickLength = 5;
        tickInset = 32;
        // Angles run counter-clockwise from the right, so -45 degrees plus 270 ends at 225 and
        // leaves a 90-degree gap centred at the bottom.
        startAngle = -M_PI / 4;
        arcLength = 3 * M_PI / 2;
        drawType = 0;
    }

    // 9. The scale is drawn again only for a new range.
    if (maxNumber == oldMaxNumber && minNumber == oldMinNumber)
        return;
    oldMaxNumber = maxNumber;
    oldMinNumber = minNumber;
    touch(ScaleLayer);
}

bool CustomGaugeView::setManualMinMax(bool on, double min, double max)
{
    if (killed)
        return false;
    if (on) {
        // An empty range (the factory fields are 0 and 0) or one that cannot
        // be drawn is refused; the range in use stays.
        if (!usableBound(min) || !usableBound(max) || !(min < max))
            return false;
        double todayMin = 0;
        double todayMax = 0;
        todayRange(&todayMin, &todayMax, true);
        // Stored and switched on before today's extremes are checked: when they do not fit, the
        // answer is false, yet reset() can take this range up later once they do.
        manualMin = min;
        manualMax = max;
        enableManualMaxMin = true;
        // Without this a low just under 0 from rounding would make a manual minimum of 0 fail the
        // test below.
        todayMin = clampTo0(todayMin);
        todayMax = clampTo0(todayMax);
        if (todayMax > max || todayMin < min)
            return false;
        // update_value() skips unchanged values unless forced, and here the same values need new
        // angles because the range has moved.
        force_update = true;
        resetAndUpdatePointers();
        return true;
    }
    const bool wasOn = enableManualMaxMin;
    enableManualMaxMin = false;
    if (wasOn)
        resetAndUpdatePointers();
    return true;
}

// Asks for the cloud base first, then the statistics, then the daily totals; a bound that no
// source supplies stays 0. The totals are used only with forManualRange, so in reset() a per-day
// gauge is tested with both extremes at 0.
void CustomGaugeView::todayRange(double* min, double* max, bool forManualRange) const
{
    *min = 0;
    *max = 0;
    const CustomGaugeSources& src = myController ? myController->gaugeSources() : noGaugeSources();
    const qint64 code = channel_num[0];
    const int type = mainChannelType();
    if (type == 500) {
        double lo = 0;
        double hi = 0;
        if (src.todayCloudBase(&lo, &hi)) {
            *min = lo;
            *max = hi;
        }
    }
    const int item = type >= 0 ? ChannelInterface::convertFromChannelTypeToStatsType(ChannelType(type)) : -1;
    if (item >= 0) {
        double v = 0;
        if (src.todayStatistic(item, 1, &v))
            *max = v;
        if (src.todayStatistic(item, 2, &v))
            *min = v;
    } else if (forManualRange) {
        if (code == kRainPerDay)
            *max = src.dailyRainConverted().value_or(*max);
        else if ((code == kWindRunPerDay || code == kWindRose))
            *max = src.dailyWindRun();
    }
}

CustomGaugeScale::Settings CustomGaugeView::scaleSettings(const QSizeF& size) const
{
    CustomGaugeScale::Settings s;
    s.width = size.width();
    s.height = size.height();
    s.minNumber = minNumber;
    s.maxNumber = maxNumber;
    s.tickIncrement = tickIncrement;
    s.minorTickIncrement = minorTickIncrement;
    s.tickLength = tickLength;
    s.minorTickLength = minorTickLength;
    s.tickInset = tickInset;
    s.startAngle = startAngle;
    s.arcLength = arcLength;
    s.lineWidth = lineWidth;
    s.drawType = int(drawType);
    return s;
}

CustomGaugeScale::Layout CustomGaugeView::scaleLayout(const QSizeF& size) const
{
    return CustomGaugeScale::layout(scaleSettings(size));
}

void CustomGaugeView::drawScale(QPainter& p, const QSizeF& size) const
{
    ++m_scaleDraws;
    const CustomGaugeScale::Layout L = scaleLayout(size);
    // A problem is only logged; drawing goes on with the ticks and numerals that the layout does
    // hold.
    if (!L.problem.isEmpty()) {
        SL_DIAG(QString::asprintf("***Couldn't find a solution for scale*** Max=%lld, Min=%lld, Dec=%lld. "
                                  "m_tickIncrement=%.4f, m_minorTickIncrement=%.4f memEntries=%lld Name=",
                                  static_cast<long long>(L.top), static_cast<long long>(L.bottom),
                                  static_cast<long long>(L.step), L.majorWhole, L.minorStep,
                                  static_cast<long long>(L.requestedPoints))
                + (myController ? myController->name() : QString()) + QStringLiteral(" (") + L.problem
                + QStringLiteral(")"));
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The scale works with y upwards; Qt's y grows downwards.
    auto at = [&](double angle, double radius) {
        // Subtracting from the height flips the axis: an angle of pi/2 lands straight above the
        // centre, at height - cy - radius.
        return QPointF(L.cx + std::cos(angle) * radius, size.height() - (L.cy + std::sin(angle) * radius));
    };
    QVector<QLineF> lines;
    lines.reserve(L.ticks.size());
    for (const CustomGaugeScale::Tick& tick : L.ticks)
        lines.push_back(QLineF(at(tick.angle, tick.outer), at(tick.angle, tick.inner)));
    QPen pen(colour_scale, L.lineWidth, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLines(lines);
    if (L.drawArc) {
        const QRectF box(L.cx - L.arcRadius, size.height() - L.cy - L.arcRadius, 2 * L.arcRadius, 2 * L.arcRadius);
        const double from = L.arcFrom * 180.0 / M_PI;
        const double span = (L.arcTo - L.arcFrom) * 180.0 / M_PI;
        // Qt counts arcs in sixteenths of a degree, counter-clockwise for positive spans as in the
        // layout, so no sign changes: -45 and 270 degrees become -720 and 4320.
        p.drawArc(box, qRound(from * 16), qRound(span * 16));
    }
    if (L.numerals.isEmpty())
        return;
    QFont numeralFont(QStringLiteral("Helvetica"));
    numeralFont.setPixelSize(qMax(1, qRound(L.fontSize)));
    p.setFont(numeralFont);
    p.setPen(colour_text);
    const QFontMetricsF metrics(numeralFont);
    for (const CustomGaugeScale::Numeral& numeral : L.numerals) {
        const QPointF centre = at(numeral.angle, numeral.radius);
        const QRectF box = metrics.boundingRect(numeral.text);
        // drawText() places the baseline, so the text goes down by half a capital's height to
        // centre the digits on the point.
        p.drawText(QPointF(centre.x() - box.width() / 2, centre.y() + metrics.capHeight() / 2), numeral.text);
    }
}

// Besides filling the path, this refreshes windrun_scale and total_windrun, which update_value()
// reads for its labels.
void CustomGaugeView::drawWindRoseIntoNeedleLayer(QPainterPath& path, const QSizeF& size) const
{
    const CustomGaugeSources& src = myController ? myController->gaugeSources() : noGaugeSources();
    windrun_data = WindRunData{};
    src.todayWindRun(windrun_data);
    total_windrun = src.dailyWindRun();
    const double largest = windrun_data.windrun_max;
    // Set before the early return, so the label follows the data even on a day with too little
    // wind to draw.
    windrun_scale = src.convert(largest, 13);
    // Written as a negated test so that NaN returns too; it also keeps the division by largest
    // below away from 0.
    if (!(largest > 0.1) || !std::isfinite(largest))
        return;
    const double W = size.width();
    const double H = size.height();
    for (int b = 0; b < 360; ++b) {
        const double run = windrun_data.windrun_buckets[b];
        if (!(run > 0) || !std::isfinite(run))
            continue;
        // The longest spoke is a third of the height: on a dial 300 high the largest bucket gives
        // 150 / 1.5 = 100, and half as much run gives 50. A bucket above the largest is capped to
        // it.
        const double r = (H / 2) / 1.5 * std::min(run, largest) / largest;
        const double rad = b * M_PI / 180.0;
        path.moveTo(W / 2, H / 2);
        // Sine for x and minus cosine for y make the degrees run clockwise from the top: bucket 0
        // points up, bucket 90 to the right.
        path.lineTo(W / 2 + r * std::sin(rad), H / 2 - r * std::cos(rad));
    }
}
