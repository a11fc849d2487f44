#pragma once
// What the history room asks of the controller: the key panel's readings,
// the history position's store span, calendar and buttons, and the wiring of
// the graph views. Made by the controller with its graph control and kept
// for its life.
#include "history/GraphControl.h"
#include "history/GraphWindows.h"
#include "history/KeyView.h"
#include "history/SkyloomControlPanel.h"
#include "history/WebGraphPictures.h"

class SkyloomController;

// The key panel's readings: the store, the statistics, the station host.
class KeyViewSourceAdapter final : public KeyViewSource
{
public:
    explicit KeyViewSourceAdapter(SkyloomController& controller) : c(controller) {}

    SkyloomDataManager* store() const override;
    int64_t scrollIndex() const override;
    bool dailyStats(int64_t index, DailyStatsRecord* stats) const override;
    double precipitationDaily() const override;
    double precipitationDelta1() const override;
    QString currentConditions(int location) const override;
    QString shortForecast() const override;
    bool channelExists(int channelType) const override;
    int64_t hardwareCode() const override;

private:
    SkyloomController& c;
};

// The history position's span of the store, and the control panel's
// calendar and buttons.
class GraphControlHostAdapter final : public GraphControl::Host
{
public:
    explicit GraphControlHostAdapter(SkyloomController& controller) : c(controller) {}

    int64_t oldestIndex() const override;
    std::optional<int64_t> firstHeldIndex() const override;
    QDateTime lastSampleDate() const override;
    QDateTime dateOfIndex(int64_t index) const override;
    std::optional<int64_t> indexFromDate(const QDateTime& date) const override;
    void changeBackButtonsStatus(bool enabled) override;
    void changeFwdButtonsStatus(bool enabled) override;
    void updateDateOfLastSample() override;

private:
    SkyloomController& c;
};

// The graph views read the controller's store of their location and the
// station host; the windows follow the history position.
class GraphViewsAdapter final : public GraphWindows::Host, public WebGraphPictures::Host
{
public:
    explicit GraphViewsAdapter(SkyloomController& controller) : c(controller) {}

    void configureView(BasicGraph* view, int selector) override;
    void drainRunLoop() override;
    std::shared_ptr<HistoryGraphSource> webSource(int location) override;

private:
    SkyloomController& c;
};

// The control panel's history buttons and calendar move the controller's
// cursor.
class ControlPanelActionsAdapter final : public SkyloomControlPanel::Actions
{
public:
    explicit ControlPanelActionsAdapter(SkyloomController& controller) : c(controller) {}

    void scrollAction(int tag, bool control) override;
    void dateAction(const QDateTime& date) override;

private:
    SkyloomController& c;
};

struct HistoryAdapters
{
    explicit HistoryAdapters(SkyloomController& controller)
        : keyView(controller), graphControl(controller), graphViews(controller), controlPanel(controller)
    {
    }

    KeyViewSourceAdapter keyView;
    GraphControlHostAdapter graphControl;
    GraphViewsAdapter graphViews;
    ControlPanelActionsAdapter controlPanel;
};
