/*
 * Checks which moments ImageryAnimation steps through and which picture, caption or substitute
 * SkyloomImageViewer shows for them. Moments are counted in minutes back from now, so an index
 * falls as time goes forward. The fixture fixes "now" with a fake clock and files pictures of
 * known colours at chosen ages; its host supplies the cursor, the archives and the date text, and
 * merely records the timer period. No timer runs, so a test makes each animation step itself by
 * calling animationUpdate. Settings written through Defaults steer the viewer, and some tests read
 * back what it saved there.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPainter>
#include <QSlider>

#include "ImageryTestSupport.h"
#include "imagery/ColourBars.h"
#include "imagery/ImageryAnimation.h"
#include "imagery/ImageryDataManager.h"
#include "imagery/SkyloomImageViewer.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"

namespace {

// The moments (minutes back) a run of ticks shows, and the index after each.
std::vector<int> run(ImageryAnimation& animation, int ticks)
{
    std::vector<int> shown;
    for (int i = 0; i < ticks; ++i)
        shown.push_back(animation.tick());
    return shown;
}

// Both ends are included when the step meets them, and a negative step counts down: range(180, 0,
// -15) gives 180, 165 and so on to 0, 13 values. The step must not be 0, or the loop would not
// end.
std::vector<int> range(int from, int to, int step)
{
    std::vector<int> values;
    for (int v = from; step < 0 ? v >= to : v <= to; v += step)
        values.push_back(v);
    return values;
}

} // namespace

TEST(ImageryAnimation, ThreeHoursStepDownToNowThenStartAgain)
{
    ImageryAnimation a;
    a.setPeriod(0.4);
    a.start(1);
    std::vector<int> want = range(180, 0, -15);  // 13 ticks
    EXPECT_EQ(run(a, 13), want);
    // tick returns the moment it shows and then moves on, so after 0 has been returned the index
    // already stands at the start of the next pass.
    EXPECT_EQ(a.currentIndex(), 180) << "the 13th tick starts the next pass";

    // At 0.02 s the newest picture stays for three more ticks (-15, -30, -45).
    ImageryAnimation fast;
    fast.setPeriod(0.02);
    fast.start(1);
    // Below 0 the index goes on falling while the moment shown stays 0. Ticks 14 to 16 therefore
    // add three zeros, and tick 17 shows 180 again, which makes 13 + 4 = 17.
    want.insert(want.end(), {0, 0, 0, 180});
    EXPECT_EQ(run(fast, 17), want);
}

TEST(ImageryAnimation, SpeedStepsAndLengthTable)
{
    // The pairs sit on both sides of each threshold: 1.24 still gives 1 s, while 1.25 already
    // gives 0.4 s. A threshold belongs to the faster step.
    const std::pair<double, double> speeds[] = {{1.0, 1.0},  {1.24, 1.0},  {1.25, 0.4}, {2.24, 0.4}, {2.25, 0.1},
                                                {3.24, 0.1}, {3.25, 0.05}, {4.24, 0.05}, {4.25, 0.02}, {5.0, 0.02}};
    for (auto [speed, period] : speeds)
        EXPECT_DOUBLE_EQ(ImageryAnimation::periodForSpeed(speed), period) << speed;
    // Entry 6 is seven days, 7 * 1440 = 10080 minutes. Indexes outside the table, negative ones
    // included, give 0 instead of reading past its ends.
    EXPECT_EQ(ImageryAnimation::lengthMinutes(6), 10080);
    EXPECT_EQ(ImageryAnimation::lengthMinutes(15), 0);
    EXPECT_EQ(ImageryAnimation::lengthMinutes(16), 0);
    EXPECT_EQ(ImageryAnimation::lengthMinutes(-1), 0);
}

namespace {

// Three empty archives, all switched on, with the clock held at noon. Locations count from 0 but
// their settings from 1, so location 0 belongs to imageryOn1.
struct ImageViewerTest : FreshSettingsTest
{
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // The fake clock is installed before the archives are set up and filled, so that code
        // asking Clock for the time agrees with minutesBack.
        Clock::setCurrent(&clock);
        QDir().mkpath(Paths::locationFolder());
        for (int i = 0; i < 3; ++i) {
            managers[i] = std::make_unique<ImageryDataManager>(i, Paths::locationFolder());
            managers[i]->initLocation();
            Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("imageryOn%1").arg(i + 1));
        }
    }
    void TearDown() override
    {
        // Clock holds a pointer to a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }
    QDateTime minutesBack(int minutes) const { return clock.nowAsDate().addSecs(-60LL * minutes); }
    // A picture whose colour tells its age.
    void file(int location, int minutes, QColor colour)
    {
        // PNG keeps colours exactly, which lets the tests compare the centre pixel for equality.
        managers[location]->insertImageAtDate(pictureBytes(colour, "PNG", {160, 120}), minutesBack(minutes));
    }
    // The fixture's cursor, archives and animation timer; dates by index.
    class Host : public ImageViewerHost
    {
    public:
        explicit Host(ImageViewerTest& test) : t(test) {}
        qint64 getScrollIndex() override { return t.scrollIndex; }
        std::optional<QString> getDateAtIndexAsString(qint64 index) override
        {
            // The text repeats the index, so a caption reveals which moment the viewer asked
            // about.
            return QStringLiteral("index %1").arg(index);
        }
        ImageryDataManager* getImageryDataManager(int location) override { return t.managers[location].get(); }
        // Only the period is kept, and 0 stands for a stopped timer; the tests can thus see
        // starts, stops and changes of speed without waiting.
        void setImageryAnimationTimer(double seconds) override { t.timerPeriod = seconds; }
        void stopImageryAnimationTimer() override { t.timerPeriod = 0; }

    protected:
        // Lets a derived host turn an index into a date, since the fixture reference itself is
        // private.
        QDateTime minutesBack(int minutes) const { return t.minutesBack(minutes); }

    private:
        ImageViewerTest& t;
    };
    static QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    FakeClock clock{double(QDateTime(QDate(2024, 6, 1), QTime(12, 0)).toSecsSinceEpoch())};
    std::unique_ptr<ImageryDataManager> managers[3];
    qint64 scrollIndex = 0;
    double timerPeriod = 0;
};

} // namespace

TEST_F(ImageViewerTest, ShowsTheStoredChannelAtTheCursor)
{
    // Set before the viewer is built, which has to take its channel from this setting.
    Defaults::sharedInstance().setInteger(1, QStringLiteral("imageryLocation"));
    file(1, 60, Qt::red);
    file(1, 0, Qt::green);
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("showColourBars"));
    Host host(*this);
    SkyloomImageViewer viewer(host);
    scrollIndex = 60;
    viewer.forceRedraw();
    EXPECT_EQ(viewer.selectedLocation(), 1);
    EXPECT_EQ(centre(viewer.shownImage()), QColor(Qt::red));
    // Captions number the channels from 1, so location 1 is "Channel 2".
    EXPECT_EQ(viewer.caption(), QStringLiteral("Channel 2, index 60"));
    // With pictures at 60 and 0 minutes back, index 30 shows the one at 0, not the earlier one.
    scrollIndex = 30;  // between two pictures: the newer one
    viewer.forceRedraw();
    EXPECT_EQ(centre(viewer.shownImage()), QColor(Qt::green));
    scrollIndex = 90;  // before the oldest
    viewer.forceRedraw();
    EXPECT_TRUE(viewer.showingColourBars());
    scrollIndex = 0;

    // A channel with no picture: the colour bars, or the picture stays when
    // they are off.
    viewer.changeImage(2);
    // changeImage redraws by itself, without a forceRedraw, and also saves the chosen channel.
    EXPECT_TRUE(viewer.showingColourBars());
    EXPECT_EQ(Defaults::sharedInstance().integerForKey(QStringLiteral("imageryLocation")), 2);
    Defaults::sharedInstance().setObject(QStringLiteral("0"), QStringLiteral("showColourBars"));
    // Going through channel 1 first puts its green picture on show, so that green under channel 2
    // proves the old picture was left in place.
    viewer.changeImage(1);
    viewer.changeImage(2);
    EXPECT_EQ(centre(viewer.shownImage()), QColor(Qt::green));
}

TEST_F(ImageViewerTest, WithNoChannelSwitchedOnThePlainStateReplacesTheColourBars)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("1"), QStringLiteral("showColourBars"));
    for (int n = 1; n <= 3; ++n)
        d.setObject(QStringLiteral("0"), QStringLiteral("imageryOn%1").arg(n));
    Host host(*this);
    SkyloomImageViewer viewer(host);
    viewer.forceRedraw();
    EXPECT_FALSE(viewer.showingColourBars());
    EXPECT_TRUE(viewer.showingNoChannel());
    // The plain state has no image at all, so code that uses shownImage must allow for a null one.
    EXPECT_TRUE(viewer.shownImage().isNull());
    // One channel on: a moment without its picture shows the colour bars again.
    d.setObject(QStringLiteral("1"), QStringLiteral("imageryOn2"));
    // The settings are read again on a redraw, so the same viewer leaves the plain state. The
    // archives are still empty, hence the bars and not a picture.
    viewer.forceRedraw();
    EXPECT_TRUE(viewer.showingColourBars());
    EXPECT_FALSE(viewer.showingNoChannel());
}

TEST_F(ImageViewerTest, AnAnimationShowsColourBarsUntilItReachesTheOldestPicture)
{
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("showColourBars"));
    file(0, 2 * 1440, Qt::blue);
    file(0, 0, Qt::yellow);
    Host host(*this);
    SkyloomImageViewer viewer(host);
    viewer.animationLengthMenu()->setCurrentIndex(6);  // 7 days
    // Choosing the entry is followed by an explicit call, which reads the menu, saves the index
    // and starts the timer.
    viewer.setAnimationLength();
    EXPECT_TRUE(viewer.animating());
    EXPECT_DOUBLE_EQ(timerPeriod, 0.4);
    EXPECT_EQ(Defaults::sharedInstance().integerForKey(QStringLiteral("animationlength")), 6);

    int bars = 0;
    // The index is tested before the step that shows it, so the last pass through the loop shows
    // 2895 and leaves the index at 2880, the age of the blue picture.
    while (viewer.animation().currentIndex() > 2 * 1440) {
        viewer.animationUpdate();
        EXPECT_TRUE(viewer.showingColourBars());
        ++bars;
    }
    // One step covers 15 minutes: (10080 - 2880) / 15 = 480 steps with colour bars.
    EXPECT_EQ(bars, (10080 - 2 * 1440) / 15);
    viewer.animationUpdate();
    EXPECT_FALSE(viewer.showingColourBars());
    EXPECT_EQ(centre(viewer.shownImage()), QColor(Qt::blue));
    // The caption uses the index after the step: the picture is that of 2880, but the text says
    // 2865.
    EXPECT_EQ(viewer.caption(), QStringLiteral("Channel 1, index %1").arg(2 * 1440 - 15));

    // The speed control changes the period and keeps the position.
    const int at = viewer.animation().currentIndex();
    // The slider holds hundredths, so 450 is speed 4.5, which lies above the 4.25 threshold and
    // gives 0.02 s. Moving it is enough; no further call is needed.
    viewer.animationSpeedControl()->setValue(450);
    EXPECT_DOUBLE_EQ(timerPeriod, 0.02);
    EXPECT_EQ(viewer.animation().currentIndex(), at);
    EXPECT_DOUBLE_EQ(Defaults::sharedInstance().doubleForKey(QStringLiteral("animationspeed")), 4.5);

    // Entry 0 means no animation: applying it stops the timer, which the host records as a period
    // of 0.
    viewer.animationLengthMenu()->setCurrentIndex(0);
    viewer.setAnimationLength();
    EXPECT_FALSE(viewer.animating());
    EXPECT_DOUBLE_EQ(timerPeriod, 0);
}

using ScreenshotsImagery = ImageViewerTest;

// The alias above gives the screenshot tests a suite name of their own on the same fixture.
TEST_F(ScreenshotsImagery, ViewerWithNoChannelSwitchedOn)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    for (int n = 1; n <= 3; ++n)
        Defaults::sharedInstance().setObject(QStringLiteral("0"), QStringLiteral("imageryOn%1").arg(n));
    Host host(*this);
    SkyloomImageViewer viewer(host);
    viewer.resize(520, 420);
    viewer.forceRedraw();
    EXPECT_FALSE(Screenshots::saveWidget(viewer, QStringLiteral("Imagery-NoChannel")).isEmpty());
}

TEST_F(ScreenshotsImagery, ViewerWithAnAnimatedChannel)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    // An animated channel: a front moving across three hours of pictures.
    for (int step = 0; step <= 12; ++step) {
        QImage picture(480, 360, QImage::Format_RGB32);
        picture.fill(QColor(20, 40, 90));
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 230, 240, 200));
        p.drawEllipse(QPointF(60 + step * 30, 180), 90, 60);
        p.setBrush(QColor(40, 140, 60));
        p.drawRect(0, 300, 480, 60);
        // The painter has to finish before the image it paints on is saved.
        p.end();
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        managers[0]->insertImageAtDate(data, minutesBack(180 - step * 15));
    }
    // Entry 1 is three hours, the span of the pictures above, and speed 2.0 gives a period of 0.4
    // s.
    Defaults::sharedInstance().setInteger(1, QStringLiteral("animationlength"));
    Defaults::sharedInstance().setDouble(2.0, QStringLiteral("animationspeed"));
    // Dates as the program shows them.
    class DatedHost final : public Host
    {
    public:
        using Host::Host;
        std::optional<QString> getDateAtIndexAsString(qint64 index) override
        {
            // Counts back from the fake noon, so index 75 reads 10:45.
            return minutesBack(int(index)).toString(QStringLiteral("HH:mm dd-MMM-yyyy"));
        }
    } host(*this);
    SkyloomImageViewer viewer(host);
    viewer.stopSpinner();
    viewer.startAnimationOnWindowOpen();
    // Seven ticks from 180 show 180, 165 and so on to 90, the picture of step 6, whose ellipse is
    // in the middle at x = 240.
    for (int i = 0; i < 7; ++i)
        viewer.animationUpdate();
    EXPECT_FALSE(Screenshots::saveWidget(viewer, QStringLiteral("imagery_viewer")).isEmpty());
}
