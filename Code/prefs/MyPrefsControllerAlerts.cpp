// The e-mail and speech tab: the mail account (its password in the keychain),
// the daily mails, speech and notifications, and the start-up and shut-down
// scripts.
#include "prefs/MyPrefsController.h"

#include "platform/Defaults.h"
#include "platform/Strings.h"
#include "prefs/PaneBuilder.h"
#include "prefs/PrefsBinder.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace PaneBuilder;

QWidget* MyPrefsController::makeAlertsPane()
{
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    QFormLayout* form = nullptr;

    QGroupBox* mail = group("E-mail", &form);
    field(form, "emailText", "Send to:");
    field(form, "emailText2", "Also send to:");
    field(form, "emailFrom", "From:");
    field(form, "userTextOutlet", "Text:");
    field(form, "emailSMTPServer", "Mail server:");
    auto* port = new QSpinBox;
    port->setObjectName(QStringLiteral("emailSMTPPort"));
    port->setRange(1, 65535);
    form->addRow(Strings::get(QStringLiteral("Port:")), port);
    check(form, "emailAuth", "The server needs a password");
    field(form, "emailUserName", "User name:");
    field(form, "emailPassword", "Password:")->setEchoMode(QLineEdit::Password);
    check(form, "sendAdminEmail", "Mail me when something fails");
    check(form, "sendRecordEmail", "Mail me new records");
    check(form, "testEmailSwitch", "Daily report");
    check(form, "forcastEmailCheckBox", "Forecasts");
    check(form, "emailTemperature", "Temperature table");
    check(form, "emailDewpoint", "Dew point table");
    check(form, "emailPressure", "Pressure table");
    check(form, "emailWindspeed", "Wind speed table");
    grid->addWidget(mail, 0, 0, 2, 1);

    QGroupBox* speech = group("Speech", &form);
    const QCheckBox* speaking[] = {check(form, "speechCurrent", "Speak the current weather"),
                                   check(form, "SpeechDeltas", "Speak the changes"),
                                   check(form, "SpeechTime", "Speak the time")};
    check(form, "speechOnlyIfChanged", "Only when something changed");
    check(form, "SpeechOnTheHour", "Only on the hour");
    check(form, "OPSpeechCB", "Speak the log");
    check(form, "notifications", "Show notifications");
    for (const QCheckBox* box : speaking)
        connect(box, &QCheckBox::clicked, this, [this] { speech_pref_changed(); });
    grid->addWidget(speech, 0, 1);

    QGroupBox* scripts = group("Scripts", &form);
    const std::pair<const char*, const char*> paths[] = {{"startUpScriptPath", "At start:"},
                                                         {"shutDownScriptPath", "At quit:"}};
    for (int i = 0; i < 2; ++i) {
        const int tag = i + 1;
        QPushButton* clear = nullptr;
        QPushButton* choose = pathRow(form, paths[i].first, paths[i].second,
                                      QStringLiteral("scriptChoose%1").arg(tag).toLatin1().constData(), tag, &clear);
        connect(choose, &QPushButton::clicked, this, [this, tag] { handleStartupShutdownScripts(tag); });
        connect(clear, &QPushButton::clicked, this, [this, tag] { handleClearStartupShutdownScripts(tag); });
    }
    field(form, "shutDownScriptDelay", "Wait at quit (seconds):", true);
    grid->addWidget(scripts, 1, 1);
    QGroupBox* items = group("Alert Items", &form);
    const std::pair<const char*, const char*> alertItems[] = {{"iceAlertLaunchPath", "Ice alert opens:"},
                                                              {"rainAlertLaunchPath", "Rain alert opens:"},
                                                              {"skyAlertLaunchPath", "Clear-sky alert opens:"}};
    for (int i = 0; i < 3; ++i) {
        const int tag = i + 1;
        QPushButton* choose = pathRow(form, alertItems[i].first, alertItems[i].second,
                                      QStringLiteral("fixedRuleChoose%1").arg(tag).toLatin1().constData(), tag);
        connect(choose, &QPushButton::clicked, this, [this, tag] { fixedRuleSelectPathToLaunch(tag); });
    }
    grid->addWidget(items, 2, 1);
    grid->setRowStretch(3, 1);
    return pane;
}

void MyPrefsController::speech_pref_changed()
{
    bool any = false;
    for (const char* name : {"speechCurrent", "SpeechDeltas", "SpeechTime"})
        if (auto* box = findChild<QCheckBox*>(QString::fromLatin1(name)))
            any = any || box->isChecked();
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("speechOnlyIfChanged"))) {
        box->setEnabled(any);
        if (!any)
            box->setChecked(false);
    }
}

void MyPrefsController::fixedRuleSelectPathToLaunch(int tag)
{
    openPanelDidEnd(tag, m_host.chooseFile ? m_host.chooseFile(this) : QFileDialog::getOpenFileName(this));
}

void MyPrefsController::openPanelDidEnd(int tag, const QString& path)
{
    static const char* const keys[] = {"iceAlertLaunchPath", "rainAlertLaunchPath", "skyAlertLaunchPath",
                                       "webcamLocalFilePath"};
    if (!path.isEmpty() && tag >= 1 && tag <= 4)
        m_binder->choosePath(QString::fromLatin1(keys[tag - 1]), path);
    if (m_host.forceReloadFromDiskForLocalFile)
        m_host.forceReloadFromDiskForLocalFile();
}

void MyPrefsController::handleStartupShutdownScripts(int tag)
{
    m_binder->writeGroup(QStringLiteral("scripts"));
    if (tag == 0)
        return;
    doingStartupPath = tag == 1;
    const QString path = m_host.chooseFile ? m_host.chooseFile(this) : QFileDialog::getOpenFileName(this);
    if (path.isEmpty())
        return;
    m_binder->choosePath(QString::fromLatin1(doingStartupPath ? "startUpScriptPath" : "shutDownScriptPath"), path);
}

void MyPrefsController::handleClearStartupShutdownScripts(int tag)
{
    m_binder->choosePath(QString::fromLatin1(tag == 1 ? "startUpScriptPath" : "shutDownScriptPath"), QString());
}
