#pragma once
// The window of one custom graph: its view above a settings box with a
// control for every setting of the graph's definition. It keeps a second,
// never-shown view of the same graph (the web copy), hands every change to
// both views, redraws, and reports the change to the manager, which writes
// it into the definition and saves the file. It also gives the plotters the
// series menu tables that turn a row into a DataSelector and a title.
#include "customgraphs/CustomGraphDefinition.h"
#include "customgraphs/CustomGraphManager.h"
#include "customgraphs/CustomGraphOwner.h"
#include "gauges/CustomGaugeChannels.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class CustomGraphSource;
class CustomGraphView;
class CustomGraphViewWidget;
class CustomGraphWebWindow;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class CustomGraphWindow : public QWidget, public CustomGraphOwner, public CustomGraphManagedWindow
{
    Q_OBJECT
public:
    CustomGraphWindow(CustomGraphManager& manager, CustomGraphSource* source, const CustomGaugeChannels& channels,
                      QWidget* parent = nullptr);
    ~CustomGraphWindow() override;

    // The manager's factory for the program's windows. `channels` stays the
    // caller's and must outlive every window made.
    static std::unique_ptr<CustomGraphWindowFactory> factory(CustomGraphSource* source,
                                                             const CustomGaugeChannels& channels);

    void setupFromDictionary(const CustomGraphDefinition& definition, bool isNew);

    // CustomGraphManagedWindow
    int64_t unique_id() const override { return m_uniqueId; }
    QString webTagString() const override { return m_webTag; }
    CustomGraphView* view() const override { return m_view.get(); }
    CustomGraphWebWindow* webWindow() const override { return m_webWindow.get(); }
    void showInFront() override;
    void display() override;
    void kill() override;

    // CustomGraphOwner (both views)
    QString name() const override { return m_name; }
    const std::vector<int64_t>& rtMenuSelectors() const override { return m_rtMenuSelectors; }
    const QStringList& rtMenuSelectorStrings() const override { return m_rtMenuSelectorStrings; }
    CustomGraphSource* graphSource() const override { return m_source; }
    void endResize() override;

    CustomGraphViewWidget* viewWidget() const { return m_viewWidget; }
    bool settingsShown() const;

    // Rebuilds the three series menus and the two tables for the current type.
    void setupSeriesMenus();
    void populatePeriodMenu();

    // The control actions (what the controls call; tests call them too).
    void periodMenuAction(int row);
    void handleSeriesMenuAction(int n, int row);
    void handleDrawingStyleMenuAction(int n, int row);
    void handleWidthAction(int n, double width);
    void handleShadowAction(int n, bool on);
    void handleShadow(double angle);
    void handleLightDistance(double distance);
    void handleSeriesColorAction(int n, const QColor& colour);
    void handleBackgroundColorAction(const QColor& colour);
    void handleGradientsCB(bool on);
    void handleWebWidth(int width);
    void handleWebHeight(int height);
    void nameTextFieldAction();
    void handleGraphType(int row);
    void disclosureButton(bool open);

    // The controls, for the tests and the screenshots.
    QComboBox* typeMenu = nullptr;
    QComboBox* periodMenu = nullptr;
    std::array<QComboBox*, 3> seriesMenu{};
    std::array<QComboBox*, 3> drawingStyleMenu{};
    std::array<QPushButton*, 3> seriesColourWell{};
    std::array<QDoubleSpinBox*, 3> seriesLineWidth{};
    std::array<QCheckBox*, 3> seriesShadow{};
    QPushButton* backgroundColourWell = nullptr;
    QLineEdit* nameTextField = nullptr;
    QLineEdit* webtagTextField = nullptr;
    QCheckBox* useGradientsCB = nullptr;
    QSpinBox* webWidthNumber = nullptr;
    QSpinBox* webHeightNumber = nullptr;
    QDoubleSpinBox* shadowAngle = nullptr;
    QDoubleSpinBox* lightDistance = nullptr;
    QLabel* viewSizeText = nullptr;
    QToolButton* disclosureTriangle = nullptr;
    QPushButton* cloneButton = nullptr;
    QWidget* controls_box = nullptr;

protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void setupSeriesMenusForRT(QComboBox* menu);
    void setupSeriesMenusForMinMaxAv(QComboBox* menu);
    void addSeriesRow(QComboBox* menu, const QString& title, int64_t selector);
    void showWellColour(QPushButton* well, const QColor& colour);
    void pickColour(QPushButton* well, const QColor& current, std::function<void(const QColor&)> apply);
    void selectRow(QComboBox* menu, int64_t row);
    template <typename Box>
    void showValue(Box* box, double value);
    void liveResize();
    template <typename F>
    void bothViews(F f);
    void redraw();

    CustomGraphManager& myManager;
    CustomGraphSource* m_source;
    const CustomGaugeChannels& m_channels;
    std::unique_ptr<CustomGraphView> m_view;
    std::unique_ptr<CustomGraphWebWindow> m_webWindow;
    CustomGraphViewWidget* m_viewWidget = nullptr;

    int64_t m_uniqueId = 0;
    QString m_name;
    QString m_webTag;
    bool visible = false;
    int64_t period_menu_selected_item = 0;
    int64_t type_menu_selected_item = 0;
    std::array<int64_t, 3> series_menu_selected_item{};
    std::array<int64_t, 3> drawing_style_menu_selected_item{};
    std::array<double, 3> drawing_width{};
    std::array<bool, 3> shadow{};
    double shadow_angle = 0;
    double light_distance = 0;
    std::array<QColor, 3> m_seriesColours;
    QColor m_backgroundColour;
    QRect savedWindowFrame;
    std::vector<int64_t> m_rtMenuSelectors;
    QStringList m_rtMenuSelectorStrings;
    bool m_settingUp = false;
    bool m_killed = false;
};
