#pragma once
// A driver host context for tests: keeps the user log, the mails and the
// halts and resumes of the weather processes; reads the time of `clock` when
// set. Mails count as queued when `mailQueued` says so; the samples handed on
// are kept in `samples`.
#include "station/StationHostContext.h"

#include <QStringList>

#include <vector>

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
    void sampleMade(const WeatherSample& sample, const StationLinkCounters&) override { samples.push_back(sample); }

    QStringList log;
    QStringList mails;
    QStringList bodies;
    bool mailQueued = false;
    const double* clock = nullptr;
    int halts = 0;
    int resumes = 0;
    std::vector<WeatherSample> samples;
};
