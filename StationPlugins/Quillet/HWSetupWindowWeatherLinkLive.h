#pragma once
#include <QPointer>
#include <QWidget>

#include "ChannelNamesSheetWLL.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QTimer;
class WLLDriverControls;

// The WeatherLink Live's settings window: the transmitter battery state, the
// power e-mail switch, the power test and the channel names sheet.
class HWSetupWindowWeatherLinkLive : public QWidget
{
    Q_OBJECT
public:
    explicit HWSetupWindowWeatherLinkLive(QWidget* parent = nullptr);

    // Hands the window its driver, pauses polling while it reads the settings,
    // shows the window and starts the battery display.
    void setMyController(WLLDriverControls* controller);

    // Level shown by a battery indicator: 998 for a failed battery, 1000 for a
    // good one.
    static constexpr int kBatteryFailLevel = 998;
    static constexpr int kBatteryGoodLevel = 1000;

    QLineEdit* transmitterBatteryStatus() const { return m_batteryStatus; }
    QCheckBox* powerEmailCB() const { return m_powerEmailCB; }
    QProgressBar* txBatt(int n) const { return (n >= 1 && n <= 8) ? m_txBatt[n - 1] : nullptr; }
    ChannelNamesSheetWLL* channelNamesSheet() const { return m_sheet; }

public Q_SLOTS:
    void setPowerEmail(bool on);
    void testPower();
    void showChannelNames();
    void setupDataLogger(int itemIndex);
    void setClock();
    void handleMaintenanceDetails();
    void updateBattery();

private:
    WLLDriverControls* myController = nullptr;
    QLineEdit* m_batteryStatus = nullptr;
    QCheckBox* m_powerEmailCB = nullptr;
    QProgressBar* m_txBatt[8] = {};
    QWidget* m_txLabel[8] = {};
    QComboBox* m_archivePeriod = nullptr;
    QTimer* BatteryTimer = nullptr;
    QPointer<ChannelNamesSheetWLL> m_sheet;
    int sentMins = 0;
};
