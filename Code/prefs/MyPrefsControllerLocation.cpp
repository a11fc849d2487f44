// The location tab: the station's name, its position and elevation, a map of
// the position and the erasing of the station's data.
#include "prefs/MyPrefsController.h"

#include "platform/AlertBox.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "prefs/PrefsBinder.h"
#include "weather/PackedCoordinate.h"
#include "weather/WeatherAlgorithms.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The web map service; only the query after it is fixed.
constexpr const char* kMapPage = "https://maps.google.com/maps";

// The object name is the only link between a box and the code that reads it later, as fieldInteger
// does. The lowest value is zero, so a position's sign comes from the hemisphere menu alone.
QSpinBox* numberBox(const QString& name, int maximum, const QString& suffix)
{
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, maximum);
    box->setSuffix(suffix);
    return box;
}

// Degrees, minutes, hundredths of a minute and the hemisphere, in a row.
QWidget* coordinateRow(const QString& prefix, int maxDegrees, const QString& hemisphereName,
                       const QStringList& hemispheres)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The three names are the prefix with a fixed ending, so "lat" gives latDegrees, latMinutes
    // and latMinutesH. showLocation builds the same names, so a change here must be made there
    // too.
    layout->addWidget(numberBox(prefix + QLatin1String("Degrees"), maxDegrees, QStringLiteral("°")));
    layout->addWidget(numberBox(prefix + QLatin1String("Minutes"), 59, QStringLiteral("'")));
    layout->addWidget(numberBox(prefix + QLatin1String("MinutesH"), 99, QString()));
    layout->addWidget(new QLabel(Strings::get(QStringLiteral("hundredths"))));
    auto* hemisphere = new QComboBox;
    hemisphere->setObjectName(hemisphereName);
    // The order of the entries matters: hemisphereIsSecond takes index 1 as the negative side,
    // which is South or West.
    hemisphere->addItems(hemispheres);
    layout->addWidget(hemisphere);
    layout->addStretch(1);
    return row;
}

// A number box's value as the position uses it.
qint64 fieldInteger(const QWidget* window, const char* name)
{
    // A box that is not found counts as 0 instead of stopping the caller.
    const auto* box = window->findChild<const QSpinBox*>(QString::fromLatin1(name));
    return box ? box->value() : 0;
}

// True only for the second entry. A missing menu or one with no selection, index -1, counts as the
// first hemisphere.
bool hemisphereIsSecond(const QWidget* window, const char* name)
{
    const auto* box = window->findChild<const QComboBox*>(QString::fromLatin1(name));
    return box && box->currentIndex() == 1;
}

} // namespace

// Builds the widgets and connects the buttons but puts no stored values into the fields;
// setupLatLong fills those of the position. It also sets lookUp1Indicator, which locationStored
// uses without a check, so the pane has to be built before a location is reported as stored.
QWidget* MyPrefsController::makeLocationPane()
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);

    auto* station = new QGroupBox(Strings::get(QStringLiteral("Station")));
    auto* stationForm = new QFormLayout(station);
    auto* nameRow = new QWidget;
    auto* nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("locationText"));
    // Return stores the name, as the Store button does; leaving the field
    // stores nothing, so no message takes the focus from where the user
    // clicked next.
    connect(name, &QLineEdit::returnPressed, this, &MyPrefsController::handleLocationChange);
    nameLayout->addWidget(name, 1);
    lookUp1Indicator = new QProgressBar;
    lookUp1Indicator->setObjectName(QStringLiteral("lookUp1Indicator"));
    // An equal minimum and maximum make Qt show a moving busy bar, as there is no known amount of
    // work to measure.
    lookUp1Indicator->setRange(0, 0);
    lookUp1Indicator->setMaximumWidth(60);
    lookUp1Indicator->hide();
    nameLayout->addWidget(lookUp1Indicator);
    auto* store = new QPushButton(Strings::get(QStringLiteral("Store")));
    store->setObjectName(QStringLiteral("storeLocationButton"));
    connect(store, &QPushButton::clicked, this, &MyPrefsController::handleLocationChange);
    nameLayout->addWidget(store);
    stationForm->addRow(Strings::get(QStringLiteral("Station name:")), nameRow);
    layout->addWidget(station);

    auto* position = new QGroupBox(Strings::get(QStringLiteral("Position")));
    auto* positionForm = new QFormLayout(position);
    positionForm->addRow(Strings::get(QStringLiteral("Latitude:")),
                         coordinateRow(QStringLiteral("lat"), 90, QStringLiteral("latNorthSouth"),
                                       {Strings::get(QStringLiteral("North")), Strings::get(QStringLiteral("South"))}));
    positionForm->addRow(Strings::get(QStringLiteral("Longitude:")),
                         coordinateRow(QStringLiteral("long"), 180, QStringLiteral("longEastWest"),
                                       {Strings::get(QStringLiteral("East")), Strings::get(QStringLiteral("West"))}));
    auto* elevationRow = new QWidget;
    auto* elevationLayout = new QHBoxLayout(elevationRow);
    elevationLayout->setContentsMargins(0, 0, 0, 0);
    auto* elevation = new QLineEdit;
    elevation->setObjectName(QStringLiteral("elevation"));
    // The validator is a child of the field and is deleted with it. It has no range of its own set
    // here, so it checks the form of the number and not whether the elevation is plausible.
    elevation->setValidator(new QDoubleValidator(elevation));
    elevation->setMaximumWidth(100);
    elevationLayout->addWidget(elevation);
    elevationLayout->addWidget(new QLabel(Strings::get(QStringLiteral("metres"))));
    elevationLayout->addStretch(1);
    positionForm->addRow(Strings::get(QStringLiteral("Elevation:")), elevationRow);
    layout->addWidget(position);

    auto* buttons = new QHBoxLayout;
    auto* map = new QPushButton(Strings::get(QStringLiteral("Show on Map")));
    map->setObjectName(QStringLiteral("showLocationButton"));
    connect(map, &QPushButton::clicked, this, &MyPrefsController::showLocation);
    buttons->addWidget(map);
    buttons->addStretch(1);
    auto* forget = new QPushButton(Strings::get(QStringLiteral("Delete Station Data...")));
    forget->setObjectName(QStringLiteral("forgetLocationButton"));
    // The tag is fixed at 0, the value with which forgetLocation asks the user before deleting.
    connect(forget, &QPushButton::clicked, this, [this] { forgetLocation(0); });
    buttons->addWidget(forget);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return pane;
}

// Goes through the binder's "position" group, the same one setupLatLong fills, so reading and
// writing cover the same fields.
void MyPrefsController::handleLatLongAlt()
{
    m_binder->writeGroup(QStringLiteral("position"));
}

// The station name has a group of its own, so storing it does not write the position fields.
void MyPrefsController::handleLocationChange()
{
    m_binder->writeGroup(QStringLiteral("location"));
}

void MyPrefsController::setupLatLong()
{
    m_binder->fillGroup(QStringLiteral("position"));
}

// The follow-up to a stored location. Sunrise and sunset depend on the position, so they are
// calculated before the redraw and the statistics are asked for, and the message comes last, when
// the progress display has ended.
void MyPrefsController::locationStored()
{
    lookUp1Indicator->hide();
    WeatherAlgorithms::sharedInstance().calcSunSetRiseTimes();
    m_host.forceKeyRedraw();
    m_host.stopLookupProgressTimer();
    m_host.updateStats();
    AlertBox::show(AlertBox::Style::Informational, Strings::get(QStringLiteral("Details Stored")),
                   Strings::get(QStringLiteral("LocationDetailsStored")), {QStringLiteral("OK")}, {}, -1, this);
}

QString MyPrefsController::mapQuery(double latitude, double longitude)
{
    // Always a decimal point, whatever the user's locale.
    return QString::asprintf("?ie=UTF8&om=0&ll=%.7f,%.7f&spn=0.008649,0.018325&z=16", latitude, longitude);
}

// The query is built as text and joined to the page address before parsing, so its fixed parts and
// the seven decimals reach QUrl as mapQuery wrote them.
QUrl MyPrefsController::mapUrl(double latitude, double longitude)
{
    return QUrl(QString::fromLatin1(kMapPage) + mapQuery(latitude, longitude));
}

// Lets the user check a position on the map before storing it, since nothing is written here.
void MyPrefsController::showLocation()
{
    // From the fields as they stand, not from the settings.
    auto degrees = [this](const char* prefix, const char* hemisphere) {
        // A QByteArray makes the additions below join text; two plain C strings cannot be added.
        const QByteArray p(prefix);
        // A degree has 60 minutes and so 6000 hundredths of a minute: 45 degrees, 30 minutes and
        // 50 hundredths give 45 + 0.5 + 0.008333, about 45.508333.
        double v = double(fieldInteger(this, p + "Degrees")) + double(fieldInteger(this, p + "Minutes")) / 60.0
                 + double(fieldInteger(this, p + "MinutesH")) / 6000.0;
        // The sign is applied to the whole sum, not to the degrees alone, so 0 degrees 30 minutes
        // South correctly becomes -0.5.
        return hemisphereIsSecond(this, hemisphere) ? -v : v;
    };
    const QUrl url = mapUrl(degrees("lat", "latNorthSouth"), degrees("long", "longEastWest"));
    m_host.openUrl(url);
}

// Tag 0 asks and then deletes; any other tag only redraws and deletes nothing.
void MyPrefsController::forgetLocation(int tag)
{
    auto redraw = [this] {
        m_host.force_redraw(true, false);
    };
    if (tag != 0) {
        redraw();
        return;
    }
    // With no station in use there is nothing to delete, so the question is not asked.
    if (!Settings::Location1InUse.get())
        return;
    const QString message = Strings::format(
        QStringLiteral("Are you sure you want to delete all station data for '%@'?"), Settings::stationName());
    // The deletion happens inside the answer handler, not after this call. The handler holds its
    // own copy of redraw, so it does not depend on this method's local variables.
    AlertBox::show(AlertBox::Style::Critical, Strings::get(QStringLiteral("Delete Station Data")), message,
                   {QStringLiteral("Cancel"), QStringLiteral("OK")},
                   [this, redraw](int answer) {
                       // Answer 1 is OK, the second button in the list. Cancel and any other
                       // answer leave the data alone.
                       if (answer != 1)
                           return;
                       // The data is deleted before the redraw and the weather update, so that
                       // both start from the state without the station.
                       m_host.forgetStationData();
                       redraw();
                       m_host.update_weather();
                   },
                   0, this);
}
