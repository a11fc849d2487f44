#pragma once
// Speaking a text without waiting, over Qt TextToSpeech: the
// speech-dispatcher engine first, then flite. The engine lives on a thread
// of its own, so neither connecting to speech-dispatcher nor a slow engine
// ever holds up the caller: say() only hands the text over.
//
// Qt's say() cuts off whatever is being spoken; here a text that arrives
// while another is spoken waits in a queue of at most kMaxQueued texts (the
// oldest waiting one is dropped when it is full), so a spoken log entry
// never cuts off the weather.
//
// When no engine can speak (none connects, or the one chosen fails) one line
// goes to the user log and every later say() is dropped at once, until
// probeAgain() (a speech setting changed) lets the next say() try again.
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;
class SpeechEngineHost;

class SpeechOutput : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxQueued = 4;
    // A text whose speaking never starts or never ends frees the engine after
    // this long.
    static constexpr int kStuckMs = 60000;

    // `engines`: the Qt TextToSpeech engines to try, in order.
    explicit SpeechOutput(QStringList engines = {QStringLiteral("speechd"), QStringLiteral("flite")},
                          QObject* parent = nullptr);
    ~SpeechOutput() override;

    // Any thread; never waits.
    void say(const QString& text);
    // When no engine could speak: the next say() probes the engines again.
    void probeAgain();
    // False once no engine could speak (until probeAgain()).
    bool available() const { return !m_unavailable->load(); }

Q_SIGNALS:
    // The engine chosen by a probe ("" when none), on the speech thread.
    void engineChosen(const QString& engine);
    // A text was handed to the engine, on the speech thread.
    void started(const QString& text);

private:
    std::shared_ptr<std::atomic<bool>> m_unavailable;
    QThread* m_thread = nullptr;
    SpeechEngineHost* m_host = nullptr;
};
