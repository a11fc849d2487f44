// The webcam and imagery tab: what the controls show of stored values, the
// camera list, what each edit writes and tells the webcam and the imagery,
// and the addresses and limits of the imagery preview.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/SettingsRegistry.h"
#include "app/SkyloomController.h"
#include "imagery/SkyloomImagery.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "prefs/MyPrefsController.h"
#include "prefs/PrefsBinder.h"
#include "support/FreshSettingsTest.h"
#include "support/PortPeer.h"
#include "TestPaths.h"
#include "webcam/MovieCreator.h"
#include "webcam/SkyloomVideoController.h"

namespace {

using Device = MyPrefsController::VideoDevice;
// Title first, then the ID that is stored in mySavedCamID: pop-up row 0 is "cam-a" and row 1 is
// "cam-b". The expectations below rely on this order.
const QList<Device> kCameras = {{"Cam A", "cam-a"}, {"Cam B", "cam-b"}};

// Finds a widget by type and object name and reports a missing one by that name. An ASSERT cannot
// be used in a function that returns a value, so after the failure null is still returned and the
// caller's dereference would crash. With QWidget as T it finds a control of any kind.
template <typename T>
T* child(const QWidget& w, const QString& name)
{
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

// The calls a host noted, readable in a failure.
std::string text(const QStringList& calls)
{
    // An empty list becomes an empty string, which is how a test states that the host was not
    // called.
    return calls.join(QStringLiteral(" | ")).toStdString();
}

// A pop-up item chosen, a field's text finished, as the user does them.
void choose(const QWidget& w, const QString& name, int index)
{
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. A test that only wants to move the pop-up calls setCurrentIndex
    // alone.
    auto* menu = child<QComboBox>(w, name);
    menu->setCurrentIndex(index);
    Q_EMIT menu->activated(index);
}

void type(const QWidget& w, const QString& name, const QString& text)
{
    // setText clears the modified flag and emits no editingFinished, so both follow by hand, the
    // flag after the text. Tests that want an unfinished edit call setText alone.
    auto* field = child<QLineEdit>(w, name);
    field->setText(text);
    field->setModified(true);
    Q_EMIT field->editingFinished();
}

// No window is made here: each test first stores the values it needs and then builds its own, so
// the constructor already sees them. A test passes a plain PrefsHost when it looks at the controls
// only, or the recording one when the calls matter.
class WebcamPane : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        d.registerDefaults(SettingsRegistry::buildFactoryTable());
    }

    // A host that notes each call it gets, with the stored values that matter to it.
    struct RecordingHost : PrefsHost
    {
        // Runs during the fixture's own construction and only binds the reference; the notes are
        // written when the window calls in.
        explicit RecordingHost(WebcamPane& test) : t(test) {}
        void restartCapture() override
        {
            // The camera ID is read from the settings at the moment of the call, so the note
            // proves that the choice was stored before the capture was restarted.
            t.calls << "restartCapture " + t.d.stringForKey(QStringLiteral("mySavedCamID"));
        }
        void reconfigureCapture() override { t.calls << "reconfigureCapture"; }
        void releaseCamera() override { t.calls << "releaseCamera"; }
        void setOverlayAttributes() override { t.calls << "setOverlayAttributes"; }
        void runVideo() override { t.calls << "runVideo"; }
        void showLiveVideo() override
        {
            // Takes the header as stored at this moment, which shows whether the pending edit was
            // written before the preview opened.
            t.calls << "showLiveVideo " + t.d.stringForKey(QStringLiteral("overlayHeaderText"));
        }
        // Answers from the test's flag, so a case can pretend that the preview window is open
        // without making one.
        bool getWebCamVisible() override { return t.previewOpen; }
        // A bool goes through arg as a number, so the notes end in 1 or 0.
        void setPreviewVisible(bool flag) override { t.calls << QStringLiteral("setPreviewVisible %1").arg(flag); }
        void enableCameraSettingsButton(bool flag) override
        {
            t.calls << QStringLiteral("enableCameraSettingsButton %1").arg(flag);
        }
        void fetchImageryForLocation(int channel) override
        {
            // Channels count from 0 and the keys from 1: channel 1 reads imageryURL2. As the
            // address comes from the settings, the note also shows that it was stored before the
            // fetch.
            t.calls << QStringLiteral("fetch %1 %2")
                           .arg(channel)
                           .arg(t.d.stringForKey(QStringLiteral("imageryURL%1").arg(channel + 1)));
        }
        void directSetDesktopImage(int channel) override { t.calls << QStringLiteral("desktop %1").arg(channel); }
        WebcamPane& t;
    };
    PrefsHost& recordingHost() { return m_recording; }

    Defaults& d = Defaults::sharedInstance();
    // Calls in the order they came. Tests clear it after the set-up steps so that only the calls
    // of the edit under test are compared.
    QStringList calls;
    bool previewOpen = false;
    RecordingHost m_recording{*this};
};

TEST_F(WebcamPane, StoredValuesAsTheControlsShowThem)
{
    // Values the controls cannot show as they are: a rate of 0, a fraction, and a number stored as
    // a string.
    d.setObjects({{"MovieCaptureRateInSeconds", qint64(0)}, {"MovieDissolvePart", 12.7}, {"MovieOneHourSecs", "20"}});
    PrefsHost none;
    MyPrefsController window{none};
    // A stored rate of 0 has to select the entry for 30, not leave the pop-up without a choice.
    EXPECT_EQ(window.findChild<QComboBox*>("CaptureRateMenu")->currentData().toInt(), 30);
    EXPECT_EQ(window.findChild<QLabel*>("MovieOneHourSecsLabel")->text(), "20 Secs.");
    // The fraction is cut off, not rounded: 12.7 shows as 12%.
    EXPECT_EQ(window.findChild<QLabel*>("MovieDissolvePartLabel")->text(), "12%");
    // Zero is shown as a word instead of "0%".
    EXPECT_EQ(MyPrefsController::dissolveText(0), "Off");
}

TEST_F(WebcamPane, AMissingSavedCameraLeavesTheSelection)
{
    PrefsHost none;
    MyPrefsController window{none};
    auto* menu = window.findChild<QComboBox*>("WebCamCameraSelectorMenu");
    // Stored after the window was built, so it is the filling of the menu that has to look up the
    // saved camera: "cam-b" is row 1.
    d.setObject(QStringLiteral("cam-b"), "mySavedCamID");
    window.setupWebCamSelectMenu(QList<Device>{{"Cam A", "cam-a"}, {"Cam B", "cam-b"}});
    EXPECT_EQ(menu->currentIndex(), 1);
    // An ID that no listed camera has. Filling the menu again must fall back neither to row 0 nor
    // to an empty choice.
    d.setObject(QStringLiteral("gone"), "mySavedCamID");
    window.setupWebCamSelectMenu(QList<Device>{{"Cam A", "cam-a"}, {"Cam B", "cam-b"}});
    // Two entries after the second filling: the list is replaced, not added to.
    EXPECT_EQ(menu->count(), 2);
    EXPECT_EQ(menu->currentIndex(), 1);
}

// The stored positions are read by the webcam, the movie writer and the
// imagery against their own tables: each item must name that entry.
TEST_F(WebcamPane, ThePopUpsNameTheEntriesTheirReadersUse)
{
    PrefsHost none;
    MyPrefsController window{none};
    // Writes a size the way the menu items do, so 320 by 240 becomes "320 x 240".
    auto box = [](QSize s) { return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()); };
    auto* picture = child<QComboBox>(window, "webCamSizeMenu");
    auto* movie = child<QComboBox>(window, "WebCamMovieSizeMenu");
    // The counts are asserted before the loop reads the items, since both menus are walked with
    // the same seven positions.
    ASSERT_EQ(picture->count(), 7);
    ASSERT_EQ(movie->count(), 7);
    for (int i = 0; i < 7; ++i) {
        // The webcam and the movie writer have a table each, so equal titles in the two menus are
        // not taken for granted: each menu is held against its own reader.
        EXPECT_EQ(picture->itemText(i), box(SkyloomVideoController::sizeBox(i))) << i;
        EXPECT_EQ(movie->itemText(i), box(MovieCreator::movieSize(i))) << i;
    }
    auto* every = child<QComboBox>(window, "imageryUpdateMenu1");
    // The menu must have exactly one row per rate, which also keeps the index in the loop within
    // the table.
    ASSERT_EQ(every->count(), int(SkyloomImagery::kUpdateRates.size()));
    for (int i = 0; i < every->count(); ++i) {
        // The rates are in seconds: 1800 gives 30 and the title "30 minutes", 3600 gives "1 hour",
        // 7200 gives 120 and so "2 hours".
        const int minutes = SkyloomImagery::kUpdateRates[size_t(i)] / 60;
        const QString title = minutes < 60       ? QStringLiteral("%1 minutes").arg(minutes)
                              : minutes == 60    ? QStringLiteral("1 hour")
                                                 : QStringLiteral("%1 hours").arg(minutes / 60);
        EXPECT_EQ(every->itemText(i), title) << i;
    }
}

TEST_F(WebcamPane, SwitchedOffOnlyTheSwitchTheNightAndTheMissingCameraBoxesStayEnabled)
{
    // Source 2 would enable the remote address by itself, so finding that field disabled shows
    // that the main switch comes first.
    d.setObjects({{"WebCamGlobalEnabled", qint64(0)}, {"webCamSource", qint64(2)}});
    PrefsHost none;
    MyPrefsController window{none};
    for (const char* name : {"overlayHeaderText", "WebCamCameraSelectorMenu", "CaptureRateMenu", "WebCamMovieSizeMenu",
                             "SLoverlayWeatherCB", "SLoverlayDeltasCB", "SLoverlayTimeCB", "enableMovieCB", "WebCamLog",
                             "webCamSizeMenu", "webCamSource", "sourceRemoteFileURL", "webcamLocalFilePath",
                             "webcamLocalFileButton"})
        EXPECT_FALSE(child<QWidget>(window, name)->isEnabled()) << name;
    // The switch has to stay within reach so that the webcam can be turned on again; the two
    // others can be set while it is off.
    for (const char* name : {"WebCamEnabledCB", "WebCamDisableAtNight", "WebCamStopsLaunch"})
        EXPECT_TRUE(child<QWidget>(window, name)->isEnabled()) << name;

    // Switched on, the deltas box follows the weather overlay.
    d.setObjects({{"WebCamGlobalEnabled", qint64(1)}, {"WebCamOverlayWeather", qint64(0)}});
    // Brings the open window up to date with the values just stored; the controls are checked only
    // after it.
    window.setupWebCamOptions();
    EXPECT_TRUE(child<QWidget>(window, "SLoverlayTimeCB")->isEnabled());
    // The webcam is on but its weather overlay is off, and the deltas have nothing to go with.
    EXPECT_FALSE(child<QWidget>(window, "SLoverlayDeltasCB")->isEnabled());
    // Source 2 is still stored, so the remote address comes back as soon as the main switch is on.
    EXPECT_TRUE(child<QWidget>(window, "sourceRemoteFileURL")->isEnabled());
}

TEST_F(WebcamPane, WritingTheGeneralGroupShowsTheWebcamSettingsAsTheyStand)
{
    d.setObject(qint64(0), QStringLiteral("WebCamGlobalEnabled"));
    PrefsHost none;
    MyPrefsController window{none};
    // Makes sure the window starts in the disabled state; otherwise the check after the write
    // would prove nothing.
    ASSERT_FALSE(child<QWidget>(window, "overlayHeaderText")->isEnabled());
    // Switched on elsewhere (the webcam window, a script) while the window is open.
    d.setObjects({{"WebCamGlobalEnabled", qint64(1)}, {"overlayHeaderText", "Hilltop"}});
    // A group other than the webcam's is written, and the webcam controls must still take up the
    // new values. The header must come out as "Hilltop", not as the older text the field was built
    // with.
    window.binder().writeGroup(QStringLiteral("general"));
    EXPECT_TRUE(child<QWidget>(window, "overlayHeaderText")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(window, "overlayHeaderText")->text(), QStringLiteral("Hilltop"));
}

// One edit of the webcam options: the state before it, the edit itself, the host calls it must
// cause in this order, and the camera ID that must be stored afterwards.
struct OptionsCase
{
    const char* what;
    bool storedOn;
    int cameraSelected;  // -1: the pop-up has no camera
    // A function of the window, because the table is built before any window exists.
    std::function<void(const QWidget&)> edit;
    QStringList calls;
    const char* savedCamera;
};

// GoogleTest picks this up by argument lookup and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const OptionsCase& c, std::ostream* os)
{
    *os << c.what;
}

class WebcamOptions : public WebcamPane, public ::testing::WithParamInterface<OptionsCase>
{
};

TEST_P(WebcamOptions, RestartReleaseOrLeaveTheCapture)
{
    const OptionsCase& c = GetParam();
    // Every case starts with "cam-b" stored and source 0, the one that takes its camera from the
    // pop-up.
    d.setObjects({{"WebCamGlobalEnabled", qint64(c.storedOn)}, {"webCamSource", qint64(0)},
                  {"mySavedCamID", QStringLiteral("cam-b")}});
    MyPrefsController window{recordingHost()};
    // A selection of -1 stands for a machine without cameras, so the menu is filled from an empty
    // list and no row is set.
    window.setupWebCamSelectMenu(c.cameraSelected < 0 ? QList<Device>{} : kCameras);
    if (c.cameraSelected >= 0)
        child<QComboBox>(window, "WebCamCameraSelectorMenu")->setCurrentIndex(c.cameraSelected);
    // Drops whatever calls the building and filling of the window made.
    calls.clear();
    c.edit(window);
    // Compared as one string, so an extra call, a missing one or a wrong order all fail, with both
    // sides readable.
    EXPECT_EQ(text(calls), text(c.calls));
    EXPECT_EQ(d.stringForKey(QStringLiteral("mySavedCamID")), QString::fromLatin1(c.savedCamera));
}

// In "OnWithTheChosenCamera" the pop-up stands on row 0 while "cam-b" is stored; switching on must
// store "cam-a" first and then restart with it. With no camera listed the stored "cam-b" has to
// survive. A movie size alone does not restart the capture, while a picture size does. The
// function at the end turns the case name into the test name, so names may hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Edits, WebcamOptions,
    ::testing::Values(
        OptionsCase{"PictureSize", true, 1, [](const QWidget& w) { choose(w, "webCamSizeMenu", 3); },
                    {"restartCapture cam-b", "setOverlayAttributes"}, "cam-b"},
        OptionsCase{"MovieSizeOnly", true, 1, [](const QWidget& w) { choose(w, "WebCamMovieSizeMenu", 3); },
                    {"setOverlayAttributes"}, "cam-b"},
        OptionsCase{"SwitchedOff", true, 1, [](const QWidget& w) { w.findChild<QCheckBox*>("WebCamEnabledCB")->click(); },
                    {"releaseCamera", "setOverlayAttributes"}, "cam-b"},
        OptionsCase{"OnWithTheChosenCamera", false, 0,
                    [](const QWidget& w) { w.findChild<QCheckBox*>("WebCamEnabledCB")->click(); },
                    {"restartCapture cam-a", "setOverlayAttributes"}, "cam-a"},
        OptionsCase{"OnWithNoCameraKeepsTheStoredOne", false, -1,
                    [](const QWidget& w) { w.findChild<QCheckBox*>("WebCamEnabledCB")->click(); },
                    {"restartCapture cam-b", "setOverlayAttributes"}, "cam-b"},
        OptionsCase{"CameraChosen", true, 1, [](const QWidget& w) { choose(w, "WebCamCameraSelectorMenu", 0); },
                    {"restartCapture cam-a"}, "cam-a"}),
    [](const auto& info) { return std::string(info.param.what); });

// One row of the source pop-up, chosen with the preview open or closed, and the calls expected
// from it.
struct SourceCase
{
    int row;
    bool previewOpen;
    QStringList calls;
    // Which source widgets must be enabled afterwards: the camera pop-up, the local file's field
    // and button, the remote address.
    bool camera, localFile, remote;
};

void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << "row " << c.row << (c.previewOpen ? ", preview open" : "");
}

class WebcamSource : public WebcamPane, public ::testing::WithParamInterface<SourceCase>
{
};

TEST_P(WebcamSource, WritesTheSourceAndEnablesItsWidgets)
{
    const SourceCase& c = GetParam();
    // Starts from a source other than the one to be chosen, 2 for row 0 and 0 for the others, so
    // that each case is a real change.
    d.setObjects({{"WebCamGlobalEnabled", qint64(1)}, {"webCamSource", qint64(c.row == 0 ? 2 : 0)},
                  {"mySavedCamID", QStringLiteral("cam-a")}});
    previewOpen = c.previewOpen;
    MyPrefsController window{recordingHost()};
    window.setupWebCamSelectMenu(kCameras);
    // Moves the pop-up to "cam-b" without the user's signal while "cam-a" stays stored. The
    // difference shows later whether choosing the source saved the camera on display.
    child<QComboBox>(window, "WebCamCameraSelectorMenu")->setCurrentIndex(1);
    calls.clear();
    choose(window, "webCamSource", c.row);
    EXPECT_EQ(text(calls), text(c.calls));
    EXPECT_EQ(d.integerForKey(QStringLiteral("webCamSource")), c.row);
    // The USB camera takes the one the pop-up shows; the others leave it.
    EXPECT_EQ(d.stringForKey(QStringLiteral("mySavedCamID")), c.row == 0 ? "cam-b" : "cam-a");
    EXPECT_EQ(child<QWidget>(window, "WebCamCameraSelectorMenu")->isEnabled(), c.camera);
    EXPECT_EQ(child<QWidget>(window, "webcamLocalFileButton")->isEnabled(), c.localFile);
    EXPECT_EQ(child<QWidget>(window, "webcamLocalFilePath")->isEnabled(), c.localFile);
    EXPECT_EQ(child<QWidget>(window, "sourceRemoteFileURL")->isEnabled(), c.remote);
    // The picture size applies to each of the three sources, so it stays enabled in every case.
    EXPECT_TRUE(child<QWidget>(window, "webCamSizeMenu")->isEnabled());
}

// Row 0 enables the camera settings and shows the preview, row 1 disables them and hides it. Row 2
// runs with the preview closed, so the visibility call must be missing altogether.
INSTANTIATE_TEST_SUITE_P(
    Rows, WebcamSource,
    ::testing::Values(
        SourceCase{0, true, {"enableCameraSettingsButton 1", "reconfigureCapture", "setPreviewVisible 1"}, true, false, false},
        SourceCase{1, true, {"enableCameraSettingsButton 0", "reconfigureCapture", "setPreviewVisible 0"}, false, true, false},
        SourceCase{2, false, {"enableCameraSettingsButton 0", "reconfigureCapture"}, false, false, true}));

TEST_F(WebcamPane, ConnectRunsTheWebcamAndPreviewWritesTheGroupFirst)
{
    MyPrefsController window{recordingHost()};
    child<QPushButton>(window, "connectWebCam")->click();
    // Connecting makes this one call and nothing else; in particular no overlay call, which would
    // be a sign that the group was written too.
    EXPECT_EQ(text(calls), "runVideo");
    calls.clear();
    // A header typed but not yet finished is written before the window shows.
    child<QLineEdit>(window, "overlayHeaderText")->setText(QStringLiteral("Hilltop"));
    child<QPushButton>(window, "webcamPreview")->click();
    // The overlay call comes from writing the group. It must stand before the preview call, whose
    // note already holds the new header.
    EXPECT_EQ(text(calls), "setOverlayAttributes | showLiveVideo Hilltop");
}

TEST_F(WebcamPane, EachImageryControlWritesItsOwnKeysAndActsOnItsChannel)
{
    // A value other than 0, so a click elsewhere that wrote the menu along with its own key would
    // be noticed if it changed the choice.
    d.setObject(qint64(2), "desktopImageMenu");
    MyPrefsController window{recordingHost()};
    // Changes shown but not made by the user's edit are never written along.
    child<QCheckBox>(window, "imageryOn1")->setChecked(true);
    // Set without editingFinished, so this text is on display but does not count as an edit.
    child<QLineEdit>(window, "imageryURL1")->setText(QStringLiteral("http://unwritten.example/"));
    // Read from the settings, not from the field, to have the stored address for the comparison at
    // the end.
    const QString firstAddress = d.stringForKey(QStringLiteral("imageryURL1"));

    child<QCheckBox>(window, "imageryOn3")->click();
    EXPECT_TRUE(d.boolForKey(QStringLiteral("imageryOn3")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("desktopImageMenu")), 2);

    // The new address is stored before its channel is fetched.
    type(window, "imageryURL2", QStringLiteral("http://127.0.0.1:9/radar.png"));
    // The second address field belongs to channel 1, as channels count from 0.
    EXPECT_EQ(text(calls), "fetch 1 http://127.0.0.1:9/radar.png");

    calls.clear();
    choose(window, "desktopImageMenu", 3);
    // Row 0 of the menu stands for no channel, so row 3 is channel 2.
    EXPECT_EQ(text(calls), "desktop 2");
    calls.clear();
    choose(window, "desktopImageMenu", 0);
    // Choosing row 0 is stored, but there is no channel to put on the desktop and the host is not
    // called.
    EXPECT_EQ(text(calls), "");
    EXPECT_EQ(d.integerForKey(QStringLiteral("desktopImageMenu")), 0);

    // After all these edits the two changes made without the user are still unwritten, so each
    // control wrote only what belongs to it.
    EXPECT_FALSE(d.boolForKey(QStringLiteral("imageryOn1")));
    EXPECT_EQ(d.stringForKey(QStringLiteral("imageryURL1")), firstAddress);
}

TEST_F(WebcamPane, ThePreviewFetchesOnlyHttpAndHttps)
{
    PrefsHost none;
    MyPrefsController window{none};
    auto* field = window.findChild<QLineEdit*>("imageryURL1");
    auto* view = window.findChild<QLabel*>("imageryPreviewImage");

    // Only http and https are fetched; anything else shows the no-picture image at once.
    field->setText(QStringLiteral("file:///etc/passwd"));
    // Uses the text in the field as it stands, though its edit was never finished. The picture is
    // checked right after the call, with no event loop in between, so the refusal has to happen
    // within the call itself.
    window.imageryPreview(0);
    EXPECT_FALSE(view->pixmap().isNull());
}

// A loopback picture server: a good picture, a picture past the size limit
// (its length declared), an endless body, and servers that never finish.
TEST_F(WebcamPane, ThePreviewShowsAGoodPictureAndGivesUpOnTooBigOrSilentServers)
{
    QTemporaryDir folder;
    QImage good(32, 24, QImage::Format_RGB32);
    good.fill(Qt::red);
    ASSERT_TRUE(good.save(folder.filePath(QStringLiteral("good.png"))));
    // The same picture with padding after its end, just past the limit.
    QFile big(folder.filePath(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(good.save(&buffer, "PNG"));
    // Fills up to exactly one byte past the limit: the padding is the limit plus 1, less the bytes
    // the PNG already takes.
    bytes.append(QByteArray(MyPrefsController::kPreviewMaxBytes + 1 - bytes.size(), '\0'));
    // The padded file must still decode to the same size. Otherwise the preview could turn it down
    // as a broken picture and the size limit would not be tested.
    ASSERT_TRUE(QImage::fromData(bytes).size() == good.size());
    ASSERT_EQ(big.write(bytes), bytes.size());
    big.close();
    PortPeer server;
    // Without the server the rest would say nothing, so the test stops here with the server's own
    // message.
    ASSERT_TRUE(server.start(QStringLiteral("python3"),
                             {QStringLiteral(SKYLOOM_TEST_PEERS "/picture_server.py"), folder.path()}))
        << server.problem().toStdString();

    PrefsHost none;
    MyPrefsController window{none};
    // Kept far below the ten seconds the helper waits, so that giving up on a silent server is
    // seen before the wait runs out.
    window.setPreviewTimeout(300);
    auto* field = window.findChild<QLineEdit*>("imageryURL2");
    auto* view = window.findChild<QLabel*>("imageryPreviewImage");
    // Runs one preview to its end and returns the picture shown. The label is cleared first, or
    // the picture of the previous call would satisfy the wait at once. Channel 1 goes with the
    // field imageryURL2.
    auto preview = [&](const QString& address) {
        view->clear();
        field->setText(address);
        window.imageryPreview(1);
        EXPECT_TRUE(QTest::qWaitFor([view] { return !view->pixmap().isNull(); }, 10000)) << address.toStdString();
        return view->pixmap().toImage();
    };
    // A scheme that is not fetched gives the no-picture image, kept here as the measure for the
    // failures below.
    const QImage noPicture = preview(QStringLiteral("ftp://127.0.0.1/x.png"));

    const QImage shown = preview(QStringLiteral("http://127.0.0.1:%1/files/good.png").arg(server.port()));
    EXPECT_EQ(shown.size(), good.size());
    // The size alone could match by chance, so one pixel is compared as well; PNG keeps the red
    // exactly.
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));

    // Each of these has to end in the same image as the refused address: too long, without an end,
    // without an answer, or too slow.
    for (const char* path : {"/files/big.png", "/endless", "/silent", "/slow"})
        EXPECT_EQ(preview(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path))),
                  noPicture)
            << path;
}

// The controller's entries, before the webcam is made and once it is.
TEST_F(WebcamPane, TheControllerTakesEveryEditWithoutAWebcamAndMarksItDisabledWhenSwitchedOff)
{
    // Clears the data folder first, so that files left there by another run cannot affect the
    // controller built below.
    QDir(Paths::dataFolder()).removeRecursively();
    d.setObjects({{"WebCamGlobalEnabled", qint64(1)}, {"webCamSource", qint64(1)}});
    SkyloomController controller;
    controller.startUpSteps().launchPrefs();
    MyPrefsController* window = controller.prefsController();
    ASSERT_NE(window, nullptr);
    // The edits that follow are only a test of the case without a webcam as long as none has been
    // made yet.
    ASSERT_EQ(controller.getVideoController(), nullptr);
    auto* onOff = child<QCheckBox>(*window, "WebCamEnabledCB");
    // Clicked twice, off and on again, so both directions run without a webcam and the box ends up
    // on as it began.
    onOff->click();
    onOff->click();
    // The row stored at the start comes last, so that every choice in the loop changes the source.
    for (int row : {0, 2, 1})
        choose(*window, "webCamSource", row);
    choose(*window, "webCamSizeMenu", 2);
    type(*window, "imageryURL3", QStringLiteral("http://127.0.0.1:9/x.png"));

    // Makes the webcam controller that was null up to here.
    controller.launchLiveVideo();
    ASSERT_NE(controller.getVideoController(), nullptr);
    // Sets a status other than the expected one, so that the 1 below can only come from the click.
    controller.setWebCamStatus(2);
    // The box was left on after the two clicks above, so this one switches the webcam off, now
    // with a controller in place.
    onOff->click();
    EXPECT_EQ(controller.getWebCamStatus(), 1);
}

} // namespace
