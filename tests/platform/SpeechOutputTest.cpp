// Speaking through Qt's speech-dispatcher engine to the fake daemon on
// loopback: the exact text arrives, texts queue instead of cutting each
// other off, and without an engine there is one log line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <mutex>

#include "platform/SpeechOutput.h"
#include "platform/UserLog.h"
#include "support/FakeSpeechDaemon.h"

namespace {

class LogLines
{
public:
    LogLines()
    {
        UserLog::setSink([this](const QString& text, bool noSpeech) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lines << text;
            m_noSpeech = m_noSpeech && noSpeech;
        });
    }
    ~LogLines() { UserLog::setSink({}); }
    QStringList lines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    bool allNoSpeech()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_noSpeech;
    }

private:
    std::mutex m_lock;
    QStringList m_lines;
    bool m_noSpeech = true;
};

// The engines `speech` chose, as the test's thread receives them: the speech
// thread emits engineChosen, so the recording is queued to this thread.
class ChosenEngines : public QObject
{
public:
    explicit ChosenEngines(SpeechOutput& speech)
    {
        connect(&speech, &SpeechOutput::engineChosen, this, [this](const QString& name) { names << name; });
    }
    // True once `count` choices have arrived, false after `ms` without them.
    bool waitFor(qsizetype count, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (names.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return names.size() >= count;
    }
    QStringList names;
};

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(SpeechOutput, TheDaemonReceivesTheExactText)
{
    FakeSpeechDaemon daemon(0.05);
    ASSERT_TRUE(daemon.ok()) << daemon.problem().toStdString();
    SpeechOutput speech({QStringLiteral("speechd")});
    ChosenEngines chosen(speech);
    const QString text = QStringLiteral("12:05 PM. Weather at Fen End: light rain, 3.5 degrees.\n.dot line");
    speech.say(text);
    EXPECT_EQ(daemon.waitFor(1), QStringList{text});
    ASSERT_TRUE(chosen.waitFor(1));
    EXPECT_EQ(chosen.names, QStringList{QStringLiteral("speechd")});
}

TEST(SpeechOutput, TextsWaitForTheOneSpokenInsteadOfCuttingItOff)
{
    FakeSpeechDaemon daemon(0.3);
    ASSERT_TRUE(daemon.ok()) << daemon.problem().toStdString();
    SpeechOutput speech({QStringLiteral("speechd")});
    speech.say(QStringLiteral("weather"));
    speech.say(QStringLiteral("log entry one"));
    speech.say(QStringLiteral("log entry two"));
    EXPECT_EQ(daemon.waitFor(3),
              (QStringList{QStringLiteral("weather"), QStringLiteral("log entry one"), QStringLiteral("log entry two")}));
    spin(400);
    EXPECT_EQ(daemon.texts().size(), 3) << "nothing was cut off";
}

TEST(SpeechOutput, AFullQueueDropsTheOldestWaitingText)
{
    FakeSpeechDaemon daemon(0.5);
    ASSERT_TRUE(daemon.ok()) << daemon.problem().toStdString();
    SpeechOutput speech({QStringLiteral("speechd")});
    speech.say(QStringLiteral("first"));
    ASSERT_EQ(daemon.waitFor(1).size(), 1);   // being spoken
    for (const char* t : {"a", "b", "c", "d", "e", "f"})
        speech.say(QString::fromLatin1(t));
    EXPECT_EQ(daemon.waitFor(5, 15000),
              (QStringList{QStringLiteral("first"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
                           QStringLiteral("f")}));
}

// A daemon that refuses a text makes its engine fail inside say(): the
// engine is let go without being deleted under its own signal, the next
// engine in the list (a second speech-dispatcher connection) says the
// refused text, then the rest in order.
TEST(SpeechOutput, AnEngineThatRefusesATextHandsItToTheNext)
{
    FakeSpeechDaemon daemon(0.05, 2);
    ASSERT_TRUE(daemon.ok()) << daemon.problem().toStdString();
    SpeechOutput speech({QStringLiteral("speechd"), QStringLiteral("speechd")});
    ChosenEngines chosen(speech);
    for (const char* t : {"one", "two", "three"})
        speech.say(QString::fromLatin1(t));
    EXPECT_EQ(daemon.waitFor(3), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    ASSERT_TRUE(chosen.waitFor(2));
    EXPECT_EQ(chosen.names, (QStringList{QStringLiteral("speechd"), QStringLiteral("speechd")}));
    EXPECT_TRUE(speech.available());
}

TEST(SpeechOutput, WithNoEngineOneLogLineUntilProbedAgain)
{
    LogLines log;
    qputenv("SPEECHD_ADDRESS", "inet_socket:127.0.0.1:1");
    qputenv("SPEECHD_CMD", "/bin/false");
    {
        SpeechOutput speech({QStringLiteral("speechd"), QStringLiteral("no-such-engine")});
        ChosenEngines chosen(speech);
        speech.say(QStringLiteral("one"));
        ASSERT_TRUE(chosen.waitFor(1));
        EXPECT_EQ(chosen.names, QStringList{QString()});
        EXPECT_FALSE(speech.available());
        for (int i = 0; i < 5; ++i)
            speech.say(QStringLiteral("sample"));
        spin(200);
        EXPECT_EQ(chosen.names.size(), 1) << "no engine is tried again per sample";
        EXPECT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.allNoSpeech());

        speech.probeAgain();
        speech.say(QStringLiteral("after a settings change"));
        ASSERT_TRUE(chosen.waitFor(2));
        EXPECT_EQ(log.lines().size(), 2);
    }
    qunsetenv("SPEECHD_ADDRESS");
    qunsetenv("SPEECHD_CMD");
}
