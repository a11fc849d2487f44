/*
 * Shows the state of up to eight transmitter batteries and passes the user's settings on to the
 * driver. The constructor builds the controls but leaves the timer stopped; setMyController fills
 * them in, shows the window and starts a refresh every two seconds. Each refresh reads two bit
 * masks from the controller, one for failed batteries and one for transmitters heard, and both use
 * bit n-1 for transmitter n. Until a controller is set, the slots that need one do nothing.
 */
#include "HWSetupWindowWeatherLinkLive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ChannelNamesSheetWLL.h"
#include "WLLDriverControls.h"
#include "WLLText.h"

using WLLText::localized;

HWSetupWindowWeatherLinkLive::HWSetupWindowWeatherLinkLive(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HWSetupWindowWeatherLinkLive"));
    setWindowTitle(localized(QStringLiteral("Davis WeatherLink Live")));
    // The window deletes itself when closed, so it must be created with new, and a plain pointer
    // to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);

    auto* power = new QGroupBox(localized(QStringLiteral("Transmitter batteries")), this);
    auto* powerLayout = new QVBoxLayout(power);
    auto* statusRow = new QFormLayout;
    m_batteryStatus = new QLineEdit(power);
    m_batteryStatus->setObjectName(QStringLiteral("transmitterBatteryStatus"));
    m_batteryStatus->setReadOnly(true);
    statusRow->addRow(localized(QStringLiteral("Battery state:")), m_batteryStatus);
    powerLayout->addLayout(statusRow);

    auto* grid = new QGridLayout;
    for (int n = 1; n <= 8; ++n) {
        // The number is put in after translation, so a single text key serves transmitters 2 to 8.
        const QString label = n == 1 ? localized(QStringLiteral("Main transmitter"))
                                     : localized(QStringLiteral("Transmitter %1")).arg(n);
        auto* bar = new QProgressBar(power);
        bar->setObjectName(QStringLiteral("txBatt%1").arg(n));
        // The range starts one below the fail level so that a failed battery still shows a short
        // bar. With 997 to 1000, the value 998 fills one third and 1000 fills it all.
        bar->setRange(kBatteryFailLevel - 1, kBatteryGoodLevel);
        bar->setValue(kBatteryGoodLevel);
        bar->setTextVisible(false);
        m_txBatt[n - 1] = bar;
        auto* name = new QLabel(label, power);
        m_txLabel[n - 1] = name;
        // A transmitter's row appears once the station has reported it.
        name->setVisible(false);
        bar->setVisible(false);
        grid->addWidget(name, n - 1, 0);
        grid->addWidget(bar, n - 1, 1);
    }
    powerLayout->addLayout(grid);

    m_powerEmailCB = new QCheckBox(
        localized(QStringLiteral("Send an e-mail when a transmitter battery changes state")), power);
    m_powerEmailCB->setObjectName(QStringLiteral("powerEmailCB"));
    // The toggled signal also fires when code changes the box, which is why setMyController blocks
    // signals while it loads the setting.
    connect(m_powerEmailCB, &QCheckBox::toggled, this, &HWSetupWindowWeatherLinkLive::setPowerEmail);
    powerLayout->addWidget(m_powerEmailCB);

    auto* testButton = new QPushButton(localized(QStringLiteral("Test Power")), power);
    testButton->setObjectName(QStringLiteral("testPower"));
    connect(testButton, &QPushButton::clicked, this, &HWSetupWindowWeatherLinkLive::testPower);
    powerLayout->addWidget(testButton, 0, Qt::AlignLeft);
    layout->addWidget(power);

    auto* logger = new QGroupBox(localized(QStringLiteral("Data logger")), this);
    auto* loggerLayout = new QFormLayout(logger);
    m_archivePeriod = new QComboBox(logger);
    m_archivePeriod->setObjectName(QStringLiteral("archivePeriod"));
    const int minutes[] = {1, 5, 10, 15, 30, 60, 120};
    // Each item carries its minutes as item data, which setupDataLogger reads back instead of
    // parsing the translated text.
    for (int m : minutes)
        m_archivePeriod->addItem(localized(QStringLiteral("%1 min")).arg(m), m);
    m_archivePeriod->setCurrentIndex(-1);
    // The activated signal fires for a choice by the user, not for setCurrentIndex, so clearing
    // the selection above asks no question.
    connect(m_archivePeriod, &QComboBox::activated, this, &HWSetupWindowWeatherLinkLive::setupDataLogger);
    loggerLayout->addRow(localized(QStringLiteral("Archive period:")), m_archivePeriod);
    // The WeatherLink Live keeps no archive, so it has no archive period to offer.
    logger->setVisible(false);
    layout->addWidget(logger);

    auto* namesButton = new QPushButton(localized(QStringLiteral("Channel Names...")), this);
    namesButton->setObjectName(QStringLiteral("showChannelNames"));
    connect(namesButton, &QPushButton::clicked, this, &HWSetupWindowWeatherLinkLive::showChannelNames);
    layout->addWidget(namesButton, 0, Qt::AlignLeft);
    layout->addStretch(1);

    BatteryTimer = new QTimer(this);
    BatteryTimer->setInterval(2000);
    connect(BatteryTimer, &QTimer::timeout, this, &HWSetupWindowWeatherLinkLive::updateBattery);
}

void HWSetupWindowWeatherLinkLive::setMyController(WLLDriverControls* controller)
{
    myController = controller;
    if (!controller)
        return;
    // Asks for the stop at most five times and leaves the loop at the first success. The matching
    // start comes at the end of this method, after the settings are read.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (controller->stopUpdateThread())
            break;
    {
        // Without the blocker, setting the box would call setPowerEmail and write the value just
        // read back to the driver. The inner scope ends the blocking right after the change.
        const QSignalBlocker block(m_powerEmailCB);
        m_powerEmailCB->setChecked(controller->powerEmailSetting());
    }
    show();
    // Fills the display now, since the timer's first tick comes only after two seconds.
    updateBattery();
    BatteryTimer->start();
    controller->startUpdateThread();
}

void HWSetupWindowWeatherLinkLive::setPowerEmail(bool on)
{
    if (myController)
        myController->setPowerEmailSetting(on);
}

void HWSetupWindowWeatherLinkLive::testPower()
{
    if (myController)
        myController->startPowerTest();
}

void HWSetupWindowWeatherLinkLive::showChannelNames()
{
    if (!myController)
        return;
    auto* sheet = new ChannelNamesSheetWLL(this);
    // Every click makes a new sheet that deletes itself when closed. m_sheet is a QPointer, so it
    // turns null then instead of dangling.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setController(myController);
    m_sheet = sheet;
    sheet->showSheet(this);
}

// Remembers the minutes of the chosen item and opens a confirmation box. The box is opened without
// blocking and deletes itself once answered.
void HWSetupWindowWeatherLinkLive::setupDataLogger(int itemIndex)
{
    sentMins = m_archivePeriod->itemData(itemIndex).toInt();
    auto* box = new QMessageBox(QMessageBox::Question, localized(QStringLiteral("Confirmation")),
                                localized(QStringLiteral(
                                    "Are you sure you want to set the datalogger's archive period? "
                                    "This will clear all historical records stored in your weather station.")),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("archivePeriodConfirmation"));
    box->addButton(localized(QStringLiteral("OK")), QMessageBox::AcceptRole);
    box->addButton(localized(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The WeatherLink Live keeps no archive here: neither answer changes anything.
    box->open();
}

void HWSetupWindowWeatherLinkLive::setClock()
{
    // The device's clock is never set.
}

void HWSetupWindowWeatherLinkLive::handleMaintenanceDetails()
{
}

void HWSetupWindowWeatherLinkLive::updateBattery()
{
    if (!myController)
        return;
    quint8 mask = 0;
    float volts = 0.0f;
    myController->getStationVoltages(&mask, &volts);
    // One failed battery is enough for Bad; a mask of 0 gives Good.
    m_batteryStatus->setText(mask != 0 ? localized(QStringLiteral("Bad")) : localized(QStringLiteral("Good")));
    const quint16 heard = myController->transmittersHeard();
    for (int n = 1; n <= 8; ++n) {
        // Bit 0 stands for transmitter 1. If heard is 5 (binary 101), rows 1 and 3 are shown; a
        // mask of 4 then sets row 3 to the fail level and leaves row 1 at the good level.
        const bool present = (heard >> (n - 1)) & 1;
        m_txLabel[n - 1]->setVisible(present);
        m_txBatt[n - 1]->setVisible(present);
        m_txBatt[n - 1]->setValue(((mask >> (n - 1)) & 1) ? kBatteryFailLevel : kBatteryGoodLevel);
        m_txBatt[n - 1]->update();
    }
}
