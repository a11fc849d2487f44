/*
 * Lets the user choose a station driver, probe the station and store the choice. setMyController()
 * has to come before setupComms(), because the driver list is filled from the host and an empty
 * list leads to the no-drivers alert and the controller's terminate(). Each choice then passes
 * through handleStationChange(), which enables just the fields that driver uses. Test and Run
 * share testConnection(); done() also writes the settings, closes the window and hands control
 * back through startContinueToBoot().
 */
#include "station/CommsSetupWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include "platform/AlertBox.h"
#include "station/StationPlugInManager.h"
#include "platform/Diagnostics.h"
#include "platform/Keychain.h"
#include "platform/Settings.h"
#include "platform/Strings.h"

namespace {

// Compared with the driver's name exactly. This name is checked before the host is asked about IP
// or USB, so those questions are never put for it.
const QString kNetatmo = QStringLiteral("Netatmo");
constexpr int kMaxKeychainBytes = 254;

QString key(const char* text)
{
    return Strings::get(QString::fromUtf8(text));
}

// `text` cut to at most `bytes` bytes of UTF-8, never inside a character.
QString cutUtf8(const QString& text, int bytes)
{
    // Text within the limit comes back unchanged. Otherwise the cut may leave part of a character:
    // "aéb" is 61 C3 A9 62, and cut to 2 bytes it leaves 61 C3. The loop strips continuation bytes
    // (10xxxxxx), and the step after it strips the lead byte, here C3, which gives "a".
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes)
        return text;
    utf8.truncate(bytes);
    while (!utf8.isEmpty() && (uchar(utf8.back()) & 0xC0) == 0x80)
        utf8.chop(1);
    // After the loop the last byte is either ASCII, which has its top bit clear and stays, or a
    // lead byte whose character has lost its tail.
    if (!utf8.isEmpty() && (uchar(utf8.back()) & 0x80))
        utf8.chop(1);
    return QString::fromUtf8(utf8);
}

} // namespace

CommsSetupWindow::CommsSetupWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CommsSetupWindow"));
    setWindowTitle(key("Weather Station Communications"));

    m_manufacturer = new QComboBox(this);
    m_port = new QComboBox(this);
    m_ip = new QLineEdit(this);
    m_ip->setPlaceholderText(QStringLiteral("192.168.1.20"));
    m_email = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_result = new QLabel(this);
    m_result->setWordWrap(true);
    m_result->setMinimumHeight(m_result->fontMetrics().height() * 2);
    m_test = new QPushButton(key("Test"), this);
    m_run = new QPushButton(key("Run"), this);
    m_run->setDefault(true);

    auto* intro = new QLabel(key("Choose your weather station and how Skyloom reaches it, then press Run."), this);
    intro->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(key("Weather station:"), m_manufacturer);
    form->addRow(key("Serial port:"), m_port);
    form->addRow(key("IP address:"), m_ip);
    form->addRow(key("Account e-mail:"), m_email);
    form->addRow(key("Account password:"), m_password);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_result, 1);
    buttons->addWidget(m_test);
    buttons->addWidget(m_run);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // activated fires only when the user picks an entry, not when code refills the list, so
    // setupComms() has to call handleStationChange() itself.
    connect(m_manufacturer, &QComboBox::activated, this, [this](int) { handleStationChange(); });
    connect(m_test, &QPushButton::clicked, this, [this] { test(); });
    connect(m_run, &QPushButton::clicked, this, [this] { done(); });
}

void CommsSetupWindow::setMyController(StationPlugInManager* host, std::unique_ptr<Controller> controller)
{
    m_host = host;
    m_controller = std::move(controller);
}

QStringList CommsSetupWindow::MyFindRS232()
{
    QStringList paths;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // systemLocation() gives the full device path, where portName() would give only its last part,
    // such as ttyUSB0.
    for (const QSerialPortInfo& port : ports)
        paths << port.systemLocation();
    return paths;
}

void CommsSetupWindow::setupComms()
{
    setupComms(MyFindRS232());
}

void CommsSetupWindow::setupComms(const QStringList& ports)
{
    // Both lists are emptied first, so that a second call does not show every entry twice.
    m_port->clear();
    for (const QString& p : ports)
        m_port->addItem(p.left(1024));
    m_manufacturer->clear();
    if (m_host)
        m_manufacturer->addItems(m_host->getNamesOfDrivers());
    m_ip->setText(Settings::stationIPAddress1.get());
    // Comes last because it reads the current entry of the driver list filled above.
    handleStationChange();
}

QString CommsSetupWindow::selectedDriver() const
{
    const QStringList names = m_host ? m_host->getNamesOfDrivers() : QStringList();
    if (names.isEmpty())
        return QString();
    // The list box was filled from the same host list, so its index serves as an index into names;
    // this holds while the host keeps the order. With no current entry the index is -1 and the
    // first driver is taken.
    const int i = m_manufacturer->currentIndex();
    return (i >= 0 && i < names.size()) ? names[i] : names.first();
}

int CommsSetupWindow::alert(const QString& title, const QString& message, const QStringList& buttons)
{
    if (m_controller)
        return m_controller->alert(title, message, buttons);
    return AlertBox::run(AlertBox::Style::Critical, title, message, buttons, -1, this);
}

void CommsSetupWindow::setResult(const QString& text)
{
    m_result->setText(text);
    // Paints at once. testForStation() holds up the main thread, so with an ordinary update
    // "Testing..." would not appear until the probe was over.
    m_result->repaint();
}

void CommsSetupWindow::handleStationChange()
{
    StationPlugInManager* host = m_host;
    // Without a driver there is nothing to enable, so the method ends here and leaves the fields
    // as they were.
    if (!host || host->getNamesOfDrivers().isEmpty()) {
        alert(QStringLiteral("Skyloom couldn't load any station drivers."),
              QStringLiteral("No station drivers were loaded - hit the Quit button to exit Skyloom."),
              {QStringLiteral("Quit")});
        if (m_controller)
            m_controller->terminate();
        return;
    }
    const QString name = selectedDriver();
    const bool netatmo = name == kNetatmo;
    // The kinds exclude each other in this order: account, IP, USB, and serial as what remains. A
    // USB driver therefore leaves all the entry fields disabled, and a driver that reports both IP
    // and USB counts as IP.
    const bool ipBased = !netatmo && host->isStationIPBased(name);
    const bool usbBased = !netatmo && !ipBased && host->isStationUSBBased(name);
    m_ip->setEnabled(ipBased);
    m_port->setEnabled(!netatmo && !ipBased && !usbBased);
    m_email->setEnabled(netatmo);
    m_password->setEnabled(netatmo);
    if (netatmo)
        m_email->setFocus();
    else if (ipBased)
        m_ip->setFocus();
    // A result on show belongs to the station chosen before.
    m_result->clear();
}

int CommsSetupWindow::setPassword(const QString& value, const QString& account)
{
    const Keychain::Status status =
        Keychain::sharedInstance().writePassword(cutUtf8(account, kMaxKeychainBytes), cutUtf8(value, kMaxKeychainBytes));
    if (status != Keychain::Status::Success)
        SL_DIAG(QStringLiteral("API: setPassword failed with error %1").arg(int(status)));
    return int(status);
}

bool CommsSetupWindow::testConnection()
{
    StationPlugInManager* host = m_host;
    if (!host)
        return false;
    const QStringList names = host->getNamesOfDrivers();
    // Unlike selectedDriver(), this does not fall back to the first driver: with no current entry
    // the test fails before "Testing..." is shown.
    const int index = m_manufacturer->currentIndex();
    if (index < 0 || index >= names.size())
        return false;
    setResult(key("Testing..."));

    const QString name = names[index];
    const QString port = m_port->currentText();
    const QString ip = m_ip->text().trimmed();
    if (name != kNetatmo && host->isStationIPBased(name)) {
        // An IP station is reached by its address alone.
        if (ip.isEmpty())
            return false;
        return host->testForStation(name, ip);
    }
    if (name == kNetatmo) {
        // testForStation() takes only a name and a port or address, so the account goes by way of
        // the keychain and must be written before the call.
        setPassword(m_password->text(), QStringLiteral("NetatmoPWD"));
        setPassword(m_email->text(), QStringLiteral("NetatmoEmail"));
    } else if (port.isEmpty() && !host->isStationUSBBased(name)) {
        // A serial station needs a port.
        return false;
    }
    return host->testForStation(name, port);
}

void CommsSetupWindow::test()
{
    if (testConnection()) {
        setResult(Strings::format(QStringLiteral("Found %@ weather station."), selectedDriver()));
        return;
    }
    // A failed test also clears the saved port. done() calls testConnection() directly, so a
    // failed probe there leaves the port it has just stored.
    Settings::stationCommsPort1.set(QString());
    setResult(QStringLiteral("No weather station detected."));
}

void CommsSetupWindow::done()
{
    // Written before the probe, so the choices stay saved even when the user then goes back.
    Settings::stationDriverName1.set(selectedDriver());
    Settings::stationCommsPort1.set(m_port->currentText());
    Settings::stationIPAddress1.set(m_ip->text().trimmed());
    const bool found = testConnection();
    m_result->clear();
    // Closing the question counts as Go Back.
    if (!found
        && alert(key("No Weather Station Found"), key("setup"), {QStringLiteral("Run"), QStringLiteral("Go Back")}) != 0)
        return;
    close();
    if (m_controller)
        m_controller->startContinueToBoot();
}
