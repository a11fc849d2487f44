#pragma once
// The list window of the five synthetic channels: one row per channel with
// its name, whether it is enabled, and for an enabled channel the result of
// running its formula now. A double-click (or Edit...) opens the editor
// sheet on the selected channel. Main thread only.
#include <QWidget>

class QListWidget;
class SynthChannelsEditDetailsWindowController;
class SyntheticChannelManager;

class SynthChannelWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SynthChannelWindow(SyntheticChannelManager* manager, QWidget* parent = nullptr);
    ~SynthChannelWindow() override;

    // Shows the window in front with fresh rows (the menu command).
    void showWindow();
    // Rebuilds the rows (running each enabled formula) and selects row 0.
    void kickBrowser();
    // Opens the editor sheet on the selected row.
    void editChannel();

    QListWidget* channelsBrowser() const { return m_browser; }
    SynthChannelsEditDetailsWindowController* editor() const { return m_editor; }

private:
    SyntheticChannelManager* m_manager;
    QListWidget* m_browser;
    SynthChannelsEditDetailsWindowController* m_editor;
};
