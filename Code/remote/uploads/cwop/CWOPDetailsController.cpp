/*
 * Lets the user edit the CWOP servers, the sending interval, the passcode and the readings to hold
 * back. The constructor builds the widgets without values, so the dialog is to be opened through
 * showDetails, which loads the stored ones first. Edits live in the widgets until OK writes them
 * through saveValues; Cancel drops them, and Defaults merely refills the widgets. The passcode
 * takes its own path to the keychain through CWOPUpdateThread. Each way of closing runs through
 * done, which remembers the window's geometry.
 */
#include "remote/uploads/cwop/CWOPDetailsController.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/AlertBox.h"
#include "platform/Defaults.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "remote/uploads/cwop/CWOPUpdateThread.h"

namespace {


// Fills the number into the pattern: "URL%1" with 3 gives "URL3".
QString key(const char* pattern, int k) { return QString::fromLatin1(pattern).arg(k); }

} // namespace

CWOPDetailsController::CWOPDetailsController(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CWOPDetailsController"));
    setWindowTitle(Strings::get(QStringLiteral("CWOP Settings")));

    auto* servers = new QGroupBox(Strings::get(QStringLiteral("Servers (tried in this order)")), this);
    auto* grid = new QGridLayout(servers);
    grid->addWidget(new QLabel(Strings::get(QStringLiteral("Server")), servers), 0, 1);
    grid->addWidget(new QLabel(Strings::get(QStringLiteral("Port")), servers), 0, 2);
    // Row 0 holds the headings, so server k sits in row k + 1. Object names and settings also
    // count from 1, while the arrays count from 0.
    for (int k = 0; k < 5; ++k) {
        grid->addWidget(new QLabel(QString::number(k + 1), servers), k + 1, 0);
        URL[k] = new QLineEdit(servers);
        URL[k]->setObjectName(key("URL%1", k + 1));
        URL[k]->setMaxLength(CWOPUpdateThread::kMaxHostLength);
        URL[k]->setMinimumWidth(220);
        port[k] = new QSpinBox(servers);
        port[k]->setObjectName(key("port%1", k + 1));
        // The full range of TCP ports without 0. A spin box pulls other values to the nearest
        // bound, so a stored 0 would show as 1.
        port[k]->setRange(1, 65535);
        grid->addWidget(URL[k], k + 1, 1);
        grid->addWidget(port[k], k + 1, 2);
    }

    auto* form = new QFormLayout;
    CWOPUpdateTime = new QSpinBox(this);
    CWOPUpdateTime->setObjectName(QStringLiteral("CWOPUpdateTime"));
    // CWOP asks for no more than one report every five minutes.
    CWOPUpdateTime->setRange(int(CWOPUpdateThread::kMinimumMinutes), 60);
    CWOPUpdateTime->setSuffix(Strings::get(QStringLiteral(" minutes")));
    connect(CWOPUpdateTime, &QSpinBox::valueChanged, this, &CWOPDetailsController::CWOPDetailsUpdateTimeStepper);
    form->addRow(Strings::get(QStringLiteral("Send every:")), CWOPUpdateTime);
    passcode = new QLineEdit(this);
    passcode->setObjectName(QStringLiteral("passcode"));
    passcode->setEchoMode(QLineEdit::Password);
    // Accepts an optional minus and up to five digits: "-1" and "12345" fit, a sixth digit cannot
    // be typed. Empty text also passes.
    passcode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,5}")), passcode));
    form->addRow(Strings::get(QStringLiteral("Passcode:")), passcode);

    auto* omit = new QGroupBox(Strings::get(QStringLiteral("Do not send")), this);
    auto* omitRow = new QHBoxLayout(omit);
    // Takes the member pointer by reference, so creating the box also fills the member. A ticked
    // box means the reading is left out of the report.
    auto box = [&](QCheckBox*& b, const char* name, const char* label) {
        b = new QCheckBox(Strings::get(QString::fromLatin1(label)), omit);
        b->setObjectName(QString::fromLatin1(name));
        omitRow->addWidget(b);
    };
    box(CWOPTemperatureCheckBox, "CWOPTemperatureCheckBox", "Temperature");
    box(CWOPWindCheckBox, "CWOPWindCheckBox", "Wind");
    box(CWOPRainCheckBox, "CWOPRainCheckBox", "Rain");
    box(CWOPPressureCheckBox, "CWOPPressureCheckBox", "Pressure");
    box(CWOPHumidityCheckBox, "CWOPHumidityCheckBox", "Humidity");

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* defaults = buttons->addButton(Strings::get(QStringLiteral("Defaults")), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("CWOPDetailsDefaults"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("CWOPDetailsCancel"));
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("CWOPDetailsOK"));
    // The buttons are connected one by one instead of through the button box's accepted and
    // rejected signals, which a button with the reset role does not trigger.
    connect(defaults, &QPushButton::clicked, this, &CWOPDetailsController::CWOPDetailsDefaults);
    connect(cancel, &QPushButton::clicked, this, &CWOPDetailsController::CWOPDetailsCancel);
    connect(ok, &QPushButton::clicked, this, &CWOPDetailsController::CWOPDetailsOK);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(servers);
    layout->addLayout(form);
    layout->addWidget(omit);
    layout->addWidget(buttons);

    // Until a geometry has been stored, the layout decides the size.
    const QByteArray frame = Settings::CWOPDetailsFrame.get();
    if (!frame.isEmpty())
        restoreGeometry(frame);
}

// Loads the stored values anew each time, so edits left over from a cancelled visit do not
// reappear. The call returns at once, as open() does not wait for the user.
void CWOPDetailsController::showDetails(QWidget* parent)
{
    // The window flags are passed along because setParent with a parent alone resets them, and the
    // dialog would turn into a plain child widget inside its parent.
    if (parent && parent != parentWidget())
        setParent(parent, windowFlags());
    // Blocks input to the parent window while the dialog is open, but leaves unrelated windows
    // usable.
    setWindowModality(Qt::WindowModal);
    loadValues();
    open();
}

// The spin boxes apply their ranges here, so a stored value outside them shows as the nearest
// bound, and OK then saves the value shown.
void CWOPDetailsController::loadValues()
{
    for (int k = 0; k < 5; ++k) {
        URL[k]->setText(Settings::CWOPURLN.get(k + 1));
        port[k]->setValue(int(Settings::CWOPURLNPort.get(k + 1)));
    }
    CWOPUpdateTime->setValue(int(Settings::CWOPUpdateTime.get()));
    CWOPTemperatureCheckBox->setChecked(Settings::CWOPDontSendTemperature.get());
    CWOPWindCheckBox->setChecked(Settings::CWOPDontSendWind.get());
    CWOPRainCheckBox->setChecked(Settings::CWOPDontSendRain.get());
    CWOPPressureCheckBox->setChecked(Settings::CWOPDontSendPressure.get());
    CWOPHumidityCheckBox->setChecked(Settings::CWOPDontSendHumidity.get());
    passcode->setText(CWOPUpdateThread::readPasscode());
}

// Stores no settings except the geometry, which done() saves on this path too.
void CWOPDetailsController::CWOPDetailsCancel() { reject(); }

// A refused passcode does not keep the dialog open: the other settings are already stored by then,
// and accept() follows either way.
void CWOPDetailsController::CWOPDetailsOK()
{
    if (!saveValues())
        AlertBox::show(AlertBox::Style::Critical, Strings::get(QStringLiteral("CWOP Passcode Not Saved")),
                       Strings::get(QStringLiteral("The keychain did not take the passcode.")),
                       {QStringLiteral("OK")}, {}, -1, this);
    accept();
}

// Gathers the settings in one map and hands them over in a single call, numbers and flags as text.
// The result speaks for the passcode alone, not for the other settings.
bool CWOPDetailsController::saveValues()
{
    Defaults& d = Defaults::sharedInstance();
    QVariantMap values;
    const QString minutes = QString::number(CWOPUpdateTime->value());
    // The same minutes go under two keys, which keeps the two settings equal.
    values.insert(Settings::CWOPUpdateTime.key(), minutes);
    values.insert(Settings::CWOPUpdateTimeStepper.key(), minutes);
    for (int k = 0; k < 5; ++k) {
        // Trimmed because a pasted space would become part of the host name. A cleared field is
        // stored as empty text.
        values.insert(Settings::CWOPURLN.key(k + 1), URL[k]->text().trimmed());
        values.insert(Settings::CWOPURLNPort.key(k + 1), QString::number(port[k]->value()));
    }
    // "1" means the reading is not sent, matching the "Do not send" group.
    auto flag = [](QCheckBox* b) { return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    values.insert(Settings::CWOPDontSendTemperature.key(), flag(CWOPTemperatureCheckBox));
    values.insert(Settings::CWOPDontSendWind.key(), flag(CWOPWindCheckBox));
    values.insert(Settings::CWOPDontSendRain.key(), flag(CWOPRainCheckBox));
    values.insert(Settings::CWOPDontSendPressure.key(), flag(CWOPPressureCheckBox));
    values.insert(Settings::CWOPDontSendHumidity.key(), flag(CWOPHumidityCheckBox));
    d.setObjects(values);
    // The passcode goes to the keychain, never into the settings.
    return CWOPUpdateThread::writePasscode(passcode->text());
}

// Changes the widgets alone, so Cancel still brings back the stored values. OK makes the defaults
// permanent, including the passcode "-1", which then replaces the one in the keychain.
void CWOPDetailsController::CWOPDetailsDefaults()
{
    for (int k = 0; k < 5; ++k) {
        URL[k]->setText(Settings::CWOPURLNFactory.get(k + 1));
        port[k]->setValue(int(Settings::CWOPURLNPortFactory.get(k + 1)));
    }
    CWOPUpdateTime->setValue(int(Settings::CWOPUpdateTimeFactory.get()));
    // With the boxes unticked, none of the five readings is held back.
    for (QCheckBox* b : {CWOPTemperatureCheckBox, CWOPWindCheckBox, CWOPRainCheckBox, CWOPPressureCheckBox,
                         CWOPHumidityCheckBox})
        b->setChecked(false);
    passcode->setText(QStringLiteral("-1"));
}

// When the spin box's own signal calls this, the value already matches and nothing happens. A
// direct call with 100 sets the box to its upper bound of 60, whose signal comes back with 60 and
// ends there, so the two cannot chase each other.
void CWOPDetailsController::CWOPDetailsUpdateTimeStepper(int minutes)
{
    if (CWOPUpdateTime->value() != minutes)
        CWOPUpdateTime->setValue(minutes);
}

// QDialog's accept() and reject() both end here, so the geometry is kept after OK, Cancel or
// Escape. It is read before the base class hides the window.
void CWOPDetailsController::done(int result)
{
    Settings::CWOPDetailsFrame.setStored(saveGeometry());
    QDialog::done(result);
}
