#pragma once
// The controller's custom gauges and desktop floater: makes the gauge manager
// (opened in the second stage of start-up), its menu and the floater window,
// and fills in the controller's hooks for them (start-up, the redraw hub,
// showing the floater, quitting).
#include <QObject>
#include <QPointer>

#include <memory>

class CustomGaugeManager;
class CustomGaugesMenu;
class FloaterWindow;
class SkyloomController;

class CustomGaugesHost : public QObject
{
    Q_OBJECT
public:
    explicit CustomGaugesHost(SkyloomController& controller);
    ~CustomGaugesHost() override;

    CustomGaugeManager* manager() const { return m_manager.get(); }
    // The custom gauges menu (made on first use); the menu bar or the tray shows it.
    CustomGaugesMenu* menu();
    // The floater window (made on first use).
    FloaterWindow* floater();

    void initMyCustomGaugesManager();
    void showFloater();
    void forceRedraw(bool gauges);
    // The web picture of the gauge with this web tag; empty when none.
    QByteArray getAsPNG(const QString& tag) const;

private:
    SkyloomController& m_controller;
    std::unique_ptr<CustomGaugeManager> m_manager;
    std::unique_ptr<CustomGaugesMenu> m_menu;
    std::unique_ptr<FloaterWindow> m_floater;
};
