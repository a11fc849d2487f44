// The web copy's pictures, the window, and their screenshots.
#include <QImage>
#include <gtest/gtest.h>

#include <functional>

#include "gauges/CurrentConditionsWindow.h"
#include "PanelTestSupport.h"
#include "support/Screenshots.h"

using View = currentConditionsView;

namespace {

struct Picture {
    // Serves twice: as the trace label when a check fails, and as the end of the screenshot's file
    // name, so it must be unique in the table.
    const char* name;
    // Pointer to a non-const member that takes no arguments, so one loop can call every getter on
    // whichever view it holds.
    QByteArray (View::*take)();
    QSize size;  // with the solar dial
};

// Both the size test and the picture screenshots walk this table, so a new row is covered by both.
// The last two rows differ by 20 in height, 362 against 382, which is the strip with the comms
// line.
const Picture kPictures[] = {
    {"WindDirection", &View::getWinddirectionAsJPEG, {130, 148}},
    {"WindSpeed", &View::getWindspeedAsJPEG, {130, 148}},
    {"WindRun", &View::getWindrunAsJPEG, {130, 148}},
    {"Barometer", &View::getBarometerAsJPEG, {130, 148}},
    {"CloudBase", &View::getCloudbaseAsJPEG, {130, 148}},
    {"Solar", &View::getSolarAsJPEG, {130, 148}},
    {"OutsideTemp", &View::getOutsideTempAsJPEG, {73, 208}},
    {"Dewpoint", &View::getDewpointAsJPEG, {73, 208}},
    {"Windchill", &View::getWindchillAsJPEG, {73, 208}},
    {"HeatIndex", &View::getHeatIndexAsJPEG, {73, 208}},
    {"OutsideHumidity", &View::getOutsideHumidityAsJPEG, {73, 208}},
    {"InsideTemp", &View::getInsideTempAsJPEG, {73, 208}},
    {"InsideHumidity", &View::getInsideHumidityAsJPEG, {73, 208}},
    {"Rain1H", &View::getRain1HAsJPEG, {73, 208}},
    {"Rain24H", &View::getRain24HAsJPEG, {73, 208}},
    {"UV", &View::getUVAsJPEG, {73, 208}},
    {"All", &View::getAllAsJPEG, {860, 362}},
    {"AllWithCommsCounts", &View::getAllAsJPEGWithCommsCounts, {860, 382}},
};

// Bytes that can't be decoded give a null image, so callers check isNull() or the size before they
// trust the pixels.
QImage decode(const QByteArray& jpeg)
{
    return QImage::fromData(jpeg, "JPG");
}

// Every pixel within a few levels of white (JPEG leaves a little noise).
bool allBackground(const QImage& image)
{
    // A null or empty image skips both loops and counts as background, so a true result means
    // something only once the size has been checked.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // All three channels must reach 245: (250, 248, 246) passes as noise, while (250, 250,
            // 244) ends the scan with false.
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 245 || c.green() < 245 || c.blue() < 245)
                return false;
        }
    return true;
}

} // namespace

// The helper is public and static so that the plain screenshot tests below, which don't use this
// fixture, can build the same view.
class CurrentConditionsPicturesTest : public PanelTest
{
public:
    // A web copy with a day's extremes and one record.
    static std::unique_ptr<View> webCopy()
    {
        auto view = std::make_unique<View>();
        // The flag is true for the web copy; the window tests pass false. The source is registered
        // before any data goes in.
        view->register_controller(panelSource(), true);
        view->setMinMax(someDay());
        view->takeSample(fullRecord(), kFullWeatherLink);
        return view;
    }
};

TEST_F(CurrentConditionsPicturesTest, EveryPictureIsAJpegOfItsRegion)
{
    auto view = webCopy();
    // The sizes in the table hold only with the solar dial shown, so stop here if the settings
    // hide it.
    ASSERT_TRUE(view->showSolar());
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.name);
        // unique_ptr has no ->* operator, hence get(). The outer parentheses are needed because
        // the call binds tighter than ->*.
        const QImage image = decode((view.get()->*p.take)());
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), p.size);
        EXPECT_FALSE(allBackground(image));
    }
}

TEST_F(CurrentConditionsPicturesTest, WithoutTheSolarDialSolarAndUvPicturesAreBackground)
{
    // Must come before webCopy(), because the new view is expected to be narrow from the start.
    setSetting("ShowSolar", false);
    auto view = webCopy();
    ASSERT_FALSE(view->showSolar());
    EXPECT_EQ(view->width(), View::kNarrowWidth);
    const QImage solar = decode(view->getSolarAsJPEG());
    const QImage uv = decode(view->getUVAsJPEG());
    // The hidden pictures keep their full size. Checking it first also keeps an undecodable image
    // from passing as background below.
    ASSERT_EQ(solar.size(), QSize(130, 148));
    ASSERT_EQ(uv.size(), QSize(73, 208));
    EXPECT_TRUE(allBackground(solar));
    EXPECT_TRUE(allBackground(uv));
    // The thermometer regions start 27 points further left.
    EXPECT_EQ(view->pictureRegion(View::OutsideTemperature).x(), 4);
    // The region moves with the switch alone, without a new sample: 4 + 27 = 31.
    view->setShowSolar(true);
    EXPECT_EQ(view->pictureRegion(View::OutsideTemperature).x(), 31);
}

TEST_F(CurrentConditionsPicturesTest, PictureTakenRightAfterARecordShowsTheNewValues)
{
    auto view = webCopy();
    // Takes a picture of the old values first, so that a picture kept from this call would show up
    // as stale texts below.
    view->getWindspeedAsJPEG();
    WeatherSample r = fullRecord();
    r.windspeed_kmh = 20.0;
    r.gust10m_kmh = 37.0;
    view->takeSample(r, kFullWeatherLink);
    // No integrationTick() runs between the record and this picture, so the new values must not
    // depend on ticks.
    view->getWindspeedAsJPEG();
    const QStringList texts = view->dialTexts(View::WindSpeedDial);
    ASSERT_EQ(texts.size(), 4);
    // The expected text goes through the same unit conversion as the selected wind unit, so the
    // test holds for any selection. The speed has one decimal, the gust at index 2 has none.
    EXPECT_EQ(texts.at(0), QString::asprintf("%.1f", Units::convert(20.0, kSelWindspeed)));
    EXPECT_EQ(texts.at(2), QString::asprintf("%.0f", Units::convert(37.0, kSelWindspeed)));
}

TEST_F(CurrentConditionsPicturesTest, AllWithoutCommsLeavesOutTheBottom20Points)
{
    auto view = webCopy();
    const QImage all = decode(view->getAllAsJPEGWithCommsCounts());
    const QImage top = decode(view->getAllAsJPEG());
    ASSERT_EQ(all.height(), top.height() + 20);
    // The comms line lies in the part that is left out.
    EXPECT_FALSE(allBackground(all.copy(200, all.height() - 20, 400, 20)));
}

TEST_F(CurrentConditionsPicturesTest, WindowShowsTheWindowCopy)
{
    View view;
    view.register_controller(source(), false);
    // The window is declared after the view it refers to, so it is destroyed first.
    CurrentConditionsWindow window(view);
    EXPECT_EQ(window.size(), QSize(View::kWideWidth, View::kHeight + CurrentConditionsWindow::kControlsHeight));
    view.setMinMax(someDay());
    view.takeSample(fullRecord(), kFullWeatherLink);
    window.show();
    view.setOpen(true);
    // The ticks are called by hand, so the test needs no timer or waiting before the grab.
    for (int i = 0; i < 600; ++i)
        view.integrationTick();
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(allBackground(shot.copy(20, 20, 120, 120)));
    view.setShowSolar(false);
    // The width is checked only after fitToView(), which brings the window to the view's new size.
    window.fitToView();
    EXPECT_EQ(window.width(), View::kNarrowWidth);
}

// Pictures for scripts/screenshots.sh.
TEST(Screenshots, CurrentConditionsWindow)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    // Without a fixture, the test sets up the environment itself. It is declared first so that it
    // outlives the view and the window.
    PanelEnvironment environment;
    View view;
    view.register_controller(PanelTest::panelSource(), false);
    CurrentConditionsWindow window(view);
    view.setMinMax(PanelTest::someDay());
    view.takeSample(PanelTest::fullRecord(), kFullWeatherLink);
    window.show();
    // Read after show() and handed over before the ticks, so the view has the window's ratio when
    // it is captured.
    view.setDevicePixelRatio(window.devicePixelRatioF());
    view.setOpen(true);
    for (int i = 0; i < 700; ++i)
        view.integrationTick();
    EXPECT_FALSE(::Screenshots::saveWidget(window, QStringLiteral("CurrentConditionsWindow")).isEmpty());
}

// Before the first sample, and with the temperature, the pressure, the wind
// direction and the solar radiation missing from the sample.
TEST(Screenshots, CurrentConditionsWindowMissingReadings)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    PanelEnvironment environment;
    View view;
    view.register_controller(PanelTest::panelSource(), false);
    CurrentConditionsWindow window(view);
    view.setMinMax(PanelTest::emptyDay());
    window.show();
    view.setDevicePixelRatio(window.devicePixelRatioF());
    view.setOpen(true);
    // No ticks run before this first capture, so the redraw is asked for directly.
    view.force_redraw();
    EXPECT_FALSE(::Screenshots::saveWidget(window, QStringLiteral("CurrentConditionsWindowBeforeFirstSample")).isEmpty());

    view.setMinMax(PanelTest::someDay());
    WeatherSample r = PanelTest::fullRecord();
    // The list holds addresses so that reset() empties the fields of r itself; a list of values
    // would only hold copies.
    for (WeatherSample::Value* v : {&r.temperature_C, &r.pressure_mB, &r.winddirection_degrees, &r.solar_WM2})
        v->reset();
    view.takeSample(r, kFullWeatherLink);
    for (int i = 0; i < 700; ++i)
        view.integrationTick();
    EXPECT_FALSE(::Screenshots::saveWidget(window, QStringLiteral("CurrentConditionsWindowMissingReadings")).isEmpty());
}

TEST(Screenshots, CurrentConditionsPictures)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    PanelEnvironment environment;
    auto view = CurrentConditionsPicturesTest::webCopy();
    for (int i = 0; i < 200; ++i)
        view->integrationTick();
    for (const Picture& p : kPictures) {
        // Files are named after the table, for example CurrentConditions_WindRun.
        const QImage image = decode((view.get()->*p.take)());
        EXPECT_FALSE(
            ::Screenshots::saveImage(image, QStringLiteral("CurrentConditions_%1").arg(QLatin1String(p.name)))
                .isEmpty());
    }
}
