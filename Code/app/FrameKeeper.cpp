#include "app/FrameKeeper.h"

#include <QEvent>
#include <QWidget>

#include "history/WindowFrame.h"
#include "platform/Defaults.h"

void FrameKeeper::keep(QWidget* window, const QString& key)
{
    if (!window)
        return;
    const QString saved = Defaults::sharedInstance().stringForKey(key);
    if (saved.isEmpty() || !WindowFrame::setFrameFromString(*window, saved))
        WindowFrame::applyFrame(*window, WindowFrame::placedOnScreen(*window));
    watch(window, key);
}

void FrameKeeper::watch(QWidget* window, const QString& key)
{
    if (!window)
        return;
    for (const Kept& k : m_kept)
        if (k.window == window)
            return;
    m_kept.push_back({window, key});
    window->installEventFilter(this);
}

void FrameKeeper::saveAll() const
{
    for (const Kept& k : m_kept)
        save(k);
}

void FrameKeeper::save(const Kept& kept)
{
    // A window never shown has no frame of its own yet.
    if (kept.window && kept.window->testAttribute(Qt::WA_WState_Created))
        Defaults::sharedInstance().setObject(WindowFrame::savedFrameString(*kept.window), kept.key);
}

bool FrameKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
        for (const Kept& k : m_kept)
            if (k.window == watched)
                save(k);
    }
    return QObject::eventFilter(watched, event);
}
