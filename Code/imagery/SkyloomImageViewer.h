#pragma once
// The imagery viewer window: one channel's archived picture for the moment
// the history graphs point at, or an animation of a channel's pictures over a
// span of the past. Decoded pictures are kept in a cache, so an animation
// decodes each picture once. Main thread only.
#include <QCache>
#include <QImage>
#include <QWidget>

#include <optional>

#include "imagery/ImageryAnimation.h"
#include "imagery/ImageryDataManager.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class QSlider;

// Paints one picture scaled to fit, centred on black.
class ImageryPictureView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageryPictureView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // A line of text shown, in place of any picture, on the plain background.
    void setMessage(const QString& message);
    const QString& message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QString m_message;
};

// What the viewer asks of the program, on the main thread. Each default is
// the answer with nothing behind it: the newest minute, no date shown, no
// archives, no animation timer.
class ImageViewerHost
{
public:
    virtual ~ImageViewerHost() = default;
    // The history cursor, 0 = newest minute.
    virtual qint64 getScrollIndex() { return 0; }
    // The date of a history index; none: the channel is shown without one.
    virtual std::optional<QString> getDateAtIndexAsString(qint64 index)
    {
        Q_UNUSED(index);
        return std::nullopt;
    }
    virtual ImageryDataManager* getImageryDataManager(int location)
    {
        Q_UNUSED(location);
        return nullptr;
    }
    // The time base's animation timer (calls animationUpdate()).
    virtual void setImageryAnimationTimer(double seconds) { Q_UNUSED(seconds); }
    virtual void stopImageryAnimationTimer() {}
};

class SkyloomImageViewer : public QWidget
{
    Q_OBJECT
public:
    // The speed control runs from 1.0 to 5.0 in hundredths.
    static constexpr int kSpeedScale = 100;
    // Decoded pictures kept, in KiB.
    static constexpr int kCacheKiB = 256 * 1024;

    // `host` is the caller's and outlives the viewer.
    explicit SkyloomImageViewer(ImageViewerHost& host, QWidget* parent = nullptr);
    ~SkyloomImageViewer() override;

    void stopSpinner();
    void startAnimationOnWindowOpen();
    void setAnimationLength();
    void setAnimationSpeed();
    void startAnimation(int lengthIndex);
    void stopAnimation();
    void animationUpdate();
    void changeImage(int location);
    void forceRedraw();
    void setLocation(int location);
    void showLocationDetail(int location, qint64 index);
    void showColourBarsIfAllowed();
    // No picture for the moment: the colour bars when allowed, or the plain
    // "no channel" state when no imagery channel is switched on.
    void showNoPicture();

    // For the window's own controls and the tests.
    const ImageryAnimation& animation() const { return m_animation; }
    bool animating() const { return m_animating; }
    bool showingColourBars() const { return m_showingColourBars; }
    // The plain state of a viewer with no imagery channel switched on.
    bool showingNoChannel() const { return !m_view->message().isEmpty(); }
    QImage shownImage() const;
    QString caption() const;
    int selectedLocation() const;
    QComboBox* animationLengthMenu() const { return m_lengthMenu; }
    QSlider* animationSpeedControl() const { return m_speedControl; }
    bool spinnerRunning() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Shows the channel's picture `minutesBack`; false when it has none.
    bool showPictureAt(int location, qint64 minutesBack);
    void changeViewerImage(const QImage& image, bool isFileImage);

    ImageViewerHost& m_host;
    ImageryAnimation m_animation;
    bool m_animating = false;
    bool m_showingColourBars = false;
    QCache<QString, QImage> m_cache;
    ImageryPictureView* m_view = nullptr;
    QButtonGroup* m_locations = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_locationDetails = nullptr;
    QComboBox* m_lengthMenu = nullptr;
    QSlider* m_speedControl = nullptr;
};
