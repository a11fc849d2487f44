#include "platform/SpeechOutput.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTextToSpeech>
#include <QThread>
#include <QTimer>

#include <deque>

#include "platform/DateFormat.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"
#include "platform/UserLog.h"

// Owns the engine; lives on the speech thread.
class SpeechEngineHost : public QObject
{
public:
    SpeechEngineHost(QStringList engines, std::shared_ptr<std::atomic<bool>> unavailable, SpeechOutput* owner)
        : m_engines(std::move(engines)), m_unavailable(std::move(unavailable)), m_owner(owner)
    {
    }

    void say(const QString& text)
    {
        if (m_unavailable->load())
            return;
        if (!m_tts && !m_switching && !probe(0))
            return;
        m_queue.push_back(text);
        while (int(m_queue.size()) > SpeechOutput::kMaxQueued)
            m_queue.pop_front();
        next();
    }

    void reset()
    {
        m_queue.clear();
        dropEngine();
        m_switching = false;
        m_unavailable->store(false);
    }

private:
    // Makes the first engine from position `from` on that is not in error.
    bool probe(int from)
    {
        for (int i = from; i < m_engines.size(); ++i) {
            auto tts = std::make_unique<QTextToSpeech>(m_engines[i]);
            if (!usable(*tts))
                continue;
            m_tts = std::move(tts);
            m_index = i;
            connect(m_tts.get(), &QTextToSpeech::stateChanged, this,
                    [this](QTextToSpeech::State state) { stateChanged(state); });
            SL_DIAG(QStringLiteral("Speech: speaking through the %1 engine").arg(m_engines[i]));
            Q_EMIT m_owner->engineChosen(m_engines[i]);
            return true;
        }
        m_queue.clear();
        m_unavailable->store(true);
        const QString line = Strings::get(
            QStringLiteral("Speech: no speech engine works (speech-dispatcher or flite); nothing is spoken until "
                           "the speech settings change."));
        UserLog::postNoSpeech(line);
        Q_EMIT m_owner->engineChosen(QString());
        return false;
    }

    // An engine in error may still speak: Qt's speech-dispatcher engine
    // reports an error when the system locale (C, say) has no voice, but it
    // is connected and lists the voices it has. Such an engine is given the
    // voices of the program's language, or of the first locale it offers.
    static bool usable(QTextToSpeech& tts)
    {
        if (tts.state() != QTextToSpeech::Error)
            return true;
        const QList<QLocale> locales = tts.availableLocales();
        if (locales.isEmpty())
            return false;
        const QLocale::Language wanted = QLocale(DateFormat::defaultLocaleId()).language();
        QLocale chosen = locales.first();
        for (const QLocale& l : locales)
            if (l.language() == wanted) {
                chosen = l;
                break;
            }
        tts.setLocale(chosen);
        return true;
    }

    // The engine may be the sender of the signal being handled: it is
    // deleted from the event loop.
    void dropEngine()
    {
        if (m_tts) {
            m_tts->disconnect(this);
            m_tts.release()->deleteLater();
        }
        m_busy = false;
        m_sawSpeaking = false;
    }

    // After an engine failed: the engines from `from` on, keeping what waits.
    void tryFrom(int from)
    {
        if (!m_switching)
            return;   // reset() ran in between
        m_switching = false;
        std::deque<QString> waiting;
        waiting.swap(m_queue);
        if (probe(from)) {
            m_queue = std::move(waiting);
            next();
        }
    }

    void next()
    {
        if (m_busy && m_busyFor.elapsed() > SpeechOutput::kStuckMs) {
            SL_DIAG(QStringLiteral("Speech: the engine did not finish a text; going on"));
            m_busy = false;
        }
        if (m_busy || m_queue.empty() || !m_tts)
            return;
        m_current = m_queue.front();
        m_queue.pop_front();
        m_busy = true;
        m_sawSpeaking = false;
        m_busyFor.start();
        const QString text = m_current;
        m_tts->say(text);
        Q_EMIT m_owner->started(text);
    }

    void stateChanged(QTextToSpeech::State state)
    {
        switch (state) {
        case QTextToSpeech::Speaking:
            m_sawSpeaking = true;
            break;
        case QTextToSpeech::Ready:
            if (m_sawSpeaking) {
                m_busy = false;
                m_sawSpeaking = false;
                next();
            }
            break;
        case QTextToSpeech::Error: {
            // This engine cannot speak after all (flite without a sound
            // device, a speech-dispatcher that refused the text): the next
            // one in the list, or none. The engine is inside its own signal
            // here (often inside its say(), called from next()), so it is
            // only let go now, deleted once it has returned, and the next
            // engine is tried from the event loop. A text it refused before
            // speaking it is the first the next engine says.
            SL_DIAG(QStringLiteral("Speech: the %1 engine failed (%2)")
                        .arg(m_engines.value(m_index), m_tts ? m_tts->errorString() : QString()));
            if (m_busy && !m_sawSpeaking)
                m_queue.push_front(m_current);
            dropEngine();
            m_switching = true;
            QMetaObject::invokeMethod(this, [this, from = m_index + 1] { tryFrom(from); }, Qt::QueuedConnection);
            break;
        }
        default:
            break;
        }
    }

    QStringList m_engines;
    std::shared_ptr<std::atomic<bool>> m_unavailable;
    SpeechOutput* m_owner;
    std::unique_ptr<QTextToSpeech> m_tts;
    int m_index = -1;
    std::deque<QString> m_queue;
    QString m_current;   // the text handed to the engine last
    bool m_switching = false;   // an engine failed; the next is tried soon
    bool m_busy = false;
    bool m_sawSpeaking = false;
    QElapsedTimer m_busyFor;
};

SpeechOutput::SpeechOutput(QStringList engines, QObject* parent)
    : QObject(parent), m_unavailable(std::make_shared<std::atomic<bool>>(false))
{
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("Speech"));
    m_host = new SpeechEngineHost(std::move(engines), m_unavailable, this);
    m_host->moveToThread(m_thread);
    m_thread->start();
}

SpeechOutput::~SpeechOutput()
{
    SpeechEngineHost* host = m_host;
    QMetaObject::invokeMethod(host, [host] { delete host; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void SpeechOutput::say(const QString& text)
{
    if (text.trimmed().isEmpty() || m_unavailable->load())
        return;
    SpeechEngineHost* host = m_host;
    QMetaObject::invokeMethod(host, [host, text] { host->say(text); }, Qt::QueuedConnection);
}

void SpeechOutput::probeAgain()
{
    if (!m_unavailable->load())
        return;   // an engine that speaks is kept
    // Cleared here too, so that a say() right after this one is not dropped
    // before the speech thread has reset.
    m_unavailable->store(false);
    SpeechEngineHost* host = m_host;
    QMetaObject::invokeMethod(host, [host] { host->reset(); }, Qt::QueuedConnection);
}
