#pragma once
// The controller's custom text windows: makes the manager (opened in the
// second stage of start-up), its menu and the windows' value sources, which
// the controller reaches for start-up, quitting, the File menu's commands and
// the remote-control list and pictures. It is what the manager asks of the
// program.
#include "textwindows/CustomTextWindowManager.h"
#include "textwindows/CustomTextWindowSources.h"

#include <QObject>

#include <functional>
#include <memory>

class AppPlugInManagerAPI;
class CustomTextWindowsMenu;
class SkyloomController;

// The windows' values: the plug-in host's services for the program's own
// windows, asked at the moment of use (the host is made later).
class CustomTextWindowSourcesAdapter final : public CustomTextWindowSources
{
public:
    explicit CustomTextWindowSourcesAdapter(SkyloomController& controller) : m_controller(controller) {}

    int channelCount() const override;
    int channelType(int channel) const override;
    QString channelName(int channel) const override;
    int firstChannelOfType(int type) const override;
    QString channelValueText(int channel, bool withUnits) const override;
    QString currentTime() const override;
    QString currentDate() const override;
    QString barometricTrend() const override;
    QString currentConditions() const override;
    QString processStatStringQuery(const QString& tag) const override;

private:
    AppPlugInManagerAPI* api() const;

    SkyloomController& m_controller;
};

class CustomTextWindowsHost : public QObject, public CustomTextWindowManagerHost
{
public:
    explicit CustomTextWindowsHost(SkyloomController& controller);
    ~CustomTextWindowsHost() override;

    CustomTextWindowManager* manager() const { return m_manager.get(); }
    CustomTextWindowsMenu* menu();
    const CustomTextWindowSources& sources() const { return m_sources; }
    void initMyCustomTextWindowsManager();

    // The file panels of sets and single windows: the chosen path, or ""
    // when cancelled. Tests put their own in place of the dialogs.
    std::function<QString(bool save, const QString& extension, const QString& proposedName)> filePanel;

    // CustomTextWindowManagerHost
    bool haveStation() override;
    void logEntry(const QString& text) override;
    int alert(const QString& title, const QString& message, const QStringList& buttons) override;
    bool checkDataDirectory() override;
    void drainRunLoop() override;
    QString saveSetPanel(const QString& proposedName) override;
    QString openSetPanel() override;
    QString openWindowPanel() override;

private:
    SkyloomController& m_controller;
    CustomTextWindowSourcesAdapter m_sources;
    std::unique_ptr<CustomTextWindowManager> m_manager;
    std::unique_ptr<CustomTextWindowsMenu> m_menu;
};
