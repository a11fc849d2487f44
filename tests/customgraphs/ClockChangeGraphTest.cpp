// The anchored graphs on days whose clocks change, drawn from a store over
// month files: each hour of the axis holds that hour's readings, and an hour
// the day does not have holds nothing.
#include "customgraphs/CustomGraphPlotterRealTimeAnchored.h"
#include "customgraphs/CustomGraphTestSupport.h"
#include "store/SkyloomDataManager.h"
#include "store/StoreTestSupport.h"
#include "support/ClockChangeDays.h"
#include "support/StoredMinutes.h"

#include <QDir>

namespace {

const QColor kBlue = QColor::fromRgbF(0, 0, 0.8f, 1);

class StoreStores : public CustomGraphStores
{
public:
    explicit StoreStores(SkyloomDataManager* store) : m_store(store) {}
    SkyloomDataManager* store() const override { return m_store; }

private:
    SkyloomDataManager* m_store;
};

// The store's minutes with the temperature axis fixed at -12 to 24.
class StoreSource : private StoreStores, public CustomGraphStoreSource
{
public:
    explicit StoreSource(SkyloomDataManager* store)
        : StoreStores(store), CustomGraphStoreSource(static_cast<const StoreStores&>(*this))
    {}
    double get_min_item_converted_for_hw(int) override { return -12; }
    double get_max_item_converted_for_hw(int) override { return 24; }
};

class ClockChangeGraph : public StoreTest
{
protected:
    void TearDown() override
    {
        StoreTest::TearDown();
        TestEnvironment::restoreTimeZone(m_zone);
    }

    QByteArray m_zone = TestEnvironment::timeZone();
};

}  // namespace

// Every minute from 18:00 on the day before to 23:30 on the day, "now": the
// day before reads -10.5 degrees, each hour of the day its hour + 0.5. The
// day, and the week it begins (each is a Sunday), are drawn 1640 points wide.
TEST_F(ClockChangeGraph, EachHourOfTheAnchoredAxisHoldsItsOwnReadingsAndASkippedHourNone)
{
    for (const ClockChangeDay& c : kClockChangeDays) {
        SCOPED_TRACE(QStringLiteral("%1, %2 %3-%4-%5")
                         .arg(QLatin1String(c.what), QLatin1String(c.zone))
                         .arg(c.year)
                         .arg(c.month)
                         .arg(c.day)
                         .toStdString());
        TestEnvironment::setTimeZone(c.zone);
        QDir(Paths::locationFolder()).removeRecursively();
        storeMinutesBetween(local(c.year, c.month, c.day - 1, 18), local(c.year, c.month, c.day, 23, 30),
                            [&](const LocalTime::Parts& p) { return p.day == c.day ? p.hour + 0.5 : -10.5; });
        clock.set(local(c.year, c.month, c.day, 23, 30, 30));
        SkyloomDataManager store;
        store.init(0);
        StoreSource source(&store);
        FakeGraphOwner owner(&source);

        for (const int period : {0, 1}) {
            SCOPED_TRACE(period == 0 ? "Current Day" : "Current Week");
            CustomGraphView view(QSizeF(1640, 480));
            showOutside(view, owner, 4, period, kBlue);
            const QImage image = renderView(view);
            auto* plotter = dynamic_cast<CustomGraphPlotterRealTimeAnchored*>(view.getGraphPlotter());
            ASSERT_NE(plotter, nullptr);
            // The axis: 1440 minutes a day.
            const double perMinute = plotter->plotWidth() / (period == 0 ? 1440.0 : 10080.0);
            const auto yOf = [](double v) { return 36 + (v + 12) * (480 - 60) / 36; };
            QStringList wrong;
            for (int hour = 0; hour < 24; ++hour) {
                const int into = hour * 60 + 30;
                const bool skipped = into >= c.skippedFrom && into < c.skippedFrom + c.skippedMinutes;
                // The hour's middle, clear of the lines that join it to its
                // neighbours.
                const double x0 = plotter->plotLeft() + (hour * 60 + 20) * perMinute;
                const double x1 = plotter->plotLeft() + (hour * 60 + 40) * perMinute;
                const bool own = areaHas(image, x0, x1, yOf(hour + 0.5) - 3, yOf(hour + 0.5) + 3, kBlue);
                const bool any = areaHas(image, x0, x1, 37, 450, kBlue);
                if (skipped ? any : !own || areaHas(image, x0, x1, 37, yOf(hour + 0.5) - 6, kBlue))
                    wrong << QStringLiteral("%1:30").arg(hour);
            }
            EXPECT_EQ(wrong.join(' ').toStdString(), "") << "hours drawn wrongly";
        }
    }
}
