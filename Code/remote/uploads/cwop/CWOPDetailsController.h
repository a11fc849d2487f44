#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// The CWOP settings sheet: the five servers and their ports, the minutes
// between uploads, the quantities to leave out and the passcode (kept in the
// keychain). Nothing is stored until OK.
class CWOPDetailsController : public QDialog
{
    Q_OBJECT
public:
    explicit CWOPDetailsController(QWidget* parent = nullptr);

    // Fills the controls from the settings and shows the sheet over `parent`.
    void showDetails(QWidget* parent);
    // Fills the controls from the settings (and the keychain).
    void loadValues();

    void CWOPDetailsCancel();
    void CWOPDetailsOK();
    // Stores every control's value; false when the keychain refused the
    // passcode (the other values are stored).
    bool saveValues();
    // The factory servers, ports and interval; nothing left out; no passcode.
    void CWOPDetailsDefaults();
    void CWOPDetailsUpdateTimeStepper(int minutes);

    QLineEdit* URL[5] = {};
    QSpinBox* port[5] = {};
    QSpinBox* CWOPUpdateTime = nullptr;  // the field with its stepper
    QCheckBox* CWOPTemperatureCheckBox = nullptr;
    QCheckBox* CWOPWindCheckBox = nullptr;
    QCheckBox* CWOPRainCheckBox = nullptr;
    QCheckBox* CWOPPressureCheckBox = nullptr;
    QCheckBox* CWOPHumidityCheckBox = nullptr;
    QLineEdit* passcode = nullptr;

protected:
    void done(int result) override;
};
