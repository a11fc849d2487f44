/*
 * Remembers window frames in settings and puts them back. A window is registered through keep() or
 * watch(); its frame is then saved when it closes or hides, and on saveAll(). Layouts gather the
 * stored frames into one map and apply such a map to the settings and to the windows already
 * registered.
 */
#include "app/FrameKeeper.h"

#include <QEvent>
#include <QWidget>

#include "history/WindowFrame.h"
#include "platform/Defaults.h"
#include "platform/Settings.h"

namespace {

// Every setting that keeps one of these windows' frames, so that a layout
// holds a window this run has not made yet too.
const SettingKey* const kFrames[] = {
    &Settings::SkyloomTodayWindow21, &Settings::LogWindowFrame,   &Settings::CurrentConditionsFrame,
    &Settings::NOAAWindowFrame,      &Settings::DataBrowserFrame, &Settings::StatsWindowFrame,
    &Settings::JournalWindowFrame,   &Settings::PrefsWindowFrame, &Settings::WebcamWindowFrame,
    &Settings::FloaterWindowFrame,   &Settings::DataExportFrame,
};

} // namespace

void FrameKeeper::keep(QWidget* window, const SettingKey& frame, FirstPlace first)
{
    if (!window)
        return;
    const QString saved = frame.as<QString>();
    // An empty or unusable saved frame counts as none. Only FreeSpot then moves the window;
    // WindowsOwn leaves it where it is.
    if ((saved.isEmpty() || !WindowFrame::setFrameFromString(*window, saved)) && first == FirstPlace::FreeSpot)
        WindowFrame::applyFrame(*window, WindowFrame::placedOnScreen(*window));
    watch(window, frame);
}

void FrameKeeper::watch(QWidget* window, const SettingKey& frame)
{
    if (!window)
        return;
    // One entry per window: a second call, even with another setting, leaves the first in force.
    for (const Kept& k : m_kept)
        if (k.window == window)
            return;
    // The setting's address is kept and later compared with those in kFrames, so pass the Settings
    // object itself, not a copy.
    m_kept.push_back({window, &frame});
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
        kept.frame->setStored(WindowFrame::savedFrameString(*kept.window));
}

QVariantMap FrameKeeper::layoutFrames() const
{
    // Brings the settings up to date with the open windows first; the loop then reads settings
    // alone.
    saveAll();
    QVariantMap layout;
    for (const SettingKey* frame : kFrames) {
        const QString saved = frame->as<QString>();
        if (!saved.isEmpty())
            layout.insert(frame->key(), saved);
    }
    return layout;
}

void FrameKeeper::applyLayout(const QVariantMap& layout)
{
    for (const SettingKey* frame : kFrames) {
        const QString text = Defaults::toText(layout.value(frame->key()));
        // A missing or malformed entry leaves that window and its stored frame as they were.
        if (WindowFrame::parse(text).isNull())
            continue;
        // Stored even when no window is registered, so that one made later gets it from keep().
        frame->setStored(text);
        for (const Kept& k : m_kept) {
            if (k.frame == frame && k.window) {
                WindowFrame::setFrameFromString(*k.window, text);
                // Stores the frame the window really took, which may differ from the text.
                save(k);
            }
        }
    }
}

bool FrameKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
        for (const Kept& k : m_kept)
            if (k.window == watched)
                save(k);
    }
    // The event is only observed; the window still receives it.
    return QObject::eventFilter(watched, event);
}
