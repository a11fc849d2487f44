#pragma once
// The program's menu bar, carried by the control panel window. Every item is
// named after the operation it runs (its object name), so the same item can
// be found by the code that fills it. An item whose window another part of the
// program makes is enabled only while that part has said how to open it:
// the answer is asked again whenever its menu opens and on refresh().
#include <QMenuBar>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;

class MainMenuBar : public QMenuBar
{
    Q_OBJECT
public:
    explicit MainMenuBar(QWidget* parent = nullptr);

    // A menu titled by a string-table key, on the bar or inside `parent`.
    QMenu* addMenuByKey(const char* key, QMenu* parent = nullptr);
    // An item titled by a string-table key that runs `run`. With `available`
    // the item is enabled only while that answers true; with no `run` at all
    // the item stays disabled (its window is not part of the program yet).
    QAction* addItem(QMenu* menu, const QString& name, const QString& titleKey, std::function<void()> run,
                     std::function<bool()> available = {});
    // An item whose submenu comes from `submenu`; disabled while that answers
    // none. With no `menu` the item sits on the bar itself.
    QAction* addSubmenuItem(QMenu* menu, const QString& name, const QString& titleKey,
                            std::function<QMenu*()> submenu);
    // A ready-made action (shared with other windows) put into `menu`.
    void addShared(QMenu* menu, QAction* action, const QString& name);

    // The item of that name, or null.
    QAction* item(const QString& name) const;
    // Every named item, in the order added.
    QList<QAction*> items() const;
    // Asks every item again whether it can run now.
    void refresh();

protected:
    bool event(QEvent* event) override;

private:
    struct Entry
    {
        QAction* action;
        std::function<bool()> available;
        std::function<QMenu*()> submenu;
    };
    void update(Entry& e);

    std::vector<Entry> m_entries;
};
