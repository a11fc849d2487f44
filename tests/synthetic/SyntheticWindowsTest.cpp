// The list window and the editor sheet, offscreen: rows, opening an entry,
// editing it, and OK reaching the manager and the file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "SyntheticTestSupport.h"
#include "synthetic/SynthChannelWindow.h"
#include "synthetic/SynthChannelsEditDetailsWindowController.h"
#include "platform/PropertyList.h"

using namespace SyntheticTest;

namespace {

// The window takes a raw pointer to the manager, so the manager is made first and destroyed last.
class SyntheticWindows : public SyntheticFixture
{
protected:
    void SetUp() override
    {
        SyntheticFixture::SetUp();
        makeManager();
        window = std::make_unique<SynthChannelWindow>(manager.get());
        // Borrowed from the window; the pointer is of no use once TearDown has reset it.
        editor = window->editor();
    }
    void TearDown() override
    {
        window.reset();
        SyntheticFixture::TearDown();
    }

    // A failed assertion in here leaves this helper but not the test that called it.
    void openRow(int row)
    {
        window->showWindow();
        // editChannel takes no argument: the list's current row tells it which entry to open, so
        // the row is set first.
        window->channelsBrowser()->setCurrentRow(row);
        window->editChannel();
        ASSERT_TRUE(editor->isVisible());
    }

    // Picks the item titled `title` in input menu `tag`, as the user would.
    void chooseInput(int tag, const QString& title)
    {
        QComboBox* menu = editor->variableMenu(tag);
        const int i = menu->findText(title);
        // findText returns -1 for a missing title, and the assertion then leaves before the menu
        // is changed.
        ASSERT_GE(i, 0) << title.toStdString();
        menu->setCurrentIndex(i);
        // Qt reports a combo box as activated only for a user's choice, not for setCurrentIndex,
        // so the handler is called by hand.
        editor->handleChannelIDMenuAction(tag);
    }

    // Answers the alert sheet on show with the button titled `button`.
    static void answer(QMessageBox* box, const QString& button)
    {
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == button) {
                b->click();
                // Leaves at once, both because the click may close the box and because running
                // past the loop means the button was not found.
                return;
            }
        }
        FAIL() << "no button " << button.toStdString();
    }

    QVariantMap fileEntry(int n) const
    {
        // An index past the end of the list, or a file that holds no list, gives an empty map, so
        // a comparison fails without a crash.
        return PropertyList::readFile(SyntheticChannelManager::filePath()).toList().value(n).toMap();
    }

    std::unique_ptr<SynthChannelWindow> window;
    SynthChannelsEditDetailsWindowController* editor = nullptr;
};

TEST_F(SyntheticWindows, TheListShowsEveryChannelWithRowZeroSelected)
{
    // Input A is host channel 0 at 20.0, so the formula gives the 40.0 expected below. Entry 3 is
    // titled "Synthetic Channel 4" because entries count from 0 and titles from 1.
    define(3, QStringLiteral("Param1 * 2"), {{0, 0}});
    window->showWindow();
    EXPECT_TRUE(window->isVisible());
    QListWidget* list = window->channelsBrowser();
    // Asserted, because item() returns null for a row that does not exist.
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Synthetic Channel 1 Disabled."));
    EXPECT_EQ(list->item(3)->text(), QStringLiteral("Synthetic Channel 4. Enabled.  Current value = 40.0\u00B0C"));
}

TEST_F(SyntheticWindows, AnEditReachesTheManagerAndTheFileOnOK)
{
    openRow(1);
    // The types run on from 503 for row 0, so row 1 is 504.
    EXPECT_EQ(editor->ourChannelType(), 504);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Synthetic Channel 2"));
    EXPECT_EQ(editor->resultText()->text(), QStringLiteral("The formula gave no result."));

    editor->nameField()->setText(QStringLiteral("Dew Spread"));
    editor->enabledBox()->click();
    editor->formulaTextBox()->setPlainText(QStringLiteral("Param1 - Param2 / 5"));
    chooseInput(0, QStringLiteral("Outside Temperature"));
    chooseInput(1, QStringLiteral("Outside Humidity"));
    // 20.0 - 55.0 / 5 is 20.0 - 11.0 = 9.0. Working from left to right would give -7.0, so this
    // also checks that division binds first.
    EXPECT_EQ(editor->resultText()->text(), QStringLiteral("Current value = 9.0\u00B0C"));
    editor->channelTypeMenu()->setCurrentIndex(7);
    editor->handleChannelTypeMenuAction();
    // The same 9.0 under kind 7 has two decimals and no unit, before anything has been saved.
    EXPECT_EQ(editor->resultText()->text(), QStringLiteral("Current value = 9.00"));
    EXPECT_GE(redraws, 3);

    editor->handleOK();
    EXPECT_FALSE(editor->isVisible());
    // Read from the file and not from the manager, so the checks below prove that OK wrote it.
    const QVariantMap saved = fileEntry(1);
    EXPECT_EQ(saved.value("channel_name").toString(), QStringLiteral("Dew Spread"));
    EXPECT_TRUE(saved.value("enabled").toBool());
    EXPECT_EQ(saved.value("formula").toString(), QStringLiteral("Param1 - Param2 / 5"));
    EXPECT_EQ(saved.value("variableA_channel").toLongLong(), channelOf(kChannelOutsideTemperature));
    EXPECT_EQ(saved.value("variableB_channel").toLongLong(), channelOf(kChannelOutsideHumidity));
    // Input C was never chosen and keeps the -1 that stands for no channel.
    EXPECT_EQ(saved.value("variableC_channel").toLongLong(), -1);
    EXPECT_EQ(saved.value("channel_type_menuID").toLongLong(), 7);
    EXPECT_EQ(manager->getChannelName(504), QStringLiteral("Dew Spread"));
    // The units type follows the kind saved above.
    EXPECT_EQ(manager->getChannelUnitsType(504), 200);
    EXPECT_EQ(window->channelsBrowser()->item(1)->text(),
              QStringLiteral("Dew Spread. Enabled.  Current value = 9.00"));

    // Opening it again shows what was saved.
    openRow(1);
    EXPECT_EQ(editor->variableMenu(0)->currentText(), QStringLiteral("Outside Temperature"));
    EXPECT_EQ(editor->channelTypeMenu()->currentIndex(), 7);
    EXPECT_TRUE(editor->enabledBox()->isChecked());
}

TEST_F(SyntheticWindows, InputMenusOfferOneChannelPerTypeButNeverTheChannelItself)
{
    openRow(0);
    // The selectors run parallel to the menu's rows and hold host channel indices, with -1 in the
    // row titled "None".
    const QVector<qint64>& selectors = editor->menuSelectors(2);
    EXPECT_EQ(selectors.first(), -1);
    EXPECT_EQ(editor->variableMenu(2)->itemText(0), QStringLiteral("None"));
    // Row 0 edits type 503; offering it as an input would let a formula depend on its own result.
    EXPECT_FALSE(selectors.contains(channelOf(503)));
    for (ChannelType other : {504, 505, 506, 507, 1, 12, 10, 500, 501})
        EXPECT_TRUE(selectors.contains(channelOf(other))) << other;

    // Without a daily rain channel the menu offers today's rain from the store.
    station.remove(int(channelOf(kChannelDailyRain)));
    // Removing index 4 moves the later channels down by one, cloud base from 5 to 4, so the sheet
    // is opened again before its menus are used.
    openRow(0);
    EXPECT_GE(editor->variableMenu(0)->findText(QStringLiteral("Rain/day")), 0);
    chooseInput(0, QStringLiteral("Rain/day"));
    // No host channel carries this rain, so the input holds a special constant in place of an
    // index.
    EXPECT_EQ(editor->inputChannel(0), SyntheticChannelManager::kInputDailyRain);
}

TEST_F(SyntheticWindows, InputsWithoutDailyStatisticsHaveOnlyTheCurrentValue)
{
    openRow(0);
    QComboBox* sources = editor->variableDataSourceMenu(0);
    chooseInput(0, QStringLiteral("Outside Temperature"));
    EXPECT_TRUE(sources->isEnabled());
    // Looked up by its data value, so the test doesn't depend on the order of the menu's rows.
    sources->setCurrentIndex(sources->findData(1));
    editor->handleChannelDataSourceMenuAction(0);
    EXPECT_EQ(editor->inputDataSource(0), 1);

    // Source 2 is requested at the start of each round. The 0 checked afterwards must then come
    // from choosing the input and cannot be left over from the round before.
    for (const char* title : {"Rain Today", "Calculated Cloud Base", "None"}) {
        sources->setCurrentIndex(sources->findData(2));
        editor->handleChannelDataSourceMenuAction(0);
        chooseInput(0, QString::fromLatin1(title));
        EXPECT_FALSE(sources->isEnabled()) << title;
        EXPECT_EQ(sources->currentData().toInt(), 0) << title;
        EXPECT_EQ(editor->inputDataSource(0), 0) << title;
    }
}

TEST_F(SyntheticWindows, AStoredPositionBeyondTheChannelListShowsNone)
{
    define(0, QStringLiteral("1"), {{0, 0}});
    // The position 99 contradicts the valid channel 0 that define stored, and lies far beyond the
    // twelve channels of the station.
    manager->setEntryFields(0, {{"variableA_channel_menuID", qint64(99)}});
    openRow(0);
    EXPECT_EQ(editor->variableMenu(0)->currentIndex(), 0);
    EXPECT_EQ(editor->inputChannel(0), -1);
    // OK has not been pressed: the manager's own entry already holds -1 by the time the sheet is
    // open.
    EXPECT_EQ(manager->entry(0).value("variableA_channel").toLongLong(), -1);
}

TEST_F(SyntheticWindows, ANameAlreadyInUseIsRefused)
{
    openRow(0);
    // The three names cover a station channel in other letter case, "heat index" without the
    // "Calculated" that the station puts before it, and the default title of another synthetic
    // channel.
    for (const char* taken : {"outside TEMPERATURE", "heat index", "Synthetic Channel 3"}) {
        editor->nameField()->setText(QString::fromLatin1(taken));
        editor->handleOK();
        EXPECT_TRUE(editor->isVisible()) << taken;
        QMessageBox* alert = editor->currentAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Channel name is not unique"));
        // The alert is answered before the next round, which expects a new one from its own
        // handleOK.
        answer(alert, QStringLiteral("OK"));
    }
    // The entry's own current name must not count as a duplicate, or no channel could be saved
    // without being renamed.
    editor->nameField()->setText(QStringLiteral("Synthetic Channel 1"));
    editor->handleOK();
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(SyntheticWindows, CancelAsksFirstWhenTheFormulaWasEdited)
{
    openRow(0);
    editor->formulaTextBox()->setPlainText(QStringLiteral("Param1 * 3"));
    editor->handleCancel();
    QMessageBox* alert = editor->currentAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Function has been edited. Are you sure you want to cancel the edit?"));
    answer(alert, QStringLiteral("No"));
    EXPECT_TRUE(editor->isVisible());
    // After "No" the edit goes on, so row 0 is still marked as being edited; -1 below means that
    // no entry is.
    EXPECT_EQ(manager->ruleBeingEdited(), 0);

    editor->handleCancel();
    answer(editor->currentAlert(), QStringLiteral("Yes"));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(manager->ruleBeingEdited(), -1);
    // The abandoned formula must not have reached the file, which still holds the default entry.
    EXPECT_EQ(fileEntry(0), SyntheticChannelManager::defaultRulesArray().first().toMap());
}

TEST_F(SyntheticWindows, ForgettingPreviousDataStartsTheChannelNow)
{
    openRow(4);
    editor->handleForgetPrevious();
    answer(editor->currentAlert(), QStringLiteral("Yes"));
    // The fake clock counts seconds from 1970 while the stored date counts from 2001, so the
    // constant shifts one to the other. The clock stands still, which makes an exact comparison
    // possible.
    const double expected = clock.now() - SyntheticChannelManager::kSecondsTo2001;
    // The date is in force as soon as the question is answered, without OK.
    EXPECT_DOUBLE_EQ(manager->getChannelValidFromDate(4), expected);
    EXPECT_DOUBLE_EQ(manager->entry(4).value("validFromDate").toDouble(), expected);
}

TEST_F(SyntheticWindows, TestingADisabledChannelShowsItsResult)
{
    // The formula is a constant and all inputs stay at -1, so the result cannot depend on the
    // station.
    define(2, QStringLiteral("2"), {}, 0, false);
    openRow(2);
    EXPECT_EQ(editor->resultText()->text(), QStringLiteral("Current value = 2.0\u00B0C"));
    // Showing a result must not switch the channel on.
    EXPECT_FALSE(editor->enabledBox()->isChecked());
}

} // namespace
