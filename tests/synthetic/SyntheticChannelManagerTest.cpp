// The synthetic channel manager: its file, the formula runner with its
// inputs and return codes, the result texts, the update pass and its gating,
// and the readers the driver host and the store use.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SyntheticTestSupport.h"
#include "station/StationHostContext.h"
#include "station/StationPlugInManager.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "store/SkyloomDataManager.h"
#include "station/StationTestSupport.h"

using namespace SyntheticTest;

namespace {

// Drives a SyntheticChannelManager through its file, its formula runner and its update pass,
// against a fake station, clock, statistics and query service. A test prepares the file, units or
// clock, calls makeManager(), and fills entries with define(). runFormula() then evaluates one
// entry directly, or updateAllChannels() evaluates them and stores the results that the getChannel
// readers return. Entries are numbered 0 to 4, while the readers take channel numbers 503 to 507.
// The last test swaps the fake station for a real driver host. This helper reads the entries as
// they are on disk, not as the manager holds them.
QVariantList fileEntries()
{
    return PropertyList::readFile(SyntheticChannelManager::filePath()).toList();
}

// --- the file -----------------------------------------------------------------

class SyntheticFile : public SyntheticFixture
{
};

TEST_F(SyntheticFile, AFreshDataFolderGetsFiveDisabledChannels)
{
    makeManager();
    const QVariantList file = fileEntries();
    // Stops here on a wrong size, since the loop below indexes the list.
    ASSERT_EQ(file.size(), 5);
    for (int n = 0; n < 5; ++n) {
        const QVariantMap d = file[n].toMap();
        EXPECT_EQ(d.value("channel_name").toString(), QStringLiteral("Synthetic Channel %1").arg(n + 1));
        EXPECT_FALSE(d.value("enabled").toBool());
        EXPECT_EQ(d.value("formula").toString(), QString());
        // -1 marks an input with no channel chosen; 0 would not do, as it is a real station
        // channel.
        for (const char* input : {"A", "B", "C", "D", "E"})
            EXPECT_EQ(d.value(QStringLiteral("variable%1_channel").arg(input)).toLongLong(), -1);
        EXPECT_EQ(manager->getChannelName(ChannelType(503 + n)), d.value("channel_name").toString());
    }
    // The list in memory must equal what was written, value for value, or a restart would change
    // it.
    EXPECT_EQ(manager->getRulesArray(), file);
}

TEST_F(SyntheticFile, AnEditIsSavedAndReadBackByTheNextStart)
{
    makeManager();
    // Input A reads station channel 0, which is 20, so the formula gives 40. The last argument is
    // the kind of quantity, 1, which the readers report as units type 4.
    define(2, QStringLiteral("Param1 * 2"), {{0, 0}}, 1);
    manager->updateAllChannels();
    // The edit goes to the entry marked here. ruleFinishedBeingEdited() takes a whole entry, so
    // the test starts from a copy and changes one field; it then saves the file and resets the
    // mark to -1.
    manager->setRuleBeingEdited(2);
    QVariantMap edited = manager->entry(2);
    edited.insert("channel_name", QStringLiteral("Twice"));
    manager->ruleFinishedBeingEdited(edited);
    EXPECT_EQ(manager->ruleBeingEdited(), -1);
    EXPECT_EQ(fileEntries()[2].toMap().value("channel_name").toString(), QStringLiteral("Twice"));

    // Copied before makeManager() replaces the manager. No update pass is called afterwards, so
    // the name, the value 40 and its validity must all come from the file.
    const QVariantList before = manager->getRulesArray();
    makeManager();
    EXPECT_EQ(manager->getRulesArray(), before);
    EXPECT_EQ(manager->getChannelName(505), QStringLiteral("Twice"));
    EXPECT_TRUE(manager->getChannelValid(505));
    EXPECT_EQ(manager->getChannelValue(505), 40.0);
    EXPECT_EQ(manager->getChannelUnitsType(505), 4);
}

TEST_F(SyntheticFile, AnUnreadableFileIsSetAsideAndRecreated)
{
    // The folder has to be made by hand, because no manager has run yet and QFile does not create
    // folders.
    QDir().mkpath(Paths::dataFolder());
    QFile f(SyntheticChannelManager::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<plist><array><dict><key>broken");
    // Closing flushes the bytes, so that the manager reads the broken text and not an empty file.
    f.close();

    makeManager();
    QFile bad(SyntheticChannelManager::filePath() + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    // The set-aside copy must hold the user's bytes unchanged, so that they can still be rescued.
    EXPECT_EQ(bad.readAll(), QByteArray("<plist><array><dict><key>broken"));
    EXPECT_EQ(fileEntries(), SyntheticChannelManager::defaultRulesArray());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().contains(QStringLiteral(".bad")));
}

TEST_F(SyntheticFile, AShortFileKeepsItsChannelsAndGainsTheMissingOnes)
{
    QVariantMap own = SyntheticChannelManager::defaultRulesArray().first().toMap();
    own.insert("channel_name", QStringLiteral("Mine"));
    QDir().mkpath(Paths::dataFolder());
    // The second item is a number, not a dictionary. It must not pass for a channel: 504 gets its
    // default name, as do the places beyond the end of the file.
    ASSERT_TRUE(PropertyList::writeFile(SyntheticChannelManager::filePath(), QVariantList{own, qint64(42)}));

    makeManager();
    EXPECT_EQ(manager->getChannelName(503), QStringLiteral("Mine"));
    EXPECT_EQ(manager->getChannelName(504), QStringLiteral("Synthetic Channel 2"));
    EXPECT_EQ(manager->getChannelName(507), QStringLiteral("Synthetic Channel 5"));
}

TEST_F(SyntheticFile, AFileThatCannotBeWrittenIsReportedAndTheChannelsLiveInMemory)
{
    // The data folder's place is taken by a file, so nothing can be written in it.
    Paths::ensureDataHome();
    QFile blocker(Paths::dataFolder());
    // Opening for writing creates the file, and a folder cannot then be made under the same name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    makeManager();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Could not create Synthetic Channels data file.")));
    EXPECT_EQ(manager->getChannelName(506), QStringLiteral("Synthetic Channel 4"));
    // A later save reports the failure through its return value, while the channels stay readable.
    EXPECT_FALSE(manager->saveRulesArray());
}

// --- the formula runner ---------------------------------------------------------

struct RunCase
{
    // Also becomes the end of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    const char* formula;
    // For example, {2, 1} ties the third input, Param3, to station channel 1, the humidity of 55;
    // with {0, 0} for Param1 the sum is 20 + 55 = 75.
    QList<QPair<int, qint64>> inputs;   // input -> host channel of the fake station
    bool enabled;
    // Lets a disabled entry be tried out: with it, "1.5" runs and gives 1.5; without it, the
    // answer is "Disabled."
    bool ignoreDisabled;
    bool validBefore;
    // In the cases below, 2 means the formula ran and the entry becomes valid. 1 is a script error
    // or a result that is not a number, and leaves the validity as it was. 3 is a missing input, a
    // failed query, no result or a disabled entry, and makes the entry invalid.
    int code;
    double value;
    const char* error;
    bool validAfter;
};

std::ostream& operator<<(std::ostream& os, const RunCase& c)
{
    return os << c.name;
}

class RunFormula : public SyntheticFixture, public ::testing::WithParamInterface<RunCase>
{
};

TEST_P(RunFormula, GivesTheCodeValueAndValidity)
{
    const RunCase& c = GetParam();
    queryAnswer = {};   // every statistics query fails
    makeManager();
    define(0, QString::fromUtf8(c.formula), c.inputs, 0, c.enabled);
    // Set after define(), so that each case starts from a known validity and "kept" can be told
    // from "set".
    manager->setEntryFields(0, {{"currently_valid", c.validBefore}});
    // This is a copy. runFormula() records the new validity in the map it is given, so the check
    // at the end reads d and not the manager's entry.
    QVariantMap d = manager->entry(0);
    // A starting value that no case expects, so a value that was never written shows up.
    double value = 123.0;
    QString error;
    EXPECT_EQ(manager->runFormula(d, &value, &error, c.ignoreDisabled), c.code);
    // For other failures the value has no promised content and is not compared. A disabled entry
    // is the exception: it must give 0 even though nothing ran.
    if (c.code == SyntheticChannelManager::kRan || !c.enabled) {
        EXPECT_DOUBLE_EQ(value, c.value);
    }
    EXPECT_EQ(error, QString::fromUtf8(c.error));
    EXPECT_EQ(d.value("currently_valid").toBool(), c.validAfter);
}

// Station: 0 temperature 20, 1 humidity 55, 2 pressure (invalid), 3 wind
// direction with no value (-10000).
INSTANTIATE_TEST_SUITE_P(
    Cases, RunFormula,
    ::testing::Values(
        RunCase{"InputsAAndC", "Param1 + Param3", {{0, 0}, {2, 1}}, true, false, false, 2, 75.0, "", true},
        RunCase{"OnlyTheUsedInputsAreSet", "Param2", {{0, 0}, {2, 1}}, true, false, true, 1, 0,
                "The variable Param2 is not defined.", true},
        RunCase{"WholeNumberIsSigned", "5 * -1", {}, true, false, false, 2, -5.0, "", true},
        RunCase{"BelowMinus100000IsZero", "-250000", {}, true, false, false, 2, 0.0, "", true},
        RunCase{"InvalidInput", "Param3", {{2, 2}}, true, false, true, 3, 0, "Channel 3 is currently invalid.",
                false},
        RunCase{"MissingInputIsNotAValidZero", "Param1", {{0, 3}}, true, false, true, 3, 0,
                "Channel 1 is currently invalid.", false},
        RunCase{"Disabled", "1", {}, false, false, true, 3, 0.0, "Disabled.", false},
        RunCase{"DisabledButTested", "1.5", {}, false, true, false, 2, 1.5, "", true},
        RunCase{"ListResult", "{1, 2}", {}, true, false, true, 1, 0, "", true},
        RunCase{"TextResult", "\"warm\"", {}, true, false, false, 1, 0, "The formula's result is not a number.",
                false},
        RunCase{"NoResultIsNotValid", "", {}, true, false, true, 3, 0, "The formula gave no result.", false},
        RunCase{"FailedQueryIsNotValid",
                "tell application \"Skyloom\"\n set Query to \"STAT$(x)\"\n QueryResult + 1\nend tell", {}, true,
                false, true, 3, 0, "A statistics query failed.", false},
        RunCase{"ScriptErrorKeepsValidity", "1 +", {}, true, false, true, 1, 0,
                "Expected an expression but found end of script.", true}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

class SyntheticInputs : public SyntheticFixture
{
protected:
    // The value input A gives the formula "Param1".
    double inputA(qint64 channel, int dataSource = 0)
    {
        // A formula of just "Param1" hands the input back as its result, which shows what the
        // formula was given.
        define(0, QStringLiteral("Param1"), {{0, channel}});
        // define() takes no data source, so it is set afterwards, on each call, lest the one from
        // the call before remain.
        manager->setEntryFields(0, {{"variableA_data_source", qint64(dataSource)}});
        QVariantMap d = manager->entry(0);
        double v = 0;
        QString error;
        EXPECT_EQ(manager->runFormula(d, &v, &error, false), SyntheticChannelManager::kRan) << error.toStdString();
        return v;
    }
};

TEST_F(SyntheticInputs, InputsReachTheFormulaInTheUsersUnits)
{
    // Both settings are made before set_units(), which puts them into effect, and before the
    // manager exists.
    Defaults::sharedInstance().setInteger(1, "temperatureUnitsMenu");
    Defaults::sharedInstance().setInteger(1, "precipitationUnitsMenu");
    Units::set_units();
    makeManager();
    // 20 degrees Celsius become 20 * 1.8 + 32 = 68 Fahrenheit.
    EXPECT_DOUBLE_EQ(inputA(0), 68.0);
    EXPECT_DOUBLE_EQ(inputA(SyntheticChannelManager::kInputDailyRain), 1.0);   // 25.4 mm
    EXPECT_DOUBLE_EQ(inputA(0, 1), 101.0);   // today's maximum, from the statistics
    EXPECT_DOUBLE_EQ(inputA(0, 3), 103.0);   // today's average
    // Each note is the channel and the data source. The current value and the daily rain were read
    // without asking the statistics.
    EXPECT_EQ(statisticsAsked, (QStringList{"0/1", "0/3"}));
    statisticsCached = false;
    EXPECT_DOUBLE_EQ(inputA(0, 2), 68.0);    // not in the statistics: the current value
    EXPECT_DOUBLE_EQ(inputA(0, 7), 0.0);     // an unknown data source
    // Inputs are written with three decimals and a point, whatever the locale.
    station[0].value = 20.12345;
    // 20.12345 converts to 68.22221, and the three decimals written into the script leave 68.222.
    EXPECT_DOUBLE_EQ(inputA(0), 68.222);
}

// --- result texts -------------------------------------------------------------

TEST_F(SyntheticFixture, ResultTextsFollowTheKindOfQuantity)
{
    makeManager();
    struct Text { const char* formula; int kind; const char* text; };
    // The kind decides both the unit and the decimals. Temperature is rounded to one decimal,
    // 21.46 to 21.5, but direction and percentage drop the fraction: 271.9 gives 271 and -3.7
    // gives -3. An error adds its message after "Syntax Error."; a list result has no message, so
    // the words stand alone.
    const Text cases[] = {
        {"21.46", 0, "Current value = 21.5\u00B0C"},
        {"1013.25", 1, "Current value = 1013.250 mb"},
        {"12.34", 2, "Current value = 12.3 km/h"},
        {"271.9", 3, "Current value = 271\u00B0"},
        {"-3.7", 5, "Current value = -3%"},
        {"1.5", 7, "Current value = 1.50"},
        {"1.5", 10, "Current value = 1.500"},
        {"1 / 0", 0, "Syntax Error. Can\u2019t divide 1 by zero."},
        {"{1}", 0, "Syntax Error"},
    };
    for (const Text& c : cases) {
        define(0, QString::fromUtf8(c.formula), {}, c.kind);
        EXPECT_EQ(manager->runAndGetResultStringAt(0, c.kind, false), QString::fromUtf8(c.text)) << c.formula;
    }
    define(0, QStringLiteral("1"), {}, 0, false);
    // The last argument is the choice to ignore the disabled state, as for runFormula().
    EXPECT_EQ(manager->runAndGetResultStringAt(0, 0, false), QStringLiteral("Disabled."));
    EXPECT_EQ(manager->runAndGetResultStringAt(0, 0, true), QStringLiteral("Current value = 1.0\u00B0C"));
}

TEST_F(SyntheticFixture, ListRowsShowTheStateAndTheResult)
{
    makeManager();
    define(0, QStringLiteral("Param1"), {{0, 0}});
    define(1, QStringLiteral("Param1"), {{0, 2}});
    // No update pass has run, so the row has to evaluate the formula itself to show a result.
    EXPECT_EQ(manager->rowText(0), QStringLiteral("Synthetic Channel 1. Enabled.  Current value = 20.0\u00B0C"));
    // "Channel 1" in the message is the number of the input, Param1. The station channel behind it
    // is 2, the invalid pressure.
    EXPECT_EQ(manager->rowText(1),
              QStringLiteral("Synthetic Channel 2. Enabled.  Channel invalid. Channel 1 is currently invalid."));
    EXPECT_EQ(manager->rowText(2), QStringLiteral("Synthetic Channel 3 Disabled."));
}

// --- the update pass ----------------------------------------------------------

TEST_F(SyntheticFixture, TheUpdatePassRunsAtMostOnceAMinute)
{
    makeManager();
    // One formula with one input, so each pass that really runs adds exactly one to channelReads.
    define(0, QStringLiteral("Param1"), {{0, 0}});
    manager->updateAllChannels();
    EXPECT_EQ(channelReads, 1);
    clock.advance(30);
    manager->updateAllChannels();
    EXPECT_EQ(channelReads, 1);
    // Thirty seconds more make a full minute since the last pass that ran, which is enough. The
    // refused call in between must not restart the wait.
    clock.advance(30);
    manager->updateAllChannels();
    EXPECT_EQ(channelReads, 2);
    // A clock set back does not hold the channels until it catches up.
    clock.advance(-3600);
    manager->updateAllChannels();
    EXPECT_EQ(channelReads, 3);
}

TEST_F(SyntheticFixture, StatisticsFormulasWaitForBootAndForTheStoreToCatchUp)
{
    clock.set(localTime(2024, 1, 15, 10, 1));
    makeManager();
    define(0, QStringLiteral("tell application \"Skyloom\"\n set Query to \"STAT$(t)\"\n QueryResult\nend tell"));
    // An entry without a query, to show that waiting holds back the statistics formulas alone and
    // not the whole pass.
    define(1, QStringLiteral("3"));

    // The first pass after boot runs everything but the statistics formula.
    manager->updateAllChannels();
    EXPECT_TRUE(queries.isEmpty());
    EXPECT_TRUE(manager->getChannelValid(504));

    // 10:02 with the last stored sample from 9:58: the minute of the hour is behind.
    clock.set(localTime(2024, 1, 15, 10, 2));
    lastSampleTime = localTime(2024, 1, 15, 9, 58);
    manager->updateAllChannels();
    EXPECT_TRUE(queries.isEmpty());

    // Now the last sample is one minute old and in the same hour, so the query goes out once and
    // its answer of 7 is stored.
    clock.set(localTime(2024, 1, 15, 10, 5));
    lastSampleTime = localTime(2024, 1, 15, 10, 4);
    manager->updateAllChannels();
    EXPECT_EQ(queries, QStringList{QStringLiteral("STAT$(t)")});
    EXPECT_TRUE(manager->getChannelValid(503));
    EXPECT_EQ(manager->getChannelValueConverted(503), 7.0);
}

TEST_F(SyntheticFixture, TheUpdatePassStoresBothUnitsAndNeverAValidZeroForAMissingInput)
{
    Defaults::sharedInstance().setInteger(1, "temperatureUnitsMenu");
    Units::set_units();
    makeManager();
    // The formula works in the user's units: 68 + 1.8 = 69.8 Fahrenheit. Converted back, (69.8 -
    // 32) / 1.8 = 21 Celsius, which is what getChannelValue() and the stored entry hold.
    define(0, QStringLiteral("Param1 + 1.8"), {{0, 0}});
    manager->updateAllChannels();
    EXPECT_TRUE(manager->getChannelValid(503));
    EXPECT_NEAR(manager->getChannelValueConverted(503), 69.8, 1e-9);
    EXPECT_NEAR(manager->getChannelValue(503), 21.0, 1e-9);
    EXPECT_NEAR(manager->entry(0).value("current_value_in_SL_units").toDouble(), 21.0, 1e-9);

    // The input loses its value: not valid, and readers get 0.
    station[0].value = kNoChannelValue;
    // A full minute has to pass before each further update, or the call would do nothing and the
    // old state would be checked.
    clock.advance(60);
    manager->updateAllChannels();
    EXPECT_FALSE(manager->getChannelValid(503));
    EXPECT_EQ(manager->getChannelValue(503), 0.0);
    EXPECT_EQ(manager->getChannelValueConverted(503), 0.0);

    // A failing formula keeps the state it had.
    station[0].value = 20.0;
    clock.advance(60);
    // This pass makes the channel valid again at 21, so that there is a good state for the failing
    // formula to keep.
    manager->updateAllChannels();
    define(0, QStringLiteral("Param1 / 0"), {{0, 0}});
    clock.advance(60);
    manager->updateAllChannels();
    EXPECT_TRUE(manager->getChannelValid(503));
    EXPECT_NEAR(manager->getChannelValue(503), 21.0, 1e-9);
}

TEST_F(SyntheticFixture, ReadersOutsideTheFiveChannelsGiveTheNeutralAnswers)
{
    makeManager();
    // 502 and 508 lie just outside the range on either side, which would catch a bound that is off
    // by one.
    EXPECT_EQ(manager->getChannelName(502), QStringLiteral("Unknown synthetic channel"));
    EXPECT_FALSE(manager->getChannelValid(508));
    EXPECT_EQ(manager->getChannelValue(0), 0.0);
    EXPECT_EQ(manager->getChannelUnitsType(600), 1);
    EXPECT_EQ(manager->getChannelValidFromDate(5), 0.0);
    // getUnits() takes a kind of quantity, not a channel, and needs no manager. An unknown kind
    // gives 0.
    EXPECT_EQ(SyntheticChannelManager::getUnits(11), 0);
    EXPECT_EQ(SyntheticChannelManager::getUnits(8), 201);
}

// --- wiring into the driver host and the store ------------------------------------

TEST_F(SyntheticFixture, TheDriverHostAndTheStoreReadTheChannelsThroughTheirHooks)
{
    makeManager();
    // The synthetic channels as the controller hands them to the driver host.
    struct Context : StationHostContext
    {
        // Keeps only a reference, so the manager has to outlive the context.
        explicit Context(SyntheticChannelManager& m) : m(m) {}
        double syntheticValue(ChannelType t) override { return m.getChannelValue(t); }
        bool syntheticValid(ChannelType t) override { return m.getChannelValid(t); }
        double syntheticValueConverted(ChannelType t) override { return m.getChannelValueConverted(t); }
        int syntheticUnitsType(ChannelType t) override { return m.getChannelUnitsType(t); }
        QString syntheticName(ChannelType t) override { return m.getChannelName(t); }
        SyntheticChannelManager* syntheticChannelManager() override { return &m; }
        void sampleMade(const WeatherSample&, const StationLinkCounters&) override {}
        SyntheticChannelManager& m;
    } ctx(*manager);

    // Locals go in reverse order, so the host declared below is destroyed before this folder and
    // before the context it points to.
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/plugins");
    ASSERT_TRUE(StationTest::installDrivers(folder, {"ScriptedDriver"}));
    StationPlugInManager host(&ctx, QStringList{folder});
    const QString fx = dir.path() + QStringLiteral("/fixture.json");
    StationTest::writeJson(fx, StationTest::fixture({1, 12}, {20.0, 55.0}));
    ASSERT_TRUE(host.connectToStation(QStringLiteral("Scripted Station"), fx, QString()));
    ASSERT_TRUE(host.startThread(QStringLiteral("Scripted Station")));
    // The station's channels read the newest sample, made by the first pass.
    ASSERT_TRUE(StationTest::waitFor([&] { return host.immediateSample().rh.has_value(); }));
    // From here on, inputs are read from the driver host. The wait above matters because the first
    // sample is made by the started thread, and without it the inputs could still be missing.
    manager->setChannelTable(&host);

    // 20 + 55 / 10 = 25.5. Entry 1 is channel 504, and since the synthetic channels begin at host
    // index 4, it is found at index 5.
    define(1, QStringLiteral("Param1 + Param2 / 10"), {{0, 0}, {1, 1}}, 0);
    manager->setEntryFields(1, {{"channel_name", QStringLiteral("Feels")}});
    manager->updateAllChannels();

    // Channels 0 and 1, cloud base 2, heat index 3, synthetic 4 to 8.
    EXPECT_EQ(host.getChannelType(5), 504);
    EXPECT_TRUE(host.getCurrentChannelStatus(5));
    EXPECT_DOUBLE_EQ(host.getCurrentChannelData(5), 25.5);
    EXPECT_EQ(host.getChannelName(5), QStringLiteral("Feels"));
    // Index 4 is the first synthetic channel, still disabled as it was created, so the host must
    // report it as not valid.
    EXPECT_FALSE(host.getCurrentChannelStatus(4));
    EXPECT_EQ(manager->getChannelUnitsType(kChannelSynthetic1 + 1), 1);
    EXPECT_EQ(manager->getChannelValidFromDate(1), 0.0);
    EXPECT_EQ(ctx.syntheticChannelManager(), manager.get());
}

} // namespace
