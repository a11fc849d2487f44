#pragma once
// The controller's custom graphs: makes the graph manager (opened in the
// second stage of start-up), its menu and the data source the plotters read,
// which the controller's start-up and quit steps reach. It is what
// the graph manager asks of the program.
#include "app/ControllerSources.h"
#include "customgraphs/CustomGraphManager.h"

#include <QObject>

#include <memory>

class CustomGraphSource;
class CustomGraphsMenu;
class SkyloomController;

class CustomGraphsHost : public QObject, public CustomGraphManagerHost
{
    Q_OBJECT
public:
    explicit CustomGraphsHost(SkyloomController& controller);
    ~CustomGraphsHost() override;

    CustomGraphManager* manager() const { return m_manager.get(); }
    // The custom graphs menu (made on first use); the menu bar shows it.
    CustomGraphsMenu* menu();

    void initMyCustomGraphsManager();
    // After a sample: the rolling graphs follow the history cursor, then
    // every graph window redraws.
    void redrawAll(qint64 scrollIndex);

    // CustomGraphManagerHost
    void logEntry(const QString& text) override;
    int alert(const QString& title, const QString& message, const QStringList& buttons) override;
    void checkDataDirectory() override;
    void drainRunLoop() override;

private:
    SkyloomController& m_controller;
    CustomGaugeChannelsAdapter m_channels;
    CustomGraphStoresAdapter m_stores;
    std::unique_ptr<CustomGraphSource> m_source;
    std::unique_ptr<CustomGraphManager> m_manager;
    std::unique_ptr<CustomGraphsMenu> m_menu;
};
