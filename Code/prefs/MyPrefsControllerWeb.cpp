// The web and uploads tabs: the simple web site, the custom web pages, FTPS,
// and Weather Underground, CWOP and the custom HTTP upload with their start
// and stop buttons and links to the services' pages.
#include "prefs/MyPrefsController.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "prefs/PaneBuilder.h"
#include "prefs/PrefsBinder.h"
#include "prefs/WebTagHelp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace PaneBuilder;

namespace {

// A busy bar that is shown only while something runs; hidden, it keeps its
// place so the buttons beside it do not move.
void busyWhileShown(QProgressBar* bar)
{
    bar->setRange(0, 0);
    bar->setMaximumWidth(80);
    bar->setTextVisible(false);
    QSizePolicy policy = bar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
    bar->hide();
}

// The services' web sites; only the paths and queries after them are fixed.
constexpr const char* kWundergroundSite = "https://www.wunderground.com";
// The sign-up page is on this site, while the station pages come from the other address below.
constexpr const char* kCWOPSite = "https://www.wxqa.com";
constexpr const char* kAPRSWeatherPage = "https://www.findu.com/cgi-bin/wxpage.cgi";

// The keychain item of the Weather Underground password (the upload reads it).
constexpr const char* kWundergroundPasswordAccount = "Skyloom Wunderground Password";

// The custom web pages folders by the choosing button's tag.
constexpr const char* kCustomWebPaths[] = {"CustomWebPageHTMLPath", "CustomWebPageImagesPath",
                                           "CustomWebPageSavePath1"};

// The object name is how setFieldText finds the label when an upload reports its state. The label
// is returned for further settings, such as word wrap.
QLabel* statusLabel(QFormLayout* form, const char* name, const char* label)
{
    auto* l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    form->addRow(Strings::get(QString::fromUtf8(label)), l);
    return l;
}

// The stretch at the end takes up the spare width, so the buttons stay at the left at their own
// size.
QWidget* buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : buttons)
        h->addWidget(b);
    h->addStretch(1);
    return row;
}

// Looks at the text in the field, not at the stored setting. An ID needs at least five characters:
// "KABC" is too short and "KABC1" is enough. A missing field counts as not usable.
bool stationIDUsable(const QWidget* window, const char* field)
{
    const auto* f = window->findChild<const QLineEdit*>(QString::fromLatin1(field));
    return f && f->text().size() > 4;
}

} // namespace

// An ID "AB/1" becomes "AB%2F1", so its slash does not start another path segment. Tolerant mode
// accepts the percent signs as encoding already done; decoded mode would encode them a second
// time.
QUrl MyPrefsController::wundergroundStationPage(const QString& id)
{
    QUrl url(QString::fromLatin1(kWundergroundSite));
    // The ID is one path segment, encoded as such.
    url.setPath(QStringLiteral("/dashboard/pws/") + QString::fromLatin1(QUrl::toPercentEncoding(id)),
                QUrl::TolerantMode);
    return url;
}

// The ID is encoded before it is added, because QUrlQuery expects encoded text. An ID with an & in
// it, such as "AB&1", thus stays one value, "AB%261", and does not start a new query item.
QUrl MyPrefsController::CWOPStationPage(const QString& id)
{
    QUrl url(QString::fromLatin1(kAPRSWeatherPage));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("call"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
    query.addQueryItem(QStringLiteral("last"), QStringLiteral("12"));
    url.setQuery(query);
    return url;
}

// Builds three groups and connects their buttons. The object names given here are the ones
// enableWebControls and the progress methods look up, so renaming a control means changing it
// there as well.
QWidget* MyPrefsController::makeWebPane()
{
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    QFormLayout* form = nullptr;

    // Each call to group points form at the new group's layout. The rows that follow go into that
    // group, so the order of these blocks decides where a control appears.
    QGroupBox* simple = group("Simple Web Site", &form);
    check(form, "webPageMasterSwitch", "Make the web site");
    check(form, "FTPEnabled", "Upload it by FTP");
    // By position in the generator's table of upload intervals.
    popUp(form, "FTPUploadRateMenu", "Upload every:",
          {"15 minutes", "1 hour", "2 hours", "4 hours", "6 hours", "12 hours", "24 hours"});
    check(form, "FTPLog", "Log FTP transfers");
    check(form, "webCamEnabled", "Add the webcam picture");
    check(form, "remoteWebCam", "Take the picture from a remote address");
    field(form, "remoteWebCamURL", "Remote picture:");
    check(form, "wpAddJournal", "Add the weather journal");
    check(form, "enableBGCheckbox", "Background picture");
    QPushButton* chooseBG = pathRow(form, "bgPathText", "Picture:", "bgImageButton", 0);
    QPushButton* chooseWeb = pathRow(form, "webPathText", "Output folder:", "webPathButton", 0);
    field(form, "wpTitleText", "Title:");
    auto* notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("wpLoc1Notes"));
    notes->setMaximumHeight(70);
    form->addRow(Strings::get(QStringLiteral("Notes:")), notes);
    QPushButton* saveText = button("webTextSaveButton", "Save Text", 0);
    QPushButton* test = button("webTestButton", "Test Web Pages Locally", 0);
    QPushButton* uploadNow = button("uploadNowButton", "Upload Now", 0);
    QPushButton* account = button("webAccountButton", "FTP Account...", 0);
    QPushButton* directory = button("webDirectoryButton", "Web Directory...", 0);
    auto* webSpinner = new QProgressBar;
    webSpinner->setObjectName(QStringLiteral("webGenProgressIndicator"));
    // The bar starts hidden; setGeneratingPages and clearGeneratingPages show and hide it around a
    // run.
    busyWhileShown(webSpinner);
    form->addRow(QString(), buttonRow({saveText, test, uploadNow}));
    form->addRow(QString(), buttonRow({account, directory}));
    form->addRow(QString(), webSpinner);
    check(form, "kicker", "Watchdog: restart the program if it stops");
    check(form, "checkUpdates", "Check for updates");
    // The simple site takes two rows of the left column, beside the custom pages and the secure
    // FTP group on the right.
    grid->addWidget(simple, 0, 0, 2, 1);

    QGroupBox* custom = group("Custom Web Pages", &form);
    check(form, "CustomWebPagesEnabled", "Make the custom web pages");
    check(form, "CustomWebPagesFTPEnabled", "Upload them by FTP");
    check(form, "customWebPagesSync", "Wait for a new sample");
    // Each entry carries its interval in seconds, 300 for 5 minutes up to 3600 for 1 hour, so
    // unlike the upload menu above its meaning does not depend on its position.
    taggedPopUp(form, "customWebUploadRateMenu", "Make every:",
                {{"5 minutes", 300}, {"10 minutes", 600}, {"15 minutes", 900}, {"30 minutes", 1800},
                 {"1 hour", 3600}});
    const char* pathLabels[] = {"Templates:", "Pictures:", "Output:"};
    // The tag links three things: the setting's name in kCustomWebPaths, the label in pathLabels
    // and the button customPathButton0 to customPathButton2. Both arrays have to keep the same
    // order and length.
    for (int tag = 0; tag < 3; ++tag) {
        // The temporary byte array behind constData lives until the whole statement ends, so the
        // name is valid during the call. A pointer to it must not be kept for later.
        QPushButton* choose = pathRow(form, kCustomWebPaths[tag], pathLabels[tag],
                                      QStringLiteral("customPathButton%1").arg(tag).toLatin1().constData(), tag);
        // The tag is captured by value, as the loop variable is gone by the time the button is
        // clicked.
        connect(choose, &QPushButton::clicked, this, [this, tag] {
            const QString dir = QFileDialog::getExistingDirectory(this);
            // Cancelling the panel gives an empty string, and the folder chosen earlier then
            // stays.
            if (!dir.isEmpty())
                customPathChosen(tag, dir);
        });
    }
    QPushButton* customTest = button("CustomWebPagesTestButton", "Test Web Pages Locally", 0);
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("customWebGenProgressIndicator"));
    busyWhileShown(spinner);
    QPushButton* customAccount = button("customWebAccountButton", "FTP Account...", 0);
    QPushButton* auxFiles = button("auxCustomWebButton", "Extra Web Files...", 0);
    form->addRow(QString(), buttonRow({customTest, customAccount}));
    form->addRow(QString(), buttonRow({auxFiles}));
    form->addRow(QString(), spinner);
    grid->addWidget(custom, 0, 1);

    QGroupBox* ftps = group("Secure FTP", &form);
    check(form, "ftps", "Upload over TLS (FTPS)");
    check(form, "ftpsSkipCert", "Do not check the server's certificate");
    grid->addWidget(ftps, 1, 1);

    QPushButton* webTags = button("webTagsButton", "Web Tags Help...", 0);
    // Placed below the groups and across both columns, since the tags are not tied to one group.
    grid->addWidget(buttonRow({webTags}), 2, 0, 1, 2);

    connect(chooseBG, &QPushButton::clicked, this, [this] { setBGImagePath(); });
    connect(chooseWeb, &QPushButton::clicked, this, [this] { setWebPagesPath(); });
    // Writes only the "webText" group; viewWebPages writes the same group itself, so a local test
    // does not need this button first.
    connect(saveText, &QPushButton::clicked, this, [this] { m_binder->writeGroup(QStringLiteral("webText")); });
    connect(test, &QPushButton::clicked, this, [this] { viewWebPages(); });
    connect(uploadNow, &QPushButton::clicked, this, [this] { updateSimpleWebPagesNow(); });
    connect(account, &QPushButton::clicked, this, [this] { handleWebAccount(); });
    connect(directory, &QPushButton::clicked, this, [this] {
        m_host.showWebDirectory(this);
    });
    connect(auxFiles, &QPushButton::clicked, this, [this] {
        m_host.showAuxCustomWebList();
    });
    connect(webTags, &QPushButton::clicked, this, [this] { displayWebTags(); });
    connect(customAccount, &QPushButton::clicked, this, [this] { customWebHandleWebAccount(); });
    connect(customTest, &QPushButton::clicked, this, [this] {
        m_host.processCustomWebPagesNow();
    });

    return pane;
}

// Builds the groups of the three uploads. Start is tag 80 and Stop is tag 81 in all of them, so
// the handlers can be read side by side; the status labels are filled by the updatePrefsWith
// methods.
QWidget* MyPrefsController::makeUploadsPane()
{
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    QFormLayout* form = nullptr;

    // Connects a button to a handler that takes a tag, and returns the button so that the call can
    // stand inside a buttonRow list. The inner function copies the button and the handler, so it
    // stays valid after this method returns. The tag is read from the button at each click.
    auto tagged = [this](QPushButton* b, void (MyPrefsController::*handler)(int)) {
        connect(b, &QPushButton::clicked, this, [this, b, handler] { (this->*handler)(tagOf(b)); });
        return b;
    };

    QGroupBox* wu = group("Weather Underground", &form);
    field(form, "wundergroundStationID", "Station ID:");
    field(form, "wundergroundStationPwd", "Password:")->setEchoMode(QLineEdit::Password);
    // Steps of a whole minute from 1 to 60, while the real-time interval below goes from 2.5 to 60
    // seconds in steps of 0.5 and so needs one decimal. enableWebControls allows only one of the
    // two at a time.
    stepper(form, "wundergroundUpdateRate", "Upload every (minutes):", 1, 60, 1, 0);
    check(form, "wundergroundRapdFire", "Real-time uploads");
    stepper(form, "wundergroundUpdateRFRate", "Real-time every (seconds):", 2.5, 60, 0.5, 1);
    check(form, "wundergroundEnableHistoricalUploads", "Upload missed samples");
    check(form, "wundergroundEnableHistoricalLogging", "Log the catch-up");
    check(form, "wundergroundEnableLogging", "Log every request");
    check(form, "wundergroundUploadIndoor", "Upload indoor values");
    // The tags select the case in handle_wunderground: 80 starts, 81 stops, 2 uploads once more by
    // hand, 200 and 500 open web pages. A new button needs a case of its own there.
    form->addRow(QString(), buttonRow({tagged(button("wundergroundStartButton", "Start", 80),
                                              &MyPrefsController::handle_wunderground),
                                       tagged(button("wundergroundStopButton", "Stop", 81),
                                              &MyPrefsController::handle_wunderground),
                                       tagged(button("wundergroundNowButton", "Upload Now", 2),
                                              &MyPrefsController::handle_wunderground)}));
    form->addRow(QString(), buttonRow({tagged(button("wundergroundSignUpButton", "Sign Up...", 200),
                                              &MyPrefsController::handle_wunderground),
                                       tagged(button("wundergroundPageButton", "Station Page...", 500),
                                              &MyPrefsController::handle_wunderground)}));
    statusLabel(form, "wundergroundUploadState", "State:");
    statusLabel(form, "wundergroundGoodTx", "Sent:");
    statusLabel(form, "wundergroundBadTx", "Acknowledged:");
    statusLabel(form, "wundergroundTxTime", "Last (seconds ago):");
    statusLabel(form, "wundergroundBytesSent", "Bytes sent:");
    grid->addWidget(wu, 0, 0, 2, 1);

    QGroupBox* cwop = group("CWOP", &form);
    field(form, "CWOPStationID", "Station ID:");
    check(form, "CWOPSaveWXNOW", "Write WXNOW.txt");
    check(form, "CWOPLogOperationCheckBox", "Log to the user log");
    form->addRow(QString(), buttonRow({tagged(button("CWOPStartButton", "Start", 80), &MyPrefsController::handle_CWOP),
                                       tagged(button("CWOPStopButton", "Stop", 81), &MyPrefsController::handle_CWOP)}));
    form->addRow(QString(), buttonRow({tagged(button("CWOPSignUpButton", "Sign Up...", 200),
                                              &MyPrefsController::handle_CWOP),
                                       tagged(button("CWOPPageButton", "Station Page...", 500),
                                              &MyPrefsController::handle_CWOP)}));
    QPushButton* cwopDetails = button("CWOPDetailsButton", "CWOP Settings...", 0);
    connect(cwopDetails, &QPushButton::clicked, this, [this] { handleCWOPDetails(); });
    form->addRow(QString(), buttonRow({cwopDetails}));
    statusLabel(form, "CWOPUploadState", "State:");
    statusLabel(form, "CWOPGoodTx", "Sent:");
    statusLabel(form, "CWOPAcksTx", "Acknowledged:");
    grid->addWidget(cwop, 0, 1);

    QGroupBox* cgi = group("Custom HTTP Upload", &form);
    field(form, "custom_cgiURL", "Address:");
    stepper(form, "custom_cgiUpdateRate", "Upload every (seconds):", 1, 3600, 1, 0);
    check(form, "send_local_CB", "Send local time");
    form->addRow(QString(), buttonRow({tagged(button("custom_cgiStartButton", "Start", 80),
                                              &MyPrefsController::handle_customCGI),
                                       tagged(button("custom_cgiStopButton", "Stop", 81),
                                              &MyPrefsController::handle_customCGI)}));
    statusLabel(form, "custom_cgiUploadState", "State:");
    statusLabel(form, "custom_cgiGoodTx", "Sent:");
    statusLabel(form, "custom_cgiBadTx", "Acknowledged:");
    statusLabel(form, "custom_cgiTxTime", "Last (seconds ago):");
    statusLabel(form, "custom_cgiBytesSent", "Bytes sent:");
    // An address can be long; wrapping keeps it from widening the whole window.
    statusLabel(form, "custom_cgi_URLSent", "Last address:")->setWordWrap(true);
    grid->addWidget(cgi, 1, 1);
    return pane;
}

// Ties each group of settings to what has to follow a change in it. The groups have to be added to
// the binder for the writeGroup calls in this class to find them.
void MyPrefsController::installWebGroups()
{
    m_binder->addGroup(QStringLiteral("webOptions"), [this](const PrefsEdit&) {
        Defaults& d = Defaults::sharedInstance();
        // The settings are synchronized before the controls and the watchdog are brought in line
        // with them.
        d.synchronize();
        enableWebControls();
        // Passes on the current value of the setting, so the same call serves for switching the
        // watchdog on and off.
        m_host.runKicker(Settings::kicker.get());
    });
    m_binder->addGroup(QStringLiteral("customWeb"), [this](const PrefsEdit&) {
        // The fields are filled again from the settings before the controls are enabled, so both
        // show what is stored.
        m_binder->fillGroup(QStringLiteral("customWeb"));
        enableWebControls();
    });
    m_binder->addGroup(QStringLiteral("ftps"), [this](const PrefsEdit&) { enableWebControls(); });
    m_binder->addGroup(QStringLiteral("wunderground"), [this](const PrefsEdit&) { enableWebControls(); });
    m_binder->addGroup(QStringLiteral("CWOP"), [this](const PrefsEdit&) { enableWebControls(); });
}

// Start, Stop and Upload Now reach the upload as run states 1, 0 and 2. Whatever the button, the
// fields are written first.
void MyPrefsController::handle_wunderground(int tag)
{
    // Must come before the ID is read from the settings, or an ID just typed would not be used for
    // the station page or the check at Start.
    m_binder->writeGroup(QStringLiteral("wunderground"));
    const QString id = Settings::wundergroundStationID.get();
    switch (tag) {
    case 200:
        m_host.openUrl(QUrl(QString::fromLatin1(kWundergroundSite) + QLatin1String("/signup")));
        break;
    case 500:
        m_host.openUrl(wundergroundStationPage(id));
        break;
    case 2:
        m_host.SetWundregroundRunState(2);
        break;
    // Start needs a readable, non-empty password in the keychain and a station ID. If one is
    // missing the method returns here and the run state is not changed.
    case 80: {
        // The password is read only to see that it is there; it is not handed to the host, as the
        // upload reads it for itself.
        QString password;
        if (Keychain::sharedInstance().readPassword(QString::fromLatin1(kWundergroundPasswordAccount), &password)
                != Keychain::Status::Success
            || password.isEmpty() || id.isEmpty())
            return;
        m_host.SetWundregroundRunState(1);
        break;
    }
    case 81:
        m_host.SetWundregroundRunState(0);
        break;
    default:
        break;
    }
    enableWebControls();
}

// Works like handle_wunderground, writing first and then acting on the tag, but Start asks only
// for a station ID and no password.
void MyPrefsController::handle_CWOP(int tag)
{
    m_binder->writeGroup(QStringLiteral("CWOP"));
    const QString id = Settings::CWOPStationID.get();
    switch (tag) {
    case 200:
        m_host.openUrl(QUrl(QString::fromLatin1(kCWOPSite) + QLatin1String("/SIGN-UP.html")));
        break;
    case 500:
        m_host.openUrl(CWOPStationPage(id));
        break;
    case 80:
        // Without an ID the run state stays as it was.
        if (id.isEmpty())
            return;
        m_host.SetCWOPRunState(1);
        break;
    case 81:
        m_host.SetCWOPRunState(0);
        break;
    default:
        break;
    }
    enableWebControls();
}

// The tag is 1 for running when it is 80 and 0 when it is 81; any other tag only writes the
// fields.
void MyPrefsController::handle_customCGI(int tag)
{
    m_binder->writeGroup(QStringLiteral("customCGI"));
    // An empty address is the worker's to report.
    if (tag == 80 || tag == 81)
        m_host.SetCustomCGIRunState(tag == 80 ? 1 : 0);
}

// The range check guards the array access: kCustomWebPaths has the three entries 0 to 2. The
// choice is then stored through the binder under the setting's name.
void MyPrefsController::customPathChosen(int tag, const QString& path)
{
    if (tag < 0 || tag > 2)
        return;
    m_binder->choosePath(QString::fromLatin1(kCustomWebPaths[tag]), path);
}

// Status 0 marks the beginning of a run and status 1 its end; other values change nothing. The
// button is disabled in between, so a second test cannot be started from it during the run.
void MyPrefsController::updateWithCustomWebStatus(int status)
{
    auto* spinner = findChild<QProgressBar*>(QStringLiteral("customWebGenProgressIndicator"));
    auto* test = findChild<QPushButton*>(QStringLiteral("CustomWebPagesTestButton"));
    if (status == 0) {
        if (spinner)
            spinner->show();
        if (test) {
            test->setEnabled(false);
            test->setText(Strings::get(QStringLiteral("Creating...")));
        }
    } else if (status == 1) {
        if (spinner)
            spinner->hide();
        if (test) {
            test->setEnabled(true);
            test->setText(Strings::get(QStringLiteral("Test Web Pages Locally")));
        }
        // Only the pages' index is opened, not every file the run made.
        const QString folder = Settings::CustomWebPageSavePath1.get();
        const QFileInfo index(QDir(folder), QStringLiteral("index.html"));
        // The empty check is needed because QDir takes an empty path as the current directory, and
        // an index.html lying there would be opened. A run that left no index page opens nothing.
        if (!folder.isEmpty() && index.isFile())
            m_host.openUrl(QUrl::fromLocalFile(index.absoluteFilePath()));
    }
}

void MyPrefsController::setWebPagesPath()
{
    pathPanelDidEnd(QFileDialog::getExistingDirectory(this));
}

void MyPrefsController::setBGImagePath()
{
    bgImagePanelDidEnd(
        QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("JPEG (*.jpg *.jpeg)")));
}

// Separate from the panel itself, so it works on a path alone. An empty one, from a cancelled
// panel, changes nothing.
void MyPrefsController::pathPanelDidEnd(const QString& folder)
{
    if (folder.isEmpty())
        return;
    Defaults& d = Defaults::sharedInstance();
    // The setting has to be stored before enableWebControls runs, because that method sets the
    // path field anew from the host's answer.
    Settings::webPath.set(folder);
    d.synchronize();
    // The field shows the generator's output folder inside the chosen one.
    enableWebControls();
}

// The picture goes through the binder under the field's name, while the output folder above is
// written to its setting directly.
void MyPrefsController::bgImagePanelDidEnd(const QString& file)
{
    if (!file.isEmpty())
        m_binder->choosePath(QStringLiteral("bgPathText"), file);
}

// Stores the texts, marks the run as busy and hands the host a function to call when the pages are
// made. The method itself returns without waiting for them.
void MyPrefsController::viewWebPages()
{
    // An unknown folder becomes an empty string: the pages are still made and the busy state is
    // cleared, but no page is opened.
    const QString folder = m_host.getWebPath().value_or(QString());
    m_binder->writeGroup(QStringLiteral("webText"));
    // The window may be closed before the pages are ready. The QPointer then turns null, and the
    // function returns without touching the deleted window.
    QPointer<MyPrefsController> self(this);
    // The folder is copied into the function, so the page opened is the one in the folder known
    // when the run was started, even if another is chosen meanwhile.
    auto open = [self, folder] {
        if (!self)
            return;
        self->clearGeneratingPages();
        if (!folder.isEmpty())
            self->m_host.openUrl(QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("index.html"))));
    };
    // The pages are made on the generator's own thread: the index page is
    // opened once they are there, not before.
    setGeneratingPages();
    m_host.makeWebPagesLocally(open);
}

void MyPrefsController::updateSimpleWebPagesNow()
{
    m_host.uploadWebPagesNow();
}

// Has to be paired with clearGeneratingPages, which puts back the text and the button's state.
void MyPrefsController::setGeneratingPages()
{
    if (auto* spinner = findChild<QProgressBar*>(QStringLiteral("webGenProgressIndicator")))
        spinner->show();
    if (auto* test = findChild<QPushButton*>(QStringLiteral("webTestButton"))) {
        test->setEnabled(false);
        test->setText(Strings::get(QStringLiteral("Creating...")));
    }
}

void MyPrefsController::clearGeneratingPages()
{
    if (auto* spinner = findChild<QProgressBar*>(QStringLiteral("webGenProgressIndicator")))
        spinner->hide();
    if (auto* test = findChild<QPushButton*>(QStringLiteral("webTestButton"))) {
        test->setText(Strings::get(QStringLiteral("Test Web Pages Locally")));
        // Follows the master switch instead of simply enabling: if the user switched the web site
        // off during the run, the button stays disabled.
        test->setEnabled(Settings::webPageMasterSwitch.get());
    }
}

void MyPrefsController::handleCWOPDetails()
{
    m_host.showCWOPDetails(this);
}

// The help window is made at the first request and found again as a child of this window after
// that, so repeated clicks do not open several.
void MyPrefsController::displayWebTags()
{
    auto* help = findChild<WebTagHelp*>();
    if (!help)
        help = new WebTagHelp(this);
    help->showHelp();
}

// Sets which controls can be used from the stored settings, not from the check boxes. A change
// therefore has to be written before this is called; calling it again without a change gives the
// same result.
void MyPrefsController::enableWebControls()
{
    auto enable = [this](const char* name, bool on) {
        // A control that is not found is passed over, so one missing name does not stop the rest.
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            w->setEnabled(on);
    };
    const bool master = Settings::webPageMasterSwitch.get();
    const bool ftp = Settings::FTPEnabled.get();
    // These depend on the master switch alone. FTPEnabled is among them, as it is the choice that
    // the two FTP buttons below wait for in addition.
    for (const char* name : {"FTPEnabled", "FTPUploadRateMenu", "webPathText", "webCamEnabled", "webPathButton",
                             "enableBGCheckbox", "webTextSaveButton", "webTestButton", "wpAddJournal",
                             "webDirectoryButton"})
        enable(name, master);
    enable("bgImageButton", master && Settings::enableBGCheckbox.get());
    // The remote picture needs both the web site and its webcam picture: with the site off, both
    // fields are disabled even if the webcam setting is still on.
    const bool remote = master && Settings::webCamEnabled.get();
    enable("remoteWebCam", remote);
    enable("remoteWebCamURL", remote);
    // With the site on and FTP off, the pages can still be tested locally, but the account and
    // upload buttons are disabled.
    enable("webAccountButton", master && ftp);
    enable("uploadNowButton", master && ftp);
    if (auto* path = findChild<QLineEdit*>(QStringLiteral("webPathText")))
        path->setText(m_host.getWebPath().value_or(Settings::webPath.get()));

    const bool custom = Settings::CustomWebPagesEnabled.get();
    // The three folder buttons are named by tag, as makeWebPane made them; a further folder would
    // have to be added to this list too.
    for (const char* name : {"customPathButton0", "customPathButton1", "customPathButton2", "customWebUploadRateMenu",
                             "CustomWebPagesFTPEnabled"})
        enable(name, custom);

    // Skipping the certificate check has a meaning only for TLS uploads, so the choice is open
    // only while FTPS is on.
    enable("ftpsSkipCert", Settings::FTPS.get());

    // The two intervals exclude each other: real-time uploads use the one in seconds, ordinary
    // uploads the one in minutes.
    const bool rapid = Settings::wundergroundRapdFire.get();
    enable("wundergroundUpdateRate", !rapid);
    enable("wundergroundUpdateRFRate", rapid);
    // The page buttons follow the text in the ID fields, the one place here where a field and not
    // a setting decides.
    enable("wundergroundPageButton", stationIDUsable(this, "wundergroundStationID"));
    enable("CWOPPageButton", stationIDUsable(this, "CWOPStationID"));
}
