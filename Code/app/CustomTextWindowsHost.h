#pragma once
// The controller's custom text windows: makes the manager (opened in the
// second stage of start-up), its menu and the windows' value sources, and
// fills in the controller's hooks for them (start-up, quitting, the File
// menu's commands, the remote-control list and pictures).
#include "textwindows/CustomTextWindowSources.h"

#include <QObject>

#include <functional>
#include <memory>

class CustomTextWindowManager;
class CustomTextWindowsMenu;
class SkyloomController;

class CustomTextWindowsHost : public QObject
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

private:
    SkyloomController& m_controller;
    CustomTextWindowSources m_sources;
    std::unique_ptr<CustomTextWindowManager> m_manager;
    std::unique_ptr<CustomTextWindowsMenu> m_menu;
};
