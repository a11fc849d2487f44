#include "customgraphs/CustomGraphStatsPlot.h"

#include "StatsGraphFixture.h"
#include "weather/Units.h"

#include <QImage>
#include <QPainter>

#include <set>

using namespace CustomGraphStatsPlot;
using CustomGraphStatsBuckets::Reader;

namespace {

constexpr double kWidth = 900, kHeight = 400;

Canvas canvasOf(double left = 40, double right = 40)
{
    Canvas c;
    c.bounds = QRectF(0, 0, kWidth, kHeight);
    c.leftMargin = left;
    c.rightMargin = right;
    c.toDevice = [](const QPointF& p) { return QPointF(p.x(), kHeight - p.y()); };
    return c;
}

Series seriesOf(int selector)
{
    Series s;
    s.selector = selector;
    s.style.colour = Qt::red;
    s.min = selector == kSelHumidity ? 0 : -10;
    s.max = selector == kSelHumidity ? 100 : 40;
    return s;
}

using Quantity = float (*)(int, int, int);
Quantity quantityOf(int selector)
{
    return selector == kSelHumidity ? StatsGraphFixture::humidity : StatsGraphFixture::temperature;
}

double expectedValue(const StatsGraphFixture::Expected& e, Stat stat)
{
    return stat == Lowest ? e.lowest : stat == Highest ? e.highest : e.average;
}

// The wall-clock minute `back` minutes before the fixture's newest minute.
QDateTime wallClockBack(int64_t back)
{
    return QDateTime(QDate(2025, 11, 1), QTime(15, 20), Qt::UTC).addSecs(-60 * back);
}

} // namespace

// Every anchored type over the current day, week and year: each value read
// back from the drawn geometry equals the figure of its own hour, day or
// month worked out from the fixture's minutes, and exactly the buckets that
// hold data are drawn.
TEST_F(StatsGraphTest, AnchoredTypesDrawTheFiguresOfTheirOwnBuckets)
{
    Reader reader(manager);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(StatsGraphFixture::nowSeconds()));
    const QDateTime latest = cache->dateOfIndex(0);
    QImage image(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int type = 5; type <= 10; ++type) {
        for (int row : {0, 1, 3}) {
            const auto period = CustomGraphStatsBuckets::anchoredPeriod(row, now);
            for (int selector : {int(kSelTemperature), int(kSelHumidity)}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " row " << row << " selector " << selector);
                const Canvas canvas = canvasOf();
                const SeriesTrace trace =
                    drawAnchored(painter, canvas, reader, type, period, latest, seriesOf(selector));
                const Frame& f = trace.frame;
                const bool bars = isBarType(type);
                // Bucket length in minutes on the axis, for turning x back into a bucket.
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
                        const auto e = StatsGraphFixture::expected(quantityOf(selector), first, from, last, to);
                        ASSERT_TRUE(e.present) << "an empty bucket was drawn at " << offset;
                        EXPECT_NEAR(f.valueAt(y), Units::convert(expectedValue(e, placed.stat), selector), 0.05)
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
                        if (StatsGraphFixture::expected(quantityOf(selector), d, from, last, to).present)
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

// The rolling types over 7 days: each point stands at its own time and reads
// the hour that holds its newest minute; empty minutes draw no point.
TEST_F(StatsGraphTest, RollingTypesDrawTheHourOfEachPosition)
{
    Reader reader(manager);
    QImage image(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    auto validity = [this](int64_t index) { return store->isEntryValid(index); };
    for (int type = 1; type <= 3; ++type) {
        for (int row : {4, 6}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " row " << row);
            const int64_t minutes = rollingMinutes(row);
            const int spacing = CustomGraphStatsBuckets::rollingSpacing(type, minutes, false);
            const SeriesTrace trace =
                drawRolling(painter, canvasOf(), reader, validity, type, row, 0, seriesOf(kSelTemperature));
            const Frame& f = trace.frame;
            ASSERT_EQ(trace.placed.size(), statsOfType(type).size());
            for (const Placed& placed : trace.placed) {
                std::set<int64_t> drawn;
                for (const QPointF& p : placed.points) {
                    const int64_t back = minutes - std::llround((p.x() - f.x0) * f.minutes / f.width);
                    if (back == minutes)
                        continue;  // the oldest hour carried to the left edge
                    drawn.insert(back);
                    const QDateTime t = wallClockBack(back);
                    const int h = t.time().hour();
                    const auto e = StatsGraphFixture::expected(StatsGraphFixture::temperature, t.date(), h * 60,
                                                               t.date(), h * 60 + 59);
                    ASSERT_TRUE(e.present);
                    EXPECT_NEAR(f.valueAt(p.y()), expectedValue(e, placed.stat), 0.05) << back;
                }
                std::set<int64_t> want;
                for (int64_t i = 0; i < minutes; i += spacing) {
                    const QDateTime t = wallClockBack(i);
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

// Pictures from 10x10 to 4096x4096 of every type and style: no hang, no crash,
// and bars never leave the plot.
TEST_F(StatsGraphTest, TinyAndHugePicturesOfEveryType)
{
    Reader reader(manager);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(StatsGraphFixture::nowSeconds()));
    auto validity = [this](int64_t index) { return store->isEntryValid(index); };
    for (const int size : {10, 4096}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        Canvas canvas;
        canvas.bounds = QRectF(0, 0, size, size);
        canvas.leftMargin = 36;
        canvas.rightMargin = 4;
        canvas.toDevice = [size](const QPointF& p) { return QPointF(p.x(), size - p.y()); };
        for (int type = 1; type <= 10; ++type) {
            if (type == 4)
                continue;
            for (int row = 0; row < 10; ++row) {
                Series s = seriesOf(kSelTemperature);
                s.style.style = row % 4;
                s.style.gradients = row % 2;
                s.style.shadow = true;
                s.style.lightDistance = 3;
                const SeriesTrace t =
                    isRollingType(type)
                        ? drawRolling(painter, canvas, reader, validity, type, row, 0, s)
                        : drawAnchored(painter, canvas, reader, type, CustomGraphStatsBuckets::anchoredPeriod(row, now),
                                       cache->dateOfIndex(0), s);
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
