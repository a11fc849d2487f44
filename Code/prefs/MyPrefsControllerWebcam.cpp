// The webcam and imagery tab: the camera and its picture, the overlay, the
// time-lapse movies, and the three imagery channels with their preview.
#include "prefs/MyPrefsController.h"

#include "platform/Defaults.h"
#include "platform/Strings.h"
#include "prefs/PaneBuilder.h"
#include "prefs/PrefsBinder.h"

#include <QCameraDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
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

} // namespace

QString MyPrefsController::dissolveText(double part)
{
    const int whole = int(part);
    return whole == 0 && part == 0 ? QStringLiteral("Off") : QStringLiteral("%1%").arg(whole);
}

QWidget* MyPrefsController::makeWebcamPane()
{
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    QFormLayout* form = nullptr;

    QGroupBox* cam = group("Webcam", &form);
    check(form, "WebCamEnabledCB", "Use a webcam");
    popUp(form, "webCamSource", "Picture from:", {"USB camera", "Local picture file", "Remote address"});
    popUp(form, "WebCamCameraSelectorMenu", "Camera:", {});
    QPushButton* localFile = pathRow(form, "webcamLocalFilePath", "Picture file:", "webcamLocalFileButton", 4);
    connect(localFile, &QPushButton::clicked, this, [this] {
        openPanelDidEnd(4, m_host.chooseFile ? m_host.chooseFile(this)
                                             : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                            QStringLiteral("Pictures (*.jpg *.tiff *.tif)")));
    });
    field(form, "sourceRemoteFileURL", "Remote address:");
    popUp(form, "webCamSizeMenu", "Picture size:", {"320 x 240", "640 x 480", "800 x 600", "1280 x 720"});
    field(form, "overlayHeaderText", "Header:");
    check(form, "SLoverlayWeatherCB", "Draw the weather over the picture");
    check(form, "SLoverlayDeltasCB", "Draw the changes too");
    check(form, "SLoverlayTimeCB", "Draw the time");
    check(form, "WebCamDisableAtNight", "Off at night");
    check(form, "WebCamLog", "Log webcam events");
    check(form, "WebCamStopsLaunch", "Ask at start when the camera is missing");
    grid->addWidget(cam, 0, 0, 2, 1);

    QGroupBox* movies = group("Time-Lapse Movies", &form);
    check(form, "enableMovieCB", "Make movies");
    taggedPopUp(form, "CaptureRateMenu", "A frame every:",
                {{"10 seconds", 10}, {"30 seconds", 30}, {"1 minute", 60}, {"2 minutes", 120}, {"5 minutes", 300}});
    popUp(form, "WebCamMovieSizeMenu", "Movie size:", {"320 x 240", "640 x 480", "800 x 600"});
    QLabel* secsLabel = nullptr;
    QLabel* dissolveLabel = nullptr;
    QSlider* secs = slider(form, "MovieOneHourSecs", "One hour lasts:", 60, &secsLabel);
    QSlider* dissolve = slider(form, "MovieDissolvePart", "Dissolve:", 50, &dissolveLabel);
    for (QSlider* s : {secs, dissolve})
        connect(s, &QSlider::valueChanged, this, [secs, dissolve, secsLabel, dissolveLabel] {
            secsLabel->setText(QString::asprintf("%i Secs.", secs->value()));
            dissolveLabel->setText(dissolveText(dissolve->value()));
        });
    grid->addWidget(movies, 0, 1);

    QGroupBox* imagery = group("Imagery", &form);
    for (int channel = 0; channel < 3; ++channel) {
        const QByteArray n = QByteArray::number(channel + 1);
        check(form, ("imageryOn" + n).constData(), ("Fetch channel " + n).constData());
        QLineEdit* url = field(form, ("imageryURL" + n).constData(), "Address:");
        popUp(form, ("imageryUpdateMenu" + n).constData(), "Every:",
              {"5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour", "2 hours", "3 hours", "6 hours"});
        QPushButton* preview = button(("imageryPreview" + n).constData(), "Preview", channel);
        form->addRow(QString(), preview);
        connect(preview, &QPushButton::clicked, this, [this, channel] { imageryPreview(channel); });
        connect(url, &QLineEdit::editingFinished, this, [this, url, channel] {
            if (url->isModified() && m_host.fetchImageryForLocation)
                m_host.fetchImageryForLocation(channel);
        });
    }
    popUp(form, "desktopImageMenu", "Desktop picture:", {"None", "Channel 1", "Channel 2", "Channel 3"});
    auto* previewImage = new QLabel;
    previewImage->setObjectName(QStringLiteral("imageryPreviewImage"));
    previewImage->setFixedSize(240, 160);
    previewImage->setScaledContents(true);
    form->addRow(QString(), previewImage);
    grid->addWidget(imagery, 1, 1);

    auto* camera = qobject_cast<QComboBox*>(cam->findChild<QComboBox*>(QStringLiteral("WebCamCameraSelectorMenu")));
    connect(camera, &QComboBox::activated, this, [this] { handleWebCamSelect(); });
    auto* source = cam->findChild<QComboBox*>(QStringLiteral("webCamSource"));
    connect(source, &QComboBox::activated, this, [this](int row) {
        Defaults::sharedInstance().setObject(QString::number(row), QStringLiteral("webCamSource"));
        if (row == 0)
            handleWebCamSelect();
        else if (m_host.reconfigureCapture)
            m_host.reconfigureCapture();
        setupWebCamOptions();
    });

    return scrolled(pane);
}

void MyPrefsController::installWebcamGroups()
{
    m_binder->addGroup(QStringLiteral("webcam"), [this](const PrefsEdit& edit) {
        auto changed = [&edit](const char* key) {
            const QString k = QString::fromLatin1(key);
            return edit.previous.value(k) != edit.written.value(k);
        };
        const bool on = Defaults::toBool(edit.written.value(QStringLiteral("WebCamGlobalEnabled")));
        if (changed("WebCamGlobalEnabled")) {
            if (on) {
                auto* camera = findChild<QComboBox*>(QStringLiteral("WebCamCameraSelectorMenu"));
                const int at = camera ? camera->currentIndex() : -1;
                if (at >= 0 && at < videoDevices.size())
                    Defaults::sharedInstance().setObject(videoDevices.at(at).id, QStringLiteral("mySavedCamID"));
                if (m_host.restartCapture)
                    m_host.restartCapture();
            } else if (m_host.releaseCamera) {
                m_host.releaseCamera();
            }
        } else if (on && changed("webCamSizeMenu") && m_host.restartCapture) {
            m_host.restartCapture();
        }
        if (m_host.setOverlayAttributes)
            m_host.setOverlayAttributes();
        setupWebCamOptions();
    });
    m_binder->addGroup(QStringLiteral("imagery"), [this](const PrefsEdit& edit) {
        if (edit.sender != QLatin1String("desktopImageMenu"))
            return;
        const qint64 n = Defaults::toInteger(edit.written.value(QStringLiteral("desktopImageMenu")));
        if (n > 0 && m_host.directSetDesktopImage)
            m_host.directSetDesktopImage(int(n - 1));
    });
}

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
    const QSignalBlocker quiet(camera);
    const int selected = camera->currentIndex();
    camera->clear();
    for (const VideoDevice& d : videoDevices)
        camera->addItem(d.name);
    const QString saved = Defaults::sharedInstance().stringForKey(QStringLiteral("mySavedCamID"));
    int at = -1;
    for (int i = 0; i < videoDevices.size() && at < 0; ++i)
        if (videoDevices.at(i).id == saved)
            at = i;
    // A saved camera that is not there leaves the selection as it was.
    camera->setCurrentIndex(at >= 0 ? at : std::min(selected, camera->count() - 1));
}

void MyPrefsController::setupWebCamOptions()
{
    const Defaults& d = Defaults::sharedInstance();
    const qint64 source = d.integerForKey(QStringLiteral("webCamSource"));
    if (source == 0)
        setupWebCamSelectMenu();
    m_binder->fillGroup(QStringLiteral("webcam"));
    // A stored frame interval of 0 shows the 30-second item.
    if (auto* rate = findChild<QComboBox*>(QStringLiteral("CaptureRateMenu"));
        rate && d.integerForKey(QStringLiteral("MovieCaptureRateInSeconds")) == 0)
        rate->setCurrentIndex(rate->findData(30));
    if (auto* s = findChild<QComboBox*>(QStringLiteral("webCamSource")); s && source >= 0 && source <= 2)
        s->setCurrentIndex(int(source));
    if (auto* l = findChild<QLabel*>(QStringLiteral("MovieOneHourSecsLabel")))
        l->setText(QString::asprintf("%i Secs.", int(d.integerForKey(QStringLiteral("MovieOneHourSecs")))));
    if (auto* l = findChild<QLabel*>(QStringLiteral("MovieDissolvePartLabel")))
        l->setText(dissolveText(d.doubleForKey(QStringLiteral("MovieDissolvePart"))));

    const bool on = d.boolForKey(QStringLiteral("WebCamGlobalEnabled"));
    auto enable = [this](const char* name, bool yes) {
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            w->setEnabled(yes);
    };
    for (const char* name : {"overlayHeaderText", "CaptureRateMenu", "WebCamMovieSizeMenu", "SLoverlayWeatherCB",
                             "SLoverlayTimeCB", "enableMovieCB", "WebCamLog", "webCamSizeMenu", "webCamSource"})
        enable(name, on);
    enable("SLoverlayDeltasCB", on && d.boolForKey(QStringLiteral("WebCamOverlayWeather")));
    enable("WebCamCameraSelectorMenu", on && source == 0);
    enable("sourceRemoteFileURL", on && source == 2);
    enable("webcamLocalFilePath", on && source == 1);
    enable("webcamLocalFileButton", on && source == 1);
    const bool movie = d.boolForKey(QStringLiteral("EnableMovie"));
    enable("MovieOneHourSecs", movie);
    enable("MovieDissolvePart", movie);
    m_binder->fillGroup(QStringLiteral("imagery"));
}

void MyPrefsController::handleWebCamSelect()
{
    auto* camera = findChild<QComboBox*>(QStringLiteral("WebCamCameraSelectorMenu"));
    const int at = camera ? camera->currentIndex() : -1;
    if (at < 0 || at >= videoDevices.size())
        return;
    Defaults::sharedInstance().setObject(videoDevices.at(at).id, QStringLiteral("mySavedCamID"));
    if (m_host.restartCapture)
        m_host.restartCapture();
}

void MyPrefsController::showPreview(const QImage& image)
{
    if (auto* view = findChild<QLabel*>(QStringLiteral("imageryPreviewImage")))
        view->setPixmap(QPixmap::fromImage(image.isNull() ? noImage() : image));
}

void MyPrefsController::imageryPreview(int channel)
{
    auto* field = findChild<QLineEdit*>(QStringLiteral("imageryURL%1").arg(channel + 1));
    const QUrl url(field ? field->text().trimmed() : QString());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        showPreview({});
        return;
    }
    if (!m_previewNet)
        m_previewNet = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(kPreviewTimeoutMs);
    // Redirects may not leave http and https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_previewNet->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kPreviewMaxBytes || total > kPreviewMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= kPreviewMaxBytes)
            image.loadFromData(reply->read(kPreviewMaxBytes));
        showPreview(image);
    });
}
