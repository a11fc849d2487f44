/*
 * Runs one gauge window: a settings panel sits under a gauge view, and a second, undisplayed view
 * makes the web picture. Set-up reads a stored definition into the controls and the views; after
 * that, the control handlers pass new values to the views and to the manager, which knows the
 * gauge by m_uniqueId. The flags m_settingUp, doing_transparent and m_killed keep the program's
 * own changes from being saved as the user's. A factory builds windows and runs their set-up, and
 * kill() ends one by stopping its timers and deleting the web twin.
 */
#include "gauges/CustomGaugeWindow.h"
#include "platform/WindowPlacement.h"

#include "gauges/CustomGaugeArtwork.h"
#include "gauges/CustomGaugeDefinition.h"
#include "gauges/CustomGaugeView.h"
#include "gauges/CustomGaugeWebWindow.h"
#include "platform/Diagnostics.h"
#include "platform/Strings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace D = CustomGaugeDefinition;

namespace {

QString ui(const char* key)
{
    return Strings::get(QString::fromUtf8(key));
}

// The factory colours: main pointer, pointers 1-3, scale numerals, scale, labels.
QColor factoryColour(int item)
{
    // Pointer 3 is item 6, after the scale and label items, so the white pointers are 1, 2 and 6
    // while 3, 4 and 5 fall through to grey.
    switch (item) {
    case 0: return QColor::fromRgbF(1.0f, 0.4f, 0.0f);
    case 1:
    case 2:
    case 6: return QColor::fromRgbF(1.0f, 1.0f, 1.0f);
    default: return QColor::fromRgbF(0.8f, 0.8f, 0.8f);
    }
}

// Colour well tag (1-7) to colour item and back.
int itemOfTag(int tag)
{
    // Tag 7, the well for pointer 3, becomes item 6.
    return tag - 1;
}

// A stored colour component brought into 0 to 1: 1.7 reads as 1, while missing, infinite or
// non-numeric values read as 0.
double unit(const QVariant& v)
{
    const double d = v.toDouble();
    return std::isfinite(d) ? qBound(0.0, d, 1.0) : 0.0;
}

// A real from the definition; `fallback` when missing, 0 or not a number.
double realOr(const QVariantMap& d, const QString& key, double fallback)
{
    const double v = d.value(key).toDouble();
    return (!std::isfinite(v) || v == 0.0) ? fallback : v;
}

bool onWayland()
{
    // The prefix test also accepts longer plugin names such as wayland-egl.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QRect mainScreenArea()
{
    // The available area leaves out task bars and docks. With no primary screen, a 1280 by 800
    // area stands in so that the frame sums still work.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

} // namespace

CustomGaugeWindow::CustomGaugeWindow(CustomGaugeManager& manager, const CustomGaugeSources& sources,
                                     const CustomGaugeChannels& channels, QWidget* parent)
    : QWidget(parent, Qt::Window), myManager(manager), m_sources(sources), m_channels(channels)
{
    // Closing the last gauge window must not make Qt quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    view = new CustomGaugeView(this);
    // The twin gets no parent, so Qt will not delete it with this window; kill() does that.
    m_webWindow = new CustomGaugeWebWindow();
    // The panel's layout takes in the view, so the view has to exist by now.
    buildPanel();
    m_resizeEnd = new QTimer(this);
    m_resizeEnd->setSingleShot(true);
    // resizeEvent restarts this single-shot timer, so endResize runs once, 400 ms after the last
    // size change, rather than at each step of a drag.
    m_resizeEnd->setInterval(400);
    connect(m_resizeEnd, &QTimer::timeout, this, &CustomGaugeWindow::endResize);
    m_fade = new QTimer(this);
    m_fade->setInterval(20);
    // One tick comes every 20 ms. Ticks 1 to 9 lower the opacity from 0.9 to 0.1, and the tenth,
    // after about 200 ms, asks the manager to flip the transparency.
    connect(m_fade, &QTimer::timeout, this, [this] {
        ++m_fadeStep;
        if (m_fadeStep < 10) {
            setWindowOpacity(1.0 - 0.1 * m_fadeStep);
            return;
        }
        // Without this stop the next tick would ask for the flip again.
        m_fade->stop();
        myManager.updateTransparent(!transparent, m_uniqueId);
    });
}

CustomGaugeWindow::~CustomGaugeWindow()
{
    // Harmless when the window was already killed, since kill() returns at once the second time.
    kill();
}

namespace {

// The program's gauge windows.
class GaugeWindowFactory final : public CustomGaugeWindowFactory
{
public:
    // Both arguments are kept as references, so they must outlive the factory.
    GaugeWindowFactory(const CustomGaugeSources& sources, const CustomGaugeChannels& channels)
        : m_sources(sources), m_channels(channels)
    {
    }

    std::unique_ptr<CustomGaugeManagedWindow> makeWindow(CustomGaugeManager& manager, const QVariantMap& definition,
                                                         bool isNew) override
    {
        auto w = std::make_unique<CustomGaugeWindow>(manager, m_sources, m_channels);
        // This bracket also covers the showing of the window at the end of set-up, which happens
        // after m_settingUp has been cleared.
        w->setDoingTransparent(true);
        w->setupFromDictionary(definition, isNew);
        w->setDoingTransparent(false);
        return w;
    }

private:
    const CustomGaugeSources& m_sources;
    const CustomGaugeChannels& m_channels;
};

} // namespace

std::unique_ptr<CustomGaugeWindowFactory> CustomGaugeWindow::factory(const CustomGaugeSources& sources,
                                                                     const CustomGaugeChannels& channels)
{
    return std::make_unique<GaugeWindowFactory>(sources, channels);
}

// Applies one change to the visible view and then to the twin, so that the screen and the web
// picture stay alike. After kill() the twin pointer is null, hence the early return.
template <typename F>
void CustomGaugeWindow::bothViews(F f)
{
    if (m_killed)
        return;
    f(*view);
    f(*m_webWindow->getView());
}

// ---------------------------------------------------------------------------
// The settings panel

void CustomGaugeWindow::buildPanel()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The layout must not impose its own minimum on the window; the setMinimumSize calls in set-up
    // and in disclosureButton decide it.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    // Only the view has a stretch factor, so spare height goes to the gauge and not to the
    // triangle's bar or the panel.
    outer->addWidget(view, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 0);
    disclosureTriangle = new QToolButton(this);
    disclosureTriangle->setCheckable(true);
    disclosureTriangle->setAutoRaise(true);
    disclosureTriangle->setFixedSize(22, 22);
    disclosureTriangle->setArrowType(Qt::RightArrow);
    disclosureTriangle->setToolTip(ui("Gauge settings"));
    // clicked fires for the user's clicks but not for setChecked, so code can set the triangle
    // without running disclosureButton again.
    connect(disclosureTriangle, &QToolButton::clicked, this, [this](bool on) { disclosureButton(on); });
    bar->addWidget(disclosureTriangle);
    bar->addStretch(1);
    outer->addLayout(bar);

    controls_box = new QWidget(this);
    auto* grid = new QGridLayout(controls_box);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto label = [this](const char* key) { return new QLabel(ui(key), controls_box); };
    auto combo = [this] {
        auto* c = new QComboBox(controls_box);
        // The width follows a fixed ten-character minimum instead of the longest entry, so a long
        // channel name cannot stretch the panel.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(10);
        return c;
    };

    // Name, web tag, web size.
    gaugeName = new QLineEdit(controls_box);
    // editingFinished comes on Return and on loss of focus, even with unchanged text;
    // handleGaugeName drops that case.
    connect(gaugeName, &QLineEdit::editingFinished, this, &CustomGaugeWindow::handleGaugeName);
    webTagTextField = new QLineEdit(controls_box);
    webTagTextField->setReadOnly(true);
    webSize = new QSpinBox(controls_box);
    // The range is set before the signal is connected, because raising the initial 0 to the
    // minimum already emits valueChanged.
    webSize->setRange(D::kMinSide, D::kMaxSide);
    // With tracking off, typing 1000 does not pass through 100 and save that size on the way.
    webSize->setKeyboardTracking(false);
    connect(webSize, &QSpinBox::valueChanged, this, [this] { handleWebSize(); });
    grid->addWidget(label("Name:"), 0, 0);
    grid->addWidget(gaugeName, 0, 1, 1, 2);
    grid->addWidget(label("Web tag:"), 0, 3);
    grid->addWidget(webTagTextField, 0, 4);
    grid->addWidget(label("Web size:"), 1, 3);
    grid->addWidget(webSize, 1, 4);

    // Base and glass.
    baseType = combo();
    // The row number itself is passed to the views and stored, so the order here is part of the
    // saved data. Inserting an entry in the middle would change the base of existing gauges.
    for (const char* key : {"Blue chrome", "Carbon fibre", "Aluminium", "Bronze", "Wood", "Dark wood", "Cream"})
        baseType->addItem(ui(key));
    glassType = combo();
    for (const char* key : {"Clear glass", "Domed glass", "Reflection glass"})
        glassType->addItem(ui(key));
    // activated reports the user's choices only, so the setCurrentIndex calls of set-up do not
    // reach these handlers. Sliders, spin boxes and check boxes signal on program changes too,
    // which is why theirs test m_settingUp.
    connect(baseType, &QComboBox::activated, this, &CustomGaugeWindow::handleBaseType);
    connect(glassType, &QComboBox::activated, this, &CustomGaugeWindow::handleGlassType);
    grid->addWidget(label("Base:"), 1, 0);
    grid->addWidget(baseType, 1, 1, 1, 2);
    grid->addWidget(label("Glass:"), 2, 0);
    grid->addWidget(glassType, 2, 1);
    glassOpacity = new QSlider(Qt::Horizontal, controls_box);
    glassOpacity->setRange(0, 100);
    // Opacity tag 1 is the glass, and the pointers follow as tags 2 to 5. The slider counts in
    // percent, so 15 is passed on as 0.15.
    connect(glassOpacity, &QSlider::valueChanged, this, [this](int v) {
        if (!m_settingUp)
            handleOpacity(1, v / 100.0);
    });
    grid->addWidget(glassOpacity, 2, 2);

    // The pointers: one column each.
    const int top = 3;
    grid->addWidget(label("Main pointer"), top, 1);
    grid->addWidget(label("Pointer 1"), top, 2);
    grid->addWidget(label("Pointer 2"), top, 3);
    grid->addWidget(label("Pointer 3"), top, 4);
    grid->addWidget(label("Channel:"), top + 1, 0);
    grid->addWidget(label("Style:"), top + 2, 0);
    grid->addWidget(label("Opacity:"), top + 3, 0);
    grid->addWidget(label("Width:"), top + 4, 0);
    grid->addWidget(label("Colour:"), top + 5, 0);

    channelIDMenu = combo();
    connect(channelIDMenu, &QComboBox::activated, this, &CustomGaugeWindow::handleChannelIDMenuAction);
    grid->addWidget(channelIDMenu, top + 1, 1);
    needle1StyleMenu = combo();
    needle1StyleMenu->addItem(ui("Short pointer"));
    needle1StyleMenu->addItem(ui("Long pointer"));
    connect(needle1StyleMenu, &QComboBox::activated, this, &CustomGaugeWindow::handleNeedle1Style);
    grid->addWidget(needle1StyleMenu, top + 2, 1);
    // Auxiliary pointers are numbered 1 to 3, stored at index n - 1 and placed in grid column n +
    // 1. The lambdas capture n by value because they run long after the loop has ended.
    for (int n = 1; n <= 3; ++n) {
        QComboBox* menu = combo();
        auxPointerMenu[size_t(n - 1)] = menu;
        connect(menu, &QComboBox::activated, this, [this, n](int row) { handleAuxPointerMenuAction(n, row); });
        grid->addWidget(menu, top + 1, 1 + n);
        QComboBox* bug = combo();
        bug->addItem(ui("Pointer"));
        bug->addItem(ui("Marker"));
        auxPointerBugMenu[size_t(n - 1)] = bug;
        connect(bug, &QComboBox::activated, this, [this, n](int row) { handleAuxPointerBugMenuAction(n, row); });
        grid->addWidget(bug, top + 2, 1 + n);
    }
    // Here ptr 0 is the main pointer and 1 to 3 are the auxiliary ones. Opacity tags are ptr + 2
    // and width tags ptr + 1, and the handlers undo these offsets.
    for (int ptr = 0; ptr < 4; ++ptr) {
        auto* slider = new QSlider(Qt::Horizontal, controls_box);
        slider->setRange(0, 100);
        ptrOpacity[size_t(ptr)] = slider;
        connect(slider, &QSlider::valueChanged, this, [this, ptr](int v) {
            if (!m_settingUp)
                handleOpacity(ptr + 2, v / 100.0);
        });
        grid->addWidget(slider, top + 3, 1 + ptr);
        auto* width = new QDoubleSpinBox(controls_box);
        // Set before connecting, since lifting the box from 0 to 0.5 emits valueChanged.
        width->setRange(0.5, 20.0);
        width->setDecimals(1);
        width->setSingleStep(0.5);
        width->setKeyboardTracking(false);
        ptrWidth[size_t(ptr)] = width;
        connect(width, &QDoubleSpinBox::valueChanged, this, [this, ptr](double v) {
            if (!m_settingUp)
                handlPtrWidth(ptr + 1, v);
        });
        grid->addWidget(width, top + 4, 1 + ptr);
    }
    // Makes the colour button for one tag and files it under tag - 1. Tags have to stay within 1
    // to 7, the range that showWellColour and live_colour accept.
    auto well = [this](int tag) {
        auto* b = new QPushButton(controls_box);
        b->setFixedSize(48, 22);
        b->setToolTip(ui("Choose a colour"));
        colourWells[size_t(tag - 1)] = b;
        connect(b, &QPushButton::clicked, this, [this, tag] {
            // The dialog starts from the colour last shown in the well and is not modal; it
            // deletes itself on closing.
            auto* dialog = new QColorDialog(m_wellColours[size_t(tag - 1)], this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // This signal comes while the user is still choosing, so the gauge follows the
            // selection before the dialog is closed.
            connect(dialog, &QColorDialog::currentColorChanged, this,
                    [this, tag](const QColor& c) { live_colour(tag, c); });
            dialog->show();
        });
        return b;
    };
    // Wells by tag: 1 main, 2 pointer 1, 3 pointer 2, 7 pointer 3.
    grid->addWidget(well(1), top + 5, 1, Qt::AlignLeft);
    grid->addWidget(well(2), top + 5, 2, Qt::AlignLeft);
    grid->addWidget(well(3), top + 5, 3, Qt::AlignLeft);
    grid->addWidget(well(7), top + 5, 4, Qt::AlignLeft);

    // Scale and label colours, manual range, font.
    const int low = top + 6;
    auto* colours = new QHBoxLayout;
    colours->addWidget(label("Scale numerals:"));
    colours->addWidget(well(4));
    colours->addSpacing(12);
    colours->addWidget(label("Scale:"));
    colours->addWidget(well(5));
    colours->addSpacing(12);
    colours->addWidget(label("Labels:"));
    colours->addWidget(well(6));
    colours->addStretch(1);
    grid->addLayout(colours, low, 0, 1, 5);

    manualMaxMinCB = new QCheckBox(ui("Manual range"), controls_box);
    manualMax = new QDoubleSpinBox(controls_box);
    manualMin = new QDoubleSpinBox(controls_box);
    for (QDoubleSpinBox* box : {manualMax, manualMin}) {
        // The box clamps to this range and rounds to two decimals, and the views are given the
        // box's value, so these limits apply to stored ranges as well.
        box->setRange(-100000.0, 100000.0);
        box->setDecimals(2);
        box->setKeyboardTracking(false);
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!m_settingUp)
                handleManualMaxMin();
        });
    }
    // The check box and both number boxes lead to the same handler, which reads all three afresh.
    connect(manualMaxMinCB, &QCheckBox::toggled, this, [this] {
        if (!m_settingUp)
            handleManualMaxMin();
    });
    auto* range = new QHBoxLayout;
    range->addWidget(manualMaxMinCB);
    range->addWidget(label("Max:"));
    range->addWidget(manualMax);
    range->addWidget(label("Min:"));
    range->addWidget(manualMin);
    range->addStretch(1);
    grid->addLayout(range, low + 1, 0, 1, 5);
    minMaxWarningText = new QLabel(controls_box);
    minMaxWarningText->setStyleSheet(QStringLiteral("color: #c03020;"));
    grid->addWidget(minMaxWarningText, low + 2, 0, 1, 5);

    fontName = new QLabel(controls_box);
    auto* fontButton = new QPushButton(ui("Title Font..."), controls_box);
    connect(fontButton, &QPushButton::clicked, this, &CustomGaugeWindow::handleFont);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(label("Title font:"));
    fontRow->addWidget(fontName, 1);
    fontRow->addWidget(fontButton);
    grid->addLayout(fontRow, low + 3, 0, 1, 5);
    for (int c = 1; c <= 4; ++c)
        grid->setColumnStretch(c, 1);

    // Must come after the last row is added, because the height is taken from the finished layout.
    // Fixing it leaves any extra window height to the gauge.
    controls_box->setFixedHeight(controls_box->sizeHint().height());
    outer->addWidget(controls_box);
}

bool CustomGaugeWindow::panelShown() const
{
    // isHidden tells the panel's own state, whereas isVisible would also be false whenever the
    // window itself is not showing.
    return !controls_box->isHidden();
}

// The window's frame kept within 50 to 2000 points and on the main screen.
QRect CustomGaugeWindow::clampedFrame(QRect frame) const
{
    const QRect area = mainScreenArea();
    // The upper limit is the smaller of 2000 and the screen's side, but not below the minimum
    // side, because qBound needs its limits in order.
    const int maxW = qMax(D::kMinSide, qMin(D::kMaxSide, area.width()));
    const int maxH = qMax(D::kMinSide, qMin(D::kMaxSide, area.height()));
    frame.setWidth(qBound(D::kMinSide, frame.width(), maxW));
    frame.setHeight(qBound(D::kMinSide, frame.height(), maxH));
    // A frame that is still partly on the screen stays where it is. One wholly outside is brought
    // back: on a 1280 by 800 area at 0,0, a 300 wide frame at x = 3000 moves to 1279 - 300 = 979.
    // Wayland is left out because global window positions mean nothing there.
    if (!onWayland() && !area.intersects(frame))
        frame.moveTo(qBound(area.left(), frame.x(), area.right() - frame.width()),
                     qBound(area.top(), frame.y(), area.bottom() - frame.height()));
    return frame;
}

void CustomGaugeWindow::setupChannelIDMenu()
{
    // Rebuilds the main channel menu together with two parallel lists, where entry r holds the
    // code and title of row r. The row is what gets stored, so the order of the calls below
    // matters.
    channelIDMenu->clear();
    rtMenuSelectors.clear();
    rtMenuSelectorStrings.clear();
    // Rows should be added through this helper alone, since it keeps the menu and both lists the
    // same length.
    auto add = [this](const QString& title, qint64 code) {
        channelIDMenu->addItem(title);
        rtMenuSelectors.push_back(code);
        rtMenuSelectorStrings.append(title);
    };
    // Adds the first channel of a type under its own name and tells whether there was one. A type
    // without a channel leaves no row, so later rows move up.
    auto channelOf = [&](int type) {
        const qint64 ch = m_channels.firstChannelOfType(type);
        if (ch >= 0)
            add(m_channels.channelName(ch), ch);
        return ch >= 0;
    };
    for (int type : {1, 2, 3})
        channelOf(type);
    // When no channel supplies this type, the type number itself serves as the code, and the entry
    // is offered all the same.
    if (!channelOf(501))
        add(ui("Heat Index"), 501);
    for (int type : {4, 5, 17, 7, 8, 12, 14, 13, 23, 24, 9})
        channelOf(type);
    if (!channelOf(10))
        add(ui("Rain/day"), CustomGaugeView::kRainPerDay);
    // These two entries do not depend on any channel being present, so the menu has at least two
    // rows.
    add(ui("Wind run/day"), CustomGaugeView::kWindRunPerDay);
    add(ui("Wind rose"), CustomGaugeView::kWindRose);
    if (!channelOf(500))
        add(ui("Cloud Base"), 500);
    // The remaining types appear only where a channel exists: 25 to 40 in number order, then the
    // others in a chosen order that is not numeric.
    std::vector<int> rest;
    for (int t = 25; t <= 40; ++t)
        rest.push_back(t);
    for (int t : {41, 42, 43, 44, 49, 50, 51, 52, 45, 46, 47, 48, 53, 54, 55, 56, 62, 63, 64, 65, 57, 58, 59, 60, 61,
                  503, 504, 505, 506, 507})
        rest.push_back(t);
    for (int type : rest)
        channelOf(type);
}

void CustomGaugeWindow::setupAuxPointerMenu(int pointer)
{
    // Copies the main menu's entries below four fixed ones, so setupChannelIDMenu must have run
    // first. Row r of the main menu becomes row r + 5 here.
    QComboBox* menu = auxPointerMenu[size_t(pointer - 1)];
    std::vector<qint64>& codes = auxMenuSelectors[size_t(pointer - 1)];
    menu->clear();
    codes.clear();
    auto add = [&](const QString& title, qint64 code) {
        menu->addItem(title);
        codes.push_back(code);
    };
    add(ui("Not Used"), CustomGaugeView::kNotUsed);
    add(ui("Main Pointer Daily Average"), CustomGaugeView::kDailyAverage);
    add(ui("Main Pointer Daily High"), CustomGaugeView::kDailyHigh);
    add(ui("Main Pointer Daily Low"), CustomGaugeView::kDailyLow);
    menu->insertSeparator(menu->count());
    // The separator takes up row 4 of the menu, so the code list needs a filler there or each
    // later code would be one row off.
    codes.push_back(0);
    for (size_t i = 0; i < rtMenuSelectors.size(); ++i) {
        const qint64 code = rtMenuSelectors[i];
        // The codes are the same as in the main menu; only the two wind titles are spelled
        // differently here.
        QString title = rtMenuSelectorStrings.value(int(i));
        if (code == CustomGaugeView::kWindRunPerDay)
            title = ui("Wind Run/Day");
        else if (code == CustomGaugeView::kWindRose)
            title = ui("Wind Rose");
        add(title, code);
    }
}

void CustomGaugeWindow::disableItemsInMenus2And3(qint64 mainCode)
{
    int compare;
    // Picks the channel type that auxiliary pointers may share with the main one. The two wind
    // entries have no channel of their own to ask, so they compare against type 502.
    if (mainCode == CustomGaugeView::kWindRunPerDay || mainCode == CustomGaugeView::kWindRose)
        compare = 502;
    else if (mainCode == CustomGaugeView::kRainPerDay)
        compare = 10;  // today's rain offers the rain channels
    else
        compare = m_channels.channelType(mainCode);
    for (int n = 1; n <= 3; ++n) {
        QComboBox* menu = auxPointerMenu[size_t(n - 1)];
        const std::vector<qint64>& codes = auxMenuSelectors[size_t(n - 1)];
        // A mismatch is only logged. The loop further down stops at the shorter of the two
        // lengths, so neither list is read past its end.
        if (int(codes.size()) != menu->count())
            SL_DIAG(QStringLiteral("Error: number of items in aux pointer %1 menu inconsistent. Number of items = "
                                   "%2, number of items in menu=%3")
                        .arg(n)
                        .arg(codes.size())
                        .arg(menu->count()));
        // Single rows can be greyed out only through the item model, which is what QComboBox uses
        // by default.
        auto* model = qobject_cast<QStandardItemModel*>(menu->model());
        if (!model)
            continue;
        const int rows = qMin(int(codes.size()), menu->count());
        for (int row = 0; row < rows; ++row) {
            const qint64 code = codes[size_t(row)];
            QStandardItem* item = model->item(row);
            // Code 0 is also a valid channel number, so the row has to be tested too before it is
            // taken for the separator.
            if (!item || (code == 0 && row == 4))
                continue;
            // Codes from kWindRose to kRainPerDay are greyed out for auxiliary pointers whatever
            // the main channel is.
            if (code >= CustomGaugeView::kWindRose && code <= CustomGaugeView::kRainPerDay) {
                item->setEnabled(false);
                continue;
            }
            // A negative code is not a channel number, so its row is left as it is.
            if (code < 0)
                continue;
            const int type = m_channels.channelType(code);
            // An entry whose type the channel list cannot give keeps its present state instead of
            // being disabled.
            if (type < 0)
                continue;
            item->setEnabled(m_channels.isOfType(type, compare));
        }
    }
}

// ---------------------------------------------------------------------------
// Set-up from the definition

void CustomGaugeWindow::setupFromDictionary(const QVariantMap& d, bool)
{
    // While this is set, the handlers that signals can reach during loading do nothing, and moves
    // and resizes are not saved. Loading a gauge therefore does not write its own values back.
    m_settingUp = true;
    // 1. Transparency.
    transparent = d.value(D::kTransparent).toBool();
    // Done before the window is shown, because changing window flags hides a visible window.
    if (transparent)
        makeTransparent();
    // 3. Identity.
    m_name = d.value(D::kName).toString();
    m_webTag = d.value(D::kWebTag).toString();
    visible = d.value(D::kWindowOpen).toBool();
    // The id has to be known before the colour step below, which may already report to the
    // manager.
    m_uniqueId = d.value(D::kUniqueId).toLongLong();
    setWindowTitle(m_name);
    gaugeName->setText(m_name);
    webTagTextField->setText(m_webTag);

    // 4. Frame.
    const QRect area = mainScreenArea();
    QRect frame(int(d.value(D::kOrigX).toDouble()), int(d.value(D::kOrigY).toDouble()),
                int(d.value(D::kWidth).toDouble()), int(d.value(D::kHeight).toDouble()));
    // Noted before clamping, which would raise a missing side from 0 to 50 and hide the fact that
    // nothing was stored.
    const bool storedWidth = frame.width() > 0;
    const bool storedHeight = frame.height() > 0;
    if (storedWidth || storedHeight)
        frame = clampedFrame(frame);
    if (!storedWidth) {
        // A side that was not stored gets its default length and a place near the middle: on a
        // 1280 by 800 screen at 0,0 the window starts at 640 - 350 = 290 across and 400 - 360 = 40
        // down.
        frame.setWidth(D::kDefaultWidth);
        frame.moveLeft(area.x() + area.width() / 2 - 350);
    }
    if (!storedHeight) {
        frame.setHeight(D::kDefaultHeight);
        frame.moveTop(area.y() + area.height() / 2 - 360);
    }
    setMinimumSize(kMinimumSide, kMinimumSide);

    // 5, 6. The settings panel and the triangle.
    const bool disclosed = d.value(D::kDisclosureOpen).toBool() && !transparent;
    // A transparent gauge shows neither panel nor triangle, even if its definition says that the
    // panel was open.
    controls_box->setVisible(disclosed);
    disclosureTriangle->setChecked(disclosed);
    disclosureTriangle->setArrowType(disclosed ? Qt::DownArrow : Qt::RightArrow);
    disclosureTriangle->setVisible(!transparent);
    if (disclosed) {
        setMinimumSize(kPanelWidth, kPanelHeightAtOpen);
        // expandedTo enlarges only the sides that are too short for the panel and keeps longer
        // ones.
        frame.setSize(frame.size().expandedTo(QSize(kPanelWidth, kPanelHeightAtOpen)));
    }
    // A gauge made or cloned by the user opens beside the windows already
    // there rather than on top of one of them.
    if (!myManager.isLoadingWindows())
        frame = WindowPlacement::cascaded(frame, this);
    setGeometry(frame);

    // 7, 8. Both views; the twin at its web size.
    view->setController(this);
    view->initView();
    view->setTitle(m_name);
    const int web = qBound(D::kMinSide, int(d.value(D::kWebSize, D::kDefaultWebSize).toLongLong()), D::kMaxSide);
    m_webWindow->setSize(web);
    // This emits valueChanged, but handleWebSize returns because set-up is still running; the twin
    // was sized directly above.
    webSize->setValue(web);
    CustomGaugeView* twin = m_webWindow->getView();
    twin->setController(this);
    twin->setWeb(true);
    twin->initView();
    twin->setTitle(m_name);

    // 9. The title font.
    font = QFont(QStringLiteral("Helvetica"), 16);
    const QVariantMap stored = d.value(D::kTitleFont).toMap();
    const QString family = stored.value(D::kFontName).toString();
    const double points = stored.value(D::kFontSize).toDouble();
    if (!family.isEmpty() && QFontDatabase::families().contains(family) && std::isfinite(points) && points >= 1
        && points <= 200)
        font = QFont(family, qRound(points));
    bothViews([&](CustomGaugeView& v) { v.setTitleFont(font); });
    fontName->setText(QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSize()));

    // 10-12. The menus and their rows. A stored row outside its menu reads
    // as the first row and the file keeps what it holds.
    setupChannelIDMenu();
    for (int n = 1; n <= 3; ++n)
        setupAuxPointerMenu(n);
    auto row = [](const QVariant& v, int rows) {
        const qint64 r = v.toLongLong();
        return (r < 0 || r >= rows) ? 0 : int(r);
    };
    const int mainRow = row(d.value(D::kMainChannel), channelIDMenu->count());
    channelIDMenu->setCurrentIndex(mainRow);
    channel_ID_selected_item = mainRow;
    const qint64 mainCode = rtMenuSelectors.empty() ? 0 : rtMenuSelectors[size_t(mainRow)];
    // The views receive the code behind the row, not the row number.
    bothViews([&](CustomGaugeView& v) { v.setChannel(mainCode); });
    disableItemsInMenus2And3(mainCode);
    for (int n = 1; n <= 3; ++n) {
        QComboBox* menu = auxPointerMenu[size_t(n - 1)];
        const int r = row(d.value(D::auxPtrKey(n)), menu->count());
        // Setting a row from code also works on a greyed-out entry, so a stored choice that does
        // not match the main channel is still loaded.
        menu->setCurrentIndex(r);
        auxPointer_selected_item[size_t(n - 1)] = r;
        const qint64 code = auxMenuSelectors[size_t(n - 1)][size_t(r)];
        bothViews([&](CustomGaugeView& v) {
            if (n == 1)
                v.setAuxPointer1(code);
            else if (n == 2)
                v.setAuxPointer2(code);
            else
                v.setAuxPointer3(code);
        });
        // 13. Its style.
        QComboBox* bug = auxPointerBugMenu[size_t(n - 1)];
        const int b = row(d.value(D::auxBugKey(n)), bug->count());
        bug->setCurrentIndex(b);
        auxPointer_bug[size_t(n - 1)] = b;
        bothViews([&](CustomGaugeView& v) {
            if (n == 1)
                v.setAuxPointer1Bug(b);
            else if (n == 2)
                v.setAuxPointer2Bug(b);
            else
                v.setAuxPointer3Bug(b);
        });
    }

    // 14. Base and glass.
    const int base = row(d.value(D::kBaseType), baseType->count());
    const int glass = row(d.value(D::kGlassType), glassType->count());
    baseType->setCurrentIndex(base);
    glassType->setCurrentIndex(glass);
    bothViews([&](CustomGaugeView& v) {
        v.setBaseType(base);
        v.setGlassType(glass);
    });

    // 15-17. Opacities and widths.
    const double glassAlpha = qBound(0.0, realOr(d, D::kGlassOpacity, 0.15), 1.0);
    glassOpacity->setValue(qRound(glassAlpha * 100));
    // The views get the exact number while the slider holds whole percents: a stored 0.704 is
    // drawn as 0.704 and shown as 70. The pointer opacities below work the same way.
    bothViews([&](CustomGaugeView& v) { v.setGlassOpacity(glassAlpha); });
    for (int ptr = 0; ptr < 4; ++ptr) {
        const double alpha = qBound(0.0, realOr(d, D::ptrOpacityKey(ptr), 0.7), 1.0);
        // The main pointer falls back to a width of 4 and the others to 1. The limits are the same
        // as those of the spin boxes.
        const double width = qBound(0.5, realOr(d, D::ptrWidthKey(ptr), ptr == 0 ? 4.0 : 1.0), 20.0);
        ptrOpacity[size_t(ptr)]->setValue(qRound(alpha * 100));
        ptrWidth[size_t(ptr)]->setValue(width);
        bothViews([&](CustomGaugeView& v) {
            v.setPtrOpacity(alpha, ptr);
            v.setPtrWidth(width, ptr);
        });
    }

    // 18. Colours and the manual range.
    if (d.contains(QStringLiteral("mainPtrRed"))) {
        // The single key mainPtrRed decides for all seven colours and for the manual range. When
        // it is there, a missing component reads as 0.
        for (int item : {0, 1, 2, 6, 3, 4, 5}) {
            const QString stem = D::colourStem(item);
            const QColor c = QColor::fromRgbF(float(unit(d.value(stem + QStringLiteral("Red")))),
                                              float(unit(d.value(stem + QStringLiteral("Green")))),
                                              float(unit(d.value(stem + QStringLiteral("Blue")))));
            applyColour(item, c);
        }
        const double max = d.value(D::kMinMaxMax).toDouble();
        const double min = d.value(D::kMinMaxMin).toDouble();
        const bool on = d.value(D::kMinMaxEnabled).toLongLong() != 0;
        // An infinite or undefined number must not reach the box, so it becomes 0.
        manualMax->setValue(std::isfinite(max) ? max : 0.0);
        manualMin->setValue(std::isfinite(min) ? min : 0.0);
        manualMaxMinCB->setChecked(on);
        // The limits are read back from the boxes, so views and panel agree: a stored maximum of
        // 250000 reaches both as 100000.
        bothViews([&](CustomGaugeView& v) { v.setManualMinMax(on, manualMin->value(), manualMax->value()); });
    } else {
        for (int item : {0, 1, 2, 6, 3, 4, 5}) {
            applyColour(item, factoryColour(item));
            // Factory colours also go to the manager, the one place where set-up reports values
            // back to it.
            myManager.updateColour(factoryColour(item), item, m_uniqueId);
        }
        for (QComboBox* bug : auxPointerBugMenu)
            bug->setCurrentIndex(0);
        manualMax->setValue(0);
        manualMin->setValue(0);
        manualMaxMinCB->setChecked(false);
    }

    // 19. Main pointer style.
    const int style = row(d.value(D::kNeedle1Style), needle1StyleMenu->count());
    needle1StyleMenu->setCurrentIndex(style);
    bothViews([&](CustomGaugeView& v) { v.setNeedle1Style(style); });
    // Cleared only after the last control is filled; from here on a change in a control counts as
    // the user's.
    m_settingUp = false;

    // 20. Shown in front when it was open.
    if (visible)
        showInFront();
}

void CustomGaugeWindow::makeTransparent()
{
    // Removes the title bar and frame, so the window is dragged through the mouse events further
    // down instead.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Lets the desktop show through wherever the gauge paints nothing.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void CustomGaugeWindow::applyColour(int item, const QColor& colour)
{
    // Wells are counted from 1 and colour items from 0. The manager is not told here; callers that
    // want the colour saved do that themselves.
    showWellColour(item + 1, colour);
    bothViews([&](CustomGaugeView& v) { v.setColour(colour, item); });
}

void CustomGaugeWindow::showWellColour(int tag, const QColor& colour)
{
    if (tag < 1 || tag > 7)
        return;
    // Remembered because the colour dialog opens with this value.
    m_wellColours[size_t(tag - 1)] = colour;
    colourWells[size_t(tag - 1)]->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid #606060; }").arg(colour.name()));
}

void CustomGaugeWindow::setViewTitles(const QString& title)
{
    // Changes only what the views display. m_name stays, so a passing text such as "Diameter=300"
    // can be replaced by the name afterwards.
    bothViews([&](CustomGaugeView& v) { v.setTitle(title); });
}

// ---------------------------------------------------------------------------
// Actions

void CustomGaugeWindow::handleChannelIDMenuAction(int row)
{
    // The row indexes the code list directly, so -1 or a row past the end must stop here.
    if (row < 0 || row >= int(rtMenuSelectors.size()))
        return;
    channel_ID_selected_item = row;
    const qint64 code = rtMenuSelectors[size_t(row)];
    bothViews([&](CustomGaugeView& v) { v.setChannel(code); });
    // A new main channel changes which auxiliary entries fit, so the three menus are updated at
    // once. Auxiliary choices already made are left alone.
    disableItemsInMenus2And3(code);
    // The manager is given the row, which set-up later turns back into a code.
    myManager.updateMainChannel(row, m_uniqueId);
}

void CustomGaugeWindow::handleAuxPointerMenuAction(int pointer, int row)
{
    if (pointer < 1 || pointer > 3)
        return;
    const std::vector<qint64>& codes = auxMenuSelectors[size_t(pointer - 1)];
    if (row < 0 || row >= int(codes.size()))
        return;
    // The row counts the four fixed entries and the separator, so the first channel is reported as
    // row 5.
    auxPointer_selected_item[size_t(pointer - 1)] = row;
    const qint64 code = codes[size_t(row)];
    bothViews([&](CustomGaugeView& v) {
        if (pointer == 1)
            v.setAuxPointer1(code);
        else if (pointer == 2)
            v.setAuxPointer2(code);
        else
            v.setAuxPointer3(code);
    });
    myManager.updateAuxPointerType(pointer, row, m_uniqueId);
}

void CustomGaugeWindow::handleAuxPointerBugMenuAction(int pointer, int row)
{
    if (pointer < 1 || pointer > 3 || row < 0)
        return;
    // Row 0 is an ordinary pointer and row 1 a marker, in the order in which buildPanel adds them.
    auxPointer_bug[size_t(pointer - 1)] = row;
    bothViews([&](CustomGaugeView& v) {
        if (pointer == 1)
            v.setAuxPointer1Bug(row);
        else if (pointer == 2)
            v.setAuxPointer2Bug(row);
        else
            v.setAuxPointer3Bug(row);
    });
    myManager.updateAuxBugType(pointer, row, m_uniqueId);
}

void CustomGaugeWindow::handleBaseType(int row)
{
    bothViews([&](CustomGaugeView& v) { v.setBaseType(row); });
    myManager.updateBaseType(row, m_uniqueId);
}

void CustomGaugeWindow::handleGlassType(int row)
{
    bothViews([&](CustomGaugeView& v) { v.setGlassType(row); });
    myManager.updateGlassType(row, m_uniqueId);
}

void CustomGaugeWindow::handleNeedle1Style(int row)
{
    bothViews([&](CustomGaugeView& v) { v.setNeedle1Style(row); });
    myManager.updateNeedle1Style(row, m_uniqueId);
}

void CustomGaugeWindow::handleOpacity(int tag, double value)
{
    // The finite test comes first so that a value that is not a number becomes 0 before clamping.
    value = std::isfinite(value) ? qBound(0.0, value, 1.0) : 0.0;
    if (tag == 1) {
        bothViews([&](CustomGaugeView& v) { v.setGlassOpacity(value); });
        myManager.updateGlassOpacity(value, m_uniqueId);
    } else if (tag >= 2 && tag <= 5) {
        // Tags 2 to 5 turn into pointers 0 to 3, with 0 as the main pointer. Any other tag is
        // ignored.
        bothViews([&](CustomGaugeView& v) { v.setPtrOpacity(value, tag - 2); });
        myManager.updatePtrOpacity(value, tag - 2, m_uniqueId);
    }
}

void CustomGaugeWindow::handlPtrWidth(int tag, double value)
{
    // Tag 1 is the main pointer here, so tag - 1 gives the pointer number that the views expect.
    if (tag < 1 || tag > 4 || !std::isfinite(value))
        return;
    bothViews([&](CustomGaugeView& v) { v.setPtrWidth(value, tag - 1); });
    myManager.updatePtrWidth(qint64(value), tag - 1, m_uniqueId);
}

void CustomGaugeWindow::live_colour(int tag, const QColor& colour)
{
    if (tag < 1 || tag > 7 || !colour.isValid())
        return;
    // A dialog can return a colour held as hue and saturation; converting it gives the well, the
    // views and the manager the same red, green and blue form.
    const QColor rgb = colour.toRgb();
    showWellColour(tag, rgb);
    bothViews([&](CustomGaugeView& v) { v.setColour(rgb, itemOfTag(tag)); });
    myManager.updateColour(rgb, itemOfTag(tag), m_uniqueId);
}

void CustomGaugeWindow::handleManualMaxMin()
{
    // The twin is used directly below rather than through bothViews, so this handler needs its own
    // check that it still exists.
    if (m_killed)
        return;
    const bool on = manualMaxMinCB->isChecked();
    const double min = manualMin->value();
    const double max = manualMax->value();
    // The visible view's answer decides the warning text; the twin gets the same settings but its
    // answer is not used.
    const bool fits = view->setManualMinMax(on, min, max);
    m_webWindow->getView()->setManualMinMax(on, min, max);
    setDailyRangeText(fits);
    // Mind the order: the manager takes the maximum before the minimum, the views the other way
    // round.
    myManager.updateMinMax(on, max, min, m_uniqueId);
}

void CustomGaugeWindow::setDailyRangeText(bool fits)
{
    // An empty text clears the warning once the range fits again.
    minMaxWarningText->setText(fits ? QString()
                                    : ui("Daily range exceeds manual range. Gauge is autoscaling."));
}

void CustomGaugeWindow::handleGaugeName()
{
    const QString text = gaugeName->text();
    if (text == m_name)
        return;
    // The name changes when the manager took it (a failed save keeps it in memory).
    if (!myManager.updateWindowName(text, m_uniqueId)
        && myManager.definition(m_uniqueId).value(D::kName).toString() != text)
        return;
    // Title bar and views change only after the manager holds the new name, so a refused name
    // leaves them as they were.
    m_name = text;
    setWindowTitle(text);
    setViewTitles(text);
}

void CustomGaugeWindow::handleFont()
{
    auto* dialog = new QFontDialog(font, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Each font picked in the dialog is applied and reported at once, without waiting for the
    // dialog to close.
    connect(dialog, &QFontDialog::currentFontChanged, this, &CustomGaugeWindow::changeFont);
    dialog->show();
}

void CustomGaugeWindow::changeFont(const QFont& f)
{
    // Kept so that the next font dialog opens with the current choice.
    font = f;
    bothViews([&](CustomGaugeView& v) { v.setTitleFont(f); });
    fontName->setText(QStringLiteral("%1 %2").arg(f.family()).arg(f.pointSize()));
    myManager.updateFont(f, m_uniqueId);
}

void CustomGaugeWindow::handleWebSize()
{
    if (m_settingUp)
        return;
    const int n = qBound(D::kMinSide, webSize->value(), D::kMaxSide);
    m_webWindow->setSize(n);
    myManager.updateWebSize(n, m_uniqueId);
}

void CustomGaugeWindow::disclosureButton(bool open)
{
    disclosureTriangle->setChecked(open);
    disclosureTriangle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // Opening or closing the panel resizes the window. With the flag set, those events neither
    // save a size nor put the diameter in the title.
    m_settingUp = true;
    if (!open) {
        controls_box->hide();
        // The minimum has to drop before the old frame returns, or a gauge smaller than the panel
        // could not get its size back.
        setMinimumSize(kMinimumSide, kMinimumSide);
        // A width of 0 means that no frame was remembered, as when set-up opened the panel; the
        // window then keeps its present size.
        if (savedWindowFrame.width() != 0) {
            setGeometry(savedWindowFrame);
            savedWindowFrame = QRect();
        }
    } else {
        // Taken before the window grows for the panel, so that closing the panel can restore
        // exactly this frame.
        savedWindowFrame = geometry();
        // Only a side too short for the panel grows; the other keeps its length.
        if (width() < kPanelWidth || height() < kPanelHeight)
            resize(qMax(width(), kPanelWidth), qMax(height(), kPanelHeight));
        setMinimumSize(kPanelWidth, kPanelHeight);
        controls_box->show();
    }
    m_settingUp = false;
    myManager.updateDisclosure(open, m_uniqueId);
}

// ---------------------------------------------------------------------------
// Window events

void CustomGaugeWindow::showInFront()
{
    if (m_killed)
        return;
    show();
    raise();
    activateWindow();
}

void CustomGaugeWindow::doForcedUpdate()
{
    bothViews([](CustomGaugeView& v) { v.doForcedUpdate(); });
}

QByteArray CustomGaugeWindow::getWebPNG() const
{
    // The twin is gone after kill(), and callers then get an empty array.
    return m_killed ? QByteArray() : m_webWindow->getView()->getAsPNG();
}

void CustomGaugeWindow::kill()
{
    if (m_killed)
        return;
    // Set before the twin goes, so that any handler called during the teardown returns instead of
    // using a deleted view.
    m_killed = true;
    m_fade->stop();
    m_resizeEnd->stop();
    if (m_webWindow) {
        m_webWindow->getView()->kill();
        // Deleted by hand because the twin has no parent. The visible view is a child of this
        // window, so Qt deletes that one.
        delete m_webWindow;
        m_webWindow = nullptr;
    }
    view->kill();
    doing_transparent = true;  // closing is no longer the user's choice
    hide();
}

void CustomGaugeWindow::endResize()
{
    if (m_killed)
        return;
    // Saves the final frame once sizing has paused.
    myManager.updateSize(QRectF(geometry()), m_uniqueId);
    // Puts the name back in place of the diameter shown during the resize.
    setViewTitles(m_name);
}

void CustomGaugeWindow::cloneMe()
{
    myManager.cloneMe(m_uniqueId);
}

void CustomGaugeWindow::deleteMe()
{
    myManager.deleteMe(m_uniqueId);
}

void CustomGaugeWindow::resizeAll()
{
    myManager.resizeAll(m_uniqueId);
}

void CustomGaugeWindow::toggleTransparency()
{
    // An open panel or a fade already under way blocks the switch, so a second double-click cannot
    // restart the fade halfway.
    if (m_killed || panelShown() || m_fade->isActive())
        return;
    m_fadeStep = 0;
    setWindowOpacity(1.0);
    // Only the fade begins here. The transparent member is left unchanged, and the timer asks the
    // manager for the switch at the end.
    m_fade->start();
}

void CustomGaugeWindow::mousePressEvent(QMouseEvent* event)
{
    // The distance from the frame's corner to the pointer: a press at 510,420 on a window at
    // 400,300 gives 110,120. Subtracting it during the drag keeps the same spot under the pointer.
    initialLocation = event->globalPosition().toPoint() - frameGeometry().topLeft();
    // An opaque window has a title bar to drag, so only a transparent one is moved from here.
    m_dragging = transparent && event->button() == Qt::LeftButton;
    // The compositor moves windows on Wayland; positions there are not global.
    if (m_dragging && onWayland() && windowHandle()) {
        // The system carries out the move from now on, so mouseMoveEvent must not move the window
        // as well.
        m_dragging = false;
        windowHandle()->startSystemMove();
    }
    QWidget::mousePressEvent(event);
}

void CustomGaugeWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !panelShown())
        toggleTransparency();
    QWidget::mouseDoubleClickEvent(event);
}

void CustomGaugeWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !transparent)
        return QWidget::mouseMoveEvent(event);
    QPoint origin = event->globalPosition().toPoint() - initialLocation;
    if (event->modifiers() & Qt::ControlModifier)
        origin = QPoint(origin.x() / 12 * 12, origin.y() / 12 * 12);
    const int top = mainScreenArea().top();
    // Applied after the snapping, so the window's top stays within the usable area even when that
    // edge is not on the grid.
    if (origin.y() < top)
        origin.setY(top);
    move(origin);
    // The title shows the position while dragging; mouseReleaseEvent brings back the name.
    setViewTitles(QStringLiteral("X=%1 Y=%2").arg(origin.x()).arg(origin.y()));
}

void CustomGaugeWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragging = false;
        setViewTitles(m_name);
    }
    QWidget::mouseReleaseEvent(event);
}

void CustomGaugeWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move is saved only for a visible window outside set-up, transparency changes and teardown,
    // so placing the window from code does not overwrite the stored position.
    if (!doing_transparent && !m_settingUp && !m_killed && isVisible())
        myManager.updateSize(QRectF(geometry()), m_uniqueId);
}

void CustomGaugeWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_settingUp || doing_transparent || m_killed || !isVisible())
        return;
    // The width is shown as the diameter only while the panel is closed.
    if (!panelShown())
        setViewTitles(QStringLiteral("Diameter=%1").arg(width()));
    // Starting a running timer begins its 400 ms again, which holds back the save until the size
    // has settled.
    m_resizeEnd->start();
}

void CustomGaugeWindow::closeEvent(QCloseEvent* event)
{
    // Only a close by the user marks the gauge as not open. One that comes from kill() or a
    // transparency change leaves the stored state alone, so the gauge still counts as open.
    if (!m_killed && !doing_transparent)
        myManager.updateWindowOpen(false, m_uniqueId);
    event->accept();
}
