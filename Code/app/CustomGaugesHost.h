#pragma once
// The controller's custom gauges and desktop floater: makes the gauge manager
// (opened in the second stage of start-up), its menu and the floater window,
// which the controller's start-up steps, redraw hub, menu windows and quit
// steps reach. It is what the gauge manager asks of the
// program, and owns the gauges' and the floater's sources.
#include "app/ControllerSources.h"
#include "gauges/CustomGaugeManager.h"

#include <QObject>
#include <QPointer>

#include <memory>

class CustomGaugesMenu;
class QMessageBox;
class FloaterSource;
class FloaterWindow;
class SkyloomController;

class CustomGaugesHost : public QObject, public CustomGaugeManagerHost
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
    // The menu's Floater: shows it, or, while it is switched off and so
    // draws nothing, says so and where it is switched on, in a note that
    // waits for nobody; choosing it again brings the same note forward.
    void chooseFloater();
    // That note while it is shown; none otherwise.
    QMessageBox* floaterNote() const { return m_floaterNote.data(); }
    void forceRedraw(bool gauges);
    // The web picture of the gauge with this web tag; empty when none.
    QByteArray getAsPNG(const QString& tag) const;

    // CustomGaugeManagerHost
    bool haveStation() override;
    void logEntry(const QString& text) override;
    int alert(const QString& title, const QString& message, const QStringList& buttons) override;
    void checkDataDirectory() override;
    void drainRunLoop() override;

private:
    SkyloomController& m_controller;
    // Before the manager and the floater: their windows read them to the end.
    CustomGaugeSourcesAdapter m_sources;
    CustomGaugeChannelsAdapter m_channels;
    std::unique_ptr<FloaterSource> m_floaterSource;
    std::unique_ptr<CustomGaugeManager> m_manager;
    std::unique_ptr<CustomGaugesMenu> m_menu;
    std::unique_ptr<FloaterWindow> m_floater;
    QPointer<QMessageBox> m_floaterNote;
};
