/*
 * Drives the webcam window with drawn sky frames sent through the fake camera. One test checks
 * preview pixels, then that the window's controls store their settings and change the next
 * picture. The other fills the overlay with fixed weather values and saves pictures of the window
 * and its settings panel when screenshots are wanted.
 */
#include <QCheckBox>
#include <QLinearGradient>
#include <QPainter>
#include <QSlider>

#include "support/Screenshots.h"
#include "webcam/WebcamTestSupport.h"
#include "webcam/WebcamWindow.h"

namespace {

// A picture of a sky over a horizon, as a camera beside a station sees it.
QImage skyFrame(int w, int h)
{
    // Everything scales with the size: at 640x480 the gradient ends at y = 336 and the ground
    // starts near 346.
    QImage frame(w, h, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(0.7, QColor(170, 200, 230));
    p.fillRect(frame.rect(), sky);
    p.setBrush(QColor(250, 250, 250, 220));
    p.setPen(Qt::NoPen);
    // The two clouds reach no further right than 0.45 of the width, x = 288 of 640, which leaves
    // the middle column plain sky for the colour checks.
    p.drawEllipse(QRectF(w * 0.15, h * 0.2, w * 0.25, h * 0.1));
    p.drawEllipse(QRectF(w * 0.25, h * 0.16, w * 0.2, h * 0.12));
    p.setBrush(QColor(60, 90, 50));
    p.drawRect(QRectF(0, h * 0.72, w, h * 0.28));
    return frame;
}

} // namespace

TEST_F(WebcamTest, WindowPreviewShowsTheFrameWithItsOverlay)
{
    makeController();
    visible = true;
    WebcamWindow window(*controller);
    push(skyFrame(640, 480));
    window.show();
    window.previewView()->grab();  // the first draw after loading shows nothing
    const QImage shown = window.previewView()->grab().toImage();
    ASSERT_FALSE(shown.isNull()) << window.previewView()->width() << "x" << window.previewView()->height();
    // Centre: the sky; the scaled frame fills the view's width.
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 3);
    // A third of the way down, the drawn sky is about red 118 and blue 209, so a blank or grey
    // preview fails here.
    EXPECT_GT(centre.blue(), centre.red());

    // The scale box writes its setting; adjustments enable their sliders.
    window.findChild<QCheckBox*>()->setChecked(false);
    EXPECT_FALSE(Defaults::sharedInstance().boolForKey(QStringLiteral("previewImageScales")));
    WebcamSettingsPanel* panel = window.settingsPanel();
    EXPECT_FALSE(panel->slider(0)->isEnabled());
    panel->enableBox()->setChecked(true);
    EXPECT_TRUE(panel->slider(0)->isEnabled());
    EXPECT_TRUE(Defaults::sharedInstance().boolForKey(QStringLiteral("WebCamEnableCameraAdjustments")));
    panel->slider(0)->setValue(0);  // saturation 0: grey pictures
    EXPECT_DOUBLE_EQ(Defaults::sharedInstance().doubleForKey(QStringLiteral("WebCamSaturation")), 0.0);
    // The slider moved after the first frame, so a new one is pushed before the picture is read.
    push(skyFrame(640, 480));
    // In the pushed frame this pixel has red near 100 and blue near 202; only a picture with its
    // colour removed brings them within 2.
    const QColor grey = controller->getImage().pixelColor(320, 100);
    EXPECT_NEAR(grey.red(), grey.blue(), 2);
}

// A suite name of its own lets a gtest filter pick or leave out the screenshots.
class ScreenshotsWebcam : public WebcamTest
{
};

TEST_F(ScreenshotsWebcam, WindowAndCameraSettings)
{
    // Comes first, so a skipped run builds no controller or window.
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    set("overlayHeaderText", "Skyloom - Roof Camera");
    set("previewImageScales", "1");
    set("WebCamContrast", "1.0");
    set("WebCamSaturation", "1.0");
    set("WebCamNoiseLevel", "0.02");
    set("WebCamSharpness", "0.4");
    // With the weather lines filled in.
    class WeatherHost final : public Host
    {
    public:
        using Host::Host;
        // Ignores its argument: the same ten readings are returned whatever is asked for. They are
        // matched by position, so their order matters.
        OverlayWeather overlayWeather(int) override
        {
            OverlayWeather w;
            w.values = {18.4, 11.2, 64, 1016.25, 9.5, 21, 250, 0, 1.4, 520};
            w.hasSolar = true;
            return w;
        }
    };
    // makeController() would install the plain Host, so the same two steps are done here with the
    // weather one.
    controller = std::make_unique<SkyloomVideoController>(std::make_unique<WeatherHost>(*this));
    controller->run(false);
    visible = true;
    WebcamWindow window(*controller);
    push(skyFrame(640, 480));
    window.show();
    // Uses up the empty first draw, so the saved picture shows the frame.
    window.previewView()->grab();
    EXPECT_FALSE(Screenshots::saveWidget(window, QStringLiteral("WebcamWindow")).isEmpty());
    window.showCameraSettings();
    EXPECT_FALSE(Screenshots::saveWidget(*window.settingsPanel(), QStringLiteral("WebcamCameraSettings")).isEmpty());
}
