#pragma once
#include "app/TimeBaseManager.h"
#include "app/threads/ThreadsTestSupport.h"
#include "gauges/CustomGaugeOwner.h"
#include "gauges/CustomGaugeView.h"
#include "platform/Clock.h"
#include "store/WindRunData.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

// The gauges run on the time base's timers; the tests fire them by moving a
// fake clock on (the same manual timers as the controller's tests).
using GaugeTimers = ManualTimers;

// A gauge window stand-in: values from tables the test fills in, and a log
// of what the view asked.
class FakeGaugeOwner : public CustomGaugeOwner, public CustomGaugeSources
{
public:
    // CustomGaugeSources
    std::optional<double> channelValue(int ch) const override
    {
        reads.push_back({ch, Clock::current().now()});
        if (missing.contains(ch))
            return std::nullopt;
        return values.value(ch, 0.0);
    }
    int channelType(int ch) const override { return ch < 0 ? -1 : types.value(ch, 1); }
    void displayRange(int selector, double* min, double* max) const override
    {
        ++rangeQueries;
        const auto r = ranges.value(selector, {0.0, 40.0});
        *min = r.first;
        *max = r.second;
    }
    void sensibleMinMax(double max, double min, double where[2], int) const override
    {
        where[0] = min;
        where[1] = std::ceil(max / 100.0) * 100.0;
    }
    int unitsType(int selector) const override { return units.value(selector, 0); }
    std::optional<int> syntheticUnitsType(int) const override { return 1; }
    std::optional<double> dailyRainConverted() const override { return dailyRain; }
    double dailyWindRun() const override { return dailyWindRunValue; }
    bool todayStatistic(int, int which, double* v) const override
    {
        if (!stats.contains(which))
            return false;
        *v = stats.value(which);
        return true;
    }
    void todayWindRun(WindRunData& data) const override { data = windRun; }

    // CustomGaugeOwner
    const CustomGaugeSources& gaugeSources() const override { return *this; }
    QString name() const override { return QStringLiteral("Test gauge"); }
    void setDailyRangeText(bool fits) override { rangeTexts.push_back(fits); }

    struct Read
    {
        int channel;
        double time;
    };
    QMap<int, double> values;
    QSet<int> missing;  // channels without a reading
    QMap<int, int> types;
    QMap<int, QPair<double, double>> ranges;  // display range by DataSelector
    QMap<int, int> units;
    QMap<int, double> stats;  // 1 high, 2 low, 3 average
    std::optional<double> dailyRain = 0.0;
    double dailyWindRunValue = 0;
    WindRunData windRun{};
    mutable std::vector<Read> reads;
    std::vector<bool> rangeTexts;
    mutable int rangeQueries = 0;
};

// A view on manual timers and a fake clock, its owner, and helpers.
class GaugeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setCurrent(&clock);
        TimeBaseManager::sharedInstance().setTimerFactory(timers.factory());
    }
    void TearDown() override
    {
        views.clear();
        TimeBaseManager::sharedInstance().setTimerFactory(nullptr);
        Clock::setCurrent(nullptr);
    }

    // A 300x300 temperature gauge (channel 0, type 1) on a 0-40 range, of
    // `by` (the fixture's owner when none).
    CustomGaugeView& makeView(bool web = false, QSize size = QSize(300, 300), CustomGaugeOwner* by = nullptr)
    {
        auto view = std::make_unique<CustomGaugeView>();
        view->resize(size);
        view->setController(by ? by : &owner);
        view->setWeb(web);
        view->initView();
        views.push_back(std::move(view));
        return *views.back();
    }

    // Lets every pointer animation end.
    static void finishAnimations(CustomGaugeView& view)
    {
        for (int n = 1; n <= 4; ++n)
            if (QVariantAnimation* a = view.rotation(n)) {
                a->pause();
                a->setCurrentTime(a->duration());
            }
    }

    FakeClock clock{1000.0};
    GaugeTimers timers{clock};
    FakeGaugeOwner owner;
    std::vector<std::unique_ptr<CustomGaugeView>> views;
};

inline bool isRed(QRgb c)
{
    return qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Whether a red pixel lies within `radius` pixels of `p`.
inline bool redNear(const QImage& image, QPointF p, int radius = 2)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q(qRound(p.x()) + dx, qRound(p.y()) + dy);
            if (image.rect().contains(q) && isRed(image.pixel(q)))
                return true;
        }
    return false;
}

// The point at `radius` from the centre of a `side` square dial, turned
// `degrees` counter-clockwise from straight up (Qt's y grows downwards).
inline QPointF dialPoint(double side, double degrees, double radius)
{
    const double a = degrees * M_PI / 180.0;
    return QPointF(side / 2 - radius * std::sin(a), side / 2 - radius * std::cos(a));
}
