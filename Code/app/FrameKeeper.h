#pragma once
// Keeps the frames of the program's single windows (the control panel, the
// current-conditions panel, the log, the climate reports, statistics, the
// journal, the preferences, the data browser, the export, the webcam, the
// floater) in the settings: each comes back where it was, wholly on a screen,
// and is saved when it closes or hides and when the program quits. A window
// layout holds their frames beside those of the graph windows.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <vector>

class QWidget;
class SettingKey;

class FrameKeeper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Where a window with no saved frame goes: a free spot of the screen, or
    // the place the window chose for itself.
    enum class FirstPlace { FreeSpot, WindowsOwn };
    // Puts `window` at its frame saved in `frame` (or, with none, at its
    // first place) and saves it from then on.
    void keep(QWidget* window, const SettingKey& frame, FirstPlace first = FirstPlace::FreeSpot);
    // Only saves `window`'s frame in `frame` (the window restores its own).
    void watch(QWidget* window, const SettingKey& frame);
    // Saves every kept window that is still there (at quit).
    void saveAll() const;

    // The frame of each window that keeps one, under its setting's key: the
    // window's own when it is there, else the one saved for it.
    QVariantMap layoutFrames() const;
    // Puts each window of `layout` at its frame there, and saves that frame
    // for it; a window not made yet opens there. Other entries are left.
    void applyLayout(const QVariantMap& layout);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Kept
    {
        QPointer<QWidget> window;
        const SettingKey* frame;
    };
    static void save(const Kept& kept);
    std::vector<Kept> m_kept;
};
