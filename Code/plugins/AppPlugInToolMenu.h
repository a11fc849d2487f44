#pragma once
// The Tools menu: one item per application plug-in that is not a
// communications tool, in load order. The control panel window carries the
// menu; picking an item runs the tool of that name.
//
// Wiring: the plug-in host's addToolToMenu hook calls addToolToMenu(), and
// setRunner() is given the host's runPlugIn().
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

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
    // What an item runs, given the tool's name.
    void setRunner(std::function<void(const QString& name)> runner) { m_runner = std::move(runner); }
    // An item was picked: runs the tool the item names.
    void externalToolMenuHit(QAction* sender);

private:
    QPointer<QMenu> m_menu;
    std::function<void(const QString&)> m_runner;
};
