/*
 * Gives tests a base fixture that replaces the process-wide timer factory, clock and log sink with
 * fakes, and points the page and template settings into a temporary directory. Log texts collect
 * in a list that tests can search. The fakes go in after the base set-up and come out before the
 * base tear-down, because the clock and the sink point into the fixture and must not outlast it.
 */
#pragma once
// Shared by the publishing tests: timers fired by hand, the user log caught,
// a fixed clock and a fresh settings store.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/UserLog.h"
#include "support/FreshSettingsTest.h"

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class ManualTimer : public TimeBaseTimer
{
public:
    // Nothing counts down here: the arguments are recorded and the timer is marked active. stop()
    // clears just that mark, so interval() keeps the last value.
    void start(double seconds, bool repeats, std::function<void()> fire) override
    {
        m_interval = seconds;
        m_repeats = repeats;
        m_fire = std::move(fire);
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
    std::function<void()> m_fire;
};

class PublishingTest : public FreshSettingsTest
{
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Timers::setFactory([] { return std::make_unique<ManualTimer>(); });
        Clock::setCurrent(&clock);
        UserLog::setSink([this](const QString& text, bool) { log.append(text); });
        ASSERT_TRUE(work.isValid());
        output = work.path() + QStringLiteral("/out");
        templates = work.path() + QStringLiteral("/templates");
        QDir().mkpath(templates);
        set("CustomWebPageSavePath1", output);
        set("CustomWebPageHTMLPath", templates);
    }
    void TearDown() override
    {
        UserLog::setSink({});
        Clock::setCurrent(nullptr);
        Timers::setFactory({});
        FreshSettingsTest::TearDown();
    }

    static void set(const char* key, const QVariant& value)
    {
        Defaults::sharedInstance().setObject(value, QString::fromLatin1(key));
    }
    // A failed open ends this helper, not the calling test, which carries on with the failure
    // recorded.
    static void write(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Counts lines, not occurrences: a line holding the part twice adds one.
    int logged(const QString& part) const
    {
        int n = 0;
        for (const QString& line : log)
            n += line.contains(part) ? 1 : 0;
        return n;
    }

    // 2024-06-16 21:32:35 in London (summer time).
    static constexpr double kJune16 = 1718569955.0;
    FakeClock clock{kJune16};
    QStringList log;
    QTemporaryDir work;
    QString output, templates;
};
