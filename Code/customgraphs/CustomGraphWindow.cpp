/*
 * Runs the window of one custom graph: the shown view, the settings box below it and the unseen
 * web copy. A settings action typically stores the value here, shows it in its control, writes it
 * to both views, asks for a repaint and reports it to the manager under the graph's unique id.
 * setupFromDictionary() supplies that id and all the values, so it has to run before the window is
 * used. While m_settingUp is set, spin box changes, moves and live resizes are not acted on; once
 * m_killed is set, the views are no longer changed.
 */
#include "customgraphs/CustomGraphWindow.h"
#include "platform/WindowPlacement.h"

#include "customgraphs/CustomGraphPlotter.h"
#include "customgraphs/CustomGraphView.h"
#include "customgraphs/CustomGraphViewWidget.h"
#include "customgraphs/CustomGraphWebWindow.h"
#include "platform/Strings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using D = CustomGraphDefinition;

namespace {

QString ui(const char* key) { return Strings::get(QString::fromUtf8(key)); }

// The three groups of graph types: a change between groups resets the series
// rows the new group's menus do not share.
int typeGroup(int64_t type) { return type == 0 || type == 4 ? 0 : type <= 3 ? 1 : 2; }

// Rows of the real-time series list: a channel type of the station (or 0
// for a row that is always there), the DataSelector, and the title of an
// always-present row.
struct SeriesRow
{
    int channelType;
    int64_t selector;
    const char* title;
};

// The order matters: a graph stores its series as a menu row, not as a selector. A row whose
// channel the station lacks is left out, and the rows after it move up.
constexpr SeriesRow kRealTimeRows[] = {
    {1, 1, nullptr},  {2, 2, nullptr},  {3, 3, nullptr},   {0, 15, "Heat Index"}, {4, 4, nullptr},
    {5, 5, nullptr},  {17, 12, nullptr}, {8, 6, nullptr},  {12, 9, nullptr},      {14, 11, nullptr},
    {13, 10, nullptr}, {23, 17, nullptr}, {24, 18, nullptr}, {9, 7, nullptr},
};

// Holds the same 14 selectors in the same order as the real-time rows, so with all of those
// channels present rows 1 to 14 mean the same in both menus. handleGraphType() relies on that
// limit of 14.
constexpr SeriesRow kStatisticsRows[] = {
    {0, 1, "Ext. Temperature"}, {0, 2, "Dew Point"},        {0, 3, "Wind Chill"},    {0, 15, "Heat Index"},
    {0, 4, "Pressure"},         {0, 5, "Wind Speed"},       {0, 12, "Wind Gust"},    {0, 6, "Wind Direction"},
    {0, 9, "Ext. Humidity"},    {0, 11, "Int. Temperature"}, {0, 10, "Int. Humidity"}, {0, 17, "Solar Radiation"},
    {0, 18, "U.V. Index"},      {0, 7, "Rain/h"},
};

// The extra sensors that both lists end with: a run of channel types and
// the DataSelector of its first one.
struct ExtraRun
{
    int firstType, lastType;
    int64_t firstSelector;
};
// Selectors count up with the types: in the first run type 27 gives 80 + 2 = 82. The runs are
// listed in menu order, which is why 49 to 52 stands before 45 to 48.
constexpr ExtraRun kExtraRuns[] = {
    {25, 32, 80}, {33, 40, 70}, {41, 44, 33}, {49, 52, 94}, {45, 48, 40}, {53, 56, 90}, {62, 65, 98},
};

} // namespace

CustomGraphWindow::CustomGraphWindow(CustomGraphManager& manager, CustomGraphSource* source,
                                     const CustomGaugeChannels& channels, QWidget* parent)
    : QWidget(parent, Qt::Window),
      myManager(manager),
      m_source(source),
      m_channels(channels),
      m_view(std::make_unique<CustomGraphView>()),
      m_webWindow(std::make_unique<CustomGraphWebWindow>())
{
    // The window is held by a unique_ptr, so closing may only hide it; deletion by Qt as well
    // would free it twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWindow();
}

CustomGraphWindow::~CustomGraphWindow()
{
    // Hides the window and stops its actions before the members go.
    kill();
}

namespace {

// The program's graph windows.
class GraphWindowFactory final : public CustomGraphWindowFactory
{
public:
    // Keeps the pointer and the reference without owning them, so both must outlive the factory.
    GraphWindowFactory(CustomGraphSource* source, const CustomGaugeChannels& channels)
        : m_source(source), m_channels(channels)
    {
    }

    std::unique_ptr<CustomGraphManagedWindow> makeWindow(CustomGraphManager& manager, const CustomGraphDefinition& d,
                                                         bool isNew) override
    {
        auto w = std::make_unique<CustomGraphWindow>(manager, m_source, m_channels);
        // This may already show the window and report a corrected series row, before the manager
        // has received the window from this call.
        w->setupFromDictionary(d, isNew);
        return w;
    }

private:
    CustomGraphSource* m_source;
    const CustomGaugeChannels& m_channels;
};

} // namespace

std::unique_ptr<CustomGraphWindowFactory> CustomGraphWindow::factory(CustomGraphSource* source,
                                                                     const CustomGaugeChannels& channels)
{
    return std::make_unique<GraphWindowFactory>(source, channels);
}

template <typename F>
void CustomGraphWindow::bothViews(F f)
{
    // After kill() neither view is touched. Otherwise f runs twice, once per view, so it must give
    // the same result both times; the lock covers only the web copy's run.
    if (m_killed)
        return;
    f(*m_view);
    // The web copy may be drawing for a remote request on another thread.
    CustomGraphView& web = *m_webWindow->view();
    QMutexLocker locker(&web.mutex());
    f(web);
}

void CustomGraphWindow::redraw()
{
    // update() only queues a paint, so several changes in a row end in one repaint.
    if (m_viewWidget)
        m_viewWidget->update();
}

// ---------------------------------------------------------------------------
// The window

void CustomGraphWindow::buildWindow()
{
    // Creates and connects the controls once. The series and period menus stay empty here, because
    // their rows depend on the graph type and the station, which setupFromDictionary() brings in.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_viewWidget = new CustomGraphViewWidget(*m_view, this);
    outer->addWidget(m_viewWidget, 1);
    connect(m_viewWidget, &CustomGraphViewWidget::liveResize, this, &CustomGraphWindow::liveResize);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    disclosureTriangle = new QToolButton(this);
    disclosureTriangle->setCheckable(true);
    disclosureTriangle->setAutoRaise(true);
    disclosureTriangle->setFixedSize(22, 22);
    disclosureTriangle->setArrowType(Qt::RightArrow);
    disclosureTriangle->setToolTip(ui("Graph settings"));
    // clicked comes only from the user, not from setChecked(), so disclosureButton() can set the
    // check mark without being called again.
    connect(disclosureTriangle, &QToolButton::clicked, this, [this](bool on) { disclosureButton(on); });
    bar->addWidget(disclosureTriangle);
    viewSizeText = new QLabel(this);
    bar->addWidget(viewSizeText);
    bar->addStretch(1);
    outer->addLayout(bar);

    controls_box = new QWidget(this);
    auto* grid = new QGridLayout(controls_box);
    grid->setContentsMargins(8, 2, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    auto label = [this](const char* key) { return new QLabel(ui(key), controls_box); };
    auto combo = [this] {
        auto* c = new QComboBox(controls_box);
        // Sizes the menu for a fixed number of characters, so a long channel name does not widen
        // the window.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
        return c;
    };

    nameTextField = new QLineEdit(controls_box);
    connect(nameTextField, &QLineEdit::editingFinished, this, &CustomGraphWindow::nameTextFieldAction);
    webtagTextField = new QLineEdit(controls_box);
    webtagTextField->setReadOnly(true);
    typeMenu = combo();
    // The position of a name is its graph type: row 0 is real time, row 8 the average bars.
    for (const char* key : {"Real Time", "Average", "Min/Max", "Min/Max/Average", "Real Time (current period)",
                            "Average (current period)", "Min/Max (current period)",
                            "Min/Max/Average (current period)", "Average Bars", "Min/Max Bars",
                            "Min/Max/Average Bars"})
        typeMenu->addItem(ui(key));
    // activated reports a choice by the user, also of the row already selected, but not a change
    // made by selectRow().
    connect(typeMenu, &QComboBox::activated, this, &CustomGraphWindow::handleGraphType);
    periodMenu = combo();
    connect(periodMenu, &QComboBox::activated, this, &CustomGraphWindow::periodMenuAction);

    grid->addWidget(label("Name:"), 0, 0);
    grid->addWidget(nameTextField, 0, 1, 1, 2);
    grid->addWidget(label("Graph type:"), 0, 3);
    grid->addWidget(typeMenu, 0, 4, 1, 2);
    grid->addWidget(label("Web tag:"), 1, 0);
    grid->addWidget(webtagTextField, 1, 1, 1, 2);
    grid->addWidget(label("Period:"), 1, 3);
    grid->addWidget(periodMenu, 1, 4, 1, 2);

    grid->addWidget(label("Series"), 2, 1);
    grid->addWidget(label("Style"), 2, 2);
    grid->addWidget(label("Colour"), 2, 3);
    grid->addWidget(label("Width"), 2, 4);
    grid->addWidget(label("Shadow"), 2, 5);
    // Series count from 1 in the actions and views but from 0 in the arrays. Grid rows 3 to 5 lie
    // between the headings in row 2 and the background in row 6.
    for (int n = 1; n <= 3; ++n) {
        const size_t i = size_t(n - 1);
        const int row = 2 + n;
        grid->addWidget(new QLabel(Strings::format(QStringLiteral("Series %i:"), n), controls_box), row, 0);
        seriesMenu[i] = combo();
        connect(seriesMenu[i], &QComboBox::activated, this, [this, n](int r) { handleSeriesMenuAction(n, r); });
        grid->addWidget(seriesMenu[i], row, 1);
        drawingStyleMenu[i] = combo();
        drawingStyleMenu[i]->setMinimumContentsLength(6);
        // The row is the drawing style as the view stores it: 0 solid to 3 filled.
        for (const char* key : {"Solid", "Dashed", "Dotted", "Filled"})
            drawingStyleMenu[i]->addItem(ui(key));
        connect(drawingStyleMenu[i], &QComboBox::activated, this,
                [this, n](int r) { handleDrawingStyleMenuAction(n, r); });
        grid->addWidget(drawingStyleMenu[i], row, 2);
        seriesColourWell[i] = new QPushButton(controls_box);
        seriesColourWell[i]->setFixedSize(44, 22);
        connect(seriesColourWell[i], &QPushButton::clicked, this, [this, n, i] {
            // The starting colour is read at the click, so the dialog opens with the latest one.
            pickColour(seriesColourWell[i], m_seriesColours[i],
                       [this, n](const QColor& c) { handleSeriesColorAction(n, c); });
        });
        grid->addWidget(seriesColourWell[i], row, 3);
        seriesLineWidth[i] = new QDoubleSpinBox(controls_box);
        seriesLineWidth[i]->setRange(0, D::kMaxLineWidth);
        seriesLineWidth[i]->setDecimals(1);
        seriesLineWidth[i]->setSingleStep(0.1);
        seriesLineWidth[i]->setKeyboardTracking(false);
        // valueChanged also fires when code sets the box, hence the check: set-up must not report
        // stored values back as changes.
        connect(seriesLineWidth[i], &QDoubleSpinBox::valueChanged, this, [this, n](double v) {
            if (!m_settingUp)
                handleWidthAction(n, v);
        });
        grid->addWidget(seriesLineWidth[i], row, 4);
        seriesShadow[i] = new QCheckBox(controls_box);
        connect(seriesShadow[i], &QCheckBox::clicked, this, [this, n](bool on) { handleShadowAction(n, on); });
        grid->addWidget(seriesShadow[i], row, 5);
    }

    backgroundColourWell = new QPushButton(controls_box);
    backgroundColourWell->setFixedSize(44, 22);
    connect(backgroundColourWell, &QPushButton::clicked, this, [this] {
        pickColour(backgroundColourWell, m_backgroundColour,
                   [this](const QColor& c) { handleBackgroundColorAction(c); });
    });
    useGradientsCB = new QCheckBox(ui("Use gradients"), controls_box);
    connect(useGradientsCB, &QCheckBox::clicked, this, &CustomGraphWindow::handleGradientsCB);
    grid->addWidget(label("Background:"), 6, 0);
    grid->addWidget(backgroundColourWell, 6, 1, Qt::AlignLeft);
    grid->addWidget(useGradientsCB, 6, 2);

    shadowAngle = new QDoubleSpinBox(controls_box);
    shadowAngle->setRange(-6.3, 6.3);
    shadowAngle->setDecimals(2);
    shadowAngle->setSingleStep(0.1);
    shadowAngle->setKeyboardTracking(false);
    connect(shadowAngle, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_settingUp)
            handleShadow(v);
    });
    lightDistance = new QDoubleSpinBox(controls_box);
    lightDistance->setRange(0, D::kMaxLightDistance);
    lightDistance->setDecimals(1);
    lightDistance->setKeyboardTracking(false);
    connect(lightDistance, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_settingUp)
            handleLightDistance(v);
    });
    grid->addWidget(label("Shadow angle:"), 6, 3);
    grid->addWidget(shadowAngle, 6, 4);
    grid->addWidget(label("Light distance:"), 7, 3);
    grid->addWidget(lightDistance, 7, 4);

    webWidthNumber = new QSpinBox(controls_box);
    webHeightNumber = new QSpinBox(controls_box);
    for (QSpinBox* s : {webWidthNumber, webHeightNumber}) {
        s->setRange(int(D::kMinPictureSide), int(D::kMaxPictureSide));
        // Without this, typing 314 would resize the web copy to 3 and then 31 on the way.
        s->setKeyboardTracking(false);
    }
    connect(webWidthNumber, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_settingUp)
            handleWebWidth(v);
    });
    connect(webHeightNumber, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_settingUp)
            handleWebHeight(v);
    });
    auto* webSize = new QHBoxLayout;
    webSize->addWidget(webWidthNumber);
    webSize->addWidget(new QLabel(QStringLiteral("x"), controls_box));
    webSize->addWidget(webHeightNumber);
    grid->addWidget(label("Web size:"), 7, 0);
    grid->addLayout(webSize, 7, 1);
    cloneButton = new QPushButton(ui("Clone Graph"), controls_box);
    // The id is read at the click; it is not known yet when the button is made.
    connect(cloneButton, &QPushButton::clicked, this, [this] { myManager.cloneCustomGraph(m_uniqueId); });
    grid->addWidget(cloneButton, 7, 5);
    outer->addWidget(controls_box);

    // Both views ask this window for the graph's name and source while drawing, so picture and web
    // copy carry the same title.
    m_view->setWindowController(this);
    m_webWindow->view()->setWindowController(this);
}

void CustomGraphWindow::showWellColour(QPushButton* well, const QColor& colour)
{
    // name() gives the colour without its alpha, so the well shows a translucent colour as opaque.
    well->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid #606060; }").arg(colour.name()));
}

void CustomGraphWindow::pickColour(QPushButton*, const QColor& current, std::function<void(const QColor&)> apply)
{
    // The dialog does not block the window and frees itself on closing. Each colour tried in it is
    // applied at once, so the graph follows the choice while the dialog is still open.
    auto* dialog = new QColorDialog(current, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, true);
    // The function is copied into the connection because the caller's object is gone by the time a
    // colour is picked.
    connect(dialog, &QColorDialog::currentColorChanged, this, [apply](const QColor& c) { apply(c); });
    dialog->show();
}

void CustomGraphWindow::selectRow(QComboBox* menu, int64_t row)
{
    const QSignalBlocker block(menu);
    // A row outside the menu leaves nothing selected: row 20 of a 15-row menu gives -1. The stored
    // row itself is not changed here.
    menu->setCurrentIndex(row >= 0 && row < menu->count() ? int(row) : -1);
}

// A control shows a value set by an action without reporting it again.
template <typename Box>
void CustomGraphWindow::showValue(Box* box, double value)
{
    // setValue() would otherwise emit valueChanged and start the same action again.
    const QSignalBlocker block(box);
    box->setValue(value);
}

// ---------------------------------------------------------------------------
// Series menus

void CustomGraphWindow::addSeriesRow(QComboBox* menu, const QString& title, int64_t selector)
{
    menu->addItem(title);
    // Both lists grow in step with the menu, so a row finds its selector and title at the same
    // index. The three menus are appended one after another: with 15 rows each, row 4 of the
    // second menu is at 19. As their rows are alike, the first block serves all three.
    m_rtMenuSelectors.push_back(selector);
    m_rtMenuSelectorStrings.append(title);
}

void CustomGraphWindow::setupSeriesMenusForRT(QComboBox* menu)
{
    // Adds a row only if the station has a channel of the type and that channel has a name; the
    // result tells whether it did.
    auto station = [&](int type, int64_t selector) {
        const qint64 channel = m_channels.firstChannelOfType(type);
        if (channel < 0)
            return false;
        const QString name = m_channels.channelName(channel);
        if (name.isEmpty())
            return false;
        addSeriesRow(menu, name, selector);
        return true;
    };
    for (const SeriesRow& r : kRealTimeRows) {
        if (r.channelType == 0)
            addSeriesRow(menu, ui(r.title), r.selector);
        else
            station(r.channelType, r.selector);
    }
    // The rain row exists either way: under the channel's own name if there is one, else under the
    // fixed title, with selector 8 in both cases.
    if (!station(10, 8))
        addSeriesRow(menu, ui("Rain/day"), 8);
    addSeriesRow(menu, ui("Cloud Base"), 16);
    for (const ExtraRun& run : kExtraRuns)
        for (int t = run.firstType; t <= run.lastType; ++t)
            station(t, run.firstSelector + (t - run.firstType));
    // Type 59, for example, gives selector 64. These types appear in the real-time menus only.
    for (int t = 57; t <= 61; ++t)
        station(t, 62 + (t - 57));
    for (int t = 503; t <= 507; ++t)
        station(t, 200 + (t - 503));
}

void CustomGraphWindow::setupSeriesMenusForMinMaxAv(QComboBox* menu)
{
    // These rows are added without asking the station, so their numbers do not depend on its
    // channels; only the extra sensors below do.
    for (const SeriesRow& r : kStatisticsRows)
        addSeriesRow(menu, ui(r.title), r.selector);
    auto station = [&](int type, int64_t selector) {
        const qint64 channel = m_channels.firstChannelOfType(type);
        if (channel < 0)
            return;
        const QString name = m_channels.channelName(channel);
        if (!name.isEmpty())
            addSeriesRow(menu, name, selector);
    };
    // The selector advances with the type even when a sensor is absent: in the run from 41 to 44,
    // type 42 gives 34 whether or not 41 exists.
    for (const ExtraRun& run : kExtraRuns)
        for (int t = run.firstType; t <= run.lastType; ++t)
            station(t, run.firstSelector + (t - run.firstType));
    for (int t = 503; t <= 507; ++t)
        station(t, 200 + (t - 503));
}

void CustomGraphWindow::setupSeriesMenus()
{
    // The web copy reads the tables while it draws a remote picture.
    QMutexLocker locker(&m_webWindow->view()->mutex());
    // Cleared once, before the loop, because all three menus append to the same lists.
    m_rtMenuSelectors.clear();
    m_rtMenuSelectorStrings.clear();
    for (QComboBox* menu : seriesMenu) {
        const QSignalBlocker block(menu);
        menu->clear();
        addSeriesRow(menu, ui("None"), 0);
        // The menu shows a word for no series, while the title list keeps an empty text for row 0.
        m_rtMenuSelectorStrings.back().clear();
        // Reads the stored type, so callers must set type_menu_selected_item first.
        if (type_menu_selected_item == 0 || type_menu_selected_item == 4)
            setupSeriesMenusForRT(menu);
        else
            setupSeriesMenusForMinMaxAv(menu);
    }
}

void CustomGraphWindow::populatePeriodMenu()
{
    const QSignalBlocker block(periodMenu);
    periodMenu->clear();
    // The rows come from the shown view's plotter, so setType() must have run for the new type.
    // Refilling loses the old selection; the caller selects a row afterwards.
    if (CustomGraphPlotter* plotter = m_view->getGraphPlotter())
        periodMenu->addItems(plotter->setupPeriodMenu());
}

// ---------------------------------------------------------------------------
// Set-up

void CustomGraphWindow::setupFromDictionary(const CustomGraphDefinition& d, bool)
{
    // Keeps the values set below from being reported to the manager as if the user had changed
    // them.
    m_settingUp = true;
    m_name = d.graph_name;
    m_webTag = d.web_tag;
    visible = d.window_open;
    m_uniqueId = d.unique_id;
    period_menu_selected_item = d.period_menu;
    type_menu_selected_item = d.type_menu;
    series_menu_selected_item = d.series_menu;
    drawing_style_menu_selected_item = d.drawing_style_menu;
    drawing_width = d.drawing_width;
    shadow = d.drawing_shadow;
    shadow_angle = d.shadow_angle;
    light_distance = d.light_distance;
    setWindowTitle(m_name);

    // Needs the type stored above, and must come before any series row is selected.
    setupSeriesMenus();
    bothViews([&](CustomGraphView& v) { v.setType(type_menu_selected_item); });
    selectRow(typeMenu, type_menu_selected_item);

    // A row stored under a station with more channels reads as the first row.
    const qint64 channels = m_channels.numberOfChannels();
    for (int n = 1; n <= 3; ++n) {
        int64_t& row = series_menu_selected_item[size_t(n - 1)];
        // The limit is the number of channels, not the length of the menu. With 12 channels a
        // stored row 20 becomes 1 and is saved at once, while row 12 stays. A count of 0 leaves
        // the stored rows alone.
        if (channels > 0 && row > channels) {
            row = 1;
            myManager.updateSeries(n, row, m_uniqueId);
        }
        selectRow(seriesMenu[size_t(n - 1)], row);
        selectRow(drawingStyleMenu[size_t(n - 1)], drawing_style_menu_selected_item[size_t(n - 1)]);
    }
    // Writing these settings in one call puts them under one lock, so a remote picture cannot fall
    // between two of them.
    bothViews([&](CustomGraphView& v) {
        for (int n = 1; n <= 3; ++n) {
            v.setSeries(n, series_menu_selected_item[size_t(n - 1)]);
            v.setDrawingStyle(n, drawing_style_menu_selected_item[size_t(n - 1)]);
        }
        v.setShadowAngle(shadow_angle);
        v.setLightDistance(light_distance);
        v.setUseGradients(d.use_gradients);
        v.setWebWidth(d.web_width);
        v.setWebHeight(d.web_height);
    });
    useGradientsCB->setChecked(d.use_gradients);
    // setWebWidth() above only stores a number in the views; this resizes the web copy itself,
    // from which the web pictures are drawn.
    m_webWindow->setWidth(d.web_width);
    m_webWindow->setHeight(d.web_height);
    webWidthNumber->setValue(int(d.web_width));
    webHeightNumber->setValue(int(d.web_height));

    // Possible only after setType() above; the row is selected once the menu is filled.
    populatePeriodMenu();
    selectRow(periodMenu, period_menu_selected_item);
    bothViews([&](CustomGraphView& v) { v.setPeriod(period_menu_selected_item); });
    nameTextField->setText(m_name);
    webtagTextField->setText(m_webTag);

    m_seriesColours = d.series_colour;
    m_backgroundColour = d.background_colour;
    for (int n = 1; n <= 3; ++n) {
        const size_t i = size_t(n - 1);
        showWellColour(seriesColourWell[i], m_seriesColours[i]);
        // The box rounds to one decimal for display, while the views below get the stored width as
        // it is.
        seriesLineWidth[i]->setValue(drawing_width[i]);
        seriesShadow[i]->setChecked(shadow[i]);
    }
    showWellColour(backgroundColourWell, m_backgroundColour);
    bothViews([&](CustomGraphView& v) {
        for (int n = 1; n <= 3; ++n) {
            const size_t i = size_t(n - 1);
            v.setSeriesColour(n, m_seriesColours[i]);
            v.setSeriesLineWidth(n, drawing_width[i]);
            v.setSeriesShadow(n, shadow[i]);
        }
        v.setBackgroundColour(m_backgroundColour);
    });
    shadowAngle->setValue(shadow_angle);
    lightDistance->setValue(light_distance);

    // The frame; the view keeps the rest of the window when the settings box
    // is hidden.
    QRect frame(int(d.window_orig_x), int(d.window_orig_y), int(d.window_width), int(d.window_height));
    const bool open = d.disclosure_open;
    controls_box->setVisible(open);
    disclosureTriangle->setChecked(open);
    disclosureTriangle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // Open settings need their own size plus 30 across and 250 down, which leaves room for the
    // graph. A hint of 600 x 220 gives a minimum of 630 x 470.
    const QSize box = controls_box->sizeHint();
    if (open)
        setMinimumSize(box.width() + 30, box.height() + 250);
    else
        setMinimumSize(300, 200);
    // A stored frame smaller than the minimum grows but keeps its top left corner: 400 x 300
    // becomes 630 x 470 in the example above.
    if (open)
        frame.setSize(frame.size().expandedTo(minimumSize()));
    // A graph made or cloned by the user opens beside the windows already
    // there rather than on top of one of them.
    if (!myManager.isLoadingWindows())
        frame = WindowPlacement::cascaded(frame, this);
    // Still inside set-up, so the move and resize this causes are not saved as the user's.
    setGeometry(frame);
    // Cleared before the window is shown, so later moves by the user are recorded.
    m_settingUp = false;
    if (visible)
        showInFront();
}

// ---------------------------------------------------------------------------
// Control actions

void CustomGraphWindow::periodMenuAction(int row)
{
    // The row is kept here as well as in the menu, since the menu is emptied and refilled when the
    // type changes.
    period_menu_selected_item = row;
    selectRow(periodMenu, row);
    bothViews([&](CustomGraphView& v) { v.setPeriod(row); });
    redraw();
    myManager.updatePeriod(row, m_uniqueId);
}

void CustomGraphWindow::handleSeriesMenuAction(int n, int row)
{
    // The array index below has no check of its own: n of 0 would wrap to a huge size_t.
    if (n < 1 || n > 3)
        return;
    series_menu_selected_item[size_t(n - 1)] = row;
    selectRow(seriesMenu[size_t(n - 1)], row);
    bothViews([&](CustomGraphView& v) { v.setSeries(n, row); });
    // Only the shown view needs a repaint; the web copy uses the new row the next time a picture
    // is made.
    redraw();
    myManager.updateSeries(n, row, m_uniqueId);
}

void CustomGraphWindow::handleDrawingStyleMenuAction(int n, int row)
{
    if (n < 1 || n > 3)
        return;
    // Stored as the plain menu row, which is also the style number the views use.
    drawing_style_menu_selected_item[size_t(n - 1)] = row;
    selectRow(drawingStyleMenu[size_t(n - 1)], row);
    bothViews([&](CustomGraphView& v) { v.setDrawingStyle(n, row); });
    redraw();
    myManager.updateDrawingStyle(n, row, m_uniqueId);
}

void CustomGraphWindow::handleWidthAction(int n, double width)
{
    if (n < 1 || n > 3)
        return;
    // Held to the limits first, so control, views and manager all get the same number.
    width = D::clampLineWidth(width);
    drawing_width[size_t(n - 1)] = width;
    showValue(seriesLineWidth[size_t(n - 1)], width);
    bothViews([&](CustomGraphView& v) { v.setSeriesLineWidth(n, width); });
    redraw();
    myManager.updateDrawingWidth(n, width, m_uniqueId);
}

void CustomGraphWindow::handleShadowAction(int n, bool on)
{
    if (n < 1 || n > 3)
        return;
    shadow[size_t(n - 1)] = on;
    // setChecked() does not emit clicked, so this does not come back here.
    seriesShadow[size_t(n - 1)]->setChecked(on);
    bothViews([&](CustomGraphView& v) { v.setSeriesShadow(n, on); });
    redraw();
    myManager.updateDrawingShadow(n, on, m_uniqueId);
}

void CustomGraphWindow::handleShadow(double angle)
{
    shadow_angle = angle;
    // Set silently, so the action also works when it is not the spin box that starts it.
    showValue(shadowAngle, angle);
    bothViews([&](CustomGraphView& v) { v.setShadowAngle(angle); });
    redraw();
    myManager.updateShadowAngle(angle, m_uniqueId);
}

void CustomGraphWindow::handleLightDistance(double distance)
{
    light_distance = distance;
    showValue(lightDistance, distance);
    // Both views share one light distance for all three series, unlike width and shadow, which are
    // set per series.
    bothViews([&](CustomGraphView& v) { v.setLightDistance(distance); });
    redraw();
    myManager.updateLightDistance(distance, m_uniqueId);
}

void CustomGraphWindow::handleSeriesColorAction(int n, const QColor& colour)
{
    if (n < 1 || n > 3)
        return;
    // The button shows the colour only through its style sheet; this copy is what the next colour
    // dialog starts from.
    m_seriesColours[size_t(n - 1)] = colour;
    showWellColour(seriesColourWell[size_t(n - 1)], colour);
    bothViews([&](CustomGraphView& v) { v.setSeriesColour(n, colour); });
    redraw();
    myManager.updateSeriesColour(n, colour, m_uniqueId);
}

void CustomGraphWindow::handleBackgroundColorAction(const QColor& colour)
{
    m_backgroundColour = colour;
    showWellColour(backgroundColourWell, colour);
    // The views derive the text colour and the shades in the key from the background when they
    // next draw, so nothing more is set here.
    bothViews([&](CustomGraphView& v) { v.setBackgroundColour(colour); });
    redraw();
    myManager.updateBackgroundColour(colour, m_uniqueId);
}

void CustomGraphWindow::handleGradientsCB(bool on)
{
    useGradientsCB->setChecked(on);
    bothViews([&](CustomGraphView& v) { v.setUseGradients(on); });
    redraw();
    myManager.updateUseGradients(on, m_uniqueId);
}

void CustomGraphWindow::handleWebWidth(int width)
{
    const int64_t w = D::clampPictureSide(width);
    showValue(webWidthNumber, double(w));
    bothViews([&](CustomGraphView& v) { v.setWebWidth(w); });
    {
        // setWidth() reads the current height and then stores both sides, so the lock has to span
        // the two steps. The shown view keeps its size, and no repaint is asked for.
        QMutexLocker locker(&m_webWindow->view()->mutex());
        m_webWindow->setWidth(w);
    }
    myManager.updateWebWidth(w, m_uniqueId);
}

void CustomGraphWindow::handleWebHeight(int height)
{
    const int64_t h = D::clampPictureSide(height);
    showValue(webHeightNumber, double(h));
    bothViews([&](CustomGraphView& v) { v.setWebHeight(h); });
    {
        // Locked for the same reason as the width: here the width is read back and stored with the
        // new height.
        QMutexLocker locker(&m_webWindow->view()->mutex());
        m_webWindow->setHeight(h);
    }
    myManager.updateWebHeight(h, m_uniqueId);
}

void CustomGraphWindow::nameTextFieldAction()
{
    const QString name = nameTextField->text();
    // editingFinished also comes when the field merely loses the focus, so an unchanged name must
    // not reach the manager.
    if (name == m_name)
        return;
    // The manager records the name first; a refused name changes nothing.
    if (!myManager.updateWindowName(name, m_uniqueId)) {
        nameTextField->setText(m_name);
        return;
    }
    {
        // drawKey() asks this window for its name while the web copy is being drawn, possibly on
        // another thread; changing the string under that view's mutex keeps the two apart.
        CustomGraphView& web = *m_webWindow->view();
        QMutexLocker locker(&web.mutex());
        m_name = name;
    }
    setWindowTitle(m_name);
    redraw();
}

void CustomGraphWindow::handleGraphType(int row)
{
    // Kept for the group comparison, as the stored type is replaced before the menus are rebuilt.
    const int64_t old = type_menu_selected_item;
    const int64_t type = D::clampType(row);
    type_menu_selected_item = type;
    setupSeriesMenus();
    // Going from type 1 to 3 or from 0 to 4 stays in a group and keeps the rows. Going from 3 to 5
    // changes group: row 6 stays, row 17 becomes 0 and its series is no longer drawn.
    if (typeGroup(old) != typeGroup(type)) {
        for (int64_t& r : series_menu_selected_item)
            if (r > 14)
                r = 0;
        bothViews([&](CustomGraphView& v) {
            for (int n = 1; n <= 3; ++n)
                v.setSeries(n, series_menu_selected_item[size_t(n - 1)]);
        });
    }
    // Rebuilding the menus dropped their selections, so the rows are selected again even if none
    // was reset.
    for (int n = 1; n <= 3; ++n)
        selectRow(seriesMenu[size_t(n - 1)], series_menu_selected_item[size_t(n - 1)]);
    // Must precede populatePeriodMenu(), which asks the new plotter for its rows.
    bothViews([&](CustomGraphView& v) { v.setType(type); });
    selectRow(typeMenu, type);
    populatePeriodMenu();
    // Period rows belong to the type, so the choice starts again at the first one, also when the
    // user picks the current type once more.
    period_menu_selected_item = 0;
    selectRow(periodMenu, 0);
    bothViews([&](CustomGraphView& v) { v.setPeriod(0); });
    redraw();
    myManager.updateType(type, m_uniqueId);
    myManager.updatePeriod(0, m_uniqueId);
    // The three rows are reported even if unchanged, so the saved definition matches whatever was
    // reset above.
    for (int n = 1; n <= 3; ++n)
        myManager.updateSeries(n, series_menu_selected_item[size_t(n - 1)], m_uniqueId);
}

void CustomGraphWindow::disclosureButton(bool open)
{
    disclosureTriangle->setChecked(open);
    disclosureTriangle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    const QSize box = controls_box->sizeHint();
    const QSize minimum(box.width() + 30, box.height() + 250);
    // Showing or hiding the box resizes the graph; it is drawn coarsely until the view widget's
    // timer leads to endResize().
    m_view->setResizing(true);
    // Mutes moveEvent() and liveResize() for the steps below; the final frame is saved by
    // endResize().
    m_settingUp = true;
    if (open) {
        // Remembers the frame from before the settings opened, so closing them can bring back
        // position and size.
        savedWindowFrame = geometry();
        // Only a side that is too short grows: a window of 900 x 300 with a minimum of 630 x 470
        // becomes 900 x 470.
        if (width() < minimum.width() || height() < minimum.height())
            resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));
        setMinimumSize(minimum);
        controls_box->show();
    } else {
        controls_box->hide();
        // Lowered before the old frame returns, as the larger minimum would keep the window from
        // shrinking.
        setMinimumSize(300, 200);
        // A width of 0 means no frame was saved, as when the window was set up with its settings
        // already open; it then keeps its size. The frame is used once and cleared.
        if (savedWindowFrame.width() != 0) {
            setGeometry(savedWindowFrame);
            savedWindowFrame = QRect();
        }
    }
    m_settingUp = false;
    myManager.updateDisclosure(open, m_uniqueId);
}

// ---------------------------------------------------------------------------
// Resizing, moving, closing

bool CustomGraphWindow::settingsShown() const
{
    // isHidden() looks at the box's own state, so the answer is right even while the whole window
    // is off screen, where isVisible() would be false.
    return controls_box && !controls_box->isHidden();
}

void CustomGraphWindow::liveResize()
{
    if (m_settingUp || m_killed)
        return;
    // The view widget passes its new size to the view before it signals, so this is the current
    // size. The text stays until endResize() clears it.
    const QSizeF s = m_view->size();
    viewSizeText->setText(Strings::format(QStringLiteral("Graph Size:%ix%i"), int(s.width()), int(s.height())));
    m_view->setResizing(true);
}

void CustomGraphWindow::endResize()
{
    if (m_killed)
        return;
    viewSizeText->clear();
    // Saves the frame once, after the resize has settled, instead of at each step; a window that
    // is not visible does not overwrite the saved one.
    if (isVisible())
        myManager.updateSize(QRectF(geometry()), m_uniqueId);
    // Must precede the repaint, which then draws the graph in full detail.
    m_view->setResizing(false);
    redraw();
}

void CustomGraphWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // geometry() leaves out the title bar and borders, just as setGeometry() does in set-up, so a
    // saved frame does not creep at each restore.
    if (!m_settingUp && !m_killed && isVisible())
        myManager.updateSize(QRectF(geometry()), m_uniqueId);
}

void CustomGraphWindow::closeEvent(QCloseEvent* event)
{
    // Only a real close is recorded. kill() hides the window without a close event, so a graph
    // that is open when its window is destroyed is not marked as closed.
    if (!m_killed)
        myManager.updateWindowOpen(false, m_uniqueId);
    event->accept();
}

void CustomGraphWindow::showInFront()
{
    if (m_killed)
        return;
    show();
    // show() does not lift a window that is already visible, so it is also raised and given the
    // focus.
    raise();
    activateWindow();
}

void CustomGraphWindow::display()
{
    if (m_killed || !m_viewWidget)
        return;
    if (isVisible())
        m_viewWidget->repaint();
}

void CustomGraphWindow::kill()
{
    if (m_killed)
        return;
    // Set before hiding, so events caused by hiding are no longer reported. There is no way back:
    // showInFront() and bothViews() do nothing from here on, and a second call returns at once.
    m_killed = true;
    hide();
}
