#include "customgraphs/CustomGraphPlotterRealTimeAnchored.h"
#include "customgraphs/CustomGraphPlotterRealTimeAnchoredStats.h"
#include "customgraphs/CustomGraphPlotterType1to3.h"
#include "customgraphs/CustomGraphManager.h"
#include "customgraphs/CustomGraphTestSupport.h"
#include "customgraphs/CustomGraphWindow.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "support/Screenshots.h"

#include "StatsGraphFixture.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

#include <QDir>

#include <map>
#include <set>

using namespace CustomGraphStatsPlot;

namespace {

// The fixture's store and statistics behind a graph, with fixed axis bounds:
// temperatures -10 to 40, wind 0 to 40.
class FixtureStores : public CustomGraphStores
{
public:
    FixtureStores(SkyloomDataManager* store, StatsManager* stats) : m_store(store), m_stats(stats) {}
    SkyloomDataManager* store() const override { return m_store; }
    StatsManager* stats() const override { return m_stats; }

private:
    SkyloomDataManager* m_store;
    StatsManager* m_stats;
};

class FixtureSource : private FixtureStores, public CustomGraphStoreSource
{
public:
    FixtureSource(SkyloomDataManager* store, StatsManager* stats) :
        FixtureStores(store, stats), CustomGraphStoreSource(static_cast<const FixtureStores&>(*this))
    {
    }
    double get_min_item_converted_for_hw(int s) override { return s == 5 || s == 12 ? 0 : -10; }
    double get_max_item_converted_for_hw(int) override { return 40; }
    double get_min_item_converted(int s) override { return get_min_item_converted_for_hw(s); }
    double get_max_item_converted(int s) override { return get_max_item_converted_for_hw(s); }
};

using Quantity = float (*)(int, int, int);
// The owner's series rows: 1 outside temperature, 3 gust.
struct Drawn
{
    int row;
    int selector;
    Quantity quantity;
};
const Drawn kSeries[] = {{1, kSelTemperature, StatsGraphFixture::temperature},
                         {3, kSelWindGust, StatsGraphFixture::gust}};

double expectedValue(const StatsGraphFixture::Expected& e, Stat stat)
{
    return stat == Lowest ? e.lowest : stat == Highest ? e.highest : e.average;
}

// The wall-clock minute `back` minutes before the fixture's newest minute.
QDateTime wallClockBack(int64_t back)
{
    return QDateTime(QDate(2025, 11, 1), QTime(15, 20), Qt::UTC).addSecs(-60 * back);
}

class StatsPlotterTest : public StatsGraphTest
{
protected:
    void SetUp() override
    {
        StatsGraphTest::SetUp();
        source = std::make_unique<FixtureSource>(store.get(), &manager);
        owner = std::make_unique<FakeGraphOwner>(source.get());
    }
    std::unique_ptr<CustomGraphView> render(int64_t type, int64_t period, int64_t style = 0)
    {
        auto v = std::make_unique<CustomGraphView>(QSizeF(900, 400));
        v->setWindowController(owner.get());
        v->setType(type);
        v->setPeriod(period);
        v->setDrawingStyle1(style);
        v->setSeries1(kSeries[0].row);
        v->setSeries2(kSeries[1].row);
        image = v->renderImage();
        return v;
    }
    static const std::vector<SeriesTrace>& traceOf(const CustomGraphView& v)
    {
        if (auto* r = dynamic_cast<CustomGraphPlotterRollingStats*>(v.getGraphPlotter()))
            return r->lastTrace();
        return dynamic_cast<CustomGraphPlotterRealTimeAnchoredStatsBase&>(*v.getGraphPlotter()).lastTrace();
    }

    std::unique_ptr<FixtureSource> source;
    std::unique_ptr<FakeGraphOwner> owner;
    QImage image;
};

} // namespace

// Every anchored type over the current day, week and year: each value read
// back from the plotted geometry equals the figure of its own hour, day or
// month worked out from the fixture's minutes, and exactly the buckets that
// hold data are drawn.
TEST_F(StatsPlotterTest, AnchoredTypesDrawTheFiguresOfTheirOwnBuckets)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(StatsGraphFixture::nowSeconds()));
    const QDateTime latest = cache->dateOfIndex(0);
    for (int type = 5; type <= 10; ++type) {
        for (int row : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " row " << row);
            const auto view = render(type, row);
            const auto period = CustomGraphStatsBuckets::anchoredPeriod(row, now);
            const auto& traces = traceOf(*view);
            ASSERT_EQ(traces.size(), 2u);
            for (size_t series = 0; series < traces.size(); ++series) {
                const SeriesTrace& trace = traces[series];
                const Drawn& drawnSeries = kSeries[series];
                ASSERT_EQ(trace.selector, drawnSeries.selector);
                const Frame& f = trace.frame;
                const bool bars = isBarType(type);
                // Bucket length in minutes on the axis (0: a calendar month).
                const int size = bars ? (row == 0 ? 60 : row == 3 ? 0 : 1440) : 60;
                const double slot = f.width / period.divisions;
                ASSERT_EQ(trace.placed.size(), statsOfType(type).size());
                for (size_t k = 0; k < trace.placed.size(); ++k) {
                    const Placed& placed = trace.placed[k];
                    std::set<int64_t> drawn;
                    const size_t n = bars ? placed.bars.size() : placed.points.size();
                    for (size_t j = 0; j < n; ++j) {
                        double x, y;
                        if (bars) {
                            const double bw = (slot - 16) / double(trace.placed.size());
                            x = placed.bars[j].left() - 6 - double(k) * (bw + 2);
                            y = placed.bars[j].bottom() > f.y0 + 0.001 ? placed.bars[j].bottom()
                                                                       : placed.bars[j].top();
                        } else {
                            x = placed.points[j].x();
                            y = placed.points[j].y();
                        }
                        const int64_t offset = std::llround((x - f.x0) * f.minutes / f.width);
                        drawn.insert(offset);
                        QDate first = period.first.addDays(offset / 1440), last = first;
                        int from = int(offset % 1440), to = from + 59;
                        if (size == 1440)
                            from = 0, to = 1439;
                        if (size == 0) {
                            first = QDate(first.year(), first.month(), 1);
                            last = QDate(first.year(), first.month(), first.daysInMonth());
                            from = 0, to = 1439;
                        }
                        ASSERT_EQ(offset % (size == 0 ? 1 : size), 0) << "bucket not on its own place";
                        const auto e = StatsGraphFixture::expected(drawnSeries.quantity, first, from, last, to);
                        ASSERT_TRUE(e.present) << "an empty bucket was drawn at " << offset;
                        EXPECT_NEAR(f.valueAt(y), Units::convert(expectedValue(e, placed.stat), trace.selector),
                                    0.05)
                            << first.toString(Qt::ISODate).toStdString() << " minute " << from;
                    }
                    // Every bucket with data is drawn (type 5 keeps every 12th hour of the year).
                    std::set<int64_t> want;
                    for (int64_t m = 0; m < period.axisMinutes; m += size == 0 ? 1440 : size) {
                        const QDate d = period.first.addDays(m / 1440);
                        if (size == 0 && d.day() != 1)
                            continue;
                        if (type == 5 && row == 3 && (m / 60) % 12 != 0)
                            continue;
                        const QDate last = size == 0 ? QDate(d.year(), d.month(), d.daysInMonth()) : d;
                        const int from = int(m % 1440), to = size == 60 ? from + 59 : 1439;
                        if (QDateTime(d, QTime(from / 60, from % 60)) > latest)
                            continue;
                        if (StatsGraphFixture::expected(drawnSeries.quantity, d, from, last, to).present)
                            want.insert(m);
                    }
                    EXPECT_EQ(drawn, want);
                    if (testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
}

// The rolling types over a day and a week, at the newest minute and scrolled
// back to the middle of an hour: each point stands at its own time and reads
// the hour that holds its newest minute, only over that hour's minutes within
// the period; empty minutes draw no point.
TEST_F(StatsPlotterTest, RollingTypesDrawTheHourOfEachPosition)
{
    for (int type = 1; type <= 3; ++type) {
        for (int row : {4, 6}) {
            for (int64_t scroll : {0, 30}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " row " << row << " scroll " << scroll);
                CustomGraphView view(QSizeF(900, 400));
                view.setWindowController(owner.get());
                view.setType(type);
                view.setPeriod(row);
                view.setSeries1(kSeries[0].row);
                view.setSeries2(kSeries[1].row);
                view.setScrollIndex(scroll);
                image = view.renderImage();
                const int64_t minutes = rollingMinutes(row);
                const int spacing = CustomGraphStatsBuckets::rollingSpacing(type, minutes, false);
                const QDateTime newest = wallClockBack(scroll), oldest = wallClockBack(scroll + minutes - 1);
                const auto& traces = traceOf(view);
                ASSERT_EQ(traces.size(), 2u);
                for (size_t series = 0; series < traces.size(); ++series) {
                    const SeriesTrace& trace = traces[series];
                    const Frame& f = trace.frame;
                    ASSERT_EQ(trace.placed.size(), statsOfType(type).size());
                    for (const Placed& placed : trace.placed) {
                        std::set<int64_t> drawn;
                        for (const QPointF& p : placed.points) {
                            const int64_t back = minutes - std::llround((p.x() - f.x0) * f.minutes / f.width);
                            if (back == minutes)
                                continue;  // the oldest hour carried to the left edge
                            drawn.insert(back);
                            const QDateTime t = wallClockBack(scroll + back);
                            const QDateTime hourStart(t.date(), QTime(t.time().hour(), 0), Qt::UTC);
                            const QDateTime first = std::max(hourStart, oldest);
                            const QDateTime last = std::min(hourStart.addSecs(59 * 60), newest);
                            const auto e = StatsGraphFixture::expected(kSeries[series].quantity, first.date(),
                                                                       first.time().hour() * 60 + first.time().minute(),
                                                                       last.date(),
                                                                       last.time().hour() * 60 + last.time().minute());
                            ASSERT_TRUE(e.present);
                            EXPECT_NEAR(f.valueAt(p.y()), Units::convert(expectedValue(e, placed.stat), trace.selector),
                                        0.05)
                                << back;
                        }
                        std::set<int64_t> want;
                        for (int64_t i = 0; i < minutes; i += spacing) {
                            const QDateTime t = wallClockBack(scroll + i);
                            if (StatsGraphFixture::stored(t.date().month(), t.date().day(),
                                                          t.time().hour() * 60 + t.time().minute()))
                                want.insert(i);
                        }
                        EXPECT_EQ(drawn, want);
                        if (testing::Test::HasFailure())
                            return;
                    }
                }
            }
        }
    }
}

// A filled bar graph of the current day: the series colour at 0.7 inside
// every bar placed, and nothing where the hours after now would stand.
TEST_F(StatsPlotterTest, BarsArePaintedWhereTheyArePlaced)
{
    const auto view = render(8, 0, 3);
    const SeriesTrace& trace = traceOf(*view)[0];
    ASSERT_FALSE(trace.placed[0].bars.empty());
    const QColor c = view->seriesColour(1);
    const QColor colour = QColor::fromRgbF(c.redF() * 0.7f + 0.3f, c.greenF() * 0.7f + 0.3f, c.blueF() * 0.7f + 0.3f);
    for (const QRectF& bar : trace.placed[0].bars)
        EXPECT_TRUE(columnHas(image, bar.center().x(), bar.top() + 2, bar.bottom() - 2, colour)) << bar.left();
    const double evening = trace.frame.xAt(20 * 60 + 30);
    EXPECT_FALSE(columnHas(image, evening, trace.frame.y0 + 2, trace.frame.y0 + 300, colour));
}

// A bar graph of the week's daily rain: a bar for every day with a reading
// of the rain counter, none for 29 October, which has readings of everything
// else but not of the rain counter.
TEST_F(StatsPlotterTest, ADayWithoutARainReadingHasNoRainBar)
{
    CustomGraphView view(QSizeF(900, 400));
    view.setWindowController(owner.get());
    view.setType(8);
    view.setPeriod(1);
    view.setSeries1(4);  // rain total
    view.setSeries2(0);
    image = view.renderImage();
    const SeriesTrace& trace = traceOf(view).at(0);
    ASSERT_EQ(trace.selector, kSelRainTotal);
    const Frame& f = trace.frame;
    const QDate sunday(2025, 10, 26);
    std::set<QDate> drawn;
    for (const Placed& placed : trace.placed)
        for (const QRectF& bar : placed.bars)
            drawn.insert(sunday.addDays(int((bar.center().x() - f.x0) / (f.width / 7))));
    std::set<QDate> want;
    for (QDate d = sunday; d <= QDate(2025, 11, 1); d = d.addDays(1))
        if (StatsGraphFixture::rainRead(d.month(), d.day()))
            want.insert(d);
    EXPECT_EQ(drawn, want);
}

// Pictures of 10x10 and 4096x4096 points of every type and style: no hang, no
// crash, and bars never narrower than a point nor outside the plot.
TEST_F(StatsPlotterTest, TinyAndHugePicturesOfEveryType)
{
    for (const double size : {10.0, 4096.0}) {
        for (int type = 1; type <= 10; ++type) {
            if (type == 4)
                continue;
            for (int row : {0, 3, 9}) {
                if (!isRollingType(type) && row > 3)
                    continue;
                SCOPED_TRACE(testing::Message() << size << " type " << type << " row " << row);
                auto v = std::make_unique<CustomGraphView>(QSizeF(size, size));
                v->setWindowController(owner.get());
                v->setType(type);
                v->setPeriod(row);
                for (int n = 1; n <= 3; ++n) {
                    v->setSeries(n, n);
                    v->setDrawingStyle(n, (row + n) % 4);
                    v->setSeriesShadow(n, true);
                }
                v->setUseGradients(row % 2);
                v->setLightDistance(3);
                const QImage picture = v->renderImage();
                EXPECT_EQ(picture.width(), int(size));
                for (const SeriesTrace& t : traceOf(*v))
                    for (const Placed& p : t.placed)
                        for (const QRectF& bar : p.bars) {
                            EXPECT_GE(bar.width(), 1);
                            EXPECT_GE(bar.left(), t.frame.x0);
                            EXPECT_LE(bar.right(), t.frame.x0 + t.frame.width);
                        }
            }
        }
    }
}

// Pictures for scripts/screenshots.sh: a graph window of each statistics type
// over the fixture (the rolling types over 7 days, the others over the week).
class ScreenshotsStatsGraphs : public StatsPlotterTest
{
};

TEST_F(ScreenshotsStatsGraphs, EveryStatisticsGraphType)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    static const std::map<int, QString> names{{1, "Outside"}, {2, "Dew point"}, {5, "Wind"},
                                              {17, "Gust"},   {12, "Humidity"}, {10, "Rain"}};
    class : public CustomGaugeChannels
    {
    public:
        qint64 numberOfChannels() const override { return qint64(names.size()); }
        qint64 firstChannelOfType(int type) const override { return names.count(type) ? type : -1; }
        QString channelName(qint64 c) const override { return names.count(int(c)) ? names.at(int(c)) : QString(); }
    } channels;
    class : public CustomGraphManagerHost
    {
    public:
        void drainRunLoop() override {}
    } host;
    QDir().mkpath(Paths::dataFolder());
    CustomGraphManager graphs(host, CustomGraphWindow::factory(source.get(), channels));
    graphs.initWithController();
    for (int type : {1, 2, 3, 5, 6, 7, 8, 9, 10}) {
        graphs.createCustomGraph();
        auto* w = dynamic_cast<CustomGraphWindow*>(graphs.window(graphs.graphs().back().unique_id));
        ASSERT_NE(w, nullptr);
        w->handleGraphType(type);
        w->handleSeriesMenuAction(1, 1);
        w->handleSeriesMenuAction(2, 2);
        w->handleSeriesMenuAction(3, 3);
        w->handleDrawingStyleMenuAction(1, 3);
        w->periodMenuAction(type <= 3 ? 6 : 1);
        w->resize(900, 760);
        w->endResize();
        EXPECT_FALSE(Screenshots::saveWidget(*w, QStringLiteral("CustomGraphStatsType%1").arg(type)).isEmpty());
        w->close();
    }
}

// The statistics types' menus: type 0's ten periods for 1-3, the current
// periods with "Current Year" for 5-10; a stale series row past the window's
// list reads as outside temperature with an empty title in types 5-10.
TEST_F(StatsPlotterTest, PeriodMenusAndStaleSeriesRows)
{
    const int64_t pastTheList = owner->rtMenuSelectors().size();
    for (int type : {1, 2, 3, 5, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE(type);
        CustomGraphView v;
        v.setWindowController(owner.get());
        v.setType(type);
        CustomGraphPlotter& p = *v.getGraphPlotter();
        const QStringList periods = p.setupPeriodMenu();
        EXPECT_EQ(p.isBar(), type >= 8);
        if (type <= 3) {
            EXPECT_EQ(periods, CustomGraphPlotter::rollingPeriodTitles());
            continue;
        }
        ASSERT_EQ(periods.size(), 4);
        EXPECT_EQ(periods[3], QStringLiteral("Current Year"));
        EXPECT_EQ(p.translateMenuSelectionToDataSel(pastTheList), kSelTemperature);
        EXPECT_EQ(p.seriesMenuIndexToString(pastTheList), QString());
        EXPECT_EQ(p.translateMenuSelectionToDataSel(3), kSelWindGust);
    }
}

namespace {

class StoreSourceTest : public StatsGraphTest
{
protected:
    void TearDown() override
    {
        Settings::timeUnitsMenu.reset();
        Settings::Location1InUse.reset();
        StatsGraphTest::TearDown();
    }
};

} // namespace

// The program's source keeps the clock and location 1's use, and takes a
// change of either at once: the axis bounds it answers for location 1 are the
// store's only while the location is in use.
TEST_F(StoreSourceTest, ClockAndLocationSettingsReachAKeptSource)
{
    FixtureStores stores(store.get(), &manager);
    CustomGraphStoreSource source(stores);
    source.initMinMaxOverPeriodInHours(24, 0, false, true);
    const double nothing = UnitsLabels::upperBound(100000.0, -10000.0, kSelTemperature);
    const double stored = source.get_max_item_converted(kSelTemperature);
    ASSERT_NE(stored, nothing);
    const struct
    {
        qint64 timeUnits;
        bool inUse;
    } cases[] = {{1, true}, {0, false}, {1, false}, {0, true}};
    for (const auto& c : cases) {
        Settings::timeUnitsMenu.set(c.timeUnits);
        Settings::Location1InUse.set(c.inUse);
        EXPECT_EQ(source.twentyFourHour(), c.timeUnits == 1) << c.timeUnits;
        EXPECT_EQ(source.get_max_item_converted_for_hw(kSelTemperature), c.inUse ? stored : nothing) << c.inUse;
    }
}

// The anchored periods begin at the index of their first minute as the store
// counts it, not at the clock's minutes since then: with the clock past the
// newest sample, "Current Day" begins at today's midnight (index 920, 15:20
// being index 0), the week at Sunday's, the month on the 1st and the year on
// 1 January, each month boundary before this month's one index more.
TEST_F(StatsGraphTest, AnchoredPeriodsBeginAtTheStoresIndexOfTheirFirstMinute)
{
    clock.set(StatsGraphFixture::nowSeconds() + 130);  // 15:22:40
    FixtureSource source(store.get(), &manager);
    FakeGraphOwner owner(&source);
    CustomGraphView view(QSizeF(840, 480));
    view.setWindowController(&owner);
    view.setType(4);
    CustomGraphPlotterRealTimeAnchored plotter(view);
    EXPECT_EQ(plotter.anchoredPeriod(0).start, 920);
    const struct
    {
        int row;
        int month, day;
    } cases[] = {{0, 11, 1}, {1, 10, 26}, {2, 11, 1}, {3, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const LocalTime::Parts first = store->partsOfIndex(plotter.anchoredPeriod(c.row).start);
        EXPECT_EQ(QDate(first.year, first.month, first.day), QDate(2025, c.month, c.day));
        EXPECT_EQ(first.hour * 60 + first.minute, 0);
    }
    // The next day holds no stored minute yet.
    clock.set(LocalTime::join(2025, 11, 2, 0, 0, 10));
    EXPECT_LT(plotter.anchoredPeriod(0).start, 0);
}

namespace {

// Minutes of the local days from `first` 00:00 up to `now`, each minute's
// temperature falling to its day's lowest at 04:06 (5 degrees lower on the
// day of `now`); minutes the clocks skip are not stored.
void writeDaysUpTo(const QDate& first, const QDateTime& now)
{
    auto temperature = [&](const QDate& d, int minuteOfDay) {
        return float(10 + std::min(15.0, 0.05 * std::abs(minuteOfDay - 246)) - (d == now.date() ? 5 : 0));
    };
    MonthData m;
    m.month_start_date = LocalTime::join(first.year(), first.month(), 1);
    m.number_of_samples = SkyloomDataManager::getNumberOfSamplesInMonth(first.month(), first.year());
    m.sampleArray.resize(size_t(m.number_of_samples));
    for (QDate d = first; d <= now.date(); d = d.addDays(1))
        for (int minute = 0; minute < 1440; ++minute) {
            const double t = LocalTime::join(d.year(), d.month(), d.day(), minute / 60, minute % 60);
            const LocalTime::Parts p = LocalTime::split(t);
            if (p.day != d.day() || p.hour * 60 + p.minute != minute)
                continue;  // the clocks skip it
            if (d == now.date() && minute > now.time().hour() * 60 + now.time().minute())
                break;
            SampleSlot s;
            s.validation = 4;
            s.set(SampleKey::Temperature, temperature(d, minute));
            s.set(SampleKey::Windspeed, 5);
            s.setTime(t);
            m.sampleArray[size_t((d.day() - 1) * 1440 + minute)] = s;
        }
    SkyloomDataManager writer;
    writer.initialiseMonth(QDateTime::fromSecsSinceEpoch(qint64(LocalTime::join(first.year(), first.month(), 1, 0, 1))),
                           false);
    *writer.monthData1Dict() = m;
    writer.create_pv2_file_from_dict(writer.getNewPathForYear(first.year(), first.month(), true));
}

}  // namespace

// The anchored periods map a day to 1440 indexes from its 00:00 through the
// store, also on a Sunday whose clocks skip 00:00-00:59: the Current Day (on
// that Sunday) and the Current Week (on its Tuesday) draw the day's lowest,
// at 04:06, at 04:06 of the axis, in the real-time type and in the
// statistics' hours alike, as on an ordinary Sunday and on a 25-hour one.
TEST(AnchoredGraphsAcrossClockChanges, TheDaysLowestIsDrawnUnderItsHour)
{
    const QString previousHome = TestEnvironment::home();
    const QByteArray previousTz = TestEnvironment::timeZone();
    const struct
    {
        const char* zone;
        QDate sunday;
    } cases[] = {
        {"America/Santiago", QDate(2026, 9, 6)},  // 00:00-00:59 skipped
        {"America/Havana", QDate(2026, 3, 8)},  // 00:00-00:59 skipped
        {"America/Havana", QDate(2026, 6, 14)},  // an ordinary day
        {"America/Havana", QDate(2026, 11, 1)},  // 00:00-00:59 twice
    };
    for (const auto& c : cases) {
        for (const int row : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.zone << " " << c.sunday.toString(Qt::ISODate).toStdString()
                                            << (row == 0 ? " day" : " week"));
            QTemporaryDir home;
            TestEnvironment::pointHomeAt(home.path());
            TestEnvironment::setTimeZone(c.zone);
            const QDateTime now(c.sunday.addDays(row == 0 ? 0 : 2), QTime(12, 0));
            writeDaysUpTo(c.sunday, now);
            FakeClock clock;
            clock.set(double(now.toSecsSinceEpoch()) + 30);
            Clock::setCurrent(&clock);
            {
                SkyloomDataManager store;
                store.init(0);
                auto cache = std::make_shared<StatsManagerThread>();
                StatsEnvironment env;
                env.store = &store;
                cache->init(0, env);
                FakeStatsHost host;
                host.cacheOf = &cache;
                StatsManagerContext context;
                context.store = &store;
                context.host = &host;
                StatsManager manager;
                manager.init(context);
                FixtureSource source(&store, &manager);
                FakeGraphOwner owner(&source);
                // Minutes from the left of the axis to the lowest.
                const double lowest = double(c.sunday.daysTo(now.date()) * 1440 + 246);
                const double axisMinutes = row == 0 ? 1440 : 10080;

                // The real-time type: the lowest blue pixel (temperatures -10 to 40).
                const QColor blue = QColor::fromRgbF(0, 0, 0.8f, 1);
                CustomGraphView view(QSizeF(1600, 480));
                showOutside(view, owner, 4, row, blue);
                const QImage image = view.renderImage();
                double foundX = -1;
                for (int y = 36; y < 450 && foundX < 0; ++y) {
                    double sum = 0;
                    int n = 0;
                    for (int x = 32; x < 1600 - 32; ++x)
                        if (near(pixelAt(image, x, y), blue)) {
                            sum += x;
                            ++n;
                        }
                    if (n)
                        foundX = sum / n;
                }
                const double minutesPerPoint = axisMinutes / (1600 - 64);
                EXPECT_NEAR((foundX - 32) * minutesPerPoint, lowest, 20) << "real-time type";

                // The statistics' lowest of each hour (type 6): hour 04 holds it.
                CustomGraphView stats(QSizeF(1600, 480));
                stats.setWindowController(&owner);
                stats.setType(6);
                stats.setPeriod(row);
                stats.setSeries1(1);
                stats.renderImage();
                const auto* plotter =
                    dynamic_cast<CustomGraphPlotterRealTimeAnchoredStatsBase*>(stats.getGraphPlotter());
                ASSERT_TRUE(plotter);
                ASSERT_EQ(plotter->lastTrace().size(), 1u);
                const SeriesTrace& trace = plotter->lastTrace()[0];
                const Frame& f = trace.frame;
                double lowestValue = 1e9, lowestAt = -1;
                for (const Placed& placed : trace.placed)
                    if (placed.stat == Lowest)
                        for (const QPointF& p : placed.points)
                            if (f.valueAt(p.y()) < lowestValue) {
                                lowestValue = f.valueAt(p.y());
                                lowestAt = (p.x() - f.x0) * f.minutes / f.width;
                            }
                EXPECT_NEAR(lowestAt, lowest - 6, 1) << "statistics type";
                EXPECT_NEAR(lowestValue, 5, 0.01);
            }
            Clock::setCurrent(nullptr);
        }
    }
    TestEnvironment::pointHomeAt(previousHome);
    TestEnvironment::restoreTimeZone(previousTz);
}
