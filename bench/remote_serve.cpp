// Runs the remote-control server and the legacy data-sharing server on
// 127.0.0.1 for scripts/bench-remote.sh, with a stand-in controller whose
// store values come from the main thread as the program's do, and whose
// built-in graph is a picture of the size the program draws them. Prints the
// two ports, serves for the given seconds or until STOPFILE exists, then
// prints how late the main thread's 10 ms timer ever was.
//   bench_remote_serve SECONDS [STOPFILE]
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <future>

#include "platform/Paths.h"
#include "remote/BonjourSharingController.h"
#include "remote/DiscoveryProcessor.h"
#include "remote/ImageProcessor.h"
#include "remote/RemoteControlServer.h"
#include "remote/RemoteLog.h"

namespace {

// A graph-like JPEG of the program's web graph size (520 x 280).
QByteArray graphPicture()
{
    QImage image(520, 280, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int x = 0; x < image.width(); x += 4)
        p.drawLine(x, 140 + int(100 * std::sin(x / 40.0)), x + 4, 140 + int(100 * std::sin((x + 4) / 40.0)));
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

class Controller : public RemoteController
{
public:
    void logRCPRequest() override {}
    std::optional<QList<RemoteChannel>> channelList() override { return QList<RemoteChannel>{}; }
    std::optional<qint64> findChannelOfType(int) override { return -1; }
    std::optional<QList<RemoteNamedItem>> customGraphList() override { return QList<RemoteNamedItem>{}; }
    std::optional<QList<RemoteNamedItem>> customTextWindowsList() override { return std::nullopt; }
    std::optional<QList<RemoteAlertRule>> alertsList() override { return std::nullopt; }
    StationComms stationComms() override { return {}; }
    std::optional<QByteArray> basicGraph(int) override { return graph; }
    const QByteArray graph = graphPicture();
    qint64 uptime() override { return 1; }
    // Fetched on the main thread and waited for, as the controller does.
    std::optional<LegacyExtras> legacyExtras() override
    {
        auto answer = std::make_shared<std::promise<LegacyExtras>>();
        auto future = answer->get_future();
        QMetaObject::invokeMethod(
            qApp,
            [answer] {
                LegacyExtras extras;
                for (int i = 0; i < 360; ++i)
                    extras.windrun.windrun_buckets[i] = i * 0.25;
                extras.conditions = QStringLiteral("Light rain");
                answer->set_value(extras);
            },
            Qt::QueuedConnection);
        if (future.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    RemoteLog::shared().setSink([](const QString&) {});

    Controller controller;
    BonjourSharingController sharing;
    sharing.setController(&controller);
    sharing.setListenAddress(QHostAddress::LocalHost, 0, false);
    sharing.Init();
    RemoteProcessors processors;
    processors.discovery = &DiscoveryProcessor::sharedInstance();
    processors.image = &ImageProcessor::sharedInstance();
    RemoteControlServer server(sharing, Paths::resource(QStringLiteral("Web")),
                               processors);
    if (!server.start(QHostAddress::LocalHost, 0, nullptr, false) || sharing.port() == 0)
        return 1;
    std::printf("rcp %u legacy %u\n", server.port(), sharing.port());
    std::fflush(stdout);

    qint64 worstLateMs = 0;
    QElapsedTimer since;
    since.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstLateMs = qMax(worstLateMs, since.restart() - 10);
    });
    tick.start(10);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const QString stopFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, [&] {
        if (!stopFile.isEmpty() && QFileInfo::exists(stopFile))
            app.quit();
    });
    stopCheck.start(100);
    app.exec();
    server.stop();
    sharing.stop();
    std::printf("main thread at most %lld ms late\n", static_cast<long long>(worstLateMs));
    return 0;
}
