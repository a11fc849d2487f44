/*
 * Tests custom gauge windows by driving a gauge manager, then comparing what the window shows,
 * what the manager's definition holds and what the saved file contains. The usual path is to write
 * a definition to the file or create a new gauge, call initWithController, fetch the window by its
 * unique id and act on its controls. A file written by a test has to be there before
 * initWithController, which opens the windows from it. Pictures are asked for by tag, not by id.
 * The last test takes the same path through a whole controller, from start-up to shutdown.
 */
#include "app/ControllerServicesAdapter.h"
#include "app/SkyloomController.h"
#include "gauges/CustomGaugeTestSupport.h"
#include "app/CustomGaugesHost.h"
#include "gauges/CustomGaugesMenu.h"
#include "gauges/floaterView.h"
#include "gauges/CustomGaugeWebWindow.h"
#include "gauges/CustomGaugeWindow.h"
#include "gauges/GaugeManagerTestSupport.h"
#include "support/Screenshots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QtTest/QTest>

namespace D = CustomGaugeDefinition;

// Real gauge windows over a small channel table: 0 outside temperature,
// 1 pressure, 2 humidity.
class GaugeWindowTest : public GaugeManagerTest
{
protected:
    // A channel number is an index into both lists, so types and names must keep the same length
    // and order. Channel 1, for example, has type 4 and the name Pressure.
    class Channels : public CustomGaugeChannels
    {
    public:
        qint64 numberOfChannels() const override { return qint64(types.size()); }
        // indexOf gives -1 for a type that is not in the table: type 4 answers 1, type 7 answers
        // -1.
        qint64 firstChannelOfType(int type) const override { return qint64(types.indexOf(type)); }
        QString channelName(qint64 ch) const override { return names.value(int(ch)); }
        int channelType(qint64 ch) const override { return ch >= 0 && ch < types.size() ? types[int(ch)] : -1; }
        bool isOfType(int a, int b) const override { return a == b; }

    private:
        const QList<int> types{1, 4, 12};
        const QStringList names{"Outside Temp", "Pressure", "Humidity"};
    };

    CustomGaugeManager& makeWindowManager() { return makeManager(CustomGaugeWindow::factory(owner, channels)); }
    // dynamic_cast yields null for a null pointer or a window of another type, hence the ASSERT_NE
    // checks on the result.
    static CustomGaugeWindow* windowOf(CustomGaugeManager& m, qint64 id)
    {
        return dynamic_cast<CustomGaugeWindow*>(m.window(id));
    }
    static qint64 idAt(CustomGaugeManager& m, int i)
    {
        return m.gaugesArray()[i].toMap().value(D::kUniqueId).toLongLong();
    }
    // A definition that already holds its colours (opening it writes nothing).
    static QVariantMap coloured(qint64 id, const QString& name, const QString& tag)
    {
        QVariantMap d = gauge(id, name, tag);
        // Seven items with three parts each make 21 stored components, under keys built as stem
        // plus part.
        for (int item : {0, 1, 2, 3, 4, 5, 6})
            for (const char* part : {"Red", "Green", "Blue"})
                d.insert(D::colourStem(item) + QLatin1String(part), 0.5);
        return d;
    }

    FakeGaugeOwner owner;
    Channels channels;
};

TEST_F(GaugeWindowTest, ANewGaugeOpensCentredWithItsPanelAndWritesTheFactoryColours)
{
    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    create(m);
    CustomGaugeWindow* w = windowOf(m, idAt(m, 0));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->panelShown());
    // Size and minimum size are equal, so the window cannot be shrunk while its panel is open.
    EXPECT_EQ(w->size(), QSize(700, 722));
    EXPECT_EQ(w->minimumSize(), QSize(700, 722));
    // Creating the gauge has already saved it, so the colours are read back from the file. The
    // tolerance leaves room for single-precision rounding, such as 0.4f against 0.4.
    const QVariantMap stored = fileList().value(0).toMap();
    EXPECT_DOUBLE_EQ(stored.value("mainPtrRed").toDouble(), 1.0);
    EXPECT_NEAR(stored.value("mainPtrGreen").toDouble(), 0.4, 1e-6);
    EXPECT_NEAR(stored.value("labelBlue").toDouble(), 0.8, 1e-6);
    EXPECT_NEAR(stored.value("aux3PtrGreen").toDouble(), 1.0, 1e-6);
    for (CustomGaugeView* v : {w->getView(), w->webWindow()->getView()})
        EXPECT_EQ(v->pointerColour(1), QColor::fromRgbF(1.0f, 0.4f, 0.0f));
}

// A second new gauge and a clone open beside the windows already shown, not
// on top of them.
TEST_F(GaugeWindowTest, NewAndClonedGaugesDoNotOpenOnTopOfAnother)
{
    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    create(m);
    create(m);
    // Only the top-left corners are compared; the windows may still overlap.
    const QPoint first = windowOf(m, idAt(m, 0))->geometry().topLeft();
    const QPoint second = windowOf(m, idAt(m, 1))->geometry().topLeft();
    EXPECT_NE(first, second);
    m.cloneMe(idAt(m, 0));
    const QPoint clone = windowOf(m, idAt(m, 2))->geometry().topLeft();
    EXPECT_NE(clone, first);
    EXPECT_NE(clone, second);
}

TEST_F(GaugeWindowTest, ThePanelOpensAndClosesWithTheWindowSizesItNeeds)
{
    QVariantMap d = coloured(5, QStringLiteral("Small"), QStringLiteral("CUSTOMGAUGE$1$"));
    d.insert(D::kWidth, 300.0);
    d.insert(D::kHeight, 300.0);
    d.insert(D::kOrigX, 40.0);
    d.insert(D::kOrigY, 40.0);
    writeFile({d});
    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    CustomGaugeWindow* w = windowOf(m, 5);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->panelShown());
    EXPECT_EQ(w->size(), QSize(300, 300));

    w->disclosureButton(true);
    EXPECT_TRUE(w->panelShown());
    // The stored 300 by 300 is too small for the panel, so opening it grows the window to the
    // panel's minimum in both directions.
    EXPECT_EQ(w->size(), QSize(700, 716));
    EXPECT_EQ(w->minimumSize(), QSize(700, 716));
    EXPECT_TRUE(m.definition(5).value(D::kDisclosureOpen).toBool());

    w->disclosureButton(false);
    EXPECT_FALSE(w->panelShown());
    EXPECT_EQ(w->size(), QSize(300, 300));
    // The minimum has to drop as well: with 700 by 716 still in force, Qt would not let the window
    // go back to 300 by 300.
    EXPECT_EQ(w->minimumSize(), QSize(150, 150));
    EXPECT_FALSE(fileList().value(0).toMap().value(D::kDisclosureOpen).toBool());
}

TEST_F(GaugeWindowTest, AStoredRowOutsideItsMenuReadsAsTheFirstRowAndTheFileKeepsIt)
{
    // The colours must be complete here. Missing ones would be written on opening, and the byte
    // comparison at the end would fail.
    QVariantMap d = coloured(5, QStringLiteral("Odd rows"), QStringLiteral("CUSTOMGAUGE$1$"));
    d.insert(D::kMainChannel, qint64(99));
    // Row 2 is the one valid value among these. It shows that the fallback to row 0 touches only
    // rows that lie outside their menu.
    d.insert(D::auxPtrKey(1), qint64(2));
    d.insert(D::auxPtrKey(2), qint64(500));
    d.insert(D::auxPtrKey(3), qint64(-3));
    d.insert(D::kBaseType, qint64(42));
    d.insert(D::auxBugKey(1), qint64(7));
    writeFile({d});
    QFile file(CustomGaugeManager::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Raw bytes are kept instead of parsed values, so even a rewrite with the same content in
    // another layout would show.
    const QByteArray before = file.readAll();
    file.close();

    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    CustomGaugeWindow* w = windowOf(m, 5);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->channelIDMenu->currentIndex(), 0);
    EXPECT_EQ(w->auxPointerMenu[0]->currentIndex(), 2);
    EXPECT_EQ(w->auxPointerMenu[1]->currentIndex(), 0);
    EXPECT_EQ(w->auxPointerMenu[2]->currentIndex(), 0);
    EXPECT_EQ(w->baseType->currentIndex(), 0);
    EXPECT_EQ(w->auxPointerBugMenu[0]->currentIndex(), 0);
    EXPECT_EQ(w->getView()->baseName(), QStringLiteral("BlueChromeBase1_600.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // The fallback lives in the controls only: the menu stands on row 0 while the definition still
    // holds 99.
    EXPECT_EQ(m.definition(5).value(D::kMainChannel).toLongLong(), 99);
}

TEST_F(GaugeWindowTest, WindowAndWebSizesAreBounded)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        double width, height;
        qint64 web;
        int webSide;
    };
    // The first case is too wide and too low, and its web size of 10 is raised to 50. The second
    // has a modest window but a web size of 99999, cut to 2000. The third has a negative width and
    // web size and a huge height.
    for (const Case& c : {Case{5000, 30, 10, 50}, Case{320, 240, 99999, 2000}, Case{-80, 1e9, -4, 50}}) {
        SCOPED_TRACE(c.width);
        QFile::remove(CustomGaugeManager::filePath());
        QVariantMap d = coloured(9, QStringLiteral("Sizes"), QStringLiteral("CUSTOMGAUGE$1$"));
        d.insert(D::kWidth, c.width);
        d.insert(D::kHeight, c.height);
        d.insert(D::kWebSize, c.web);
        writeFile({d});
        CustomGaugeManager& m = makeWindowManager();
        m.initWithController();
        CustomGaugeWindow* w = windowOf(m, 9);
        ASSERT_NE(w, nullptr);
        // The upper limit is the smaller of 2000 and the free screen. On a screen 800 wide, a
        // stored 5000 must come out at 800 or less.
        EXPECT_LE(w->width(), std::min(2000, screen.width()));
        EXPECT_LE(w->height(), std::min(2000, screen.height()));
        EXPECT_GE(w->width(), 150);
        EXPECT_GE(w->height(), 150);
        const QImage picture = QImage::fromData(m.getAsPNG(QStringLiteral("CUSTOMGAUGE$1$")), "PNG");
        EXPECT_EQ(picture.size(), QSize(c.webSide, c.webSide));
    }
    // The file still holds gauge 9 from the last case, so a new manager can find it. Setting the
    // size directly meets the same cap as loading it: 100000 becomes 2000, and the call still
    // reports success.
    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    EXPECT_TRUE(m.updateWebSize(100000, 9));
    EXPECT_EQ(m.definition(9).value(D::kWebSize).toInt(), 2000);
}

TEST_F(GaugeWindowTest, AClosedGaugeStillAnswersItsPictureByTagAndAnUnknownTagNothing)
{
    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    create(m);
    CustomGaugeWindow* w = windowOf(m, idAt(m, 0));
    ASSERT_NE(w, nullptr);
    // Closing hides the window and records that in the file, but the gauge must still be able to
    // draw its picture.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(fileList().value(0).toMap().value(D::kWindowOpen).toBool());
    const QImage picture = QImage::fromData(m.getAsPNG(QStringLiteral("CUSTOMGAUGE$1$")), "PNG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(300, 300));
    // Tags are matched whole and by case: lower case, another number or a missing last dollar sign
    // must give no data, not the picture of the nearest gauge.
    for (const char* tag : {"customgauge$1$", "CUSTOMGAUGE$2$", "CUSTOMGAUGE$1", ""})
        EXPECT_TRUE(m.getAsPNG(QString::fromLatin1(tag)).isEmpty()) << tag;
}

TEST_F(GaugeWindowTest, AControlChangeReachesBothViewsAndTheFile)
{
    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    create(m);
    const qint64 id = idAt(m, 0);
    CustomGaugeWindow* w = windowOf(m, id);
    ASSERT_NE(w, nullptr);
    // The views are fetched before the changes, so the controls have to update these same objects.
    CustomGaugeView* views[] = {w->getView(), w->webWindow()->getView()};

    // Views count the main pointer as 1, so auxiliary pointer 3 is their pointer 4, and its colour
    // is stored under the aux3Ptr keys.
    w->live_colour(7, Qt::green);  // pointer 3
    w->handlPtrWidth(1, 2.7);
    w->handleAuxPointerMenuAction(2, 3);  // the day's low
    QFont font(QStringLiteral("Sans"), 22);
    w->changeFont(font);
    w->gaugeName->setText(QStringLiteral("Barometer"));
    // QLineEdit does not treat setText as a finished edit, so the handler is called by hand. The
    // spin box below emits valueChanged from setValue.
    w->handleGaugeName();
    w->webSize->setValue(120);
    for (CustomGaugeView* v : views) {
        EXPECT_EQ(v->pointerColour(4), QColor(Qt::green));
        EXPECT_DOUBLE_EQ(v->pointerHalfWidth(1), 2.7) << "drawn at the exact width";
        EXPECT_EQ(v->titleText(), QStringLiteral("Barometer"));
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Barometer"));
    EXPECT_EQ(QImage::fromData(m.getAsPNG(QStringLiteral("CUSTOMGAUGE$1$"))).size(), QSize(120, 120));
    const QVariantMap d = fileList().value(0).toMap();
    EXPECT_DOUBLE_EQ(d.value("aux3PtrGreen").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(d.value("aux3PtrRed").toDouble(), 0.0);
    // The fraction is dropped, 2.7 becoming 2 and not 3, so the file and the views differ in this
    // value.
    EXPECT_DOUBLE_EQ(d.value("mainPtrWidth").toDouble(), 2.0) << "stored as a whole number";
    EXPECT_EQ(d.value("aux2Ptr").toInt(), 3);
    EXPECT_EQ(d.value(D::kTitleFont).toMap().value(D::kFontSize).toDouble(), 22.0);
    EXPECT_EQ(d.value(D::kName).toString(), QStringLiteral("Barometer"));
    EXPECT_EQ(d.value(D::kWebSize).toInt(), 120);
    EXPECT_EQ(m.gaugeNames(), QStringList{"Barometer"});
}

TEST_F(GaugeWindowTest, ChoosingAMainChannelDisablesThePointerRowsThatDoNotFit)
{
    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    create(m);
    CustomGaugeWindow* w = windowOf(m, idAt(m, 0));
    ASSERT_NE(w, nullptr);
    // Menu rows are not channel numbers, so the row is found by searching for code 1, Pressure.
    // Both calls to begin() and the one to end() must refer to the same container.
    const int pressureRow = int(std::find(w->channelCodes().begin(), w->channelCodes().end(), 1) -
                                w->channelCodes().begin());
    w->handleChannelIDMenuAction(pressureRow);
    for (int n = 1; n <= 3; ++n) {
        // Pointers are numbered from 1 but the menus from 0: pointer 2 uses auxPointerMenu[1].
        auto* model = qobject_cast<QStandardItemModel*>(w->auxPointerMenu[size_t(n - 1)]->model());
        const std::vector<qint64>& codes = w->pointerCodes(n);
        for (size_t row = 0; row < codes.size(); ++row) {
            const qint64 code = codes[row];
            const bool enabled = model->item(int(row))->isEnabled();
            // Code 0 is also the outside temperature channel, so the separator can be told apart
            // only by its row.
            if (code == 0 && row == 4)
                continue;  // the separator
            // With Pressure as main channel, its own code 1 and the codes -4 to -1 stay enabled.
            // Channels 0 and 2 have other types and are disabled, as are codes of -100 and below.
            // Other codes pass unchecked.
            if (code == 1 || (code >= -4 && code <= -1)) {
                EXPECT_TRUE(enabled) << n << " " << code;
            } else if (code == 2 || code == 0 || code <= -100) {
                EXPECT_FALSE(enabled) << n << " " << code;
            }
        }
    }
    // The file stores the menu row, not the channel code.
    EXPECT_EQ(fileList().value(0).toMap().value(D::kMainChannel).toInt(), pressureRow);
}

// Named for scripts/screenshots.sh, which runs the Screenshots* tests.
class ScreenshotsGaugeWindow : public GaugeWindowTest
{
};

TEST_F(ScreenshotsGaugeWindow, WithItsPanelOpen)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    owner.values[0] = 18.4;
    CustomGaugeManager& m = makeWindowManager();
    m.initWithController();
    create(m);
    CustomGaugeWindow* w = windowOf(m, idAt(m, 0));
    ASSERT_NE(w, nullptr);
    w->live_colour(1, QColor(220, 40, 30));
    // qWait keeps the event loop running, so timers and repaints get their turn before the picture
    // is taken.
    QTest::qWait(1500);
    EXPECT_FALSE(Screenshots::saveWidget(*w, QStringLiteral("custom-gauge-window")).isEmpty());
}

TEST_F(GaugeWindowTest, TheControllerOpensTheGaugesShowsTheFloaterAndAnswersPicturesByTag)
{
    writeFile({coloured(4, QStringLiteral("Porch"), QStringLiteral("CUSTOMGAUGE$1$"))});
    SkyloomController controller;
    controller.have_hw_wx = 1;
    QStringList userLog;
    struct CaughtLog final : ControllerServicesAdapter
    {
        QStringList& lines;
        CaughtLog(SkyloomController& c, QStringList& log) : ControllerServicesAdapter(c), lines(log) {}
        void logEntry(const QString& text) override { lines << text; }
        // Both log calls end in one list, so the test need not know which of them start-up uses.
        void logEntryNoSpeech(const QString& text) override { logEntry(text); }
    };
    // The services go in before start-up, or the line logged by initMyCustomGaugesManager would
    // not reach userLog.
    controller.setServices(std::make_unique<CaughtLog>(controller, userLog));
    controller.startUpSteps().initMyCustomGaugesManager();
    CustomGaugesHost* host = controller.customGauges();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->manager()->windowCount(), 1);
    EXPECT_EQ(host->menu()->actions().size(), CustomGaugesMenu::kFixedItems + 1);
    EXPECT_TRUE(userLog.contains(QStringLiteral("Initialising custom gauges...")));
    EXPECT_FALSE(QImage::fromData(controller.getCustomGaugeAsPNG(QStringLiteral("CUSTOMGAUGE$1$"))).isNull());
    EXPECT_TRUE(controller.getCustomGaugeAsPNG(QStringLiteral("CUSTOMGAUGE$2$")).isEmpty());

    // The floater follows its setting from the redraw hub.
    controller.menuWindows().showFloater();
    EXPECT_FALSE(host->floater()->isVisible());
    // setObject takes the value first, then the key. showFloater has already run with the setting
    // off, so it is the redraw that must bring up the window.
    Defaults::sharedInstance().setObject(QStringLiteral("1"), QStringLiteral("floaterLocation"));
    controller.redrawTargets().forceRedraw(false, false);
    EXPECT_TRUE(host->floater()->isVisible());

    controller.quitSteps().shutDownCustomGauges();
    // The host and its manager must outlive the shutdown; an update for gauge 4 is then refused.
    EXPECT_FALSE(host->manager()->updateWindowOpen(false, 4));
}
