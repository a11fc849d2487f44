// The e-mail and speech tab: the mail account (its password in the keychain)
// with its test mails, the daily mails, speech and notifications, and the
// start-up and shut-down scripts. The alerts tab: the built-in alerts, the
// rain-bucket alert, the stale station data warning and the custom alert
// rules list.
#include "prefs/MyPrefsController.h"

#include "platform/AlertBox.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "prefs/PaneBuilder.h"
#include "prefs/PrefsBinder.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaFormat>
#include <QMimeType>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace PaneBuilder;

// Builds the e-mail and speech tab. The object names given here are how other methods find the
// widgets again: sendTestEmail looks up emailText and emailTestIndicator by name, and
// speech_pref_changed the speech boxes, so a renamed widget is silently missed there. form goes by
// address into each group() call, so the rows that follow land in the box made last.
QWidget* MyPrefsController::makeAlertsPane()
{
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    QFormLayout* form = nullptr;

    QGroupBox* mail = group("E-mail", &form);
    const std::pair<const char*, const char*> addresses[] = {{"emailText", "Send to:"},
                                                             {"emailText2", "Also send to:"}};
    // Only the first row gets a progress bar; sendTestEmail finds it by name and uses it for both
    // addresses.
    for (int i = 0; i < 2; ++i) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* address = new QLineEdit;
        address->setObjectName(QString::fromLatin1(addresses[i].first));
        address->setMinimumWidth(200);
        h->addWidget(address, 1);
        QPushButton* test = button(i == 0 ? "testEmail1" : "testEmail2", "Test", i + 1);
        // i is captured by value because the loop is long over when the button is clicked.
        connect(test, &QPushButton::clicked, this, [this, i] { i == 0 ? testEmail1() : testEmail2(); });
        h->addWidget(test);
        if (i == 0) {
            auto* spinner = new QProgressBar;
            spinner->setObjectName(QStringLiteral("emailTestIndicator"));
            // A range of 0 to 0 makes a QProgressBar show a moving busy bar instead of a
            // percentage, as a test mail has no measurable progress.
            spinner->setRange(0, 0);
            spinner->setMaximumWidth(60);
            spinner->hide();
            h->addWidget(spinner);
        }
        form->addRow(Strings::get(QString::fromLatin1(addresses[i].second)), row);
    }
    field(form, "emailFrom", "From:");
    field(form, "userTextOutlet", "Text:");
    field(form, "emailSMTPServer", "Mail server:");
    auto* port = new QSpinBox;
    port->setObjectName(QStringLiteral("emailSMTPPort"));
    // Port 0 cannot be entered; 65535 is the highest number a 16-bit TCP port can hold.
    port->setRange(1, 65535);
    form->addRow(Strings::get(QStringLiteral("Port:")), port);
    check(form, "emailAuth", "The server needs a password");
    field(form, "emailUserName", "User name:");
    // The echo mode masks only what is drawn; text() still returns the characters typed.
    field(form, "emailPassword", "Password:")->setEchoMode(QLineEdit::Password);
    check(form, "sendAdminEmail", "Mail me when something fails");
    check(form, "sendRecordEmail", "Mail me new records");
    check(form, "testEmailSwitch", "Daily report");
    check(form, "forcastEmailCheckBox", "Forecasts");
    check(form, "emailTemperature", "Temperature table");
    check(form, "emailDewpoint", "Dew point table");
    check(form, "emailPressure", "Pressure table");
    check(form, "emailWindspeed", "Wind speed table");
    // The mail box spans both rows of the left column, so the speech and scripts boxes stack
    // beside it. The empty row 2 takes the spare height further down.
    grid->addWidget(mail, 0, 0, 2, 1);

    QGroupBox* speech = group("Speech", &form);
    // speech_pref_changed reads these same three boxes by name. A further kind of speech has to be
    // added to both lists, or the "Only when something changed" box ignores it.
    const QCheckBox* speaking[] = {check(form, "speechCurrent", "Speak the current weather"),
                                   check(form, "SpeechDeltas", "Speak the changes"),
                                   check(form, "SpeechTime", "Speak the time")};
    check(form, "speechOnlyIfChanged", "Only when something changed");
    check(form, "SpeechOnTheHour", "Only on the hour");
    check(form, "OPSpeechCB", "Speak the log");
    check(form, "notifications", "Show notifications");
    // clicked is emitted for the user's clicks but not for setChecked(), so ticking a box from
    // code does not run speech_pref_changed.
    for (const QCheckBox* box : speaking)
        connect(box, &QCheckBox::clicked, this, [this] { speech_pref_changed(); });
    grid->addWidget(speech, 0, 1);

    QGroupBox* scripts = group("Scripts", &form);
    const std::pair<const char*, const char*> paths[] = {{"startUpScriptPath", "At start:"},
                                                         {"shutDownScriptPath", "At quit:"}};
    for (int i = 0; i < 2; ++i) {
        // Tag 1 is the start-up script and tag 2 the shut-down script. The handlers test for 1,
        // and handleStartupShutdownScripts gives 0 a meaning of its own, so the tags cannot simply
        // be the loop index.
        const int tag = i + 1;
        QPushButton* clear = nullptr;
        // The button name, scriptChoose1 or scriptChoose2, lives in a temporary that ends with
        // this statement: pathRow may read the pointer during the call but must not keep it. The
        // call also has to set clear, which is connected just below.
        QPushButton* choose = pathRow(form, paths[i].first, paths[i].second,
                                      QStringLiteral("scriptChoose%1").arg(tag).toLatin1().constData(), tag, &clear);
        connect(choose, &QPushButton::clicked, this, [this, tag] { handleStartupShutdownScripts(tag); });
        connect(clear, &QPushButton::clicked, this, [this, tag] { handleClearStartupShutdownScripts(tag); });
    }
    field(form, "shutDownScriptDelay", "Wait at quit (seconds):", true);
    grid->addWidget(scripts, 1, 1);
    grid->setRowStretch(2, 1);
    return pane;
}

// Builds the alerts tab: the three built-in alerts at the left, the rain bucket and stale data
// boxes at the right, and the custom rules across the bottom. The rules list and its buttons start
// disabled and stay so until bindToRulesBrowser enables and fills them.
QWidget* MyPrefsController::makeAlertRulesPane()
{
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    QFormLayout* form = nullptr;

    // The built-in alerts. The trigger menus' positions are the thresholds
    // the alerts check: a rain rate above 0.2, 4 or 10 mm an hour; the
    // conditions that count as a clear sky; and the hours (6:00 to 18:59 by
    // day, 19:00 to 5:59 by night).
    auto itemRow = [this](QFormLayout* f, const char* key, int tag) {
        QPushButton* choose = pathRow(f, key, "Item:",
                                      QStringLiteral("fixedRuleChoose%1").arg(tag).toLatin1().constData(), tag);
        // The tag picks the settings key in openPanelDidEnd, where tag 1 means the first entry of
        // its table. The tags passed to itemRow must therefore keep the order of that table.
        connect(choose, &QPushButton::clicked, this, [this, tag] { fixedRuleSelectPathToLaunch(tag); });
    };
    // Two check boxes side by side on one row.
    auto pair = [](QFormLayout* f, std::pair<const char*, const char*> first,
                   std::pair<const char*, const char*> second) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        for (const auto& [name, label] : {first, second}) {
            auto* box = new QCheckBox(Strings::get(QString::fromUtf8(label)));
            box->setObjectName(QString::fromLatin1(name));
            h->addWidget(box);
        }
        h->addStretch(1);
        // The empty label keeps the pair in the field column, in line with the controls around it,
        // instead of spanning the whole row.
        f->addRow(QString(), row);
    };
    auto* builtIn = new QWidget;
    auto* builtInColumn = new QVBoxLayout(builtIn);
    builtInColumn->setContentsMargins(0, 0, 0, 0);
    QGroupBox* ice = group("Ice Alert", &form);
    pair(form, {"iceAlertEmail", "Send an e-mail"}, {"iceAlertLaunch", "Open an item"});
    itemRow(form, "iceAlertLaunchPath", 1);
    builtInColumn->addWidget(ice);
    QGroupBox* rain = group("Rain Alert", &form);
    popUp(form, "rainAlertTriggerMenu", "Rain rate:",
          {QStringLiteral("Over 0.2 mm/h (light rain)"), QStringLiteral("Over 4 mm/h (moderate rain)"),
           QStringLiteral("Over 10 mm/h (heavy rain)")});
    pair(form, {"rainAlertEmail", "Send an e-mail"}, {"rainAlertLaunch", "Open an item"});
    itemRow(form, "rainAlertLaunchPath", 2);
    builtInColumn->addWidget(rain);
    QGroupBox* sky = group("Clear Sky Alert", &form);
    popUp(form, "skyAlertTriggerMenu", "Conditions:",
          {QStringLiteral("Clear, sunny or fair"), QStringLiteral("Clear, sunny, fair or partly cloudy")});
    popUp(form, "skyAlertTriggerTimeMenu", "Hours:",
          {QStringLiteral("By day (6:00 to 18:59)"), QStringLiteral("By night (19:00 to 5:59)"),
           QStringLiteral("At any hour")});
    pair(form, {"skyAlertEmail", "Send an e-mail"}, {"skyAlertLaunch", "Open an item"});
    itemRow(form, "skyAlertLaunchPath", 3);
    builtInColumn->addWidget(sky);
    // The three boxes share one column widget that spans two grid rows, so their heights do not
    // have to match those of the two boxes at the right.
    grid->addWidget(builtIn, 0, 0, 2, 1);

    QGroupBox* bucket = group("Rain Bucket Alert", &form);
    form->addRow(new QLabel(Strings::get(QStringLiteral("When it triggers:"))));
    pair(form, {"RBEmailWhenTriggeredCB", "Send an e-mail"}, {"RBUserItemWhenTriggeredCB", "Open an item"});
    connect(pathRow(form, "RBUserItemWhenTriggeredPath", "Item:", "RBTriggeredChoose", 0), &QPushButton::clicked,
            this, &MyPrefsController::handleRainBucketTriggeredPath);
    auto* quiet = new QSpinBox;
    quiet->setObjectName(QStringLiteral("RBClearInSecs"));
    // The upper limit is 7 * 24 * 3600 = 604800 seconds, one week.
    quiet->setRange(0, 7 * 24 * 3600);
    form->addRow(Strings::get(QStringLiteral("Clear after no tips for (seconds):")), quiet);
    check(form, "RBClearRainRateCB", "Also clear when the station reports a rain rate");
    form->addRow(new QLabel(Strings::get(QStringLiteral("When it clears:"))));
    pair(form, {"RBEmailWhenClearedCB", "Send an e-mail"}, {"RBUserItemWhenClearedCB", "Open an item"});
    connect(pathRow(form, "RBUserItemWhenClearedPath", "Item:", "RBClearedChoose", 0), &QPushButton::clicked, this,
            &MyPrefsController::handleRainBucketClearedPath);
    grid->addWidget(bucket, 0, 1);

    QGroupBox* stale = group("Stale Station Data", &form);
    pair(form, {"CFUserItemCB", "Open an item"}, {"CFPlaySoundCB", "Play a sound"});
    connect(pathRow(form, "CFUserItemPath", "Item:", "CFUserItemChoose", 0), &QPushButton::clicked, this,
            &MyPrefsController::handleCFUserItemPath);
    connect(pathRow(form, "CFSoundFilePath", "Sound:", "CFSoundChoose", 0), &QPushButton::clicked, this,
            &MyPrefsController::handleCFSoundPath);
    auto* repeat = new QSpinBox;
    repeat->setObjectName(QStringLiteral("CFSoundRepeatInSecs"));
    // The upper limit is 24 * 3600 = 86400 seconds, one day.
    repeat->setRange(0, 24 * 3600);
    form->addRow(Strings::get(QStringLiteral("Repeat the sound every (seconds):")), repeat);
    grid->addWidget(stale, 1, 1);

    auto* custom = new QGroupBox(Strings::get(QStringLiteral("Custom Alerts")));
    auto* customLayout = new QHBoxLayout(custom);
    auto* rules = new QListWidget;
    rules->setObjectName(QStringLiteral("alertBrowserOutlet"));
    // Editing and deleting act on one current row, so no more than one rule can be selected.
    rules->setSelectionMode(QAbstractItemView::SingleSelection);
    rules->setMinimumHeight(90);
    rules->setEnabled(false);
    // The clicked item is not passed on: editRule reads the current row itself, which lets the
    // Edit button and a double click share one path.
    connect(rules, &QListWidget::itemDoubleClicked, this, [this] { editRule(); });
    connect(rules, &QListWidget::itemClicked, this, [this] { clickRule(); });
    customLayout->addWidget(rules, 1);
    auto* ruleButtons = new QVBoxLayout;
    // Holding a member function pointer lets one loop create and connect all three buttons;
    // connect() takes a.run just as it takes a method written out.
    struct Action
    {
        const char* name;
        const char* title;
        void (MyPrefsController::*run)();
    };
    const Action actions[] = {{"addRuleButton", "Add...", &MyPrefsController::addRule},
                              {"editRuleButton", "Edit...", &MyPrefsController::editRule},
                              {"deleteRuleButton", "Delete", &MyPrefsController::deleteRule}};
    for (const Action& a : actions) {
        QPushButton* b = button(a.name, a.title, 0);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, a.run);
        ruleButtons->addWidget(b);
    }
    ruleButtons->addStretch(1);
    customLayout->addLayout(ruleButtons);
    grid->addWidget(custom, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return scrolled(pane);
}

// Keeps "Only when something changed" usable only while at least one kind of speech is on. With
// just "Speak the time" ticked it is enabled; once that is unticked too, it is disabled and its
// tick removed. Turning speech on again enables the box but does not bring the tick back. A box
// that cannot be found counts as unticked.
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

// The host is asked first, and the Qt dialog opens only when it returns no value at all. An empty
// string from the host is an answer and is returned as it is. Callers treat an empty path as a
// cancelled choice, which is also what getOpenFileName returns on cancel.
QString MyPrefsController::askForFile(const QString& filter)
{
    if (std::optional<QString> path = m_host.chooseFile(this))
        return *path;
    return QFileDialog::getOpenFileName(this, QString(), QString(), filter);
}

void MyPrefsController::fixedRuleSelectPathToLaunch(int tag)
{
    openPanelDidEnd(tag, askForFile());
}

// Stores the path under the key for the tag, which counts from 1: tag 3 reads keys[2],
// skyAlertLaunchPath. An empty path or a tag outside 1 to 4 stores nothing, but the reload at the
// end is requested in those cases too.
void MyPrefsController::openPanelDidEnd(int tag, const QString& path)
{
    static const char* const keys[] = {"iceAlertLaunchPath", "rainAlertLaunchPath", "skyAlertLaunchPath",
                                       "webcamLocalFilePath"};
    if (!path.isEmpty() && tag >= 1 && tag <= 4)
        m_binder->choosePath(QString::fromLatin1(keys[tag - 1]), path);
    m_host.forceReloadFromDiskForLocalFile();
}

// The scripts group is written before the panel opens, so a cancelled choice does not undo that
// write. Tag 0 stops after it and asks for no file, which makes it a plain save. Of the other
// tags, 1 sets the start-up path and the rest the shut-down path.
void MyPrefsController::handleStartupShutdownScripts(int tag)
{
    m_binder->writeGroup(QStringLiteral("scripts"));
    if (tag == 0)
        return;
    doingStartupPath = tag == 1;
    const QString path = askForFile();
    if (path.isEmpty())
        return;
    m_binder->choosePath(QString::fromLatin1(doingStartupPath ? "startUpScriptPath" : "shutDownScriptPath"), path);
}

// Clearing is choosing an empty path. The handlers for choosing a file return early on an empty
// result, so this is the way to empty a script path here.
void MyPrefsController::handleClearStartupShutdownScripts(int tag)
{
    m_binder->choosePath(QString::fromLatin1(tag == 1 ? "startUpScriptPath" : "shutDownScriptPath"), QString());
}

// Counterpart of setupRainBucketAlert: this one writes the group's controls to the settings, the
// other fills the controls from them.
void MyPrefsController::handleRainBucketAlert()
{
    m_binder->writeGroup(QStringLiteral("rainBucket"));
}

void MyPrefsController::setupRainBucketAlert()
{
    m_binder->fillGroup(QStringLiteral("rainBucket"));
}

namespace {

// Writes and shows a chosen item; a cancelled panel (no path) writes nothing.
void chosen(PrefsBinder& binder, const char* key, const QString& path)
{
    if (!path.isEmpty())
        binder.choosePath(QString::fromLatin1(key), path);
}

} // namespace

void MyPrefsController::handleRainBucketTriggeredPath()
{
    chosen(*m_binder, "RBUserItemWhenTriggeredPath", askForFile());
}

void MyPrefsController::handleRainBucketClearedPath()
{
    chosen(*m_binder, "RBUserItemWhenClearedPath", askForFile());
}

void MyPrefsController::handleCFUserItemPath()
{
    chosen(*m_binder, "CFUserItemPath", askForFile());
}

// The host may answer for the user here as well. If it gives no value, the Qt dialog supplies one,
// so path holds a string, perhaps an empty one, by the time it is dereferenced.
void MyPrefsController::handleCFSoundPath()
{
    const QString folder = soundFolder();
    const QString filter = soundFileFilter();
    std::optional<QString> path = m_host.chooseSoundFile(this, folder, filter);
    if (!path)
        path = QFileDialog::getOpenFileName(this, Strings::get(QStringLiteral("Choose a Sound")), folder, filter);
    chosen(*m_binder, "CFSoundFilePath", *path);
}

// Returns the first folder that exists. The narrower one must be tested first, because it lies
// inside the second and would otherwise never be reached. With neither present the result is empty
// and the dialog gets no starting folder.
QString MyPrefsController::soundFolder()
{
    for (const char* folder : {"/usr/share/sounds/freedesktop/stereo", "/usr/share/sounds"})
        if (QFileInfo(QString::fromLatin1(folder)).isDir())
            return QString::fromLatin1(folder);
    return {};
}

QString MyPrefsController::soundFileFilter()
{
    // The alarm plays through the media player: the audio containers its
    // back end decodes, or the common ones when it names none.
    static const QMediaFormat::FileFormat audio[] = {QMediaFormat::Wave, QMediaFormat::Ogg,   QMediaFormat::MP3,
                                                     QMediaFormat::FLAC, QMediaFormat::Mpeg4Audio, QMediaFormat::AAC,
                                                     QMediaFormat::WMA};
    const QList<QMediaFormat::FileFormat> decoded = QMediaFormat().supportedFileFormats(QMediaFormat::Decode);
    QStringList patterns;
    // Looping over the fixed table rather than the decoder's list keeps video containers out and
    // gives the patterns a steady order.
    for (QMediaFormat::FileFormat format : audio) {
        if (!decoded.contains(format))
            continue;
        // One container can have several suffixes, and each becomes its own pattern.
        for (const QString& suffix : QMediaFormat(format).mimeType().suffixes())
            patterns << QStringLiteral("*.") + suffix;
    }
    // Without this fallback the filter would hold no pattern when the back end reports none of
    // these formats.
    if (patterns.isEmpty())
        patterns = {QStringLiteral("*.wav"), QStringLiteral("*.ogg"), QStringLiteral("*.oga"), QStringLiteral("*.mp3"),
                    QStringLiteral("*.flac")};
    // Different containers can share a suffix, which would otherwise be listed twice.
    patterns.removeDuplicates();
    // Qt reads the patterns from the parentheses, separated by spaces, as in "Sounds (*.wav
    // *.ogg)". A translated title must not upset that form.
    return Strings::get(QStringLiteral("Sounds")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
           + QLatin1Char(')');
}

void MyPrefsController::testEmail1()
{
    sendTestEmail("emailText", Settings::Email1);
}

void MyPrefsController::testEmail2()
{
    sendTestEmail("emailText2", Settings::Email2);
}

// Sends to the address as it stands in the field, not the one stored, and calls set() on its
// setting only when test_email returns true. The general group is written first so that the
// account just typed is the one used. A missing field gives an empty address, and the busy bar is
// hidden again on success and failure alike.
void MyPrefsController::sendTestEmail(const char* field, const Setting<QString>& addressSetting)
{
    auto* spinner = findChild<QProgressBar*>(QStringLiteral("emailTestIndicator"));
    if (spinner)
        spinner->show();
    // The mail service reads the account from the settings.
    m_binder->writeGroup(QStringLiteral("general"));
    const auto* address = findChild<QLineEdit*>(QString::fromLatin1(field));
    const QString to = address ? address->text() : QString();
    if (m_host.test_email(to, this))
        addressSetting.set(to);
    if (spinner)
        spinner->hide();
}

// Turns on the custom rules controls that makeAlertRulesPane left disabled, then fills the list.
// If the list is not in the window yet, nothing happens, so the pane has to be built first.
void MyPrefsController::bindToRulesBrowser()
{
    auto* rules = findChild<QListWidget*>(QStringLiteral("alertBrowserOutlet"));
    if (!rules)
        return;
    rules->setEnabled(true);
    for (const char* name : {"addRuleButton", "editRuleButton", "deleteRuleButton"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name)))
            b->setEnabled(true);
    kickBrowser();
}

// Rebuilds the list from the host's names, which are the master copy. The first row becomes
// current, so the selection returns to the top after each refresh. An empty list has no current
// row, and selectedRule then gives -1.
void MyPrefsController::kickBrowser()
{
    auto* rules = findChild<QListWidget*>(QStringLiteral("alertBrowserOutlet"));
    if (!rules)
        return;
    rules->clear();
    rules->addItems(m_host.customAlertNames());
    if (rules->count() > 0)
        rules->setCurrentRow(0);
}

namespace {

// The selected row of the rules list; -1 when it is empty or has none.
int selectedRule(const QWidget* window)
{
    auto* rules = window->findChild<QListWidget*>(QStringLiteral("alertBrowserOutlet"));
    // && binds before ?:, so a missing list and a list with no current item both end in -1.
    return rules && rules->currentItem() ? rules->currentRow() : -1;
}

} // namespace

void MyPrefsController::addRule()
{
    m_host.newRule();
}

void MyPrefsController::editRule()
{
    const int row = selectedRule(this);
    if (row >= 0)
        m_host.editSelectedRule(row);
}

// Asks before removing the selected rule. The work happens in the callback, after this method may
// have returned, so the callback carries its own copies of row and name.
void MyPrefsController::deleteRule()
{
    const int row = selectedRule(this);
    const QStringList names = m_host.customAlertNames();
    // The row comes from the widget and the names from the host; the two can differ in length
    // until the next kickBrowser, so the row is checked before at().
    if (row < 0 || row >= names.size())
        return;
    const QString name = names.at(row);
    const QString message = Strings::format(QStringLiteral("Sure you want to delete the custom alert '%@'?"), name);
    // The question does not block the window: when the rules changed while
    // it was open (another delete answered first), the rule the user agreed
    // to delete may no longer be at that row, and no other rule is deleted.
    AlertBox::show(AlertBox::Style::Critical, Strings::get(QStringLiteral("Delete Custom Alert Check")), message,
                   {QStringLiteral("Yes"), QStringLiteral("No")},
                   [this, row, name](int answer) {
                       // Answers are positions in the button list: 0 is Yes, and any other result
                       // leaves the rule alone.
                       if (answer != 0)
                           return;
                       const QStringList now = m_host.customAlertNames();
                       // The tests run left to right: the bounds check guards at(), and removeRule
                       // runs only once the name matches. Say rule B was at row 1 of A, B, C and A
                       // has gone since: row 1 now holds C, so nothing is removed and only the
                       // list is refreshed.
                       if (row >= now.size() || now.at(row) != name || !m_host.removeRule(row)) {
                           kickBrowser();
                           return;
                       }
                       // row is the position the rule had before its removal. The array is saved
                       // last, when the rule is already out of it.
                       m_host.ruleDeletedCheckWindow(row);
                       kickBrowser();
                       m_host.lockOutCustomAlertsProcessingTemporarily();
                       m_host.saveRulesArray();
                   },
                   1, this);
}
