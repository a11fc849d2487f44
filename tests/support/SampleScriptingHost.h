#pragma once
// A scripting host of tests: a fixed newest sample, the store's past values
// and the changes over a period from functions; nothing else.
#include <functional>
#include <utility>

#include "remote/ScriptingKeys.h"

class SampleScriptingHost final : public ScriptingHost
{
public:
    using Change =
        std::function<std::optional<double>(int type, std::optional<double> now, ChangePeriod period, int selector)>;
    SampleScriptingHost(WeatherSample sample, std::function<double(const QString& operation)> past, Change change = {})
        : m_sample(std::move(sample)), m_past(std::move(past)), m_change(std::move(change))
    {
    }
    std::optional<WeatherSample> newestSample() override { return m_sample; }
    double storeValue(const QString& operation) override { return m_past(operation); }
    std::optional<double> change(int type, std::optional<double> now, ChangePeriod period, int selector) override
    {
        return m_change ? m_change(type, now, period, selector) : std::nullopt;
    }

private:
    WeatherSample m_sample;
    std::function<double(const QString& operation)> m_past;
    Change m_change;
};
