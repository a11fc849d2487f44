/*
 * Exercises the string table through its lookups, its placeholder filling and its table
 * replacement. Plain lookups and format go through one table held by Strings for the whole
 * process, while fill works on the text it is given. Tests that install another table with load or
 * setTable therefore change what later lookups see, and the fixture puts the shipped one back when
 * a test ends. A key without a usable translation serves as its own text, which is why several
 * expectations equal the key.
 */
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/PropertyList.h"
#include "platform/Strings.h"

namespace {

// The shipped string table of this checkout.
const QString kShippedTable = QStringLiteral(SKYLOOM_TEST_FIXTURES "/../../Resources/strings/Localizable.plist");

// Restores the shipped table after each test.
class StringsTest : public ::testing::Test
{
protected:
    void TearDown() override { Strings::load(kShippedTable); }
};

} // namespace

TEST_F(StringsTest, ShippedTableHoldsTheBasicEntriesAndMissingKeysShowThemselves)
{
    // This entry proves that a table is loaded, because its text differs from its key. OK and Quit
    // would also pass with an empty table.
    EXPECT_EQ(Strings::get("ISO_639-1Language_code"), "en");
    EXPECT_EQ(Strings::get("OK"), "OK");
    EXPECT_EQ(Strings::get("Quit"), "Quit");
    EXPECT_EQ(Strings::get("No such key %d"), "No such key %d");
}

TEST_F(StringsTest, EnglishWordingNamesTheLinuxEquivalentsOfMacTerms)
{
    ASSERT_TRUE(Strings::load(kShippedTable));
    struct Case { const char* key; const char* text; };
    // The keys keep the Mac wording because they are what lookups use; only the texts differ.
    // Placeholders such as %i must stay the same in both.
    const Case cases[] = {
        {"Quit check. Shut down will be aborted in %i seconds (CMD-Q to quit now)",
         "Quit check. Shut down will be aborted in %i seconds (Ctrl+Q to quit now)"},
        {"Quit check. Shut down will be aborted in %i second (CMD-Q to quit now)",
         "Quit check. Shut down will be aborted in %i second (Ctrl+Q to quit now)"},
        {"Waiting for shutdown items - %i seconds (CMD-Q to exit now)",
         "Waiting for shutdown items - %i seconds (Ctrl+Q to exit now)"},
        {"Skyloom requires Mac OS X 10.9 or later to run.", "Skyloom requires Qt 6.4 or later on this computer to run."},
        {"***WARNING*** Was not able to prevent this Mac from sleeping. This may cause connection problems to your "
         "station.",
         "***WARNING*** Was not able to prevent this computer from sleeping. This may cause connection problems to "
         "your station."},
        {"***WARNING*** This Mac is going to sleep, Skyloom will not issue any email alerts.",
         "***WARNING*** This computer is going to sleep, Skyloom will not issue any email alerts."},
        {"Made data directory in ~/Library", "Made data directory in ~/.local/share"},
        {"Dock Icon", "Tray Icon"},
        {"Dock text:", "Tray icon text:"},
        {"Also check the camera is not in use by another application, for example iChat. Error number: %d",
         "Also check the camera is not in use by another application, for example a video call. Error number: %d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Strings::get(QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.key;
    // No English text of the table speaks of the Mac's own terms.
    const QRegularExpression mac(
        QStringLiteral("\\b(Mac|Dock|Finder|CMD|Cmd|Command|OS X|macOS|QuickTime|iChat)\\b|~/Library"));
    // Read straight from the file, since the scan needs every entry and not just known keys. An
    // unreadable file would give an empty map and let the loop pass without checking anything,
    // hence the assertion.
    const QVariantMap table = PropertyList::readFile(kShippedTable).toMap();
    ASSERT_FALSE(table.isEmpty());
    // Only texts are matched, as the keys still contain words like CMD. The word boundaries and
    // the case-sensitive match let "machine" through.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        EXPECT_FALSE(mac.match(it.value().toString()).hasMatch()) << it.value().toString().toStdString();
}

TEST_F(StringsTest, FillsPlaceholdersWithoutTheLocale)
{
    struct Case { QString text; QVariantList args; QString expected; };
    // Rounding follows the stored binary value: 2.25 is an exact tie and goes to the even 2.2,
    // while -0.005 lies slightly beyond the tie and gives -0.01. A result that rounds to zero
    // loses its minus sign. The shifted value, 2 to the power 40, needs 64 bits.
    const Case cases[] = {
        {"Saving log to disk at %@", {QStringLiteral("/tmp/x")}, "Saving log to disk at /tmp/x"},
        {"%d files, %ld bytes", {3, qint64(1) << 40}, "3 files, 1099511627776 bytes"},
        {"%f / %.1f / %.2f", {1.5, 2.25, -0.005}, "1.500000 / 2.2 / -0.01"},
        {"%.1f / %.2f", {-0.0, -0.004}, "0.0 / 0.00"},
        {"%03d%%", {7}, "007%"},
        {"%2$@ before %1$@", {QStringLiteral("a"), QStringLiteral("b")}, "b before a"},
        {"Skyloom V%.2f  Build %i. %@ %@ loading...", {3.3, 255, QStringLiteral("12:00"), QStringLiteral("Dec 1")},
         "Skyloom V3.30  Build 255. 12:00 Dec 1 loading..."},
        {"missing %@ and %d", {}, "missing (null) and 0"},
        {"100%% sure, 50% ", {}, "100% sure, 50% "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Strings::fill(c.text, c.args).toStdString(), c.expected.toStdString());
}

TEST_F(StringsTest, TranslationWithMismatchedPlaceholdersFallsBackToTheKey)
{
    Strings::setTable({
        {"%@ files in %d folders", "%@ Dateien in %d Ordnern"},       // matches
        {"Rain %.1f mm at %@", "Regen %@ mm um %.1f"},                 // swapped kinds
        {"Uploaded %d files", "%d Dateien in %d Ordnern hochgeladen"}, // extra argument
        {"Reordered %@ then %d", "%2$d zuerst, dann %1$@"},            // positions keep kinds
    });
    EXPECT_EQ(Strings::format("%@ files in %d folders", "7", 2), "7 Dateien in 2 Ordnern");
    // The translation would put the number where the text belongs, so the English key is filled
    // instead.
    EXPECT_EQ(Strings::format("Rain %.1f mm at %@", 2.25, QStringLiteral("noon")), "Rain 2.2 mm at noon");
    EXPECT_EQ(Strings::format("Uploaded %d files", 4), "Uploaded 4 files");
    // The numbered placeholders pick arguments by position: %2$d takes 5 and %1$@ takes x, so the
    // kinds still agree with the key.
    EXPECT_EQ(Strings::format("Reordered %@ then %d", "x", 5), "5 zuerst, dann x");
}

TEST_F(StringsTest, LoadsATableFileAndKeepsTheOldTableWhenAFileIsBad)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.plist");
    ASSERT_TRUE(PropertyList::writeFile(good, QVariantMap{{"OK", "D'accord"}, {"n", qint64(3)}}));
    ASSERT_TRUE(Strings::load(good));
    EXPECT_EQ(Strings::get("OK"), "D'accord");
    // The number 3 is skipped on loading, so the key comes back rather than "3".
    EXPECT_EQ(Strings::get("n"), "n"); // only texts count as entries

    EXPECT_FALSE(Strings::load(dir.filePath("missing.plist")));
    // Had the failed load emptied the table, this would give the key "OK".
    EXPECT_EQ(Strings::get("OK"), "D'accord");
}
