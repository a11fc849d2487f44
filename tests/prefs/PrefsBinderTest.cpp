// The binder and its table: every row reaches a control of the window and a
// registered setting, each form writes what its readers expect, and an edit
// writes its whole group with one save.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "prefs/ColourWell.h"
#include "prefs/MyPrefsController.h"
#include "prefs/PrefsBinder.h"
#include "prefs/PrefsRow.h"
#include "support/FreshSettingsTest.h"

namespace {

// Keys the window writes that have no factory value: they read as off or
// absent until first written.
const QStringList kUnregistered = {"lockTempDew", "webCamEnabled", "OPSpeechCB", "CWOPLogOperationCheckBox",
                                   "mySavedCamID"};

// Adds nothing to its base; it groups the tests below, most of which build a window of their own
// after preparing Defaults, because the controls take their values when the window is built.
class PrefsTable : public FreshSettingsTest
{
};

TEST_F(PrefsTable, EveryRowReachesAControlOfTheWindowAndARegisteredKey)
{
    const QVariantMap factory = SettingsRegistry::buildFactoryTable();
    PrefsHost none;
    MyPrefsController window{none};
    // Walks the whole table, so a row added later is checked without a change here.
    for (const PrefsRow& row : prefsTable()) {
        SCOPED_TRACE(row.key);
        // A literal row takes its value from the table and names no control; a row of another form
        // must name at least one.
        if (row.form == PrefsForm::Literal)
            EXPECT_EQ(row.control, nullptr);
        else
            EXPECT_FALSE(row.controls().isEmpty());
        for (const QString& name : row.controls())
            EXPECT_NE(window.binder().control(name), nullptr) << name.toStdString();
        // A row may stand for several keys, as a colour does with one for each component. A key
        // without a factory value has to be listed in kUnregistered.
        for (const QString& key : row.keys())
            EXPECT_TRUE(factory.contains(key) || kUnregistered.contains(key)) << key.toStdString();
    }
}

TEST_F(PrefsTable, FillingTheWindowWritesNothing)
{
    Defaults& d = Defaults::sharedInstance();
    d.registerDefaults(SettingsRegistry::buildFactoryTable());
    d.setObject(309025, "locLatitude");
    const quint64 saves = d.saveCount();
    PrefsHost none;
    MyPrefsController window{none};
    window.set_location_in_prefs_dialog();
    window.setupLatLong();
    // Filling sets the controls from code, which can emit their change signals; none of these may
    // be taken for an edit and saved.
    EXPECT_EQ(d.saveCount(), saves);
    // Registered factory values do not count as the user's, so the one entry is the latitude set
    // above.
    EXPECT_EQ(d.userValues().size(), 1);
}

TEST_F(PrefsTable, ACheckBoxWritesANumberAndAnEditWritesItsWholeGroupInOneSave)
{
    Defaults& d = Defaults::sharedInstance();
    d.registerDefaults(SettingsRegistry::buildFactoryTable());
    PrefsHost none;
    MyPrefsController window{none};
    auto* box = window.findChild<QCheckBox*>("AdaptiveSampleTimeCB");
    auto* period = window.findChild<QComboBox*>("SampleTime");
    ASSERT_TRUE(box && period);
    // The factory "YES" shows ticked, as a stored 1 does.
    EXPECT_TRUE(box->isChecked());

    const quint64 saves = d.saveCount();
    // The factory "YES" shows ticked, so this click unticks the box and the number written is 0.
    box->click();
    EXPECT_EQ(d.saveCount(), saves + 1);
    const QVariant written = d.userValues().value("AdaptiveSampleTimeCB");
    EXPECT_EQ(written.typeId(), QMetaType::LongLong);
    EXPECT_EQ(written.toLongLong(), 0);

    // A tag pop-up writes its item's tag; the box of the group is written with it.
    box->setChecked(true);
    const int index = period->findData(300);
    ASSERT_GE(index, 0);
    period->setCurrentIndex(index);
    Q_EMIT period->activated(index);
    // Two saves in all, one for the click and one for activated. Ticking the box and moving the
    // pop-up from code saved nothing, yet the tick is written as 1 along with the pop-up's tag.
    EXPECT_EQ(d.saveCount(), saves + 2);
    EXPECT_EQ(d.userValues().value("SampleTime").toLongLong(), 300);
    EXPECT_EQ(d.userValues().value("AdaptiveSampleTimeCB").toLongLong(), 1);
}

TEST_F(PrefsTable, AStoredYesAndAStoredOneShowTheSameState)
{
    Defaults& d = Defaults::sharedInstance();
    // Text and numbers are both tried, since a setting may hold either form. A new window is built
    // for each, so the state comes from the stored value and not from the previous pass.
    for (const QVariant& stored : {QVariant(QStringLiteral("YES")), QVariant(qint64(1)), QVariant(QStringLiteral("1"))}) {
        d.setObject(stored, "AdaptiveSampleTimeCB");
        PrefsHost none;
        MyPrefsController window{none};
        EXPECT_TRUE(window.findChild<QCheckBox*>("AdaptiveSampleTimeCB")->isChecked()) << stored.toString().toStdString();
    }
    for (const QVariant& stored : {QVariant(QStringLiteral("NO")), QVariant(qint64(0)), QVariant(QStringLiteral("0"))}) {
        d.setObject(stored, "AdaptiveSampleTimeCB");
        PrefsHost none;
        MyPrefsController window{none};
        EXPECT_FALSE(window.findChild<QCheckBox*>("AdaptiveSampleTimeCB")->isChecked()) << stored.toString().toStdString();
    }
}

TEST_F(PrefsTable, AKeyWrittenOnlyByItsOwnControlKeepsAValueNoItemCarries)
{
    Defaults& d = Defaults::sharedInstance();
    d.setObject(QStringLiteral("90"), "SampleTime");  // no item is tagged 90
    PrefsHost none;
    MyPrefsController window{none};
    window.findChild<QCheckBox*>("AdaptiveSampleTimeCB")->click();
    // The edit came from the check box, so the pop-up's own key must be left alone: still 90, not
    // the tag of some other item and not blank.
    EXPECT_EQ(d.objectForKey("SampleTime").toString(), "90");
}

// A pop-up whose stored value no item carries shows no item rather than one
// that is not the setting.
TEST_F(PrefsTable, APopUpShowsNoItemForAValueNoItemCarries)
{
    Defaults& d = Defaults::sharedInstance();
    d.registerDefaults(SettingsRegistry::buildFactoryTable());
    struct Case
    {
        const char* key;
        const char* stored;
        const char* shown;
    };
    // The third column is the text shown, empty for no item. What counts is the tags of that menu:
    // 600 is carried by the item "10 minutes", while 60 has no item at all.
    const Case cases[] = {
        {"customWebUploadRateMenu", "60", ""},
        {"customWebUploadRateMenu", "600", "10 minutes"},
        {"SampleTime", "90", ""},
        {"FTPUploadRateMenu", "9", ""},
        {"FTPUploadRateMenu", "1", "1 hour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored);
        d.setObject(QString::fromLatin1(c.stored), QString::fromLatin1(c.key));
        PrefsHost none;
        MyPrefsController window{none};
        EXPECT_EQ(window.findChild<QComboBox*>(QString::fromLatin1(c.key))->currentText(), QString::fromLatin1(c.shown));
    }
}

// A window of one control per form, to see what each form writes.
TEST_F(PrefsTable, EachFormWritesItsValueAsItsReadersExpect)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The binder finds controls by object name, so the name is set here; the layout makes the
    // window their owner. The result is a plain QWidget, hence the casts where it is used.
    auto add = [&](QWidget* w, const char* name) {
        w->setObjectName(name);
        layout->addWidget(w);
        return w;
    };
    auto* index = static_cast<QComboBox*>(add(new QComboBox, "index"));
    index->addItems({"a", "b", "c"});
    index->setCurrentIndex(2);
    auto* number = static_cast<QLineEdit*>(add(new QLineEdit("12.5"), "number"));
    number->setValidator(new QDoubleValidator(number));
    add(new QLineEdit("  plain text "), "text");
    add(new QLineEdit("42 apples"), "integer");
    auto* slider = static_cast<QSlider*>(add(new QSlider, "slider"));
    slider->setRange(0, 100);
    slider->setValue(30);
    auto* spin = static_cast<QSpinBox*>(add(new QSpinBox, "spin"));
    spin->setValue(7);
    auto* well = static_cast<ColourWell*>(add(new ColourWell, "well"));
    well->setColour(QColor::fromRgbF(0.6f, 0.0f, 1.0f));
    add(new QLineEdit("/tmp/chosen"), "path");

    // A row gives key, control, form and group, and for a literal also its value. All of them
    // share the group "g", so one edit of the spin box writes the other rows too.
    PrefsBinder binder(&window, {
        {"kIndex", "index", PrefsForm::Index, "g"},
        {"kNumber", "number", PrefsForm::Value, "g"},
        {"kText", "text", PrefsForm::Text, "g"},
        {"kInteger", "integer", PrefsForm::Integer, "g"},
        {"kSlider", "slider", PrefsForm::Float, "g"},
        {"kSpin", "spin", PrefsForm::Value, "g"},
        {"kColour", "well", PrefsForm::Colour, "g"},
        {"kLiteral", nullptr, PrefsForm::Literal, "g", "1"},
        {"kPath", "path", PrefsForm::Path, "g"},
    });
    PrefsEdit seen;
    binder.addGroup("g", [&](const PrefsEdit& e) { seen = e; });
    // Listening starts after the controls have received their first values, so setting those is
    // not taken for an edit.
    binder.listen();
    Defaults& d = Defaults::sharedInstance();
    // Stored behind the control's back: the spin box holds 7 while the setting says 5. The edit
    // must report 5 as the previous value, so it has to come from Defaults and not from the
    // control.
    d.setObject(5, "kSpin");
    spin->setValue(8);  // a step of the stepper

    EXPECT_EQ(seen.sender, "spin");
    EXPECT_EQ(seen.previous.value("kSpin").toInt(), 5);
    const QVariantMap v = d.userValues();
    EXPECT_EQ(v.value("kIndex").toLongLong(), 2);
    EXPECT_EQ(v.value("kNumber").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(v.value("kNumber").toDouble(), 12.5);
    // The spaces around the text are kept as typed.
    EXPECT_EQ(v.value("kText").toString(), "  plain text ");
    // The integer form reads the leading digits of "42 apples" and drops the rest.
    EXPECT_EQ(v.value("kInteger").toLongLong(), 42);
    EXPECT_DOUBLE_EQ(v.value("kSlider").toDouble(), 30.0);
    EXPECT_EQ(v.value("kSpin").toLongLong(), 8);
    // The component passes through a float, and 0.6f widened to double is not 0.6; compared with
    // plain 0.6 this would fail.
    EXPECT_DOUBLE_EQ(v.value("kColourRed").toDouble(), double(0.6f));
    EXPECT_DOUBLE_EQ(v.value("kColourBlue").toDouble(), 1.0);
    EXPECT_EQ(v.value("kLiteral").toString(), "1");
    // A path is written only when it is chosen.
    EXPECT_FALSE(v.contains("kPath"));
    // Choosing a path stores it and also shows it in the field, replacing the text that the
    // group's save had left unwritten.
    binder.choosePath("kPath", "/srv/picked");
    EXPECT_EQ(d.stringForKey("kPath"), "/srv/picked");
    EXPECT_EQ(window.findChild<QLineEdit*>("path")->text(), "/srv/picked");

    // Filled back, each control shows what was written.
    index->setCurrentIndex(0);
    // The controls are moved away from the stored values first, so that only fill can bring them
    // back.
    well->setColour(Qt::black);
    binder.fill();
    EXPECT_EQ(index->currentIndex(), 2);
    // Compared with a tolerance, as the colour is rounded to what QColor can hold.
    EXPECT_NEAR(well->colour().redF(), 0.6, 1e-3);
}

} // namespace
