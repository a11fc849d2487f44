#pragma once
// The window of one custom gauge: its gauge view and, when disclosed, the
// settings panel (name, web tag, channel and pointer menus, styles, opacity
// and width controls, colours, manual range, title font, web size). Every
// control change goes to the window's view, then to the web twin's view, then
// to the manager's store operation. A gauge is framed or transparent; a
// transparent one is dragged by any point.
#include "gauges/CustomGaugeChannels.h"
#include "gauges/CustomGaugeManager.h"
#include "gauges/CustomGaugeOwner.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

class CustomGaugeView;
class CustomGaugeWebWindow;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;

class CustomGaugeWindow : public QWidget, public CustomGaugeOwner, public CustomGaugeManagedWindow
{
    Q_OBJECT
public:
    // The window's size with the settings panel shown: at least this wide and
    // high when the panel opens, and this high when a window opens with it.
    static constexpr int kPanelWidth = 700;
    static constexpr int kPanelHeight = 716;
    static constexpr int kPanelHeightAtOpen = 722;
    static constexpr int kMinimumSide = 150;

    CustomGaugeWindow(CustomGaugeManager& manager, const CustomGaugeSources& sources, const CustomGaugeChannels& channels,
                      QWidget* parent = nullptr);
    ~CustomGaugeWindow() override;

    // The manager's factory for the program's windows. `sources` and
    // `channels` stay the caller's and must outlive every window made.
    static std::unique_ptr<CustomGaugeWindowFactory> factory(const CustomGaugeSources& sources,
                                                             const CustomGaugeChannels& channels);

    void setupFromDictionary(const QVariantMap& definition, bool isNew);
    void setDoingTransparent(bool doing) { doing_transparent = doing; }

    // CustomGaugeManagedWindow
    qint64 unique_id() const override { return m_uniqueId; }
    QString name() const override { return m_name; }
    QString webTagString() const override { return m_webTag; }
    void showInFront() override;
    void doForcedUpdate() override;
    QByteArray getWebPNG() const override;
    void kill() override;

    // CustomGaugeOwner (both views)
    const CustomGaugeSources& gaugeSources() const override { return m_sources; }
    void setDailyRangeText(bool fits) override;
    void endResize() override;
    void cloneMe() override;
    void deleteMe() override;
    void resizeAll() override;

    CustomGaugeView* getView() const { return view; }
    CustomGaugeWebWindow* webWindow() const { return m_webWindow; }
    bool isTransparent() const { return transparent; }
    bool panelShown() const;

    // The settings panel's actions (also what its controls call).
    void handleChannelIDMenuAction(int row);
    void handleAuxPointerMenuAction(int pointer, int row);
    void handleAuxPointerBugMenuAction(int pointer, int row);
    void handleBaseType(int row);
    void handleGlassType(int row);
    void handleNeedle1Style(int row);
    // Tag 1 the glass, tags 2-5 pointers 0-3; the value 0 to 1.
    void handleOpacity(int tag, double value);
    // Tags 1-4 pointers 0-3.
    void handlPtrWidth(int tag, double value);
    // Tags 1-7: main pointer, pointers 1 and 2, scale numerals, scale, labels, pointer 3.
    void live_colour(int tag, const QColor& colour);
    void handleManualMaxMin();
    void handleGaugeName();
    void handleFont();
    void changeFont(const QFont& font);
    void handleWebSize();
    void disclosureButton(bool open);
    // A double-click with the panel hidden: fade out and rebuild in the other mode.
    void toggleTransparency();

    // The controls, for the tests and the screenshots.
    QComboBox* channelIDMenu = nullptr;
    std::array<QComboBox*, 3> auxPointerMenu{};
    std::array<QComboBox*, 3> auxPointerBugMenu{};
    QComboBox* needle1StyleMenu = nullptr;
    QComboBox* baseType = nullptr;
    QComboBox* glassType = nullptr;
    QSlider* glassOpacity = nullptr;
    std::array<QSlider*, 4> ptrOpacity{};
    std::array<QDoubleSpinBox*, 4> ptrWidth{};
    std::array<QPushButton*, 7> colourWells{};
    QCheckBox* manualMaxMinCB = nullptr;
    QDoubleSpinBox* manualMax = nullptr;
    QDoubleSpinBox* manualMin = nullptr;
    QLabel* minMaxWarningText = nullptr;
    QLineEdit* gaugeName = nullptr;
    QLineEdit* webTagTextField = nullptr;
    QSpinBox* webSize = nullptr;
    QLabel* fontName = nullptr;
    QToolButton* disclosureTriangle = nullptr;
    QWidget* controls_box = nullptr;

    // The code of each row of the channel menu and of the pointer menus.
    const std::vector<qint64>& channelCodes() const { return rtMenuSelectors; }
    const std::vector<qint64>& pointerCodes(int pointer) const { return auxMenuSelectors[size_t(pointer - 1)]; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPanel();
    void setupChannelIDMenu();
    void setupAuxPointerMenu(int pointer);
    void disableItemsInMenus2And3(qint64 mainCode);
    void applyColour(int item, const QColor& colour);
    void showWellColour(int tag, const QColor& colour);
    void makeTransparent();
    void setViewTitles(const QString& title);
    QRect clampedFrame(QRect frame) const;
    template <typename F>
    void bothViews(F f);

    CustomGaugeManager& myManager;
    const CustomGaugeSources& m_sources;
    const CustomGaugeChannels& m_channels;
    CustomGaugeView* view = nullptr;
    CustomGaugeWebWindow* m_webWindow = nullptr;
    qint64 m_uniqueId = 0;
    QString m_name;
    QString m_webTag;
    bool visible = false;
    bool transparent = false;
    bool doing_transparent = false;
    bool m_killed = false;
    bool m_settingUp = false;
    QRect savedWindowFrame;
    QPoint initialLocation;
    bool m_dragging = false;
    QFont font;
    std::array<QColor, 7> m_wellColours;
    qint64 channel_ID_selected_item = 0;
    std::array<qint64, 3> auxPointer_selected_item{};
    std::array<qint64, 3> auxPointer_bug{};
    std::vector<qint64> rtMenuSelectors;
    std::array<std::vector<qint64>, 3> auxMenuSelectors;
    QStringList rtMenuSelectorStrings;
    QTimer* m_resizeEnd = nullptr;
    QTimer* m_fade = nullptr;
    int m_fadeStep = 0;
};
