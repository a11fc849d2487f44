#pragma once
// A driver host context for tests: keeps the user log, the mails and the
// halts and resumes of the weather processes; reads the time of `clock` when
// set. Mails count as queued when `mailQueued` says so. The newest sample
// handed on is kept under a lock: the polling thread hands it on while the
// test reads it.
#include "station/StationHostContext.h"

#include <QStringList>

#include <mutex>
#include <optional>

struct RecordingStationContext : StationHostContext
{
    void logEntry(const QString& text) override { log << text; }
    bool sendEmail(const QString& subject, const QString& body, const QString&) override
    {
        mails << subject;
        bodies << body;
        return mailQueued;
    }
    double currentTime() override { return clock ? *clock : StationHostContext::currentTime(); }
    void stopAllWeatherProcesses() override { ++halts; }
    void runAllWeatherProcesses() override { ++resumes; }
    void sampleMade(const WeatherSample& sample, const StationLinkCounters&) override
    {
        std::lock_guard lock(m_sampleLock);
        m_lastSample = sample;
    }
    // The newest sample handed on since the start or the last forgetSamples().
    std::optional<WeatherSample> lastSample() const
    {
        std::lock_guard lock(m_sampleLock);
        return m_lastSample;
    }
    void forgetSamples()
    {
        std::lock_guard lock(m_sampleLock);
        m_lastSample.reset();
    }

    QStringList log;
    QStringList mails;
    QStringList bodies;
    bool mailQueued = false;
    const double* clock = nullptr;
    int halts = 0;
    int resumes = 0;

private:
    mutable std::mutex m_sampleLock;
    std::optional<WeatherSample> m_lastSample;
};
