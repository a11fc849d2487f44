/*
 * Builds the menu bar and keeps its items' enabled state current. Each adding method records an
 * Entry, and update() works out the state from the entry's submenu or available function. It runs
 * when an item with such a function is added, when its menu is about to show, and from refresh(),
 * which event() calls before the bar handles a press, a key or focus.
 */
#include "app/MainMenuBar.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

#include "platform/Strings.h"

MainMenuBar::MainMenuBar(QWidget* parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MainMenuBar"));
    // One bar for the window on every desktop, never the desktop's global one.
    setNativeMenuBar(false);
}

QMenu* MainMenuBar::addMenuByKey(const char* key, QMenu* parent)
{
    const QString title = Strings::get(QString::fromUtf8(key));
    QMenu* menu = parent ? parent->addMenu(title) : addMenu(title);
    menu->setObjectName(QString::fromUtf8(key));
    // Only the entries whose action sits in this menu are asked again, just before it is drawn.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (Entry& e : m_entries) {
            if (menu->actions().contains(e.action))
                update(e);
        }
    });
    return menu;
}

QAction* MainMenuBar::addItem(QMenu* menu, const QString& name, const QString& titleKey, std::function<void()> run,
                              std::function<bool()> available)
{
    auto* action = new QAction(Strings::get(titleKey), menu);
    action->setObjectName(name);
    menu->addAction(action);
    // Without run the available function passed in is replaced by one that answers false, so later
    // refreshes cannot enable the item.
    if (run)
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    else
        available = [] { return false; };
    m_entries.push_back({action, std::move(available), {}});
    update(m_entries.back());
    return action;
}

QAction* MainMenuBar::addSubmenuItem(QMenu* menu, const QString& name, const QString& titleKey,
                                     std::function<QMenu*()> submenu)
{
    auto* action = new QAction(Strings::get(titleKey), menu ? static_cast<QObject*>(menu) : this);
    action->setObjectName(name);
    if (menu)
        menu->addAction(action);
    else
        addAction(action);
    m_entries.push_back({action, {}, std::move(submenu)});
    update(m_entries.back());
    return action;
}

void MainMenuBar::addShared(QMenu* menu, QAction* action, const QString& name)
{
    if (!action)
        return;
    action->setObjectName(name);
    menu->addAction(action);
    // With neither function set, update() leaves the action alone: its enabled state belongs to
    // whoever shares it.
    m_entries.push_back({action, {}, {}});
}

QAction* MainMenuBar::item(const QString& name) const
{
    // Searched in the order added, so of two items with the same name the first is found.
    for (const Entry& e : m_entries) {
        if (e.action && e.action->objectName() == name)
            return e.action;
    }
    return nullptr;
}

QList<QAction*> MainMenuBar::items() const
{
    QList<QAction*> out;
    for (const Entry& e : m_entries)
        out << e.action;
    return out;
}

void MainMenuBar::refresh()
{
    for (Entry& e : m_entries)
        update(e);
}

void MainMenuBar::update(Entry& e)
{
    if (e.submenu) {
        QMenu* menu = e.submenu();
        // The function may give another menu than last time, so the action is switched over only
        // when it differs.
        if (menu && e.action->menu() != menu)
            e.action->setMenu(menu);
        // An empty submenu (the tools before any plug-in adds one) is off.
        e.action->setEnabled(menu != nullptr && !menu->isEmpty());
    } else if (e.available) {
        e.action->setEnabled(e.available());
    }
}

bool MainMenuBar::event(QEvent* event)
{
    // Before the bar opens a menu, by mouse or keyboard.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::MouseButtonPress:
    case QEvent::ShortcutOverride:
    case QEvent::FocusIn:
        refresh();
        break;
    default:
        break;
    }
    // The base class acts after the refresh, so a menu it opens already shows the new states.
    return QMenuBar::event(event);
}
