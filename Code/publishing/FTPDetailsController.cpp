/*
 * Shows a window-modal form for one of two FTP accounts, passes the edited values to the host on
 * OK, and can test them by uploading a small page with curl. A test runs in two phases: a timer
 * steps testFTP through the field checks, then a curl process takes over and its signals lead to
 * uploadFinished. The step number, the timer and the process pointer together hold the test's
 * state, so showing, closing or retesting first goes through cancelTest. Failed checks, finished
 * uploads and cancelled tests all end in stopTest, which resets the buttons.
 */
#include "publishing/FTPDetailsController.h"

#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "publishing/Sheet.h"
#include "platform/Timers.h"
#include "publishing/CurlUpload.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kProgressScale = 10;  // the bar counts tenths of the 0-10 range

} // namespace

FTPDetailsController::FTPDetailsController(std::unique_ptr<FTPAccountHost> host, QWidget* parent)
    : QDialog(parent), m_host(std::move(host)), m_curlPath(QString::fromLatin1(CurlUpload::kCurlPath))
{
    setObjectName(QStringLiteral("ftp_details"));
    setWindowTitle(Strings::get(QStringLiteral("FTP Account")));

    FTPUserText = new QLineEdit(this);
    FTPPasswordText = new QLineEdit(this);
    FTPPasswordText->setEchoMode(QLineEdit::Password);
    FTPURLText = new QLineEdit(this);
    FTPURLText->setPlaceholderText(QStringLiteral("ftp://ftp.example.com/www/"));
    FTPURLText->setMinimumWidth(320);
    auto* form = new QFormLayout;
    form->addRow(Strings::get(QStringLiteral("User name:")), FTPUserText);
    form->addRow(Strings::get(QStringLiteral("Password:")), FTPPasswordText);
    form->addRow(Strings::get(QStringLiteral("FTP URL:")), FTPURLText);
    // Said here, where the password is typed: without a keyring service the
    // password goes to a file.
    m_secretsNote = new QLabel(this);
    m_secretsNote->setObjectName(QStringLiteral("secretsNote"));
    m_secretsNote->setWordWrap(true);
    m_secretsNote->hide();

    FTTestText = new QLabel(this);
    FTTestText->setWordWrap(true);
    FTTestText->setMinimumHeight(40);
    FTPTestProgress = new QProgressBar(this);
    FTPTestProgress->setRange(0, 10 * kProgressScale);
    FTPTestProgress->setTextVisible(false);
    m_testButton = new QPushButton(Strings::get(QStringLiteral("Test")), this);
    m_stopButton = new QPushButton(Strings::get(QStringLiteral("Stop Test")), this);
    m_stopButton->setEnabled(false);
    connect(m_testButton, &QPushButton::clicked, this, [this] { FTPDetailsTest(); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { cancelTest(); });
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(FTPTestProgress, 1);
    testRow->addWidget(m_testButton);
    testRow->addWidget(m_stopButton);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { FTPDetailsOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { FTPDetailsCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_secretsNote);
    layout->addWidget(FTTestText);
    layout->addLayout(testRow);
    layout->addWidget(buttons);
}

// Disconnecting comes before the kill, so the dying process cannot call uploadFinished on a dialog
// that is being destroyed. The wait is limited to 2 seconds.
FTPDetailsController::~FTPDetailsController()
{
    if (m_curl) {
        m_curl->disconnect(this);
        m_curl->kill();
        m_curl->waitForFinished(2000);
    }
}

QString FTPDetailsController::testPagePath()
{
    return Paths::resource(QStringLiteral("SimpleWeb/") + QString::fromLatin1(kTestPage));
}

QString FTPDetailsController::testText() const { return FTTestText->text(); }

// Covers the upload phase only. During the timed field checks there is no process and this is
// false, which is why cancelTest also asks the timer.
bool FTPDetailsController::testRunning() const { return m_curl && m_curl->state() != QProcess::NotRunning; }

// Takes a key for the string table, so it suits fixed messages; uploadFinished sets curl's own
// output on the label directly.
void FTPDetailsController::show(const QString& text) { FTTestText->setText(Strings::get(text)); }

// Takes 0 to 10 and rounds to the nearest tenth: 0.5 becomes int(5.5) = 5 on a bar that ends at
// 100, and 10 fills it.
void FTPDetailsController::setProgress(double value)
{
    m_progress = value;
    FTPTestProgress->setValue(int(value * kProgressScale + 0.5));
}

void FTPDetailsController::showDetails(QWidget* window, bool customWeb)
{
    // Cancelling can write "Test cancelled." and fill the bar, so the label and bar are cleared
    // after it, not before.
    cancelTest();
    FTTestText->clear();
    setProgress(0);
    placeOver(this, window);
    FTPUserText->setText((customWeb ? Settings::CustomWebFTPUser : Settings::FTPUser).get());
    FTPURLText->setText((customWeb ? Settings::CustomWebFTPURL : Settings::FTPURL).get());
    const std::optional<QString> password = m_host->password(customWeb);
    // When the host has no password the field is blanked, so one from an earlier showing cannot
    // remain.
    FTPPasswordText->setText(password.value_or(QString()));
    // The read above has asked the keyring, so where the password goes is known.
    if (Keychain::sharedInstance().keepsSecretsInFile()) {
        m_secretsNote->setText(Strings::format(
            QStringLiteral("No keyring service is running: the password is kept in the file %@, which only you "
                           "can read."),
            Paths::secretsFile()));
        m_secretsNote->show();
    } else {
        m_secretsNote->hide();
    }
    open();
}

// The values go to the host as typed: no test has to pass first, and a running one is dropped.
void FTPDetailsController::FTPDetailsOK()
{
    cancelTest();
    hide();
    setResult(QDialog::Accepted);
    m_host->setFTPPrefs(FTPUserText->text(), FTPPasswordText->text(), FTPURLText->text(), parentWidget());
}

void FTPDetailsController::FTPDetailsCancel()
{
    cancelTest();
    hide();
    setResult(QDialog::Rejected);
}

void FTPDetailsController::FTPDetailsTest()
{
    cancelTest();
    FTTestText->clear();
    test_upload_state = 0;
    setProgress(0.1);
    // Each step 0.3 s after the last, so the user can read them go by.
    if (!m_pollTimer)
        m_pollTimer = Timers::make();
    m_pollTimer->stop();
    m_pollTimer->start(0.3, true, [this] { testFTP(); });
    m_testButton->setEnabled(false);
    m_stopButton->setEnabled(true);
}

// Common end of a test, whatever its result, hence the full bar even after a failure. It does not
// touch the process, so callers must have finished with that already.
void FTPDetailsController::stopTest()
{
    setProgress(10);
    if (m_pollTimer)
        m_pollTimer->stop();
    m_testButton->setEnabled(true);
    m_stopButton->setEnabled(false);
}

void FTPDetailsController::cancelTest()
{
    // Read before the process is reset below, since testRunning would be false afterwards. With no
    // test under way, the last result stays on the label and the buttons are left alone.
    const bool running = testRunning() || (m_pollTimer && m_pollTimer->isActive());
    if (m_curl) {
        m_curl->disconnect(this);
        m_curl->kill();
        m_curl->waitForFinished(2000);
        m_curl.reset();
    }
    if (running) {
        show(QStringLiteral("Test cancelled."));
        stopTest();
    }
}

// One step per timer tick. The fields are read again each time, so an edit made between ticks
// counts. States 0 and 1 advance even when their check fails, but stopTest has then stopped the
// timer and the next test starts again from 0.
void FTPDetailsController::testFTP()
{
    const QString user = FTPUserText->text();
    const QString password = FTPPasswordText->text();
    const QString url = FTPURLText->text();
    switch (test_upload_state) {
    case 0:
        setProgress(0.1);
        show(QStringLiteral("Checking user name length is not 0."));
        test_upload_state = 1;
        if (user.isEmpty()) {
            show(QStringLiteral("Failed: User Name is blank. Test Stopped."));
            stopTest();
        }
        return;
    case 1:
        setProgress(0.2);
        show(QStringLiteral("Checking password length is not 0."));
        test_upload_state = 2;
        if (password.isEmpty()) {
            show(QStringLiteral("Failed: Password is blank. Test Stopped."));
            stopTest();
        }
        return;
    case 2:
        setProgress(0.3);
        show(QStringLiteral("Checking URL is valid."));
        if (url.isEmpty()) {
            show(QStringLiteral("Failed: URL is blank. Test Stopped."));
            stopTest();
        } else if (!url.startsWith(QStringLiteral("ftp://"))) {
            show(QStringLiteral("Failed: Badly formed FTP URL; must begin with 'ftp://'"));
            stopTest();
        } else {
            // Only a URL that passes moves on; the next tick then falls to the default case and
            // starts the upload.
            test_upload_state = 3;
        }
        return;
    default:
        break;
    }

    show(QStringLiteral("Opening connection."));
    // The process reports its own end from here on. Another tick would enter this part again and
    // start a second upload.
    if (m_pollTimer)
        m_pollTimer->stop();
    if (!url.endsWith(QLatin1Char('/'))) {
        show(QStringLiteral("Failed: The URL to the directory should end in a / character."));
        stopTest();
        return;
    }
    const QString target = url + QString::fromLatin1(kTestPage);
    const QUrl parsed(target, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        show(QStringLiteral("Failed: The URL is not valid."));
        stopTest();
        return;
    }
    startUpload(target);
}

void FTPDetailsController::startUpload(const QString& target)
{
    const QString page = testPagePath();
    // The account, file and address travel as curl config lines on standard input ("-K -"), which
    // keeps the password out of the command line and out of m_lastArguments.
    const auto account = CurlUpload::configLine("user", FTPUserText->text() + QLatin1Char(':') + FTPPasswordText->text());
    const auto file = CurlUpload::configLine("upload-file", page);
    const auto address = CurlUpload::configLine("url", target);
    if (!account || !file || !address) {
        show(QStringLiteral("Failed: The URL is not valid."));
        stopTest();
        return;
    }
    // "-m 240" ends the whole transfer after 240 seconds, so a silent server cannot hold the test
    // open. "-s -S" drops the progress meter but keeps error messages, which the merged channels
    // make readable in uploadFinished.
    QStringList args{QStringLiteral("-K"), QStringLiteral("-"), QStringLiteral("-m"), QStringLiteral("240"),
                     QStringLiteral("--disable-epsv")};
    args << CurlUpload::securityArguments("--ftp-ssl-reqd") << QStringLiteral("-s") << QStringLiteral("-S");
    m_lastArguments = args;

    m_curl = std::make_unique<QProcess>();
    m_curl->setProcessChannelMode(QProcess::MergedChannels);
    m_curl->setWorkingDirectory(QFileInfo(page).absolutePath());
    connect(m_curl.get(), &QProcess::finished, this, [this] { uploadFinished(); });
    // QProcess does not emit finished when the program fails to start, so that case is routed by
    // hand. A crash does emit it and needs nothing here.
    connect(m_curl.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            uploadFinished();
    });
    setProgress(0.5);
    m_curl->start(m_curlPath, args);
    if (!m_curl)
        return;  // it could not start, and the result is already shown
    m_curl->write(*account + *file + *address);
    // curl reads its config until end of input, so it would not begin the transfer while this
    // channel stayed open.
    m_curl->closeWriteChannel();
}

void FTPDetailsController::uploadFinished()
{
    if (!m_curl)
        return;
    // Taking the process out of the member makes a second call return at the check above, and
    // leaves cancelTest nothing to kill.
    std::unique_ptr<QProcess> curl = std::move(m_curl);
    curl->disconnect(this);
    const QString output = QString::fromLatin1(curl->readAll()).trimmed();
    const bool normal = curl->error() != QProcess::FailedToStart && curl->exitStatus() == QProcess::NormalExit;
    // A crash or failed start has no usable exit code, so -1 stands for both.
    const int code = normal ? curl->exitCode() : -1;
    if (normal && code == 0) {
        show(QStringLiteral("All OK - the file 'Skyloom_test.html' was uploaded successfully"));
    } else {
        const QString known = CurlUpload::errorText(code);
        const bool hasText = !known.contains(QStringLiteral("(666)"));
        // A known text wins. One marked "(666)" gives way to what curl printed, and is shown only
        // if curl printed nothing.
        FTTestText->setText(hasText ? known : output.isEmpty() ? known : output);
    }
    // This may be running inside one of the process's own signals, so it is deleted later from the
    // event loop instead of here.
    curl.release()->deleteLater();
    stopTest();
}
