#pragma once
// The controller's answers to the remote servers (RemoteController). They are
// asked on the servers' threads and answered there: the channel questions
// and the stored series from the station host and the store (each under its
// own lock), the pictures drawn there too. Only what belongs to the main
// thread is fetched there, in a short hand-over; a main thread that does not
// answer within a second counts as a missing source.
#include <QMutex>

#include <memory>

#include "remote/RemoteController.h"
#include "remote/ScriptingKeys.h"

class SkyloomController;
class SkyloomDataManager;
class WebTagEngine;
class SimpleWebHost;

class ControllerRemote : public RemoteController
{
public:
    explicit ControllerRemote(SkyloomController& controller);
    ~ControllerRemote() override;

    void logRCPRequest() override;
    std::optional<QList<RemoteChannel>> channelList() override;
    std::optional<qint64> findChannelOfType(int channelType) override;
    std::optional<QList<RemoteNamedItem>> customGraphList() override;
    std::optional<QList<RemoteNamedItem>> customTextWindowsList() override;
    std::optional<QList<RemoteAlertRule>> alertsList() override;
    StationComms stationComms() override;
    qint64 uptime() override;
    std::optional<LegacyExtras> legacyExtras() override;
    WeatherSample newestSample() override;
    std::optional<RemoteChannelReading> channelReading(qint64 index) override;
    std::optional<bool> channelExists(int channelType) override;
    std::optional<std::vector<double>> channelSeries(int channelType, const std::vector<qint64>& indexes) override;
    std::optional<QByteArray> basicGraph(int selector) override;
    bool basicGraphExists(int selector) override;
    RemotePicture customGraphPicture(qint64 uid, int width, int height) override;
    RemotePicture customTextWindowPicture(qint64 uid, int width, int height) override;
    int webCamStatus() override;
    bool nightTimeForVideo() override;
    std::optional<QString> webTagValue(const QString& tag) override;
    std::optional<QString> statQueryResult(const QString& query) override;

    static constexpr int kMainThreadWaitMs = 1000;

private:
    SkyloomController& m_controller;
    // The web tags of remote requests, one request at a time.
    QMutex m_tagLock;
    std::unique_ptr<SimpleWebHost> m_tagHost;
    std::unique_ptr<WebTagEngine> m_tagEngine;
};

// The change a scripting key reads (ScriptingHost::change): the store's one
// change over a period, of the key the channel type is stored under. None
// without a store or for a type the store does not hold.
std::optional<double> scriptingChange(SkyloomDataManager* store, int channelType, std::optional<double> now,
                                      ChangePeriod period, int selector);
