#pragma once
// The Tools menu: one item per application plug-in that is not a
// communications tool, in load order. The control panel window carries the
// menu; picking an item runs the tool of that name.
//
// Wiring: the plug-in host's context calls addToolToMenu(), and setHost()
// gives the host whose runPlugIn() an item calls.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class AppPlugInManager;
class QAction;
class QWidget;

class AppPlugInToolMenu : public QObject
{
    Q_OBJECT
public:
    explicit AppPlugInToolMenu(QWidget* parent = nullptr);
    ~AppPlugInToolMenu() override;

    // The menu ("Tools" from the string table); owned by this object.
    QMenu* toolMenu() const { return m_menu; }
    // Appends an item titled `title`, without a key equivalent.
    void addToolToMenu(const QString& title);
    // The host that runs the tool an item names (none: items do nothing); it
    // outlives the menu's use.
    void setHost(AppPlugInManager* host) { m_host = host; }
    // An item was picked: runs the tool the item names.
    void externalToolMenuHit(QAction* sender);

private:
    QPointer<QMenu> m_menu;
    AppPlugInManager* m_host = nullptr;
};
