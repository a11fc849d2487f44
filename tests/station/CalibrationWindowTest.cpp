// The calibration window: edits take effect at once; Cancel and inactivity
// restore the state from when editing started; OK keeps the changes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include "StationTestSupport.h"
#include "station/CalibrationWindow.h"
#include "station/ChannelInterface.h"
#include "station/StationPlugInManager.h"
#include "platform/Defaults.h"
#include "platform/PropertyList.h"

using namespace StationTest;

namespace {

// Drives the calibration window against a real plug-in host running a scripted station, calling
// the window's handlers directly where a user would click or type. An edit goes from the window
// through the unit conversion to the host's offsets and on to the calibration file, so the tests
// look at all three. Opening the window writes a backup file and halts the context once; each way
// of closing it must resume the context once. SetUp builds context, host, channel interface and
// window in that order, since each needs the ones before it.
class CalibrationWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Pressure differences shown in inches of mercury.
    struct Context : RecordingStationContext
    {
        double convertSingleUnit(double v, int units) override { return units == 4 ? v * 0.02953 : v; }
        double reverseConvertSingleUnit(double v, int units) override { return units == 4 ? v / 0.02953 : v; }
    } ctx;
    // These references only shorten the tests; they are bound to ctx and so must be declared after
    // it.
    QStringList& log = ctx.log;
    int& halts = ctx.halts;
    int& resumes = ctx.resumes;
    // Members are destroyed in reverse order, so the window goes before the channel interface and
    // the host it was given pointers to.
    std::unique_ptr<StationPlugInManager> host;
    std::unique_ptr<ChannelInterface> api;
    std::unique_ptr<CalibrationWindow> window;

    void SetUp() override
    {
        Defaults& d = Defaults::sharedInstance();
        // Defaults is one shared object, so multipliers left by an earlier test would otherwise
        // carry over into this one.
        d.setDouble(1.0, QStringLiteral("windSpeedMultiplier"));
        d.setDouble(1.0, QStringLiteral("windSpeedMultiplierGust"));
        d.setInteger(1, QStringLiteral("temperatureUnitsMenu"));   // Fahrenheit

        const QString folder = dir.path() + QStringLiteral("/plugins");
        ASSERT_TRUE(installDrivers(folder, {"ScriptedDriver"}));
        host = std::make_unique<StationPlugInManager>(&ctx, QStringList{folder});
        const QString fx = dir.path() + QStringLiteral("/fixture.json");
        // The four types become host channels 0 to 3. Channel 2 (type 5) gets no calibration row,
        // so row numbers and channel numbers part after row 1.
        writeJson(fx, fixture({1, 4, 5, 12}));
        ASSERT_TRUE(host->connectToStation(QStringLiteral("Scripted Station"), fx, QString()));
        host->clearCalibrationData();   // a fresh default file for this station
        ASSERT_TRUE(host->startThread(QStringLiteral("Scripted Station")));
        api = std::make_unique<ChannelInterface>(host.get());
        window = std::make_unique<CalibrationWindow>();
        window->setMyController(host.get(), api.get());
    }

    QVariantList fileEntries() const
    {
        // Read from disk rather than from the host's entries, to show what was really saved.
        QVariantList l;
        CalibrationData::readArray(host->calibration().path(), &l);
        return l;
    }
};

} // namespace

TEST_F(CalibrationWindowTest, EditsTakeEffectAtOnceInTheUsersUnits)
{
    window->selectedFromMenu();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(halts, 1);
    ASSERT_EQ(window->numberOfRows(), 3);   // temperature, pressure, humidity
    EXPECT_EQ(window->channelNameForRow(0), QStringLiteral("Channel 0"));
    EXPECT_TRUE(QFile::exists(host->calibration().backupPath()));

    // 1.8 degF entered is 1 degC stored; pressure goes back to millibars.
    QAbstractItemModel* model = window->calibrationTable()->model();
    // This edit goes through the table's model, the next one straight to the setter. An offset is
    // a difference, so the 32 degrees of Fahrenheit play no part: 1.8 / 1.8 = 1, and for pressure
    // 0.02953 / 0.02953 = 1.
    ASSERT_TRUE(model->setData(model->index(0, 1), QStringLiteral("1.8"), Qt::EditRole));
    window->setOffsetFromUser(1, 0.02953);
    EXPECT_NEAR(host->getCalibrationOffset(0), 1.0, 1e-12);
    EXPECT_NEAR(host->getCalibrationOffset(1), 1.0, 1e-9);
    EXPECT_NEAR(fileEntries()[0].toMap().value("offset").toDouble(), 1.0, 1e-12);
    EXPECT_NEAR(window->offsetForDisplay(0), 1.8, 1e-12);
    EXPECT_TRUE(window->inactivityTimerActive());

    window->handleOK();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(resumes, 1);
    EXPECT_NEAR(host->getCalibrationOffset(0), 1.0, 1e-12);
    // OK leaves the backup in place, while a Cancel that restores from it removes it.
    EXPECT_TRUE(QFile::exists(host->calibration().backupPath()));
}

TEST_F(CalibrationWindowTest, CancelRestoresTheFileAndBothMultipliers)
{
    // Taken before the window opens, so it is the state that Cancel has to bring back.
    const QVariantList before = fileEntries();
    window->selectedFromMenu();
    window->setOffsetFromUser(0, 9.0);
    window->setOffsetFromUser(1, 3.0);
    window->setOffsetFromUser(2, -4.0);
    window->windSpeedMultiplierField()->setText(QStringLiteral("1.3"));
    window->handleWindSpeedMultiplier();
    window->windSpeedMultiplierGustField()->setText(QStringLiteral("0.05"));   // refused
    window->handleWindSpeedMultiplierGust();
    // The refused 0.05 is replaced in the field by the value still in force, and the other
    // multiplier's field keeps its accepted 1.3.
    EXPECT_EQ(window->windSpeedMultiplierGustField()->text(), QStringLiteral("1"));
    EXPECT_EQ(window->windSpeedMultiplierField()->text(), QStringLiteral("1.3"));
    EXPECT_EQ(Defaults::sharedInstance().doubleForKey("windSpeedMultiplier"), 1.3);
    window->windSpeedMultiplierGustField()->setText(QStringLiteral("1.6"));
    window->handleWindSpeedMultiplierGust();

    window->handleCancel();
    EXPECT_EQ(fileEntries(), before);
    EXPECT_EQ(host->getCalibrationOffset(0), 0.0);
    EXPECT_EQ(Defaults::sharedInstance().doubleForKey("windSpeedMultiplier"), 1.0);
    EXPECT_EQ(Defaults::sharedInstance().doubleForKey("windSpeedMultiplierGust"), 1.0);
    EXPECT_FALSE(QFile::exists(host->calibration().backupPath()));
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CalibrationWindowTest, InactivityUndoesAndLogs)
{
    window->selectedFromMenu();
    window->setOffsetFromUser(0, 5.0);
    // Called directly so that the test need not wait for the timer.
    window->doCancelLog();   // what the five-minute timer does
    EXPECT_TRUE(log.contains(QStringLiteral("Closing Calibration window due to inactivity.")));
    EXPECT_EQ(host->getCalibrationOffset(0), 0.0);
    EXPECT_FALSE(window->isEditing());
}

TEST_F(CalibrationWindowTest, WithoutAGoodBackupTheFileIsKept)
{
    window->selectedFromMenu();
    window->setOffsetFromUser(2, 3.0);
    // With the backup gone, Cancel has nothing to restore from. It must then leave the edited file
    // and offsets as they are rather than end up with an empty list.
    QFile::remove(host->calibration().backupPath());
    window->handleCancel();
    EXPECT_FALSE(fileEntries().isEmpty());
    EXPECT_EQ(host->getCalibrationOffset(3), 3.0);   // row 2 is host channel 3
    // The context is resumed even though nothing could be restored; otherwise it would stay
    // halted.
    EXPECT_EQ(resumes, 1);
}

TEST_F(CalibrationWindowTest, ClosingTheWindowIsACancel)
{
    window->selectedFromMenu();
    window->setOffsetFromUser(0, 2.0);
    window->close();
    EXPECT_EQ(host->getCalibrationOffset(0), 0.0);
    EXPECT_EQ(resumes, 1);
}
