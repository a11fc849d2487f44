// The redraw hub after a stored sample: a controller booted with the real
// WeatherLink Live driver against the fake device on loopback, all fifteen
// graph windows reopened at start; each sample it stores moves the newest
// point of every open graph.
#include "app/RedrawTargetsAdapter.h"
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>

#include "app/boot/BootTestSupport.h"
#include "history/BasicGraph.h"
#include "history/GraphWindow.h"
#include "history/GraphWindows.h"
#include "history/HistoryGraphDrawing.h"
#include "store/SkyloomDataManager.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/QuilletPlugin.h"

namespace {

bool installQuillet()
{
    return ::installQuillet(Paths::expand(QStringLiteral("~/Library/SkyloomPlugIns/StationPlugins")));
}

struct RedrawHubEndToEnd : BootFixture
{
    int hubCalls = 0;

    // The newest stored minute's time, 0 when none.
    double newestStored()
    {
        SkyloomDataManager* store = controller->get_SLdatamanager();
        if (!store)
            return 0;
        QMutexLocker lock(&store->lock());
        return store->getSampleByIndex(0).validation == 4 ? store->getTIofLastSample() : 0;
    }
    // Moves the fake clock on in 10 s steps, letting the station thread
    // poll the device in real time, until a sample later than `after` is
    // stored and the hub has run for it.
    bool sampleAfter(double after)
    {
        for (int i = 0; i < 60; ++i) {
            const int calls = hubCalls;
            timers.advance(10);
            StationTest::waitFor([&] { return hubCalls > calls; }, 1);
            if (newestStored() > after && hubCalls > calls)
                return true;
        }
        return false;
    }
    // The newest minute each graph drew.
    std::vector<QDateTime> rightEdges()
    {
        std::vector<QDateTime> out;
        for (int order = 1; order <= kGraphWindowCount; ++order) {
            const HistoryGraphDrawing* drawing = controller->graphWindows().view(order)->lastDrawing();
            out.push_back(drawing ? drawing->rightEdgeDate() : QDateTime());
        }
        return out;
    }
};

} // namespace

TEST_F(RedrawHubEndToEnd, EverySampleMovesTheNewestPointOfEveryOpenGraph)
{
    FakeWeatherLinkLive device;
    START_FAKE_WEATHERLINK(device);
    ASSERT_TRUE(installQuillet());
    // Today, a few seconds into a minute, so that the two samples fall in
    // two minutes of the month file.
    timers.setWallClock(std::floor(double(QDateTime::currentSecsSinceEpoch()) / 60.0) * 60.0 + 5.0);
    Defaults& d = Defaults::sharedInstance();
    d.setInteger(9, QStringLiteral("docsVersion"));
    d.setBool(true, QStringLiteral("locationSet"));
    d.setBool(false, QStringLiteral("AdaptiveSampleTimeCB"));
    d.setBool(false, QStringLiteral("sendAdminEmail"));
    d.setInteger(60, QStringLiteral("SampleTime"));
    d.setBool(true, QStringLiteral("SkyloomImportComplete"));  // not a first launch: the windows reopen
    for (const GraphWindowRow& r : kGraphWindowRows)
        d.setObject(QStringLiteral("YES"), QString::fromLatin1(r.open->name()));
    setStation(QStringLiteral("Davis WeatherLinkLive"), QString(), device.address());
    // The controller's own hub, counted.
    struct CountedHub final : RedrawTargetsAdapter
    {
        int& calls;
        CountedHub(SkyloomController& c, int& count) : RedrawTargetsAdapter(c), calls(count) {}
        void forceRedraw(bool stats, bool gauges) override
        {
            RedrawTargetsAdapter::forceRedraw(stats, gauges);
            ++calls;
        }
    };
    controller->setRedrawTargets(std::make_unique<CountedHub>(*controller, hubCalls));

    ASSERT_TRUE(controller->start({}));
    ASSERT_TRUE(controller->get_have_hw_wx());
    for (int order = 1; order <= kGraphWindowCount; ++order)
        ASSERT_TRUE(controller->graphWindows().window(order)->isVisible()) << order;

    ASSERT_TRUE(sampleAfter(0));
    const double first = newestStored();
    const std::vector<QDateTime> before = rightEdges();
    ASSERT_TRUE(sampleAfter(first));
    const std::vector<QDateTime> after = rightEdges();
    for (int order = 1; order <= kGraphWindowCount; ++order) {
        SCOPED_TRACE(kGraphWindowRows[size_t(order - 1)].window);
        ASSERT_TRUE(before[size_t(order - 1)].isValid());
        EXPECT_GE(before[size_t(order - 1)].secsTo(after[size_t(order - 1)]), 60);
    }
}
