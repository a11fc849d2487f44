// Minutes stored without a pressure reading (the month line's stand-in,
// Pr:0.0000) an hour and three hours back, read on a booted controller whose
// station is the real WeatherLink Live driver polling the fake device on
// loopback: once the sampling cycle has stored the present, the barometric
// trend tag, the pressure tags of those hours, the plug-ins' trend text, the
// daily data mail's pressure table and the remote protocol's series show
// those minutes in their missing forms, never as 0.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

#include "AppPlugIn.h"
#include "app/ControllerRemote.h"
#include "app/boot/BootTestSupport.h"
#include "mail/MailManager.h"
#include "publishing/StatQuery.h"
#include "plugins/AppPlugInManager.h"
#include "remote/DataProcessor.h"
#include "store/LocalTime.h"
#include "store/MonthFile.h"
#include "store/SkyloomDataManager.h"
#include "weather/DataSelector.h"
#include "support/FakeWeatherLinkLive.h"
#include "support/StoredMinutes.h"
#include "support/QuilletPlugin.h"

namespace {


struct StoredGapReaders : BootFixture
{
    // Whether the newest stored minute is a reading taken after `after`.
    bool storedAfter(double after)
    {
        SkyloomDataManager* store = controller->get_SLdatamanager();
        if (!store)
            return false;
        QMutexLocker lock(&store->lock());
        return store->getSampleByIndex(0).validation == 4 && store->getTIofLastSample() > after;
    }
    // Moves the fake clock on in 10 s steps, the station thread polling the
    // device in real time, until the cycle has stored a sample.
    bool sample(double after)
    {
        for (int i = 0; i < 60; ++i) {
            timers.advance(10);
            if (StationTest::waitFor([&] { return storedAfter(after); }, 1))
                return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(StoredGapReaders, MinutesWithoutAPressureReadingAreMissingInTagsMailAndTheRemoteSeries)
{
    FakeWeatherLinkLive device;
    START_FAKE_WEATHERLINK(device)
    ASSERT_TRUE(installQuillet(Paths::expand(QStringLiteral("~/Library/SkyloomPlugIns/StationPlugins"))));
    const double now = std::floor(double(QDateTime::currentSecsSinceEpoch()) / 60.0) * 60.0 + 5.0;
    timers.setWallClock(now);
    const char* withoutPressure = "T:15.00 D:5.00 Pr:0.0000 W:5.00 Wd:180 Wc:15.00 H:60 ";
    storeMinutesAround(now - 3600, withoutPressure);
    storeMinutesAround(now - 3 * 3600, withoutPressure);
    Defaults& d = Defaults::sharedInstance();
    d.setInteger(9, QStringLiteral("docsVersion"));
    d.setBool(true, QStringLiteral("locationSet"));
    d.setBool(false, QStringLiteral("AdaptiveSampleTimeCB"));
    d.setBool(false, QStringLiteral("sendAdminEmail"));
    d.setInteger(60, QStringLiteral("SampleTime"));
    d.setBool(true, QStringLiteral("SkyloomImportComplete"));
    setStation(QStringLiteral("Davis WeatherLinkLive"), QString(), device.address());

    ASSERT_TRUE(controller->start({}));
    ASSERT_TRUE(controller->get_have_hw_wx());
    ASSERT_TRUE(sample(now - 60));
    SkyloomDataManager* store = controller->get_SLdatamanager();
    ASSERT_TRUE(store);
    // The minutes an hour and three hours back, as the store addresses them.
    const int64_t hourAgo = store->getIndexFromDate(QDateTime::fromSecsSinceEpoch(qint64(now - 3600)));
    const int64_t threeHoursAgo = store->getIndexFromDate(QDateTime::fromSecsSinceEpoch(qint64(now - 3 * 3600)));
    ASSERT_GT(hourAgo, 0);
    ASSERT_GT(threeHoursAgo, hourAgo);

    // The trend over three hours has no start: no trend, not "Steady".
    ControllerRemote remote(*controller);
    EXPECT_EQ(remote.webTagValue(QStringLiteral("BTTEXT$")), QStringLiteral("N/A"));
    AppPlugInManager* plugIns = controller->getAppPlugInManager();
    ASSERT_TRUE(plugIns && plugIns->programServices());
    EXPECT_EQ(plugIns->programServices()->getBarometricTrendAsLocalisedString(), QStringLiteral("N/A"));
    // Nor is there a pressure then, or a change since.
    for (const char* tag : {"PRESSURE:DELTAHRS(1)", "PRESSURE:DELTAHRS(3)", "PRESSURE:HRSAGO(1)", "PRESSURE:HRSAGO(3)"})
        EXPECT_EQ(controller->statQueries()->getQueryResult(QString::fromLatin1(tag)), QStringLiteral("N/A")) << tag;

    // The remote series of the pressure channel (metric) marks them as
    // minutes without a reading.
    int error = 0;
    const QString series = DataProcessor::sharedInstance()
                               .processQuery(remote, QStringLiteral("getData"), QStringLiteral("4"),
                                             QStringLiteral("200"), QStringLiteral("1"), error)
                               .value_or(QString());
    ASSERT_EQ(error, 0);
    std::vector<double> values;
    const QRegularExpression real(QStringLiteral("<real>([^<]*)</real>"));
    for (auto it = real.globalMatch(series); it.hasNext();)
        values.push_back(it.next().captured(1).toDouble());
    ASSERT_EQ(values.size(), 200u);
    EXPECT_NEAR(values[0], 1013.2, 0.1);
    EXPECT_EQ(values[size_t(hourAgo)], DataProcessor::kNoReading);
    EXPECT_EQ(values[size_t(threeHoursAgo)], DataProcessor::kNoReading);
    for (double v : values)
        EXPECT_TRUE(v == DataProcessor::kNoReading || v > 1000) << v;

    // The mail's table, in the user's units, runs from 1439 minutes back to
    // now: those minutes are empty cells, the newest is the device's
    // pressure, and nothing is 0.
    const QStringList cells =
        MailManager::sharedInstance().getDataString(4, 0).split(QRegularExpression(QStringLiteral("[\t\n]")));
    ASSERT_GE(cells.size(), 1440);
    EXPECT_EQ(cells.at(1439 - hourAgo), QString());
    EXPECT_EQ(cells.at(1439 - threeHoursAgo), QString());
    EXPECT_NEAR(cells.at(1439).toDouble(), store->convert(values[0], kSelPressure), 1e-3);
    for (const QString& cell : cells)
        EXPECT_TRUE(cell.isEmpty() || cell.toDouble() > store->convert(900, kSelPressure)) << cell.toStdString();
}
