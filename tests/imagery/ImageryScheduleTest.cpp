#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstring>

#include "ImageryTestSupport.h"
#include "app/threads/ThreadsTestSupport.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/SkyloomImagery.h"
#include "platform/ThreadMessageId.h"
#include "platform/Timers.h"
#include "support/FreshSettingsTest.h"

namespace {

struct Request
{
    double at;
    QString address;
    qint64 location;
};

struct ImageryScheduleTest : FreshSettingsTest
{
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Clock::setCurrent(&clock);
        Timers::setFactory(timers.factory());
        for (int i = 0; i < 3; ++i)
            ports[i] = std::make_unique<MessagePort>([this](const PortMessage& m) {
                qint64 location = -1;
                if (m.components.size() == 2 && m.components[1].size() == 8)
                    std::memcpy(&location, m.components[1].constData(), 8);
                if (m.msgid == kIFThreadFetchImage)
                    requests.push_back({clock.now(), QString::fromUtf8(m.components[0]), location});
            });
    }
    void TearDown() override
    {
        Timers::setFactory(nullptr);
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }
    // The three fetchers' ports.
    class Host final : public SkyloomImageryHost
    {
    public:
        explicit Host(ImageryScheduleTest& test) : t(test) {}
        PortRef getIFThreadPort(int location) override { return t.ports[location]->ref(); }

    private:
        ImageryScheduleTest& t;
    };
    // Sets up channel n (1-3).
    static void channel(int n, bool on, const QString& address, int rateIndex)
    {
        Defaults& d = Defaults::sharedInstance();
        d.setObject(on ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("imageryOn%1").arg(n));
        d.setObject(address, QStringLiteral("imageryURL%1").arg(n));
        d.setInteger(rateIndex, QStringLiteral("imageryUpdateMenu%1").arg(n));
    }
    // Moves the clock on, handling the port messages on the way.
    void advanceTo(double t)
    {
        while (timers.fireNext(t))
            QCoreApplication::processEvents();
        timers.advanceTo(t);
        QCoreApplication::processEvents();
    }
    FakeClock clock{1'700'000'000.0};
    ManualTimers timers{clock};
    std::unique_ptr<MessagePort> ports[3];
    std::vector<Request> requests;
};

} // namespace

TEST_F(ImageryScheduleTest, RateFiveFetchesAfterAMinuteThenEveryEightHours)
{
    channel(2, true, QStringLiteral("https://example.org/sat.jpg"), 5);
    Host host(*this);
    SkyloomImagery imagery(host);
    const double start = clock.now();
    imagery.initImageryTimers();
    advanceTo(start + 60 + 3 * 28800);

    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_DOUBLE_EQ(requests[i].at, start + 60 + double(i) * 28800);
        EXPECT_EQ(requests[i].address, QStringLiteral("https://example.org/sat.jpg"));
        EXPECT_EQ(requests[i].location, 1);
    }
}

TEST_F(ImageryScheduleTest, AChannelThatIsOffSendsNothingButKeepsItsTimer)
{
    channel(1, false, QStringLiteral("https://example.org/a.jpg"), 0);
    Host host(*this);
    SkyloomImagery imagery(host);
    const double start = clock.now();
    imagery.initImageryTimers();
    advanceTo(start + 60 + 900 * 2);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(timers.activeCount(), 3) << "every channel's timer stays armed";

    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("imageryOn1"));
    advanceTo(start + 60 + 900 * 3);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_DOUBLE_EQ(requests[0].at, start + 60 + 900 * 3);
}

TEST_F(ImageryScheduleTest, OnlyHttpAddressesAreAskedFor)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("1"), QStringLiteral("imageryOn3"));
    Host host(*this);
    SkyloomImagery imagery(host);
    for (const char* address : {"file:///etc/passwd", "data:image/png;base64,AAAA", "", "not an address"})
        imagery.fetchAndStoreImage(QString::fromLatin1(address), 2);
    imagery.fetchAndStoreImage(QStringLiteral("http://127.0.0.1/x.jpg"), 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].address, QStringLiteral("http://127.0.0.1/x.jpg"));
}

// Settings out of range read as a safe value instead of indexing past a table.
TEST_F(ImageryScheduleTest, StoredIndexesOutOfRangeAreBounded)
{
    Defaults& d = Defaults::sharedInstance();
    struct Case
    {
        const char* value;
        int rateSeconds, length, location;
    };
    const Case cases[] = {
        {"-3", 900, 0, 0}, {"0", 900, 0, 0}, {"2", 3600, 2, 2}, {"3", 7200, 3, 0},
        {"7", 86400, 7, 0}, {"8", 86400, 8, 0}, {"15", 86400, 15, 0}, {"16", 86400, 0, 0}, {"99999", 86400, 0, 0},
    };
    for (const Case& c : cases) {
        d.setObject(QString::fromLatin1(c.value), QStringLiteral("imageryUpdateMenu1"));
        d.setObject(QString::fromLatin1(c.value), QStringLiteral("animationlength"));
        d.setObject(QString::fromLatin1(c.value), QStringLiteral("imageryLocation"));
        EXPECT_EQ(SkyloomImagery::getImageryUpdateRateInSeconds(0), c.rateSeconds) << c.value;
        EXPECT_EQ(SkyloomImagery::animationLength(), c.length) << c.value;
        EXPECT_EQ(SkyloomImagery::imageryLocation(), c.location) << c.value;
    }
    EXPECT_EQ(SkyloomImagery::getImageryUpdateRateInSeconds(7), 900) << "a channel outside 0-2";
}
