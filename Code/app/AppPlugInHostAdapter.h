#pragma once
// The controller as the application plug-in host's context: the user log,
// the quit, the clock texts, uploads, the Tools menu and the communications
// tools of the preferences window; the channel interface's units labels and
// stored values; and the statistics, export periods and STAT$ tags of the
// weather data. The controller owns it; it outlives the plug-in host.
#include "plugins/AppPlugInManager.h"

#include <memory>

class SkyloomController;
class SkyloomDataManager;
class StatQueryService;

class AppPlugInHostAdapter final : public AppPlugInHostContext
{
public:
    // Takes the store and the STAT$ evaluator of the moment: made on the
    // main thread, before any thread can ask.
    explicit AppPlugInHostAdapter(SkyloomController& controller);

    void logEntry(const QString& text) override;
    bool shuttingDown() override;
    QString scriptedConditions() override;
    QString currentTimeAsString() override;
    QString currentDateAsString() override;
    void ftpThis(const QString& path, int kind) override;
    void quitLiveVideo() override;
    void terminate() override;
    void addToolToMenu(const QString& title) override;
    bool addToCommsToolList(const QString& name, const QImage& image) override;

    QString getUnitsString(int selector) override;
    std::optional<QString> directionAsCompass(double degrees, int units) override;
    double hourChangeConverted(int selector) override;
    std::optional<double> windDirectionHourAgo() override;
    double sampleValueMinutesAgo(SampleField field, int member, qint64 minutes) override;
    double cloudBaseAtIndex(qint64 index) override;
    double heatIndexAtIndexInC(qint64 index) override;

    std::optional<StatsAnswer> handleQuery(int queryType, qint64 selector, qint64 olderIndex,
                                           qint64 newerIndex) override;
    std::optional<qint64> monthlyStartIndex() override;
    bool populateQueryTimes(const QString& period, qint64* olderIndex, qint64* newerIndex) override;
    QString getQueryResult(const QString& query) override;
    bool hasFirstSampleBeenTaken() override;

private:
    SkyloomController& m_c;
    SkyloomDataManager* m_store;
    std::shared_ptr<const StatQueryService> m_queries;
};
