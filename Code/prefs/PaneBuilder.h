#pragma once
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QObject;
class QWidget;

// Small makers of the panes' controls: each takes the settings key's control
// name as its object name and a label key of the string table.
namespace PaneBuilder {

QGroupBox* group(const char* title, QFormLayout** form);
QCheckBox* check(QFormLayout* form, const char* name, const char* label);
// A pop-up of the items, by position.
QComboBox* popUp(QFormLayout* form, const char* name, const char* label, const QStringList& items);
// A pop-up whose items carry tags.
QComboBox* taggedPopUp(QFormLayout* form, const char* name, const char* label,
                       std::initializer_list<std::pair<const char*, int>> items);
// A field of a number with a stepper.
QDoubleSpinBox* stepper(QFormLayout* form, const char* name, const char* label, double min, double max,
                        double step, int decimals);
// A text field; `number` gives it a number format.
QLineEdit* field(QFormLayout* form, const char* name, const char* label, bool number = false);
// A read-only path field `name` with a "Choose..." button `chooser` that
// carries `tag`; `clearer` (when given) adds a "Clear" button with the tag.
QPushButton* pathRow(QFormLayout* form, const char* name, const char* label, const char* chooser, int tag,
                     QPushButton** clearer = nullptr);
// A button that carries `tag` (its "tag" property).
QPushButton* button(const char* name, const char* title, int tag);
int tagOf(const QObject* sender);
// The pane in a frameless scroll area, for tabs taller than the window.
QWidget* scrolled(QWidget* pane);

} // namespace PaneBuilder
