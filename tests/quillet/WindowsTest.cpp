/*
 * Drives the station settings window and its channel names sheet as a user would, with a fake
 * controller in place of a live station. The fake hands out preset battery bits and transmitters
 * and appends the stop, start, power test and power email calls to one list, so a test can compare
 * the calls and their order together. Channel names go through a real WLLChannelNames on a file in
 * a temporary directory, which lets a rename be checked on disk. Each test builds its own
 * controller, so no calls or names carry over.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "ChannelNamesSheetWLL.h"
#include "HWSetupWindowWeatherLinkLive.h"
#include "WLLChannelNames.h"
#include "WLLDriverControls.h"
#include "support/Screenshots.h"

namespace {

class FakeControls : public WLLDriverControls
{
public:
    // names takes its path from dir, which works because dir is declared first and so constructed
    // first. On the way out names is destroyed before dir removes the folder.
    FakeControls() : names(dir.filePath(QStringLiteral("VantageChannelNames1.plist")))
    {
        names.loadChannelNamesArray();
    }
    void getStationVoltages(quint8* m, float* v) override { *m = mask; *v = 0.0f; }
    quint16 transmittersHeard() override { return heard; }
    void startPowerTest() override { calls.append(QStringLiteral("powerTest")); }
    bool stopUpdateThread() override
    {
        calls.append(QStringLiteral("stop"));
        return stopSucceeds;
    }
    void startUpdateThread() override { calls.append(QStringLiteral("start")); }
    WLLChannelNames& channelNames() override { return names; }
    bool powerEmailSetting() override { return powerEmail; }
    void setPowerEmailSetting(bool on) override
    {
        powerEmail = on;
        calls.append(on ? QStringLiteral("powerEmail on") : QStringLiteral("powerEmail off"));
    }

    QTemporaryDir dir;
    WLLChannelNames names;
    // One bit per transmitter, bit 0 for transmitter 1, set when its battery is low.
    quint8 mask = 0;
    quint16 heard = 0x0F;  // four transmitters
    bool powerEmail = true;
    bool stopSucceeds = true;
    QStringList calls;
};

} // namespace

TEST(QuilletWindows, SettingsWindowPausesPollingAndShowsTheBatteries)
{
    FakeControls controls;
    controls.mask = 1;
    // With every stop refused, the window tries five times and then carries on: it still appears,
    // reads the batteries and ends with one start.
    controls.stopSucceeds = false;
    auto* window = new HWSetupWindowWeatherLinkLive;
    window->setMyController(&controls);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controls.calls, (QStringList{"stop", "stop", "stop", "stop", "stop", "start"}));
    EXPECT_TRUE(window->powerEmailCB()->isChecked());
    EXPECT_EQ(window->transmitterBatteryStatus()->text(), "Bad");
    // A set bit puts the bar at 998, a clear one at 1000, so mask 1 marks the first bar alone.
    EXPECT_EQ(window->txBatt(1)->value(), 998);
    for (int n = 2; n <= 8; ++n)
        EXPECT_EQ(window->txBatt(n)->value(), 1000) << n;
    // Only the four transmitters the station has are shown.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(window->txBatt(n)->isVisible(), n <= 4) << n;
    // The device keeps no archive: no archive period list.
    EXPECT_FALSE(window->findChild<QComboBox*>(QStringLiteral("archivePeriod"))->isVisibleTo(window));

    controls.mask = 0;
    window->updateBattery();
    EXPECT_EQ(window->transmitterBatteryStatus()->text(), "Good");
    EXPECT_EQ(window->txBatt(1)->value(), 1000);

    controls.calls.clear();
    // The box starts checked because powerEmail is true, so one click turns it off.
    window->powerEmailCB()->click();
    window->findChild<QPushButton*>(QStringLiteral("testPower"))->click();
    EXPECT_EQ(controls.calls, (QStringList{"powerEmail off", "powerTest"}));
    EXPECT_FALSE(controls.powerEmail);

    // The archive period cannot be set on this device: confirming changes nothing.
    controls.calls.clear();
    auto* period = window->findChild<QComboBox*>(QStringLiteral("archivePeriod"));
    period->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // test emits it itself.
    Q_EMIT period->activated(2);
    auto* confirm = window->findChild<QMessageBox*>(QStringLiteral("archivePeriodConfirmation"));
    ASSERT_NE(confirm, nullptr);
    confirm->buttons().first()->click();
    EXPECT_TRUE(controls.calls.isEmpty());
    window->close();
}

TEST(QuilletWindows, ChannelNamesSheetRenamesAndSavesAtOnce)
{
    FakeControls controls;
    auto* window = new HWSetupWindowWeatherLinkLive;
    window->setMyController(&controls);
    window->findChild<QPushButton*>(QStringLiteral("showChannelNames"))->click();
    ChannelNamesSheetWLL* sheet = window->channelNamesSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    QTableView* table = sheet->myDataBrowserOutlet();
    // Fatal on a mismatch, since the rows 0, 5 and 7 used below must exist.
    ASSERT_EQ(table->model()->rowCount(), 59);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "Ext. temperature");

    // Rename row 5, then Cancel: the new name stays and is in the file.
    EXPECT_TRUE(table->model()->setData(table->model()->index(5, 0), QStringLiteral("Barometer"), Qt::EditRole));
    sheet->Cancel();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(controls.names.getChannelName(5), "Barometer");
    // A second object on the same path proves the name reached the disk and not just the memory of
    // the first.
    WLLChannelNames reread(controls.names.filePath());
    reread.loadChannelNamesArray();
    EXPECT_EQ(reread.getChannelName(5), "Barometer");

    // OK commits an edit still in progress.
    window->findChild<QPushButton*>(QStringLiteral("showChannelNames"))->click();
    sheet = window->channelNamesSheet();
    table = sheet->myDataBrowserOutlet();
    QApplication::setActiveWindow(sheet);
    table->setCurrentIndex(table->model()->index(7, 0));
    table->edit(table->model()->index(7, 0));
    // The view creates the line edit only while a cell is being edited, so it is looked up after
    // edit().
    auto* editor = table->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(sheet->rowBeingEdited(), 7);
    // This changes the editor's text alone; the name is stored when OK() commits the open edit,
    // after which rowBeingEdited() falls back to -1.
    editor->setText(QStringLiteral("Rain today"));
    sheet->OK();
    EXPECT_EQ(controls.names.getChannelName(7), "Rain today");
    EXPECT_EQ(sheet->rowBeingEdited(), -1);
    window->close();
}

TEST(Screenshots, StationSettingsWithFourTransmitters)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    FakeControls controls;
    controls.mask = 0b0100;  // transmitter 3 low
    auto* window = new HWSetupWindowWeatherLinkLive;
    window->setMyController(&controls);
    window->resize(420, 360);
    EXPECT_FALSE(Screenshots::saveWidget(*window, QStringLiteral("StationSettings")).isEmpty());
    window->close();
}
