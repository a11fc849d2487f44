/*
 * Shows the user's rain edits, snow entries and day types in list windows and edits one entry at a
 * time in a details sheet. A window puts the row number, or -1 for a new entry, in the list's
 * rule_being_edited and hands a copy of the entry to its sheet. OK runs the sheet's checks, if it
 * has any, stores the entry through ruleFinishedBeingEdited with the remembered row and has the
 * window rebuild its rows, while Cancel only resets the row. Rain and snow are stored in
 * millimetres and converted to the user's units at the edge of the controls.
 */
#include "stats/StatsListWindows.h"

#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/Strings.h"
#include "station/ChannelInterface.h"
#include "stats/StatsLists.h"
#include "store/LocalTime.h"
#include "weather/DataSelector.h"
#include "weather/Units.h"
#include "weather/UnitsLabels.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

QString text(const char* key) { return Strings::get(QString::fromUtf8(key)); }

bool inches() { return Units::get_units(kSelRainRate) == UnitsCode::kInches; }
// With inches chosen, 12.7 mm is shown as 0.50 and a typed 0.5 is stored as 12.7; with other units
// the number passes through unchanged.
double toShown(double mm) { return inches() ? mm / 25.4 : mm; }
double toStored(double shown) { return inches() ? shown * 25.4 : shown; }

// A value an entry holds (an edit of a day without a rain reading holds no
// recorded value).
std::optional<double> valueIf(const QVariantMap& m, const char* key)
{
    // A missing key gives an invalid QVariant, for which ok turns false, so absent and non-numeric
    // values both come back as none.
    bool ok = false;
    const double v = m.value(QString::fromLatin1(key)).toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

double value(const QVariantMap& m, const char* key)
{
    return valueIf(m, key).value_or(0.0);
}

QDateTime dateOf(const QVariantMap& m) { return ReferenceDate::toDate(value(m, "date")); }

// A stored rain value (mm) in the user's rain units; empty for none.
QString fieldText(std::optional<double> mm)
{
    // Written with the user's locale because fieldValue parses with the same one; a decimal comma
    // has to survive the round trip.
    return mm ? QLocale().toString(toShown(*mm), 'f', 2) : QString();
}

QString dayText(const QDateTime& d) { return DateFormat::format(d, QStringLiteral("d MMM yyyy")); }

// The program's time (the time base), not the wall clock of the machine.
QDateTime now() { return Clock::current().nowAsDate().toLocalTime(); }
QDate today() { return now().date(); }

// A field's number, when it holds one.
std::optional<double> fieldValue(const QLineEdit* field)
{
    bool ok = false;
    // An empty field fails to parse and gives none, which callers take as nothing to store.
    const double v = QLocale().toDouble(field->text().trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QLineEdit* numberField(QWidget* parent)
{
    auto* f = new QLineEdit(parent);
    // The field owns its validator, which limits typing to three decimals between minus and plus
    // one million but still lets the field be empty.
    f->setValidator(new QDoubleValidator(-1e6, 1e6, 3, f));
    return f;
}

} // namespace

// ------------------------------------------------------------------ list window

StatsListWindow::StatsListWindow(StatsEditList& list, const QString& title, bool selectFirstOnReload)
    : m_list(list), m_selectFirst(selectFirstOnReload)
{
    // The browser stays empty here, since rowText belongs to the derived window and cannot be
    // called from this constructor; each derived constructor calls kickBrowser once it is ready.
    setWindowTitle(title);
    m_browser = new QListWidget(this);
    m_new = new QPushButton(text("New"), this);
    m_delete = new QPushButton(text("Delete"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_delete);
    buttons->addWidget(m_new);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addLayout(buttons);
    resize(460, 320);
    connect(m_new, &QPushButton::clicked, this, [this] { handleNew(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { handleDelete(); });
    connect(m_browser, &QListWidget::itemDoubleClicked, this, [this] { editSelected(); });
}

// Rebuilds every row from the list, so that browser row i is list row i. Editing and deleting rely
// on that match, so call this after anything that adds, removes or sorts entries.
void StatsListWindow::kickBrowser()
{
    m_browser->clear();
    for (int i = 0; i < m_list.count(); ++i)
        m_browser->addItem(rowText(i));
    if (m_selectFirst && m_browser->count() > 0)
        m_browser->setCurrentRow(0);
}

void StatsListWindow::handleNew() { newFile(); }

void StatsListWindow::editSelected()
{
    const int row = m_browser->currentRow();
    // Without a current row currentRow() is -1. The upper bound covers a list that has become
    // shorter than the browser shows.
    if (row < 0 || row >= m_list.count())
        return;
    // Has to be set before the sheet opens: saving passes it back as the row to replace.
    m_list.rule_being_edited = row;
    editRow(row);
}

void StatsListWindow::handleDelete()
{
    const int row = m_browser->currentRow();
    if (row < 0 || row >= m_list.count())
        return;
    const QString title = deleteTitle(), message = deleteMessage(row);
    // A confirm function, when set, answers in place of the message box. The box blocks until the
    // user has answered.
    const bool yes = m_confirm ? m_confirm(title, message)
                               : QMessageBox::critical(this, title, message, QMessageBox::Yes | QMessageBox::No,
                                                       QMessageBox::Yes)
                                     == QMessageBox::Yes;
    if (yes && m_list.deleteRule(row))
        kickBrowser();
}

// ------------------------------------------------------------------ details sheet

StatsDetailsSheet::StatsDetailsSheet(QWidget* parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    m_body = new QWidget(this);
    warningText = new QLabel(this);
    warningText->setStyleSheet(QStringLiteral("color: #b00020"));
    m_ok = new QPushButton(text("OK"), this);
    m_cancel = new QPushButton(text("Cancel"), this);
    m_ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(warningText, 1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_body);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { handleOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { handleCancel(); });
}

void StatsDetailsSheet::do_sheet(const QString& message)
{
    m_lastMessage = message;
    // open() returns at once, unlike exec(), so the box must live on the heap and delete itself
    // when closed. The text is also kept in m_lastMessage.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void StatsDetailsSheet::handleOK()
{
    if (!accepted())
        return;
    hide();
}

void StatsDetailsSheet::handleCancel()
{
    hide();
    cancelled();
}

// ------------------------------------------------------------------ rain

RainEditController::RainEditController(RainEditList& list, const StatsListsHost& host)
    : StatsListWindow(list, text("Daily Rain Edits"), true), m_host(host)
{
    m_details = new RainEditDetails(*this);
    kickBrowser();
}

// The cast holds because the constructor takes nothing but a RainEditList.
RainEditList& RainEditController::rules() const { return static_cast<RainEditList&>(m_list); }

QString RainEditController::rowText(int row) const
{
    const QVariantMap m = m_list.rule(row);
    const QString units = UnitsLabels::getUnitsString(kSelRainRate);
    // A day without a rain reading has no recorded value and shows N/A rather than 0.00, which
    // would read as a dry day.
    const auto shown = [&](const char* key) {
        const std::optional<double> mm = valueIf(m, key);
        return mm ? QString::number(toShown(*mm), 'f', 2) + u' ' + units : Strings::get(QStringLiteral("N/A"));
    };
    return dayText(dateOf(m))
           + Strings::format(QStringLiteral(" : Recorded value = %@. Edited value = %@."), shown("actualValue"),
                             shown("editedValue"));
}

void RainEditController::newFile()
{
    const QDateTime at = now();
    std::optional<double> rainToday = recordedRain(at);
    // recordedRain answers in the user's units but entries hold millimetres, and the sheet
    // converts again when it fills its fields. A reading of 0.50 in becomes 12.7 mm here and 0.50
    // in the field; left unconverted it would show as 0.02.
    if (rainToday)
        rainToday = toStored(*rainToday);
    m_list.rule_being_edited = -1;
    // The recorded value also serves as the first edited value. The entry starts on today, which
    // accepted() refuses, so another day has to be picked before OK works.
    m_details->showDetails(RainEditList::makeEdit(at, rainToday, rainToday), false);
}

void RainEditController::editRow(int row) { m_details->showDetails(m_list.rule(row), true); }

QString RainEditController::deleteTitle() const { return text("Delete Daily Rain Edit Check"); }

QString RainEditController::deleteMessage(int row) const
{
    return Strings::format(QStringLiteral("Are you sure you want to delete the daily rain edit for '%@'?"),
                           dayText(dateOf(m_list.rule(row))));
}

RainEditDetails::RainEditDetails(RainEditController& controller)
    : StatsDetailsSheet(&controller), myController(controller)
{
    setWindowTitle(text("Daily Rain Edit"));
    datePicker = new QDateEdit(m_body);
    datePicker->setCalendarPopup(true);
    datePicker->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    actualRainField = numberField(m_body);
    editedRainField = numberField(m_body);
    actualUnits = new QLabel(m_body);
    editedUnits = new QLabel(m_body);
    auto* form = new QFormLayout(m_body);
    form->addRow(text("Date:"), datePicker);
    auto* actual = new QHBoxLayout;
    actual->addWidget(actualRainField);
    actual->addWidget(actualUnits);
    form->addRow(text("Recorded rain:"), actual);
    auto* edited = new QHBoxLayout;
    edited->addWidget(editedRainField);
    edited->addWidget(editedUnits);
    form->addRow(text("Edited rain:"), edited);
    connect(datePicker, &QDateEdit::dateChanged, this, [this] { handleDateClick(); });
}

void RainEditDetails::showDetails(const QVariantMap& rule, bool edit)
{
    myDetails = rule;
    editting = false;  // no date reaction while the controls are filled
    datePicker->setMaximumDate(today());
    // Setting the date can fire dateChanged, and it is the hidden state of the sheet that makes
    // handleDateClick return and leaves the fields alone. show() therefore comes last.
    datePicker->setDate(dateOf(rule).toLocalTime().date());
    datePicker->setEnabled(!edit);
    actualRainField->setText(fieldText(valueIf(rule, "actualValue")));
    editedRainField->setText(fieldText(valueIf(rule, "editedValue")));
    actualUnits->setText(UnitsLabels::getUnitsString(kSelRainRate));
    editedUnits->setText(UnitsLabels::getUnitsString(kSelRainRate));
    warningText->setText(QString());
    // True for an existing entry: its date stays locked, the duplicate and today checks are
    // skipped and the date is not written again.
    editting = edit;
    show();
}

void RainEditDetails::handleDateClick()
{
    if (editting || !isVisible())
        return;
    const QDateTime day(datePicker->date(), QTime(12, 0));
    const std::optional<double> shown = myController.recordedRain(day);
    // Already in the user's units, so toShown must not be applied. Both fields start again from
    // the new day's reading, and an edited value typed before is replaced.
    actualRainField->setText(shown ? QLocale().toString(*shown, 'f', 2) : QString());
    editedRainField->setText(actualRainField->text());
    // A day without a rain reading keeps none of the values of the day the
    // sheet opened on (saving takes only the fields that hold one).
    if (!shown) {
        myDetails.remove(QStringLiteral("actualValue"));
        myDetails.remove(QStringLiteral("editedValue"));
    }
}

bool RainEditDetails::checkIfDupe() const
{
    const QDateTime picked(datePicker->date(), QTime(12, 0));
    return myController.rules().hasEditForDay(picked);
}

bool RainEditDetails::checkIfToday() const { return datePicker->date() == today(); }

void RainEditDetails::saveValues()
{
    if (const auto v = fieldValue(editedRainField))
        myDetails.insert(QStringLiteral("editedValue"), toStored(*v));
    if (const auto v = fieldValue(actualRainField))
        myDetails.insert(QStringLiteral("actualValue"), toStored(*v));
    if (!editting) {
        // The time of day of the new entry is kept; only its day counts.
        const QTime time = dateOf(myDetails).toLocalTime().time();
        myDetails.insert(QStringLiteral("date"), ReferenceDate::fromDate(QDateTime(datePicker->date(), time)));
    }
    // Row -1 appends the entry; the number of an existing row replaces it. The row is passed by
    // value, so the call can reset rule_being_edited to -1 without losing it.
    myController.rules().ruleFinishedBeingEdited(myDetails, myController.rules().rule_being_edited);
    myController.kickBrowser();
}

bool RainEditDetails::accepted()
{
    // An existing entry keeps its date, and the duplicate check would find the entry itself, so
    // both checks are for new ones.
    if (!editting) {
        if (checkIfDupe()) {
            do_sheet(text("Error: An Edit Already Exists For That Date"));
            return false;
        }
        if (checkIfToday()) {
            do_sheet(text("Error: It isn't possible to edit todays rain (it may yet change). You can edit it tomorrow."));
            return false;
        }
    }
    saveValues();
    return true;
}

void RainEditDetails::cancelled() { myController.rules().ruleFinishedBeingEditedCancelled(); }

// ------------------------------------------------------------------ snow

SnowEditController::SnowEditController(SnowEditList& list, const StatsListsHost& host)
    : StatsListWindow(list, text("Daily Snow"), true), m_host(host)
{
    m_details = new SnowEditDetails(*this);
    kickBrowser();
}

SnowEditList& SnowEditController::rules() const { return static_cast<SnowEditList&>(m_list); }

QString SnowEditController::rowText(int row) const
{
    const QVariantMap m = m_list.rule(row);
    return dayText(dateOf(m)) + Strings::format(QStringLiteral(" : Daily value = %.2f %@."), toShown(value(m, "val")),
                                                UnitsLabels::getUnitsString(kSelRainRate));
}

void SnowEditController::newFile()
{
    m_list.rule_being_edited = -1;
    m_details->showDetails(SnowEditList::makeEntry(now(), 0), false);
}

void SnowEditController::editRow(int row) { m_details->showDetails(m_list.rule(row), true); }

QString SnowEditController::deleteTitle() const { return text("Delete Daily Snow Edit Check"); }

QString SnowEditController::deleteMessage(int row) const
{
    return Strings::format(QStringLiteral("Are you sure you want to delete the daily snow for '%@'?"),
                           dayText(dateOf(m_list.rule(row))));
}

SnowEditDetails::SnowEditDetails(SnowEditController& controller)
    : StatsDetailsSheet(&controller), myController(controller)
{
    setWindowTitle(text("Daily Snow"));
    datePicker = new QCalendarWidget(m_body);
    datePickerTextual = new QDateEdit(m_body);
    datePickerTextual->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    editedSnowField = numberField(m_body);
    editedUnits = new QLabel(m_body);
    auto* form = new QFormLayout(m_body);
    form->addRow(datePicker);
    form->addRow(text("Date:"), datePickerTextual);
    auto* snow = new QHBoxLayout;
    snow->addWidget(editedSnowField);
    snow->addWidget(editedUnits);
    form->addRow(text("Snow:"), snow);
    connect(datePicker, &QCalendarWidget::selectionChanged, this, [this] { handleDateClick(); });
    connect(datePickerTextual, &QDateEdit::dateChanged, this, [this] { handleDateClick1(); });
}

void SnowEditDetails::showDetails(const QVariantMap& rule, bool edit)
{
    myDetails = rule;
    // The handlers here test only editting, not whether the sheet is visible, so it is held at
    // true during the fill and takes its real value at the end.
    editting = true;  // no date reaction while the controls are filled
    const QDate day = dateOf(rule).toLocalTime().date();
    const QDateTime oldest = myController.oldestDate();
    const QDate earliest = oldest.isValid() ? oldest.toLocalTime().date() : QDate(1900, 1, 1);
    for (QDateEdit* e : {datePickerTextual})
        e->setDateRange(earliest, today());
    datePicker->setDateRange(earliest, today());
    // The ranges are set first, since both pickers keep their date inside the range. Should an
    // older entry fall outside, only the display changes: saveValues leaves the date of an
    // existing entry alone.
    datePicker->setSelectedDate(day);
    datePickerTextual->setDate(day);
    datePicker->setEnabled(!edit);
    datePickerTextual->setEnabled(!edit);
    editedSnowField->setText(QLocale().toString(toShown(value(rule, "val")), 'f', 2));
    editedUnits->setText(UnitsLabels::getUnitsString(kSelRainRate));
    warningText->setText(QString());
    editting = edit;
    show();
}

// The calendar and the date field mirror each other. The blocker keeps the other one's signal from
// calling back into the opposite handler while it is set, and the snow of a newly picked day
// starts from 0.00.
void SnowEditDetails::handleDateClick()
{
    if (editting)
        return;
    const QSignalBlocker block(datePickerTextual);
    datePickerTextual->setDate(datePicker->selectedDate());
    editedSnowField->setText(QLocale().toString(0.0, 'f', 2));
}

// The same in the other direction. The calendar must follow here, because pickedDate reads the
// calendar alone.
void SnowEditDetails::handleDateClick1()
{
    if (editting)
        return;
    const QSignalBlocker block(datePicker);
    datePicker->setSelectedDate(datePickerTextual->date());
    editedSnowField->setText(QLocale().toString(0.0, 'f', 2));
}

QDateTime SnowEditDetails::pickedDate() const { return QDateTime(datePicker->selectedDate(), QTime(12, 0)); }

bool SnowEditDetails::checkIfDupe() const { return myController.rules().hasEntryForDay(pickedDate()); }

bool SnowEditDetails::checkDateIsInDBRange() const
{
    const QDateTime oldest = myController.oldestDate();
    // Compares local calendar days, not moments: with the oldest sample at 18:00, noon of that
    // same day still passes. Without an oldest date there is no lower limit.
    return !oldest.isValid() || pickedDate().date() >= oldest.toLocalTime().date();
}

void SnowEditDetails::saveValues()
{
    if (const auto v = fieldValue(editedSnowField))
        myDetails.insert(QStringLiteral("val"), toStored(*v));
    // A new snow entry is stored at noon of its day, where a rain edit keeps the time it was
    // created.
    if (!editting)
        myDetails.insert(QStringLiteral("date"), ReferenceDate::fromDate(pickedDate()));
    myController.rules().ruleFinishedBeingEdited(myDetails, myController.rules().rule_being_edited);
    myController.kickBrowser();
}

bool SnowEditDetails::accepted()
{
    if (!editting) {
        if (checkIfDupe()) {
            do_sheet(text("Error: An Entry Already Exists For That Date"));
            return false;
        }
        if (!checkDateIsInDBRange()) {
            do_sheet(text("Error: Date precedes first date of Skyloom data"));
            return false;
        }
    }
    saveValues();
    return true;
}

void SnowEditDetails::cancelled() { myController.rules().ruleFinishedBeingEditedCancelled(); }

// ------------------------------------------------------------------ day types

DayTypeWindowController::DayTypeWindowController(DayTypeList& list, const StatsListsHost& host)
    : StatsListWindow(list, text("Day Types"), false), m_host(host)
{
    kickBrowser();
}

DayTypeList& DayTypeWindowController::rules() const { return static_cast<DayTypeList&>(m_list); }

DayTypeEditDetails* DayTypeWindowController::details()
{
    // Built on first use, since the host may have no channel interface yet when the window is
    // made. The channel menu is filled once, in the sheet's constructor, from what the host
    // returns at that moment.
    if (!m_details)
        m_details = new DayTypeEditDetails(*this, m_host.channels());
    return m_details;
}

QString DayTypeWindowController::rowText(int row) const
{
    return m_list.rule(row).value(QStringLiteral("day_title")).toString();
}

void DayTypeWindowController::newFile()
{
    m_list.rule_being_edited = -1;
    details()->showDetails(DayTypeList::makeRule(0, 0, 0.0, QString()), false);
}

void DayTypeWindowController::editRow(int row) { details()->showDetails(m_list.rule(row), true); }

QString DayTypeWindowController::deleteTitle() const { return text("Delete Daily Type Check"); }

QString DayTypeWindowController::deleteMessage(int row) const
{
    return Strings::format(QStringLiteral("Are you sure you want to delete the day type '%@'?"), rowText(row));
}

DayTypeEditDetails::DayTypeEditDetails(DayTypeWindowController& controller, const ChannelInterface* channels)
    : StatsDetailsSheet(&controller), myController(controller), m_channels(channels)
{
    setWindowTitle(text("Day Type"));
    channelPopUp = new QComboBox(m_body);
    operatorPopUp = new QComboBox(m_body);
    // The index is what gets stored as the operator, 0 for Above and 1 for Below, so the order of
    // the items is part of the file format.
    operatorPopUp->addItems({text("Above"), text("Below")});
    valueTextField = numberField(m_body);
    dayTypeTextField = new QLineEdit(m_body);
    unitsString = new QLabel(m_body);
    auto* form = new QFormLayout(m_body);
    form->addRow(text("Title:"), dayTypeTextField);
    form->addRow(text("Channel:"), channelPopUp);
    auto* rule = new QHBoxLayout;
    rule->addWidget(operatorPopUp);
    rule->addWidget(valueTextField);
    rule->addWidget(unitsString);
    form->addRow(text("Counts when:"), rule);
    setupChannelIDMenu();
    // activated fires only for a choice by the user, so showDetails has to set the units text
    // itself.
    connect(channelPopUp, &QComboBox::activated, this, [this] { handleChannelPopUp(); });
}

void DayTypeEditDetails::setupChannelIDMenu()
{
    channelPopUp->clear();
    rtMenuSelectors.clear();
    // Adds to the menu and to rtMenuSelectors together, because entry i of one is looked up as
    // entry i of the other. A selector is a channel index, or one of the special values 501 and
    // -101.
    auto add = [this](const QString& title, qint64 value) {
        channelPopUp->addItem(title);
        rtMenuSelectors.append(value);
    };
    // Adds the first channel of a type and tells whether there was one. Without a channel
    // interface every call fails, and the menu holds just the heat index and wind run entries.
    auto first = [this, &add](int type) {
        if (!m_channels)
            return false;
        const qint64 channel = m_channels->getFirstChannelOfType(type);
        if (channel < 0)
            return false;
        add(m_channels->getChannelLocalisedName(channel), channel);
        return true;
    };
    for (int type : {1, 2, 3})
        first(type);
    // A heat index channel goes in by its index; when there is none, 501 itself is the selector,
    // which setChannelTypeText knows.
    if (!first(501))
        add(text("Heat Index"), 501);
    for (int type : {4, 5, 17, 12, 14, 13, 23, 24, 9, 10})
        first(type);
    add(text("Wind run/day"), -101);
    // Types 25 and 33 start runs of eight (25 to 32, 33 to 40), the others runs of four (41 to
    // 44). The list order sets the menu order, so 49 to 52 come before 45 to 48.
    for (int from : {25, 33, 41, 49, 45, 53, 62})
        for (int type = from; type < from + (from == 25 || from == 33 ? 8 : 4); ++type)
            first(type);
    for (int type = 503; type <= 507; ++type)
        first(type);
}

void DayTypeEditDetails::setChannelTypeText(qint64 channel)
{
    // A selector in the range of channel indexes gets the units of its channel's type. Outside it,
    // 501 gets the units of type 501 and others, such as -101, an empty label.
    if (!m_channels || channel < 0 || channel >= m_channels->getNumberOfChannels()) {
        unitsString->setText(channel == 501 && m_channels ? m_channels->getUnitsLocalisedString(501) : QString());
        return;
    }
    unitsString->setText(m_channels->getUnitsLocalisedString(m_channels->getChannelType(channel)));
}

void DayTypeEditDetails::handleChannelPopUp()
{
    const int i = channelPopUp->currentIndex();
    if (i >= 0 && i < rtMenuSelectors.size())
        setChannelTypeText(rtMenuSelectors.at(i));
}

void DayTypeEditDetails::showDetails(const QVariantMap& rule, bool)
{
    myDetails = rule;
    const qint64 channel = rule.value(QStringLiteral("channel")).toLongLong();
    const int i = int(rtMenuSelectors.indexOf(channel));
    if (i >= 0) {
        channelPopUp->setCurrentIndex(i);
        setChannelTypeText(channel);
    }
    operatorPopUp->setCurrentIndex(rule.value(QStringLiteral("operator")).toLongLong() == 0 ? 0 : 1);
    // The threshold is shown and stored as it is, without the rain unit conversion.
    valueTextField->setText(QLocale().toString(value(rule, "val")));
    dayTypeTextField->setText(rule.value(QStringLiteral("day_title")).toString());
    warningText->setText(QString());
    show();
}

bool DayTypeEditDetails::accepted()
{
    const int i = channelPopUp->currentIndex();
    if (i >= 0 && i < rtMenuSelectors.size())
        myDetails.insert(QStringLiteral("channel"), rtMenuSelectors.at(i));
    if (const auto v = fieldValue(valueTextField))
        myDetails.insert(QStringLiteral("val"), *v);
    myDetails.insert(QStringLiteral("operator"), qint64(operatorPopUp->currentIndex()));
    myDetails.insert(QStringLiteral("day_title"), dayTypeTextField->text());
    myController.rules().ruleFinishedBeingEdited(myDetails, myController.rules().rule_being_edited);
    myController.kickBrowser();
    // Day types have no checks to fail, and no date, so the sheet closes on every OK.
    return true;
}

void DayTypeEditDetails::cancelled() { myController.rules().ruleFinishedBeingEditedCancelled(); }
