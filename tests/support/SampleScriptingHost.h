#pragma once
// A scripting host of tests: a fixed newest sample and the changes over a
// period from a function; nothing else.
#include <functional>
#include <utility>

#include "remote/ScriptingKeys.h"

class SampleScriptingHost final : public ScriptingHost
{
public:
    using Change =
        std::function<std::optional<double>(int type, std::optional<double> now, ChangePeriod period, int selector)>;
    explicit SampleScriptingHost(WeatherSample sample, Change change = {})
        : m_sample(std::move(sample)), m_change(std::move(change))
    {
    }
    std::optional<WeatherSample> newestSample() override { return m_sample; }
    std::optional<double> change(int type, std::optional<double> now, ChangePeriod period, int selector) override
    {
        return m_change ? m_change(type, now, period, selector) : std::nullopt;
    }

private:
    WeatherSample m_sample;
    Change m_change;
};
