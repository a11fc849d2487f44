/*
 * Builds the preferences window with its general pane, ties the controls to the settings through a
 * binder and shows the window on request. The constructor makes the panes first, then the binder
 * with its groups, and last fills the controls. The window is reused after closing, so
 * set_location_in_prefs_dialog can fill it again at any later time.
 */
#include "prefs/MyPrefsController.h"

#include "platform/Settings.h"
#include "platform/Strings.h"
#include "prefs/PrefsBinder.h"
#include "prefs/PrefsRow.h"
#include "weather/WeatherAlgorithms.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The sampling periods offered, in seconds (each item's tag).
constexpr int kSamplePeriods[] = {30, 60, 120, 180, 300, 600, 900};

} // namespace

// Qt::Window keeps this a window of its own even when it has a parent.
MyPrefsController::MyPrefsController(PrefsHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host)
{
    setObjectName(QStringLiteral("my_prefs"));
    setWindowTitle(Strings::get(QStringLiteral("Preferences")));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("theTabView"));
    m_tabs->addTab(makeGeneralPane(), Strings::get(QStringLiteral("General")));
    // Kept as a pointer so that showLocationPane finds the tab by its widget, and the order of the
    // tabs can change.
    m_locationPane = makeLocationPane();
    m_tabs->addTab(m_locationPane, Strings::get(QStringLiteral("Location")));
    m_tabs->addTab(makeDisplayPane(), Strings::get(QStringLiteral("Display")));
    m_tabs->addTab(makeWebPane(), Strings::get(QStringLiteral("Web")));
    m_tabs->addTab(makeUploadsPane(), Strings::get(QStringLiteral("Uploads")));
    m_tabs->addTab(makeAlertsPane(), Strings::get(QStringLiteral("E-mail and Speech")));
    m_tabs->addTab(makeWebcamPane(), Strings::get(QStringLiteral("Webcam and Imagery")));
    m_tabs->addTab(makeAlertRulesPane(), Strings::get(QStringLiteral("Alerts")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    m_binder = new PrefsBinder(this, prefsTable(), this);
    m_binder->addGroup(QStringLiteral("sampling"), {});
    // The sunrise and sunset times depend on the position, so an edit of this group has them
    // calculated again.
    m_binder->addGroup(QStringLiteral("position"), [](const PrefsEdit&) {
        WeatherAlgorithms::sharedInstance().calcSunSetRiseTimes();
    });
    m_binder->addGroup(QStringLiteral("location"), [this](const PrefsEdit&) { locationStored(); },
                       {QStringLiteral("position")});
    installDisplayGroups();
    installWebGroups();
    installWebcamGroups();
    m_binder->listen();

    // Uses m_binder, so it cannot move above the creation of the binder.
    set_location_in_prefs_dialog();
    m_tabs->setCurrentIndex(0);
}

MyPrefsController::~MyPrefsController() = default;

QWidget* MyPrefsController::makeGeneralPane()
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);

    auto* sampling = new QGroupBox(Strings::get(QStringLiteral("Sampling")));
    auto* form = new QFormLayout(sampling);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto* period = new QComboBox;
    period->setObjectName(QStringLiteral("SampleTime"));
    for (int seconds : kSamplePeriods) {
        // The whole-number division loses nothing, as the periods from 60 up are multiples of 60:
        // 30 gives "30 seconds" and 180 gives "3 minutes".
        const QString title = seconds < 60 ? Strings::format(QStringLiteral("%i seconds"), seconds)
                                           : Strings::format(QStringLiteral("%i minutes"), seconds / 60);
        // One minute has its own text, since the format would give "1 minutes". The item's data
        // stay in seconds whatever the title says.
        period->addItem(seconds == 60 ? Strings::get(QStringLiteral("1 minute")) : title, seconds);
    }
    form->addRow(Strings::get(QStringLiteral("Sample every:")), period);
    auto* adaptive = new QCheckBox(Strings::get(QStringLiteral("Sample faster while the weather changes quickly")));
    adaptive->setObjectName(QStringLiteral("AdaptiveSampleTimeCB"));
    form->addRow(QString(), adaptive);
    layout->addWidget(sampling);

    // The tools' section and each of its buttons appear as tools are added:
    // a button shows its tool's picture and name, and no tool means no button.
    auto* tools = new QGroupBox(Strings::get(QStringLiteral("Communications Tools")));
    tools->setObjectName(QStringLiteral("commsTools"));
    auto* toolRow = new QHBoxLayout(tools);
    for (int tag = 0; tag < 4; ++tag) {
        auto* button = new QPushButton;
        // Tags count from 0 and object names from 1: tag 0 belongs to commsToolImage1.
        button->setObjectName(QStringLiteral("commsToolImage%1").arg(tag + 1));
        button->setIconSize(QSize(32, 32));
        button->setMinimumHeight(48);
        button->setEnabled(false);
        button->setVisible(false);
        // The tag is captured by value because the loop variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, tag] { handleCommsToolClick(tag); });
        toolRow->addWidget(button);
    }
    toolRow->addStretch(1);
    tools->setVisible(false);
    layout->addWidget(tools);
    layout->addStretch(1);
    return pane;
}

// Needs the binder. The bound controls are filled first, then the groups with their own set-up and
// enabling follow.
void MyPrefsController::set_location_in_prefs_dialog()
{
    m_binder->fill();
    setupMiscOptions2();
    enableDisplayControls();
    enableWebControls();
    speech_pref_changed();
    setupWebCamOptions();
}

void MyPrefsController::showWindow()
{
    // show() alone would leave a window that is already open behind the others, so it is also
    // raised and activated.
    show();
    raise();
    activateWindow();
}

void MyPrefsController::showLocationPane()
{
    // The tab is chosen before the window is shown, so it does not first appear on another pane.
    m_tabs->setCurrentWidget(m_locationPane);
    showWindow();
}

void MyPrefsController::closeEvent(QCloseEvent* event)
{
    // Closing writes the general group once more, as its cancel does.
    m_binder->writeGroup(QStringLiteral("general"));
    // Accepting only hides the window, as it is not set to delete itself on closing, and
    // showWindow can bring it back.
    event->accept();
}
