// The display tab: units, the Dock icon, the colours of the graphs and dials,
// the look of graphs and gauges, the thresholds and the statistics keys.
#include "prefs/MyPrefsController.h"

#include "platform/Defaults.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "prefs/ColourWell.h"
#include "prefs/PaneBuilder.h"
#include "prefs/PrefsBinder.h"
#include "weather/WeatherAlgorithms.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

using namespace PaneBuilder;

namespace {

// The position in the menu is the value stored: setupMiscOptions2 reads 1 as Fahrenheit. Both
// temperature menus must share this order, because handle_units copies the number from one setting
// to the other.
const QStringList kTemperatureUnits{QStringLiteral("°C"), QStringLiteral("°F")};

// The object name doubles as the lookup key; enableDisplayControls finds the missing-data well
// this way. The label goes through Strings::get for translation, the name does not.
ColourWell* well(QFormLayout* form, const char* name, const char* label)
{
    auto* w = new ColourWell;
    w->setObjectName(QString::fromLatin1(name));
    form->addRow(Strings::get(QString::fromUtf8(label)), w);
    return w;
}

// A number field with its units beside it, in a label named "<name>Units"
// that setupMiscOptions2 fills with the units of the moment.
void fieldWithUnits(QFormLayout* form, const char* name, const char* label)
{
    auto* f = new QLineEdit;
    f->setObjectName(QString::fromLatin1(name));
    // The validator is a child of its field and is deleted with it.
    f->setValidator(new QDoubleValidator(f));
    f->setMaximumWidth(100);
    auto* unitsLabel = new QLabel;
    unitsLabel->setObjectName(QString::fromLatin1(name) + QLatin1String("Units"));
    auto* both = new QWidget;
    auto* h = new QHBoxLayout(both);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(f);
    h->addWidget(unitsLabel);
    form->addRow(Strings::get(QString::fromUtf8(label)), both);
}

} // namespace

// Builds the display tab from six boxes in two columns. In the plain pop-up menus the order of the
// entries matters, since code elsewhere compares the stored number with a position; reordering
// them would change what saved settings mean.
QWidget* MyPrefsController::makeDisplayPane()
{
    auto* pane = new QWidget;
    auto* grid = new QGridLayout(pane);
    QFormLayout* form = nullptr;

    QGroupBox* units = group("Units", &form);
    popUp(form, "temperatureUnitsMenu", "Temperature:", kTemperatureUnits);
    popUp(form, "dewpointUnitsMenu", "Dew point:", kTemperatureUnits);
    check(form, "lockTempDew", "Dew point follows temperature");
    popUp(form, "pressureUnitsMenu", "Pressure:", {"Millibars", "Inches of Mercury", "Hectopascals"});
    popUp(form, "windspeedUnitsMenu", "Wind speed:", {"km/h", "mph", "Knots", "m/s"});
    popUp(form, "winddirectionUnitsMenu", "Wind direction:", {"Degrees", "Compass (32 points)", "Compass (4 points)"});
    // setupMiscOptions2 labels the rain fields "mm" for position 0 and "in" for any other.
    popUp(form, "precipitationUnitsMenu", "Rain:", {"Millimetres", "Inches"});
    popUp(form, "heightUnitsMenu", "Cloud base:", {"Metres", "Feet"});
    popUp(form, "timeUnitsMenu", "Clock:", {"12 hour", "24 hour"});
    grid->addWidget(units, 0, 0);

    QGroupBox* dock = group("Dock Icon", &form);
    stepper(form, "dockUpdateTime", "Redraw every (seconds):", 1, 3600, 1, 1);
    // Only the first entry spells out std::pair. It fixes the element type of the list, and the
    // bare braces after it convert to that type.
    for (const auto& [name, label] : {std::pair{"dockShowTemperature", "Temperature"}, {"dockShowDewpoint", "Dew point"},
                                      {"dockShowWindchill", "Wind chill"}, {"dockShowPressure", "Pressure"},
                                      {"dockShowWindspeed", "Wind speed"}, {"dockShowWinddirection", "Wind direction"},
                                      {"dockShowPrecipitation", "Rain"}, {"dockShowTime", "Time"},
                                      {"dockShowCurrent", "Current conditions"}})
        check(form, name, label);
    grid->addWidget(dock, 1, 0);

    QGroupBox* graphs = group("Graph Colours", &form);
    well(form, "Location1Colour", "Station line:");
    well(form, "backgroundColour", "Background:");
    stepper(form, "backgroundAlpha", "Background opacity:", 0, 1, 0.05, 2);
    stepper(form, "foregroundAlpha", "Line opacity:", 0, 1, 0.05, 2);
    stepper(form, "graphLineWidth", "Line width:", 0.1, 10, 0.1, 2);
    check(form, "useGraphColorCB", "Show missing data in colour");
    well(form, "missingDataColour", "Missing data:");
    popUp(form, "missingDataStyle", "Missing data drawn as:", {"Gap", "Shaded band", "Line"});
    well(form, "dockText", "Dock text:");
    grid->addWidget(graphs, 0, 1);

    QGroupBox* dials = group("Dial Colours", &form);
    well(form, "gaugeBackgroundColour", "Background:");
    well(form, "frameColour", "Frame:");
    well(form, "frameFillColour", "Frame fill:");
    well(form, "mercuryColour", "Thermometer:");
    well(form, "gaugeTextColour", "Text:");
    well(form, "gaugePointerColour", "First pointer:");
    well(form, "gaugePointer2Colour", "Second pointer:");
    stepper(form, "gaugeFrameWidth", "Frame width:", 0, 5, 0.1, 2);
    popUp(form, "gaugeFillGradient", "Fill:", {"Flat", "Light", "Medium", "Strong"});
    grid->addWidget(dials, 1, 1);

    QGroupBox* look = group("Graphs and Gauges", &form);
    {
        // The span of the history graphs, widest at the left.
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(QStringLiteral("scaleSliderOut"));
        // Five stops, 0 to 4, one for each mark below and each result of scalePosition. A new span
        // needs a change in all three places.
        slider->setRange(0, 4);
        // Qt's default page step is 10, which would throw the handle to the end on a click beside
        // it; 1 moves it a single stop.
        slider->setPageStep(1);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(1);
        slider->setTracking(false);  // one redraw when the handle is let go
        // The setting holds days, not a position: a stored 14 becomes position 2, above the mark
        // "14".
        slider->setValue(scalePosition(Settings::Scale.get()));
        auto* marks = new QHBoxLayout;
        marks->setContentsMargins(0, 0, 0, 0);
        const char* const kMarks[] = {"50 days", "28", "14", "7", "1 day"};
        for (int i = 0; i < 5; ++i) {
            auto* mark = new QLabel(Strings::get(QString::fromLatin1(kMarks[i])));
            QFont small = mark->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            mark->setFont(small);
            // The outer marks are pushed to the ends of the slider and the inner ones centred, so
            // the text stays near the stop it names.
            mark->setAlignment(i == 0 ? Qt::AlignLeft : i == 4 ? Qt::AlignRight : Qt::AlignHCenter);
            marks->addWidget(mark, 1);
        }
        auto* span = new QWidget;
        auto* column = new QVBoxLayout(span);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(slider);
        column->addLayout(marks);
        span->setMinimumWidth(220);
        form->addRow(Strings::get(QStringLiteral("Graph span:")), span);
    }
    check(form, "GaugeShadowsCB", "Shadows on the dials");
    check(form, "GraphShadowsCB", "Shadows in the graphs");
    check(form, "GustDotsCB", "Gust dots in the wind graph");
    check(form, "blueThermometersCB", "Blue thermometers");
    check(form, "LiveWindVectorCB", "Live wind vector");
    check(form, "HighResGraphsCB", "High-resolution graphs");
    check(form, "ShowSolar", "Show the solar dials");
    field(form, "tempGaugeMaxF", "Thermometer top (°F):", true);
    field(form, "tempGaugeMaxC", "Thermometer top (°C):", true);
    check(form, "degreeDaysShowOnStatsCB", "Degree days in the statistics");
    for (const auto& [name, label] : {std::pair{"HdegreeDaysRefTemperature", "Heating degree-day base:"},
                                      {"CdegreeDaysRefTemperature", "Cooling degree-day base:"},
                                      {"NOAAHighTemperatureF", "Climate report high threshold:"},
                                      {"NOAALowTemperatureF", "Climate report low threshold:"}}) {
        // These fields have no fixed unit in their labels, because setupMiscOptions2 switches the
        // text beside them between °C and °F.
        fieldWithUnits(form, name, label);
    }
    grid->addWidget(look, 2, 0);

    QGroupBox* stats = group("Statistics", &form);
    {
        static const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                              "August", "September", "October", "November", "December"};
        auto* menu = taggedPopUp(form, "rainSeasonStartMonth", "Rain season starts in:", {});
        // The months carry the numbers 0 to 11, so January is 0 and December 11.
        for (int m = 0; m < 12; ++m)
            menu->addItem(Strings::get(QString::fromLatin1(kMonths[m])), m);
    }
    fieldWithUnits(form, "rainSeasonOffset", "Rain season offset:");
    fieldWithUnits(form, "rainAnnualOffset", "Annual rain offset:");
    fieldWithUnits(form, "rainDayValue", "Rain day at least:");
    // Each entry carries the font size itself as its tag: "14" stands for 14, although it is at
    // position 4.
    taggedPopUp(form, "statsFontSize", "Font size:", {{"9", 9}, {"10", 10}, {"11", 11}, {"12", 12}, {"14", 14}});
    popUp(form, "WindDirPlotStyle", "Wind direction graph:", {"Dots", "Line"});
    popUp(form, "floaterLocation", "Floater shows:", {"Text", "Current conditions picture"});
    check(form, "ConfirmQuitCB", "Ask before quitting");
    grid->addWidget(stats, 2, 1);

    return scrolled(pane);
}

// Registers what has to happen after an edit in each group. The edit holds the previous and the
// written values by settings key, which lets a handler act only on what really changed. The
// handlers capture this, so the controller has to be alive whenever the binder calls them.
void MyPrefsController::installDisplayGroups()
{
    m_binder->addGroup(QStringLiteral("units"), [this](const PrefsEdit& edit) { handle_units(edit); });
    m_binder->addGroup(QStringLiteral("dockTime"), [this](const PrefsEdit&) {
        m_host.update_dock_update_timer();
    });
    // The group includes the choice of colouring missing data, so the colour well is enabled or
    // disabled before the graphs are redrawn.
    m_binder->addGroup(QStringLiteral("graphColours"), [this](const PrefsEdit&) {
        enableDisplayControls();
        m_host.force_redraw_of_basic_graphs();
    });
    m_binder->addGroup(QStringLiteral("gaugeColours"), [this](const PrefsEdit&) {
        m_host.force_redraw(false, false);
    });
    // The settings are synchronized before the redraw and the gauge reset that follow from them.
    m_binder->addGroup(QStringLiteral("misc"), [this](const PrefsEdit&) {
        Defaults::sharedInstance().synchronize();
        m_host.force_redraw(true, false);
        m_host.resetMinMaxGauges();
    });
    m_binder->addGroup(QStringLiteral("solar"), [this](const PrefsEdit& edit) {
        m_host.changeShowSolar(Defaults::toBool(edit.written.value(Settings::ShowSolar.key())));
    });
    m_binder->addGroup(QStringLiteral("general"), [this](const PrefsEdit& edit) {
        // New speech settings are summed up aloud.
        bool speechChanged = false;
        // The slots follow the list below, which is also the argument order of
        // speak_speech_prefs_changes: current, deltas, time, on the hour.
        bool speech[4] = {};
        int i = 0;
        for (const SettingKey* s :
             {&Settings::Speech, &Settings::SpeechDeltas, &Settings::SpeechTime, &Settings::SpeechOnTheHour}) {
            const QString k = s->key();
            // i already points past the slot just filled, hence speech[i - 1] in the comparison.
            // If SpeechTime goes from off to on, speech[2] is true, its previous value false, and
            // speechChanged becomes true.
            speech[i++] = Defaults::toBool(edit.written.value(k));
            speechChanged = speechChanged || Defaults::toBool(edit.previous.value(k)) != speech[i - 1];
        }
        if (speechChanged)
            m_host.speak_speech_prefs_changes(speech[0], speech[1], speech[2], speech[3]);
        m_host.update_dock_icon();
        // A new font size or rain-day threshold needs the statistics redrawn.
        bool stats = false;
        // The list type is written out so that both pointers convert to the common base even if
        // the two settings hold different value types.
        for (const SettingKey* s :
             std::initializer_list<const SettingKey*>{&Settings::statsFontSize, &Settings::rainDayValue}) {
            const QString k = s->key();
            stats = stats || edit.previous.value(k) != edit.written.value(k);
        }
        // The first flag is true only when one of those two values changed, so other edits in this
        // group do not ask for the statistics.
        m_host.force_redraw(stats, false);
        // Closing the window writes this group: the webcam controls show the
        // settings as they stand then.
        setupWebCamOptions();
    });
}

// Runs after an edit in the units group. The order matters: the dew point unit is settled first,
// then the settings are synchronized and the host told, then the fields are refilled in the new
// units, and the redraw comes last, when everything it shows agrees.
void MyPrefsController::handle_units(const PrefsEdit& edit)
{
    WeatherAlgorithms::sharedInstance().calcSunSetRiseTimes();
    Defaults& d = Defaults::sharedInstance();
    const QString temperature = Settings::temperatureUnitsMenu.key();
    const QString dewPoint = Settings::dewpointUnitsMenu.key();
    // Dew point is a temperature: while its unit was the temperature's, a new
    // temperature unit takes it along, so one panel never mixes °C and °F.
    // A dew point unit the user set apart stays as it is.
    const bool followed = edit.sender == temperature && edit.previous.contains(temperature)
        && Defaults::toInteger(edit.previous.value(dewPoint)) == Defaults::toInteger(edit.previous.value(temperature));
    // Say both units were 0 (°C) and the temperature is set to 1: the previous values match, so
    // the dew point becomes 1 as well. Had the dew point been 1 and the temperature 0, they would
    // differ and it would be left alone. With the lock on, the copy is made after any edit in the
    // group, even one of the pressure unit.
    if (Settings::lockTempDew.get() || followed)
        Settings::dewpointUnitsMenu.set(Settings::temperatureUnitsMenu.get());
    d.synchronize();
    m_host.unitsChanged();
    m_host.update_dock_icon();
    // Must come after the dew point unit is set, since it refills the units menus from the
    // settings.
    setupMiscOptions2();
    enableDisplayControls();
    m_host.resetMinMaxGauges();
    m_host.force_redraw(true, true);
}

// Refills every control whose number or caption depends on the units, then sets the unit labels
// that fieldWithUnits created. It only reads settings, so it can be called again after each change
// of unit; handle_units relies on that.
void MyPrefsController::setupMiscOptions2()
{
    // The thresholds and the rain values are shown in the units of the moment.
    m_binder->fillGroup(QStringLiteral("misc"));
    m_binder->fillGroup(QStringLiteral("solar"));
    m_binder->fillGroup(QStringLiteral("sampling"));
    // These rows are filled one at a time by key, which leaves the other controls of their group
    // untouched.
    for (const char* key : {"rainSeasonStartMonth", "rainSeasonOffset", "rainAnnualOffset", "rainDayValue"})
        m_binder->fillRow(QString::fromLatin1(key));
    m_binder->fillGroup(QStringLiteral("units"));
    const bool fahrenheit = Settings::temperatureUnitsMenu.get() == 1;
    // The two names ending in F show °C as well when Celsius is chosen: the label follows the
    // setting, not the name.
    for (const char* name : {"HdegreeDaysRefTemperature", "CdegreeDaysRefTemperature", "NOAAHighTemperatureF",
                             "NOAALowTemperatureF"})
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(name) + QLatin1String("Units")))
            label->setText(fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C"));
    // The rain values are typed in the rain units (the offsets as they are
    // stored, the rain day converted).
    const QString rain = Settings::precipitationUnitsMenu.get() != 0 ? QStringLiteral("in") : QStringLiteral("mm");
    // The label for rainDayValue is named rainDayValueUnits, as fieldWithUnits built it. A label
    // that is not found is skipped.
    for (const char* name : {"rainSeasonOffset", "rainAnnualOffset", "rainDayValue"})
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(name) + QLatin1String("Units")))
            label->setText(rain);
}

// Looks the slider up on each call instead of keeping a pointer, and gives null while the display
// pane is not part of the window.
QSlider* MyPrefsController::scaleSliderOut() const
{
    return findChild<QSlider*>(QStringLiteral("scaleSliderOut"));
}

// Turns a span in days into a slider position, with longer spans further left: 28 days gives 1 and
// 1 day gives 4. A span such as 10 has no stop of its own and puts the handle at the far left.
int MyPrefsController::scalePosition(qint64 days)
{
    switch (days) {
    case 1: return 4;
    case 7: return 3;
    case 14: return 2;
    case 28: return 1;
    default: return 0;  // 50 days, and any span the slider does not offer
    }
}

// While the dew point is locked to the temperature its menu is disabled, because handle_units
// would overwrite a choice made there. The colour for missing data can be picked only while that
// colouring is on. Controls that are not found are skipped.
void MyPrefsController::enableDisplayControls()
{
    if (auto* dew = findChild<QComboBox*>(QStringLiteral("dewpointUnitsMenu")))
        dew->setEnabled(!Settings::lockTempDew.get());
    if (auto* w = findChild<QWidget*>(QStringLiteral("missingDataColour")))
        w->setEnabled(Settings::useGraphColorCB.get());
}
