#pragma once
#include <QString>
#include <QWidget>

#include <optional>

#include "prefs/PrefsHost.h"

class PrefsBinder;
class QProgressBar;
class QTabWidget;

// The preferences window: one tab per pane, every control tied to its
// settings keys by the binder (prefsTable()). Made once at start-up, shown
// and closed any number of times; closing writes the general group again.
class MyPrefsController : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kFrameKey = "NSWindow Frame Skyloom Prefs Window Data";

    explicit MyPrefsController(PrefsHost host, QWidget* parent = nullptr);
    ~MyPrefsController() override;

    PrefsBinder& binder() { return *m_binder; }
    QTabWidget* theTabView() const { return m_tabs; }

    // Fills every control from the settings.
    void set_location_in_prefs_dialog();
    // Shows the window in front.
    void showWindow();

    // ---- Station location.
    // Stores the position only; the name and the position.
    void handleLatLongAlt();
    void handleLocationChange();
    // Fills the coordinate controls from the settings.
    void setupLatLong();
    // Opens a map of the position the fields hold.
    void showLocation();
    // Erases the station data (tag 0, after the user agrees) or only redraws.
    void forgetLocation(int tag);
    // The map service's query for a position in decimal degrees.
    static QString mapQuery(double latitude, double longitude);
    static QUrl mapUrl(double latitude, double longitude);

    // ---- FTP passwords (the getters may be called from any thread).
    enum class PasswordResult { Stored, TooLong, LineBreak, NotStored };
    static std::optional<QString> getFTPPasswordString();
    static std::optional<QString> CustomWebGetFTPPasswordString();
    static PasswordResult setPassword(const QString& password);
    static PasswordResult CustomWebsetPassword(const QString& password);
    // Saves the account the FTP account sheet was opened for; when the
    // password could not be stored an alert says so over `sheet` (or this
    // window), and the user name and address are written all the same.
    void setFTPPrefs(const QString& user, const QString& password, const QString& url, QWidget* sheet = nullptr);
    void handleWebAccount();
    void customWebHandleWebAccount();
    bool doingCustomWeb() const { return doing_custom_web; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeGeneralPane();
    QWidget* makeLocationPane();
    void locationStored();
    void saveFrame();

    PrefsHost m_host;
    PrefsBinder* m_binder = nullptr;
    QTabWidget* m_tabs = nullptr;
    QProgressBar* lookUp1Indicator = nullptr;
    bool doing_custom_web = false;
};
