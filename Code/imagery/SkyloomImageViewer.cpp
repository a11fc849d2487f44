/*
 * Shows one channel's pictures, either the one at the host's scroll position or a sequence stepped
 * by a timer that the host runs. User actions and timer ticks end in showPictureAt, which finds
 * the archive entry, takes the decoded picture from the cache or decodes it, and hands it to the
 * picture view. When that gives nothing, showNoPicture chooses between colour bars and a hint.
 * Length, speed, channel and window frame are kept in the settings, and the host must outlive the
 * window because the destructor may still call it.
 */
#include "imagery/SkyloomImageViewer.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "imagery/ColourBars.h"
#include "imagery/PictureDownload.h"
#include "imagery/SkyloomImagery.h"
#include "platform/Settings.h"

namespace {

// The position is the length index given to ImageryAnimation, so the order must match kLengths:
// item 1 is 180 minutes, item 15 is the newest picture only.
const char* const kLengthNames[16] = {"None",     "3 Hours",  "6 Hours",  "12 Hours", "1 Day",   "3 Days",
                                      "7 Days",   "14 Days",  "30 Days",  "90 Days",  "180 Days", "365 Days",
                                      "730 Days", "1095 Days", "1825 Days", "Latest Image"};

// Gives a null image when the data is empty, damaged or too large to decode; the caller treats
// that as no picture.
QImage decode(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(PictureDownload::kDecodeLimitMiB);
    return reader.read();
}

} // namespace

// ---------------------------------------------------------------------------

ImageryPictureView::ImageryPictureView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageryPictureView::setImage(const QImage& image)
{
    m_image = image;
    // A message takes precedence when painting, so it must be cleared for the image to appear.
    m_message.clear();
    update();
}

void ImageryPictureView::setMessage(const QString& message)
{
    m_image = QImage();
    m_message = message;
    update();
}

void ImageryPictureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_message.isEmpty()) {
        p.setPen(QColor(200, 200, 200));
        p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    if (m_image.isNull())
        return;
    // Fits the picture inside the widget and centres it: 1000x500 in an 800x600 view becomes
    // 800x400, drawn 100 pixels from the top. Black bars fill the rest.
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}

// ---------------------------------------------------------------------------

SkyloomImageViewer::SkyloomImageViewer(ImageViewerHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host), m_cache(kCacheKiB)
{
    setWindowTitle(tr("Imagery"));
    auto* layout = new QVBoxLayout(this);
    m_view = new ImageryPictureView(this);
    layout->addWidget(m_view, 1);

    auto* row = new QHBoxLayout;
    m_locations = new QButtonGroup(this);
    m_locations->setExclusive(true);
    for (int location = 0; location < 3; ++location) {
        auto* button = new QPushButton(tr("Channel %1").arg(location + 1), this);
        button->setCheckable(true);
        // The button ids are the channel numbers 0-2, which checkedId and idClicked later give
        // back.
        m_locations->addButton(button, location);
        row->addWidget(button);
    }
    m_spinner = new QProgressBar(this);
    // An empty range makes the bar a moving busy indicator.
    m_spinner->setRange(0, 0);
    m_spinner->setMaximumWidth(80);
    m_spinner->setTextVisible(false);
    row->addWidget(m_spinner);
    row->addStretch(1);
    layout->addLayout(row);

    m_locationDetails = new QLabel(this);
    layout->addWidget(m_locationDetails);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Animation:"), this));
    m_lengthMenu = new QComboBox(this);
    for (const char* name : kLengthNames)
        m_lengthMenu->addItem(tr(name));
    controls->addWidget(m_lengthMenu);
    controls->addWidget(new QLabel(tr("Speed:"), this));
    m_speedControl = new QSlider(Qt::Horizontal, this);
    m_speedControl->setRange(1 * kSpeedScale, 5 * kSpeedScale);
    controls->addWidget(m_speedControl, 1);
    layout->addLayout(controls);

    // init:
    m_animation.setPeriod(ImageryAnimation::kFirstPeriod);
    m_speedControl->setValue(3 * kSpeedScale);
    // Adding 0.5 rounds to the nearest slider step where the conversion to int alone would cut
    // down.
    m_speedControl->setValue(int(Settings::animationspeed.get() * kSpeedScale + 0.5));
    m_lengthMenu->setCurrentIndex(SkyloomImagery::animationLength());
    setLocation(SkyloomImagery::imageryLocation());

    const QStringList frame = Settings::SkyloomImageryFrame.get().split(u' ');
    resize(640, 600);
    // The four numbers are x, y, width and height, as closeEvent writes them. Text that is not a
    // number reads 0, and the lower bounds keep the window usable; any other count of parts leaves
    // the default size.
    if (frame.size() == 4)
        setGeometry(frame[0].toInt(), frame[1].toInt(), std::max(frame[2].toInt(), 320), std::max(frame[3].toInt(), 300));

    // Connected after the stored values are in place, so restoring them neither writes the
    // settings again nor starts the timer.
    connect(m_locations, &QButtonGroup::idClicked, this, [this](int location) { changeImage(location); });
    connect(m_lengthMenu, &QComboBox::activated, this, [this] { setAnimationLength(); });
    connect(m_speedControl, &QSlider::sliderReleased, this, [this] { setAnimationSpeed(); });
    // During a drag the value changes constantly and each change would restart the timer;
    // sliderReleased takes the final value instead. Keyboard and wheel changes have no release and
    // are applied here.
    connect(m_speedControl, &QSlider::valueChanged, this, [this] {
        if (!m_speedControl->isSliderDown())
            setAnimationSpeed();
    });
}

SkyloomImageViewer::~SkyloomImageViewer()
{
    // Calls the host directly, since stopAnimation would also look up and draw a picture in a
    // window that is going away.
    if (m_animating)
        m_host.stopImageryAnimationTimer();
}

void SkyloomImageViewer::closeEvent(QCloseEvent* event)
{
    Settings::ImageViewerWinOpen.setStored(QStringLiteral("NO"));
    const QRect g = geometry();
    Settings::SkyloomImageryFrame.setStored(QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
    // Also clears m_animating, so the destructor does not stop the timer a second time.
    stopAnimation();
    event->accept();
}

void SkyloomImageViewer::stopSpinner()
{
    m_spinner->setVisible(false);
}

bool SkyloomImageViewer::spinnerRunning() const
{
    // isVisible would also be false while the window itself is not shown; isHidden tells the
    // spinner's own state.
    return !m_spinner->isHidden();
}

// Starts the span first and then sets the speed, which replaces the timer with one of the right
// period without moving the position. With length None, both steps leave the animation stopped.
void SkyloomImageViewer::startAnimationOnWindowOpen()
{
    setAnimationLength();
    setAnimationSpeed();
}

void SkyloomImageViewer::setAnimationLength()
{
    // A combo box without a selection gives -1, which counts as None.
    const int index = std::max(m_lengthMenu->currentIndex(), 0);
    if (index > 0)
        startAnimation(index);
    else
        stopAnimation();
    Settings::animationlength.set(index);
}

void SkyloomImageViewer::setAnimationSpeed()
{
    const double speed = double(m_speedControl->value()) / kSpeedScale;
    Settings::animationspeed.set(speed);
    m_animation.setPeriod(ImageryAnimation::periodForSpeed(speed));
    // Stopping redraws the still picture at the scroll position until the next tick. The
    // animation's own position is not reset, so a speed change goes on from where the span had got
    // to.
    stopAnimation();
    if (m_lengthMenu->currentIndex() > 0) {
        m_animating = true;
        m_host.setImageryAnimationTimer(m_animation.period());
    }
}

void SkyloomImageViewer::startAnimation(int lengthIndex)
{
    m_animation.start(lengthIndex);
    m_animating = true;
    m_host.setImageryAnimationTimer(m_animation.period());
}

void SkyloomImageViewer::stopAnimation()
{
    m_host.stopImageryAnimationTimer();
    m_animating = false;
    // Replaces the last animated picture with the one at the host's scroll position.
    forceRedraw();
}

void SkyloomImageViewer::animationUpdate()
{
    const int location = selectedLocation();
    if (!showPictureAt(location, m_animation.tick()))
        showNoPicture();
    showLocationDetail(location, m_animation.currentIndex());
}

// Answers a click on a channel button. The choice is stored first, because forceRedraw reads the
// channel from the settings and checks its button to match.
void SkyloomImageViewer::changeImage(int location)
{
    if (location < 0 || location > 2)
        location = 0;
    Settings::imageryLocation.set(location);
    const qint64 index = m_host.getScrollIndex();
    if (!showPictureAt(location, index))
        showNoPicture();
    showLocationDetail(location, index);
}

void SkyloomImageViewer::forceRedraw()
{
    const int location = SkyloomImagery::imageryLocation();
    // Brings the buttons in line with the stored channel, which may have changed outside this
    // window.
    setLocation(location);
    const qint64 index = m_host.getScrollIndex();
    if (!showPictureAt(location, index))
        showNoPicture();
    showLocationDetail(location, index);
}

void SkyloomImageViewer::setLocation(int location)
{
    if (QAbstractButton* button = m_locations->button(location))
        button->setChecked(true);
}

int SkyloomImageViewer::selectedLocation() const
{
    const int location = m_locations->checkedId();
    // checkedId is -1 when no button is checked; the first channel stands in.
    return location >= 0 && location <= 2 ? location : 0;
}

void SkyloomImageViewer::showLocationDetail(int location, qint64 index)
{
    QString text = tr("Channel %1").arg(location + 1);
    // The animation's index falls below 0 while it holds the newest picture, so it is raised to 0,
    // meaning now, for the date text.
    if (const std::optional<QString> date = m_host.getDateAtIndexAsString(std::max<qint64>(index, 0)))
        text += QStringLiteral(", ") + *date;
    m_locationDetails->setText(text);
    m_locationDetails->repaint();
}

QString SkyloomImageViewer::caption() const
{
    return m_locationDetails->text();
}

void SkyloomImageViewer::showNoPicture()
{
    bool anyOn = false;
    // These settings are numbered from 1, the channels elsewhere in this class from 0.
    for (int n = 1; n <= 3; ++n)
        anyOn = anyOn || Settings::imageryOnN.get(n);
    if (anyOn) {
        showColourBarsIfAllowed();
        return;
    }
    m_showingColourBars = false;
    m_view->setMessage(tr("No imagery channel is switched on. Choose the pictures to fetch in the preferences, "
                          "on the Webcam and Imagery tab."));
}

void SkyloomImageViewer::showColourBarsIfAllowed()
{
    // With the bars switched off the view is left alone and goes on showing what it had.
    if (Settings::showColourBars.get())
        changeViewerImage(ColourBars::image(), true);
}

QImage SkyloomImageViewer::shownImage() const
{
    return m_view->image();
}

void SkyloomImageViewer::changeViewerImage(const QImage& image, bool isFileImage)
{
    // Marks the built-in colour bars as opposed to an archive picture; showNoPicture clears the
    // mark when it puts up its hint.
    m_showingColourBars = isFileImage;
    m_view->setImage(image);
}

// Shows the channel's picture for a moment and returns false, leaving the view unchanged, when
// there is no archive, no entry or no decodable file.
bool SkyloomImageViewer::showPictureAt(int location, qint64 minutesBack)
{
    ImageryDataManager* manager = m_host.getImageryDataManager(location);
    if (!manager)
        return false;
    // The first lookup on an archive scans its folder, so this call can take much longer than
    // later ones.
    const std::optional<ImageryDataManager::Entry> entry = manager->entryForIndex(minutesBack);
    if (!entry)
        return false;
    // A picture filed again in the same minute is a new entry with a new
    // time, so the key never names stale data.
    // Pictures are kept at the size they are shown, so a tick only copies
    // one to the screen; a new window size decodes them again.
    const QSize shown = (QSizeF(m_view->size()) * m_view->devicePixelRatioF()).toSize();
    const QString key = QStringLiteral("%1/%2/%3/%4x%5")
                            .arg(location)
                            .arg(entry->file_create_time)
                            .arg(entry->file_name)
                            .arg(shown.width())
                            .arg(shown.height());
    if (const QImage* cached = m_cache.object(key)) {
        changeViewerImage(*cached, false);
        return true;
    }
    QImage image = decode(manager->readPicture(*entry));
    if (image.isNull())
        return false;
    // Shrinks only; a smaller picture is cached as it is and enlarged when painted.
    if (image.width() > shown.width() || image.height() > shown.height())
        image = image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The cache owns the new object and counts its cost in KiB, at least 1 so that tiny pictures
    // are not free. It may delete an object that is too costly at once, so the local image is
    // shown below, not the cached one.
    m_cache.insert(key, new QImage(image), std::max<int>(1, int(image.sizeInBytes() / 1024)));
    changeViewerImage(image, false);
    return true;
}
