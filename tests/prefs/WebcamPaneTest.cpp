// The webcam and imagery tab: what the controls show of stored values, the
// camera list, and the addresses the preview fetches.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "prefs/MyPrefsController.h"
#include "support/FreshSettingsTest.h"

namespace {

using Device = MyPrefsController::VideoDevice;

class WebcamPane : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        d.registerDefaults(SettingsRegistry::buildFactoryTable());
    }
    Defaults& d = Defaults::sharedInstance();
};

TEST_F(WebcamPane, StoredValuesAsTheControlsShowThem)
{
    d.setObjects({{"MovieCaptureRateInSeconds", qint64(0)}, {"MovieDissolvePart", 12.7}});
    MyPrefsController window{PrefsHost{}};
    EXPECT_EQ(window.findChild<QComboBox*>("CaptureRateMenu")->currentData().toInt(), 30);
    EXPECT_EQ(window.findChild<QLabel*>("MovieDissolvePartLabel")->text(), "12%");
    EXPECT_EQ(MyPrefsController::dissolveText(0), "Off");
}

TEST_F(WebcamPane, AMissingSavedCameraLeavesTheSelection)
{
    MyPrefsController window{PrefsHost{}};
    auto* menu = window.findChild<QComboBox*>("WebCamCameraSelectorMenu");
    d.setObject(QStringLiteral("cam-b"), "mySavedCamID");
    window.setupWebCamSelectMenu(QList<Device>{{"Cam A", "cam-a"}, {"Cam B", "cam-b"}});
    EXPECT_EQ(menu->currentIndex(), 1);
    d.setObject(QStringLiteral("gone"), "mySavedCamID");
    window.setupWebCamSelectMenu(QList<Device>{{"Cam A", "cam-a"}, {"Cam B", "cam-b"}});
    EXPECT_EQ(menu->count(), 2);
    EXPECT_EQ(menu->currentIndex(), 1);
}

TEST_F(WebcamPane, ThePreviewFetchesOnlyHttpAndHttps)
{
    MyPrefsController window{PrefsHost{}};
    auto* field = window.findChild<QLineEdit*>("imageryURL1");
    auto* view = window.findChild<QLabel*>("imageryPreviewImage");

    // Only http and https are fetched; anything else shows the no-picture image at once.
    field->setText(QStringLiteral("file:///etc/passwd"));
    window.imageryPreview(0);
    EXPECT_FALSE(view->pixmap().isNull());
}

} // namespace
