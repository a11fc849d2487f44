#pragma once
#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StationPlugInManager;

// The window in which the user picks the station driver and tells the program
// how to reach the station: a serial port, an IP address (or host[:port], as
// the driver understands it), or for the cloud station "Netatmo" an account
// kept in the keychain. Start-up opens it when communications are not set up
// and waits for it; Run writes the station settings and lets start-up go on.
//
// Main thread. A test blocks the window while the driver probes the station.
class CommsSetupWindow : public QWidget
{
    Q_OBJECT
public:
    // What the window needs of the program.
    class Controller
    {
    public:
        virtual ~Controller() = default;
        // A modal alert; answers the index of the button chosen (0 = the first).
        virtual int alert(const QString& title, const QString& message, const QStringList& buttons) = 0;
        // The user has finished: connect the chosen station and go on.
        virtual void startContinueToBoot() = 0;
        // No driver could be loaded: the program's normal quit.
        virtual void terminate() = 0;
    };

    explicit CommsSetupWindow(QWidget* parent = nullptr);

    // `host` (the driver host) belongs to the caller and outlives the
    // window; the window keeps `controller`. Without a controller the window
    // shows a plain alert box and does nothing more.
    void setMyController(StationPlugInManager* host, std::unique_ptr<Controller> controller);
    // Fills the lists (serial ports from the system) and shows the settings.
    void setupComms();
    // The same with a given list of serial port paths.
    void setupComms(const QStringList& ports);
    void handleStationChange();
    void test();
    bool testConnection();
    void done();

    // Stores `value` in the keychain under `account` (service "Skyloom");
    // both are cut to 254 bytes of UTF-8. Answers the keychain status (0 is
    // success).
    static int setPassword(const QString& value, const QString& account);
    // The paths of the system's serial ports ("/dev/ttyUSB0" ...).
    static QStringList MyFindRS232();

    QComboBox* manufacturerPopUp() const { return m_manufacturer; }
    QComboBox* commsPortPopUp() const { return m_port; }
    QLineEdit* ipAddress() const { return m_ip; }
    QLineEdit* email() const { return m_email; }
    QLineEdit* password() const { return m_password; }
    QLabel* resultText() const { return m_result; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* runButton() const { return m_run; }

private:
    QString selectedDriver() const;
    int alert(const QString& title, const QString& message, const QStringList& buttons);
    void setResult(const QString& text);

    StationPlugInManager* m_host = nullptr;
    std::unique_ptr<Controller> m_controller;
    QComboBox* m_manufacturer = nullptr;
    QComboBox* m_port = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_run = nullptr;
};
