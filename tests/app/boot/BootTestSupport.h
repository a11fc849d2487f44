#pragma once
// A controller in its own empty home folder, on a fake clock with hand-fired
// timers, with its user log, mails and alerts captured; and test station
// drivers that read their readings from a JSON file.
#include <QDateTime>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QJsonObject>
#include <QTimeZone>

#include <memory>

#include "app/SkyloomController.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "station/StationPlugInManager.h"
#include "station/StationTestSupport.h"
#include "support/QuilletPlugin.h"
#include "support/FreshSettingsTest.h"
#include "app/threads/ThreadsTestSupport.h"

namespace BootTest {

inline const QString kScripted = QStringLiteral("Scripted Station");
inline const QString kScriptedIP = QStringLiteral("Scripted IP Station");

// Seconds since 1970 of a local date and time.
inline double at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch());
}

// A sample with every quantity the cycle waits for present.
inline WeatherSample completeRecord()
{
    WeatherSample r;
    r.temperature_C = 20;
    r.dewpoint_C = 10;
    r.pressure_mB = 1013;
    r.rainRate_mmh = 0;
    r.rainTotal_mm = 5;
    r.windspeed_kmh = 12;
    r.averageWindspeed_kmh = 10;
    r.winddirection_degrees = 225;
    r.averageWinddirection_degrees = 225;
    r.rh = 52;
    r.insideTemperature_C = 21;
    r.insideRh = 40;
    return r;
}

} // namespace BootTest

struct BootFixture : FreshSettingsTest, ControllerFixture
{
    QStringList alerts;         // the titles of the modal alerts shown
    int alertAnswer = 0;        // the button every modal alert answers
    QStringList handedToDesktop;  // documents and addresses the program would open

    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        timers.setWallClock(BootTest::at(2026, 3, 10, 12, 0));
        Keychain::sharedInstance().setBackend(Keychain::makeMemoryBackend());
        // Nothing leaves the machine.
        Defaults::sharedInstance().setBool(false, QStringLiteral("checkUpdatesAllowed"));
        if (!controller)
            makeController();
        installTestHooks();
    }

    // The captured log and mails, alerts answered with alertAnswer, and no
    // desktop program started by a test: documents and addresses the program
    // would open are only recorded (in `opened`).
    struct BootServices : CapturedServices
    {
        BootFixture& b;
        QStringList& opened;
        BootServices(SkyloomController& c, BootFixture& fixture, QStringList& openedItems)
            : CapturedServices(c, fixture), b(fixture), opened(openedItems) {}
        std::optional<int> alert(const QString& title, const QString&, const QStringList&) override
        {
            b.alerts << title;
            return b.alertAnswer;
        }
        bool openDocument(const QString& path) override
        {
            opened << path;
            return true;
        }
        bool openURL(const QString& url) override
        {
            opened << url;
            return true;
        }
    };

    // Alerts answered and documents only recorded, on the present controller.
    void installTestHooks()
    {
        alerts.clear();
        controller->setServices(std::make_unique<BootServices>(*controller, *this, handedToDesktop));
    }

    void TearDown() override
    {
        // Prompts that nobody answered.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->close();
        dropController();
        Keychain::sharedInstance().setBackend(nullptr);
        FreshSettingsTest::TearDown();
    }

    // The next start: a new controller on the same home folder.
    void startAgain()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->close();
        dropController();
        makeController();
        installTestHooks();
    }

    // A new controller on an empty home folder, for the next case of a table.
    void restart()
    {
        TearDown();
        QDir(m_home.path()).removeRecursively();
        SetUp();
    }

    // The test drivers, where the program looks for station drivers.
    void installDrivers()
    {
        ASSERT_TRUE(StationTest::installDrivers(Paths::expand(QStringLiteral("~/Library/SkyloomPlugIns/StationPlugins")),
                                                {QStringLiteral("ScriptedDriver"), QStringLiteral("ScriptedIPDriver")}));
    }

    // A station that answers (or not) with one temperature channel; returns
    // the path that names it.
    QString station(bool answers, const QString& name = QStringLiteral("station.json"))
    {
        QJsonObject fx = StationTest::fixture({1}, {20.0});
        fx["initialiseResult"] = answers ? 0 : -1;
        fx["testResult"] = answers;
        const QString path = m_home.filePath(name);
        StationTest::writeJson(path, fx);
        return path;
    }

    void setStation(const QString& driver, const QString& port, const QString& address = QString())
    {
        Defaults& d = Defaults::sharedInstance();
        d.setObject(driver, QStringLiteral("stationDriverName1"));
        d.setObject(port, QStringLiteral("stationCommsPort1"));
        d.setObject(address, QStringLiteral("stationIPAddress1"));
    }

    // A home past its first start (no first-start questions) that samples
    // every `sampleSeconds`, adaptive sampling off.
    static void pastFirstStart(int sampleSeconds)
    {
        Defaults& d = Defaults::sharedInstance();
        d.setInteger(9, QStringLiteral("docsVersion"));
        d.setBool(true, QStringLiteral("locationSet"));
        d.setBool(false, QStringLiteral("AdaptiveSampleTimeCB"));
        d.setInteger(sampleSeconds, QStringLiteral("SampleTime"));
    }

    // The program started with the WeatherLink Live driver (installed here)
    // polling the device at `address`, once the host holds the station's
    // first reading.
    void startOnWeatherLink(const QString& address)
    {
        ASSERT_TRUE(installQuillet(Paths::expand(QStringLiteral("~/Library/SkyloomPlugIns/StationPlugins"))));
        setStation(QStringLiteral("Davis WeatherLinkLive"), QString(), address);
        ASSERT_TRUE(controller->start({}));
        ASSERT_TRUE(controller->get_have_hw_wx());
        StationPlugInManager* host = controller->getStationPlugInManager();
        ASSERT_TRUE(host);
        ASSERT_TRUE(StationTest::waitFor([host] { return host->immediateSample().time > 0; }));
    }

    // The notice (a message box the start-up does not wait for) with that
    // heading, while it is shown.
    static QMessageBox* shownNotice(const QString& heading)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == heading)
                return box;
        return nullptr;
    }

    QString setting(const char* key) const
    {
        return Defaults::sharedInstance().stringForKey(QString::fromLatin1(key));
    }
};
