/*
 * Supplies the fixture for webcam controller tests, with the camera, timers and clock under the
 * test's control. The controller gets its camera from Host, which also leaves a plain pointer to
 * it in the fixture. push() then advances the clock and hands a frame to the controller's handler
 * on the calling thread. A camera must have been opened before push(), which uses that pointer
 * unchecked.
 */
#pragma once
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "platform/Timers.h"
#include "platform/UserLog.h"
#include "support/FreshSettingsTest.h"
#include "webcam/CameraSource.h"
#include "webcam/SkyloomVideoController.h"

// A camera that delivers the frames a test pushes, on the test's thread.
class FakeCameraSource : public CameraSource
{
public:
    void setFrameHandler(FrameHandler handler) override { m_handler = std::move(handler); }
    // Counts every call, even on a camera already active, so a test can tell a restart from one
    // long run.
    void start() override { active = true; ++starts; }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    // The handler has returned by the time this does; without a handler the frame is dropped.
    void push(const QImage& frame)
    {
        if (m_handler)
            m_handler(frame);
    }

    bool active = false;
    int starts = 0;

private:
    FrameHandler m_handler;
};

// Timers that never fire: the tests run the save and preview ticks by hand.
class IdleTimer : public TimeBaseTimer
{
public:
    // The callback is discarded, so no tick can come; interval, repetition and active state are
    // kept for tests to read.
    void start(double seconds, bool repeats, std::function<void()>) override
    {
        m_interval = seconds;
        m_repeats = repeats;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    double interval() const override { return m_interval; }
    bool repeats() const override { return m_repeats; }

private:
    double m_interval = 0;
    bool m_repeats = false;
    bool m_active = false;
};

// A webcam controller on a fake camera and a monotonic clock the test moves,
// writing into a web work folder of its own.
class WebcamTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // Set before any controller exists, so the timers it creates through the factory are idle
        // ones.
        Timers::setFactory([] { return std::make_unique<IdleTimer>(); });
        UserLog::setSink([this](const QString& text, bool) { log << text; });
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(work.isValid());
        set("webPath", work.path());
        set("WebCamGlobalEnabled", "1");
        set("webCamSource", 0);
        set("mySavedCamID", "fake-camera");
        set("WebCamOverlayWeather", "1");
        set("WebCamOverlayTime", "1");
        set("overlayHeaderText", "Skyloom test");
    }
    void TearDown() override
    {
        // The controller goes first because its Host refers to this fixture, and its destruction
        // may still log or touch timers. The sink captures this fixture too, so it must be cleared
        // before the fixture is gone.
        controller.reset();
        UserLog::setSink({});
        Timers::setFactory({});
        FreshSettingsTest::TearDown();
    }

    static void set(const char* key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, QString::fromLatin1(key));
    }

    // The test's status, window, sizes, date and camera, with its clock.
    class Host : public WebcamHost
    {
    public:
        // Values are read from the fixture at each call, so a test can change status, visibility
        // or time while the controller runs.
        explicit Host(WebcamTest& test) : t(test) {}
        int getWebCamStatus() override { return t.status; }
        void setWebCamStatus(int s) override { t.status = s; }
        bool getWebCamVisible() override { return t.visible; }
        bool areWeBooted() override { return true; }
        std::array<bool, 4> needWebCamSizes() override { return t.sizes; }
        QString currentDateString() override { return QStringLiteral("16 Jun 2024 14:00"); }
        WebcamNight::SunTimes sunTimes() override { return t.sun; }
        std::unique_ptr<CameraSource> openCamera(const QString& id) override
        {
            // Recorded before the presence check, so failed attempts to open a camera are listed
            // too.
            t.openedIds << id;
            if (!t.cameraPresent)
                return nullptr;
            auto source = std::make_unique<FakeCameraSource>();
            // Ownership leaves with the return value; the plain pointer is good only as long as
            // the receiver keeps the source.
            t.camera = source.get();
            return source;
        }
        double monotonic() override { return t.now; }

    private:
        WebcamTest& t;
    };

    // SetUp doesn't call this, so a test can first change settings, sizes or cameraPresent.
    void makeController()
    {
        controller = std::make_unique<SkyloomVideoController>(std::make_unique<Host>(*this));
        controller->run(false);
    }

    static QImage solid(QColor colour, int w = 640, int h = 480)
    {
        QImage frame(w, h, QImage::Format_RGB32);
        frame.fill(colour);
        return frame;
    }

    // One frame `seconds` after the previous one.
    void push(const QImage& frame, double seconds = 0.1)
    {
        // The clock moves before the frame arrives, so the handler sees the new time: the first
        // default push comes at 100.1.
        now += seconds;
        camera->push(frame);
    }

    QString webFile(const QString& name) const { return work.path() + QStringLiteral("/SLWeb/") + name; }
    // A missing or unreadable file gives a null QImage, so isNull() tells whether a picture was
    // written.
    QImage readWebFile(const QString& name) const { return QImage(webFile(name)); }

    QTemporaryDir work;
    std::unique_ptr<SkyloomVideoController> controller;
    FakeCameraSource* camera = nullptr;
    bool cameraPresent = true;
    QStringList openedIds;
    int status = 0;
    bool visible = false;
    // All false at first: no web size is asked for until a test sets one.
    std::array<bool, 4> sizes{};
    WebcamNight::SunTimes sun;
    double now = 100.0;
    QStringList log;
};
