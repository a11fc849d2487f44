// The location tab: the position packed into the settings and shown back,
// the map address, storing the name, and erasing the station data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "app/SettingsRegistry.h"
#include "platform/Defaults.h"
#include "prefs/MyPrefsController.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"

#include <QScrollArea>
#include <QSlider>

#include <functional>

namespace {

// Drives the location tab through its widgets and checks the values in Defaults, the calls made on
// the host and the message boxes opened. The window reports to a RecordingHost, which notes its
// calls in the fixture's Calls record for the tests to compare. A latitude or longitude is stored
// as one signed number, degrees times 6000 plus minutes times 100 plus hundredths, negative for
// south or west. LocationPaneShown adds a visible, active window for the tests that depend on
// focus. The two screenshot tests at the end build their own windows and save pictures of the
// tabs.
struct Calls
{
    // Names in the order of the calls, repeats included, so a test can compare the exact sequence.
    QStringList made;
    // The last address asked for; it is kept apart from the list, so opening a map adds no entry
    // to made.
    QUrl opened;
};

// Notes the calls the location tab makes.
struct RecordingHost : PrefsHost
{
    explicit RecordingHost(Calls& calls) : calls(calls) {}
    void forceKeyRedraw() override { calls.made << "forceKeyRedraw"; }
    void stopLookupProgressTimer() override { calls.made << "stopLookupProgressTimer"; }
    void updateStats() override { calls.made << "updateStats"; }
    void forgetStationData() override { calls.made << "forgetStationData"; }
    void update_weather() override { calls.made << "update_weather"; }
    void force_redraw(bool stats, bool gauges) override
    {
        // The flags are noted as digits: stats on and gauges off gives "force_redraw 1 0".
        calls.made << QStringLiteral("force_redraw %1 %2").arg(stats).arg(gauges);
    }
    void openUrl(const QUrl& url) override { calls.opened = url; }
    // A reference, so the Calls object has to outlive this host.
    Calls& calls;
};

// Gives a test a window wired to the recording host, with helpers that reach its widgets by object
// name and so depend on the names the window sets.
class LocationPane : public FreshSettingsTest
{
protected:
    template <typename T>
    T* child(const char* name) { return m_window->findChild<T*>(QString::fromLatin1(name)); }

    // Sets the latitude fields as the user would; each change is one edit.
    void enter(const char* prefix, const char* hemisphere, int degrees, int minutes, int hundredths, int side)
    {
        // The prefix picks the three spin boxes: "lat" leads to latDegrees, latMinutes and
        // latMinutesH, "long" to their longitude counterparts.
        const QByteArray p(prefix);
        child<QSpinBox>(p + "Degrees")->setValue(degrees);
        child<QSpinBox>(p + "Minutes")->setValue(minutes);
        child<QSpinBox>(p + "MinutesH")->setValue(hundredths);
        auto* box = child<QComboBox>(hemisphere);
        box->setCurrentIndex(side);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is
        // sent by hand. It goes out even when the index was already the wanted one.
        Q_EMIT box->activated(side);
    }
    // Same order as the expected lists: degrees, minutes, hundredths, then the hemisphere's index.
    QList<int> shownLatitude()
    {
        return {child<QSpinBox>("latDegrees")->value(), child<QSpinBox>("latMinutes")->value(),
                child<QSpinBox>("latMinutesH")->value(), child<QComboBox>("latNorthSouth")->currentIndex()};
    }
    // Runs pending events, then returns the first message box below the window, or null when there
    // is none.
    QMessageBox* alert()
    {
        QApplication::processEvents();
        return m_window->findChild<QMessageBox*>();
    }

    // The order of these three members matters: the host refers to the calls and the window is
    // given the host, so they are built in this order and destroyed in reverse.
    Calls m_calls;
    RecordingHost m_host{m_calls};
    // Built together with the fixture object, before SetUp and the test body. A position that a
    // test puts into Defaults later therefore needs setupLatLong to reach the fields.
    std::unique_ptr<MyPrefsController> m_window = std::make_unique<MyPrefsController>(m_host);
};

TEST_F(LocationPane, StoredPositionsAreShownAsDegreesMinutesAndHundredths)
{
    struct Case
    {
        QVariant stored;
        QList<int> shown;  // degrees, minutes, hundredths, hemisphere (0 north, 1 south)
    };
    // 309025 is 51 * 6000 + 30 * 100 + 25, and 67500 is 11 * 6000 + 15 * 100. The sign selects the
    // hemisphere alone, text is read as a number, and a fraction is dropped, not rounded:
    // 309025.75 still shows 25 hundredths.
    const Case cases[] = {
        {309025, {51, 30, 25, 0}},
        {-309025, {51, 30, 25, 1}},
        {QStringLiteral("-309025"), {51, 30, 25, 1}},
        {67500, {11, 15, 0, 0}},
        {309025.75, {51, 30, 25, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        Defaults::sharedInstance().setObject(c.stored, "locLatitude");
        m_window->setupLatLong();
        EXPECT_EQ(shownLatitude(), c.shown);
    }
}

TEST_F(LocationPane, EnteredPositionsArePackedAndShownBack)
{
    Defaults& d = Defaults::sharedInstance();
    enter("lat", "latNorthSouth", 51, 30, 25, 1);
    // The sign belongs to the whole packed number, so west survives zero degrees: 0 * 6000 + 7 *
    // 100 + 30, negated, is -730.
    enter("long", "longEastWest", 0, 7, 30, 1);
    EXPECT_EQ(d.objectForKey("locLatitude").toLongLong(), -309025);
    EXPECT_EQ(d.objectForKey("locLongitude").toLongLong(), -730);

    // 0 degrees south is 0, and 0 shows north.
    enter("lat", "latNorthSouth", 0, 0, 0, 1);
    EXPECT_EQ(d.objectForKey("locLatitude").toLongLong(), 0);
    // Until this call the box still stands on south, as entered; refilling from the stored 0 moves
    // it to north.
    m_window->setupLatLong();
    EXPECT_EQ(shownLatitude(), (QList<int>{0, 0, 0, 0}));

    // The position is marked entered with the text "1", which reads as 1 and as on.
    EXPECT_EQ(d.objectForKey("locationSet").typeId(), QMetaType::QString);
    EXPECT_EQ(d.objectForKey("locationSet").toString(), "1");
    EXPECT_EQ(d.integerForKey("locationSet"), 1);
    EXPECT_TRUE(d.boolForKey("locationSet"));
}

TEST_F(LocationPane, TheElevationIsWrittenAsTypedWithThePosition)
{
    auto* elevation = child<QLineEdit>("elevation");
    elevation->setFocus();
    // Selects what the field holds, so that the typed number replaces it instead of being added to
    // it.
    elevation->selectAll();
    // Written in the current locale, so the decimal separator is the one a user there would type.
    QTest::keyClicks(elevation, QLocale().toString(52.5));
    QTest::keyClick(elevation, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Defaults::sharedInstance().doubleForKey("locElevation"), 52.5);
    // Editing the elevation alone is enough to mark the position as entered.
    EXPECT_EQ(Defaults::sharedInstance().stringForKey("locationSet"), "1");
}

TEST_F(LocationPane, TheMapShowsThePositionTheFieldsHold)
{
    enter("lat", "latNorthSouth", 51, 30, 30, 0);
    enter("long", "longEastWest", 0, 7, 30, 1);
    child<QPushButton>("showLocationButton")->click();
    // Minutes become a fraction of a degree: 51 + 30.30 / 60 is 51.505, and 7.30 / 60 is
    // 0.1216667, negative for west. Both are printed with seven decimals.
    EXPECT_TRUE(m_calls.opened.toString().contains("ll=51.5050000,-0.1216667")) << m_calls.opened.toString().toStdString();
    EXPECT_EQ(MyPrefsController::mapQuery(51.505, -0.1216667),
              "?ie=UTF8&om=0&ll=51.5050000,-0.1216667&spn=0.008649,0.018325&z=16");
}

TEST_F(LocationPane, StoringTheNameWritesNameAndPositionInOneSaveAndSaysSo)
{
    Defaults& d = Defaults::sharedInstance();
    // With its signals blocked the field changes without an edit being noticed. The 72000 expected
    // below can then come only from storing the name, which has to read the position fields as
    // well.
    child<QSpinBox>("latDegrees")->blockSignals(true);
    child<QSpinBox>("latDegrees")->setValue(12);
    child<QSpinBox>("latDegrees")->blockSignals(false);
    auto* name = child<QLineEdit>("locationText");
    name->setFocus();
    QTest::keyClicks(name, "Hilltop");
    // Taken after the typing, so the difference measures the Return key alone.
    const quint64 saves = d.saveCount();
    QTest::keyClick(name, Qt::Key_Return);

    EXPECT_EQ(d.saveCount(), saves + 1);
    EXPECT_EQ(d.stringForKey("Location1"), "Hilltop");
    EXPECT_EQ(d.stringForKey("Location1search"), "Hilltop");
    EXPECT_EQ(d.objectForKey("Location1InUse").toString(), "YES");
    EXPECT_EQ(d.integerForKey("locLatitude"), 12 * 6000);
    // The list runs from the start of the test, so this also shows that typing the name made no
    // calls.
    EXPECT_EQ(m_calls.made, (QStringList{"forceKeyRedraw", "stopLookupProgressTimer", "updateStats"}));
    QMessageBox* sheet = alert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(), "Details Stored");

    // Leaving the field unchanged writes nothing more.
    const quint64 after = d.saveCount();
    // Qt sends this signal on leaving the field as well as on Return. With the text unchanged
    // since it was stored, it must not cause a second save.
    Q_EMIT name->editingFinished();
    EXPECT_EQ(d.saveCount(), after);
}

// The window as the user has it: shown, active, on the location tab, the name
// typed into its field.
class LocationPaneShown : public LocationPane
{
protected:
    void SetUp() override
    {
        LocationPane::SetUp();
        m_window->showLocationPane();
        // Keyboard focus needs an active window; without the wait, focusWidget could still be null
        // or belong elsewhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_name = child<QLineEdit>("locationText");
        m_name->setFocus();
        QTest::keyClicks(m_name, "Hilltop");
        // Counted after the name is typed, so the tests compare against a state in which nothing
        // has yet been asked for.
        m_saves = Defaults::sharedInstance().saveCount();
    }
    // Counts the boxes where alert returns just the first, so a message given twice is noticed.
    int messages()
    {
        QApplication::processEvents();
        return int(m_window->findChildren<QMessageBox*>().size());
    }

    QLineEdit* m_name = nullptr;
    quint64 m_saves = 0;
};

// Clicking the latitude's degrees after typing the name and typing there: the
// keys reach the degrees, and nothing is stored or said until asked.
TEST_F(LocationPaneShown, LeavingTheNameStoresNothingAndKeepsTheFocusWhereTheUserClicked)
{
    auto* degrees = child<QSpinBox>("latDegrees");
    // The click takes the focus from the name field, which then emits editingFinished as it would
    // for Return. The window has to tell the two apart, since leaving must not store.
    QTest::mouseClick(degrees, Qt::LeftButton, {}, degrees->rect().center());
    EXPECT_EQ(messages(), 0);
    EXPECT_EQ(Defaults::sharedInstance().saveCount(), m_saves);
    EXPECT_EQ(QApplication::focusWidget(), degrees);

    // Keys go to whichever widget has the focus, not straight to the degrees, so a stolen focus
    // would show as a wrong value. Selecting all first makes 53 replace the old digits.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "53");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(degrees->value(), 53);
    // The degrees are an edit of their own and are saved at once, 53 * 6000 being 318000, while
    // the name stays unstored.
    EXPECT_EQ(Defaults::sharedInstance().integerForKey("locLatitude"), 53 * 6000);
    EXPECT_EQ(messages(), 0);
    EXPECT_TRUE(Defaults::sharedInstance().stringForKey("Location1").isEmpty());
    EXPECT_EQ(m_name->text(), "Hilltop");  // still there to be stored
}

// Return in the field and the Store button each store once and say so once.
TEST_F(LocationPaneShown, ReturnOrStoreStoresTheNameOnceWithOneMessage)
{
    const std::function<void()> asks[] = {
        [this] { QTest::keyClick(m_name, Qt::Key_Return); },
        [this] { QTest::mouseClick(child<QPushButton>("storeLocationButton"), Qt::LeftButton); },
    };
    // The names differ so that the second pass cannot succeed on the value left by the first.
    const char* names[] = {"Hilltop", "Hilltop Farm"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        // Clears the box of the previous pass, or messages() would count 2. findChildren returns a
        // separate list, so deleting children does not disturb the loop.
        for (QMessageBox* box : m_window->findChildren<QMessageBox*>())
            delete box;
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_name->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), m_name);
        m_name->setText(QString::fromLatin1(names[i]));
        // setText clears the modified flag, which real typing would have set.
        m_name->setModified(true);  // as typed
        const quint64 saves = Defaults::sharedInstance().saveCount();
        asks[i]();
        EXPECT_EQ(messages(), 1);
        EXPECT_EQ(Defaults::sharedInstance().saveCount(), saves + 1);
        EXPECT_EQ(Defaults::sharedInstance().stringForKey("Location1"), names[i]);
    }
}

TEST_F(LocationPane, ErasingTheStationDataAsksFirstAndOnlyWhileTheDataSetIsInUse)
{
    Defaults& d = Defaults::sharedInstance();
    // With the data set not in use, the request ends without a question and without a call to the
    // host.
    d.setObject(QStringLiteral("NO"), "Location1InUse");
    m_window->forgetLocation(0);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(m_calls.made.isEmpty());

    d.setObject(QStringLiteral("YES"), "Location1InUse");
    d.setObject(QStringLiteral("Hilltop"), "Location1");
    // Cancel comes first, and the list of calls is compared after both answers. One set of calls
    // in it therefore means that Cancel made none and OK made them all.
    for (const QString& answer : {QStringLiteral("Cancel"), QStringLiteral("OK")}) {
        m_window->forgetLocation(0);
        QMessageBox* box = alert();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->informativeText().contains("'Hilltop'"));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == answer)
                b->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(m_calls.made, (QStringList{"forgetStationData", "force_redraw 1 0", "update_weather"}));

    // Another sender only redraws.
    m_calls.made.clear();
    m_window->forgetLocation(1);
    EXPECT_EQ(m_calls.made, (QStringList{"force_redraw 1 0"}));
}

TEST(Screenshots, PreferencesWindowTabs)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    Defaults& d = Defaults::sharedInstance();
    d.registerDefaults(SettingsRegistry::buildFactoryTable());
    // Stored before the window is built, so that it is filled with them: 309025 is 51 degrees
    // 30.25 minutes north, -730 is 7.30 minutes west.
    d.setObject(QStringLiteral("Hilltop Farm"), "Location1search");
    d.setObject(309025, "locLatitude");
    d.setObject(-730, "locLongitude");
    d.setObject(52.5, "locElevation");
    struct Host : PrefsHost
    {
        QStringList customAlertNames() override { return {"Frost warning", "Gale", "Low battery"}; }
    } host;
    MyPrefsController window{host};
    window.bindToRulesBrowser();
    window.resize(640, 420);
    // These follow the order of the tabs, since the index selects the tab and names its picture.
    // The count check notices an added or removed tab, but not two that changed places.
    const QStringList names = {"General", "Location", "Display", "Web", "Uploads", "EmailSpeech", "Webcam", "Alerts"};
    ASSERT_EQ(window.theTabView()->count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        window.theTabView()->setCurrentIndex(i);
        EXPECT_FALSE(Screenshots::saveWidget(window, "Preferences-" + names[i]).isEmpty());
    }
    // The display tab scrolled to the graph span slider.
    window.theTabView()->setCurrentIndex(2);
    QSlider* span = window.scaleSliderOut();
    ASSERT_NE(span, nullptr);
    // findChildren looks below the page and leaves out the page itself, so the cast that follows
    // covers a page that is a scroll area.
    for (QScrollArea* area : window.theTabView()->widget(2)->findChildren<QScrollArea*>())
        area->ensureWidgetVisible(span, 50, 120);
    if (auto* area = qobject_cast<QScrollArea*>(window.theTabView()->widget(2)))
        area->ensureWidgetVisible(span, 50, 120);
    EXPECT_FALSE(Screenshots::saveWidget(window, "Preferences-Display-GraphSpan").isEmpty());
    // ... and to the statistics group with the rain values and their units.
    QWidget* rainDay = window.findChild<QWidget*>(QStringLiteral("rainDayValue"));
    ASSERT_NE(rainDay, nullptr);
    if (auto* area = qobject_cast<QScrollArea*>(window.theTabView()->widget(2)))
        area->ensureWidgetVisible(rainDay, 50, 120);
    EXPECT_FALSE(Screenshots::saveWidget(window, "Preferences-Display-Statistics").isEmpty());
}

TEST(Screenshots, PreferencesCommunicationsTools)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    Defaults::sharedInstance().registerDefaults(SettingsRegistry::buildFactoryTable());
    PrefsHost host;
    MyPrefsController window{host};
    window.resize(640, 420);
    // Two tools, one drawing its own picture and one with none.
    QImage picture(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before the circle is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 110, 190));
    painter.drawEllipse(2, 2, 28, 28);
    // Ends the painting before the image is handed over, while no painter is active on it.
    painter.end();
    window.addToCommsToolList(QStringLiteral("Radio Link"), picture);
    // A null image stands for a tool without a picture.
    window.addToCommsToolList(QStringLiteral("Serial Relay"), QImage());
    window.theTabView()->setCurrentIndex(0);
    EXPECT_FALSE(Screenshots::saveWidget(window, "Preferences-CommunicationsTools").isEmpty());
}

} // namespace
