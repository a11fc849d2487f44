#pragma once
// The controller's two current-conditions panels: the window copy `CCview`
// in its window `CCWin`, and the web copy `CCWebview`, never shown, whose
// pictures go to the web pages. Made by the controller, whose start-up steps,
// port targets and minute work launch, show and hide them and hand them the
// day's extremes and the station records; it offers the menu actions.
#include <QObject>
#include <QPointer>

#include <memory>

#include "gauges/CurrentConditionsSource.h"
#include "store/StationLinkCounters.h"
#include "weather/WeatherSample.h"

#include <QAction>
class SkyloomController;
class currentConditionsView;
class CurrentConditionsWindow;

// The panels' store answers and the redraw hub, through the controller.
class CurrentConditionsSourceAdapter final : public CurrentConditionsSource
{
public:
    explicit CurrentConditionsSourceAdapter(SkyloomController& controller) : c(controller) {}

    double dailyMaxWindSpeedConverted() const override;
    std::optional<double> pressure3HoursAgoConverted() const override;
    void todaysWindRunData(WindRunData& data) const override;
    double dailyWindRun() const override;
    MinMaxRecord minMaxTodayConverted() const override;
    QDate today() const override;
    void forceRedrawAll(bool all, bool gauges) const override;

private:
    SkyloomController& c;
};

class CurrentConditionsHost : public QObject
{
    Q_OBJECT
public:
    explicit CurrentConditionsHost(SkyloomController& controller);
    ~CurrentConditionsHost() override;

    // The controller's operations (main thread).
    void launchCC();
    void launchCCWeb();
    void showCC();
    void hideCC();
    void changeShowSolar(bool show);
    // The window's midnight reset check box from ResetGaugesMinMaxAtMidnight,
    // and back into it when the user changes the box.
    void initGaugesResetMinMax();
    void handleGaugesResetMinMax(bool on);
    void resetMinMaxGauges();
    void updateMinMaxAll();
    void forceRedraw();
    // Any thread: the sample of a fresh station record for both copies.
    void updateData(const WeatherSample& sample, const StationLinkCounters& link);

    currentConditionsView* CCview() const { return m_view.get(); }
    currentConditionsView* CCWebview() const { return m_webView.get(); }
    CurrentConditionsWindow* CCWin() const { return m_window.get(); }
    // "Current Conditions" (shows the window) and "Show Solar Dial" (checkable).
    QAction* showAction() const { return m_showAction; }
    QAction* solarAction() const { return m_solarAction; }

private:
    void takeSample(const WeatherSample& sample, const StationLinkCounters& link);

    SkyloomController& m_controller;
    // Before the panels: they read it to the end.
    CurrentConditionsSourceAdapter m_source;
    std::unique_ptr<currentConditionsView> m_view;
    std::unique_ptr<currentConditionsView> m_webView;
    std::unique_ptr<CurrentConditionsWindow> m_window;
    QPointer<QAction> m_showAction;
    QPointer<QAction> m_solarAction;
};
