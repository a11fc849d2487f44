#pragma once
// A scripting host of tests: a fixed newest sample and the store's past
// values from a function; nothing else.
#include <functional>
#include <utility>

#include "remote/ScriptingKeys.h"

class SampleScriptingHost final : public ScriptingHost
{
public:
    SampleScriptingHost(WeatherSample sample, std::function<double(const QString& operation)> past)
        : m_sample(std::move(sample)), m_past(std::move(past))
    {
    }
    std::optional<WeatherSample> newestSample() override { return m_sample; }
    double storeValue(const QString& operation) override { return m_past(operation); }

private:
    WeatherSample m_sample;
    std::function<double(const QString& operation)> m_past;
};
