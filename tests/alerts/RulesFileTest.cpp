// The rules file: what a save keeps, the older file's conversion, and what
// happens to a file that cannot be read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "AlertsTestSupport.h"
#include "alerts/SkyloomRulesController.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

using namespace alertstest;

namespace {

// Each test starts from an empty data folder and treats a call of make() as one start of the
// program. The host is shared by all controllers of a test, so its notices and counts add up over
// several starts.
class RulesFileTest : public ::testing::Test
{
protected:
    // Deletes the data folder with all it holds, then makes it again, so neither a rules file nor
    // a .bad copy from an earlier test can decide which path a start takes.
    void SetUp() override
    {
        QDir(Paths::dataFolder()).removeRecursively();
        QDir().mkpath(Paths::dataFolder());
    }

    // initWithController() is part of the start: it is where the rules are read or converted, so a
    // controller without it would show nothing of the file handling.
    std::unique_ptr<SkyloomRulesController> make()
    {
        auto rules = std::make_unique<SkyloomRulesController>(host);
        rules->initWithController();
        return rules;
    }
    // The function returns void because ASSERT_TRUE needs that. A failure here leaves only this
    // helper; the calling test goes on and is reported as failed.
    static void write(const QString& path, const QVariant& value)
    {
        ASSERT_TRUE(PropertyList::writeFile(path, value));
    }
    // Reads from disk and not from a controller, so the tests see what was really saved. Anything
    // that is not a list comes back as an empty one.
    static QVariantList fileRules()
    {
        return PropertyList::readFile(SkyloomRulesController::rulesFilePath()).toList();
    }

    FakeLive live;
    // Holds the address of live, so live has to stay declared before it: members are built in
    // order and destroyed in reverse. The two references below depend on host in the same way.
    FakeRulesHost host{&live};
    QList<int>& counts = host.counts;
    int& notices = host.notices;
};

// One condition in its stored form. The meaning of row depends on the file it is written to: the
// older file numbers a fixed menu, the current one the rows of the station's menu.
QVariantMap clauseMap(int row, int op, const QString& operand)
{
    return {{"varmenu", row}, {"varConditionMenu", op}, {"varConditionVariable", operand}};
}

} // namespace

TEST_F(RulesFileTest, NoFileGivesAnEmptyRulesFileAtOnce)
{
    auto rules = make();
    EXPECT_EQ(rules->getRulesArrayCount(), 0);
    EXPECT_TRUE(QFile::exists(SkyloomRulesController::rulesFilePath()));
    // The type is checked because toList() would turn an unreadable file into an empty list too
    // and hide the difference.
    EXPECT_EQ(PropertyList::readFile(SkyloomRulesController::rulesFilePath()).typeId(), QMetaType::QVariantList);
    EXPECT_EQ(counts, QList<int>{0});
}

TEST_F(RulesFileTest, SaveKeepsKeysTheProgramDoesNotKnow)
{
    QVariantMap clause = clauseMap(1, 4, QStringLiteral("30"));
    clause.insert(QStringLiteral("futureClauseKey"), QStringLiteral("kept"));
    const QVariantMap stored{{"ruleName", QStringLiteral("Frost")},
                             {"condition1", clause},
                             {"logical1Menu", 0},
                             {"emailCheckBox", 1},
                             {"emailTextView", QStringLiteral("T$ now")},
                             {"futureRuleKey", QVariantList{1, 2}}};
    write(SkyloomRulesController::rulesFilePath(), QVariantList{stored});
    auto rules = make();
    ASSERT_EQ(rules->getRulesArrayCount(), 1);
    EXPECT_EQ(rules->getRulesArray()[0].clearMinutes(), 120);   // missing key
    ASSERT_TRUE(rules->saveRulesArray());
    const QVariantMap saved = fileRules().value(0).toMap();
    EXPECT_EQ(saved.value("futureRuleKey"), (QVariantList{1, 2}));
    EXPECT_EQ(saved.value("condition1").toMap().value("futureClauseKey"), QStringLiteral("kept"));
    EXPECT_EQ(saved.value("emailTextView"), QStringLiteral("T$ now"));
    // The default of 120 minutes serves only the reader. Keys that the stored rule lacked are
    // still absent after a save, so loading and saving does not freeze a default into the file.
    EXPECT_FALSE(saved.contains("alertClearMinutes"));
    EXPECT_FALSE(saved.contains("emailClearTextView"));
}

TEST_F(RulesFileTest, OlderFileConvertsAndNoticeShowsUntilTheFirstSave)
{
    // Older fixed menu: 4 pressure, 6 heat index, 8 today's rain, 0 text, 13
    // unknown, 10 UV index (which this station lacks).
    const QVariantMap old{{"ruleName", QStringLiteral("Old")},
                          {"condition1", clauseMap(4, 5, QStringLiteral("990"))},
                          {"condition2", clauseMap(6, 4, QStringLiteral("30"))},
                          {"condition3", clauseMap(8, 4, QStringLiteral("10"))},
                          {"logical1Menu", 1},
                          {"logical2Menu", 2}};
    const QVariantMap other{{"ruleName", QStringLiteral("Other")},
                            {"condition1", clauseMap(0, 0, QStringLiteral("rain"))},
                            {"condition2", clauseMap(13, 4, QStringLiteral("1"))},
                            {"condition3", clauseMap(10, 4, QStringLiteral("5"))}};
    write(SkyloomRulesController::olderRulesFilePath(), QVariantList{old, other});

    auto rules = make();
    ASSERT_EQ(rules->getRulesArrayCount(), 2);
    const QVector<QuantityRow> menu = rules->quantityMenu();
    const AlertRule converted = rules->getRulesArray()[0];
    // Conversion goes through the quantity, not the number: older 4 becomes row 5, 6 becomes row 4
    // and 8 becomes row 9. Checking the selector of each row as well proves that the row stands
    // for the same quantity and that the numbers do not merely match.
    EXPECT_EQ(converted.condition1.varmenu, 5);
    EXPECT_EQ(menu[5].selector, live.firstChannelOfType(4));
    EXPECT_EQ(converted.condition2.varmenu, 4);
    EXPECT_EQ(menu[4].selector, live.firstChannelOfType(501));
    EXPECT_EQ(converted.condition3.varmenu, 9);
    EXPECT_EQ(menu[9].selector, QuantityMenu::kDailyRain);
    EXPECT_EQ(rules->getRulesArray()[1].condition1.varmenu, 0);
    // A number the older menu never had cannot be converted and is kept as it was.
    EXPECT_EQ(rules->getRulesArray()[1].condition2.varmenu, 13);
    // No row stands for it: not the row that now holds another quantity.
    EXPECT_EQ(rules->getRulesArray()[1].condition3.varmenu, QuantityMenu::kNoRow);
    // A conversion at start lives in memory only. As long as no rules file is written, the older
    // one stays the source for the next start.
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(QFile::exists(SkyloomRulesController::rulesFilePath()));

    make();   // the next start converts and tells again
    EXPECT_EQ(notices, 2);
    // The first controller still holds the converted rules, and its save creates the rules file.
    // From then on that file is read, so no notice is added and row 5 is taken as a row of the new
    // menu instead of being converted again.
    ASSERT_TRUE(rules->saveRulesArray());
    auto afterSave = make();
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(afterSave->getRulesArray()[0].condition1.varmenu, 5);
}

// With no station answering at start its channels are unknown: the older
// rules wait (no notice, no rules file that would hide the older one for
// good) and are converted once the channels are known.
TEST_F(RulesFileTest, OlderFileWaitsForTheStationsChannels)
{
    const QVariantMap old{{"ruleName", QStringLiteral("Old")},
                          {"condition1", clauseMap(4, 5, QStringLiteral("1000"))},
                          {"condition2", clauseMap(6, 4, QStringLiteral("30"))},
                          {"condition3", clauseMap(0, 0, QStringLiteral("rain"))}};
    write(SkyloomRulesController::olderRulesFilePath(), QVariantList{old});
    const QList<ChannelType> station = {1, 2, 3, 4, 5, 12, 9, 500, 501};
    // An empty channel list stands for a station that has not answered, which differs from a
    // station known to lack a channel.
    live.setTypes({});

    auto rules = make();
    EXPECT_TRUE(rules->olderRulesWaiting());
    EXPECT_EQ(rules->getRulesArrayCount(), 0);
    EXPECT_EQ(notices, 0);
    // A rule made meanwhile is kept in memory; nothing is written yet.
    rules->appendRule(rule(QStringLiteral("New"), 1, 4, QStringLiteral("30")));
    EXPECT_FALSE(rules->saveRulesArray());
    // Loading again while the older rules wait must not drop the rule that exists only in memory.
    rules->initRulesArray();
    EXPECT_EQ(rules->getRulesArrayCount(), 1);
    EXPECT_FALSE(QFile::exists(SkyloomRulesController::rulesFilePath()));

    // The types have to be in place before channelsChanged(), which looks them up to convert the
    // waiting rules.
    live.setTypes(station);
    rules->channelsChanged();
    EXPECT_FALSE(rules->olderRulesWaiting());
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(rules->getRulesArrayCount(), 2);
    // Converted rules go before those made while waiting, so the older ones keep their positions
    // and "New" comes second.
    const AlertRule converted = rules->getRulesArray()[0];
    EXPECT_EQ((std::vector<int>{converted.condition1.varmenu, converted.condition2.varmenu,
                                converted.condition3.varmenu}),
              (std::vector<int>{5, 4, 0}));
    EXPECT_EQ(rules->getRulesArray()[1].ruleName, QStringLiteral("New"));

    // Written at once: the next start reads the new file, converted, with no notice.
    auto next = make();
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(next->getRulesArrayCount(), 2);
    EXPECT_EQ(next->getRulesArray()[0].condition1.varmenu, 5);
}

// Unlike a start with no file at all, which writes an empty rules file at once, an older file that
// exists but is empty leads to neither a file nor a notice.
TEST_F(RulesFileTest, EmptyOlderArrayGivesNoNoticeAndNoFile)
{
    write(SkyloomRulesController::olderRulesFilePath(), QVariantList{});
    auto rules = make();
    EXPECT_EQ(rules->getRulesArrayCount(), 0);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(QFile::exists(SkyloomRulesController::rulesFilePath()));
}

TEST_F(RulesFileTest, UnreadableFileIsKeptAsBadWithTheSameBytes)
{
    LogCapture log;
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    // The first case fails while parsing. The other two are well-formed property lists of the
    // wrong shape, so a successful parse is not enough to accept a file.
    const Case cases[] = {
        {"garbage", QByteArray("<?xml version=\"1.0\"?><plist><array><dict><key>ruleName</key>\xff", 60)},
        {"not a list", PropertyList::serialise(QVariantMap{{"ruleName", "x"}})},
        {"entry not a rule", PropertyList::serialise(QVariantList{QStringLiteral("rule")})},
    };
    for (const Case& c : cases) {
        const QString path = SkyloomRulesController::rulesFilePath();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closing flushes the bytes, which must be on disk before the controller reads the file.
        f.close();
        // An older file is not used in its place.
        write(SkyloomRulesController::olderRulesFilePath(),
              QVariantList{QVariantMap{{"ruleName", QStringLiteral("Old")}}});
        // The capture collects lines over all cases, so each case compares with the count before
        // its own start and expects one more.
        const int before = int(log.lines().size());
        auto rules = make();
        EXPECT_EQ(rules->getRulesArrayCount(), 0) << c.what;
        QFile bad(path + QStringLiteral(".bad"));
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly)) << c.what;
        // From the second case on, a .bad file from the case before is already there. It has to be
        // replaced, which QFile::rename alone would refuse to do.
        EXPECT_EQ(bad.readAll(), c.bytes) << c.what;
        EXPECT_EQ(log.lines().size(), before + 1) << c.what;
        EXPECT_EQ(notices, 0);
    }
}

TEST_F(RulesFileTest, ClearAllAlertsClearsEveryFlagInMemoryAndFile)
{
    QVariantMap stored{{"ruleName", QStringLiteral("A")}, {"condition1", clauseMap(0, 0, "x")},
                       {"alertIsTriggered1", true}, {"alertIsTriggered2", true}, {"alertIsTriggered3", true}};
    write(SkyloomRulesController::rulesFilePath(), QVariantList{stored, stored});
    auto rules = make();
    // Drops the count reported by the start, so that the check at the end sees only what
    // clearAllAlerts() reports.
    counts.clear();
    rules->clearAllAlerts();
    for (const AlertRule& r : rules->getRulesArray())
        EXPECT_FALSE(r.alertIsTriggered1 || r.alertIsTriggered2 || r.alertIsTriggered3);
    for (const QVariant& v : fileRules())
        for (const char* key : {"alertIsTriggered1", "alertIsTriggered2", "alertIsTriggered3"})
            EXPECT_EQ(v.toMap().value(key), QVariant(false)) << key;
    EXPECT_EQ(counts, QList<int>{2});   // counters restarted
}

TEST_F(RulesFileTest, QuantityMenuRowsFollowTheStation)
{
    // Without a daily-rain channel the row is "Rain/day" (-100); with one it
    // is that channel. Without a wind chill channel the row stays, standing
    // for the conditions text.
    FakeLive without({1, 4});
    const QVector<QuantityRow> a = QuantityMenu::build(without);
    ASSERT_GE(a.size(), 8);
    EXPECT_EQ(a[3].selector, -1);   // wind chill
    // The station has no such channel, yet the row is there. Rows keep their positions whatever
    // the station offers, because rules store a row number.
    EXPECT_EQ(a[4].selector, 501);  // "Heat Index" fallback
    EXPECT_EQ(a[7].selector, QuantityMenu::kDailyRain);
    EXPECT_EQ(a[8].selector, 500);
    FakeLive with({1, 4, 10});
    const QVector<QuantityRow> b = QuantityMenu::build(with);
    // The selector is the channel's position in the station's list, counted from zero: type 10 is
    // the third entry of {1, 4, 10}, hence 2. The row is still number 7, so a rule on daily rain
    // keeps its meaning.
    EXPECT_EQ(b[7].selector, 2);
    EXPECT_EQ(b[7].name, QStringLiteral("Channel 2"));
}
