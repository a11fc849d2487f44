/*
 * Shows the controller's live picture in a window and lets the user tune the camera in a separate
 * panel. Pictures are pulled: the controller's redraw signal schedules a repaint, and paintEvent()
 * then asks it for the current image. Adjustments travel both ways between panel and controller,
 * with m_loading stopping one direction from setting off the other. The window also passes closing
 * and resizing on to the controller, which must outlive it because it is held by reference.
 */
#include "webcam/WebcamWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "platform/Settings.h"
#include "platform/Strings.h"
#include "webcam/SkyloomVideoController.h"

namespace {

// The sliders of the settings panel: the setting's range, in thousandths.
struct SliderRange
{
    const char* label;
    double low;
    double high;
};
// The order is shared with load() and setAdjustment(), which pair values with sliders by index, so
// all three must change together.
constexpr SliderRange kSliders[6] = {
    {"Saturation", 0.0, 2.0}, {"Brightness", -1.0, 1.0}, {"Contrast", 0.25, 4.0},
    {"Exposure", -3.0, 3.0},  {"Noise Level", 0.0, 0.1}, {"Sharpness", 0.0, 2.0},
};

// Sliders hold whole numbers, so the Contrast range 0.25 to 4.0 becomes 250 to 4000.
int toSlider(double value) { return int(std::lround(value * 1000)); }
double fromSlider(int value) { return value / 1000.0; }

} // namespace

PreviewView::PreviewView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(160, 120);
    // Qt does not clear the background of an opaque widget, so paintEvent() has to fill the whole
    // area before any early return.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewView::setScaleImage(bool flag)
{
    m_scaleImage = flag;
    update();
}

void PreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!first_run) {
        // The first draw after loading shows nothing.
        first_run = true;
        return;
    }
    if (!myVideoObject)
        return;
    QImage picture = myVideoObject->getImage();
    if (picture.isNull())
        return;
    const int viewW = width();
    const int viewH = height();
    if (m_scaleImage) {
        // The smaller ratio keeps the whole picture visible: 640 x 480 in a 660 x 500 view has
        // ratios 1.03125 and about 1.042, giving 660 x 495.
        const double factor =
            std::min(double(viewH) / picture.height(), double(viewW) / picture.width());
        picture = picture.scaled(std::max(1, int(picture.width() * factor)),
                                 std::max(1, int(picture.height() * factor)), Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation);
    }
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // Added after scaling, so the text is not stretched or shrunk with the picture.
    myVideoObject->doAddOverlay(picture);
    // Centred; an unscaled picture larger than the view gets a negative offset and loses its edges
    // evenly.
    painter.drawImage(QPoint((viewW - picture.width()) / 2, (viewH - picture.height()) / 2), picture);
}

WebcamSettingsPanel::WebcamSettingsPanel(SkyloomVideoController& controller, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_controller(controller)
{
    setWindowTitle(Strings::get(QStringLiteral("Camera Settings")));
    auto* form = new QFormLayout(this);
    m_enable = new QCheckBox(Strings::get(QStringLiteral("Enable Camera Adjustments")), this);
    form->addRow(m_enable);
    for (int i = 0; i < 6; ++i) {
        m_sliders[i] = new QSlider(Qt::Horizontal, this);
        m_sliders[i]->setRange(toSlider(kSliders[i].low), toSlider(kSliders[i].high));
        m_sliders[i]->setMinimumWidth(220);
        form->addRow(Strings::get(QString::fromLatin1(kSliders[i].label)), m_sliders[i]);
        // Connected after setRange(), since Contrast's minimum of 250 moves the slider off 0 and
        // emits valueChanged while later sliders are still to be made.
        connect(m_sliders[i], &QSlider::valueChanged, this, [this] { setAdjustment(); });
    }
    connect(m_enable, &QCheckBox::toggled, this, [this] { setAdjustment(); });
    connect(&controller, &SkyloomVideoController::adjustmentsChanged, this, [this] { load(); });
    load();
}

void WebcamSettingsPanel::load()
{
    // Each setValue() may emit valueChanged; without the flag, setAdjustment() would send back a
    // mix of new and old slider values.
    m_loading = true;
    const WebcamAdjustments a = m_controller.adjustments();
    const double values[6] = {a.saturation, a.brightness, a.contrast, a.exposure, a.noiseLevel, a.sharpness};
    for (int i = 0; i < 6; ++i)
        m_sliders[i]->setValue(toSlider(values[i]));
    m_enable->setChecked(a.enabled);
    enableCameraWidgets();
    m_loading = false;
}

void WebcamSettingsPanel::enableCameraWidgets()
{
    for (QSlider* s : m_sliders)
        s->setEnabled(m_enable->isChecked());
}

void WebcamSettingsPanel::setAdjustment()
{
    if (m_loading)
        return;
    WebcamAdjustments a;
    a.saturation = fromSlider(m_sliders[0]->value());
    a.brightness = fromSlider(m_sliders[1]->value());
    a.contrast = fromSlider(m_sliders[2]->value());
    a.exposure = fromSlider(m_sliders[3]->value());
    a.noiseLevel = fromSlider(m_sliders[4]->value());
    a.sharpness = fromSlider(m_sliders[5]->value());
    a.enabled = m_enable->isChecked();
    m_loading = true;  // the controller's echo changes nothing
    m_controller.setAdjustment(a);
    m_loading = false;
    enableCameraWidgets();
}

WebcamWindow::WebcamWindow(SkyloomVideoController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), m_controller(controller)
{
    setWindowTitle(Strings::get(QStringLiteral("Webcam")));
    auto* layout = new QVBoxLayout(this);
    m_preview = new PreviewView(this);
    m_preview->setVideoObject(&controller);
    layout->addWidget(m_preview, 1);
    auto* row = new QHBoxLayout;
    m_scale = new QCheckBox(Strings::get(QStringLiteral("Scale Image To Window")), this);
    m_settingsButton = new QPushButton(Strings::get(QStringLiteral("Camera Settings...")), this);
    row->addWidget(m_scale);
    row->addStretch(1);
    row->addWidget(m_settingsButton);
    layout->addLayout(row);
    m_panel = new WebcamSettingsPanel(controller, this);

    // The stored choice is applied before the connection below, so opening the window does not
    // write the setting again.
    const bool scales = Settings::previewImageScales.get();
    m_scale->setChecked(scales);
    m_preview->setScaleImage(scales);
    connect(m_scale, &QCheckBox::toggled, this, [this] { setImageScales(); });
    connect(m_settingsButton, &QPushButton::clicked, this, [this] { showCameraSettings(); });
    connect(&controller, &SkyloomVideoController::previewNeedsRedraw, m_preview, qOverload<>(&QWidget::update));
    connect(&controller, &SkyloomVideoController::cameraSettingsButtonEnabled, this,
            &WebcamWindow::enableCameraSettingsButton);
    resize(660, 560);
}

WebcamWindow::~WebcamWindow() = default;

void WebcamWindow::enableCameraSettingsButton(bool flag)
{
    m_settingsButton->setEnabled(flag);
}

void WebcamWindow::showCameraSettings()
{
    m_panel->show();
    m_panel->raise();
}

void WebcamWindow::setImageScales()
{
    // Reads the setting back after storing it, so the box and the preview follow the value in
    // effect. Setting the box to its current state emits no toggled signal, so this does not
    // repeat.
    Settings::previewImageScales.setStored(m_scale->isChecked() ? 1 : 0);
    const bool scales = Settings::previewImageScales.get();
    m_scale->setChecked(scales);
    m_preview->setScaleImage(scales);
}

void WebcamWindow::closeEvent(QCloseEvent* event)
{
    Settings::webcamWinOpen.setStored(QStringLiteral("NO"));
    m_controller.windowWillClose();
    Q_EMIT closing();
    event->accept();
}

void WebcamWindow::resizeEvent(QResizeEvent* event)
{
    // Resizes before the window is shown, such as the constructor's resize(), are not reported.
    if (isVisible())
        m_controller.windowWillResize();
    QWidget::resizeEvent(event);
}
