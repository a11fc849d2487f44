#pragma once
// The synthetic channels' host: the user log, the store's data folder, today's
// rain and newest sample time, and the controller's statistics, queries and
// redraw.
#include "synthetic/SyntheticChannelManager.h"

class SkyloomController;

class SyntheticChannelsAdapter final : public SyntheticChannelHost
{
public:
    explicit SyntheticChannelsAdapter(SkyloomController& c) : m_c(c) {}
    void logEntry(const QString& text) override;
    void checkDataDirectory() override;
    std::optional<double> dailyRainMM() override;
    bool todayStatistic(int statsItem, int dataSource, double* value) override;
    double timeOfLastSample() override;
    FormulaEvaluator::QueryAnswer query(const QString& query) override;
    void forceRedraw() override;

private:
    SkyloomController& m_c;
};
