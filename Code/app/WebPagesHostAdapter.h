#pragma once
// The controller's side of the web pages (custom pages, simple site, remote
// web tags) and of the statistics queries: what the pages and the STAT$ tags
// read from the controller, the station and the statistics. The store is
// named here; the publishing room's store hosts read it.
#include "publishing/StoreHosts.h"

class SkyloomController;

// Stateless: one per user, each reading the controller, which outlives them
// (its destructor joins the page threads before the store, the statistics
// and the station host go).
class WebPagesHostAdapter final : public StoreWebPagesHost
{
public:
    explicit WebPagesHostAdapter(SkyloomController& controller);

    SkyloomDataManager* store() const override;
    WeatherSample newestSample() const override;

    bool haveStation() const override;
    bool isReady() const override;
    bool historicalDownloadInProgress() const override;
    bool nightTimeForVideo() const override;
    int webCamStatus() const override;
    bool showSolarGauge() const override;
    bool commsFresh() const override;
    bool commsStale() const override;

    std::optional<double> liveDerivedValue(int selector) const override;
    std::optional<double> getCurrentPotentialSolar() const override;
    QString getCurrentForecast() const override;
    QString getCurrentShortForecast() const override;
    QString currentWeatherFact() const override;
    QString getUptimeString() const override;
    std::optional<double> rainStormValue() const override;
    QDateTime rainStormStartDate() const override;
    std::optional<QString> lastRainDateStringISO() const override;
    std::optional<QString> lastRainDateString() const override;
    std::optional<std::array<QString, 10>> sunTexts() const override;
    double version() const override;
    int build() const override;

    QString statsReport(int displayType) const override;
    QString noaaReport(int type, const QDateTime& date) const override;
    QString journalHTML(int location) const override;

    const StatQueryService* queries() const override { return m_queries.get(); }
    std::optional<StatsQueryReply> handleQuery(const StatsQuery& query) const override;
    std::optional<QString> journalHTMLCount(int location, int count) const override;

    bool hasPictures() const override { return true; }
    void dumpGauges(const QString& folder) const override;
    QByteArray webGraphViewDraw(int selector, int location) const override;
    QByteArray customGraphJpeg(const QString& tag) const override;
    QByteArray customGaugePng(const QString& tag) const override;
    void closeWebcamWindow() const override;

    void ftpThis(const QString& path, int kind) const override;
    void updatePrefsStatus(int status) const override;

    QByteArray getDALL() const override;
    void prefsGenerating(bool generating) const override;

private:
    SkyloomController& m_controller;
    std::shared_ptr<const StatQueryService> m_queries;  // made on the main thread with the host
};

// What the STAT$ queries read: the station's live values, the store and the
// statistics service.
class StatQueryHostAdapter final : public StoreStatQueryHost
{
public:
    explicit StatQueryHostAdapter(SkyloomController& controller) : m_controller(controller) {}

    SkyloomDataManager* store() const override;
    double getRealTimeDataConverted(int selector) const override;
    std::optional<StatsQueryReply> handleQuery(const StatsQuery& query) const override;

private:
    SkyloomController& m_controller;
};
