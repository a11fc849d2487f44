/*
 * Builds the Tools menu and passes a picked item's stored title to the host's runPlugIn().
 */
#include "plugins/AppPlugInToolMenu.h"

#include <QAction>
#include <QMenu>

#include "platform/Strings.h"
#include "plugins/AppPlugInManager.h"

AppPlugInToolMenu::AppPlugInToolMenu(QWidget* parent)
    : QObject(parent), m_menu(new QMenu(Strings::get(QStringLiteral("Tools")), parent))
{
}

AppPlugInToolMenu::~AppPlugInToolMenu()
{
    // The QPointer is null if the parent widget has already deleted the menu, so it is not deleted
    // twice.
    delete m_menu;
}

void AppPlugInToolMenu::addToolToMenu(const QString& title)
{
    // The title is shown as it is: an ampersand is not a mnemonic here.
    QString shown = title;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = m_menu->addAction(shown);
    // Keeps the unescaped title for the lookup: "A&B" is added as "A&&B" but run as "A&B".
    action->setData(title);
    connect(action, &QAction::triggered, this, [this, action] { externalToolMenuHit(action); });
}

void AppPlugInToolMenu::externalToolMenuHit(QAction* sender)
{
    if (sender && m_host)
        m_host->runPlugIn(sender->data().toString());
}
