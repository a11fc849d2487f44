#pragma once
#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;
class QSlider;
class SkyloomVideoController;

// The webcam window's picture: the webcam's current picture with its overlay,
// scaled to the view or at its own size, centred on black.
class PreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewView(QWidget* parent = nullptr);
    void setVideoObject(SkyloomVideoController* controller) { myVideoObject = controller; }
    void setScaleImage(bool flag);
    bool scaleImage() const { return m_scaleImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SkyloomVideoController* myVideoObject = nullptr;
    bool m_scaleImage = true;
    bool first_run = false;
};

// The camera settings panel: the adjustment switch and its six sliders.
class WebcamSettingsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WebcamSettingsPanel(SkyloomVideoController& controller, QWidget* parent = nullptr);
    // Sets the controls from the controller's values.
    void load();
    void enableCameraWidgets();
    QCheckBox* enableBox() const { return m_enable; }
    QSlider* slider(int i) const { return m_sliders[i]; }

private:
    void setAdjustment();

    SkyloomVideoController& m_controller;
    QCheckBox* m_enable = nullptr;
    QSlider* m_sliders[6] = {};
    bool m_loading = false;
};

// The webcam window: the preview, the scale check box and the camera settings
// button. It says `closing` when the user closes it (videoClosing:).
class WebcamWindow : public QWidget
{
    Q_OBJECT
public:
    explicit WebcamWindow(SkyloomVideoController& controller, QWidget* parent = nullptr);
    ~WebcamWindow() override;

    PreviewView* previewView() const { return m_preview; }
    WebcamSettingsPanel* settingsPanel() const { return m_panel; }
    void enableCameraSettingsButton(bool flag);
    void showCameraSettings();

Q_SIGNALS:
    // The user closed the window.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setImageScales();

    SkyloomVideoController& m_controller;
    PreviewView* m_preview = nullptr;
    QCheckBox* m_scale = nullptr;
    QPushButton* m_settingsButton = nullptr;
    WebcamSettingsPanel* m_panel = nullptr;
};
