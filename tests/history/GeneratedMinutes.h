/*
 * Feeds a graph from vectors in memory instead of a store. The validity vector fixes how many
 * minutes exist, and the bounds of the sample lookups and of the oldest index come from it. Tests
 * fill values per selector first and may then overwrite ranges of values or validities; the graph
 * reads them back through the HistoryGraphSource overrides. Times are not stored but counted back
 * from the newest minute.
 */
#pragma once
// Minutes made up for graph tests: per sample index (0 = newest) a validity
// and the values of the quantities a test sets, everything else empty.
#include "history/HistoryGraphSource.h"
#include "store/MinuteSample.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <map>
#include <vector>

class GeneratedMinutes : public HistoryGraphSource
{
public:
    // `count` minutes, all real, ending at `newest` (local time).
    GeneratedMinutes(int64_t count, QDateTime newest) : m_newest(std::move(newest)), m_validity(size_t(count), 4) {}

    // Fills a quantity from a function of the sample index.
    void set(int selector, const std::function<double(int64_t)>& f)
    {
        auto& v = m_values[selector];
        v.resize(m_validity.size());
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = f(int64_t(i));
    }
    void setValidity(int64_t first, int64_t last, int validity)
    {
        // `last` is included and may lie past the end, where the loop stops; `first` must not be
        // negative, as it is used as an index.
        for (int64_t i = first; i <= last && i < int64_t(m_validity.size()); ++i)
            m_validity[size_t(i)] = validity;
    }
    void setValue(int selector, int64_t first, int64_t last, double value)
    {
        // Needs an earlier set() for the selector: until then its vector is empty and the loop
        // writes nothing.
        auto& v = m_values[selector];
        for (int64_t i = first; i <= last && i < int64_t(v.size()); ++i)
            v[size_t(i)] = value;
    }
    void removeQuantity(int selector) { m_absent.push_back(selector); }
    void setUnits(int units) { m_units = units; }

    MinuteShown sampleAt(int selector, int64_t index, double& value) override
    {
        // Outside the range `value` is left untouched, so callers must look at the result first.
        if (index < 0 || index >= int64_t(m_validity.size()))
            return MinuteShown::Nothing;
        const auto it = m_values.find(selector);
        // A quantity that was not set reads as 0 but keeps the minute's validity.
        value = it == m_values.end() ? 0 : it->second[size_t(index)];
        return SampleValidation::shownOf(m_validity[size_t(index)]);
    }
    int minuteOfDay(int64_t index) override
    {
        // With the newest minute at 16:40, index 100 is 15:00 and gives 900.
        const QTime t = m_newest.addSecs(-60 * index).time();
        return t.hour() * 60 + t.minute();
    }
    QDateTime dateOfLastSample() override { return m_newest; }
    QDateTime dateOfIndex(int64_t index) override
    {
        return m_newest.isValid() ? m_newest.addSecs(-60 * index) : QDateTime();
    }
    // Three minutes give 2; no minutes give -1.
    int64_t oldestIndex() override { return int64_t(m_validity.size()) - 1; }
    int units(int) override { return m_units; }
    bool hasQuantity(int selector) override
    {
        // Removal affects this answer alone; sampleAt() still returns the values.
        for (int s : m_absent)
            if (s == selector)
                return false;
        return true;
    }

private:
    QDateTime m_newest;
    std::vector<int> m_validity;
    std::map<int, std::vector<double>> m_values;
    std::vector<int> m_absent;
    int m_units = 0;
};
