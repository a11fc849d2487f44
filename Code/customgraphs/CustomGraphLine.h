#pragma once
// The polyline of one plotted series, built point by point in walk order
// (either direction along the time axis) with at most one point per pixel
// column: the minutes that fall into one column are merged into one point
// (their mean, their highest value, or the last one walked). A gap ends the
// current run; each run becomes its own piece of line and of filled area.
#include <QPainterPath>
#include <QPointF>

#include <cmath>
#include <vector>

class CustomGraphLine
{
public:
    enum class Pick { Mean, Highest, Last };

    // `baseline`: the height the filled area closes along.
    CustomGraphLine(double baseline, Pick pick) : m_baseline(baseline), m_pick(pick) {}

    void add(double x, double y)
    {
        const long column = long(std::floor(x));
        if (m_open && column == m_column) {
            m_sumX += x;
            m_sumY += y;
            ++m_n;
            m_highest = std::max(m_highest, y);
            m_last = y;
            return;
        }
        flush();
        m_open = true;
        m_column = column;
        m_sumX = x;
        m_sumY = y;
        m_n = 1;
        m_highest = y;
        m_last = y;
    }

    // The line breaks here.
    void gap()
    {
        flush();
        if (!m_runs.empty() && !m_runs.back().empty())
            m_runs.emplace_back();
    }

    const std::vector<std::vector<QPointF>>& runs()
    {
        flush();
        while (!m_runs.empty() && m_runs.back().empty())
            m_runs.pop_back();
        return m_runs;
    }

    size_t pointCount()
    {
        size_t n = 0;
        for (const auto& r : runs())
            n += r.size();
        return n;
    }

    QPainterPath line()
    {
        QPainterPath path;
        for (const auto& r : runs()) {
            if (r.empty())
                continue;
            path.moveTo(r.front());
            for (size_t i = 1; i < r.size(); ++i)
                path.lineTo(r[i]);
        }
        return path;
    }

    // Each run closed down to the baseline.
    QPainterPath area()
    {
        QPainterPath path;
        for (const auto& r : runs()) {
            if (r.empty())
                continue;
            path.moveTo(r.front().x(), m_baseline);
            for (const QPointF& pt : r)
                path.lineTo(pt);
            path.lineTo(r.back().x(), m_baseline);
            path.closeSubpath();
        }
        return path;
    }

private:
    void flush()
    {
        if (!m_open)
            return;
        m_open = false;
        if (m_runs.empty())
            m_runs.emplace_back();
        const double y = m_pick == Pick::Mean ? m_sumY / m_n : m_pick == Pick::Highest ? m_highest : m_last;
        m_runs.back().emplace_back(m_sumX / m_n, y);
    }

    double m_baseline;
    Pick m_pick;
    std::vector<std::vector<QPointF>> m_runs;
    bool m_open = false;
    long m_column = 0;
    double m_sumX = 0, m_sumY = 0, m_highest = 0, m_last = 0;
    int m_n = 0;
};
