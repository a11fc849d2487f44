#pragma once
#include "weather/UnitsLabels.h"
// Generated minutes and a fixed window for the custom graph tests: a source
// whose quantities are functions of the sample index, with chosen minutes
// empty, fixed axis bounds and a fixed clock, and an owner whose series
// tables list a few quantities.
#include "customgraphs/CustomGraphOwner.h"
#include "customgraphs/CustomGraphSource.h"
#include "customgraphs/CustomGraphView.h"
#include "store/MinuteSample.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <functional>
#include <map>
#include <set>
#include <utility>

class FakeGraphSource : public CustomGraphSource
{
public:
    // Minutes 0 (newest) to count - 1 exist; the newest is `newest` (local).
    FakeGraphSource(int64_t count, QDateTime newest) : m_count(count), m_newest(std::move(newest)), m_now(m_newest) {}

    void set(int selector, std::function<double(int64_t)> f) { m_values[selector] = std::move(f); }
    void setValidity(int64_t first, int64_t last, int validity)
    {
        for (int64_t i = first; i <= last; ++i)
            m_validity[i] = validity;
    }
    void setBounds(int selector, double lo, double hi) { m_bounds[selector] = {lo, hi}; }
    void setNow(const QDateTime& now) { m_now = now; }
    void setUnitsString(const QString& s) { m_units = s; }
    bool readsBalanced() const { return m_depth == 0 && m_begun > 0; }

    void beginReading() override
    {
        ++m_depth;
        ++m_begun;
    }
    void endReading() override { --m_depth; }
    MinuteShown sampleAt(int selector, int64_t index, double& value) override
    {
        if (index < 0 || index >= m_count)
            return MinuteShown::Nothing;
        const auto v = m_validity.find(index);
        const int validity = v == m_validity.end() ? SampleValidation::Real : v->second;
        const auto f = m_values.find(selector);
        value = f == m_values.end() ? 0 : f->second(index);
        return SampleValidation::shownOf(validity);
    }
    int minuteOfDay(int64_t index) override
    {
        const QTime t = m_newest.addSecs(-60 * index).time();
        return t.hour() * 60 + t.minute();
    }
    QDateTime dateOfLastSample() override { return m_newest; }
    QDateTime dateOfIndex(int64_t index) override
    {
        return m_newest.isValid() ? m_newest.addSecs(-60 * index) : QDateTime();
    }
    QDateTime now() const override { return m_now; }
    void initMinMaxOverPeriodInHours(double, int64_t, bool, bool) override {}
    double get_min_item_converted_for_hw(int selector) override { return bounds(selector).first; }
    double get_max_item_converted_for_hw(int selector) override { return bounds(selector).second; }
    // One label for every series, or with none set each series' own.
    QString getUnitsString(int selector) override
    {
        return m_units.isEmpty() ? UnitsLabels::getUnitsString(selector) : m_units;
    }
    int get_units(int) override { return 0; }
    double filter1() const override { return 0; }
    bool twentyFourHour() const override { return true; }
    bool rainInInches() const override { return false; }

private:
    std::pair<double, double> bounds(int selector) const
    {
        const auto b = m_bounds.find(selector);
        return b == m_bounds.end() ? std::pair<double, double>(0, 20) : b->second;
    }

    int64_t m_count;
    QDateTime m_newest;
    QDateTime m_now;
    std::map<int, std::function<double(int64_t)>> m_values;
    std::map<int64_t, int> m_validity;
    std::map<int, std::pair<double, double>> m_bounds;
    QString m_units = QStringLiteral("°C");
    int m_depth = 0;
    int m_begun = 0;
};

class FakeGraphOwner : public CustomGraphOwner
{
public:
    // Rows: 0 none, 1 temperature, 2 dew point, 3 gust, 4 rain total.
    explicit FakeGraphOwner(CustomGraphSource* source) : m_source(source)
    {
        for (int run = 0; run < 3; ++run) {
            m_selectors.insert(m_selectors.end(), {0, 1, 2, 12, 8});
            m_titles << QString() << QStringLiteral("Outside") << QStringLiteral("Dew") << QStringLiteral("Gust")
                     << QStringLiteral("Rain");
        }
    }
    QString name() const override { return QStringLiteral("Garden graph"); }
    const std::vector<int64_t>& rtMenuSelectors() const override { return m_selectors; }
    const QStringList& rtMenuSelectorStrings() const override { return m_titles; }
    CustomGraphSource* graphSource() const override { return m_source; }

private:
    CustomGraphSource* m_source;
    std::vector<int64_t> m_selectors;
    QStringList m_titles;
};

// Sets a view to draw one series, row 1 (outside temperature), in `colour`
// 2 points wide, as graph type `type` over period row `period`.
inline void showOutside(CustomGraphView& view, CustomGraphOwner& owner, int64_t type, int64_t period,
                        const QColor& colour)
{
    view.setWindowController(&owner);
    view.setType(type);
    view.setPeriod(period);
    view.setSeries1(1);
    view.setSeriesColour(1, colour);
    view.setSeriesLineWidth(1, 2);
}

// The picture of a view, and the pixel at a point in graph coordinates
// (origin bottom left, y upwards).
inline QImage renderView(CustomGraphView& view)
{
    return view.renderImage();
}

inline QColor pixelAt(const QImage& image, double x, double y)
{
    return image.pixelColor(int(x), image.height() - 1 - int(y));
}

// Whether a pixel is close to a colour (antialiasing blurs the edges).
inline bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel of the image column at x, between the heights y0 and y1
// (graph coordinates), is near the colour.
inline bool columnHas(const QImage& image, double x, double y0, double y1, const QColor& colour)
{
    for (int y = int(y0); y <= int(y1); ++y)
        if (near(pixelAt(image, x, y), colour))
            return true;
    return false;
}

// The same over the columns from x0 to x1.
inline bool areaHas(const QImage& image, double x0, double x1, double y0, double y1, const QColor& colour)
{
    for (int x = int(x0); x <= int(x1); ++x)
        if (columnHas(image, x, y0, y1, colour))
            return true;
    return false;
}
