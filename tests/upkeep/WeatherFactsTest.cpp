// The weather facts: the default text, the picker's draws from several
// threads, the editor's saves, export and import.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include "platform/Paths.h"
#include "support/FreshSettingsTest.h"
#include "support/Screenshots.h"
#include "upkeep/WeatherFacts.h"
#include "upkeep/WeatherFactsManager.h"

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {

// A separator is a line holding exactly four hash signs, and a fact is everything up to the next
// one, line ends included. Text before the first separator is dropped. A separator line at the
// very end still opens a fact, which is empty; four hash signs without a line end after them open
// none.
TEST(WeatherFactsFile, DefaultTextSplitsAtSeparatorsAndDropsWhatComesFirst)
{
    struct Case { const char* text; QStringList facts; };
    const Case cases[] = {
        {"intro\n####\nA\n####\nB\nsecond line\n", {QStringLiteral("A\n"), QStringLiteral("B\nsecond line\n")}},
        {"####\nfirst\n####\n", {QStringLiteral("first\n"), QString()}},
        {"no separator at all\n", {}},
        {"#### not a separator\n####", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeatherFactsFile::fromDefaultText(c.text), c.facts) << c.text;
}

// An empty string is a valid fact and must survive writing and reading, as must the typographic
// apostrophe. A single element of another type rejects the whole list, not just that element.
TEST(WeatherFactsFile, ListFileMustBeAnArrayOfStrings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.plist"));
    ASSERT_TRUE(WeatherFactsFile::write(path, {QStringLiteral("it’s wet"), QString()}));
    EXPECT_EQ(WeatherFactsFile::read(path), (QStringList{QStringLiteral("it’s wet"), QString()}));
    const QByteArray notStrings =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string><integer>3</integer></array></plist>";
    const QByteArray notArray = "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a</string></plist>";
    for (const QByteArray& bytes : {notStrings, notArray, QByteArray("garbage")})
        EXPECT_FALSE(WeatherFactsFile::parse(bytes).has_value()) << bytes.constData();
    // A missing file gives no value, which differs from an empty list; the picker words its answer
    // differently for the two.
    EXPECT_FALSE(WeatherFactsFile::read(dir.filePath(QStringLiteral("missing.plist"))).has_value());
}

// The extension is added only when it is not there yet. The name of a set ends at the first dot,
// so Summer.facts.slf is called Summer.
TEST(WeatherFactsFile, ExportAndImportNames)
{
    EXPECT_EQ(WeatherFactsFile::exportPath(QStringLiteral("/t/Summer")), QStringLiteral("/t/Summer.slf"));
    EXPECT_EQ(WeatherFactsFile::exportPath(QStringLiteral("/t/Summer.slf")), QStringLiteral("/t/Summer.slf"));
    EXPECT_EQ(WeatherFactsFile::setName(QStringLiteral("/t/Summer.facts.slf")), QStringLiteral("Summer"));
}

// Draws 3000 times from three facts and looks at neighbouring pairs. B or C twice in a row is a
// failure. A after A is allowed and must also happen at least once, which is practically certain
// over that many draws.
TEST(WeatherFacts, NeverTheSameFactTwiceInARowExceptTheFirst)
{
    WeatherFacts facts;
    facts.replaceFacts(QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QString last = facts.currentWeatherFact();
    int repeatsOfA = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString next = facts.currentWeatherFact();
        if (next == last) {
            EXPECT_EQ(next, QStringLiteral("A"));  // only the first may follow itself
            ++repeatsOfA;
        }
        last = next;
    }
    EXPECT_GT(repeatsOfA, 0);

    // With one fact in the list it is also the first, so it may be repeated without end.
    facts.replaceFacts(QStringList{QStringLiteral("only")});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(facts.currentWeatherFact(), QStringLiteral("only"));
}

TEST(WeatherFacts, AnswersWithApostrophesOrSaysWhyThereIsNone)
{
    WeatherFacts facts;
    // The stored text has typographic apostrophes; the answer has plain ones, and the semicolon
    // stays as it is.
    facts.replaceFacts(QStringList{QStringLiteral("it’s cold; it’s wet")});
    EXPECT_EQ(facts.currentWeatherFact(), QStringLiteral("it's cold; it's wet"));
    // An empty list means there are no facts, while nullopt means the list could not be loaded.
    // Each has its own message, so the caller still gets text to show.
    facts.replaceFacts(QStringList{});
    EXPECT_EQ(facts.currentWeatherFact(), QStringLiteral("No weather facts defined..."));
    facts.replaceFacts(std::nullopt);
    EXPECT_EQ(facts.currentWeatherFact(),
              QStringLiteral("Skyloom couldn't load the WeatherFacts file - please re-install Skyloom"));
}

// Meant for a ThreadSanitizer build as well: four readers while the list is
// replaced.
TEST(WeatherFacts, DrawsFromSeveralThreadsWhileTheListIsReplaced)
{
    WeatherFacts facts;
    // Gives the readers something to draw before the first replacement arrives.
    facts.replaceFacts(QStringList{QStringLiteral("A"), QStringLiteral("B")});
    std::atomic<bool> stop{false};
    // Readers only count empty answers here; the check is made once, after they have ended.
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const QString f = facts.currentWeatherFact();
                bad += f.isEmpty();
                // Makes the readers change the current fact as well, so that drawing, choosing and
                // replacing all overlap.
                facts.generateNewFact();
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        QStringList list;
        // The lists hold one to seven facts and are never empty: i = 6 gives seven, i = 7 gives
        // one again. That drop matters, because a position chosen in the long list may not exist
        // in the short one.
        for (int k = 0; k <= i % 7; ++k)
            list << QStringLiteral("fact %1.%2").arg(i).arg(k);
        facts.replaceFacts(list);
    }
    // Must be set before the joins, as the readers loop until they see it.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad, 0);
}

// Counts and texts live in the fixture, so they remain available however many editors a test
// creates.
class WeatherFactsManagerTest : public FreshSettingsTest
{
protected:
    QStringList alerts, logs;
    int changes = 0;
    // Returns a new editor that owns its Host. The Host refers back to this fixture, so the editor
    // must not outlive the test.
    std::unique_ptr<WeatherFactsManager> make()
    {
        // Alerts, log lines and changes counted in the fixture.
        struct Host final : WeatherFactsHost
        {
            explicit Host(WeatherFactsManagerTest& test) : test(test) {}
            void log(const QString& t) override { test.logs << t; }
            void factsChanged() override { ++test.changes; }
            // Keeps the message without the title and answers true to every alert.
            bool alert(const QString&, const QString& message) override
            {
                test.alerts << message;
                return true;
            }
            WeatherFactsManagerTest& test;
        };
        return std::make_unique<WeatherFactsManager>(std::make_unique<Host>(*this));
    }
};

// Opening the editor without a list file fills it with the default facts and writes them to disk
// straight away. Every accepted change is then saved without a separate save step.
TEST_F(WeatherFactsManagerTest, MissingListIsMadeFromTheDefaultsAndEditsAreSavedAtOnce)
{
    auto editor = make();
    const QStringList defaults = WeatherFactsFile::defaultFacts();
    ASSERT_FALSE(defaults.isEmpty());
    EXPECT_EQ(editor->getRulesArray(), defaults);
    EXPECT_EQ(WeatherFactsFile::read(WeatherFactsFile::listPath()), defaults);
    // The default text begins with an introduction before its first separator, which must not turn
    // up as a fact.
    EXPECT_FALSE(defaults.first().contains(QLatin1String("introduction")));

    // New fact (an empty one too), then an edit of the first.
    editor->handleNew();
    // Empty text is accepted as a fact and added at the end like any other.
    editor->detailsSheet()->setText(QString());
    editor->detailsSheet()->handleOK();
    EXPECT_EQ(editor->getRulesArray().last(), QString());
    // editWeatherFact() works on the current row, so the first fact has to be selected before the
    // sheet is opened.
    editor->table()->setCurrentCell(0, 1);
    editor->editWeatherFact();
    EXPECT_EQ(editor->detailsSheet()->text(), defaults.first());
    editor->detailsSheet()->setText(QStringLiteral("Edited"));
    editor->detailsSheet()->handleOK();
    const QStringList saved = *WeatherFactsFile::read(WeatherFactsFile::listPath());
    EXPECT_EQ(saved.first(), QStringLiteral("Edited"));
    // One more than the defaults: the new fact adds a row, while the edit replaces the text of an
    // existing one.
    EXPECT_EQ(saved.size(), defaults.size() + 1);
    EXPECT_EQ(editor->table()->item(0, 0)->text(), QStringLiteral("#1"));
    // At least one notice for the new fact and one for the edit; the lower bound leaves room for
    // more.
    EXPECT_GE(changes, 2);
    EXPECT_TRUE(alerts.isEmpty());
}

// Neither a very long fact nor one with a line break may make its row taller than the others.
TEST_F(WeatherFactsManagerTest, EveryFactTakesOneRowOfTheSameHeight)
{
    auto editor = make();
    // Forty characters repeated twelve times make 480, far too many for one line in a window 400
    // pixels wide. The text ends in a space, which is why the tooltip is compared with the trimmed
    // form.
    const QString longFact = QString(QStringLiteral("Fog is a cloud that touches the ground. ")).repeated(12);
    editor->handleNew();
    editor->detailsSheet()->setText(longFact);
    editor->detailsSheet()->handleOK();
    editor->handleNew();
    editor->detailsSheet()->setText(QStringLiteral("Hail\nis ice."));
    editor->detailsSheet()->handleOK();
    editor->resize(400, 300);
    editor->show();
    QTableWidget* table = editor->table();
    const int last = table->rowCount() - 1;
    // Makes sure the two new facts have a row before them to be measured against.
    ASSERT_GE(last, 2);
    for (int row = 1; row <= last; ++row)
        EXPECT_EQ(table->rowHeight(row), table->rowHeight(0)) << row;
    // The table shows the line break as a space. New facts go to the end, so the long one is in
    // the row above.
    EXPECT_EQ(table->item(last, 1)->text(), QStringLiteral("Hail is ice."));
    EXPECT_EQ(table->item(last - 1, 1)->toolTip(), longFact.trimmed());  // the whole fact on hover
}

TEST_F(WeatherFactsManagerTest, FailedSaveKeepsTheNewFactAndSaysSo)
{
    // The editor is created while the list can still be written, so the single alert expected
    // below comes from saving the new fact.
    auto editor = make();
    // A folder where the list file should be: every save fails.
    QFile::remove(WeatherFactsFile::listPath());
    // The folder is given a child so that it is not empty and cannot simply be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(WeatherFactsFile::listPath() + QStringLiteral("/blocked")));
    editor->handleNew();
    editor->detailsSheet()->setText(QStringLiteral("Hail is ice."));
    editor->detailsSheet()->handleOK();
    // The fact stays in the editor although it did not reach the disk, so the typed text is not
    // lost.
    EXPECT_EQ(editor->getRulesArray().last(), QStringLiteral("Hail is ice."));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Cannot save file '%1': ").arg(WeatherFactsFile::listPath())))
        << alerts[0].toStdString();
}

TEST_F(WeatherFactsManagerTest, ExportAndImportOfSets)
{
    auto editor = make();
    QTemporaryDir dir;
    ASSERT_TRUE(editor->exportSet(dir.filePath(QStringLiteral("Summer"))));
    EXPECT_EQ(WeatherFactsFile::read(dir.filePath(QStringLiteral("Summer.slf"))), editor->getRulesArray());
    // Despite its name, this holds the name of the set without folder or extension.
    EXPECT_EQ(editor->lastFilePath(), QStringLiteral("Summer"));
    ASSERT_TRUE(editor->exportSet(dir.filePath(QStringLiteral("Again.slf"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Again.slf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Again.slf.slf"))));

    // An unreadable import leaves everything as it was.
    const QStringList before = editor->getRulesArray();
    QFile bad(dir.filePath(QStringLiteral("Broken.slf")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Well-formed as a property list, but its one element is a number, so it is refused as a list
    // of facts.
    bad.write("<plist><array><integer>1</integer></array></plist>");
    // Closing writes the buffered bytes out before the import opens the same file.
    bad.close();
    EXPECT_FALSE(editor->importSet(bad.fileName()));
    EXPECT_EQ(editor->getRulesArray(), before);
    EXPECT_EQ(WeatherFactsFile::read(WeatherFactsFile::listPath()), before);
    // Just the failed import raised an alert; the two exports before it were silent.
    EXPECT_EQ(alerts.size(), 1);

    const QString summer = dir.filePath(QStringLiteral("Summer.facts.slf"));
    ASSERT_TRUE(WeatherFactsFile::write(summer, {QStringLiteral("Sun"), QStringLiteral("Heat")}));
    ASSERT_TRUE(editor->importSet(summer));
    EXPECT_EQ(editor->getRulesArray(), (QStringList{QStringLiteral("Sun"), QStringLiteral("Heat")}));
    // An import replaces the whole list and saves it at once, just as an edit does.
    EXPECT_EQ(WeatherFactsFile::read(WeatherFactsFile::listPath()), editor->getRulesArray());
    EXPECT_EQ(editor->lastFilePath(), QStringLiteral("Summer"));
    EXPECT_EQ(editor->table()->rowCount(), 2);
}

// Puts the screenshots in a suite of their own while keeping the editor setup of the parent
// fixture.
class ScreenshotsWeatherFacts : public WeatherFactsManagerTest
{
};

TEST_F(ScreenshotsWeatherFacts, FactsWindows)
{
    SKIP_UNLESS_SCREENSHOTS_WANTED();
    auto editor = make();
    // Selects the second fact, which is the one the details sheet then opens with.
    editor->table()->setCurrentCell(1, 1);
    EXPECT_FALSE(Screenshots::saveWidget(*editor, QStringLiteral("weather-facts")).isEmpty());
    editor->show();
    editor->editWeatherFact();
    EXPECT_FALSE(Screenshots::saveWidget(*editor->detailsSheet(), QStringLiteral("weather-fact-details")).isEmpty());
}

} // namespace
