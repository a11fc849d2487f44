// The webcam and imagery tab: the camera and its picture, the overlay, the
// time-lapse movies, and the three imagery channels with their preview.
#include "prefs/MyPrefsController.h"

#include "platform/Defaults.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "prefs/PaneBuilder.h"
#include "prefs/PrefsBinder.h"

#include <QCameraDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>

using namespace PaneBuilder;

namespace {

// Returns the slider and hands its value label back through value. The label is named after the
// slider plus "Label", so MovieOneHourSecs gets MovieOneHourSecsLabel; setupWebCamOptions finds
// and greys both by these names.
QSlider* slider(QFormLayout* form, const char* name, const char* label, int max, QLabel** value)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, max);
    s->setMinimumWidth(160);
    *value = new QLabel;
    (*value)->setObjectName(QString::fromLatin1(name) + QLatin1String("Label"));
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(s);
    h->addWidget(*value);
    form->addRow(Strings::get(QString::fromUtf8(label)), row);
    return s;
}

// What the preview shows when no picture could be loaded.
QImage noImage()
{
    // Same size as the fixed preview label, so this picture is shown without being stretched.
    QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xe8, 0xe8, 0xe8));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xb0, 0x40, 0x40), 6));
    p.drawEllipse(QPointF(120, 70), 36, 36);
    p.drawLine(QPointF(95, 95), QPointF(145, 45));
    p.setPen(Qt::darkGray);
    p.drawText(QRect(0, 120, 240, 30), Qt::AlignCenter, Strings::get(QStringLiteral("No Picture")));
    return image;
}

// A name that matches no widget is passed over silently, so a renamed control must be renamed in
// the lists of setupWebCamOptions and updateWebCamSourceWidgets as well.
void enable(const QWidget* root, const char* name, bool yes)
{
    if (auto* w = root->findChild<QWidget*>(QString::fromLatin1(name)))
        w->setEnabled(yes);
}

// The channel (0-2) of a control named <prefix>1 to <prefix>3; -1 for others.
int channelOf(const QString& sender, const char* prefix)
{
    // The whole name has to match: with the prefix imageryURL, "imageryURL2" gives channel 1 and
    // "imageryURL4" gives -1.
    for (int channel = 0; channel < 3; ++channel)
        if (sender == QString::fromLatin1(prefix) + QString::number(channel + 1))
            return channel;
    return -1;
}

// The picture boxes of the webcam and the movie sizes, in the order the
// webcam and the movie writer read them.
const QStringList kPictureSizes = {"320 x 240",   "640 x 480",   "768 x 576",  "800 x 600",
                                   "1280 x 960", "1280 x 1024", "1600 x 1200"};

} // namespace

QString MyPrefsController::dissolveText(double part)
{
    // The fraction is cut off, not rounded: 12.7 reads "12%". Only an exact 0 reads "Off"; 0.4
    // reads "0%", because the dissolve is then small but not off.
    const int whole = int(part);
    return whole == 0 && part == 0 ? QStringLiteral("Off") : QStringLiteral("%1%").arg(whole);
}

// Builds the controls but loads no stored values; setupWebCamOptions does that. The object names
// tie the parts together, since later methods reach the widgets through findChild with the same
// strings.
QWidget* MyPrefsController::makeWebcamPane()
{
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    QFormLayout* form = nullptr;

    QGroupBox* cam = group("Webcam", &form);
    check(form, "WebCamEnabledCB", "Use a webcam");
    // The row order is also the stored webCamSource value: 0 for the camera, 1 for the file, 2 for
    // the address. Items can't be reordered without changing what a saved setting means.
    QComboBox* source = popUp(form, "webCamSource", "Picture from:",
                              {"USB camera", "Local picture file", "Remote address"});
    // QComboBox emits activated only when the user picks a row, so the setCurrentIndex in
    // updateWebCamSourceWidgets can't call the handler again.
    connect(source, &QComboBox::activated, this, [this](int row) { handleWebCamSource(row); });
    // Starts empty; setupWebCamSelectMenu fills it with the cameras found.
    QComboBox* camera = popUp(form, "WebCamCameraSelectorMenu", "Camera:", {});
    connect(camera, &QComboBox::activated, this, [this] { handleWebCamSelect(); });
    QPushButton* localFile = pathRow(form, "webcamLocalFilePath", "Picture file:", "webcamLocalFileButton", 4);
    // The tag 4 given to pathRow and the 4 passed to openPanelDidEnd name the same row and must
    // stay equal.
    connect(localFile, &QPushButton::clicked, this, [this] {
        openPanelDidEnd(4, askForFile(QStringLiteral("Pictures (*.jpg *.tiff *.tif)")));
    });
    field(form, "sourceRemoteFileURL", "Remote address:");
    popUp(form, "webCamSizeMenu", "Picture size:", kPictureSizes);
    field(form, "overlayHeaderText", "Header:");
    check(form, "SLoverlayWeatherCB", "Draw the weather over the picture");
    check(form, "SLoverlayDeltasCB", "Draw the changes too");
    check(form, "SLoverlayTimeCB", "Draw the time");
    check(form, "WebCamDisableAtNight", "Off at night");
    check(form, "WebCamLog", "Log webcam events");
    check(form, "WebCamStopsLaunch", "Ask at start when the camera is missing");
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    QPushButton* connectButton = button("connectWebCam", "Connect", 0);
    QPushButton* previewButton = button("webcamPreview", "Preview", 0);
    buttonRow->addWidget(connectButton);
    buttonRow->addWidget(previewButton);
    buttonRow->addStretch(1);
    form->addRow(QString(), buttons);
    connect(connectButton, &QPushButton::clicked, this, [this] { connectWebCam(); });
    connect(previewButton, &QPushButton::clicked, this, [this] { webcamPreview(); });
    // The webcam box spans both rows of the left column, with movies and imagery stacked on the
    // right.
    grid->addWidget(cam, 0, 0, 2, 1);

    QGroupBox* movies = group("Time-Lapse Movies", &form);
    check(form, "enableMovieCB", "Make movies");
    taggedPopUp(form, "CaptureRateMenu", "A frame every:",
                {{"10 seconds", 10}, {"30 seconds", 30}, {"1 minute", 60}, {"2 minutes", 120}, {"5 minutes", 300}});
    popUp(form, "WebCamMovieSizeMenu", "Movie size:", kPictureSizes);
    QLabel* secsLabel = nullptr;
    QLabel* dissolveLabel = nullptr;
    QSlider* secs = slider(form, "MovieOneHourSecs", "One hour lasts:", 60, &secsLabel);
    QSlider* dissolve = slider(form, "MovieDissolvePart", "Dissolve:", 50, &dissolveLabel);
    // The labels follow a dragged knob before the value is written.
    for (QSlider* s : {secs, dissolve})
        connect(s, &QSlider::valueChanged, this, [secs, dissolve, secsLabel, dissolveLabel] {
            // Either slider refreshes both labels, which is harmless because each text is computed
            // from its own slider's current value.
            secsLabel->setText(QString::asprintf("%i Secs.", secs->value()));
            dissolveLabel->setText(dissolveText(dissolve->value()));
        });
    grid->addWidget(movies, 0, 1);

    QGroupBox* imagery = group("Imagery", &form);
    for (int channel = 0; channel < 3; ++channel) {
        // Channels count from 0 in the code but from 1 in widget names and labels, so channel 0
        // owns imageryOn1 and imageryURL1. The joined names below are temporaries that last until
        // the end of their statement; the helpers copy them into QStrings before that.
        const QByteArray n = QByteArray::number(channel + 1);
        check(form, ("imageryOn" + n).constData(), ("Fetch channel " + n).constData());
        field(form, ("imageryURL" + n).constData(), "Address:");
        // The positions of the imagery's update-rate table.
        popUp(form, ("imageryUpdateMenu" + n).constData(), "Every:",
              {"15 minutes", "30 minutes", "1 hour", "2 hours", "4 hours", "8 hours", "12 hours", "24 hours"});
        QPushButton* preview = button(("imageryPreview" + n).constData(), "Preview", channel);
        form->addRow(QString(), preview);
        // The channel is captured by value because the loop variable is gone by the time the
        // button is clicked.
        connect(preview, &QPushButton::clicked, this, [this, channel] { imageryPreview(channel); });
    }
    popUp(form, "desktopImageMenu", "Desktop picture:", {"None", "Channel 1", "Channel 2", "Channel 3"});
    auto* previewImage = new QLabel;
    previewImage->setObjectName(QStringLiteral("imageryPreviewImage"));
    previewImage->setFixedSize(240, 160);
    // Pictures of any shape are stretched to fill the 240 x 160 label; the aspect ratio is not
    // kept.
    previewImage->setScaledContents(true);
    form->addRow(QString(), previewImage);
    grid->addWidget(imagery, 1, 1);

    return scrolled(pane);
}

// Registers with the binder what has to happen after an edit in each group. The callbacks get the
// old and new values and the sender's name, and use them to touch the host only where something
// relevant changed.
void MyPrefsController::installWebcamGroups()
{
    m_binder->addGroup(QStringLiteral("webcam"), [this](const PrefsEdit& edit) {
        const QString sizeKey = QStringLiteral("webCamSizeMenu");
        const QString onKey = QStringLiteral("WebCamGlobalEnabled");
        // A new picture size rebuilds the capture; any other size leaves it running.
        if (edit.written.contains(sizeKey) &&
            Defaults::toInteger(edit.previous.value(sizeKey)) != Defaults::toInteger(edit.written.value(sizeKey)))
            m_host.restartCapture();
        // This value counts only when the edit contains the key, which the next condition checks.
        // The size test above comes first, so an edit that changes the size and also switches the
        // webcam off ends with releaseCamera.
        const bool on = Defaults::toBool(edit.written.value(onKey));
        if (edit.written.contains(onKey) && Defaults::toBool(edit.previous.value(onKey)) != on) {
            if (on) {
                // With no camera chosen the stored one is used.
                if (const QString id = selectedCameraID(); !id.isEmpty())
                    Settings::mySavedCamID.set(id);
                m_host.restartCapture();
            } else {
                m_host.releaseCamera();
            }
        }
        // Runs after each webcam edit, whatever changed, because one check box can enable or grey
        // others: the weather overlay, for instance, controls SLoverlayDeltasCB.
        m_host.setOverlayAttributes();
        setupWebCamOptions();
    });
    // The empty callback means that this pane does nothing of its own when a channel is switched
    // on or off.
    m_binder->addGroup(QStringLiteral("imageryOn"), {});
    m_binder->addGroup(QStringLiteral("imageryURL"), [this](const PrefsEdit& edit) {
        // An edit sent by imageryURL3 fetches channel 2. Any other sender gives -1 and fetches
        // nothing.
        const int channel = channelOf(edit.sender, "imageryURL");
        if (channel >= 0)
            m_host.fetchImageryForLocation(channel);
    });
    m_binder->addGroup(QStringLiteral("imagery"), [this](const PrefsEdit& edit) {
        if (edit.sender != QLatin1String("desktopImageMenu"))
            return;
        // Row 0 is "None", so the menu value is one above the channel: 2 sets the picture of
        // channel 1. Choosing "None" makes no call and leaves the desktop to itself.
        const qint64 n = Defaults::toInteger(edit.written.value(QStringLiteral("desktopImageMenu")));
        if (n > 0 && n <= 3)
            m_host.directSetDesktopImage(int(n - 1));
    });
}

// Fills the camera pop-up from the given list, or from the system's video inputs when none is
// given. An empty list is not the same as no list: it shows no cameras and asks the system
// nothing. Menu rows and videoDevices must keep the same order, because selectedCameraID uses the
// row as an index into the list.
void MyPrefsController::setupWebCamSelectMenu(const std::optional<QList<VideoDevice>>& devices)
{
    if (devices) {
        videoDevices = *devices;
    } else {
        videoDevices.clear();
        for (const QCameraDevice& d : QMediaDevices::videoInputs())
            videoDevices.append({d.description(), QString::fromUtf8(d.id())});
    }
    auto* camera = findChild<QComboBox*>(QStringLiteral("WebCamCameraSelectorMenu"));
    if (!camera)
        return;
    // Clearing and refilling move the current index, and those passing changes must not be
    // signalled as a choice.
    const QSignalBlocker quiet(camera);
    // Has to be read before clear() resets it. If the saved camera is missing, the old row is kept
    // but capped to the new list: row 2 with one camera left becomes row 0, and with none left -1.
    // A pop-up that had no selection stays without one.
    const int selected = camera->currentIndex();
    camera->clear();
    for (const VideoDevice& d : videoDevices)
        camera->addItem(d.name);
    const QString saved = Settings::mySavedCamID.get();
    int at = -1;
    for (int i = 0; i < videoDevices.size() && at < 0; ++i)
        if (videoDevices.at(i).id == saved)
            at = i;
    // A saved camera that is not there leaves the selection as it was.
    camera->setCurrentIndex(at >= 0 ? at : std::min(selected, camera->count() - 1));
}

// Gives an empty string when the pop-up is missing, nothing is selected, or the row lies outside
// videoDevices. Callers take that as a sign to keep the stored camera.
QString MyPrefsController::selectedCameraID() const
{
    auto* camera = findChild<QComboBox*>(QStringLiteral("WebCamCameraSelectorMenu"));
    const int at = camera ? camera->currentIndex() : -1;
    return at >= 0 && at < videoDevices.size() ? videoDevices.at(at).id : QString();
}

// Brings the whole pane in line with the settings: values first, then the labels, then which
// controls are enabled. It runs after webcam edits and after connectWebCam, so it has to give the
// same result when repeated.
void MyPrefsController::setupWebCamOptions()
{
    const bool on = Settings::WebCamGlobalEnabled.get();
    // With the webcam on, the source widgets refill the camera list below.
    if (!on && Settings::webCamSource.get() == 0)
        setupWebCamSelectMenu();
    m_binder->fillGroup(QStringLiteral("webcam"));
    // A stored frame interval of 0 shows the 30-second item.
    if (auto* rate = findChild<QComboBox*>(QStringLiteral("CaptureRateMenu"));
        rate && Settings::MovieCaptureRateInSeconds.get() == 0)
        rate->setCurrentIndex(rate->findData(30));
    // Set directly because a slider emits valueChanged only on a real change. A stored 0 on a new
    // slider, which already stands at 0, would leave the label blank.
    if (auto* l = findChild<QLabel*>(QStringLiteral("MovieOneHourSecsLabel")))
        l->setText(QString::asprintf("%i Secs.", int(Settings::MovieOneHourSecs.get())));
    if (auto* l = findChild<QLabel*>(QStringLiteral("MovieDissolvePartLabel")))
        l->setText(dissolveText(Settings::MovieDissolvePart.as<double>()));

    // WebCamEnabledCB is left out on purpose of these lists, since greying it would leave no way
    // to switch the webcam on again here. This loop must run before updateWebCamSourceWidgets,
    // which narrows the camera menu to source 0.
    for (const char* name : {"overlayHeaderText", "WebCamCameraSelectorMenu", "CaptureRateMenu", "SLoverlayWeatherCB",
                             "SLoverlayTimeCB", "enableMovieCB", "WebCamLog", "webCamSizeMenu", "webCamSource"})
        enable(this, name, on);
    enable(this, "SLoverlayDeltasCB", on && Settings::WebCamOverlayWeather.get());
    // The sliders and their labels depend on the movie setting alone; the movie size also needs
    // the webcam to be on.
    const bool movie = Settings::EnableMovie.get();
    for (const char* name : {"MovieOneHourSecs", "MovieDissolvePart", "MovieOneHourSecsLabel", "MovieDissolvePartLabel"})
        enable(this, name, movie);
    enable(this, "WebCamMovieSizeMenu", on && movie);
    if (on) {
        updateWebCamSourceWidgets();
    } else {
        for (const char* name : {"sourceRemoteFileURL", "webcamLocalFilePath", "webcamLocalFileButton"})
            enable(this, name, false);
    }
    // The imagery groups are refilled too, so a single call refreshes the whole tab.
    loadImageryPrefs();
}

// Works from the stored source, not from the pop-up, so callers must store a new choice first.
// With source 1, for example, the file path and its button are enabled while the camera menu and
// the remote address are greyed. A stored value outside 0 to 2 leaves the pop-up alone and greys
// all of these.
void MyPrefsController::updateWebCamSourceWidgets()
{
    const qint64 source = Settings::webCamSource.get();
    if (auto* matrix = findChild<QComboBox*>(QStringLiteral("webCamSource")); matrix && source >= 0 && source <= 2) {
        const QSignalBlocker quiet(matrix);
        matrix->setCurrentIndex(int(source));
    }
    if (source == 0)
        setupWebCamSelectMenu();
    enable(this, "WebCamCameraSelectorMenu", source == 0);
    enable(this, "webcamLocalFileButton", source == 1);
    enable(this, "webcamLocalFilePath", source == 1);
    enable(this, "sourceRemoteFileURL", source == 2);
    enable(this, "webCamSizeMenu", true);
}

// Stores the chosen source, then has the host reconfigure the capture, then refreshes the widgets.
// Storing comes first because updateWebCamSourceWidgets reads the setting back. A row outside 0 to
// 2 changes nothing and puts the pop-up back to the stored source.
void MyPrefsController::handleWebCamSource(int row)
{
    if (row == 0) {
        Settings::webCamSource.setStored(QStringLiteral("0"));
        // No camera in the pop-up keeps the stored one.
        if (const QString id = selectedCameraID(); !id.isEmpty())
            Settings::mySavedCamID.set(id);
        m_host.enableCameraSettingsButton(true);
    } else if (row == 1 || row == 2) {
        m_host.enableCameraSettingsButton(false);
        Settings::webCamSource.setStored(QString::number(row));
    } else {
        updateWebCamSourceWidgets();
        return;
    }
    m_host.reconfigureCapture();
    // A preview that is already visible stays only for the USB camera; one that is hidden is not
    // opened here.
    if (m_host.getWebCamVisible())
        m_host.setPreviewVisible(row == 0);
    updateWebCamSourceWidgets();
}

void MyPrefsController::handleWebCamSelect()
{
    // With nothing selected, both the stored camera and the running capture are left alone.
    const QString id = selectedCameraID();
    if (id.isEmpty())
        return;
    Settings::mySavedCamID.set(id);
    m_host.restartCapture();
}

void MyPrefsController::handleWebCamOptions(const QString& sender)
{
    m_binder->writeGroup(QStringLiteral("webcam"), sender);
}

void MyPrefsController::connectWebCam()
{
    m_host.runVideo();
    // Besides refreshing the controls, this asks for the camera list again when the source is the
    // USB camera, so a newly plugged-in one can appear.
    setupWebCamOptions();
}

void MyPrefsController::webcamPreview()
{
    // The pane's values are written first, so the live picture is requested with what the user has
    // just entered.
    handleWebCamOptions(QStringLiteral("webcamPreview"));
    m_host.showLiveVideo();
}

void MyPrefsController::loadImageryPrefs()
{
    for (const char* group : {"imageryOn", "imageryURL", "imagery"})
        m_binder->fillGroup(QString::fromLatin1(group));
}

// A null image stands for any failure and shows the "No Picture" drawing, so callers need no error
// path of their own.
void MyPrefsController::showPreview(const QImage& image)
{
    if (auto* view = findChild<QLabel*>(QStringLiteral("imageryPreviewImage")))
        view->setPixmap(QPixmap::fromImage(image.isNull() ? noImage() : image));
}

// Loads the address as it stands in the field, saved or not, so it can be tried out first. The
// method returns at once; the picture appears when the reply finishes.
void MyPrefsController::imageryPreview(int channel)
{
    auto* field = findChild<QLineEdit*>(QStringLiteral("imageryURL%1").arg(channel + 1));
    const QUrl url(field ? field->text().trimmed() : QString());
    const QString scheme = url.scheme().toLower();
    // An empty field, an address without a scheme and schemes such as file: all end here with the
    // "No Picture" drawing and no request.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        showPreview({});
        return;
    }
    // Created on the first preview and reused afterwards; this object owns it as its parent.
    if (!m_previewNet)
        m_previewNet = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(m_previewTimeoutMs);
    // Redirects may not leave http and https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_previewNet->get(request);
    // Stops an oversized download early, by its announced size or by what has arrived. The second
    // test is needed because total is -1 when the server gives no length. abort() still leads to
    // finished, so the handler below cleans up in that case too.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kPreviewMaxBytes || total > kPreviewMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // deleteLater and not delete, because the reply is still emitting its signal.
        reply->deleteLater();
        // Stays null after a network error, an abort, too much data or bytes that can't be
        // decoded, and showPreview turns each of these into the placeholder. Exactly
        // kPreviewMaxBytes is still accepted.
        QImage image;
        if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= kPreviewMaxBytes)
            image.loadFromData(reply->read(kPreviewMaxBytes));
        showPreview(image);
    });
}
