// The custom gauge's update cycle: reading its values on a chain of one-shot
// timers, turning them into angles and labels, and the pointer animations.
#include "gauges/CustomGaugeView.h"

#include "platform/Timers.h"
#include "gauges/CustomGaugeOwner.h"
#include "platform/Strings.h"
#include "station/ChannelInterface.h"

#include <QEasingCurve>
#include <QLocale>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <cmath>
#include <limits>

namespace {

// Marks a value without a reading until doUpdate() has noted it in m_missing; a plain 0 could not
// be told from a true reading of 0.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// Wind chill, wind speeds, gusts and directions, and the rain rate change
// quickly; everything else slowly.
bool isFastKind(int type)
{
    return type == 3 || type == 5 || type == 6 || type == 7 || type == 8 || type == 9 || (type >= 15 && type <= 22);
}

bool isWindKind(int type)
{
    return isFastKind(type) && type != 3 && type != 9;
}

// A missing value (below -5000) or one that is not a number shows as 0;
// values next to 0 as 0.
double sanitised(double v)
{
    if (!std::isfinite(v) || v < -5000)
        return 0.0;
    return CustomGaugeScale::clampTo0(v);
}

// A label from the string table, its number in the user's locale. A
// translation whose placeholder differs from the key's falls back to the key.
QString label(const QString& key, double value)
{
    QString text = Strings::get(key);
    if (!Strings::placeholdersMatch(text, key))
        text = key;
    // Takes one digit of precision, and only the first placeholder is filled. The number is put in
    // as text and not through a format call: 12.34 in "%.1f" gives 12.3, with the locale's own
    // decimal sign.
    static const QRegularExpression placeholder(QStringLiteral("%\\.(\\d)f"));
    const QRegularExpressionMatch match = placeholder.match(text);
    if (!match.hasMatch())
        return text;
    const int decimals = match.captured(1).toInt();
    return text.replace(match.capturedStart(), match.capturedLength(),
                        QLocale().toString(value, 'f', decimals));
}

// Core Animation's ease-in-ease-out timing.
QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

int CustomGaugeView::mainChannelType() const
{
    const qint64 code = channel_num[0];
    // The per-day and wind rose codes give -1 here, whereas main_type holds a kind for them after
    // reset(). Callers take a negative type as having no statistics item.
    if (code < 0 || !myController)
        return -1;
    const CustomGaugeSources& src = myController->gaugeSources();
    return src.channelType(int(code));
}

double CustomGaugeView::mainValue() const
{
    const CustomGaugeSources& src = myController ? myController->gaugeSources() : noGaugeSources();
    const qint64 code = channel_num[0];
    if (code >= 0) {
        const std::optional<double> metric = src.channelValue(int(code));
        return metric ? src.convertToUserUnits(*metric, src.channelType(int(code))) : kMissing;
    }
    if (code == kRainPerDay)
        return src.dailyRainConverted().value_or(kMissing);
    if (code == kWindRunPerDay || code == kWindRose)
        return src.dailyWindRun();
    return 0.0;
}

double CustomGaugeView::auxValue(qint64 code, double main) const
{
    const CustomGaugeSources& src = myController ? myController->gaugeSources() : noGaugeSources();
    const qint64 mainCode = channel_num[0];
    if (code >= 0) {
        const std::optional<double> metric = src.channelValue(int(code));
        return metric ? src.convertToUserUnits(*metric, src.channelType(int(code))) : kMissing;
    }
    // Unused slots give 0 rather than NaN, so they are not marked as missing.
    if (code != kDailyAverage && code != kDailyHigh && code != kDailyLow)
        return 0.0;
    const int type = mainChannelType();
    const int item = type >= 0 ? ChannelInterface::convertFromChannelTypeToStatsType(ChannelType(type)) : -1;
    auto statistic = [&](int which) {
        double v = 0;
        if (item >= 0 && src.todayStatistic(item, which, &v))
            return v;
        return 0.0;
    };
    if (code == kDailyAverage) {
        if (mainCode == kRainPerDay)
            return src.dailyRainConverted().value_or(kMissing);
        if (mainCode == kWindRunPerDay || mainCode == kWindRose)
            return src.dailyWindRun();
        return statistic(3);
    }
    double lo = 0;
    double hi = 0;
    const bool cloudBase = type == 500 && src.todayCloudBase(&lo, &hi);
    if (code == kDailyHigh) {
        const double v = cloudBase ? hi : statistic(1);
        // The high takes in the current reading: 21.4 recorded and 21.9 now gives 21.9. The
        // argument order matters here and for the low: with NaN second, std::max and std::min
        // return the first, so a missing reading leaves the recorded value.
        return std::max(v, main);
    }
    const double v = cloudBase ? lo : statistic(2);
    return std::min(v, main);
}

void CustomGaugeView::doForcedUpdate()
{
    force_update = true;
    doUpdate();
}

void CustomGaugeView::doUpdate()
{
    if (killed)
        return;
    // 1-2. One value read; the rest only when it changed. A channel without
    // a reading has no pointer and its label says so.
    const double read = mainValue();
    const double main = sanitised(read);
    // A missing reading and a true 0 both give main as 0, so the missing flag is compared as well.
    // A change in an auxiliary value alone is not seen here; it waits for the main value to change
    // or for a forced pass.
    if (main != old_primary_value || std::isnan(read) != m_missing[0] || force_update) {
        old_primary_value = main;
        // Must precede update_value(), which works out the angles from the range set here.
        reset();
        m_missing[0] = std::isnan(read);
        double values[4] = {main, 0, 0, 0};
        for (int n = 1; n <= 3; ++n) {
            // The day's high and low are not pulled to a missing value's 0.
            const double aux = auxValue(channel_num[n], m_missing[0] ? read : main);
            m_missing[size_t(n)] = std::isnan(aux);
            values[n] = sanitised(aux);
        }
        force_update = true;  // a label may change with the same values
        update_value(values[0], values[1], values[2], values[3]);
        update_count = 0;
    }
    // At least every 21st tick draws everything again.
    if (++update_count > 20) {
        // Only sets the flag for the next tick. After a redraw the count stands at 1, reaches 21
        // twenty ticks later, and the tick after that redraws: about 525 seconds at the 25-second
        // pace.
        force_update = true;
        update_count = 0;
    }
    // The timer fires once, so each pass must arm it again or the gauge stops updating.
    scheduleNextTick();
}

void CustomGaugeView::scheduleNextTick()
{
    if (killed)
        return;
    // Slow kinds get quick ticks at counts 0, 1 and 2 and then one every 25 seconds; fast kinds
    // stay at the quick pace.
    if (!isFastKind(main_type) && initial_draw_count >= 3) {
        restartUpdateTimer(25.0);
        return;
    }
    restartUpdateTimer(isWeb ? 12.0 : 2.5);
    ++initial_draw_count;
}

int CustomGaugeView::mainDataSelector() const
{
    const qint64 code = channel_num[0];
    int selector;
    if (code == kRainPerDay)
        selector = ChannelInterface::convertFromChannelTypeToDataSel(10);
    else if (code == kWindRunPerDay || code == kWindRose)
        selector = 13;
    else {
        const int type = mainChannelType();
        selector = type >= 0 ? ChannelInterface::convertFromChannelTypeToDataSel(ChannelType(type)) : 1;
    }
    // Selectors 200 to 204 give way to the units type of the channel when the sources name one, so
    // the choice of decimals follows those units.
    if (selector >= 200 && selector <= 204 && myController) {
        if (const std::optional<int> units = myController->gaugeSources().syntheticUnitsType(mainChannelType()))
            selector = *units;
    }
    return selector;
}

bool CustomGaugeView::twoDecimals() const
{
    const CustomGaugeSources& src = myController ? myController->gaugeSources() : noGaugeSources();
    auto units = [&](int selector) { return src.unitsType(selector); };
    const int selector = mainDataSelector();
    if (selector == 4 && units(4) == 1)
        return true;
    if ((selector == 7 || selector == 8 || selector == 14 || (selector >= 62 && selector <= 66)) && units(8) == 1)
        return true;
    return selector == 200;
}

void CustomGaugeView::update_value(double val1, double val2, double val3, double val4)
{
    if (killed)
        return;
    const bool rose = main_type == kWindRoseType;
    // The value is held at 0 so that the rose does not turn with the day's run.
    if (rose)
        val1 = 0;
    double values[4] = {val1, val2, val3, val4};
    if (!force_update && values[0] == old_value[0] && values[1] == old_value[1] && values[2] == old_value[2]
        && values[3] == old_value[3])
        return;
    force_update = false;
    // Kept before the angles are worked out, because angleForValue() gets a pointer to each value
    // and may change it, while the next call must compare with the values from before.
    for (int n = 0; n < 4; ++n)
        old_value[n] = values[n];

    for (int n = 0; n < 4; ++n)
        new_value[n] = CustomGaugeScale::angleForValue(values[n], minNumber, maxNumber, int(drawType), &values[n]);

    if (rose) {
        // Brings today's wind run per degree up to date for the label.
        QPainterPath unused;
        // The size affects only the discarded path; the call is made for windrun_scale and
        // total_windrun, which the labels below use.
        drawWindRoseIntoNeedleLayer(unused, QSizeF(300, 300));
    }
    const bool two = twoDecimals();
    const QString plain = two ? QStringLiteral("%.2f") : QStringLiteral("%.1f");
    const QString missing = Strings::get(QStringLiteral("N/A"));
    m_labels[0] = rose           ? label(QStringLiteral("Scale %.1f"), windrun_scale)
                  : m_missing[0] ? missing
                                 : label(plain, values[0]);
    for (int n = 1; n <= 3; ++n) {
        const qint64 code = channel_num[n];
        QString key = plain;
        double shown = values[n];
        if (code == kDailyAverage)
            key = two ? QStringLiteral("Av %.2f") : QStringLiteral("Av %.1f");
        else if (code == kDailyHigh && rose && !two) {
            key = QStringLiteral("Day %.1f");
            // The day's total comes straight from the source and has not passed through
            // sanitised(), which is why shown is tested for NaN below.
            shown = total_windrun;
        } else if (code == kDailyHigh)
            key = two ? QStringLiteral("Hi %.2f") : QStringLiteral("Hi %.1f");
        else if (code == kDailyLow)
            key = two ? QStringLiteral("Lo %.2f") : QStringLiteral("Lo %.1f");
        m_labels[n] = m_missing[size_t(n)] || std::isnan(shown) ? missing : label(key, shown);
    }
    touch(LabelLayer);

    for (int n = 1; n <= 4; ++n) {
        // A plain pointer keeps its picture and only turns; a rose's shape changes with the data,
        // so its layer is drawn again as well.
        rotateAnimation(n);
        if (n == 1 && rose)
            touch(Needle1);
    }
}

void CustomGaugeView::rotateAnimation(int n)
{
    const int i = n - 1;
    if (m_animations[i]) {
        // Stopped and deleted before the new one exists, so that two animations do not write the
        // same m_displayed entry. A finished animation also stays until this point, or until the
        // view, its parent, goes.
        m_animations[i]->stop();
        delete m_animations[i].data();
    }
    // The web twin only renders pictures, so it reaches its end angle in a tenth of a second.
    double duration;
    bool shortWay = false;
    if (isWeb)
        duration = 0.1;
    else if (isWindKind(main_type) || initial_draw_count < 4) {
        duration = 2.0;
        shortWay = true;
    } else
        duration = 5.0;
    // Starts from the previous end angle, even when the last turn was cut short on its way.
    const double from = previousValue[i];
    const double to = shortWay ? CustomGaugeScale::shortWayEnd(from, new_value[i]) : new_value[i];

    auto* animation = new QVariantAnimation(this);
    animation->setDuration(int(duration * 1000));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(easeInOut());
    connect(animation, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& value) {
        if (killed)
            return;
        m_displayed[i] = value.toDouble();
        update();
    });
    m_animations[i] = animation;
    m_displayed[i] = from;
    // Rests at its end angle when it ends.
    animation->start();
    // Keeps the plain angle and not the animation's end, which may lie a full turn away, so that
    // repeated short-way turns do not add up.
    previousValue[i] = new_value[i];
}
