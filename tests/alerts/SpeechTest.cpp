// The spoken weather: SpeechManager's sentences reach the fake
// speech-dispatcher through SpeechOutput and Qt's speechd engine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QDateTime>
#include <QHash>
#include <QPlainTextEdit>
#include <QTimeZone>

#include <memory>

#include "alerts/SpeechManager.h"
#include "app/LogManager.h"
#include "app/SkyloomController.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/SpeechOutput.h"
#include "support/FakeSpeechDaemon.h"
#include "support/FreshSettingsTest.h"

namespace {

// One quantity at three moments. The minute-old value decides whether anything changed since the
// last sample, the hour-old one whether it is rising or falling. A quantity missing from the hash
// reads as three zeros, not as unknown.
struct Values
{
    double current, minuteAgo, hourAgo;
};

class SpeechTest : public FreshSettingsTest
{
protected:
    // The test's values, fixed spoken units, and the sentences recorded.
    class Host final : public SpeechHost
    {
    public:
        explicit Host(SpeechTest& test) : t(test) {}
        std::optional<double> current(Quantity q) override
        {
            // NaN is the test's way to say that the station gave no value; it is turned into an
            // empty optional here, so the manager never sees the NaN itself.
            const double v = t.values.value(q).current;
            return std::isnan(v) ? std::nullopt : std::optional<double>(v);
        }
        std::optional<double> oneMinuteAgo(Quantity q) override { return t.values.value(q).minuteAgo; }
        std::optional<double> hourChange(Quantity q) override
        {
            const Values v = t.values.value(q);
            // NaN on either side carries through the subtraction, so one check covers both a
            // missing current value and a missing older one. For 3.5 now and 2.0 an hour ago the
            // change is 1.5.
            const double change = v.current - v.hourAgo;
            return std::isnan(change) ? std::nullopt : std::optional<double>(change);
        }
        QString conditionsText() override { return QStringLiteral("Light Rain"); }
        QString unitsSpeech(int s) override
        {
            return s == 1 || s == 2 ? QStringLiteral("degrees centigrade")
                   : s == 5         ? QStringLiteral("kilometres per hour")
                                    : QStringLiteral("millibars");
        }
        void speechSettingsChanged() override { ++t.probes; }
        // Each sentence is recorded, but passed on only once useDaemon() has made an output. Tests
        // that skip it run without a speech engine and read spoken directly.
        void say(const QString& text) override
        {
            t.spoken << text;
            if (t.output)
                t.output->say(text);
        }

    private:
        SpeechTest& t;
    };

    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        Clock::setCurrent(&clock);
        // 15:05:30 is built in the system's own zone, so the spoken time is 3:05 PM wherever the
        // test runs.
        clock.set(QDateTime(QDate(2027, 1, 12), QTime(15, 5, 30), QTimeZone::systemTimeZone()).toSecsSinceEpoch());
        Defaults::sharedInstance().setObject(QStringLiteral("Fen End"), QStringLiteral("Location1"));
        // All three moments are equal, so each quantity starts out steady and a test changes only
        // what it is about.
        values = {{SpeechManager::Temperature, {3.5, 3.5, 3.5}},
                  {SpeechManager::Dewpoint, {1.0, 1.0, 1.0}},
                  {SpeechManager::Windspeed, {0.0, 0.0, 0.0}},
                  {SpeechManager::Pressure, {1012.0, 1012.0, 1012.0}}};
        SpeechManager::register_controller(std::make_shared<Host>(*this));
    }
    void TearDown() override
    {
        // The host refers to this test and its output, so it is taken away from the manager before
        // either goes. The base class is torn down last, in reverse order of SetUp().
        SpeechManager::register_controller(nullptr);
        output.reset();
        Clock::setCurrent(nullptr);
        FreshSettingsTest::TearDown();
    }
    // Writes all five settings on each call, so a second call within a test leaves nothing over
    // from the first. Arguments left out switch their setting off.
    void settings(bool speech, bool deltas, bool time, bool ifChanged = false, bool onTheHour = false)
    {
        Defaults& d = Defaults::sharedInstance();
        d.setBool(speech, QStringLiteral("Speech"));
        d.setBool(deltas, QStringLiteral("SpeechDeltas"));
        d.setBool(time, QStringLiteral("SpeechTime"));
        d.setBool(ifChanged, QStringLiteral("SpeechIfChanged"));
        d.setBool(onTheHour, QStringLiteral("SpeechOnTheHour"));
    }
    // Speaks through the fake daemon from now on.
    void useDaemon()
    {
        // The daemon has to be running before the output is made, since the speechd engine
        // connects to it.
        daemon = std::make_unique<FakeSpeechDaemon>(0.02);
        ASSERT_TRUE(daemon->ok());
        output = std::make_unique<SpeechOutput>(QStringList{QStringLiteral("speechd")});
    }
    // What the daemon received after one sample, ended by a marker text.
    QStringList afterASample()
    {
        // The marker makes silence testable without a timeout: speech is queued in order, so once
        // the marker arrives, everything said before it has arrived too. With three earlier texts
        // and one new sentence it waits for 3 + 1 + 1 = 5 and looks at the last two. The marker
        // goes straight to the output and is therefore not counted in spoken.
        const qsizetype before = daemon->texts().size();
        const qsizetype said = spoken.size();
        SpeechManager::sharedInstance().speak_weather(0);
        output->say(QStringLiteral("marker"));
        QStringList texts = daemon->waitFor(int(before + spoken.size() - said + 1)).mid(before);
        texts.removeAll(QStringLiteral("marker"));
        return texts;
    }

    FakeClock clock;
    QHash<int, Values> values;
    QStringList spoken;
    int probes = 0;
    std::unique_ptr<FakeSpeechDaemon> daemon;
    // Declared after the daemon so that it is destroyed first, while the daemon it talks to still
    // exists.
    std::unique_ptr<SpeechOutput> output;
};

} // namespace

TEST_F(SpeechTest, AllSettingsOffSayNothing)
{
    useDaemon();
    settings(false, false, false);
    // The temperature has changed within the minute and the hour, so the silence can come only
    // from the settings.
    values[SpeechManager::Temperature] = {4.0, 3.5, 3.0};
    EXPECT_EQ(afterASample(), QStringList());
}

TEST_F(SpeechTest, OnlyTheTimeSaysHourAndMinutes)
{
    useDaemon();
    settings(false, false, true);
    QStringList texts = afterASample();
    ASSERT_EQ(texts.size(), 1);
    texts[0].replace(QChar(0x202F), QLatin1Char(' '));   // ICU's narrow space before the day period
    EXPECT_EQ(texts[0], QStringLiteral("3:05 PM"));
}

TEST_F(SpeechTest, ChangesThatCancelOutCountAsNoChange)
{
    useDaemon();
    settings(true, false, false, true);
    values[SpeechManager::Temperature] = {4.0, 3.5, 3.5};
    values[SpeechManager::Dewpoint] = {0.5, 1.0, 1.0};
    EXPECT_EQ(afterASample(), QStringList());
    values[SpeechManager::Dewpoint] = {1.0, 1.0, 1.0};
    EXPECT_EQ(afterASample().size(), 1);
}

TEST_F(SpeechTest, WindFallingToCalmIsSteadyInTheWeatherButFallingInTheChanges)
{
    useDaemon();
    // The wind fell by 3.0 within the hour but is 0.0 now. The weather sentence calls a calm wind
    // steady whatever came before, while the sentence on changes goes by the difference alone.
    values[SpeechManager::Windspeed] = {0.0, 0.0, 3.0};
    values[SpeechManager::Temperature] = {3.5, 3.5, 2.0};
    settings(true, true, false);
    const QStringList weather = afterASample();
    ASSERT_EQ(weather.size(), 1);
    EXPECT_EQ(weather[0], QStringLiteral("  Weather at Fen End. Light Rain. The temperature is 3.5 degrees centigrade and "
                                         "rising. The dew point is 1.0 degrees centigrade and steady. The wind speed "
                                         "is 0.0 kilometres per hour and steady. The pressure is 1012.0 millibars "
                                         "and steady."));
    // With the weather itself off, the changes get a sentence of their own. The time in front of
    // it has a space instead of the colon that it has when spoken alone.
    settings(false, true, true);
    const QStringList changes = afterASample();
    ASSERT_EQ(changes.size(), 1);
    QString text = changes[0];
    text.replace(QChar(0x202F), QLatin1Char(' '));
    EXPECT_EQ(text, QStringLiteral("3 05 PM Changes at Fen End over the last hour: the temperature is rising, the "
                                   "dew point is steady, the wind speed is falling and the pressure is steady."));
}

TEST_F(SpeechTest, OnTheHourSpeaksOnlyTheFirstSampleOfEachHour)
{
    settings(false, false, true);
    SpeechManager& s = SpeechManager::sharedInstance();
    s.speak_weather(0);   // remembers this hour
    settings(false, false, true, false, true);
    s.speak_weather(0);
    EXPECT_EQ(spoken.size(), 1);
    // The clock moves to 16:05:30, so what counts is a new hour and not the minute 0. The first
    // call speaks and the second finds the hour already remembered, which makes two sentences in
    // all.
    clock.advance(3600);
    s.speak_weather(0);
    s.speak_weather(0);
    EXPECT_EQ(spoken.size(), 2);
}

// A value the station did not give is never spoken as a number: without it
// no weather sentence is made, and the time alone is said when asked for.
TEST_F(SpeechTest, WithoutACurrentValueOnlyTheTimeIsSaid)
{
    values[SpeechManager::Pressure] = {std::numeric_limits<double>::quiet_NaN(), 1012.0, 1012.0};
    settings(true, true, false);
    SpeechManager::sharedInstance().speak_weather(0);
    // One missing quantity holds back the whole sentence, not just its own part, and the changes
    // are not spoken in its place.
    EXPECT_EQ(spoken, QStringList());
    settings(true, false, true);
    SpeechManager::sharedInstance().speak_weather(0);
    ASSERT_EQ(spoken.size(), 1);
    EXPECT_FALSE(spoken[0].contains(QStringLiteral("pressure"))) << spoken[0].toStdString();
}

TEST_F(SpeechTest, SettingsSummary)
{
    struct Case
    {
        bool w, c, t, h;
        const char* sentence;
    };
    // The order is weather, changes, time, on the hour. The words about the hour are put in front
    // of an otherwise unchanged sentence, hence the capital in "hour The", and they are left out
    // when speech is off.
    for (const Case k : {
             Case{false, false, false, true, "Speech is off."},
             Case{true, false, false, true, "On the first sample past the hour The current weather will be spoken."},
             Case{false, false, true, false, "Just the current time will be spoken."},
             Case{false, true, true, false, "The current time and changes will be spoken."},
             Case{true, false, true, false, "The current weather and time will be spoken."},
             Case{true, true, true, false, "The current weather and changes will be spoken along with the time."},
         })
        EXPECT_EQ(SpeechManager::prefsSummary(k.w, k.c, k.t, k.h), QString::fromLatin1(k.sentence));

    settings(true, false, false, false, false);
    SpeechManager& s = SpeechManager::sharedInstance();
    Defaults::sharedInstance().setBool(true, QStringLiteral("SpeechIfChanged"));
    s.speak_speech_prefs_changes(true, false, false, false);   // only SpeechIfChanged changed
    EXPECT_TRUE(spoken.isEmpty());
    // The summary follows the arguments and not the stored settings: SpeechOnTheHour is still
    // stored as false, yet the sentence speaks of the hour. What differs from the stored values is
    // what triggers it, so storing first would leave nothing to announce.
    s.speak_speech_prefs_changes(true, false, false, true);
    EXPECT_EQ(spoken, QStringList{QStringLiteral("On the first sample past the hour The current weather will be spoken.")});
    EXPECT_EQ(probes, 2) << "every change of the speech settings lets a silent engine be tried again";
}

// The controller's wiring: the spoken weather and a spoken log entry share
// one queue, so the entry waits for the weather instead of cutting it off.
TEST(ControllerSpeech, ASpokenLogEntryWaitsForTheWeather)
{
    // Made before the controller and outlives it, so the controller's speech has a daemon to talk
    // to from start to finish.
    FakeSpeechDaemon daemon(0.3);
    ASSERT_TRUE(daemon.ok()) << daemon.problem().toStdString();
    // There is no fixture here to reset the settings, so both are switched off again by hand at
    // the end.
    Defaults& d = Defaults::sharedInstance();
    d.setBool(true, QStringLiteral("SpeechTime"));
    d.setBool(true, QStringLiteral("OPSpeechCB"));
    {
        SkyloomController controller;
        QPlainTextEdit view;
        LogManager& log = LogManager::sharedInstance();
        log.init(&view, nullptr, nullptr, nullptr);
        LogManager::ControllerHooks hooks;
        hooks.canSkyloomSpeakNow = [] { return true; };
        log.setMyController(hooks);

        // The two requests follow each other without a pause. Two complete texts in this order
        // show that the entry was queued behind the weather.
        controller.minuteWork().speak_weather(0);
        log.do_log_entry(QStringLiteral("Gale warning"));
        const QStringList texts = daemon.waitFor(2);
        ASSERT_EQ(texts.size(), 2);
        EXPECT_TRUE(texts[0].contains(QLatin1Char(':'))) << texts[0].toStdString();
        EXPECT_EQ(texts[1], QStringLiteral("Gale warning"));

        // The log manager is a singleton that outlives this block, so it has to let go of the
        // hooks and the view before they are destroyed.
        log.setMyController({});
        log.init(nullptr, nullptr, nullptr, nullptr);
    }
    LogManager::sharedInstance().setSpeaker(nullptr);
    SpeechManager::register_controller(nullptr);
    d.setBool(false, QStringLiteral("SpeechTime"));
    d.setBool(false, QStringLiteral("OPSpeechCB"));
}
