// Statistics queries of application plug-ins through the plug-in host: a real
// figure end to end, and a clear "no data" for periods that have none.
#include "StatsFixture.h"

#include "plugins/AppPlugInManager.h"
#include "app/StatsService.h"

using StatsFixture::at;

namespace {

class StatsPlugInQueryTest : public StatsTest
{
protected:
    void SetUp() override
    {
        StatsTest::SetUp();
        host = std::make_unique<AppPlugInManager>(context, nullptr, store.get());
        api = host->programServices();
    }
    void TearDown() override
    {
        host.reset();
        StatsTest::TearDown();
    }
    PlugInStatsReply ask(int type, int selector, const QDateTime& from, const QDateTime& to)
    {
        PlugInStatsQuery q;
        q.queryType = type;
        q.selector = selector;
        q.from = from;
        q.to = to;
        return api->processQuery(q);
    }
    // The statistics service's answers.
    struct Context : AppPlugInHostContext
    {
        explicit Context(StatsPlugInQueryTest& t) : t(t) {}
        std::optional<StatsAnswer> handleQuery(int type, qint64 selector, qint64 older, qint64 newer) override
        {
            return StatsService::answerPlugInQuery(t.manager, type, selector, older, newer);
        }
        StatsPlugInQueryTest& t;
    } context{*this};
    std::unique_ptr<AppPlugInManager> host;
    AppPlugInManagerAPI* api = nullptr;
};

} // namespace

TEST_F(StatsPlugInQueryTest, AToolGetsTheHighestTemperatureAndTheRainOfAMonth)
{
    PlugInStatsReply r = ask(1, 1, at(2025, 10, 1, 0, 0), at(2025, 12, 31, 23, 59));
    ASSERT_TRUE(r.valid);
    EXPECT_FLOAT_EQ(r.value, 27.5);  // the one minute of 3 October at 14:37
    EXPECT_EQ(r.when, at(2025, 10, 3, 14, 37));

    // November's rain: 1.0 on the 2nd, 4.6 on the 12th, 0.8 in its last minute.
    r = ask(4, 7, at(2025, 11, 1, 0, 0), at(2025, 11, 30, 23, 59));
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.value, 1.0 + 4.6 + 0.8, 1e-3);
}

TEST_F(StatsPlugInQueryTest, ReversedNegativeAndInvalidPeriodsHaveNoData)
{
    const struct
    {
        int type, selector;
        QDateTime from, to;
    } cases[] = {
        {1, 1, at(2025, 12, 1), at(2025, 11, 1)},                      // reversed
        {2, 1, at(2030, 1, 1), at(2031, 1, 1)},                        // in the future: nothing stored
        {1, 1, QDateTime(), at(2025, 11, 1)},                          // no start
        {4, 7, at(2025, 11, 1), QDateTime::fromMSecsSinceEpoch(qint64(std::nan("")))},
        {1, 1, at(1900, 1, 1), at(1901, 1, 1)},                        // before any data
        {3, 1, at(2025, 9, 1), at(2025, 9, 30)},                       // an average without a reading
        {4, 7, at(2025, 9, 1), at(2025, 9, 30)},                       // a total without a reading
        {7, 1, at(2025, 11, 1), at(2025, 12, 1)},                      // no such query
    };
    for (const auto& c : cases) {
        const PlugInStatsReply r = ask(c.type, c.selector, c.from, c.to);
        EXPECT_FALSE(r.valid) << c.type << " " << c.from.toString().toStdString();
        EXPECT_TRUE(std::isfinite(r.value));
    }
}
