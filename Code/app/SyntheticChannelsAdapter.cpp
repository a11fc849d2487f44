/*
 * Supplies the synthetic channels with rain, statistics, sample times and query answers from the
 * controller. Store and plug-in manager are looked up on each call, so the channels can be
 * evaluated before either exists.
 */
#include "app/SyntheticChannelsAdapter.h"

#include "app/SkyloomController.h"
#include "plugins/AppPlugInManager.h"
#include "remote/ScriptingKeys.h"
#include "store/SkyloomDataManager.h"

void SyntheticChannelsAdapter::logEntry(const QString& text) { m_c.do_log_entry(text); }

void SyntheticChannelsAdapter::checkDataDirectory()
{
    if (SkyloomDataManager* store = m_c.get_SLdatamanager(0))
        store->check_Skyloom_data_directory();
}

std::optional<double> SyntheticChannelsAdapter::dailyRainMM()
{
    SkyloomDataManager* store = m_c.get_SLdatamanager(0);
    // No store and no daily figure both give an empty optional, so neither is mistaken for a dry
    // day of 0 mm.
    return store ? store->getDailyRainUnconverted() : std::nullopt;
}

bool SyntheticChannelsAdapter::todayStatistic(int statsItem, int dataSource, double* value)
{
    return m_c.answers().todayStatistic(statsItem, dataSource, value);
}

double SyntheticChannelsAdapter::timeOfLastSample()
{
    SkyloomDataManager* store = m_c.get_SLdatamanager(0);
    return store ? store->getTIofLastSample() : 0.0;
}

// A formula asks as a script does through the scripting keys: the text holds
// a STAT$ tag, answered by the plug-in host's query evaluator.
FormulaEvaluator::QueryAnswer SyntheticChannelsAdapter::query(const QString& query)
{
    AppPlugInManager* plugIns = m_c.getAppPlugInManager();
    // Without a plug-in manager the syntax-error text stands in as the answer, so both cases pass
    // through the same readQueryAnswer() call, which sets ok.
    const QString answer = plugIns ? plugIns->weatherData().processStatStringQuery(query)
                                   : QString::fromLatin1(PlugInWeatherData::kSyntaxError);
    FormulaEvaluator::QueryAnswer a;
    a.ok = ScriptingKeys::readQueryAnswer(answer, &a.value, &a.text);
    return a;
}

void SyntheticChannelsAdapter::forceRedraw()
{
    m_c.redrawTargets().forceRedraw(true, true);
}
