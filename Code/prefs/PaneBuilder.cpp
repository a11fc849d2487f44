/*
 * Builds the rows of a preferences pane: each row helper makes a control, gives it an object name
 * and adds it to the form that group() set up. The names let other code find the controls later,
 * so they must be unique within a pane. Widgets are created without a parent and get their owner
 * when a layout takes them in; what button() and group() return must therefore be placed by the
 * caller. scrolled() comes last and wraps the finished pane.
 */
#include "prefs/PaneBuilder.h"

#include "platform/Strings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace PaneBuilder {

namespace {
QString text(const char* key)
{
    return Strings::get(QString::fromUtf8(key));
}
} // namespace

// Points form at the new box's layout, so a caller can reuse one variable and the rows that follow
// land in the latest group.
QGroupBox* group(const char* title, QFormLayout** form)
{
    auto* box = new QGroupBox(text(title));
    *form = new QFormLayout(box);
    (*form)->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return box;
}

QCheckBox* check(QFormLayout* form, const char* name, const char* label)
{
    auto* box = new QCheckBox(text(label));
    box->setObjectName(QString::fromLatin1(name));
    // The empty label puts the box in the field column, in line with the other controls.
    form->addRow(QString(), box);
    return box;
}

// Items carry no data, so a choice is known only by its row and the order of items matters.
QComboBox* popUp(QFormLayout* form, const char* name, const char* label, const QStringList& items)
{
    auto* menu = new QComboBox;
    menu->setObjectName(QString::fromLatin1(name));
    for (const QString& item : items)
        menu->addItem(Strings::get(item));
    form->addRow(text(label), menu);
    return menu;
}

QComboBox* taggedPopUp(QFormLayout* form, const char* name, const char* label,
                       std::initializer_list<std::pair<const char*, int>> items)
{
    auto* menu = new QComboBox;
    menu->setObjectName(QString::fromLatin1(name));
    // The tag is stored as item data, so a choice is found with findData and not by row: "30
    // seconds" may be row 1 but has tag 30.
    for (const auto& [title, tag] : items)
        menu->addItem(text(title), tag);
    form->addRow(text(label), menu);
    return menu;
}

QDoubleSpinBox* stepper(QFormLayout* form, const char* name, const char* label, double min, double max,
                        double step, int decimals)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setSingleStep(step);
    // Values are rounded to this many places, so it must be fine enough for step: a step of 0.25
    // needs at least 2.
    box->setDecimals(decimals);
    form->addRow(text(label), box);
    return box;
}

QLineEdit* field(QFormLayout* form, const char* name, const char* label, bool number)
{
    auto* f = new QLineEdit;
    f->setObjectName(QString::fromLatin1(name));
    if (number) {
        // The validator limits typing, but an empty field is still possible and readers must cope
        // with it.
        f->setValidator(new QDoubleValidator(f));
        f->setMaximumWidth(100);
    } else {
        f->setMinimumWidth(260);
    }
    form->addRow(text(label), f);
    return f;
}

// The name goes to the read-only text field, not to the row, and the path is meant to come from
// the returned button. The clear button is made only when clearer is given, and is named after the
// chooser plus "Clear".
QPushButton* pathRow(QFormLayout* form, const char* name, const char* label, const char* chooser, int tag,
                     QPushButton** clearer)
{
    auto* f = new QLineEdit;
    f->setObjectName(QString::fromLatin1(name));
    f->setReadOnly(true);
    f->setMinimumWidth(200);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(f, 1);
    QPushButton* choose = button(chooser, "Choose...", tag);
    h->addWidget(choose);
    if (clearer) {
        *clearer = button((QByteArray(chooser) + "Clear").constData(), "Clear", tag);
        h->addWidget(*clearer);
    }
    form->addRow(text(label), row);
    return choose;
}

QPushButton* button(const char* name, const char* title, int tag)
{
    auto* b = new QPushButton(text(title));
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("tag", tag);
    return b;
}

int tagOf(const QObject* sender)
{
    // No sender gives -1, while a sender without a tag gives 0, the same as a real tag 0.
    return sender ? sender->property("tag").toInt() : -1;
}

// The scroll area takes ownership of pane, so callers place the returned widget and not the pane
// itself.
QWidget* scrolled(QWidget* pane)
{
    auto* scroll = new QScrollArea;
    scroll->setWidget(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

} // namespace PaneBuilder
