#pragma once
// A menu of the user's definitions (custom gauges, graphs, text windows):
// the fixed items its subclass adds first, ended by the delete submenu and a
// separator, then one item per definition that shows it; the delete submenu
// has one item per definition too. rebuild() makes the rows again whenever
// the list or a name changes.
#include <QMenu>
#include <QStringList>

class DefinitionsMenu : public QMenu
{
    Q_OBJECT
public:
    QMenu* deleteSubMenu() const { return m_deleteMenu; }
    QAction* deleteAction() const { return m_deleteItem; }

protected:
    // The rows' commands run in the context of `list` (they go with it); it
    // stays the caller's.
    DefinitionsMenu(const QString& title, QObject& list, QWidget* parent);

    // Ends the fixed items: the delete submenu and the separator.
    void addDeleteMenu(const QString& deleteTitle);
    // The rows of the list, and its two commands by position.
    virtual QStringList rowNames() const = 0;
    virtual void showRow(int position) = 0;
    virtual void deleteRow(int position) = 0;
    // Makes the rows again from rowNames().
    void rebuild();

private:
    QObject& m_list;
    QMenu* m_deleteMenu = nullptr;
    QAction* m_deleteItem = nullptr;
    int m_fixedItems = 0;
};
