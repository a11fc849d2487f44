/*
 * Moves settings between the stored defaults and the widgets of one window, as a table of rows
 * directs. Towards the screen, the fill methods go through show(), which reads the store and sets
 * the widgets while m_filling is true and their signals are blocked. Towards the store, a signal
 * connected by listen() reaches onEdit() and then writeGroup(), which lets read() collect the
 * values, notes the old ones, saves and notifies. showValue() and controlValue() are the two
 * directions for a single widget, so a form changed in one needs the same change in the other. A
 * group never passed to addGroup() is still written, but nobody is told.
 */
#include "prefs/PrefsBinder.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/Settings.h"
#include "platform/Strings.h"
#include "prefs/ColourWell.h"
#include "weather/PackedCoordinate.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

namespace {

bool isNumberField(const QLineEdit* field)
{
    // The validator alone decides: a field without one counts as text, because qobject_cast gives
    // null for a null pointer.
    return qobject_cast<const QIntValidator*>(field->validator())
        || qobject_cast<const QDoubleValidator*>(field->validator());
}

// A number field's value; 0 when it holds no number.
double fieldNumber(const QLineEdit* field)
{
    // The user's locale is tried first, so "12,5" is 12.5 where the comma is the decimal point.
    // Text the locale refuses goes to Defaults::toReal().
    bool ok = false;
    const double v = QLocale().toDouble(field->text().trimmed(), &ok);
    return ok ? v : Defaults::toReal(field->text());
}

QString numberText(double v)
{
    // The shortest digits that read back as the same double: 0.1 is shown as 0.1 and not with a
    // tail of binary rounding.
    return QLocale().toString(v, 'g', QLocale::FloatingPointShortest);
}

bool fahrenheit()
{
    return Settings::temperatureUnitsMenu.get() == 1;
}

bool inches()
{
    // Every index but 0 counts as inches, while fahrenheit() accepts index 1 alone. Both read the
    // setting at each call, so a conversion follows the units stored at that moment.
    return Settings::precipitationUnitsMenu.get() != 0;
}

// A converted number rounded as its unit is read (tenths of a degree or of a
// millimetre, hundredths of an inch), without trailing zeros.
QString convertedText(PrefsForm form, double v)
{
    // 12.7 mm shown in inches is 0.5, formatted as "0.50" and trimmed below to "0.5"; 20 degrees
    // goes from "20.0" to "20".
    const int places = form == PrefsForm::UserRain && inches() ? 2 : 1;
    const QLocale locale;
    QString text = locale.toString(v, 'f', places);
    const QString point = locale.decimalPoint();
    // Zeros are cut only behind a decimal point, so the zeros of a whole number such as 100
    // survive.
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // A small negative such as -0.04 is formatted as "-0.0" and trimmed to "-0"; it is shown as
    // plain zero.
    if (text == locale.negativeSign() + locale.zeroDigit())
        text = locale.zeroDigit();
    return text;
}

// From the stored metric value to the user's units, and back.
double toUser(PrefsForm form, double metric)
{
    // A form that is not a temperature is taken as rain here and in fromUser(), so callers test
    // converted() first. 20 degrees Celsius becomes 20 * 9 / 5 + 32 = 68 Fahrenheit, and
    // fromUser() turns 68 back into 20.
    if (form == PrefsForm::UserTemperature)
        return fahrenheit() ? metric * 9.0 / 5.0 + 32.0 : metric;
    return inches() ? metric / 25.4 : metric;
}

double fromUser(PrefsForm form, double user)
{
    if (form == PrefsForm::UserTemperature)
        return fahrenheit() ? (user - 32.0) * 5.0 / 9.0 : user;
    return inches() ? user * 25.4 : user;
}

bool converted(PrefsForm form)
{
    return form == PrefsForm::UserTemperature || form == PrefsForm::UserRain;
}

// The text a converted setting is shown as.
QString shownConverted(PrefsForm form, const QString& key)
{
    return convertedText(form, toUser(form, Defaults::sharedInstance().doubleForKey(key)));
}

// The control's own value in the form asked for; invalid when it has none.
QVariant controlValue(const QWidget* w, PrefsForm form)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return qint64(b->isChecked() ? 1 : 0);
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        // With nothing selected the value is invalid, and read() then leaves the key out. A stored
        // value that no item stands for therefore survives an edit elsewhere in its group.
        if (c->currentIndex() < 0)
            return {};
        if (form == PrefsForm::Tag)
            return c->currentData().toLongLong();
        return qint64(c->currentIndex());
    }
    double number = 0;
    bool isNumber = true;
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        number = s->value();
    else if (auto* d = qobject_cast<const QDoubleSpinBox*>(w))
        number = d->value();
    else if (auto* sl = qobject_cast<const QAbstractSlider*>(w))
        number = sl->value();
    else
        isNumber = false;

    QString text;
    if (auto* f = qobject_cast<const QLineEdit*>(w)) {
        text = f->text();
        // The row's form can make a field numeric even without a validator. Other fields keep only
        // their text, which the Integer form below still turns into a number.
        if (isNumberField(f) || form == PrefsForm::Float || converted(form)) {
            number = fieldNumber(f);
            isNumber = true;
        }
    } else if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) {
        text = e->toPlainText();
    }

    switch (form) {
    case PrefsForm::Integer:
        return isNumber ? Defaults::toInteger(number) : Defaults::toInteger(text);
    case PrefsForm::Float:
        // The trip through float rounds to single precision, so the stored number is one a float
        // holds exactly; 0.1 is stored as about 0.100000001.
        return double(float(number));
    case PrefsForm::UserTemperature:
    case PrefsForm::UserRain:
        return fromUser(form, number);
    case PrefsForm::Secret:
    case PrefsForm::Text:
        return text;
    case PrefsForm::Value:
        if (!isNumber)
            return text;
        // Fields and double spin boxes keep their fraction; integer spin boxes and sliders are
        // stored as whole numbers.
        if (qobject_cast<const QDoubleSpinBox*>(w) || qobject_cast<const QLineEdit*>(w))
            return number;
        return qint64(number);
    default:
        return {};
    }
}

void showValue(QWidget* w, PrefsForm form, const QString& key)
{
    const Defaults& d = Defaults::sharedInstance();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setChecked(d.boolForKey(key));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A stored value no item carries selects nothing: the control never
        // shows an item that is not the setting (choosing one stores it).
        const qint64 v = d.integerForKey(key);
        const int index = form == PrefsForm::Tag ? c->findData(v) : (v >= 0 && v < c->count() ? int(v) : -1);
        c->setCurrentIndex(index);
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        // The clamp runs in 64 bits before the cast, so a huge stored number ends at the box's
        // limit instead of wrapping in an int.
        s->setValue(int(std::clamp<qint64>(d.integerForKey(key), s->minimum(), s->maximum())));
    } else if (auto* ds = qobject_cast<QDoubleSpinBox*>(w)) {
        ds->setValue(d.doubleForKey(key));
    } else if (auto* sl = qobject_cast<QAbstractSlider*>(w)) {
        sl->setValue(int(std::clamp<qint64>(d.integerForKey(key), sl->minimum(), sl->maximum())));
    } else if (auto* f = qobject_cast<QLineEdit*>(w)) {
        if (form == PrefsForm::Integer)
            f->setText(QString::number(d.integerForKey(key)));
        else if (converted(form))
            f->setText(shownConverted(form, key));
        else if (form == PrefsForm::Float || isNumberField(f))
            f->setText(numberText(d.doubleForKey(key)));
        else
            f->setText(d.stringForKey(key));
        // The editingFinished handler in listen() asks for this flag, so a text set from the store
        // must not look like the user's typing.
        f->setModified(false);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        e->setPlainText(d.stringForKey(key));
    }
}

} // namespace

PrefsBinder::PrefsBinder(QWidget* window, std::vector<PrefsRow> rows, QObject* parent)
    : QObject(parent), m_window(window), m_rows(std::move(rows))
{
}

void PrefsBinder::addGroup(const QString& group, Notifier notifier, const QStringList& alsoWrites)
{
    // Adding a group again replaces its earlier notifier and list.
    m_groups.insert(group, Group{std::move(notifier), alsoWrites});
}

QWidget* PrefsBinder::control(const QString& name) const
{
    // m_window becomes null when the window is destroyed. A null name must not reach findChild(),
    // which would then match whichever child widget comes first.
    if (!m_window || name.isEmpty())
        return nullptr;
    // findChild() searches only below the window, so the window's own name is compared here.
    if (m_window->objectName() == name)
        return m_window;
    return m_window->findChild<QWidget*>(name);
}

void PrefsBinder::listen()
{
    // A second round of connections would make each edit write and notify twice.
    if (m_listening)
        return;
    m_listening = true;
    // Controls already dealt with. The first pass must finish before the second, since the flag
    // may sit on just one of the rows sharing a control: locationText is left out for the
    // Location1 row too, because Location1search carries the flag. Otherwise a shared control
    // reports to the group of its first row.
    QSet<QWidget*> connected;
    // A control any of whose rows the window writes itself is not listened to.
    for (const PrefsRow& row : m_rows)
        if (row.flags & PrefsRow::WrittenByWindow)
            for (const QString& name : row.controls())
                if (QWidget* w = control(name))
                    connected.insert(w);
    for (const PrefsRow& row : m_rows) {
        const QString group = QString::fromLatin1(row.group);
        if (row.form == PrefsForm::Path)
            continue;  // written by choosePath() alone
        for (const QString& name : row.controls()) {
            QWidget* w = control(name);
            if (!w || connected.contains(w))
                continue;
            connected.insert(w);
            auto edited = [this, group, name] { onEdit(group, name); };
            if (auto* well = qobject_cast<ColourWell*>(w)) {
                connect(well, &ColourWell::colourChosen, this, edited);
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                // clicked comes from the user and not from setChecked(); activated below likewise
                // ignores setCurrentIndex().
                connect(b, &QAbstractButton::clicked, this, edited);
            } else if (auto* c = qobject_cast<QComboBox*>(w)) {
                connect(c, &QComboBox::activated, this, edited);
            } else if (auto* f = qobject_cast<QLineEdit*>(w)) {
                // Leaving a field the user did not change writes nothing.
                connect(f, &QLineEdit::editingFinished, this, [f, edited] {
                    if (!f->isModified())
                        return;
                    // Cleared before the write, so pressing Return and then leaving the field,
                    // which both finish the editing, store the text once.
                    f->setModified(false);
                    edited();
                });
            } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
                // A typed number counts once it is finished; a step at once.
                s->setKeyboardTracking(false);
                connect(s, &QSpinBox::valueChanged, this, edited);
            } else if (auto* ds = qobject_cast<QDoubleSpinBox*>(w)) {
                ds->setKeyboardTracking(false);
                connect(ds, &QDoubleSpinBox::valueChanged, this, edited);
            } else if (auto* sl = qobject_cast<QAbstractSlider*>(w)) {
                connect(sl, &QAbstractSlider::sliderReleased, this, edited);
                // Keys and clicks beside the knob move it without a drag.
                connect(sl, &QAbstractSlider::valueChanged, this, [sl, edited] {
                    // During a drag the value changes many times; those are skipped and the
                    // release writes the final one.
                    if (!sl->isSliderDown())
                        edited();
                });
            }
        }
    }
}

void PrefsBinder::fill()
{
    for (const PrefsRow& row : m_rows)
        show(row);
}

void PrefsBinder::fillGroup(const QString& group)
{
    for (const PrefsRow& row : m_rows)
        if (group == QLatin1String(row.group))
            show(row);
}

void PrefsBinder::fillRow(const QString& key)
{
    // A colour row is found by its base key, such as "dockText", and not by the three keys it
    // stores.
    for (const PrefsRow& row : m_rows)
        if (key == QLatin1String(row.key))
            show(row);
}

void PrefsBinder::show(const PrefsRow& row)
{
    if (row.flags & PrefsRow::NotShown)
        return;
    // Goes back to its former value on every way out, including the early returns below.
    QScopedValueRollback<bool> filling(m_filling, true);
    const QStringList names = row.controls();
    QList<QWidget*> widgets;
    for (const QString& name : names)
        widgets << control(name);
    // One absent control leaves the whole row alone, so a coordinate is never shown in part. Rows
    // without controls end here too.
    if (widgets.isEmpty() || widgets.contains(nullptr))
        return;
    // The blockers live until the function returns. valueChanged of the spin boxes and sliders
    // also fires on setValue(), and would otherwise reach other listeners as well as this binder.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* w : widgets)
        blockers.push_back(std::make_unique<QSignalBlocker>(w));

    const Defaults& d = Defaults::sharedInstance();
    const QString key = QString::fromLatin1(row.key);
    switch (row.form) {
    case PrefsForm::Colour:
        if (auto* well = qobject_cast<ColourWell*>(widgets.first())) {
            const QStringList k = row.keys();
            well->setColour(QColor::fromRgbF(d.floatForKey(k[0]), d.floatForKey(k[1]), d.floatForKey(k[2]), 1.0f));
        }
        break;
    case PrefsForm::Coordinate: {
        if (widgets.size() != 4)
            break;
        const PackedCoordinate c = PackedCoordinate::fromReal(d.doubleForKey(key));
        // The order matches the control names of the coordinate rows: degrees, minutes,
        // hundredths, then the hemisphere pop-up, whose index 1 means south or west. read()
        // depends on the same order.
        const qint64 parts[3] = {c.degrees(), c.minutes(), c.hundredths()};
        for (int i = 0; i < 3; ++i) {
            if (auto* s = qobject_cast<QSpinBox*>(widgets[i]))
                s->setValue(int(std::clamp<qint64>(parts[i], s->minimum(), s->maximum())));
        }
        if (auto* hemisphere = qobject_cast<QComboBox*>(widgets[3]))
            hemisphere->setCurrentIndex(c.isSouthOrWest() ? 1 : 0);
        break;
    }
    case PrefsForm::Literal:
        break;
    case PrefsForm::Secret:
        // The window never reads a secret back: the field starts empty, and
        // what the user types replaces the keychain's item.
        if (auto* f = qobject_cast<QLineEdit*>(widgets.first())) {
            f->clear();
            f->setPlaceholderText(Strings::get(QStringLiteral("Kept in the keyring")));
            f->setModified(false);
        }
        break;
    default:
        showValue(widgets.first(), row.form, key);
        break;
    }
}

void PrefsBinder::read(const PrefsRow& row, QVariantMap* out, bool edited) const
{
    const QString key = QString::fromLatin1(row.key);
    if (row.form == PrefsForm::Literal) {
        out->insert(key, QString::fromUtf8(row.literal ? row.literal : ""));
        return;
    }
    // A group's save never carries these two: choosePath() stores paths, and storeSecret() handles
    // passwords.
    if (row.form == PrefsForm::Path || row.form == PrefsForm::Secret)
        return;
    QList<QWidget*> widgets;
    for (const QString& name : row.controls()) {
        QWidget* w = control(name);
        // Returns before anything is inserted, so a row with an absent control adds no key and its
        // stored value stays.
        if (!w)
            return;
        widgets << w;
    }
    if (widgets.isEmpty())
        return;
    switch (row.form) {
    case PrefsForm::Colour:
        if (auto* well = qobject_cast<ColourWell*>(widgets.first())) {
            const QStringList k = row.keys();
            const QColor c = well->colour().toRgb();
            out->insert(k[0], double(float(c.redF())));
            out->insert(k[1], double(float(c.greenF())));
            out->insert(k[2], double(float(c.blueF())));
        }
        return;
    case PrefsForm::Coordinate: {
        if (widgets.size() != 4)
            return;
        qint64 parts[3] = {};
        for (int i = 0; i < 3; ++i)
            parts[i] = Defaults::toInteger(controlValue(widgets[i], PrefsForm::Integer));
        auto* hemisphere = qobject_cast<QComboBox*>(widgets[3]);
        const bool negative = hemisphere && hemisphere->currentIndex() == 1;
        out->insert(key, PackedCoordinate::fromParts(parts[0], parts[1], parts[2], negative).value());
        return;
    }
    default: {
        // A converted field the user did not edit keeps the stored value:
        // its rounding for display is never written back.
        if (auto* f = qobject_cast<QLineEdit*>(widgets.first());
            f && !edited && converted(row.form) && f->text() == shownConverted(row.form, key)) {
            // With 18.333 stored and "18.3" on screen, the texts match and 18.333 is kept; reading
            // the field would have stored 18.3.
            out->insert(key, Defaults::sharedInstance().doubleForKey(key));
            return;
        }
        const QVariant v = controlValue(widgets.first(), row.form);
        if (v.isValid())
            out->insert(key, v);
        return;
    }
    }
}

void PrefsBinder::onEdit(const QString& group, const QString& sender)
{
    // writeGroup() has no such guard, so the window may call it directly.
    if (m_filling)
        return;
    writeGroup(group, sender);
}

void PrefsBinder::writeGroup(const QString& group, const QString& sender)
{
    QStringList groups{group};
    // Only one level is followed: the groups named here do not bring in their own alsoWrites.
    groups += m_groups.value(group).alsoWrites;

    PrefsEdit edit;
    edit.group = group;
    edit.sender = sender;
    for (const PrefsRow& row : m_rows) {
        if (!groups.contains(QLatin1String(row.group)))
            continue;
        // With an empty sender these rows are skipped, as no control name matches it.
        if ((row.flags & PrefsRow::OnlyFromSender) && !row.controls().contains(sender))
            continue;
        if (row.form != PrefsForm::Secret)
            read(row, &edit.written, row.controls().contains(sender));
        else if (row.controls().contains(sender))
            storeSecret(row);  // only its own field's edit touches the keychain
    }
    // The old values must be taken before setObjects(), or the notifier would find the new ones in
    // `previous`.
    Defaults& d = Defaults::sharedInstance();
    for (auto it = edit.written.constBegin(); it != edit.written.constEnd(); ++it)
        edit.previous.insert(it.key(), d.objectForKey(it.key()));
    if (!edit.written.isEmpty())
        d.setObjects(edit.written);

    // Called even when nothing was written, for instance after a password edit that read no other
    // key. The local copy stays valid if the notifier registers the group anew.
    const Notifier notifier = m_groups.value(group).notifier;
    if (notifier)
        notifier(edit);
}

void PrefsBinder::storeSecret(const PrefsRow& row)
{
    auto* f = qobject_cast<QLineEdit*>(control(QString::fromLatin1(row.control)));
    if (!f)
        return;
    // For a Secret row the literal names the keychain account. An emptied field removes the item
    // instead of storing an empty password.
    const QString account = QString::fromLatin1(row.literal);
    Keychain& keychain = Keychain::sharedInstance();
    const Keychain::Status s = f->text().isEmpty() ? keychain.removePassword(account)
                                                   : keychain.writePassword(account, f->text());
    // Once the keychain holds the password (or knows there is none), no copy
    // of it is left in the settings file.
    if (s == Keychain::Status::Success || s == Keychain::Status::ItemNotFound) {
        Defaults& d = Defaults::sharedInstance();
        const QString key = QString::fromLatin1(row.key);
        if (d.userValues().contains(key))
            d.removeObjectForKey(key);
    }
}

void PrefsBinder::choosePath(const QString& key, const QString& path)
{
    for (const PrefsRow& row : m_rows) {
        if (row.form != PrefsForm::Path || key != QLatin1String(row.key))
            continue;
        // Stored before show(), which takes its text from the store. Only this key is written, and
        // the group's notifier is not called.
        Defaults::sharedInstance().setObject(path, key);
        show(row);
    }
}
