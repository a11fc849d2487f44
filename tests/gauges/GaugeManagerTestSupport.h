/*
 * Lets tests run real custom gauge managers without opening a window. The fixture is each
 * manager's host: it answers from plain fields that a test sets beforehand and records log texts
 * and alert titles. Unless a test passes its own factory, makeManager supplies one whose windows
 * count calls and report their kills to the fixture. The file helpers write or read the gauge list
 * directly, without going through a manager. Managers refer to the fixture, so they are destroyed
 * before the clock is withdrawn.
 */
#pragma once
#include "gauges/CustomGaugeDefinition.h"
#include "gauges/CustomGaugeManager.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/PropertyList.h"
#include "support/FreshSettingsTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

// A gauge window stand-in: what the manager asked of it.
class FakeManagedWindow : public CustomGaugeManagedWindow
{
public:
    explicit FakeManagedWindow(const QVariantMap& d)
        : m_id(d.value(CustomGaugeDefinition::kUniqueId).toLongLong()),
          m_name(d.value(CustomGaugeDefinition::kName).toString()),
          m_tag(d.value(CustomGaugeDefinition::kWebTag).toString())
    {
    }
    qint64 unique_id() const override { return m_id; }
    QString name() const override { return m_name; }
    QString webTagString() const override { return m_tag; }
    void showInFront() override { ++fronted; }
    void doForcedUpdate() override { ++updates; }
    // No image is made: a window tagged rain answers the bytes "picture of rain", so a test can
    // tell whose picture it received.
    QByteArray getWebPNG() const override { return "picture of " + m_tag.toUtf8(); }
    // Only notes the call; the object stays alive until its owner deletes it. killLog is null for
    // a window built outside the factory.
    void kill() override
    {
        killed = true;
        if (killLog)
            killLog->push_back(m_id);
    }

    qint64 m_id;
    QString m_name, m_tag;
    int fronted = 0, updates = 0;
    bool killed = false;
    std::vector<qint64>* killLog = nullptr;
};

// A fresh home and settings, a fixed clock, and managers on fake windows;
// the fixture is their host and notes what they asked.
class GaugeManagerTest : public FreshSettingsTest, public CustomGaugeManagerHost
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Defaults::sharedInstance().registerDefaults({{QStringLiteral("OverrideMaxCustomGauges"), QStringLiteral("NO")},
                                                     {QStringLiteral("floaterLocation"), QStringLiteral("0")},
                                                     {QStringLiteral("Location1"), QStringLiteral("My Station")}});
        Clock::setCurrent(&clock);
    }
    void TearDown() override
    {
        // Managers go first, while the clock and the settings they may use are still in place.
        managers.clear();
        // The clock is a member of the fixture, so the pointer to it must not outlive the test.
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }

    // CustomGaugeManagerHost
    bool haveStation() override { return station; }
    void logEntry(const QString& text) override { log.append(text); }
    int alert(const QString& title, const QString&, const QStringList&) override
    {
        alerts.append(title);
        return alertAnswer;
    }
    void drainRunLoop() override
    {
        if (duringLoad)
            duringLoad();
    }

    // Makes fake windows and notes them in the fixture.
    class FakeWindowFactory final : public CustomGaugeWindowFactory
    {
    public:
        explicit FakeWindowFactory(GaugeManagerTest& test) : t(test) {}
        std::unique_ptr<CustomGaugeManagedWindow> makeWindow(CustomGaugeManager&, const QVariantMap& d, bool) override
        {
            auto w = std::make_unique<FakeManagedWindow>(d);
            w->killLog = &t.killedIds;
            // The plain pointer is taken before ownership passes to the caller. Entries are not
            // removed here, so one must not be used after its window is gone.
            t.fakes.push_back(w.get());
            return w;
        }

    private:
        GaugeManagerTest& t;
    };

    // The reference stays valid when more managers are added, because the vector moves only the
    // owning pointers.
    CustomGaugeManager& makeManager(std::unique_ptr<CustomGaugeWindowFactory> factory = {})
    {
        if (!factory)
            factory = std::make_unique<FakeWindowFactory>(*this);
        managers.push_back(std::make_unique<CustomGaugeManager>(*this, std::move(factory)));
        return *managers.back();
    }

    // Runs the menu's create command through the event loop.
    static void create(CustomGaugeManager& m)
    {
        m.createCustomGauge();
        QCoreApplication::processEvents();
    }

    static QVariantList fileList()
    {
        return PropertyList::readFile(CustomGaugeManager::filePath()).toList();
    }
    static QStringList fileValues(const QString& key)
    {
        QStringList out;
        // A gauge without the key adds an empty text, so positions still match the file's order.
        for (const QVariant& d : fileList())
            out.append(d.toMap().value(key).toString());
        return out;
    }
    static void writeFile(const QVariantList& list)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on unless it checks for
        // the failure.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(CustomGaugeManager::filePath()).path()));
        ASSERT_TRUE(PropertyList::writeFile(CustomGaugeManager::filePath(), list));
    }
    static QVariantMap gauge(qint64 id, const QString& name, const QString& tag)
    {
        return {{CustomGaugeDefinition::kUniqueId, id},
                {CustomGaugeDefinition::kName, name},
                {CustomGaugeDefinition::kWebTag, tag},
                {CustomGaugeDefinition::kWindowOpen, true}};
    }

    FakeClock clock{1'700'000'000.5};
    bool station = true;
    QStringList log;
    QStringList alerts;
    int alertAnswer = 1;  // OK
    std::function<void()> duringLoad;
    std::vector<FakeManagedWindow*> fakes;  // live while their gauge exists
    std::vector<qint64> killedIds;
    std::vector<std::unique_ptr<CustomGaugeManager>> managers;
};
